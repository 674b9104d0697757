#pragma once
// The emulated oscilloscope's I2C bus as its firmware serves it (commands 0x20
// to 0x23), with two small serial memories on it: 0x50 (erased) and 0x51
// (holding a fixed pattern). Tests can make the next transfer fail or cut its
// answer short.

#include "emulator/Qv7DeviceProtocol.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace qv7emu {

// A serial memory of 256 bytes with one address byte and 16-byte pages. The
// bytes of a write take effect at its stop condition; a new start before the
// stop drops them, as a real part does.
class TI2CMemory {
public:
    static constexpr std::size_t Size = 256;
    static constexpr std::size_t PageSize = 16;

    explicit TI2CMemory(std::uint8_t fill = 0xFF) { bytes_.fill(fill); }

    void Start();
    void Write(std::span<const std::uint8_t> data);
    void Read(std::span<std::uint8_t> out);
    void Stop();

    std::array<std::uint8_t, Size>& Bytes() { return bytes_; }
    const std::array<std::uint8_t, Size>& Bytes() const { return bytes_; }

private:
    std::array<std::uint8_t, Size> bytes_;
    std::uint8_t pointer_ = 0;
    bool expectAddress_ = false;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> pending_;
};

class TI2CBus {
public:
    static constexpr std::uint8_t MemoryAddress = 0x50;
    static constexpr std::uint8_t ReservedAddress = 0x51;

    TI2CBus();

    static bool IsBusCommand(std::uint8_t opcode) { return opcode >= OpI2CWrite && opcode <= OpI2CSetSpeed; }
    // Runs one command packet as sent; the answer the firmware gives, if any.
    std::optional<std::vector<std::uint8_t>> Command(std::span<const std::uint8_t> packet);

    // The next transfer answers this status and leaves the devices alone.
    void FailNextTransfer(std::uint8_t status);
    // The next answer keeps only its first bytes.
    void ShortenNextAnswer(std::size_t bytes);
    // Speed code: 1 for 100 kHz, 4 for 400 kHz.
    std::uint8_t SpeedCode() const;
    // A copy of the memory at a device address (empty when none is there).
    std::vector<std::uint8_t> Memory(std::uint8_t address) const;
    void SetMemory(std::uint8_t address, std::size_t at, std::span<const std::uint8_t> bytes);
    // Power lost: the bus is released and back at 100 kHz; the memories keep
    // their bytes.
    void PowerCycle();

private:
    std::vector<std::uint8_t> Transfer(bool write, std::span<const std::uint8_t> packet);

    mutable std::mutex lock_;
    std::map<std::uint8_t, TI2CMemory> devices_;
    std::uint8_t speedCode_ = 1;
    // The device whose transfer ended without a stop condition.
    TI2CMemory* held_ = nullptr;
    std::optional<std::uint8_t> failStatus_;
    std::optional<std::size_t> shortenTo_;
};

}  // namespace qv7emu
