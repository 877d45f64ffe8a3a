#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "reda/SequenceNumber.h"

namespace {

typedef std::vector<std::pair<int64_t, int64_t>> Ranges;

REDASequenceNumber sn(int64_t value)
{
    return REDASequenceNumber_fromInt64(value);
}

class IntervalListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(REDASkiplist_newDefaultAllocator(&description, 8, 16));
        REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        property.growth.initial = 8;
        intervalPool = REDAFastBufferPool_new(sizeof(REDASequenceNumberInterval), 8, &property);
        userDataPool = REDAFastBufferPool_new(8, 8, &property);
        ASSERT_NE(nullptr, intervalPool);
        ASSERT_NE(nullptr, userDataPool);
    }
    void TearDown() override
    {
        for (REDASequenceNumberIntervalList *list : lists) {
            REDASequenceNumberIntervalList_delete(list);
        }
        REDAFastBufferPool_delete(userDataPool);
        REDAFastBufferPool_delete(intervalPool);
        REDASkiplist_deleteDefaultAllocator(&description);
    }
    REDASequenceNumberIntervalList *newList(bool ordered = false, bool withUserData = false)
    {
        REDASequenceNumberIntervalList *list = REDASequenceNumberIntervalList_new(
            &description, intervalPool, withUserData ? userDataPool : nullptr, ordered ? QEL_TRUE : QEL_FALSE);
        lists.push_back(list);
        return list;
    }
    REDASequenceNumberIntervalList *listOf(const Ranges &ranges)
    {
        REDASequenceNumberIntervalList *list = newList();
        for (const auto &range : ranges) {
            REDASequenceNumber first = sn(range.first), last = sn(range.second);
            EXPECT_TRUE(REDASequenceNumberIntervalList_assertInterval(list, nullptr, &first, &last, nullptr, nullptr));
        }
        return list;
    }
    static Ranges ranges(REDASequenceNumberIntervalList *list)
    {
        Ranges result;
        for (REDASequenceNumberInterval *interval = REDASequenceNumberIntervalList_getFirstInterval(list);
             interval != nullptr; interval = REDASequenceNumberIntervalList_getNextInterval(list)) {
            result.emplace_back(REDASequenceNumber_toInt64(&interval->first),
                                REDASequenceNumber_toInt64(&interval->last));
        }
        return result;
    }
    static REDASequenceNumberInterval *assertExplicit(REDASequenceNumberIntervalList *list, int64_t value,
                                                      QELBool *present = nullptr, const char *data = nullptr,
                                                      const REDASequenceNumber *mark = nullptr)
    {
        REDASequenceNumber number = sn(value);
        REDABuffer userData = {data != nullptr ? (int32_t)strlen(data) : 0, (char *)data};
        return REDASequenceNumberIntervalList_assertExplicitSequenceNumberWithUserData(
            list, present, &number, data != nullptr ? &userData : nullptr, mark);
    }

    REDASkiplistDescription description = {};
    REDAFastBufferPool *intervalPool = nullptr;
    REDAFastBufferPool *userDataPool = nullptr;
    std::vector<REDASequenceNumberIntervalList *> lists;
};

} // namespace

TEST_F(IntervalListTest, ExplicitNumbersJoinIntoOneInterval)
{
    REDASequenceNumberIntervalList *list = newList();
    QELBool present = QEL_TRUE;
    ASSERT_NE(nullptr, assertExplicit(list, 5, &present));
    EXPECT_FALSE(present);
    ASSERT_NE(nullptr, assertExplicit(list, 7));
    ASSERT_NE(nullptr, assertExplicit(list, 6));
    EXPECT_EQ((Ranges{{5, 7}}), ranges(list));
    REDASequenceNumberInterval *again = assertExplicit(list, 6, &present);
    EXPECT_TRUE(present);
    EXPECT_EQ(5, REDASequenceNumber_toInt64(&again->first));
    EXPECT_EQ(1, list->touchList.size);
}

TEST_F(IntervalListTest, OrderedNumbersCoverEverythingFromOne)
{
    REDASequenceNumberIntervalList *list = newList(true);
    QELBool present = QEL_TRUE;
    REDASequenceNumber five = sn(5), nine = sn(9), three = sn(3), zero = sn(0);
    ASSERT_NE(nullptr, REDASequenceNumberIntervalList_assertOrderedSequenceNumberWithUserData(list, &present, &five,
                                                                                               nullptr, nullptr));
    EXPECT_EQ((Ranges{{1, 5}}), ranges(list));
    ASSERT_NE(nullptr, REDASequenceNumberIntervalList_assertOrderedSequenceNumberWithUserData(list, &present, &nine,
                                                                                               nullptr, nullptr));
    EXPECT_EQ((Ranges{{1, 9}}), ranges(list));
    ASSERT_NE(nullptr, REDASequenceNumberIntervalList_assertOrderedSequenceNumberWithUserData(list, &present, &three,
                                                                                               nullptr, nullptr));
    EXPECT_TRUE(present);
    /* Zero on an empty ordered list would give [1, 0]: refused. */
    REDASequenceNumberIntervalList *empty = newList(true);
    LogCapture log;
    EXPECT_EQ(nullptr, REDASequenceNumberIntervalList_assertOrderedSequenceNumberWithUserData(empty, nullptr, &zero,
                                                                                               nullptr, nullptr));
    EXPECT_TRUE(ranges(empty).empty());
}

TEST_F(IntervalListTest, UserDataKeepsNeighboursApartUntilItMatches)
{
    REDASequenceNumberIntervalList *list = newList(false, true);
    ASSERT_NE(nullptr, assertExplicit(list, 5, nullptr, "X"));
    ASSERT_NE(nullptr, assertExplicit(list, 6, nullptr, "Y"));
    EXPECT_EQ((Ranges{{5, 5}, {6, 6}}), ranges(list));
    REDASequenceNumberInterval *joined = assertExplicit(list, 7, nullptr, "Y");
    ASSERT_NE(nullptr, joined);
    EXPECT_EQ((Ranges{{5, 5}, {6, 7}}), ranges(list));
    EXPECT_EQ(0, memcmp("Y", joined->userData.pointer, 1));

    /* Too big for the pool's buffers, and user data on a list that takes none. */
    LogCapture log;
    EXPECT_EQ(nullptr, assertExplicit(list, 20, nullptr, "123456789"));
    EXPECT_TRUE(log.contains("user data is too big"));
    REDASequenceNumberIntervalList *plain = newList();
    EXPECT_EQ(nullptr, assertExplicit(plain, 1, nullptr, "X"));
    EXPECT_TRUE(log.contains("user data not enabled"));
    EXPECT_TRUE(ranges(plain).empty());
}

TEST_F(IntervalListTest, AssertIntervalFillsGapsAndKeepsForeignUserData)
{
    REDASequenceNumberIntervalList *list = newList(false, true);
    ASSERT_NE(nullptr, assertExplicit(list, 1));
    ASSERT_NE(nullptr, assertExplicit(list, 5, nullptr, "Z"));
    ASSERT_NE(nullptr, assertExplicit(list, 8));
    ASSERT_NE(nullptr, assertExplicit(list, 12));
    REDASequenceNumber first = sn(2), last = sn(14);
    QELBool added = QEL_FALSE;
    ASSERT_TRUE(REDASequenceNumberIntervalList_assertInterval(list, &added, &first, &last, nullptr, nullptr));
    EXPECT_TRUE(added);
    EXPECT_EQ((Ranges{{1, 4}, {5, 5}, {6, 14}}), ranges(list));
    EXPECT_EQ(13u + 1u, REDASequenceNumberIntervalList_getSequenceNumberCount(list));

    first = sn(3);
    last = sn(10);
    ASSERT_TRUE(REDASequenceNumberIntervalList_assertInterval(list, &added, &first, &last, nullptr, nullptr));
    EXPECT_FALSE(added);

    LogCapture log;
    EXPECT_FALSE(REDASequenceNumberIntervalList_assertInterval(list, &added, &last, &first, nullptr, nullptr));
    EXPECT_TRUE(log.contains("!startSn > endSn"));
}

/* A range that starts and ends inside intervals of other user data fills only the gaps between them. */
TEST_F(IntervalListTest, AssertIntervalFromForeignUserDataFillsOnlyTheGaps)
{
    for (int64_t end : {9, 8}) {
        REDASequenceNumberIntervalList *list = newList(false, true);
        for (int64_t value : {1, 2, 5, 6, 9, 10}) {
            ASSERT_NE(nullptr, assertExplicit(list, value, nullptr, "A"));
        }
        ASSERT_EQ((Ranges{{1, 2}, {5, 6}, {9, 10}}), ranges(list));
        REDASequenceNumber first = sn(2), last = sn(end);
        QELBool added = QEL_FALSE;
        ASSERT_TRUE(REDASequenceNumberIntervalList_assertInterval(list, &added, &first, &last, nullptr, nullptr));
        EXPECT_TRUE(added) << end;
        EXPECT_EQ((Ranges{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}), ranges(list)) << end;
        EXPECT_EQ(10u, REDASequenceNumberIntervalList_getSequenceNumberCount(list)) << end;
        for (REDASequenceNumberInterval *interval = REDASequenceNumberIntervalList_getFirstInterval(list);
             interval != nullptr; interval = REDASequenceNumberIntervalList_getNextInterval(list)) {
            bool gap = REDASequenceNumber_toInt64(&interval->first) % 4 == 3;
            EXPECT_EQ(!gap, interval->userData.pointer != nullptr) << REDASequenceNumber_toInt64(&interval->first);
        }
    }
}

/* An ordered list starts a new interval where the user data changes, right after the last one. */
TEST_F(IntervalListTest, OrderedNumbersWithOtherUserDataStartANewInterval)
{
    REDASequenceNumberIntervalList *list = newList(true, true);
    REDABuffer a = {1, (char *)"A"};
    REDABuffer b = {1, (char *)"B"};
    REDASequenceNumber three = sn(3), five = sn(5), seven = sn(7), two = sn(2);
    QELBool present = QEL_TRUE;
    ASSERT_NE(nullptr, REDASequenceNumberIntervalList_assertOrderedSequenceNumberWithUserData(list, &present, &three,
                                                                                              &a, nullptr));
    EXPECT_FALSE(present);
    REDASequenceNumberInterval *started =
        REDASequenceNumberIntervalList_assertOrderedSequenceNumberWithUserData(list, &present, &five, &b, nullptr);
    ASSERT_NE(nullptr, started);
    EXPECT_FALSE(present);
    EXPECT_EQ((Ranges{{1, 3}, {4, 5}}), ranges(list));
    EXPECT_EQ(0, memcmp("B", started->userData.pointer, 1));
    EXPECT_EQ(started, REDASequenceNumberIntervalList_assertOrderedSequenceNumberWithUserData(list, &present, &seven,
                                                                                              &b, nullptr));
    EXPECT_EQ((Ranges{{1, 3}, {4, 7}}), ranges(list));
    REDASequenceNumberInterval *old =
        REDASequenceNumberIntervalList_assertOrderedSequenceNumberWithUserData(list, &present, &two, &b, nullptr);
    ASSERT_NE(nullptr, old);
    EXPECT_TRUE(present);
    EXPECT_EQ(0, memcmp("A", old->userData.pointer, 1));
    EXPECT_EQ(7u, REDASequenceNumberIntervalList_getSequenceNumberCount(list));
}

TEST_F(IntervalListTest, SetOperationsFollowTheTable)
{
    struct Case {
        Ranges a;
        Ranges b;
        Ranges merged;
        Ranges intersection;
        Ranges difference;
    };
    const Case cases[] = {
        {{}, {{1, 3}}, {{1, 3}}, {}, {}},
        {{{1, 3}}, {}, {{1, 3}}, {}, {{1, 3}}},
        {{{1, 3}}, {{4, 6}}, {{1, 6}}, {}, {{1, 3}}},
        {{{1, 10}}, {{3, 4}, {7, 8}}, {{1, 10}}, {{3, 4}, {7, 8}}, {{1, 2}, {5, 6}, {9, 10}}},
        {{{1, 5}, {10, 15}}, {{4, 11}}, {{1, 15}}, {{4, 5}, {10, 11}}, {{1, 3}, {12, 15}}},
        {{{2, 3}, {6, 7}}, {{1, 9}}, {{1, 9}}, {{2, 3}, {6, 7}}, {}},
        {{{1, 2}, {20, 30}}, {{5, 6}, {25, 40}}, {{1, 2}, {5, 6}, {20, 40}}, {{25, 30}}, {{1, 2}, {20, 24}}},
    };
    for (const Case &c : cases) {
        REDASequenceNumberIntervalList *a = listOf(c.a);
        REDASequenceNumberIntervalList *b = listOf(c.b);
        REDASequenceNumberIntervalList *result = newList();
        ASSERT_TRUE(REDASequenceNumberIntervalList_intersect(result, a, b));
        EXPECT_EQ(c.intersection, ranges(result));
        ASSERT_TRUE(REDASequenceNumberIntervalList_substract(result, a, b));
        EXPECT_EQ(c.difference, ranges(result));
        /* Merging with given user data (none here) adds the same numbers. */
        REDASequenceNumberIntervalList *withUserData = listOf(c.a);
        QELBool changed = QEL_FALSE;
        ASSERT_TRUE(REDASequenceNumberIntervalList_mergeWithUserData(withUserData, &changed, b, nullptr, nullptr));
        EXPECT_EQ(c.merged, ranges(withUserData));
        EXPECT_EQ(c.merged != c.a, (bool)changed);
        changed = QEL_FALSE;
        ASSERT_TRUE(REDASequenceNumberIntervalList_merge(a, &changed, b));
        EXPECT_EQ(c.merged, ranges(a));
        EXPECT_EQ(c.merged != c.a, (bool)changed);
    }
}

TEST_F(IntervalListTest, DeletingSplitsTheInterval)
{
    REDASequenceNumberIntervalList *list = listOf({{1, 9}});
    REDASequenceNumber five = sn(5), twenty = sn(20), one = sn(1);
    ASSERT_TRUE(REDASequenceNumberIntervalList_deleteSequenceNumber(list, &five));
    EXPECT_EQ((Ranges{{1, 4}, {6, 9}}), ranges(list));
    ASSERT_TRUE(REDASequenceNumberIntervalList_deleteSequenceNumber(list, &twenty));
    ASSERT_TRUE(REDASequenceNumberIntervalList_deleteSequenceNumber(list, &one));
    EXPECT_EQ((Ranges{{2, 4}, {6, 9}}), ranges(list));
    EXPECT_FALSE(REDASequenceNumberIntervalList_containsSequenceNumber(list, &five));

    /* In an ordered list the pieces must not bring the deleted number back. */
    REDASequenceNumberIntervalList *ordered = newList(true);
    REDASequenceNumber nine = sn(9);
    ASSERT_NE(nullptr, REDASequenceNumberIntervalList_assertOrderedSequenceNumberWithUserData(ordered, nullptr, &nine,
                                                                                               nullptr, nullptr));
    ASSERT_TRUE(REDASequenceNumberIntervalList_deleteSequenceNumber(ordered, &five));
    EXPECT_EQ((Ranges{{1, 4}, {6, 9}}), ranges(ordered));
}

TEST_F(IntervalListTest, ContiguousEndCountAndBufferForm)
{
    REDASequenceNumberIntervalList *list = listOf({{1, 4}, {6, 9}});
    REDASequenceNumber end = {};
    REDASequenceNumberIntervalList_getContiguousEnd(list, &end);
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&end));
    EXPECT_EQ(8u, REDASequenceNumberIntervalList_getSequenceNumberCount(list));

    char storage[64];
    REDABuffer buffer = {0, storage};
    ASSERT_TRUE(REDASequenceNumberIntervalList_toBuffer(list, &buffer, sizeof(storage), QEL_FALSE, QEL_FALSE));
    ASSERT_EQ(32, buffer.length);
    const uint32_t expected[8] = {0, 1, 0, 4, 0, 6, 0, 9};
    EXPECT_EQ(0, memcmp(expected, storage, sizeof(expected)));

    REDASequenceNumberIntervalList *copy = newList();
    ASSERT_TRUE(REDASequenceNumberIntervalList_fromBuffer(copy, &buffer));
    EXPECT_EQ(ranges(list), ranges(copy));

    /* Room for one entry: stop quietly, or fail. */
    LogCapture log;
    ASSERT_TRUE(REDASequenceNumberIntervalList_toBuffer(list, &buffer, 31, QEL_FALSE, QEL_TRUE));
    EXPECT_EQ(16, buffer.length);
    EXPECT_FALSE(REDASequenceNumberIntervalList_toBuffer(list, &buffer, 31, QEL_FALSE, QEL_FALSE));
    EXPECT_TRUE(log.contains("reached maximum buffer length"));

    buffer.length = 24;
    EXPECT_FALSE(REDASequenceNumberIntervalList_fromBuffer(copy, &buffer));
    EXPECT_TRUE(log.contains("incorrect buffer length"));
}

TEST_F(IntervalListTest, AdjacentIntervalsCoalesceOnlyWhenAsked)
{
    REDASequenceNumberIntervalList *list = newList(false, true);
    REDASequenceNumber a1 = sn(1), a4 = sn(4), b5 = sn(5), b9 = sn(9);
    REDABuffer x = {1, (char *)"X"}, y = {1, (char *)"Y"};
    ASSERT_TRUE(REDASequenceNumberIntervalList_assertInterval(list, nullptr, &a1, &a4, &x, nullptr));
    ASSERT_TRUE(REDASequenceNumberIntervalList_assertInterval(list, nullptr, &b5, &b9, &y, nullptr));
    EXPECT_EQ((Ranges{{1, 4}, {5, 9}}), ranges(list));
    char storage[64];
    REDABuffer buffer = {0, storage};
    ASSERT_TRUE(REDASequenceNumberIntervalList_toBuffer(list, &buffer, sizeof(storage), QEL_FALSE, QEL_FALSE));
    EXPECT_EQ(32, buffer.length);
    ASSERT_TRUE(REDASequenceNumberIntervalList_toBuffer(list, &buffer, sizeof(storage), QEL_TRUE, QEL_FALSE));
    ASSERT_EQ(16, buffer.length);
    const uint32_t expected[4] = {0, 1, 0, 9};
    EXPECT_EQ(0, memcmp(expected, storage, sizeof(expected)));
}

TEST_F(IntervalListTest, IntervalAcrossTheHighWordCountsBothNumbers)
{
    REDASequenceNumber first = {0, 0xFFFFFFFFu}, last = {1, 0};
    REDASequenceNumberIntervalList *list = newList();
    ASSERT_TRUE(REDASequenceNumberIntervalList_assertInterval(list, nullptr, &first, &last, nullptr, nullptr));
    EXPECT_EQ(2u, REDASequenceNumberIntervalList_getSequenceNumberCount(list));
    EXPECT_EQ(1u, (unsigned)list->skiplist.nodeCount);
}

/* Numbers read back from storage may lie anywhere in the range, negative ones included. */
TEST_F(IntervalListTest, CountOfIntervalsSpanningMoreThanHalfTheRange)
{
    struct Case {
        const char *name;
        Ranges intervals;
        uint64_t count;
    };
    const Case cases[] = {
        {"from the smallest to 5", {{INT64_MIN, 5}}, (uint64_t)INT64_MAX + 7u},
        {"from -1 to the largest", {{-1, INT64_MAX}}, (uint64_t)INT64_MAX + 2u},
        {"both ends and one in the middle", {{INT64_MIN, INT64_MIN + 1}, {0, 0}, {INT64_MAX - 2, INT64_MAX}}, 6u},
        {"the whole range but 0", {{INT64_MIN, -1}, {1, INT64_MAX}}, UINT64_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        REDASequenceNumberIntervalList *list = listOf(c.intervals);
        ASSERT_EQ(c.intervals, ranges(list));
        EXPECT_EQ(c.count, REDASequenceNumberIntervalList_getSequenceNumberCount(list));
    }
}

TEST_F(IntervalListTest, ClosingUpToAMarkDropsUserDataAndMergesClosedNeighbours)
{
    REDASequenceNumberIntervalList *list = newList(false, true);
    const REDASequenceNumber low = sn(10), high = sn(50), max = REDA_SEQUENCE_NUMBER_MAX_INITIALIZER;
    ASSERT_NE(nullptr, assertExplicit(list, 1, nullptr, "A", &low));
    ASSERT_NE(nullptr, assertExplicit(list, 2, nullptr, "B", &low));
    ASSERT_NE(nullptr, assertExplicit(list, 3, nullptr, "C", &high));
    ASSERT_NE(nullptr, assertExplicit(list, 4, nullptr, "D", nullptr));
    const REDASequenceNumber closeAt = sn(20);
    REDASequenceNumberIntervalList_closeIntervalsUpToMark(list, &closeAt);
    EXPECT_EQ((Ranges{{1, 2}, {3, 3}, {4, 4}}), ranges(list));
    REDASequenceNumberInterval *closed = REDASequenceNumberIntervalList_getFirstInterval(list);
    EXPECT_EQ(0, closed->open);
    EXPECT_EQ(nullptr, closed->userData.pointer);
    REDASequenceNumberInterval *stillOpen = REDASequenceNumberIntervalList_getNextInterval(list);
    EXPECT_EQ(1, stillOpen->open);
    EXPECT_EQ(2, list->touchList.size);

    /* A closed interval never takes a neighbour again; the "no mark" intervals are never closed. */
    ASSERT_NE(nullptr, assertExplicit(list, 0));
    EXPECT_EQ((Ranges{{0, 0}, {1, 2}, {3, 3}, {4, 4}}), ranges(list));
    REDASequenceNumberIntervalList_closeIntervalsUpToMark(list, &high);
    REDASequenceNumberInterval *last = REDASequenceNumberIntervalList_getLastInterval(list);
    EXPECT_EQ(1, last->open);
    EXPECT_EQ(0, REDASequenceNumber_compare(&max, &last->mark));
}

/*
 * Releasing the user data up to a number: each interval starting at or below it gives its data back and joins its
 * bare neighbours, whatever their state; those starting above it keep theirs, and stay apart.
 */
TEST_F(IntervalListTest, ReleasingUserDataUpToANumberJoinsTheBareNeighbours)
{
    REDASequenceNumberIntervalList *list = newList(false, true);
    ASSERT_NE(nullptr, assertExplicit(list, 0));
    ASSERT_NE(nullptr, assertExplicit(list, 1, nullptr, "A"));
    ASSERT_NE(nullptr, assertExplicit(list, 2, nullptr, "B"));
    ASSERT_NE(nullptr, assertExplicit(list, 3, nullptr, "C"));
    ASSERT_NE(nullptr, assertExplicit(list, 5, nullptr, "E"));
    ASSERT_EQ((Ranges{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 5}}), ranges(list));
    const REDASequenceNumber upTo = sn(2);
    REDASequenceNumberIntervalList_releaseUserDataUpTo(list, &upTo);
    EXPECT_EQ((Ranges{{0, 2}, {3, 3}, {5, 5}}), ranges(list));
    const char *expected[] = {nullptr, "C", "E"};
    REDASequenceNumberInterval *interval = REDASequenceNumberIntervalList_getFirstInterval(list);
    for (const char *data : expected) {
        ASSERT_NE(nullptr, interval);
        if (data == nullptr) {
            EXPECT_EQ(nullptr, interval->userData.pointer);
        } else {
            ASSERT_NE(nullptr, interval->userData.pointer);
            EXPECT_EQ(0, memcmp(data, interval->userData.pointer, 1));
        }
        interval = REDASequenceNumberIntervalList_getNextInterval(list);
    }
    /* The intervals joined left the touch list with the one that took them in. */
    EXPECT_EQ(3, list->touchList.size);
    /* Nothing carries data up to 3 but 3 itself: it goes, and joins the bare interval before it. */
    const REDASequenceNumber upToThree = sn(3);
    REDASequenceNumberIntervalList_releaseUserDataUpTo(list, &upToThree);
    EXPECT_EQ((Ranges{{0, 3}, {5, 5}}), ranges(list));
    EXPECT_EQ(2, list->touchList.size);
}

TEST_F(IntervalListTest, ClosingUpToAMarkClosesTheIntervalWhoseMarkEqualsIt)
{
    REDASequenceNumberIntervalList *list = newList(false, true);
    const REDASequenceNumber below = sn(10), equal = sn(20), above = sn(21);
    ASSERT_NE(nullptr, assertExplicit(list, 1, nullptr, "A", &below));
    ASSERT_NE(nullptr, assertExplicit(list, 3, nullptr, "B", &equal));
    ASSERT_NE(nullptr, assertExplicit(list, 5, nullptr, "C", &above));
    REDASequenceNumberIntervalList_closeIntervalsUpToMark(list, &equal);
    struct Expected {
        int64_t first;
        int32_t open;
        bool hasUserData;
    };
    const Expected expected[] = {{1, 0, false}, {3, 0, false}, {5, 1, true}};
    REDASequenceNumberInterval *interval = REDASequenceNumberIntervalList_getFirstInterval(list);
    for (const Expected &e : expected) {
        ASSERT_NE(nullptr, interval);
        EXPECT_EQ(e.first, REDASequenceNumber_toInt64(&interval->first));
        EXPECT_EQ(e.open, interval->open) << e.first;
        EXPECT_EQ(e.hasUserData, interval->userData.pointer != nullptr) << e.first;
        interval = REDASequenceNumberIntervalList_getNextInterval(list);
    }
    EXPECT_EQ(nullptr, interval);
    EXPECT_EQ(1, list->touchList.size);
}

TEST_F(IntervalListTest, SequenceNumberArithmeticAndPrint)
{
    REDASequenceNumber value = {0, 0xFFFFFFFFu};
    REDASequenceNumber_plusplus(&value);
    EXPECT_EQ(1, value.high);
    EXPECT_EQ(0u, value.low);
    REDASequenceNumber_minusminus(&value);
    EXPECT_EQ(0, value.high);
    EXPECT_EQ(0xFFFFFFFFu, value.low);
    const REDASequenceNumber negative = {-1, 5}, zero = {0, 0};
    EXPECT_LT(REDASequenceNumber_compare(&negative, &zero), 0);

    LogCapture log;
    const REDASequenceNumber printed = {1, 0x2A};
    REDASequenceNumber_print(&printed, "sn", 0);
    EXPECT_EQ("sn: (0X00000001,0000002A)\n", log.output());
}

TEST_F(IntervalListTest, RandomOperationsMatchASetOfNumbers)
{
    /*
     * Numbers from 0 on, and the same draws folded onto the eight numbers at either end of the range, which are no
     * neighbours of each other; an interval drawn across the two ends is left out.
     */
    const struct {
        const char *name;
        int64_t (*number)(int64_t drawn);
    } placements[] = {
        {"from 0", [](int64_t drawn) { return drawn; }},
        {"at the ends", [](int64_t drawn) { return drawn < 64 ? INT64_MIN + drawn % 8 : INT64_MAX - drawn % 8; }},
    };
    for (const auto &placement : placements) {
        SCOPED_TRACE(placement.name);
        REDASequenceNumberIntervalList *list = newList();
        std::set<int64_t> model;
        std::mt19937 random(12345);
        for (int step = 0; step < 3000; ++step) {
            const int64_t drawn = random() % 120;
            int64_t a = placement.number(drawn), b = placement.number(drawn + random() % 9);
            if (b < a) {
                std::swap(a, b);
            }
            const int operation = random() % 4;
            if (operation == 0) {
                ASSERT_NE(nullptr, assertExplicit(list, a));
                model.insert(a);
            } else if (operation == 1 && (a >= 0) == (b >= 0)) {
                REDASequenceNumber first = sn(a), last = sn(b);
                QELBool added = QEL_FALSE;
                ASSERT_TRUE(
                    REDASequenceNumberIntervalList_assertInterval(list, &added, &first, &last, nullptr, nullptr));
                bool expectedAdded = false;
                for (int64_t n = a;; ++n) {
                    expectedAdded = model.insert(n).second || expectedAdded;
                    if (n == b) {
                        break;
                    }
                }
                EXPECT_EQ(expectedAdded, (bool)added);
            } else {
                REDASequenceNumber number = sn(a);
                ASSERT_TRUE(REDASequenceNumberIntervalList_deleteSequenceNumber(list, &number));
                model.erase(a);
            }
            /* The list holds exactly the maximal runs of the model. */
            Ranges expected;
            for (int64_t n : model) {
                if (!expected.empty() && expected.back().second != INT64_MAX && expected.back().second + 1 == n) {
                    expected.back().second = n;
                } else {
                    expected.emplace_back(n, n);
                }
            }
            ASSERT_EQ(expected, ranges(list)) << "after step " << step;
        }
    }
}

/*
 * The largest and the smallest numbers are not neighbours: one past the largest is no number, so numbers at either
 * end of the range neither join across it nor leave an interval that ends below where it starts.
 */
TEST_F(IntervalListTest, NumbersAtTheEndsOfTheRangeDoNotJoinAcrossIt)
{
    const int64_t top = INT64_MAX, bottom = INT64_MIN;
    struct Case {
        const char *name;
        Ranges asserted; /* each one number or an interval, in order */
        Ranges expected;
    };
    const Case cases[] = {
        {"the smallest after the largest", {{top, top}, {bottom, bottom}}, {{bottom, bottom}, {top, top}}},
        {"the largest after the smallest", {{bottom, bottom}, {top, top}}, {{bottom, bottom}, {top, top}}},
        {"a run to the largest, then one from the smallest",
         {{top - 2, top}, {bottom, bottom + 2}},
         {{bottom, bottom + 2}, {top - 2, top}}},
        {"a run from the smallest, then one to the largest",
         {{bottom, bottom + 2}, {top - 2, top}},
         {{bottom, bottom + 2}, {top - 2, top}}},
        {"one from the smallest over others", {{5, 6}, {top, top}, {bottom, 9}}, {{bottom, 9}, {top, top}}},
        {"one to the largest over others", {{bottom, bottom}, {5, 6}, {3, top}}, {{bottom, bottom}, {3, top}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        REDASequenceNumberIntervalList *list = listOf(c.asserted);
        EXPECT_EQ(c.expected, ranges(list));
        for (const auto &range : c.expected) {
            for (int64_t end : {range.first, range.second}) {
                REDASequenceNumber number = sn(end);
                EXPECT_TRUE(REDASequenceNumberIntervalList_containsSequenceNumber(list, &number));
            }
        }
        /* Every interval taken out again, one number at a time from its ends. */
        for (const auto &range : c.expected) {
            REDASequenceNumber first = sn(range.first), last = sn(range.second);
            EXPECT_TRUE(REDASequenceNumberIntervalList_deleteSequenceNumber(list, &last));
            EXPECT_TRUE(REDASequenceNumberIntervalList_deleteSequenceNumber(list, &first));
        }
        for (const auto &range : ranges(list)) {
            EXPECT_LE(range.first, range.second);
        }
    }
}
