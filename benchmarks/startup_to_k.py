#!/usr/bin/env python3
"""Start-up time of the program as the operator feels it: from starting the
program to the device's calibration reply ("K"), which the start-up waits for
before anything else can happen.

Runs as scripts/demo does: gx514-bench (the device on a pseudo-terminal and
the emulated oscilloscope) and the program in a fresh application folder whose
settings name the bench. The device line runs through a relay of our own (a
second pseudo-terminal) that notes when the bench's "K" reply passes; the
relay adds well under a millisecond.

  benchmarks/startup_to_k.py [--build DIR] [--runs N] [--long-line MB]

Each run prints the time for a start on a settings file that holds only the
library, full-screen, data folder and device line keys ("fresh": every other key is created) and for a start on
the file that start left ("complete"), and whether that second start changed
the settings file. The program is ended with SIGTERM once the reply has
passed; the figures do not include its shutdown.
"""

import argparse
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty


def relay(program_fd, device_fd, seen_k, stop):
    """Copies bytes both ways; sets seen_k when a complete "K" reply has come
    from the device (a frame ending with "#" that holds a "K" and no "E")."""
    frame = bytearray()
    while not stop.is_set():
        ready, _, _ = select.select([program_fd, device_fd], [], [], 0.05)
        for fd in ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                data = b""
            if not data:
                continue
            other = device_fd if fd == program_fd else program_fd
            os.write(other, data)
            if fd == device_fd and not seen_k.is_set():
                for byte in data:
                    frame.append(byte)
                    if byte == ord("#"):
                        if b"K" in frame and b"E" not in frame:
                            seen_k.set()
                        frame.clear()


def start_bench(build, work):
    bench = subprocess.Popen(
        [os.path.join(build, "emulator", "gx514-bench"), "--tty", os.path.join(work, "gx514-line"),
         "--qv7-socket", os.path.join(work, "qv7.sock")],
        # Its errors go to a file: a pipe nobody reads while it runs could fill and stop it.
        stdout=subprocess.PIPE, stderr=open(os.path.join(work, "bench.err"), "w"), text=True)
    line = bench.stdout.readline()
    if not line.startswith("READY"):
        bench.kill()
        with open(os.path.join(work, "bench.err")) as err:
            raise RuntimeError("the bench did not start: " + line + err.read())
    _, link, sock = line.split()
    return bench, link, sock


def one_start(build, app, link_name, sock):
    """Seconds from starting the program to the "K" reply passing the relay."""
    env = dict(os.environ, QV7_DEVICES=sock)
    if not env.get("DISPLAY") and not env.get("WAYLAND_DISPLAY"):
        env.setdefault("QT_QPA_PLATFORM", "offscreen")
    seen_k = threading.Event()
    stop = threading.Event()
    device_fd = os.open(link_name, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(device_fd)
    program_fd, program_side = os.openpty()
    tty.setraw(program_side)
    tty.setraw(program_fd)
    program_tty = os.ttyname(program_side)
    ini = os.path.join(app, "Config", "MOLVANER.INI")
    with open(ini, "rb") as f:
        text = f.read()
    # The program's port: our relay (a key the demo writes; rewritten in place).
    lines = [l for l in text.split(b"\r\n" if b"\r\n" in text else b"\n")]
    lines = [b"Port=" + program_tty.encode() if l.startswith(b"Port=") else l for l in lines]
    new_text = (b"\r\n" if b"\r\n" in text else b"\n").join(lines)
    if new_text != text:
        with open(ini, "wb") as f:
            f.write(new_text)
    before = os.stat(ini)
    thread = threading.Thread(target=relay, args=(program_fd, device_fd, seen_k, stop), daemon=True)
    thread.start()
    started = time.monotonic()
    program = subprocess.Popen([os.path.join(build, "tracer", "gx514")], cwd=app, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ok = seen_k.wait(60)
    elapsed = time.monotonic() - started
    after = os.stat(ini)
    program.send_signal(signal.SIGTERM)
    try:
        program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()
    stop.set()
    thread.join()
    for fd in (program_fd, program_side, device_fd):
        os.close(fd)
    if not ok:
        raise RuntimeError("no K reply within 60 s")
    changed = (before.st_mtime_ns, before.st_ino, before.st_size) != (after.st_mtime_ns, after.st_ino, after.st_size)
    return elapsed, changed


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("GX_BUILD_DIR", os.path.join(root, "build")))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--long-line", type=float, default=0, metavar="MB")
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    fresh_times, complete_times = [], []
    for run in range(args.runs):
        work = tempfile.mkdtemp(prefix="gx514-startup.")
        try:
            app = os.path.join(work, "GX514")
            os.makedirs(os.path.join(app, "Config"))
            os.makedirs(os.path.join(app, "Data"))
            bench, link, sock = start_bench(build, work)
            try:
                with open(os.path.join(app, "Config", "MOLVANER.INI"), "w", newline="") as f:
                    f.write("[PROGRAMM]\nQuintavox_dll=%s\nFullscreen=nein\n[PATH]\nDatapath=%s\n[COMPORT]\nPort=%s\n"
                            % (os.path.join(build, "tracer", "libqv7.so"), os.path.join(app, "Data"), link))
                    if args.long_line > 0:
                        f.write("[PROGRAMM]\nNotiz=%s\n" % ("x" * int(args.long_line * 1024 * 1024)))
                fresh, _ = one_start(build, app, link, sock)
                complete, changed = one_start(build, app, link, sock)
            finally:
                bench.terminate()
                bench.wait()
        finally:
            shutil.rmtree(work, ignore_errors=True)
        fresh_times.append(fresh)
        complete_times.append(complete)
        print("run %d: start -> K  fresh file %.3f s   complete file %.3f s (settings file %s)"
              % (run + 1, fresh, complete, "changed" if changed else "unchanged"), flush=True)
    print("median: start -> K  fresh file %.3f s   complete file %.3f s"
          % (statistics.median(fresh_times), statistics.median(complete_times)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
