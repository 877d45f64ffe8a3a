#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "commend/Bitmap.h"
#include "commend/SequenceNumberMathI.h"
#include "mig/RtpsBitmap.h"
#include "reda/FastBufferPool.h"

namespace {

REDASequenceNumber sn(int64_t value)
{
    return REDASequenceNumber_fromInt64(value);
}

class BitmapTest : public ::testing::Test {
protected:
    static constexpr int32_t kWords = 16; /* 512 bits */

    void SetUp() override
    {
        REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        pool = REDAFastBufferPool_new(kWords * 4, 4, &property);
        ASSERT_NE(nullptr, pool);
        ASSERT_TRUE(COMMENDBitmap_init(&bitmap, kWords, pool));
    }
    void TearDown() override
    {
        COMMENDBitmap_finalize(&bitmap, pool);
        REDAFastBufferPool_delete(pool);
    }
    void setRange(int64_t first, int64_t last)
    {
        for (int64_t i = first; i <= last; ++i) {
            REDASequenceNumber value = sn(i);
            ASSERT_TRUE(COMMENDBitmap_setBit(&bitmap, &value, QEL_TRUE));
        }
    }
    QELBool bit(int64_t value)
    {
        QELBool result = 7;
        REDASequenceNumber s = sn(value);
        EXPECT_TRUE(COMMENDBitmap_getBit(&bitmap, &result, &s));
        return result;
    }

    REDAFastBufferPool *pool = nullptr;
    COMMENDBitmap bitmap;
};

} // namespace

TEST(SequenceNumberMath, CarriesBorrowsAndCapsTheDistance)
{
    REDASequenceNumber a = {0, 0xFFFFFFFFu};
    REDASequenceNumber one = {0, 1};
    REDASequenceNumber result;
    COMMENDSequenceNumber_add(&result, &a, &one);
    EXPECT_EQ(1, result.high);
    EXPECT_EQ(0u, result.low);
    COMMENDSequenceNumber_subtract(&result, &result, &one);
    EXPECT_EQ(0, result.high);
    EXPECT_EQ(0xFFFFFFFFu, result.low);

    REDASequenceNumber far = {2, 5};
    EXPECT_EQ(0x7FFFFFFFu, MIGRtpsSequenceNumber_getDistance(&far, &one));
    REDASequenceNumber b = sn(10), c = sn(3);
    EXPECT_EQ(7u, MIGRtpsSequenceNumber_getDistance(&b, &c));
    EXPECT_EQ(7u, MIGRtpsSequenceNumber_getDistance(&c, &b));
}

TEST_F(BitmapTest, SetBitOutsideTheWindowFailsAndChangesNothing)
{
    REDASequenceNumber lead = sn(100);
    COMMENDBitmap_reset(&bitmap, &lead, 10);
    REDASequenceNumber end = sn(110), below = sn(99), last = sn(109);
    EXPECT_FALSE(COMMENDBitmap_setBit(&bitmap, &end, QEL_TRUE));
    EXPECT_FALSE(COMMENDBitmap_setBit(&bitmap, &below, QEL_TRUE));
    EXPECT_TRUE(COMMENDBitmap_setBit(&bitmap, &last, QEL_TRUE));
    REDASequenceNumber found;
    EXPECT_TRUE(COMMENDBitmap_findFirst(&bitmap, &found, QEL_TRUE));
    EXPECT_EQ(109, REDASequenceNumber_toInt64(&found));
}

TEST_F(BitmapTest, FindFirstClearInAFullWindowReportsTheEnd)
{
    REDASequenceNumber lead = sn(1);
    COMMENDBitmap_reset(&bitmap, &lead, 70);
    setRange(1, 70);
    REDASequenceNumber found;
    EXPECT_FALSE(COMMENDBitmap_findFirst(&bitmap, &found, QEL_FALSE));
    EXPECT_EQ(71, REDASequenceNumber_toInt64(&found));
    REDASequenceNumber s = sn(40);
    COMMENDBitmap_setBit(&bitmap, &s, QEL_FALSE);
    EXPECT_TRUE(COMMENDBitmap_findFirst(&bitmap, &found, QEL_FALSE));
    EXPECT_EQ(40, REDASequenceNumber_toInt64(&found));
}

TEST_F(BitmapTest, ThreeHundredBitsGoOutInTwoPieces)
{
    REDASequenceNumber lead = sn(1000);
    COMMENDBitmap_reset(&bitmap, &lead, 300);
    setRange(1000, 1000);
    setRange(1256, 1257);
    setRange(1299, 1299);
    MIGRtpsBitmap piece;
    COMMENDBitmap_getFirstChunk(&bitmap, &piece);
    EXPECT_EQ(1000, REDASequenceNumber_toInt64(&piece.lead));
    EXPECT_EQ(256, piece.numBits);
    EXPECT_EQ(0x80000000u, piece.bits[0]);
    ASSERT_TRUE(COMMENDBitmap_getNextChunk(&bitmap, &piece));
    EXPECT_EQ(1256, REDASequenceNumber_toInt64(&piece.lead));
    EXPECT_EQ(44, piece.numBits);
    EXPECT_EQ(0xC0000000u, piece.bits[0]);
    EXPECT_EQ(1u << (31 - 11), piece.bits[1]);
    EXPECT_FALSE(COMMENDBitmap_getNextChunk(&bitmap, &piece));
}

TEST_F(BitmapTest, AWindowIsCutIntoPiecesOfAtMost256Bits)
{
    struct Case {
        int32_t bitCount;
        std::vector<int32_t> pieces; /* bit count of each piece, in order */
    };
    const Case cases[] = {
        {0, {0}}, {1, {1}}, {255, {255}}, {256, {256}}, {257, {256, 1}}, {300, {256, 44}}, {512, {256, 256}},
    };
    for (const Case &c : cases) {
        REDASequenceNumber lead = sn(1000);
        COMMENDBitmap_reset(&bitmap, &lead, c.bitCount);
        if (c.bitCount > 0) {
            setRange(1000 + c.bitCount - 1, 1000 + c.bitCount - 1);
        }
        MIGRtpsBitmap piece;
        memset(&piece, 0, sizeof(piece));
        COMMENDBitmap_getFirstChunk(&bitmap, &piece);
        int64_t expectedLead = 1000;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            if (i > 0) {
                ASSERT_TRUE(COMMENDBitmap_getNextChunk(&bitmap, &piece)) << c.bitCount << " piece " << i;
            }
            EXPECT_EQ(expectedLead, REDASequenceNumber_toInt64(&piece.lead)) << c.bitCount << " piece " << i;
            EXPECT_EQ(c.pieces[i], piece.numBits) << c.bitCount << " piece " << i;
            expectedLead += c.pieces[i];
        }
        if (c.bitCount > 0) {
            const REDASequenceNumber last = sn(1000 + c.bitCount - 1);
            QELBool value = QEL_FALSE;
            ASSERT_TRUE(MIGRtpsBitmap_getBit(&piece, &value, &last)) << c.bitCount;
            EXPECT_TRUE(value) << c.bitCount << ": the window's last bit is in its last piece";
        }
        EXPECT_FALSE(COMMENDBitmap_getNextChunk(&bitmap, &piece)) << c.bitCount << ": no piece is left";
    }
}

TEST_F(BitmapTest, ShiftLeadSlidesAcrossWordsAndClearsTheEnd)
{
    struct Case {
        int64_t shift;
        int64_t kept; /* sequence number of a set bit expected to survive, or 0 */
    };
    const Case cases[] = {{0, 105}, {1, 105}, {33, 140}, {99, 199}, {100, 0}, {150, 0}};
    for (const Case &c : cases) {
        REDASequenceNumber lead = sn(100);
        COMMENDBitmap_reset(&bitmap, &lead, 100);
        setRange(100, 199);
        REDASequenceNumber newLead = sn(100 + c.shift);
        ASSERT_TRUE(COMMENDBitmap_shiftLead(&bitmap, &newLead)) << c.shift;
        EXPECT_EQ(100, bitmap.bitCount);
        REDASequenceNumber end = sn(100 + c.shift + 99);
        EXPECT_EQ(c.shift > 100 ? 100 : c.shift, COMMENDBitmap_countClearUpTo(&bitmap, &end)) << c.shift;
        if (c.kept != 0) {
            EXPECT_TRUE(bit(c.kept)) << c.shift;
        }
    }
    REDASequenceNumber lead = sn(100);
    COMMENDBitmap_reset(&bitmap, &lead, 100);
    REDASequenceNumber back = sn(99);
    EXPECT_FALSE(COMMENDBitmap_shiftLead(&bitmap, &back));
}

TEST_F(BitmapTest, ShiftByOneLessThanTheWindowKeepsTheLastBitFirst)
{
    REDASequenceNumber lead = sn(1);
    COMMENDBitmap_reset(&bitmap, &lead, 40);
    setRange(40, 40);
    REDASequenceNumber newLead = sn(40);
    ASSERT_TRUE(COMMENDBitmap_shiftLead(&bitmap, &newLead));
    EXPECT_TRUE(bit(40));
    EXPECT_FALSE(bit(41));
    REDASequenceNumber end = sn(79);
    EXPECT_EQ(39, COMMENDBitmap_countClearUpTo(&bitmap, &end));
}

/*
 * Windows of awkward widths (one bit, a word less or more by one, the whole storage) filled with a pattern, slid by
 * distances on and off word boundaries: every bit, and the first set and clear bit, match a plain list of booleans.
 */
TEST_F(BitmapTest, ShiftAndFindAgreeWithAPlainBitList)
{
    const int32_t widths[] = {2, 31, 32, 33, 63, 64, 65, 100, 256, kWords * 32};
    const int64_t distances[] = {1, 2, 5, 31, 32, 33, 63, 64, 65, 200, 255, 511};
    const uint32_t seeds[] = {0x9E3779B9u, 0x0000FFFFu, 0xFFFFFFFEu};
    for (int32_t width : widths) {
        for (int64_t distance : distances) {
            if (distance >= width) {
                continue;
            }
            for (uint32_t seed : seeds) {
                const int64_t lead = 1000;
                REDASequenceNumber first = sn(lead);
                COMMENDBitmap_reset(&bitmap, &first, width);
                std::vector<bool> model((size_t)width);
                uint32_t state = seed;
                for (int32_t i = 0; i < width; ++i) {
                    state = state * 1664525u + 1013904223u;
                    model[(size_t)i] = (state >> 28) < 11; /* about two thirds set */
                    REDASequenceNumber s = sn(lead + i);
                    ASSERT_TRUE(COMMENDBitmap_setBit(&bitmap, &s, model[(size_t)i] ? QEL_TRUE : QEL_FALSE));
                }
                REDASequenceNumber newLead = sn(lead + distance);
                ASSERT_TRUE(COMMENDBitmap_shiftLead(&bitmap, &newLead));
                model.erase(model.begin(), model.begin() + distance);
                model.resize((size_t)width, false);
                const std::string where = "width " + std::to_string(width) + " distance " + std::to_string(distance);
                for (int32_t i = 0; i < width; ++i) {
                    ASSERT_EQ(model[(size_t)i], bit(lead + distance + i) == QEL_TRUE) << where << " bit " << i;
                }
                for (const bool wantSet : {true, false}) {
                    int64_t expected = lead + distance + width;
                    for (int32_t i = 0; i < width; ++i) {
                        if (model[(size_t)i] == wantSet) {
                            expected = lead + distance + i;
                            break;
                        }
                    }
                    REDASequenceNumber found = sn(0);
                    EXPECT_EQ(expected != lead + distance + width,
                              COMMENDBitmap_findFirst(&bitmap, &found, wantSet ? QEL_TRUE : QEL_FALSE) == QEL_TRUE)
                        << where;
                    EXPECT_EQ(expected, REDASequenceNumber_toInt64(&found)) << where << " set " << wantSet;
                }
            }
        }
    }
}

TEST_F(BitmapTest, CountClearBeyondTheWindowCountsTheWholeWindow)
{
    REDASequenceNumber lead = sn(10);
    COMMENDBitmap_reset(&bitmap, &lead, 20);
    setRange(12, 14);
    REDASequenceNumber beyond = sn(1000), below = sn(9), at = sn(13);
    EXPECT_EQ(17, COMMENDBitmap_countClearUpTo(&bitmap, &beyond));
    EXPECT_EQ(0, COMMENDBitmap_countClearUpTo(&bitmap, &below));
    EXPECT_EQ(2, COMMENDBitmap_countClearUpTo(&bitmap, &at));
}

TEST_F(BitmapTest, MergeSetsOnlyTheSharedRange)
{
    REDASequenceNumber lead = sn(100);
    COMMENDBitmap_reset(&bitmap, &lead, 10);
    MIGRtpsBitmap wire;
    memset(&wire, 0, sizeof(wire));
    wire.lead = sn(95);
    wire.numBits = 20;
    wire.bits[0] = 0xFFFFF000u; /* 95..114 */
    COMMENDBitmap_merge(&bitmap, &wire);
    REDASequenceNumber end = sn(109);
    EXPECT_EQ(0, COMMENDBitmap_countClearUpTo(&bitmap, &end));

    MIGRtpsBitmap out;
    COMMENDBitmap_toRtpsBitmap(&bitmap, &out, 300);
    EXPECT_EQ(256, out.numBits);
    EXPECT_EQ(0xFFC00000u, out.bits[0]);
    EXPECT_EQ(0u, out.bits[1]);
}

TEST(NackRange, OrdersByDescendingRangeAndContainmentIsEqual)
{
    const COMMENDNackRange high = {sn(20), sn(30)}, low = {sn(1), sn(5)}, inside = {sn(22), sn(25)};
    EXPECT_EQ(-1, COMMENDNackRange_compare(&high, &low));
    EXPECT_EQ(1, COMMENDNackRange_compare(&low, &high));
    EXPECT_EQ(0, COMMENDNackRange_compare(&high, &inside));
}
