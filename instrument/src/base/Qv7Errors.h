#pragma once
// Exceptions shared by the oscilloscope library. Each carries only its message.
#include <stdexcept>
#include <string>

namespace qv7 {

// Base of the errors the library raises on purpose (as opposed to programming faults).
class EUser : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The EEPROM content is not usable.
class EBadEpromData : public EUser {
public:
    using EUser::EUser;
};

// No stored EEPROM copy passed its checks.
class EBadEpromCRC : public EBadEpromData {
public:
    using EBadEpromData::EBadEpromData;
};

// A firmware file is missing or unreadable.
class EMissingHexFile : public EUser {
public:
    using EUser::EUser;
};

// An EEPROM field carries a version this library cannot read. Deliberately not an
// EBadEpromData: the data is fine, the software is too old.
class EUnknownFieldVersion : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kBadEpromCrcMessage = "Bad Eprom CRC, cannot open QV7";
inline constexpr const char* kUnknownFieldVersionMessage =
    "Unknown field verion found in eprom. Please install new software.";

}  // namespace qv7
