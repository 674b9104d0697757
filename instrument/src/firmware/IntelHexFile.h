#pragma once
// Intel HEX reader for the firmware files.

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <vector>

namespace qv7 {

// A field of a ":" line that is not a hexadecimal number.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct THexRecord {
    std::uint8_t Count = 0;
    std::uint16_t Address = 0;
    std::uint8_t Type = 0;
    std::vector<std::uint8_t> Data;  // type 0: Count data bytes
    std::uint32_t Value = 0;         // types 2 and 4: 16 bits; types 3 and 5: 32 bits
};

// Appends one record per line that starts with ":" (whatever its type), in
// file order, and answers the number of lines read. The checksum is not read.
// Raises EConvertError for a malformed number.
int ReadIntelHexFile(std::istream& text, std::vector<THexRecord>& list);

// The payloads of all data records, concatenated in file order; addresses and
// the other record types neither place nor change the data.
std::vector<std::uint8_t> FirmwareImage(const std::vector<THexRecord>& list);

}  // namespace qv7
