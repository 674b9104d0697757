// Feeds arbitrary text to the Intel HEX reader of the firmware files and joins the data records
// as the firmware load does. A malformed number may only raise the reader's conversion error;
// the joined image must hold exactly the data records' payloads.
#include "instrument/src/firmware/IntelHexFile.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<qv7::THexRecord> records;
    try {
        qv7::ReadIntelHexFile(text, records);
    } catch (const qv7::EConvertError&) {
        return 0;
    }
    std::size_t payload = 0;
    for (const auto& r : records) {
        if (r.Type == 0 && r.Data.size() != r.Count)
            std::abort();
        if (r.Type != 0 && !r.Data.empty())
            std::abort();
        if (r.Type == 0)
            payload += r.Data.size();
    }
    if (qv7::FirmwareImage(records).size() != payload)
        std::abort();
    return 0;
}
