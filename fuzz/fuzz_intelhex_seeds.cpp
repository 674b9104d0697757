// Writes the seed corpus of fuzz_intelhex: the emulator's firmware files and a few hand-made
// files with every record type, CR LF line ends, comment lines and a short last field.
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

void WriteSeed(const std::filesystem::path& dir, const char* name, const std::string& text)
{
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error(std::string("cannot write seed ") + name);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: fuzz_intelhex_seeds FIRMWARE_DIRECTORY CORPUS_DIRECTORY\n";
        return 2;
    }
    try {
        const std::filesystem::path firmware = argv[1];
        const std::filesystem::path dir = argv[2];
        std::filesystem::create_directories(dir);
        // One shipped file is enough for its shape; the others differ only in their data.
        std::filesystem::copy_file(firmware / "qv7.hex", dir / "qv7.hex",
                                   std::filesystem::copy_options::overwrite_existing);
        WriteSeed(dir, "types",
                  ":0300000002000BF0\n"
                  ":020000021000EC\n"
                  ":04000003000001C935\n"
                  ":020000040800F2\n"
                  ":0400000500000000F7\n"
                  ":02001000AABB89\n"
                  ":00000001FF\n");
        WriteSeed(dir, "crlf-comments", "; comment\r\n\r\n:02000000ABCD84\r\n:00000001FF\r\n\r\n");
        WriteSeed(dir, "short-field", ":03000000AABBC");
        WriteSeed(dir, "bad-digit", ":0G000000\n");
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
