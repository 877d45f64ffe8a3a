#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "LogCapture.h"
#include "reda/Skiplist.h"

namespace {

struct Key {
    uint32_t value;
};

class SkiplistTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(REDASkiplist_newDefaultAllocator(&description, 8, 16));
        list = REDASkiplist_new(&description, REDAOrderedDataType_compareUInt, nullptr, 0, 0);
        ASSERT_NE(nullptr, list);
    }
    void TearDown() override
    {
        REDASkiplist_delete(list);
        REDASkiplist_deleteDefaultAllocator(&description);
    }
    std::vector<uint32_t> walk() const
    {
        std::vector<uint32_t> values;
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(list); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            values.push_back(((Key *)node->userData)->value);
        }
        return values;
    }
    /* Every level is sorted and every backward link points at the level-0 predecessor. */
    void checkStructure() const
    {
        for (int level = 0; level <= list->topLevel; ++level) {
            REDASkiplistNode *previous = nullptr;
            for (REDASkiplistNode *node = list->head->forward[level]; node != nullptr; node = node->forward[level]) {
                ASSERT_GE(node->level, level);
                if (previous != nullptr) {
                    ASSERT_LT(((Key *)previous->userData)->value, ((Key *)node->userData)->value);
                }
                previous = node;
            }
        }
        REDASkiplistNode *previous = list->head;
        for (REDASkiplistNode *node = list->head->forward[0]; node != nullptr; node = node->forward[0]) {
            ASSERT_EQ(previous, node->backward);
            previous = node;
        }
        if (list->nodeCount > 0) {
            ASSERT_EQ(previous, list->last);
        }
    }
    REDASkiplistDescription description = {};
    REDASkiplist *list = nullptr;
};

} // namespace

TEST_F(SkiplistTest, NewListIsEmpty)
{
    EXPECT_EQ(REDA_SKIPLIST_MAGIC, list->magic);
    EXPECT_EQ(0, list->nodeCount);
    EXPECT_EQ(nullptr, list->last);
    EXPECT_EQ(8, list->head->level);
    EXPECT_TRUE(list->inlineCompare);
    Key key = {1};
    EXPECT_EQ(nullptr, REDASkiplist_removeNodeEA(list, &key));
    EXPECT_EQ(nullptr, REDASkiplist_findNode(list, &key));
}

TEST_F(SkiplistTest, AssertTwiceReturnsTheSameNode)
{
    Key key = {42};
    QELBool existed = QEL_TRUE;
    REDASkiplistNode *first = REDASkiplist_assertNodeEA(list, &existed, &key, 7, 3);
    ASSERT_NE(nullptr, first);
    EXPECT_FALSE(existed);
    EXPECT_EQ(0, first->level); /* fewer than two nodes: always level 0 */
    EXPECT_EQ(list->head, first->backward);
    EXPECT_EQ(first, list->last);
    EXPECT_EQ(7u, first->userWord);
    EXPECT_EQ(3, first->userOctet);
    Key same = {42};
    EXPECT_EQ(first, REDASkiplist_assertNodeEA(list, &existed, &same, 0, 0));
    EXPECT_TRUE(existed);
    EXPECT_EQ(1, list->nodeCount);
}

TEST_F(SkiplistTest, ManyKeysStayOrderedThroughInsertAndRemove)
{
    std::vector<Key> keys(300);
    for (uint32_t i = 0; i < keys.size(); ++i) {
        keys[i].value = i * 3;
    }
    std::vector<Key *> order;
    for (Key &key : keys) {
        order.push_back(&key);
    }
    std::mt19937 shuffle(12345);
    std::shuffle(order.begin(), order.end(), shuffle);
    for (Key *key : order) {
        ASSERT_NE(nullptr, REDASkiplist_assertNodeEA(list, nullptr, key, 0, 0));
    }
    checkStructure();
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(list); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        ASSERT_EQ(0u, (uintptr_t)node % alignof(REDASkiplistNode));
    }
    std::vector<uint32_t> expected;
    for (const Key &key : keys) {
        expected.push_back(key.value);
    }
    EXPECT_EQ(expected, walk());
    EXPECT_EQ(300, list->nodeCount);
    EXPECT_GT(list->topLevel, 0);

    for (uint32_t i = 0; i < keys.size(); i += 2) {
        REDASkiplistNode *removed = REDASkiplist_removeNodeEA(list, &keys[i]);
        ASSERT_NE(nullptr, removed);
        EXPECT_EQ(&keys[i], removed->userData);
        REDASkiplist_deleteNode(list, removed);
    }
    checkStructure();
    EXPECT_EQ(150, list->nodeCount);
    Key missing = {1};
    EXPECT_EQ(nullptr, REDASkiplist_findNode(list, &missing));
    EXPECT_EQ(&keys[299], REDASkiplist_findNode(list, &keys[299])->userData);
}

TEST_F(SkiplistTest, RemovingTheOnlyNodeLeavesTheHeadAsLast)
{
    Key key = {5};
    REDASkiplist_assertNodeEA(list, nullptr, &key, 0, 0);
    REDASkiplistNode *removed = REDASkiplist_removeNodeEA(list, &key);
    ASSERT_NE(nullptr, removed);
    REDASkiplist_deleteNode(list, removed);
    EXPECT_EQ(0, list->nodeCount);
    EXPECT_EQ(0, list->topLevel);
    EXPECT_EQ(list->head, list->last);
    Key next = {9};
    REDASkiplistNode *node = REDASkiplist_assertNodeEA(list, nullptr, &next, 0, 0);
    EXPECT_EQ(node, list->last);
}

TEST_F(SkiplistTest, RemovedNodeKeepsItsForwardLink)
{
    Key keys[3] = {{1}, {2}, {3}};
    for (Key &key : keys) {
        REDASkiplist_assertNodeEA(list, nullptr, &key, 0, 0);
    }
    REDASkiplistNode *removed = REDASkiplist_removeNodeEA(list, &keys[1]);
    ASSERT_NE(nullptr, removed);
    EXPECT_EQ(&keys[2], REDASkiplistNode_getNext(removed)->userData);
    EXPECT_EQ((std::vector<uint32_t>{1, 3}), walk());
    REDASkiplist_deleteNode(list, removed);
}

TEST_F(SkiplistTest, AppendAtEnd)
{
    Key keys[5] = {{10}, {20}, {30}, {40}, {50}};
    for (Key &key : keys) {
        ASSERT_NE(nullptr, REDASkiplist_addNonExistingNodeAtEndEA(list, &key, 0, 0));
    }
    EXPECT_EQ(5, list->appendedCount);
    EXPECT_EQ((std::vector<uint32_t>{10, 20, 30, 40, 50}), walk());
    checkStructure();
    Key middle = {25};
    REDASkiplist_assertNodeEA(list, nullptr, &middle, 0, 0);
    EXPECT_EQ((std::vector<uint32_t>{10, 20, 25, 30, 40, 50}), walk());
    EXPECT_EQ(&keys[4], list->last->userData);
}

TEST_F(SkiplistTest, ClearKeepsHeadAndAppendedCount)
{
    Key keys[4] = {{1}, {2}, {3}, {4}};
    for (Key &key : keys) {
        REDASkiplist_addNonExistingNodeAtEndEA(list, &key, 0, 0);
    }
    REDASkiplistNode *head = list->head;
    REDASkiplist_clear(list);
    EXPECT_EQ(head, list->head);
    EXPECT_EQ(0, list->nodeCount);
    EXPECT_EQ(0, list->topLevel);
    EXPECT_EQ(nullptr, list->last);
    EXPECT_EQ(4, list->appendedCount);
    EXPECT_TRUE(walk().empty());
    REDASkiplist_assertNodeEA(list, nullptr, &keys[2], 0, 0);
    EXPECT_EQ((std::vector<uint32_t>{3}), walk());
}

TEST_F(SkiplistTest, FinalizeTwiceIsHarmless)
{
    REDASkiplist local;
    ASSERT_TRUE(REDASkiplist_init(&local, &description, REDAOrderedDataType_compareInt, nullptr, 0, 0));
    EXPECT_FALSE(local.inlineCompare);
    Key key = {1};
    REDASkiplist_assertNodeEA(&local, nullptr, &key, 0, 0);
    REDASkiplist_finalize(&local);
    EXPECT_EQ(0, local.magic);
    REDASkiplist_finalize(&local);
}

TEST(SkiplistLevels, LevelFromCount)
{
    struct Case {
        int32_t count;
        uint8_t level;
    };
    static const Case CASES[] = {
        {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {1000, 10}, {0, 31}, {-5, 31}, {2147483647, 31},
    };
    for (const Case &c : CASES) {
        EXPECT_EQ(c.level, REDASkiplist_getLevelFromCount(c.count)) << c.count;
    }
}

namespace {
uint8_t fixedLevel(void *parameter, uint8_t maxLevel, int32_t)
{
    uint8_t level = *(uint8_t *)parameter;
    return level > maxLevel ? maxLevel : level;
}
} // namespace

TEST(SkiplistLevels, LevelFunctionIsUsedWhenGiven)
{
    REDASkiplistDescription description = {};
    ASSERT_TRUE(REDASkiplist_newDefaultAllocatorSafe(&description, 4, 4));
    uint8_t level = 3;
    description.levelFunction = fixedLevel;
    description.levelParameter = &level;
    REDASkiplist *list = REDASkiplist_new(&description, REDAOrderedDataType_compareUInt, nullptr, 0, 0);
    Key key = {1};
    REDASkiplistNode *node = REDASkiplist_assertNodeEA(list, nullptr, &key, 0, 0);
    EXPECT_EQ(3, node->level);
    EXPECT_EQ(3, list->topLevel);
    REDASkiplist_delete(list);
    REDASkiplist_deleteDefaultAllocatorSafe(&description);
}
