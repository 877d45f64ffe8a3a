#include "pres/common/Common.h"

void PRESCommon_guidToNetworkOrder(unsigned char destination[16], const uint32_t source[4])
{
    for (int word = 0; word < 4; ++word) {
        destination[4 * word + 0] = (unsigned char)(source[word] >> 24);
        destination[4 * word + 1] = (unsigned char)(source[word] >> 16);
        destination[4 * word + 2] = (unsigned char)(source[word] >> 8);
        destination[4 * word + 3] = (unsigned char)source[word];
    }
}

uint64_t PRESCommon_incrementCounter64(PRESCounter64 *counter)
{
    ++counter->low;
    if (counter->low == 0u) {
        ++counter->high;
    }
    return ((uint64_t)counter->high << 32) | counter->low;
}
