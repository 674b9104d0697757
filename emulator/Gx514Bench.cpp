/*
 * Runs the pulse test bench: an emulated oscilloscope served on its socket, the GX 514 device
 * model, and a pseudo-terminal line, with one thread that reads the line, passes the bytes to the
 * device and writes its reply pieces back. Each change of the device's outputs reaches the
 * oscilloscope through the wire callback, which replaces only the wired part of the scope's signal
 * sources. An eventfd wakes the thread so the destructor can stop and join it before the server
 * stops. A device restart tears the line down and makes it again at the same link.
 */
#include "emulator/Gx514Bench.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qv7emu {

namespace {

// The scope's device options, with the system clock put in where none was set; the GX 514 device
// takes its clock from this as well, so its trigger times are read on the scope's clock.
TDeviceOptions ScopeOptions(const TBenchOptions& o)
{
    TDeviceOptions d = o.Scope.Device;
    if (!d.Clock)
        d.Clock = qv7::SystemClock();
    return d;
}

}  // namespace

TGx514Bench::TGx514Bench(const TBenchOptions& options)
    : scope_(std::make_shared<TQv7Device>(BuildEepromContent(options.Scope.Eeprom), ScopeOptions(options))),
      server_(scope_, options.Scope.SocketPath), tty_(options.Tty), line_(std::in_place, options.Tty),
      device_(options.Model, options.Faults, ScopeOptions(options).Clock,
              [scope = scope_, base = options.Scope.Device.Signals](std::shared_ptr<const IWiredInputs> outputs) {
                  TSignalSources s = base;
                  s.Wired = std::move(outputs);
                  scope->SetSignals(s);
              })
{
    if (options.FailFetchAfterReads)
        scope_->SetBlockReadFault(TQv7Device::TBlockReadFault::Fail, *options.FailFetchAfterReads);
    // Nonblocking eventfd, written only by the destructor, so that a poll waiting with no limit
    // returns.
    wake_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_)
        throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
    // Started last, once every member it touches is set up.
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

TGx514Bench::~TGx514Bench()
{
    if (thread_.joinable()) {
        // request_stop alone does not end a poll with no timeout; the eventfd write does.
        thread_.request_stop();
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_.Get(), &one, sizeof one);
        thread_.join();
    }
    server_.Stop();
}

bool TGx514Bench::Wait(int ms, std::stop_token& stop, TLineState state)
{
    // With Any only the wake descriptor is polled, so the call is a sleep that stopping cuts
    // short.
    pollfd fds[2] = {{wake_.Get(), POLLIN, 0},
                     {line_->Master(), static_cast<short>(state == TLineState::Writable ? POLLOUT : POLLIN), 0}};
    const nfds_t count = state == TLineState::Any ? 1 : 2;
    for (;;) {
        if (stop.stop_requested())
            return false;
        const int r = ::poll(fds, count, ms);
        if (r < 0 && errno == EINTR)
            continue;
        // A timeout, a poll error or the wake signal all give false; the eventfd is never drained,
        // so after the destructor's write every later Wait returns false at once.
        if (r <= 0 || (fds[0].revents & POLLIN))
            return false;
        return (fds[1].revents & (POLLIN | POLLOUT)) != 0;
    }
}

bool TGx514Bench::Write(const std::string& bytes, std::stop_token& stop)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(line_->Master(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The terminal's input queue is full: nobody reads the line.
        if (n < 0 && errno == EAGAIN && Wait(1000, stop, TLineState::Writable))
            continue;
        return false;
    }
    return true;
}

bool TGx514Bench::RestartLine()
{
    // The old line goes first: its end removes the link.
    line_.reset();
    try {
        line_.emplace(tty_);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void TGx514Bench::Run(std::stop_token stop)
{
    char buffer[256];
    // A read of 0 or a hard error means the line is gone and ends the thread.
    while (Wait(-1, stop, TLineState::Readable)) {
        const ssize_t n = ::read(line_->Master(), buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return;
        for (const TReplyPiece& piece : device_.Receive(std::string_view(buffer, static_cast<std::size_t>(n)))) {
            // Once a piece fails, the rest of that reply is dropped.
            if (!Write(piece.Bytes, stop))
                break;
            if (piece.PauseAfterMs > 0)
                Wait(piece.PauseAfterMs, stop, TLineState::Any);
        }
        // Checked after the pieces are written, because Receive returns the replies collected up
        // to the restarting frame.
        if (device_.TakeRestart() && !RestartLine())
            return;
    }
}

}  // namespace qv7emu
