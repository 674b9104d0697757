/*
 * Turns the bench program's argument list into TBenchOptions. Model options fill TIgbtParameters
 * through a table of member pointers, while fault options and the characteristic request are
 * handled one by one. Every argument not recognised is passed on to ParseEmulatorOptions, together
 * with --socket and the --qv7-socket path. A request to print a characteristic returns early,
 * skipping the required --tty and socket and the oscilloscope options. On any failure error holds
 * a message and the result is nullopt.
 */
#include "emulator/BenchOptions.h"

#include <algorithm>

namespace qv7emu {

const char* const BenchUsage =
    "usage: gx514-bench --tty LINK --qv7-socket PATH [options]\n"
    "       gx514-bench [model options] --print-characteristic VGE I1,I2,...\n"
    "model:   [--knee V] [--on-resistance OHM] [--threshold V] [--transconductance A/V2]\n"
    "         [--saturation-volts V] [--compliance V] [--noise V] [--seed N]\n"
    "faults:  [--split-replies N,MS] [--crlf] [--no-reply LETTERS] [--error-reply LETTER=CODE]...\n"
    "         [--garbage N] [--fail-fetch N] [--restart-after-parameters N]\n"
    "oscilloscope: the options of qv7-emulator but --socket, among them --unpaced\n";

namespace {

// Splits on commas and parses every piece with ParseDouble, so 10,20.5 gives {10, 20.5}. An empty
// piece, as from a trailing comma, reaches ParseDouble too. values is cleared first and may hold a
// prefix after a failure.
bool ParseList(const std::string& text, std::vector<double>& values)
{
    values.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        double v = 0;
        if (!ParseDouble(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), v))
            return false;
        values.push_back(v);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

}  // namespace

std::optional<TBenchOptions> ParseBenchOptions(const std::vector<std::string>& args, std::string& error)
{
    TBenchOptions o;
    std::vector<std::string> scope;
    std::string socket;
    // Member pointers let one branch read, check and store all seven model numbers.
    struct TModelOption {
        const char* name;
        double TIgbtParameters::*field;
    };
    static constexpr TModelOption modelOptions[] = {
        {"--knee", &TIgbtParameters::KneeVolts},
        {"--on-resistance", &TIgbtParameters::OnResistanceOhms},
        {"--threshold", &TIgbtParameters::ThresholdVolts},
        {"--transconductance", &TIgbtParameters::TransconductanceAPerV2},
        {"--saturation-volts", &TIgbtParameters::SaturationVolts},
        {"--compliance", &TIgbtParameters::ComplianceVolts},
        {"--noise", &TIgbtParameters::NoiseVolts},
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument and advances i, so a value is never read as an option. When
        // none is left it records which option needed one.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        // Records the message and returns nullopt, replacing any message value set.
        auto fail = [&](const std::string& why) {
            error = why;
            return std::nullopt;
        };
        std::string v;
        const auto model = std::find_if(std::begin(modelOptions), std::end(modelOptions),
                                        [&](const TModelOption& m) { return a == m.name; });
        if (model != std::end(modelOptions)) {
            // The number is parsed straight into the field and rejected afterwards if below 0.
            if (!value(v) || !ParseDouble(v, o.Model.*(model->field)) || o.Model.*(model->field) < 0)
                return fail(a + " needs a number not below 0");
        } else if (a == "--tty") {
            // value already left the message, so none is added here.
            if (!value(o.Tty))
                return std::nullopt;
        } else if (a == "--qv7-socket") {
            if (!value(socket))
                return std::nullopt;
        } else if (a == "--seed") {
            if (!value(v) || !ParseNumber(v, o.Model.Seed))
                return fail("--seed needs an unsigned number");
        } else if (a == "--print-characteristic") {
            TCharacteristicRequest r;
            std::string currents;
            if (!value(v) || !ParseDouble(v, r.GateVolts) || !value(currents) || !ParseList(currents, r.Currents))
                return fail("--print-characteristic needs VGE and a list of currents such as 10,20.5");
            o.PrintCharacteristic = r;
        } else if (a == "--split-replies") {
            // A missing value makes comma npos, which fails with the PIECES,MS message. 3,50 gives
            // 3 pieces and a 50 ms pause.
            const std::size_t comma = value(v) ? v.find(',') : std::string::npos;
            if (comma == std::string::npos || !ParseNumber(v.substr(0, comma), o.Faults.Pieces) ||
                !ParseNumber(v.substr(comma + 1), o.Faults.PauseMs) || o.Faults.Pieces < 1 || o.Faults.PauseMs < 0)
                return fail("--split-replies needs PIECES,MS with at least one piece");
        } else if (a == "--crlf") {
            o.Faults.CrLf = true;
        } else if (a == "--no-reply") {
            if (!value(o.Faults.NoReply) || o.Faults.NoReply.empty())
                return fail("--no-reply needs command letters such as KG");
        } else if (a == "--error-reply") {
            int code = 0;
            // The first character is the letter, the second must be =, the rest a single-digit
            // code: K=2 stores ('K', 2). K= is too short.
            if (!value(v) || v.size() < 3 || v[1] != '=' || !ParseNumber(v.substr(2), code) || code < 0 || code > 9)
                return fail("--error-reply needs LETTER=CODE with a code 0 to 9");
            // Repeated options add further entries rather than replacing earlier ones.
            o.Faults.ErrorReplies.emplace_back(v[0], code);
        } else if (a == "--garbage") {
            if (!value(v) || !ParseNumber(v, o.Faults.GarbageBytes) || o.Faults.GarbageBytes < 0)
                return fail("--garbage needs a number of bytes");
        } else if (a == "--restart-after-parameters") {
            if (!value(v) || !ParseNumber(v, o.Faults.RestartAfterParameters) || o.Faults.RestartAfterParameters < 1)
                return fail("--restart-after-parameters needs a number of parameter frames, at least 1");
        } else if (a == "--fail-fetch") {
            int after = 0;
            if (!value(v) || !ParseNumber(v, after) || after < 0)
                return fail("--fail-fetch needs a number of good reads");
            o.FailFetchAfterReads = after;
        } else if (a == "--socket") {
            // The oscilloscope's socket is supplied from --qv7-socket, so a direct --socket is
            // refused.
            return fail("the oscilloscope's socket is --qv7-socket");
        } else {
            // Unrecognised arguments and their values are kept in order for the oscilloscope
            // options.
            scope.push_back(a);
        }
    }
    // The characteristic is printed without the link, so no other requirement is checked.
    if (o.PrintCharacteristic)
        return o;
    if (o.Tty.empty() || socket.empty()) {
        error = "--tty and --qv7-socket are required";
        return std::nullopt;
    }
    // Appended after all other oscilloscope arguments.
    scope.push_back("--socket");
    scope.push_back(socket);
    // ParseEmulatorOptions writes its own message into error on failure.
    auto parsedScope = ParseEmulatorOptions(scope, error);
    if (!parsedScope)
        return std::nullopt;
    o.Scope = std::move(*parsedScope);
    return o;
}

}  // namespace qv7emu
