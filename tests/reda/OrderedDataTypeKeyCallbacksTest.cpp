#include <gtest/gtest.h>

#include <random>

#include "LogCapture.h"
#include "reda/OrderedDataType.h"

TEST(OrderedDataTypeKeyCallbacksTest, FourOctetsCompareByteWise)
{
    const uint32_t one = 1, twoFiftySix = 256;
    /* Stored little-endian, 1 begins with byte 1 and 256 with byte 0. */
    EXPECT_EQ(1, REDAOrderedDataType_compareFourOctets(&one, &twoFiftySix));
    EXPECT_EQ(-1, REDAOrderedDataType_compareFourOctets(&twoFiftySix, &one));
    EXPECT_EQ(0, REDAOrderedDataType_compareFourOctets(&one, &one));
}

TEST(OrderedDataTypeKeyCallbacksTest, QuadPointerMatchesTheFourWordCompare)
{
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        uint32_t a[4], b[4];
        for (int w = 0; w < 4; ++w) {
            a[w] = random() % 3;
            b[w] = (random() % 2) ? a[w] : random() % 3 + 0xFFFFFFFDu * (random() % 2);
        }
        const int expected = REDAOrderedDataType_compareQuadUInt(a, b);
        EXPECT_EQ((expected > 0) - (expected < 0), REDAOrderedDataType_compareQuadPointer(a, b));
    }
}

TEST(OrderedDataTypeKeyCallbacksTest, SequenceNumberKeysCompareHighSignedThenLowUnsigned)
{
    struct Key {
        int32_t high;
        uint32_t low;
        uint32_t ignored;
    };
    struct Row {
        Key left;
        Key right;
        int expected;
    };
    const Row rows[] = {
        {{-1, 5, 0}, {0, 0, 0}, -1},
        {{0, 0xFFFFFFFFu, 0}, {0, 1, 0}, 1},
        {{3, 4, 1}, {3, 4, 2}, 0},
        {{0x7FFFFFFF, 0, 0}, {-0x7FFFFFFF - 1, 0xFFFFFFFFu, 0}, 1},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.expected, REDAOrderedDataType_compareSequenceNumber(&row.left, &row.right));
    }
}

TEST(OrderedDataTypeKeyCallbacksTest, PrintStringWithAndWithoutLabel)
{
    struct Row {
        const char *value;
        const char *label;
        const char *expected;
    };
    const Row rows[] = {
        {"topic", nullptr, "topic\n"},
        {"topic", "name", "name: topic\n"},
        {nullptr, "name", "name: NULL\n"},
    };
    for (const Row &row : rows) {
        LogCapture log;
        REDAOrderedDataType_printString(row.value, row.label, 0);
        EXPECT_EQ(row.expected, log.output());
    }
}
