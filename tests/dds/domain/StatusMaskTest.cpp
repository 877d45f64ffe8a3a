#include <gtest/gtest.h>

#include "dds/domain/StatusMask.h"

namespace {

struct StatusMaskCase {
    DDS_StatusMask dds;
    DDS_UnsignedLong presentation;
};

TEST(StatusMask, TranslatesBitByBit)
{
    const StatusMaskCase cases[] = {
        /* Every presentation bit up to 0x100000 but 0x1000, which no DDS bit yields. */
        {0xFFFFFFFFu, 0x1FEFFFu},
        /* Bits the table does not list are dropped. */
        {0x8018u, 0x0u},
        {0x1FFFu, 0x7FFu},
        {0x6400u, 0x6080u},
        {0x1000000u, 0x8000u},
        {0x40000000u, 0x10000u},
        {0x0u, 0x0u},
    };
    for (const StatusMaskCase &c : cases) {
        EXPECT_EQ(DDS_StatusMask_to_presentation_maskI(c.dds), c.presentation) << std::hex << c.dds;
    }
}

TEST(StatusMask, RoundTripKeepsExactlyTheListedBits)
{
    const DDS_StatusMask listed = 0xC3E07FE7u;
    EXPECT_EQ(DDS_StatusMask_from_presentation_maskI(DDS_StatusMask_to_presentation_maskI(0xFFFFFFFFu)), listed);
    for (int bit = 0; bit < 32; ++bit) {
        DDS_StatusMask one = 1u << bit;
        DDS_StatusMask back = DDS_StatusMask_from_presentation_maskI(DDS_StatusMask_to_presentation_maskI(one));
        EXPECT_EQ(back, one & listed) << bit;
    }
    EXPECT_EQ(DDS_StatusMask_from_presentation_maskI(0x6080u), 0x6400u);
    /* 0x1000 carries no DDS status. */
    EXPECT_EQ(DDS_StatusMask_from_presentation_maskI(0x1000u), 0u);
}

} // namespace
