/*
 * Turns the qv7-emulator arguments into socket, EEPROM and device options. Each argument is either
 * a flag or takes the next argument as its value; a repeated option overwrites the earlier value,
 * or the earlier entry for the same channel. The first unusable argument stops the parse with a
 * message in error. Only once every argument is read is the socket checked and the device options
 * completed from the EEPROM options.
 */
#include "emulator/EmulatorOptions.h"

#include <charconv>
#include <cmath>

namespace qv7emu {

const char* const EmulatorUsage =
    "usage: qv7-emulator --socket PATH [--serial N] [--model single|differential] [--variant N]\n"
    "                    [--resolutions 12,14,16] [--cal-date YYYY-MM-DD] [--full-speed]\n"
    "                    [--dc CH=VOLTS]... [--sine CH=AMPLITUDE,HZ]... [--ext-trigger-ms N]\n"
    "                    [--stream-counter] [--unpaced]\n";

namespace {

bool ParseDate(const std::string& text, qv7::TDateRecord& date)
{
    // Digits only: the calendar check is the library's job, so an impossible
    // date can be stored on purpose.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    return ParseNumber(text.substr(0, 4), date.Year) && ParseNumber(text.substr(5, 2), date.Month) &&
           ParseNumber(text.substr(8, 2), date.Day);
}

bool ParseResolutions(const std::string& text, std::vector<std::uint8_t>& bits)
{
    // Cleared first, so the given list replaces the 12, 14, 16 default rather than adding to it.
    bits.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        unsigned v = 0;
        // An empty piece, as in "12,,16" or a trailing comma, fails because ParseNumber refuses
        // empty text. Each value must lie from 1 to 32, and duplicates are kept.
        if (!ParseNumber(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), v) ||
            v == 0 || v > 32)
            return false;
        bits.push_back(static_cast<std::uint8_t>(v));
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// "CH=REST" with CH 1 to 4.
bool SplitChannel(const std::string& text, int& ch, std::string& rest)
{
    const std::size_t eq = text.find('=');
    // Only the first '=' splits, so "1=2=3" leaves "2=3" as the rest, which the caller's number
    // parse then refuses.
    if (eq == std::string::npos || !ParseNumber(text.substr(0, eq), ch) || ch < 1 || ch > 4)
        return false;
    rest = text.substr(eq + 1);
    return true;
}

}  // namespace

std::optional<TEmulatorOptions> ParseEmulatorOptions(const std::vector<std::string>& args, std::string& error)
{
    TEmulatorOptions o;
    o.Eeprom.Resolutions = {12, 14, 16};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances i past the value, so the loop does not read the value as an option. The generic
        // message stands only for options that set no error of their own.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--full-speed") {
            o.Device.FullSpeed = true;
        } else if (a == "--stream-counter") {
            o.Device.StreamCounter = true;
        } else if (a == "--unpaced") {
            o.Device.Paced = false;
        } else if (a == "--socket") {
            // Any next argument is taken as the path, even one that starts with "--".
            if (!value(o.SocketPath))
                return std::nullopt;
        } else if (a == "--serial") {
            if (!value(v) || !ParseNumber(v, o.Eeprom.SerialNumber)) {
                error = "--serial needs an unsigned 32-bit number";
                return std::nullopt;
            }
        } else if (a == "--model") {
            if (!value(v))
                return std::nullopt;
            if (v == "single")
                o.Eeprom.Model = TModel::SingleEnded;
            else if (v == "differential")
                o.Eeprom.Model = TModel::Differential;
            else {
                error = "--model is single or differential";
                return std::nullopt;
            }
        } else if (a == "--variant") {
            if (!value(v) || !ParseNumber(v, o.Eeprom.Variant)) {
                error = "--variant needs an unsigned 16-bit number";
                return std::nullopt;
            }
        } else if (a == "--resolutions") {
            if (!value(v) || !ParseResolutions(v, o.Eeprom.Resolutions)) {
                error = "--resolutions needs a list such as 12,14,16";
                return std::nullopt;
            }
        } else if (a == "--cal-date") {
            if (!value(v) || !ParseDate(v, o.Eeprom.CalibrationDate)) {
                error = "--cal-date needs YYYY-MM-DD";
                return std::nullopt;
            }
        } else if (a == "--dc") {
            int ch = 0;
            std::string rest;
            double volts = 0;
            if (!value(v) || !SplitChannel(v, ch, rest) || !ParseDouble(rest, volts)) {
                error = "--dc needs CH=VOLTS with CH 1 to 4";
                return std::nullopt;
            }
            o.Device.Signals.Dc[static_cast<std::size_t>(ch - 1)] = volts;
        } else if (a == "--sine") {
            int ch = 0;
            std::string rest;
            TSine sine;
            // The value is split at its first comma: "2=0.5,1000" gives channel 2, amplitude 0.5
            // and 1000 Hz. Any finite amplitude is taken, zero and negative included.
            if (!value(v) || !SplitChannel(v, ch, rest) || rest.find(',') == std::string::npos ||
                !ParseDouble(rest.substr(0, rest.find(',')), sine.Amplitude) ||
                !ParseDouble(rest.substr(rest.find(',') + 1), sine.Hz) || !(sine.Hz > 0)) {
                error = "--sine needs CH=AMPLITUDE,HZ with CH 1 to 4 and HZ above 0";
                return std::nullopt;
            }
            o.Device.Signals.Sine[static_cast<std::size_t>(ch - 1)] = sine;
        } else if (a == "--ext-trigger-ms") {
            if (!value(v) || !ParseDouble(v, o.Device.Signals.ExternalPeriodMs) ||
                !(o.Device.Signals.ExternalPeriodMs > 0)) {
                error = "--ext-trigger-ms needs a period above 0";
                return std::nullopt;
            }
        } else {
            error = "unknown option " + a;
            return std::nullopt;
        }
    }
    // Checked after the loop, so --socket may appear anywhere among the arguments.
    if (o.SocketPath.empty()) {
        error = "--socket is required";
        return std::nullopt;
    }
    // The parsed device options are moved in and the result replaces them, so the device side also
    // reflects the final EEPROM settings.
    o.Device = DeviceOptionsFor(o.Eeprom, std::move(o.Device));
    return o;
}

}  // namespace qv7emu
