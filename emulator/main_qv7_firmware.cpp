// qv7-emulator-firmware BITS: writes the emulator firmware for a resolution as
// Intel HEX to standard output (how the shipped files were made).

#include "emulator/EmulatorFirmware.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv7-emulator-firmware 12|14|16\n");
        return 2;
    }
    const int bits = std::atoi(argv[1]);
    if (bits != 12 && bits != 14 && bits != 16) {
        std::fprintf(stderr, "qv7-emulator-firmware: no firmware for %s bits\n", argv[1]);
        return 2;
    }
    const std::string text = qv7emu::ToIntelHex(qv7emu::BuildEmulatorFirmware(bits));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
