// Writes the seed corpora of fuzz_pipeinfo and fuzz_socket_answer from the emulated
// oscilloscope's own answers: its pipe table (high and full speed), and the answer stream of the
// socket harness's series of calls, whole, with too much data and cut short.
#include "emulator/Qv7Device.h"
#include "instrument/src/usb/DevIoCtl.h"
#include "instrument/src/usb/UsbWire.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

using TBytes = std::vector<std::uint8_t>;

void WriteSeed(const std::filesystem::path& dir, const std::string& name, const TBytes& bytes)
{
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write seed " + name);
}

void PutU32(TBytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

qv7emu::TQv7Device MakeDevice(bool fullSpeed)
{
    qv7emu::TDeviceOptions options;
    options.FullSpeed = fullSpeed;
    return qv7emu::TQv7Device(qv7emu::BuildEepromContent({}), options);
}

// The pipe-information seed: success, bytes returned, the driver's buffer.
TBytes PipeInfoSeed(bool fullSpeed)
{
    auto device = MakeDevice(fullSpeed);
    std::vector<std::uint8_t> spare;
    const auto a = device.Call(qv7::IOCTL_EZUSB_GET_PIPE_INFO, {}, {}, 1024, spare);
    TBytes seed{static_cast<std::uint8_t>(a.Ok ? 1 : 0)};
    PutU32(seed, a.BytesReturned);
    seed.insert(seed.end(), a.Data.begin(), a.Data.end());
    return seed;
}

void AppendAnswer(TBytes& stream, const qv7emu::TIoAnswer& a)
{
    PutU32(stream, a.Ok ? 1 : 0);
    PutU32(stream, a.BytesReturned);
    PutU32(stream, static_cast<std::uint32_t>(a.Data.size()));
    stream.insert(stream.end(), a.Data.begin(), a.Data.end());
}

// The socket seed: the bulk size, then the device's answers to the harness's calls.
TBytes SocketSeed(std::uint16_t bulk)
{
    auto device = MakeDevice(false);
    const std::uint8_t pipe4[4] = {4, 0, 0, 0};
    const std::uint8_t pipe1[4] = {1, 0, 0, 0};
    const TBytes written(bulk, 0x11);
    TBytes seed{static_cast<std::uint8_t>(bulk), static_cast<std::uint8_t>(bulk >> 8)};
    std::vector<std::uint8_t> spare;
    AppendAnswer(seed, device.Call(qv7::IOCTL_EZUSB_GET_PIPE_INFO, {}, {}, 1024, spare));
    AppendAnswer(seed, device.Call(qv7::IOCTL_EZUSB_BULK_READ, pipe4, {}, bulk, spare));
    AppendAnswer(seed, device.Call(qv7::IOCTL_EZUSB_BULK_WRITE, pipe1, written, bulk, spare));
    AppendAnswer(seed, device.Call(qv7::IOCTL_EZUSB_RESETPIPE, pipe4, {}, 0, spare));
    // A read that brings its data.
    AppendAnswer(seed, {true, 8, TBytes{1, 2, 3, 4, 5, 6, 7, 8}});
    return seed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: fuzz_channel_seeds PIPEINFO_DIRECTORY SOCKET_DIRECTORY\n";
        return 2;
    }
    try {
        const std::filesystem::path pipeInfo = argv[1];
        const std::filesystem::path socket = argv[2];
        std::filesystem::create_directories(pipeInfo);
        std::filesystem::create_directories(socket);
        WriteSeed(pipeInfo, "high-speed", PipeInfoSeed(false));
        WriteSeed(pipeInfo, "full-speed", PipeInfoSeed(true));

        const TBytes whole = SocketSeed(512);
        WriteSeed(socket, "whole", whole);
        WriteSeed(socket, "small", SocketSeed(8));
        WriteSeed(socket, "cut-short",
                  TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
        TBytes tooMuch{8, 0};
        AppendAnswer(tooMuch, {true, 8, TBytes(2048, 0x22)});
        WriteSeed(socket, "too-much-data", tooMuch);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
