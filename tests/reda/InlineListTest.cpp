#include <gtest/gtest.h>

#include <vector>

#include "reda/InlineList.h"

struct Item {
    REDAInlineListNode node;
    int value;
};

static std::vector<int> valuesOf(const REDAInlineList &list)
{
    std::vector<int> values;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&list); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        values.push_back(((Item *)node)->value);
    }
    return values;
}

TEST(InlineList, FrontAndBackInsertion)
{
    REDAInlineList list;
    REDAInlineList_init(&list);
    Item a = {{}, 1}, b = {{}, 2}, c = {{}, 3};
    REDAInlineList_addNodeToBackEA(&list, &a.node); /* empty list: same as the front */
    REDAInlineList_addNodeToFrontEA(&list, &b.node);
    REDAInlineList_addNodeToBackEA(&list, &c.node);
    EXPECT_EQ((std::vector<int>{2, 1, 3}), valuesOf(list));
    EXPECT_EQ(3, REDAInlineList_getSize(&list));
    EXPECT_EQ(&c.node, REDAInlineList_getLast(&list));
    EXPECT_EQ(&list, a.node.list);
    EXPECT_EQ(&list.sentinel, b.node.prev);
}

TEST(InlineList, RemoveFromEveryPosition)
{
    REDAInlineList list;
    REDAInlineList_init(&list);
    Item items[4] = {{{}, 0}, {{}, 1}, {{}, 2}, {{}, 3}};
    for (Item &item : items) {
        REDAInlineList_addNodeToBackEA(&list, &item.node);
    }
    REDAInlineList_removeNodeEA(&items[3].node); /* tail */
    EXPECT_EQ(&items[2].node, REDAInlineList_getLast(&list));
    REDAInlineList_removeNodeEA(&items[0].node); /* head */
    EXPECT_EQ(&items[1].node, REDAInlineList_getFirst(&list));
    EXPECT_EQ(&list.sentinel, items[1].node.prev);
    REDAInlineList_removeNodeEA(&items[1].node); /* middle of what is left */
    EXPECT_EQ((std::vector<int>{2}), valuesOf(list));
    EXPECT_EQ(nullptr, items[1].node.list);
    EXPECT_EQ(nullptr, items[1].node.next);
    EXPECT_EQ(nullptr, items[1].node.prev);
    REDAInlineList_removeNodeEA(&items[2].node); /* the only node */
    EXPECT_EQ(nullptr, REDAInlineList_getFirst(&list));
    EXPECT_EQ(nullptr, REDAInlineList_getLast(&list));
    EXPECT_EQ(0, REDAInlineList_getSize(&list));
    /* A list emptied this way takes nodes again. */
    REDAInlineList_addNodeToBackEA(&list, &items[0].node);
    EXPECT_EQ((std::vector<int>{0}), valuesOf(list));
}

TEST(InlineList, RemovingAnUnlinkedNodeChangesNothing)
{
    REDAInlineList list;
    REDAInlineList_init(&list);
    Item a = {{}, 1}, loose = {{}, 9};
    REDAInlineList_addNodeToFrontEA(&list, &a.node);
    REDAInlineList_removeNodeEA(&loose.node);
    EXPECT_EQ(1, REDAInlineList_getSize(&list));
}
