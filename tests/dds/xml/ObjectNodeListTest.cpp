#include <gtest/gtest.h>

#include <vector>

#include "dds/xml/Object.h"

namespace object_node_list_test {

/* The list read both ways must give the same objects and flags, and every node must name the list. */
void expectList(DDS_XMLObjectNodeList *list, const std::vector<DDS_XMLObject *> &objects,
                const std::vector<int32_t> &flags)
{
    ASSERT_EQ((int32_t)objects.size(), REDAInlineList_getSize(list));
    size_t i = 0;
    for (REDAInlineListNode *at = REDAInlineList_getFirst(list); at != nullptr; at = at->next, ++i) {
        ASSERT_LT(i, objects.size());
        const DDS_XMLObjectNode *node = (const DDS_XMLObjectNode *)at;
        EXPECT_EQ(objects[i], node->object) << i;
        EXPECT_EQ(flags[i], node->flag) << i;
        EXPECT_EQ(list, at->list) << i;
    }
    EXPECT_EQ(objects.size(), i);
    REDAInlineListNode *at = REDAInlineList_getLast(list);
    for (size_t back = objects.size(); back > 0; --back) {
        ASSERT_NE(nullptr, at);
        EXPECT_EQ(objects[back - 1], ((const DDS_XMLObjectNode *)at)->object) << back;
        at = at->prev;
    }
    /* The first node's previous is the list's sentinel. */
    EXPECT_EQ(objects.empty() ? nullptr : &list->sentinel, at);
}

TEST(ObjectNodeList, AppendedObjectsFollowTheNodesAlreadyThereInOrderWithTheirFlags)
{
    DDS_XMLObject objects[40] = {};
    static const struct {
        int32_t before; /* nodes added one by one first, flag 1 */
        int32_t count;
        uint32_t flags;
    } cases[] = {{0, 0, 0u}, {0, 1, 1u}, {0, 3, 0x5u}, {2, 3, 0x2u}, {1, 32, 0x80000001u}, {3, 0, 0xFFu}};
    /* Twice: the second round runs on nodes the first round's lists gave back. */
    for (int round = 0; round < 2; ++round) {
        for (const auto &c : cases) {
            DDS_XMLObjectNodeList list;
            REDAInlineList_init(&list);
            std::vector<DDS_XMLObject *> expected;
            std::vector<int32_t> flags;
            for (int32_t i = 0; i < c.before; ++i) {
                DDS_XMLObjectNode *node = DDS_XMLObjectNode_new(&objects[i]);
                ASSERT_NE(nullptr, node);
                REDAInlineList_addNodeToBackEA(&list, &node->node);
                expected.push_back(&objects[i]);
                flags.push_back(1);
            }
            DDS_XMLObject *appended[32];
            for (int32_t i = 0; i < c.count; ++i) {
                appended[i] = &objects[c.before + i];
                expected.push_back(appended[i]);
                flags.push_back((int32_t)((c.flags >> i) & 1u));
            }
            ASSERT_TRUE(DDS_XMLObjectNodeList_appendObjects(&list, appended, c.count, c.flags));
            expectList(&list, expected, flags);
            /* A node added afterwards goes after the appended ones. */
            DDS_XMLObjectNode *tail = DDS_XMLObjectNode_new(&objects[39]);
            ASSERT_NE(nullptr, tail);
            REDAInlineList_addNodeToBackEA(&list, &tail->node);
            expected.push_back(&objects[39]);
            flags.push_back(1);
            expectList(&list, expected, flags);
            DDS_XMLObjectNodeList_finalize(&list);
            EXPECT_EQ(0, REDAInlineList_getSize(&list));
            EXPECT_EQ(nullptr, REDAInlineList_getFirst(&list));
            EXPECT_EQ(nullptr, REDAInlineList_getLast(&list));
        }
    }
}

/* A finalized list is empty and takes nodes again like a new one. */
TEST(ObjectNodeList, AFinalizedListIsReadyForNewNodes)
{
    DDS_XMLObject objects[3] = {};
    DDS_XMLObjectNodeList list;
    REDAInlineList_init(&list);
    DDS_XMLObject *all[] = {&objects[0], &objects[1], &objects[2]};
    ASSERT_TRUE(DDS_XMLObjectNodeList_appendObjects(&list, all, 3, 0x7u));
    DDS_XMLObjectNodeList_finalize(&list);
    DDS_XMLObjectNodeList_finalize(&list);
    ASSERT_TRUE(DDS_XMLObjectNodeList_appendObjects(&list, all + 1, 2, 0x1u));
    expectList(&list, {&objects[1], &objects[2]}, {1, 0});
    DDS_XMLObjectNodeList_finalize(&list);
}

} // namespace object_node_list_test
