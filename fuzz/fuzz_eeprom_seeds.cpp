// Writes the seed corpus of fuzz_eeprom: images of both models in each input mode.
#include "emulator/EepromImageBuilder.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

// Each seed is one mode byte followed by the payload, the layout the EEPROM fuzz target splits at
// byte 0, where the low two bits pick the mode.
void WriteSeed(const std::filesystem::path& dir, const char* name, std::uint8_t mode,
               const std::vector<std::uint8_t>& payload)
{
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(mode));
    out.write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
    // The stream state is checked after both writes, so a failure in either throws, and main turns
    // that into exit code 1.
    if (!out)
        throw std::runtime_error(std::string("cannot write seed ") + name);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_eeprom_seeds DIRECTORY\n";
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);

        qv7emu::TEepromOptions single;
        single.Password = "Qv7";
        // The differential options start as a copy of the single ones, so both keep the password
        // that the fuzz target deciphers with.
        qv7emu::TEepromOptions differential = single;
        differential.Model = qv7emu::TModel::Differential;
        differential.DacWidth = 2;
        differential.Channels = 2;
        differential.IoData = {1, 2, 3, 4};

        for (const auto& [name, options] : {std::pair{"single", single}, std::pair{"differential", differential}}) {
            // The plain encoded tree feeds modes 0 and 2; mode 2 gets it unsealed because the
            // target enciphers it and sets its CRC itself.
            const auto plain = qv7emu::EncodeField(qv7emu::BuildFieldTree(options));
            const auto content = qv7emu::BuildEepromContent(options);
            // The content array is copied into a vector to match WriteSeed's payload type, and one
            // copy serves both mode 1 and mode 3.
            const std::vector<std::uint8_t> contentBytes(content.begin(), content.end());
            WriteSeed(dir, (std::string(name) + "-image").c_str(), 0, plain);
            WriteSeed(dir, (std::string(name) + "-content").c_str(), 1, contentBytes);
            WriteSeed(dir, (std::string(name) + "-sealed").c_str(), 2, plain);
            WriteSeed(dir, (std::string(name) + "-halves").c_str(), 3, contentBytes);
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
