#include <gtest/gtest.h>

#include <vector>

#include "reda/HashedSkiplist.h"

namespace {

class HashedSkiplistTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(REDASkiplist_newDefaultAllocator(&description, 6, 32)); }
    void TearDown() override
    {
        REDAHashedSkiplist_delete(hashed);
        REDASkiplist_deleteDefaultAllocator(&description);
    }
    REDASkiplistDescription description = {};
    REDAHashedSkiplist *hashed = nullptr;
};

} // namespace

TEST_F(HashedSkiplistTest, ThreeBucketsOrFewerMeanOne)
{
    REDAHashDefinition three = {REDAHashedSkiplist_hashInt, 3};
    hashed = REDAHashedSkiplist_new(&description, REDAOrderedDataType_compareInt, &three);
    ASSERT_NE(nullptr, hashed);
    EXPECT_EQ(1, hashed->bucketCount);
    EXPECT_EQ(nullptr, hashed->hashFunction);
    int32_t key = 77;
    EXPECT_EQ(0, REDAHashedSkiplist_getBucketIndex(hashed, &key));
}

TEST_F(HashedSkiplistTest, BucketsWithoutAHashFunctionMeanOne)
{
    REDAHashDefinition noFunction = {nullptr, 8};
    hashed = REDAHashedSkiplist_new(&description, REDAOrderedDataType_compareInt, &noFunction);
    ASSERT_NE(nullptr, hashed);
    EXPECT_EQ(1, hashed->bucketCount);
    int32_t key = 77;
    EXPECT_NE(nullptr, REDAHashedSkiplist_assertNodeEA(hashed, nullptr, &key, 0));
}

TEST_F(HashedSkiplistTest, BuiltInHashesAddWordsAsSignedIntegers)
{
    int32_t five = 5, minusFive = -5;
    EXPECT_EQ(1, REDAHashedSkiplist_hashInt(&five, 4));
    EXPECT_EQ(1, REDAHashedSkiplist_hashInt(&minusFive, 4));
    const int32_t words[5] = {1, 2, 3, 4, 0x7FFFFFFE};
    EXPECT_EQ(3, REDAHashedSkiplist_hashDoubleInt(words, 7));
    EXPECT_EQ(6, REDAHashedSkiplist_hashTripleInt(words, 7));
    EXPECT_EQ(3, REDAHashedSkiplist_hashQuadInt(words, 7));
    /* 10 + 0x7FFFFFFE wraps to -2147483640, whose remainder by 7 is -1, made 1 */
    EXPECT_EQ(1, REDAHashedSkiplist_hashQuintInt(words, 7));
}

TEST_F(HashedSkiplistTest, WalkVisitsEveryNodeBucketByBucket)
{
    REDAHashDefinition definition = {REDAHashedSkiplist_hashInt, 4};
    hashed = REDAHashedSkiplist_new(&description, REDAOrderedDataType_compareInt, &definition);
    ASSERT_NE(nullptr, hashed);
    std::vector<int32_t> keys = {9, 4, 13, 2, 5, 8, 1, 6, 10};
    for (int32_t &key : keys) {
        QELBool existed = QEL_TRUE;
        REDASkiplistNode *node = REDAHashedSkiplist_assertNodeEA(hashed, &existed, &key, 0);
        ASSERT_NE(nullptr, node);
        EXPECT_FALSE(existed);
        EXPECT_EQ((uint32_t)(key % 4), node->userWord);
    }
    int32_t again = 13;
    QELBool existed = QEL_FALSE;
    REDAHashedSkiplist_assertNodeEA(hashed, &existed, &again, 0);
    EXPECT_TRUE(existed);
    EXPECT_EQ(9, hashed->nodeCount);

    std::vector<int32_t> seen;
    REDASkiplistNode *node = REDAHashedSkiplist_getFirstNode(hashed);
    while (node != nullptr) {
        seen.push_back(*(int32_t *)node->userData);
        REDASkiplistNode *next = REDASkiplistNode_getNext(node);
        if (next == nullptr) {
            REDAHashedSkiplist_getNextNode(hashed, &node);
        } else {
            node = next;
        }
    }
    EXPECT_EQ((std::vector<int32_t>{4, 8, 1, 5, 9, 13, 2, 6, 10}), seen);
}

TEST_F(HashedSkiplistTest, RemoveAndClearKeepTheCount)
{
    REDAHashDefinition definition = {REDAHashedSkiplist_hashInt, 5};
    hashed = REDAHashedSkiplist_new(&description, REDAOrderedDataType_compareInt, &definition);
    int32_t keys[6] = {0, 1, 2, 3, 4, 5};
    for (int32_t &key : keys) {
        REDAHashedSkiplist_assertNodeEA(hashed, nullptr, &key, 0);
    }
    int32_t missing = 42;
    EXPECT_EQ(nullptr, REDAHashedSkiplist_removeNodeEA(hashed, &missing));
    REDASkiplistNode *removed = REDAHashedSkiplist_removeNodeEA(hashed, &keys[5]);
    ASSERT_NE(nullptr, removed);
    EXPECT_EQ(5, hashed->nodeCount);
    EXPECT_EQ(nullptr, REDAHashedSkiplist_findNode(hashed, &keys[5]));
    EXPECT_NE(nullptr, REDAHashedSkiplist_findNode(hashed, &keys[0]));
    REDAHashedSkiplist_deleteNode(hashed, removed);
    REDAHashedSkiplist_clear(hashed);
    EXPECT_EQ(0, hashed->nodeCount);
    EXPECT_EQ(nullptr, REDAHashedSkiplist_getFirstNode(hashed));
}
