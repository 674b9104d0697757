/*
 * Emulates an I2C bus behind command packets. Command decodes the opcode, Transfer runs one read
 * or write against the addressed TI2CMemory, and the memory behaves as a paged EEPROM whose writes
 * land only at a stop. A transfer without stop leaves its device holding the bus, and the next
 * transfer's start reaches that device first, which ends an unstopped write without storing it.
 * The public bus methods shown take one mutex; test hooks fail or shorten the next answer once.
 */
#include "emulator/I2CBus.h"

#include <algorithm>

namespace qv7emu {

namespace {

constexpr std::uint8_t StatusBadPacket = 0;
constexpr std::uint8_t StatusRefused = 6;
constexpr std::uint8_t StatusDone = 8;
constexpr std::uint8_t NoStopBit = 0x80;
// What a failed read carries after its status: never valid data.
constexpr std::uint8_t NoDataByte = 0xEE;

}  // namespace

void TI2CMemory::Start()
{
    // A start where a stop was due abandons the write in progress.
    pending_.clear();
    expectAddress_ = true;
}

// After a start the first byte sets the pointer and the rest queue up. With a page size of 8,
// pointer 0x0F moves on to 0x08.
void TI2CMemory::Write(std::span<const std::uint8_t> data)
{
    for (const std::uint8_t b : data) {
        if (expectAddress_) {
            pointer_ = b;
            expectAddress_ = false;
            continue;
        }
        pending_.emplace_back(pointer_, b);
        // Within a page the address wraps to the page's start.
        const auto page = static_cast<std::uint8_t>(pointer_ & ~(PageSize - 1));
        pointer_ = static_cast<std::uint8_t>(page | ((pointer_ + 1) & (PageSize - 1)));
    }
}

void TI2CMemory::Read(std::span<std::uint8_t> out)
{
    // A read straight after a start carries on from the pointer left by an earlier write.
    expectAddress_ = false;
    for (std::uint8_t& b : out)
        b = bytes_[pointer_++];
}

void TI2CMemory::Stop()
{
    // Queued bytes land in order, so for the same address the later one wins.
    for (const auto& [address, value] : pending_)
        bytes_[address] = value;
    pending_.clear();
    expectAddress_ = false;
}

TI2CBus::TI2CBus()
{
    // The memory starts erased; the reserved device holds a pattern that differs from byte to
    // byte.
    devices_.emplace(MemoryAddress, TI2CMemory(0xFF));
    TI2CMemory reserved(0);
    for (std::size_t i = 0; i < TI2CMemory::Size; ++i)
        reserved.Bytes()[i] = static_cast<std::uint8_t>(0xA5 ^ i);
    devices_.emplace(ReservedAddress, reserved);
}

std::optional<std::vector<std::uint8_t>> TI2CBus::Command(std::span<const std::uint8_t> packet)
{
    std::lock_guard<std::mutex> g(lock_);
    std::optional<std::vector<std::uint8_t>> answer;
    // An empty packet is taken as opcode 0.
    switch (packet.empty() ? 0 : packet[0]) {
    case OpI2CWrite: answer = Transfer(true, packet); break;
    case OpI2CRead: answer = Transfer(false, packet); break;
    case OpI2CGetSpeed: answer = std::vector<std::uint8_t>{speedCode_}; break;
    // Only speed codes 1 and 4 are taken, others are ignored; no answer either way.
    case OpI2CSetSpeed:
        if (packet.size() >= 2 && (packet[1] == 1 || packet[1] == 4))
            speedCode_ = packet[1];
        return std::nullopt;
    default: return std::nullopt;
    }
    // Set-speed and unknown opcodes return earlier, so a pending shorten waits for a command that
    // answers.
    if (shortenTo_) {
        answer->resize(std::min(answer->size(), *shortenTo_));
        shortenTo_.reset();
    }
    return answer;
}

std::vector<std::uint8_t> TI2CBus::Transfer(bool write, std::span<const std::uint8_t> packet)
{
    // Packet: opcode, address byte, length, and for a write the data.
    const std::size_t length = packet.size() >= 3 ? packet[2] : 0;
    // A write answers with its status alone; a read answers with the status and length data bytes,
    // prefilled with NoDataByte.
    const std::size_t answerSize = write ? 1 : length + 1;
    std::vector<std::uint8_t> answer(answerSize, NoDataByte);
    // A write carries 1..61 bytes and exactly length + 3 packet bytes; a read asks for 1..63 and
    // is exactly 3 bytes.
    const bool wellFormed = packet.size() >= 3 && length > 0 &&
                            (write ? packet.size() == length + 3 && length <= 61 : packet.size() == 3 && length <= 63);
    if (!wellFormed) {
        answer[0] = StatusBadPacket;
        return answer;
    }
    // An injected failure is used only by a well-formed transfer and leaves the held device
    // untouched.
    if (failStatus_) {
        answer[0] = *failStatus_;
        failStatus_.reset();
        return answer;
    }

    const std::uint8_t address = packet[1] & 0x7F;
    // The low seven bits are the address; the top bit set means no stop.
    const bool stop = (packet[1] & NoStopBit) == 0;
    // Every transfer begins with a start condition, seen by the device that
    // still holds the bus as well.
    if (held_)
        held_->Start();
    const auto it = devices_.find(address);
    if (it == devices_.end()) {
        // Nobody acknowledges the address; the firmware ends with a stop.
        if (held_)
            held_->Stop();
        held_ = nullptr;
        answer[0] = StatusRefused;
        return answer;
    }
    TI2CMemory& device = it->second;
    device.Start();
    if (write)
        device.Write(packet.subspan(3, length));
    else
        device.Read(std::span<std::uint8_t>(answer).subspan(1));
    // Without a stop the device keeps the bus, so writing a single pointer byte and then reading
    // gives a random read.
    if (stop) {
        device.Stop();
        held_ = nullptr;
    } else {
        held_ = &device;
    }
    answer[0] = StatusDone;
    return answer;
}

void TI2CBus::FailNextTransfer(std::uint8_t status)
{
    std::lock_guard<std::mutex> g(lock_);
    failStatus_ = status;
}

void TI2CBus::ShortenNextAnswer(std::size_t bytes)
{
    std::lock_guard<std::mutex> g(lock_);
    shortenTo_ = bytes;
}

std::uint8_t TI2CBus::SpeedCode() const
{
    std::lock_guard<std::mutex> g(lock_);
    return speedCode_;
}

std::vector<std::uint8_t> TI2CBus::Memory(std::uint8_t address) const
{
    std::lock_guard<std::mutex> g(lock_);
    const auto it = devices_.find(address);
    if (it == devices_.end())
        return {};
    return {it->second.Bytes().begin(), it->second.Bytes().end()};
}

// Unknown addresses are ignored and bytes past the memory's end are dropped.
void TI2CBus::SetMemory(std::uint8_t address, std::size_t at, std::span<const std::uint8_t> bytes)
{
    std::lock_guard<std::mutex> g(lock_);
    const auto it = devices_.find(address);
    if (it == devices_.end())
        return;
    auto& memory = it->second.Bytes();
    for (std::size_t i = 0; i < bytes.size() && at + i < memory.size(); ++i)
        memory[at + i] = bytes[i];
}

// The memory contents survive; the speed, the held device and the one-shot faults go back to
// power-on state.
void TI2CBus::PowerCycle()
{
    std::lock_guard<std::mutex> g(lock_);
    if (held_)
        held_->Start();  // the unfinished write is lost
    held_ = nullptr;
    speedCode_ = 1;
    failStatus_.reset();
    shortenTo_.reset();
}

}  // namespace qv7emu
