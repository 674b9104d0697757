// Writes the seed corpus of fuzz_device_replies: replies as the GX 514 sends
// them, whole, split into small reads, with CR LF, run together and malformed.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_device_replies_seeds DIRECTORY\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const std::string k = "K:20000,-50,50000,-50,100000,-50,200000,-50,1000,1,2000,2,4000,4,8000,8,200000,-25,#";
    const std::string g = "G:1000,500,100,1000,1,#";
    // {characters per read - 1, line}
    const std::pair<int, std::string> seeds[] = {
        {255, k},
        {3, k},
        {255, g},
        {0, g},
        {255, "E1#"},
        {255, "E4#" + g + "XE#E#"},
        {7, "\r\n" + k.substr(0, 30) + "\r\n" + k.substr(30) + "\r\n"},
        {255, "#" + g + "##" + k},
        {255, "K: 20000,-15,40000,0,1,2,3,4,5,6,7,8,9,10,11,12,13,#"},
        {255, "G:123,500,,1000,2,#G:1234567890,1,1,1,1,#"},
        {15, std::string(300, 'x') + g},
    };
    int n = 0;
    for (const auto& [reads, line] : seeds) {
        std::ofstream out(dir / ("reply-" + std::to_string(n++)), std::ios::binary | std::ios::trunc);
        out.put(char(reads));
        out << line;
        if (!out) {
            std::cerr << "cannot write seed " << n << '\n';
            return 1;
        }
    }
    return 0;
}
