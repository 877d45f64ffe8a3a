#include <gtest/gtest.h>

#include <vector>

#include "pres/common/Common.h"

namespace {

TEST(PRESCommon, GuidWordsBecomeNetworkOrderOctets)
{
    const uint32_t words[4] = {0x01020304u, 0xA0B0C0D0u, 0x00000001u, 0x000200C2u};
    unsigned char octets[16];
    PRESCommon_guidToNetworkOrder(octets, words);
    EXPECT_EQ(std::vector<unsigned char>(octets, octets + 16),
              (std::vector<unsigned char>{1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0, 0, 0, 0, 1, 0, 2, 0, 0xC2}));
}

TEST(PRESCommon, Counter64CarriesIntoTheHighWord)
{
    const struct {
        PRESCounter64 before;
        uint64_t after;
    } cases[] = {
        {{0u, 0u}, 1u},
        {{0xFFFFFFFFu, 0u}, 0x100000000ull},
        {{0xFFFFFFFFu, 7u}, 0x800000000ull},
    };
    for (const auto &c : cases) {
        PRESCounter64 counter = c.before;
        EXPECT_EQ(PRESCommon_incrementCounter64(&counter), c.after);
        EXPECT_EQ(((uint64_t)counter.high << 32) | counter.low, c.after);
    }
}

} // namespace
