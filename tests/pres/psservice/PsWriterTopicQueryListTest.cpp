#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pres/psservice/PsWriterTopicQuery.h"

namespace {

/* Lists of numbered nodes; a list reads back as the numbers front to back. */
struct PsTqNodes {
    REDAInlineListNode nodes[8] = {};
    REDAInlineList a = {}, b = {};
    int32_t number(const REDAInlineListNode *node) const { return node == nullptr ? -1 : (int32_t)(node - nodes); }
    void fill(REDAInlineList *list, std::vector<int32_t> numbers)
    {
        for (int32_t n : numbers) {
            REDAInlineList_addNodeToBackEA(list, &nodes[n]);
        }
    }
    /* The numbers front to back, checking the back links, the tail and the size on the way. */
    std::vector<int32_t> read(const REDAInlineList *list) const
    {
        std::vector<int32_t> out;
        const REDAInlineListNode *previous = &list->sentinel;
        for (const REDAInlineListNode *node = REDAInlineList_getFirst(list); node != nullptr; node = node->next) {
            EXPECT_EQ(previous, node->prev);
            EXPECT_EQ(list, node->list);
            out.push_back(number(node));
            previous = node;
        }
        EXPECT_EQ(out.empty() ? nullptr : previous, list->tail);
        EXPECT_EQ((int32_t)out.size(), list->size);
        return out;
    }
};

using Numbers = std::vector<int32_t>;

TEST(PsWriterTopicQueryListTest, MovingTheFirstNodesTakesAtMostNAndNamesTheFirstLeft)
{
    const struct {
        int32_t n;
        Numbers source, target;
        int32_t firstLeft;
    } cases[] = {
        {0, {0, 1, 2}, {}, 0},
        {2, {0, 1, 2}, {0, 1}, 2},
        {3, {1, 2}, {0, 1, 2}, -1}, /* n above the size: all moved */
        {9, {}, {7}, -1},
    };
    for (const auto &c : cases) {
        PsTqNodes t;
        t.fill(&t.a, {7});
        t.fill(&t.b, c.source);
        const Numbers before = t.read(&t.a);
        REDAInlineListNode *left = PRESTopicQueryList_moveFirstNodesToBack(&t.a, &t.b, c.n);
        EXPECT_EQ(c.firstLeft, t.number(left)) << c.n;
        Numbers expected = before;
        for (size_t i = 0; i < c.source.size() && (int32_t)i < c.n; ++i) {
            expected.push_back(c.source[i]);
        }
        EXPECT_EQ(expected, t.read(&t.a)) << c.n;
        Numbers rest(c.source.begin() + std::min<size_t>(c.source.size(), (size_t)c.n), c.source.end());
        EXPECT_EQ(rest, t.read(&t.b)) << c.n;
    }
}

TEST(PsWriterTopicQueryListTest, MovingOneNodeReturnsItsSuccessorAndAppendsIt)
{
    PsTqNodes t;
    t.fill(&t.a, {5});
    t.fill(&t.b, {1, 2, 3});
    EXPECT_EQ(3, t.number(PRESTopicQueryList_moveNodeToBack(&t.a, &t.b, &t.nodes[2])));
    EXPECT_EQ(-1, t.number(PRESTopicQueryList_moveNodeToBack(&t.a, &t.b, &t.nodes[3])));
    EXPECT_EQ((Numbers{5, 2, 3}), t.read(&t.a));
    EXPECT_EQ((Numbers{1}), t.read(&t.b));
    /* The only node: the source is left with no first node, no tail and size 0. */
    EXPECT_EQ(-1, t.number(PRESTopicQueryList_moveNodeToBack(&t.a, &t.b, &t.nodes[1])));
    EXPECT_EQ(nullptr, REDAInlineList_getFirst(&t.b));
    EXPECT_EQ((Numbers{}), t.read(&t.b));
    EXPECT_EQ((Numbers{5, 2, 3, 1}), t.read(&t.a));
}

TEST(PsWriterTopicQueryListTest, MovingAllToTheFrontReversesThemAheadOfTheTargetsOwn)
{
    PsTqNodes t;
    t.fill(&t.a, {6, 7});
    t.fill(&t.b, {1, 2, 3});
    EXPECT_EQ(nullptr, PRESTopicQueryList_moveAllToFront(&t.a, &t.b));
    EXPECT_EQ((Numbers{3, 2, 1, 6, 7}), t.read(&t.a));
    EXPECT_EQ((Numbers{}), t.read(&t.b));
    /* Into an empty list: the moved node is first and tail. */
    PsTqNodes u;
    u.fill(&u.b, {4});
    PRESTopicQueryList_moveAllToFront(&u.a, &u.b);
    EXPECT_EQ((Numbers{4}), u.read(&u.a));
}

TEST(PsWriterTopicQueryListTest, SteppingBackBorrowsFromTheHighWord)
{
    const struct {
        REDASequenceNumber from, to;
    } cases[] = {
        {{1, 0}, {0, 0xFFFFFFFFu}},
        {{0, 5}, {0, 4}},
        {{0, 1}, {0, 0}},
        {{0, 0}, {-1, 0xFFFFFFFFu}},
    };
    for (const auto &c : cases) {
        PRESWriterHistoryQueryIterator iterator = {};
        iterator.currentSn = c.from;
        PRESTopicQueryIterator_stepBack(&iterator);
        EXPECT_EQ(c.to.high, iterator.currentSn.high) << c.from.high << "," << c.from.low;
        EXPECT_EQ(c.to.low, iterator.currentSn.low) << c.from.high << "," << c.from.low;
    }
}

} // namespace
