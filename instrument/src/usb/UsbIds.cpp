/*
 * Reads the USB ids to drive from QV7_USB_IDS and answers whether a vendor and product pair is
 * among them. ParseUsbIds splits the list on commas, trims each entry and checks both halves with
 * HexWord. It hands bad entries back to the caller, which logs them through ShownEntry so that a
 * long or garbled value stays one short log line.
 */
#include "usb/UsbIds.h"

#include "base/HexDigit.h"
#include "base/LibraryLog.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace qv7 {

namespace {

std::string_view Trimmed(std::string_view s)
{
    // Only spaces and tabs count as blanks; any other whitespace stays part of the entry and gets
    // it rejected.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Exactly four hexadecimal digits: "0x1234", "123" or "+123" are mistakes,
// not ids, and a wrong id must not quietly name another device.
std::optional<std::uint16_t> HexWord(std::string_view s)
{
    if (s.size() != 4)
        return std::nullopt;
    std::uint16_t v = 0;
    for (const char c : s) {
        const int d = HexDigitValue(c);
        if (d < 0)
            return std::nullopt;
        // Each digit shifts in four bits: "00ff" gives 0x00FF, and four digits cannot overflow 16
        // bits.
        v = static_cast<std::uint16_t>(v << 4 | d);
    }
    return v;
}

// An entry as the log shows it, on one line: a mistyped id whole, anything
// longer (a variable filled by mistake may hold kilobytes) cut where a
// character begins, with its length; control characters as '?'.
std::string ShownEntry(const std::string& entry)
{
    constexpr std::size_t MaxShown = 40;
    std::size_t n = std::min(entry.size(), MaxShown);
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so n backs up to the start of any
    // character the cut would split.
    while (n < entry.size() && n > 0 && (static_cast<unsigned char>(entry[n]) & 0xC0) == 0x80)
        --n;
    std::string shown = entry.substr(0, n);
    std::replace_if(
        shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
    if (n == entry.size())
        return "\"" + shown + "\"";
    // A 100-character entry shows as its first 40 or fewer characters, then ..." (100 characters).
    return "\"" + shown + "...\" (" + std::to_string(entry.size()) + " characters)";
}

}  // namespace

std::vector<TUsbId> ParseUsbIds(std::string_view list, std::vector<std::string>& rejected)
{
    std::vector<TUsbId> ids;
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view entry = Trimmed(list.substr(0, comma));
        if (!entry.empty()) {
            const std::size_t colon = entry.find(':');
            // An entry such as "1:2:3" is rejected: the first colon splits it, and "2:3" is not
            // four hexadecimal digits.
            const auto vendor = colon == std::string_view::npos ? std::nullopt : HexWord(entry.substr(0, colon));
            const auto product = colon == std::string_view::npos ? std::nullopt : HexWord(entry.substr(colon + 1));
            if (vendor && product) {
                const TUsbId id{*vendor, *product};
                // Duplicates are kept once, in order of first appearance: "1234:5678,
                // ,1234:5678,x" gives one id and rejects "x".
                if (std::find(ids.begin(), ids.end(), id) == ids.end())
                    ids.push_back(id);
            } else {
                rejected.emplace_back(entry);
            }
        }
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return ids;
}

std::vector<TUsbId> UsbIdsFromEnvironment()
{
    // An unset variable parses as an empty list, so no id is listed and nothing is logged.
    const char* v = std::getenv("QV7_USB_IDS");
    std::vector<std::string> rejected;
    std::vector<TUsbId> ids = ParseUsbIds(v ? v : "", rejected);
    for (const std::string& r : rejected)
        LibraryLog("QV7_USB_IDS: entry " + ShownEntry(r) + " ignored, expected vvvv:pppp in hexadecimal digits");
    return ids;
}

bool ListsId(const std::vector<TUsbId>& ids, std::uint16_t vendor, std::uint16_t product)
{
    return std::find(ids.begin(), ids.end(), TUsbId{vendor, product}) != ids.end();
}

}  // namespace qv7
