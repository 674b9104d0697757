// Feeds arbitrary number patterns and values to FormatFloat: the patterns
// come from the settings file (the Format keys of the scale tables), which
// the operator may edit by hand.
//
// Input, as text: the value (read by strtod: "1234.5", "-0.125", "nan",
// "1e300"), a line feed, one character whose low two bits choose the
// separators (bit 0: decimal ","; bit 1: grouping with "."), then the
// pattern in UTF-8.
#include "platform/NumberFormat.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    if (newline == std::string::npos || newline + 1 >= input.size())
        return 0;
    const double value = std::strtod(input.substr(0, newline).c_str(), nullptr);
    const char choice = input[newline + 1];
    platform::TNumberFormatSettings settings;
    if (choice & 1)
        settings.DecimalSeparator = QLatin1Char(',');
    if (choice & 2)
        settings.ThousandSeparator = QLatin1Char('.');
    const QString pattern = QString::fromUtf8(input.substr(newline + 2));
    const QString text = platform::FormatFloat(pattern, value, settings);
    // Every character of the pattern yields at most one character, besides
    // the sign, the digits (at most 309 before the point) and their
    // grouping marks.
    if (text.size() > 2 * pattern.size() + 2 * 309 + 8)
        std::abort();
    return 0;
}
