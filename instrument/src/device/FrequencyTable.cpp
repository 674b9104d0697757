/*
 * Chooses the highest sample frequency from the transfer mode and, in block transfer only, from
 * the resolution's bits.
 */
#include "device/FrequencyTable.h"

namespace qv7 {

double MaxFrequencyFor(std::uint8_t transferMode, int resolutionBits)
{
    if (transferMode != TransferBlock)
        return 10000.0;
    switch (resolutionBits) {
    case 14: return 3125000.0;
    case 16: return 195312.5;
    default: return 50000000.0;
    }
}

}  // namespace qv7
