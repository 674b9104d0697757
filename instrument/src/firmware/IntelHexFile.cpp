/*
 * Parses Intel HEX text line by line into THexRecord values and joins the data records into one
 * firmware image. ReadIntelHexFile reads fixed character positions of each ':' line through
 * HexField. HexField raises EConvertError on a field that is missing or not hexadecimal.
 * FirmwareImage then concatenates the data payloads in file order.
 */
#include "firmware/IntelHexFile.h"

#include "base/HexDigit.h"

#include <string>

namespace qv7 {

namespace {

// The digits at 1-based character position `from` of the line, parsed like
// "$" followed by them; a missing or non-hexadecimal digit is a conversion error.
std::uint32_t HexField(const std::string& line, std::size_t from, std::size_t digits)
{
    // A field cut short by the end of the line keeps the digits present, so ":1" gives a count of
    // 1. Only a field starting past the end is empty and raises.
    const std::string text = from - 1 < line.size() ? line.substr(from - 1, digits) : std::string();
    if (text.empty())
        throw EConvertError("'$' is not a valid integer value");
    std::uint32_t value = 0;
    for (const char c : text) {
        const int d = HexDigitValue(c);
        if (d < 0)
            throw EConvertError("'$" + text + "' is not a valid integer value");
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    return value;
}

}  // namespace

int ReadIntelHexFile(std::istream& text, std::vector<THexRecord>& list)
{
    int lines = 0;
    std::string line;
    while (std::getline(text, line)) {
        ++lines;
        // Drops the carriage return of CRLF lines so it is never read as a digit. Lines without
        // ':' are still counted.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] != ':')
            continue;
        THexRecord r;
        r.Count = static_cast<std::uint8_t>(HexField(line, 2, 2));
        r.Address = static_cast<std::uint16_t>(HexField(line, 4, 4));
        r.Type = static_cast<std::uint8_t>(HexField(line, 8, 2));
        switch (r.Type) {
        case 0:
            r.Data.reserve(r.Count);
            // Data byte i sits at characters 10 + 2i and the one after, so the third byte is at 14
            // and 15.
            for (std::size_t i = 0; i < r.Count; ++i)
                r.Data.push_back(static_cast<std::uint8_t>(HexField(line, 10 + 2 * i, 2)));
            break;
        case 2:
        case 4: r.Value = HexField(line, 10, 4); break;
        case 3:
        case 5: r.Value = HexField(line, 10, 8); break;
        default: break;
        }
        list.push_back(std::move(r));
    }
    return lines;
}

std::vector<std::uint8_t> FirmwareImage(const std::vector<THexRecord>& list)
{
    std::size_t total = 0;
    for (const auto& r : list)
        if (r.Type == 0)
            total += r.Data.size();
    std::vector<std::uint8_t> image;
    image.reserve(total);
    for (const auto& r : list)
        if (r.Type == 0)
            image.insert(image.end(), r.Data.begin(), r.Data.end());
    return image;
}

}  // namespace qv7
