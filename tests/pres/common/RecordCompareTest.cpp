#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include "pres/common/Common.h"
#include "pres/common/Sequence.h"

namespace {

using Comparator = int (*)(const void *, const void *);

struct WordCompareCase {
    const char *title;
    Comparator compare;
    int32_t left[13];
    int32_t right[13];
    int expected;
};

TEST(PRESRecordCompare, EachComparatorReadsItsWordsInOrder)
{
    const int32_t minus = -1;
    const WordCompareCase cases[] = {
        {"kind signed", PRESCommon_compareKind, {-1}, {1}, -1},
        {"kind equal", PRESCommon_compareKind, {4, 9}, {4, 1}, 0},
        {"kind then difference", PRESCommon_compareKindInt, {1, 10}, {1, 3}, 7},
        {"kind decides first", PRESCommon_compareKindInt, {2, 0}, {1, 100}, 1},
        {"second difference", PRESCommon_compareKindIntInt, {1, 5, 2}, {1, 5, 9}, -7},
        {"difference then kind", PRESCommon_compareIntKind, {3, 0}, {5, 9}, -2},
        {"difference held to int", PRESCommon_compareIntKind, {INT32_MAX, 0}, {minus, 0}, INT_MAX},
        {"kind kind time: fraction unsigned", PRESCommon_compareKindKindTime, {1, 1, 0, minus}, {1, 1, 0, 1}, 1},
        {"kind kind time: seconds signed", PRESCommon_compareKindKindTime, {1, 1, minus, 0}, {1, 1, 0, 0}, -1},
        {"kind time kind: last kind", PRESCommon_compareKindTimeKind, {0, 5, 6, 1}, {0, 5, 6, 2}, -1},
        {"kind time kind: fraction before kind", PRESCommon_compareKindTimeKind, {0, 5, minus, 1}, {0, 5, 0, 9}, 1},
        {"eight ints: last word", PRESCommon_compareEightInts, {0, 0, 0, 0, 0, 0, 0, minus}, {}, -1},
        {"time ints record: fraction unsigned", PRESCommon_compareTimeIntsRecord, {0, minus}, {0, 1}, 1},
        {"time ints record: trailing eight",
         PRESCommon_compareTimeIntsRecord,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
         1},
    };
    for (const WordCompareCase &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.compare(c.left, c.right), c.expected);
    }
}

TEST(PRESRecordCompare, KindBytesComparesSixBytesByDifference)
{
    unsigned char left[12] = {};
    unsigned char right[12] = {};
    left[9] = 200; /* the sixth byte */
    right[9] = 10;
    EXPECT_EQ(PRESCommon_compareKindBytes(left, right), 190);
    left[10] = 1; /* past the six bytes */
    left[9] = 10;
    EXPECT_EQ(PRESCommon_compareKindBytes(left, right), 0);
}

TEST(PRESRecordCompare, WordPairsAndUnsetTimes)
{
    const int32_t a[2] = {1, 2};
    const int32_t b[2] = {1, 2};
    const int32_t c[2] = {1, 3};
    EXPECT_TRUE(PRESCommon_equalWordPairs(nullptr, nullptr));
    EXPECT_TRUE(PRESCommon_equalWordPairs(a, b));
    EXPECT_FALSE(PRESCommon_equalWordPairs(a, c));
    EXPECT_FALSE(PRESCommon_equalWordPairs(a, nullptr));
    EXPECT_FALSE(PRESCommon_equalWordPairs(nullptr, a));

    const int32_t unset[4] = {0, 7, 0, 0};
    const int32_t negative[4] = {-1, 0, 0, 0};
    const int32_t set[4] = {0, 0, 0, 1};
    EXPECT_TRUE(PRESCommon_isTimeRecordUnset(unset));
    EXPECT_FALSE(PRESCommon_isTimeRecordUnset(negative));
    EXPECT_FALSE(PRESCommon_isTimeRecordUnset(set));
}

TEST(PRESGuidWords, NetworkOrderRoundTripsAndZeroGuids)
{
    const uint32_t guid[4] = {0x01020304u, 0xA0B0C0D0u, 7u, 0x1C1u};
    unsigned char octets[16];
    PRESCommon_guidToNetworkOrder(octets, guid);
    uint32_t back[4];
    PRESCommon_guidFromNetworkOrder(back, octets);
    EXPECT_EQ(memcmp(back, guid, 16), 0);
    const unsigned char expected[4] = {0xA0, 0xB0, 0xC0, 0xD0};
    EXPECT_EQ(memcmp(octets + 4, expected, 4), 0);

    EXPECT_FALSE(PRESCommon_isGuidZero(back));
    back[3] = 0;
    EXPECT_EQ(PRESCommon_compareGuidWords(back, guid), -1);
    EXPECT_EQ(PRESCommon_compareGuidWords(guid, back), 1);
    EXPECT_EQ(PRESCommon_compareGuidWords(guid, guid), 0);
    PRESCommon_clearGuid(back);
    EXPECT_TRUE(PRESCommon_isGuidZero(back));
}

} // namespace
