/*
 * Runs an emulated oscilloscope inside this process. The constructor makes a private temporary
 * folder, builds a device from EEPROM content and options derived from the test's inputs, and
 * serves that device on a socket inside the folder. The implementation object owns both the folder
 * and the server, and Path returns the socket path the server reported.
 */
#include "tracer/tests/support/EmulatedScope.h"

#include "emulator/EepromImageBuilder.h"
#include "emulator/EmulatorServer.h"
#include "emulator/Qv7Device.h"

#include <filesystem>
#include <stdexcept>

#include <stdlib.h>

namespace gx514test {

struct TEmulatedScope::TImpl {
    std::filesystem::path folder;
    std::unique_ptr<qv7emu::TEmulatorServer> server;
    std::string path;
    ~TImpl()
    {
        // The server is ended before its folder is removed, so it is no longer using the socket
        // when the folder goes.
        server.reset();
        std::error_code ec;
        // The error-code form of remove_all keeps a failed removal from throwing out of a
        // destructor.
        std::filesystem::remove_all(folder, ec);
    }
};

TEmulatedScope::TEmulatedScope(const TScopeInputs& inputs) : impl_(std::make_unique<TImpl>())
{
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable buffer
    // ending in those six characters; on success it holds the name of the created folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "gx514-scope-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    impl_->folder = pattern;

    qv7emu::TEepromOptions eeprom;
    eeprom.SerialNumber = inputs.SerialNumber;
    eeprom.CalibrationDate = {std::uint16_t(inputs.CalibrationYear), std::uint16_t(inputs.CalibrationMonth),
                              std::uint16_t(inputs.CalibrationDay), 12, 0};
    qv7emu::TDeviceOptions options = qv7emu::DeviceOptionsFor(eeprom);
    options.Signals.Dc = inputs.Dc;
    options.Signals.ExternalPeriodMs = inputs.ExternalPeriodMs;
    auto device = std::make_shared<qv7emu::TQv7Device>(qv7emu::BuildEepromContent(eeprom), options);
    impl_->server = std::make_unique<qv7emu::TEmulatorServer>(device, (impl_->folder / "qv7.sock").string());
    // The path is taken from the server rather than rebuilt from the folder, so Path returns
    // whatever path the server actually serves on.
    impl_->path = impl_->server->Path();
}

TEmulatedScope::~TEmulatedScope() = default;

std::string TEmulatedScope::Path() const
{
    return impl_->path;
}

}  // namespace gx514test
