#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <list>
#include <random>
#include <vector>

#include "reda/InlineList.h"

/*
 * Seeded model test of the intrusive list: two lists and a pool of records
 * that move between them, compared with two std::lists after every step.
 */

namespace inlinelistmodel {

struct Item {
    REDAInlineListNode node;
    int id;
};

constexpr int LISTS = 2;
constexpr int ITEMS = 40;

class InlineListModel {
public:
    explicit InlineListModel(uint32_t seed) : random_(seed)
    {
        for (REDAInlineList &list : lists_) {
            REDAInlineList_init(&list);
        }
        for (int i = 0; i < ITEMS; ++i) {
            items_[i].node = {};
            items_[i].id = i;
            on_[i] = -1;
        }
    }

    void run(int steps)
    {
        for (int step = 0; step < steps && !::testing::Test::HasFatalFailure(); ++step) {
            SCOPED_TRACE(::testing::Message() << "step " << step);
            const uint32_t op = random_() % 100;
            Item &item = items_[random_() % ITEMS];
            const int target = (int)(random_() % LISTS);
            if (op < 30) {
                unlinkIfListed(item);
                REDAInlineList_addNodeToFrontEA(&lists_[target], &item.node);
                model_[target].push_front(item.id);
                on_[item.id] = target;
            } else if (op < 60) {
                unlinkIfListed(item);
                REDAInlineList_addNodeToBackEA(&lists_[target], &item.node);
                model_[target].push_back(item.id);
                on_[item.id] = target;
            } else if (op < 85) {
                /* Also a record on no list: nothing changes. */
                REDAInlineList_removeNodeEA(&item.node);
                if (on_[item.id] >= 0) {
                    model_[on_[item.id]].remove(item.id);
                    on_[item.id] = -1;
                }
                EXPECT_EQ(nullptr, item.node.list);
                EXPECT_EQ(nullptr, item.node.next);
                EXPECT_EQ(nullptr, item.node.prev);
            } else {
                removeDuringWalk(target);
            }
            for (int l = 0; l < LISTS; ++l) {
                check(l);
            }
        }
    }

private:
    void unlinkIfListed(Item &item)
    {
        if (on_[item.id] >= 0) {
            REDAInlineList_removeNodeEA(&item.node);
            model_[on_[item.id]].remove(item.id);
            on_[item.id] = -1;
        }
    }

    /* A walk that unlinks some of the records it passes, taking the next one first. */
    void removeDuringWalk(int l)
    {
        std::vector<int> seen;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&lists_[l]); node != nullptr;) {
            REDAInlineListNode *next = REDAInlineListNode_getNext(node);
            const int id = ((Item *)node)->id;
            seen.push_back(id);
            if (random_() % 3 == 0) {
                REDAInlineList_removeNodeEA(node);
                on_[id] = -1;
            }
            node = next;
        }
        EXPECT_EQ(std::vector<int>(model_[l].begin(), model_[l].end()), seen) << "the walk saw every record";
        model_[l].remove_if([this](int id) { return on_[id] < 0; });
    }

    void check(int l)
    {
        const REDAInlineList &list = lists_[l];
        const std::list<int> &model = model_[l];
        ASSERT_EQ((int32_t)model.size(), REDAInlineList_getSize(&list));
        EXPECT_EQ(nullptr, list.userData);
        std::vector<int> forward;
        const REDAInlineListNode *previous = &list.sentinel;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&list); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            ASSERT_LE(forward.size(), model.size()) << "a cycle or a record of another list";
            ASSERT_EQ(&list, node->list);
            ASSERT_EQ(previous, node->prev);
            forward.push_back(((Item *)node)->id);
            previous = node;
        }
        ASSERT_EQ(std::vector<int>(model.begin(), model.end()), forward);
        if (model.empty()) {
            EXPECT_EQ(nullptr, REDAInlineList_getLast(&list));
            EXPECT_EQ(nullptr, REDAInlineList_getFirst(&list));
        } else {
            ASSERT_EQ(previous, REDAInlineList_getLast(&list));
            /* Backward from the tail along prev reaches the sentinel through every record. */
            std::vector<int> backward;
            for (const REDAInlineListNode *node = REDAInlineList_getLast(&list); node != &list.sentinel;
                 node = node->prev) {
                ASSERT_NE(nullptr, node);
                ASSERT_LE(backward.size(), model.size());
                backward.push_back(((const Item *)node)->id);
            }
            ASSERT_EQ(std::vector<int>(model.rbegin(), model.rend()), backward);
        }
    }

    std::mt19937 random_;
    REDAInlineList lists_[LISTS];
    std::list<int> model_[LISTS];
    Item items_[ITEMS];
    int on_[ITEMS]; /* the list each record is on, -1 for none */
};

} // namespace inlinelistmodel

TEST(InlineListModel, RandomOperationsOnTwoListsMatchStdList)
{
    for (uint32_t seed = 31; seed < 35; ++seed) {
        inlinelistmodel::InlineListModel model(seed);
        model.run(3000);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}
