#include <gtest/gtest.h>
#include <string.h>

#include "mig/Rtps.h"
#include "mig/RtpsBitmap.h"

namespace rtps_bitmap_test {

namespace {

REDASequenceNumber sn(int64_t value)
{
    return MIGRtps_snFromInt64(value);
}

MIGRtpsBitmap bitmapOf(int64_t lead, int32_t numBits, const char *pattern = "")
{
    MIGRtpsBitmap bitmap;
    memset(&bitmap, 0, sizeof(bitmap));
    bitmap.lead = sn(lead);
    bitmap.numBits = numBits;
    for (int32_t i = 0; pattern[i] != '\0'; ++i) {
        if (pattern[i] == '1') {
            bitmap.bits[i / 32] |= 1u << (31 - i % 32);
        }
    }
    return bitmap;
}

} // namespace

TEST(RtpsBitmap, SetAndGetStayInsideTheSet)
{
    MIGRtpsBitmap bitmap = bitmapOf(100, 40);
    REDASequenceNumber end = sn(140);
    REDASequenceNumber below = sn(99);
    REDASequenceNumber last = sn(139);
    EXPECT_FALSE(MIGRtpsBitmap_setBit(&bitmap, &end, QEL_TRUE));
    EXPECT_FALSE(MIGRtpsBitmap_setBit(&bitmap, &below, QEL_TRUE));
    EXPECT_TRUE(MIGRtpsBitmap_setBit(&bitmap, &last, QEL_TRUE));
    QELBool value = QEL_FALSE;
    EXPECT_TRUE(MIGRtpsBitmap_getBit(&bitmap, &value, &last));
    EXPECT_TRUE(value);
    EXPECT_EQ(1u << (31 - 7), bitmap.bits[1]);
    MIGRtpsBitmap empty = bitmapOf(5, 0);
    REDASequenceNumber lead = sn(5);
    EXPECT_FALSE(MIGRtpsBitmap_setBit(&empty, &lead, QEL_TRUE));
}

TEST(RtpsBitmap, FindOnAnAllClearSet)
{
    MIGRtpsBitmap bitmap = bitmapOf(0x100000000LL, 40); /* lead {1, 0}: lead - 1 borrows into high */
    REDASequenceNumber found;
    EXPECT_FALSE(MIGRtpsBitmap_findFirstBit(&bitmap, &found, QEL_TRUE));
    EXPECT_EQ(0x100000000LL + 40, MIGRtps_snToInt64(&found));
    EXPECT_FALSE(MIGRtpsBitmap_findLastBit(&bitmap, &found, QEL_TRUE));
    EXPECT_EQ(0, found.high);
    EXPECT_EQ(0xFFFFFFFFu, found.low);
    EXPECT_TRUE(MIGRtpsBitmap_findFirstBit(&bitmap, &found, QEL_FALSE));
    EXPECT_EQ(0x100000000LL, MIGRtps_snToInt64(&found));
    EXPECT_TRUE(MIGRtpsBitmap_findLastBit(&bitmap, &found, QEL_FALSE));
    EXPECT_EQ(0x100000000LL + 39, MIGRtps_snToInt64(&found));
}

TEST(RtpsBitmap, FindAndCountIgnoreBitsPastNumBits)
{
    /* 34 bits: bits 33 and 35 of the raw words lie past the end for 34. */
    MIGRtpsBitmap bitmap = bitmapOf(10, 34, "00000000000000000000000000000000011111");
    REDASequenceNumber found;
    EXPECT_TRUE(MIGRtpsBitmap_findLastBit(&bitmap, &found, QEL_TRUE));
    EXPECT_EQ(10 + 33, MIGRtps_snToInt64(&found));
    EXPECT_EQ(1, MIGRtpsBitmap_countBits(&bitmap, QEL_TRUE));
    EXPECT_EQ(33, MIGRtpsBitmap_countBits(&bitmap, QEL_FALSE));
    REDASequenceNumber at = sn(12);
    EXPECT_EQ(3, MIGRtpsBitmap_countClearBitsUntil(&bitmap, &at));
    REDASequenceNumber below = sn(9);
    REDASequenceNumber past = sn(44);
    EXPECT_EQ(0, MIGRtpsBitmap_countClearBitsUntil(&bitmap, &below));
    EXPECT_EQ(-1, MIGRtpsBitmap_countClearBitsUntil(&bitmap, &past));
}

TEST(RtpsBitmap, SetRangeClipsToTheSet)
{
    MIGRtpsBitmap bitmap = bitmapOf(10, 40);
    REDASequenceNumber first = sn(1);
    REDASequenceNumber last = sn(1000);
    EXPECT_TRUE(MIGRtpsBitmap_setRange(&bitmap, &first, &last, QEL_TRUE));
    EXPECT_EQ(40, MIGRtpsBitmap_countBits(&bitmap, QEL_TRUE));
    EXPECT_FALSE(MIGRtpsBitmap_setRange(&bitmap, &last, &first, QEL_FALSE));
    REDASequenceNumber from = sn(12);
    REDASequenceNumber to = sn(13);
    EXPECT_TRUE(MIGRtpsBitmap_setRange(&bitmap, &from, &to, QEL_FALSE));
    EXPECT_EQ(38, MIGRtpsBitmap_countBits(&bitmap, QEL_TRUE));
}

TEST(RtpsBitmap, MergeSetsOnlyTheOverlap)
{
    MIGRtpsBitmap target = bitmapOf(10, 8, "10000000");
    MIGRtpsBitmap source = bitmapOf(14, 8, "11111111");
    MIGRtpsBitmap_merge(&target, &source);
    EXPECT_EQ(0x8Fu << 24, target.bits[0]);
    MIGRtpsBitmap_copyResized(&target, &source, 12);
    EXPECT_EQ(14, MIGRtps_snToInt64(&target.lead));
    EXPECT_EQ(12, target.numBits);
    EXPECT_EQ(8, MIGRtpsBitmap_countBits(&target, QEL_TRUE));
}

TEST(RtpsBitmap, ShiftLeadKeepsEveryNumbersBit)
{
    /* Bits 33 to 39 set on a 40-bit set; shifting by 33 makes them bits 0 to 6. */
    MIGRtpsBitmap bitmap = bitmapOf(0, 40, "1000000000000000000000000000000001111111");
    REDASequenceNumber newLead = sn(33);
    EXPECT_TRUE(MIGRtpsBitmap_shiftLead(&bitmap, &newLead));
    EXPECT_EQ(40, bitmap.numBits);
    EXPECT_EQ(0xFEu << 24, bitmap.bits[0]);
    EXPECT_EQ(0u, bitmap.bits[1]);
    REDASequenceNumber back = sn(32);
    EXPECT_FALSE(MIGRtpsBitmap_shiftLead(&bitmap, &back));
    REDASequenceNumber far = sn(200);
    EXPECT_TRUE(MIGRtpsBitmap_shiftLead(&bitmap, &far));
    EXPECT_EQ(0, MIGRtpsBitmap_countBits(&bitmap, QEL_TRUE));
}

TEST(RtpsBitmap, Truncations)
{
    MIGRtpsBitmap bitmap = bitmapOf(0, 5, "10100");
    REDASequenceNumber zero = sn(0);
    MIGRtpsBitmap_truncateBefore(&bitmap, &zero, 2);
    EXPECT_EQ(4, bitmap.numBits);
    MIGRtpsBitmap full = bitmapOf(0, 5, "11011");
    MIGRtpsBitmap_truncateBefore(&full, &zero, 2);
    EXPECT_EQ(5, full.numBits);
    REDASequenceNumber three = sn(3);
    MIGRtpsBitmap_truncateBefore(&full, &three, 0);
    EXPECT_EQ(3, full.numBits);
    MIGRtpsBitmap_truncateAfter(&full, &zero);
    EXPECT_EQ(1, full.numBits);
    REDASequenceNumber minus = sn(-1);
    MIGRtpsBitmap_truncateAfter(&full, &minus);
    EXPECT_EQ(0, full.numBits);
}

TEST(RtpsBitmap, InvertAndTrimTrailingOnes)
{
    MIGRtpsBitmap bitmap = bitmapOf(0, 64);
    bitmap.bits[1] = 0x0000FFFFu; /* ends in 16 set bits, not 24 */
    MIGRtpsBitmap_trimTrailingOnes(&bitmap);
    EXPECT_EQ(48, bitmap.numBits);

    MIGRtpsBitmap ones = bitmapOf(0, 40);
    ones.bits[0] = 0x12FFFFFFu;
    ones.bits[1] = 0xFF000000u;
    MIGRtpsBitmap_trimTrailingOnes(&ones);
    EXPECT_EQ(8, ones.numBits);

    MIGRtpsBitmap partial = bitmapOf(0, 40);
    partial.bits[1] = 0xFE000000u;
    MIGRtpsBitmap_trimTrailingOnes(&partial);
    EXPECT_EQ(40, partial.numBits);

    MIGRtpsBitmap inverted = bitmapOf(0, 33, "1");
    MIGRtpsBitmap_invert(&inverted);
    EXPECT_EQ(0x7FFFFFFFu, inverted.bits[0]);
    EXPECT_EQ(0xFFFFFFFFu, inverted.bits[1]);
    EXPECT_EQ(0u, inverted.bits[2]);
}

TEST(RtpsBitmap, DeserializeBounds)
{
    struct Case {
        int32_t numBits;
        int32_t length;
        bool ok;
    };
    const Case cases[] = {{0, 12, true}, {33, 20, true}, {256, 44, true}, {256, 43, false},
                          {257, 100, false}, {-1, 100, false}, {33, 19, false}, {0, 11, false}};
    for (const Case &c : cases) {
        unsigned char wire[64] = {0};
        MIGRtps_write32(wire, 0, QEL_TRUE);
        MIGRtps_write32(wire + 4, 5, QEL_TRUE);
        MIGRtps_write32(wire + 8, (uint32_t)c.numBits, QEL_TRUE);
        for (int i = 0; i < 8; ++i) {
            MIGRtps_write32(wire + 12 + 4 * i, 0x80000001u + (uint32_t)i, QEL_TRUE);
        }
        MIGRtpsBitmap bitmap = bitmapOf(0, 99);
        const unsigned char *cursor = wire;
        EXPECT_EQ(c.ok, (bool)MIGRtpsBitmap_deserialize(&bitmap, &cursor, QEL_FALSE, c.length)) << c.numBits;
        if (c.ok) {
            EXPECT_EQ(c.numBits, bitmap.numBits);
            EXPECT_EQ(wire + 12 + 4 * ((c.numBits + 31) / 32), cursor);
            EXPECT_EQ(5, MIGRtps_snToInt64(&bitmap.lead));
        } else {
            EXPECT_EQ(0, bitmap.numBits);
            EXPECT_EQ(wire, cursor);
        }
    }
}

TEST(RtpsBitmap, DeserializeRefusesSequenceNumberSetsBelowOne)
{
    struct Case {
        int64_t lead;
        int32_t numBits;
        bool ok;
    };
    const Case cases[] = {
        {1, 1, true},          {INT64_MAX, 32, true},   {0, 0, true},
        {0, 1, false},         {-1, 0, false},          {-1, 5, false},
        {INT64_MIN, 0, false}, {INT64_MIN, 256, false}, {(int64_t)0xFFFFFFFF, 8, true},
    };
    for (const Case &c : cases) {
        unsigned char wire[64] = {0};
        const REDASequenceNumber lead = MIGRtps_snFromInt64(c.lead);
        MIGRtps_write32(wire, (uint32_t)lead.high, QEL_TRUE);
        MIGRtps_write32(wire + 4, lead.low, QEL_TRUE);
        MIGRtps_write32(wire + 8, (uint32_t)c.numBits, QEL_TRUE);
        MIGRtpsBitmap bitmap = bitmapOf(0, 99);
        const unsigned char *cursor = wire;
        EXPECT_EQ(c.ok, (bool)MIGRtpsBitmap_deserialize(&bitmap, &cursor, QEL_FALSE, (int32_t)sizeof(wire)))
            << c.lead << " " << c.numBits;
        if (c.ok) {
            EXPECT_EQ(c.lead, MIGRtps_snToInt64(&bitmap.lead));
        } else {
            EXPECT_EQ(0, bitmap.numBits);
            EXPECT_EQ(wire, cursor);
        }
    }
}

TEST(RtpsBitmap, DeserializeBigEndianFragmentSet)
{
    const unsigned char wire[] = {0, 0, 0, 7, 0, 0, 0, 33, 0xC0, 0, 0, 0, 0x80, 0, 0, 0};
    MIGRtpsBitmap bitmap;
    const unsigned char *cursor = wire;
    ASSERT_TRUE(MIGRtpsBitmap_deserializeFragmentNumberSet(&bitmap, &cursor, QEL_TRUE, (int32_t)sizeof(wire)));
    EXPECT_EQ(0, bitmap.lead.high);
    EXPECT_EQ(7u, bitmap.lead.low);
    EXPECT_EQ(3, MIGRtpsBitmap_countBits(&bitmap, QEL_TRUE));
    EXPECT_EQ(wire + 16, cursor);
}

TEST(RtpsBitmap, NumbersAtTheEndsOfTheRangeWrapWithoutOverflow)
{
    MIGRtpsBitmap lowest = bitmapOf(0, 8);
    lowest.lead.high = (int32_t)0x80000000;
    REDASequenceNumber found;
    EXPECT_FALSE(MIGRtpsBitmap_findLastBit(&lowest, &found, QEL_TRUE));
    EXPECT_EQ(0x7FFFFFFF, found.high);
    EXPECT_EQ(0xFFFFFFFFu, found.low);
    MIGRtpsBitmap highest = bitmapOf(0, 8);
    highest.lead.high = 0x7FFFFFFF;
    highest.lead.low = 0xFFFFFFFCu;
    REDASequenceNumber far = lowest.lead;
    EXPECT_FALSE(MIGRtpsBitmap_setBit(&highest, &far, QEL_TRUE));
    EXPECT_EQ(-1, MIGRtpsBitmap_countClearBitsUntil(&lowest, &highest.lead));
    EXPECT_TRUE(MIGRtpsBitmap_setRange(&highest, &far, &highest.lead, QEL_TRUE));
    EXPECT_EQ(1, MIGRtpsBitmap_countBits(&highest, QEL_TRUE)); /* only the lead lies in the range */
    EXPECT_TRUE(MIGRtpsBitmap_shiftLead(&lowest, &highest.lead));
    EXPECT_EQ(0, MIGRtpsBitmap_countBits(&lowest, QEL_TRUE));
}

} // namespace rtps_bitmap_test
