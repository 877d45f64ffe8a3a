#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorFixture.h"

namespace {

PRESCstReaderCollatorStoredKeyHash CollatorKeyedListTest_stored(std::initializer_list<uint8_t> bytes)
{
    PRESCstReaderCollatorStoredKeyHash key;
    memset(&key, 0, sizeof(key));
    for (uint8_t byte : bytes) {
        key.value[key.length++] = byte;
    }
    return key;
}

TEST(PRESCstReaderCollatorKeyedList, OrdersByLengthThenUnsignedBytes)
{
    struct Case {
        PRESCstReaderCollatorStoredKeyHash left, right;
        int expected;
    };
    const Case cases[] = {
        {CollatorKeyedListTest_stored({}), CollatorKeyedListTest_stored({0}), -1},
        {CollatorKeyedListTest_stored({}), CollatorKeyedListTest_stored({}), 0},
        {CollatorKeyedListTest_stored({9, 9}), CollatorKeyedListTest_stored({1, 1, 1}), -1},
        {CollatorKeyedListTest_stored({0x80}), CollatorKeyedListTest_stored({0x7F}), 1},
        {CollatorKeyedListTest_stored({1, 2, 3, 4, 5}), CollatorKeyedListTest_stored({1, 2, 3, 4, 6}), -1},
        {CollatorKeyedListTest_stored({1, 2, 3, 4, 5}), CollatorKeyedListTest_stored({1, 2, 3, 4, 5}), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, PRESCstReaderCollator_compareKeyHash(&c.left, &c.right));
        EXPECT_EQ(-c.expected, PRESCstReaderCollator_compareKeyHash(&c.right, &c.left));
    }
}

TEST(PRESCstReaderCollatorKeyedList, HashesWithMultiplier65599ModuloTheBuckets)
{
    struct Case {
        PRESCstReaderCollatorStoredKeyHash key;
        int32_t buckets;
        int32_t expected;
    };
    /* 1 x 65599 + 2 = 65601; 0xFF..: h wraps in 32 bits. */
    uint32_t wrapped = 0;
    for (int i = 0; i < 16; ++i)
        wrapped = wrapped * 65599u + 0xFFu;
    const Case cases[] = {
        {CollatorKeyedListTest_stored({}), 7, 0},
        {CollatorKeyedListTest_stored({1, 2}), 7, 65601 % 7},
        {CollatorKeyedListTest_stored({1, 2}), 1, 0},
        {CollatorKeyedListTest_stored(
             {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         1000, (int32_t)(wrapped % 1000u)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, PRESCstReaderCollator_hashKeyHash(&c.key, c.buckets));
    }
}

TEST(PRESCstReaderCollatorKeyedList, WithBothRepresentationsXcdrHashesAreFoundThroughTheSecondaryList)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.dataRepresentationMask =
        PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR | PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR2;
    property.instanceHashBuckets = 5;
    CollatorHolder holder(property);
    ASSERT_NE(nullptr, holder.collator);
    PRESCstReaderCollatorKeyHash xcdr2 =
        CollatorFixture_keyHash(0x10, 16, PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR2);
    PRESCstReaderCollatorKeyHash xcdr = CollatorFixture_keyHash(0x20, 16, PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR);
    PRESCstReaderCollatorKeyedEntry *entry = PRESCstReaderCollator_newKeyedEntry(holder.collator, &xcdr2, &xcdr);
    ASSERT_NE(nullptr, entry);
    struct Case {
        uint8_t first;
        int32_t kind;
        bool found;
    };
    const Case cases[] = {
        {0x10, PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR2, true},
        {0x10, PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR2_MD5, true},
        {0x10, PRES_CST_READER_COLLATOR_KEY_HASH_KIND_NONE, true},
        {0x20, PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR, true},
        {0x20, PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR_MD5, true},
        {0x20, PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR2, false},
        {0x10, PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR, false},
    };
    for (const Case &c : cases) {
        PRESCstReaderCollatorKeyHash key = CollatorFixture_keyHash(c.first, 16, c.kind);
        EXPECT_EQ(c.found ? entry : nullptr, PRESCstReaderCollator_findKeyedEntry(holder.collator, &key))
            << (int)c.first << " kind " << c.kind;
    }
}

TEST(PRESCstReaderCollatorKeyedList, NextInstanceSkipsTheGivenKeyAndInstancesWithoutEntries)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.instanceHashBuckets = 3;
    CollatorHolder holder(property);
    ASSERT_NE(nullptr, holder.collator);
    PRESCstReaderCollatorKeyedEntry *withEntries[3];
    for (uint8_t i = 0; i < 3; ++i) {
        withEntries[i] = holder.instance((uint8_t)(0x10 * (i + 1)));
        ASSERT_NE(nullptr, withEntries[i]);
        withEntries[i]->instanceEntry->entryCount = 1;
    }
    ASSERT_NE(nullptr, holder.instance(0x70));        /* registered, no entries */
    ASSERT_NE(nullptr, holder.instance(0x80, false)); /* minimal state */
    /* Walk from the empty key hash: every instance with entries once, in keyed-list order. */
    PRESCstReaderCollatorKeyHash key = CollatorFixture_keyHash(0, 0);
    PRESCstReaderCollatorKeyHash next;
    int seen = 0;
    int32_t lastBucket = -1;
    while (PRESCstReaderCollator_getNextInstanceKeyHash(holder.collator, &next, &key)) {
        ASSERT_LT(seen, 3);
        PRESCstReaderCollatorKeyedEntry *found = PRESCstReaderCollator_findKeyedEntry(holder.collator, &next);
        ASSERT_NE(nullptr, found);
        EXPECT_GT(found->instanceEntry->entryCount, 0);
        int32_t bucket = PRESCstReaderCollator_hashKeyHash(&found->keyHash, 3);
        EXPECT_GE(bucket, lastBucket);
        lastBucket = bucket;
        EXPECT_EQ(0, next.kind);
        key = next;
        ++seen;
    }
    EXPECT_EQ(3, seen);
    EXPECT_EQ(16u, next.length);
    EXPECT_EQ(0, next.value[0]);
}

} // namespace
