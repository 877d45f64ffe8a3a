#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "osapi/Heap.h"
#include "pres/common/Sequence.h"

namespace {

/* A named-value sequence with its own element slots and string area. */
struct NamedValues {
    std::vector<PRESNamedValue> slots;
    std::vector<char> area;
    PRESNamedValueSeq sequence{};

    NamedValues(int32_t maximum, int32_t capacity) : slots((size_t)maximum), area((size_t)capacity + 1, '#')
    {
        sequence = {maximum, 0, slots.data(), capacity, 0, area.data()};
    }
    /* Fills it directly: names point at the caller's texts. */
    NamedValues &with(std::vector<std::pair<const char *, int32_t>> values)
    {
        for (auto &v : values) {
            slots[(size_t)sequence.length++] = {(char *)v.first, v.second};
        }
        return *this;
    }
};

TEST(PRESNamedValueCopy, CopiesIntoTheDestinationsAreaAndComparesEqual)
{
    NamedValues source(2, 0);
    source.with({{"alpha", 1}, {"be", -2}});
    NamedValues destination(2, 9);
    ASSERT_TRUE(PRESCommon_copyNamedValueSequence(&destination.sequence, &source.sequence));
    EXPECT_EQ(destination.sequence.length, 2);
    EXPECT_EQ(destination.sequence.stringUsed, 9);
    EXPECT_EQ(destination.slots[0].name, destination.area.data());
    EXPECT_STREQ(destination.slots[1].name, "be");
    EXPECT_EQ(destination.slots[1].value, -2);
    EXPECT_EQ(PRESCommon_compareNamedValueSequence(&destination.sequence, &source.sequence), 0);
}

struct NamedValueRoomCase {
    const char *title;
    int32_t maximum;
    int32_t capacity;
};

TEST(PRESNamedValueCopy, WithoutRoomNothingIsWritten)
{
    const NamedValueRoomCase cases[] = {
        {"one slot short", 1, 100},
        {"one byte short", 2, 8},
    };
    for (const NamedValueRoomCase &c : cases) {
        SCOPED_TRACE(c.title);
        NamedValues source(2, 0);
        source.with({{"alpha", 1}, {"be", -2}});
        NamedValues destination(c.maximum, c.capacity);
        destination.sequence.length = 0;
        EXPECT_FALSE(PRESCommon_copyNamedValueSequence(&destination.sequence, &source.sequence));
        EXPECT_EQ(destination.sequence.length, 0);
        EXPECT_EQ(destination.sequence.stringUsed, 0);
        EXPECT_EQ(std::string(destination.area.begin(), destination.area.end()),
                  std::string((size_t)c.capacity + 1, '#'));

        PRESHeaderAndNamedValueSeq headerSource = {1, 2, 3u, 4, 5u, source.sequence};
        PRESHeaderAndNamedValueSeq headerDestination = {0, 0, 0u, 0, 0u, destination.sequence};
        EXPECT_FALSE(PRESCommon_copyHeaderAndNamedValueSequence(&headerDestination, &headerSource));
        EXPECT_EQ(headerDestination.word0, 0);
    }
}

TEST(PRESNamedValueCompare, OrdersByLengthThenNameThenSignedValue)
{
    NamedValues base(2, 0);
    base.with({{"b", 1}, {"c", 5}});
    struct Case {
        const char *title;
        std::vector<std::pair<const char *, int32_t>> values;
        int expected; /* sign of compare(other, base) */
    } cases[] = {
        {"longer", {{"a", 0}, {"a", 0}, {"a", 0}}, 1}, {"shorter", {{"z", 9}}, -1},
        {"name first", {{"a", 9}, {"c", 5}}, -1},      {"then value", {{"b", 1}, {"c", 6}}, 1},
        {"signed value", {{"b", -1}, {"c", 5}}, -1},   {"equal", {{"b", 1}, {"c", 5}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        NamedValues other(3, 0);
        other.with(c.values);
        const int order = PRESCommon_compareNamedValueSequence(&other.sequence, &base.sequence);
        EXPECT_EQ((order > 0) - (order < 0), c.expected);
    }
    PRESHeaderAndNamedValueSeq left = {0, 0, 0x80000000u, 0, 0u, base.sequence};
    PRESHeaderAndNamedValueSeq right = {0, 0, 1u, 0, 0u, base.sequence};
    EXPECT_EQ(PRESCommon_compareHeaderAndNamedValueSequence(&left, &right), 1); /* the third word is unsigned */
    right.word2 = left.word2;
    right.word3 = -1;
    EXPECT_EQ(PRESCommon_compareHeaderAndNamedValueSequence(&left, &right), 1);
    right.word3 = 0;
    EXPECT_EQ(PRESCommon_compareHeaderAndNamedValueSequence(&left, &right), 0);
}

TEST(PRESPairSequenceCopy, RefusesAShortDestinationAndCopiesOtherwise)
{
    PRESPair from[3] = {{1, 2}, {3, 4}, {5, 6}};
    PRESPair to[3] = {};
    PRESPairSequence source = {3, 3, from};
    PRESPairSequence small = {2, 0, to};
    EXPECT_FALSE(PRESPairSequence_copy(&small, &source));
    EXPECT_EQ(small.length, 0);
    EXPECT_EQ(to[0].first, 0);
    PRESPairSequence large = {3, 0, to};
    EXPECT_TRUE(PRESPairSequence_copy(&large, &source));
    EXPECT_EQ(large.length, 3);
    EXPECT_EQ(to[2].second, 6);
}

TEST(PRESSequenceStringCopy, GrowsAShortDestinationAndReusesALongOne)
{
    char text[] = "abcdef";
    PRESSequenceString source = {7, 6, text};
    PRESSequenceString destination = {0, 0, nullptr};
    ASSERT_TRUE(PRESSequenceString_copy(&destination, &source));
    EXPECT_EQ(destination.flags, 7);
    EXPECT_EQ(destination.length, 6);
    EXPECT_EQ(memcmp(destination.buffer, "abcdef", 6), 0);
    char *grown = destination.buffer;

    PRESSequenceString shorter = {1, 3, text + 3};
    ASSERT_TRUE(PRESSequenceString_copy(&destination, &shorter));
    EXPECT_EQ(destination.buffer, grown);
    EXPECT_EQ(destination.length, 3);
    EXPECT_EQ(memcmp(destination.buffer, "def", 3), 0);

    PRESSequence_finalizeArray(&destination);
    EXPECT_EQ(destination.buffer, nullptr);
    EXPECT_EQ(destination.length, 0);
    EXPECT_EQ(destination.flags, 0);
}

TEST(PRESHeaderAnd16ByteCopy, CopiesTheWordsAndTheItemsWithinRoom)
{
    PRES16ByteItem items[2];
    memset(items, 0xAB, sizeof(items));
    PRES16ByteItem slots[2] = {};
    PRESHeaderAnd16ByteSeq source = {{1, 2, 3, 4, 5, 6, 7, 8}, 2, 2, items};
    PRESHeaderAnd16ByteSeq small = {{}, 1, 0, slots};
    EXPECT_FALSE(PRESCommon_copyHeaderAnd16ByteSequence(&small, &source));
    EXPECT_EQ(small.words[0], 0);
    PRESHeaderAnd16ByteSeq destination = {{}, 2, 0, slots};
    ASSERT_TRUE(PRESCommon_copyHeaderAnd16ByteSequence(&destination, &source));
    EXPECT_EQ(destination.words[7], 8);
    EXPECT_EQ(destination.length, 2);
    EXPECT_EQ(memcmp(slots, items, sizeof(items)), 0);
}

} // namespace
