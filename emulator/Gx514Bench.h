#pragma once
// The pulse test bench: the GX 514 device on a pseudo-terminal and the
// emulated oscilloscope wired to its outputs, served until the object ends.

#include "emulator/BenchOptions.h"
#include "emulator/EmulatorServer.h"
#include "emulator/Gx514Device.h"
#include "emulator/PtyLink.h"
#include "emulator/Qv7Device.h"
#include "instrument/src/base/UniqueFd.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace qv7emu {

class TGx514Bench {
public:
    // Throws std::runtime_error when the line or the socket cannot be set up.
    explicit TGx514Bench(const TBenchOptions& options);
    ~TGx514Bench();
    TGx514Bench(const TGx514Bench&) = delete;
    TGx514Bench& operator=(const TGx514Bench&) = delete;

    const TPtyLink& Line() const { return *line_; }
    TEmulatorServer& Scope() { return server_; }

private:
    void Run(std::stop_token stop);
    // Writes all of a piece; false once stopped or the line broke.
    bool Write(const std::string& bytes, std::stop_token& stop);
    enum class TLineState { Any, Readable, Writable };
    // Waits at most ms (negative: no limit) until the line is in the state or
    // the bench stops; true when the line got there.
    bool Wait(int ms, std::stop_token& stop, TLineState state);
    // The device switched off and on: its line drops (the terminal behind
    // the link closes) and a new one comes up at the same link at once.
    // False when no new line could be made.
    bool RestartLine();

    std::shared_ptr<TQv7Device> scope_;
    TEmulatorServer server_;
    std::string tty_;
    std::optional<TPtyLink> line_;
    TGx514Device device_;
    qv7::TUniqueFd wake_;
    std::jthread thread_;  // last: it uses everything above
};

}  // namespace qv7emu
