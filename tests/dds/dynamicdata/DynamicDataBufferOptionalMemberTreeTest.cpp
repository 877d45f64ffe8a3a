#include <gtest/gtest.h>

#include <vector>

#include "../typecode/TypeCodeTestSupport.h"
#include "dds/dynamicdata/DynamicDataBufferOptionalMemberTree.h"

namespace {

std::vector<int32_t> ids(const DDS_DynamicDataOptionalNode *first)
{
    std::vector<int32_t> out;
    for (; first != nullptr; first = first->next)
        out.push_back(first->memberId);
    return out;
}

class OptionalMemberTreeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto *t : trees_)
            DDS_DynamicDataOptionalMemberTree_delete(t);
    }
    DDS_DynamicDataOptionalMemberTree *make(int32_t initial = 4, int32_t maximum = -1, int32_t increment = -1)
    {
        auto *t = DDS_DynamicDataOptionalMemberTree_new(initial, maximum, increment, 1);
        if (t != nullptr)
            trees_.push_back(t);
        return t;
    }
    DDS_DynamicDataOptionalNode *add(DDS_DynamicDataOptionalMemberTree *t, DDS_DynamicDataOptionalNode *parent,
                                     int32_t id, DDS_DynamicDataOptionalNode *hint = nullptr)
    {
        return DDS_DynamicDataOptionalMemberTree_assertChild(t, parent, hint, id, DDS_BOOLEAN_TRUE);
    }

private:
    std::vector<DDS_DynamicDataOptionalMemberTree *> trees_;
};

TEST_F(OptionalMemberTreeTest, RootIsEmptyAndAbsent)
{
    auto *t = make();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->root->memberId, -1);
    EXPECT_FALSE(t->root->present);
    EXPECT_EQ(t->root->firstChild, nullptr);
}

TEST_F(OptionalMemberTreeTest, ChildrenStayOrderedById)
{
    auto *t = make();
    DDS_DynamicDataOptionalNode *five = add(t, t->root, 5);
    add(t, t->root, 2);
    add(t, t->root, 9);
    EXPECT_EQ(ids(t->root->firstChild), (std::vector<int32_t>{2, 5, 9}));
    EXPECT_EQ(add(t, t->root, 5), five);
    EXPECT_EQ(ids(t->root->firstChild), (std::vector<int32_t>{2, 5, 9}));
    /* Hints: the parent puts the node first, a node puts it right after. */
    DDS_DynamicDataOptionalNode *sub = add(t, five, 10);
    add(t, five, 1, five);
    add(t, five, 11, sub);
    EXPECT_EQ(ids(five->firstChild), (std::vector<int32_t>{1, 10, 11}));
}

TEST_F(OptionalMemberTreeTest, FindSiblingGivesTheFirstNotBelow)
{
    auto *t = make();
    for (int32_t id : {2, 5, 9})
        add(t, t->root, id);
    const struct {
        int32_t id;
        int32_t found; /* -1: none */
    } cases[] = {{0, 2}, {2, 2}, {3, 5}, {9, 9}, {10, -1}};
    for (const auto &c : cases) {
        DDS_DynamicDataOptionalNode *n = DDS_DynamicDataOptionalMemberTree_find_sibling(t->root->firstChild, c.id);
        EXPECT_EQ(n != nullptr ? n->memberId : -1, c.found) << c.id;
    }
}

TEST_F(OptionalMemberTreeTest, RemovingAChildGivesThePreviousOrTheNewFirst)
{
    auto *t = make();
    DDS_DynamicDataOptionalNode *two = add(t, t->root, 2);
    DDS_DynamicDataOptionalNode *five = add(t, t->root, 5);
    add(t, five, 1);
    DDS_DynamicDataOptionalNode *nine = add(t, t->root, 9);
    EXPECT_EQ(DDS_DynamicDataOptionalMemberTree_remove_child(t, t->root, five), two);
    EXPECT_EQ(ids(t->root->firstChild), (std::vector<int32_t>{2, 9}));
    EXPECT_EQ(DDS_DynamicDataOptionalMemberTree_remove_child(t, t->root, two), nine);
    EXPECT_EQ(DDS_DynamicDataOptionalMemberTree_remove_child(t, t->root, two), nullptr) << "not a child any more";
    EXPECT_EQ(DDS_DynamicDataOptionalMemberTree_remove_child(t, t->root, nine), nullptr);
    EXPECT_EQ(t->root->firstChild, nullptr);
}

TEST_F(OptionalMemberTreeTest, ReleasedNodesAreReused)
{
    /* Room for the root and three nodes only: clearing must give them back. */
    auto *t = make(4, 4, 0);
    ASSERT_NE(t, nullptr);
    for (int round = 0; round < 3; ++round) {
        DDS_DynamicDataOptionalNode *a = add(t, t->root, 1);
        ASSERT_NE(a, nullptr) << round;
        ASSERT_NE(add(t, a, 2), nullptr);
        ASSERT_NE(add(t, t->root, 3), nullptr);
        DDS_DynamicDataOptionalMemberTree_clear_children(t, t->root);
        EXPECT_EQ(t->root->firstChild, nullptr);
    }
}

TEST_F(OptionalMemberTreeTest, CopyReproducesTheWholeTree)
{
    auto *t = make();
    DDS_DynamicDataOptionalNode *a = add(t, t->root, 3);
    add(t, a, 7);
    add(t, a, 8)->present = DDS_BOOLEAN_FALSE;
    add(t, t->root, 4);
    auto *other = make();
    add(other, other->root, 99);
    ASSERT_TRUE(DDS_DynamicDataOptionalMemberTree_copy(t->root, other, other->root));
    EXPECT_EQ(ids(other->root->firstChild), (std::vector<int32_t>{3, 4}));
    DDS_DynamicDataOptionalNode *copied = other->root->firstChild;
    EXPECT_NE(copied, a);
    EXPECT_EQ(ids(copied->firstChild), (std::vector<int32_t>{7, 8}));
    EXPECT_TRUE(copied->firstChild->present);
    EXPECT_FALSE(copied->firstChild->next->present);
}

TEST_F(OptionalMemberTreeTest, CopyFailureLeavesTheDestinationEmpty)
{
    auto *t = make();
    DDS_DynamicDataOptionalNode *a = add(t, t->root, 3);
    add(t, a, 7);
    add(t, t->root, 4);
    auto *small = make(2, 2, 0); /* the root and one node */
    ASSERT_NE(small, nullptr);
    TypeCodeLogCapture log;
    EXPECT_FALSE(DDS_DynamicDataOptionalMemberTree_copy(t->root, small, small->root));
    EXPECT_EQ(small->root->firstChild, nullptr);
    EXPECT_TRUE(log.contains("!create DDS_DynamicDataOptionalNode"));
    EXPECT_TRUE(log.contains("!create child"));
}

} // namespace
