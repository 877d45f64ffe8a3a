#include <gtest/gtest.h>

#include <string.h>

#include "osapi/Heap.h"
#include "pres/readerqueue/GroupSampleList.h"

namespace {

/* Entries with their own state words; the run key names the reader. */
struct GroupEntry {
    PRESReaderQueueGroupNode node;
    int32_t sample;
    int32_t view = 1;
    int32_t instance = 1;
    GroupEntry(const GroupEntry &) = delete;
    GroupEntry &operator=(const GroupEntry &) = delete;
    GroupEntry(const void *reader, int32_t sampleState) : sample(sampleState)
    {
        memset(&node, 0, sizeof(node));
        node.runKey = reader;
        node.sampleState = &sample;
        node.viewState = &view;
        node.instanceState = &instance;
    }
};

const char GroupSampleTest_readerA = 'A';
const char GroupSampleTest_readerB = 'B';

TEST(PRESReaderQueueEntryList, CountsRunsOfOneReaderAsEntriesComeAndGo)
{
    PRESReaderQueueEntryList list;
    memset(&list, 0, sizeof(list));
    const void *a = &GroupSampleTest_readerA;
    const void *b = &GroupSampleTest_readerB;
    GroupEntry entries[] = {{a, 2}, {a, 2}, {b, 2}, {a, 2}};
    for (GroupEntry &entry : entries) {
        PRESReaderQueueEntryList_add(&list, &entry.node);
    }
    EXPECT_EQ(3, list.runCount);
    EXPECT_EQ(4, REDAInlineList_getSize(&list.notReadEntries));
    PRESReaderQueueEntryList_remove(&list, &entries[2].node);
    EXPECT_EQ(1, list.runCount);
    EXPECT_EQ(3, REDAInlineList_getSize(&list.entries));

    PRESReaderQueueEntryList other;
    memset(&other, 0, sizeof(other));
    GroupEntry aba[] = {{a, 1}, {b, 1}, {a, 1}};
    for (GroupEntry &entry : aba) {
        PRESReaderQueueEntryList_add(&other, &entry.node);
    }
    EXPECT_EQ(3, other.runCount);
    PRESReaderQueueEntryList_remove(&other, &aba[0].node);
    EXPECT_EQ(2, other.runCount);
    PRESReaderQueueEntryList_remove(&other, &aba[2].node);
    PRESReaderQueueEntryList_remove(&other, &aba[1].node);
    EXPECT_EQ(0, other.runCount);
}

TEST(PRESPsReaderQueueGroupSampleIterator, WalksMatchingEntriesAndStepsOffRemovedOnes)
{
    PRESReaderQueueEntryList list;
    memset(&list, 0, sizeof(list));
    const void *a = &GroupSampleTest_readerA;
    /* read, not read, read, not read */
    GroupEntry entries[] = {{a, 1}, {a, 2}, {a, 1}, {a, 2}};
    entries[3].view = 2;
    for (GroupEntry &entry : entries) {
        PRESReaderQueueEntryList_add(&list, &entry.node);
    }
    PRESPsReaderQueueGroupSampleIterator *iterator = PRESPsReaderQueueGroupSampleIterator_new();
    ASSERT_NE(nullptr, iterator);
    iterator->list = &list;
    REDAInlineList_addNodeToBackEA(&list.iterators, &iterator->node);
    /* Not-read only, from the first (read) entry: along the not-read entries. */
    iterator->current = &entries[0].node;
    PRESPsReaderQueueGroupSampleIterator_findMatching(iterator, 2, 3, 7);
    EXPECT_EQ(&entries[1].node, iterator->current);
    PRESPsReaderQueueGroupSampleIterator_next(iterator, 2, 3, 7);
    EXPECT_EQ(&entries[3].node, iterator->current);
    PRESPsReaderQueueGroupSampleIterator_next(iterator, 2, 3, 7);
    EXPECT_EQ(nullptr, iterator->current);
    /* A read entry that is not the first: along all entries. */
    iterator->current = &entries[2].node;
    PRESPsReaderQueueGroupSampleIterator_next(iterator, 2, 3, 7);
    EXPECT_EQ(&entries[3].node, iterator->current);
    /* The view mask excludes NOT_NEW. */
    iterator->current = &entries[0].node;
    PRESPsReaderQueueGroupSampleIterator_next(iterator, 3, 1, 7);
    EXPECT_EQ(&entries[1].node, iterator->current);
    PRESPsReaderQueueGroupSampleIterator_next(iterator, 3, 1, 7);
    EXPECT_EQ(&entries[2].node, iterator->current);
    PRESPsReaderQueueGroupSampleIterator_next(iterator, 3, 1, 7);
    EXPECT_EQ(nullptr, iterator->current);
    /* Removing the node under the iterator moves it on, or to the end. */
    iterator->current = &entries[2].node;
    PRESReaderQueueEntryList_remove(&list, &entries[2].node);
    EXPECT_EQ(&entries[3].node, iterator->current);
    PRESReaderQueueEntryList_remove(&list, &entries[3].node);
    EXPECT_EQ(nullptr, iterator->current);
    REDAInlineList_removeNodeEA(&iterator->node);
    QELOsapiHeap_freeStructure(iterator);
}

TEST(PRESReaderQueueEntryList, WorkersKeepTheirOwnPlaceAndEveryRemovalKeepsThemValid)
{
    PRESReaderQueueEntryList list;
    memset(&list, 0, sizeof(list));
    const void *a = &GroupSampleTest_readerA;
    const void *b = &GroupSampleTest_readerB;
    /* read, not read, not read, not read */
    GroupEntry entries[] = {{a, 1}, {b, 2}, {a, 2}, {b, 2}};
    for (GroupEntry &entry : entries) {
        PRESReaderQueueEntryList_add(&list, &entry.node);
    }
    int workers[2];
    PRESPsReaderQueueGroupSampleIterator *first = PRESReaderQueueEntryList_getWorkerIterator(&list, &workers[0]);
    PRESPsReaderQueueGroupSampleIterator *second = PRESReaderQueueEntryList_getWorkerIterator(&list, &workers[1]);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(first, second);
    EXPECT_EQ(first, PRESReaderQueueEntryList_getWorkerIterator(&list, &workers[0]));
    /* Any state: the first entry; NOT_READ only: the first not-read one. */
    PRESPsReaderQueueGroupSampleIterator_seek(first, 3, 3, 7);
    EXPECT_EQ(&entries[0].node, first->current);
    PRESPsReaderQueueGroupSampleIterator_seek(second, 2, 3, 7);
    EXPECT_EQ(&entries[1].node, second->current);
    /* A node taken out without naming its list leaves no iterator or not-read link behind. */
    PRESReaderQueueEntryList_removeNode(&entries[1].node);
    EXPECT_EQ(&entries[2].node, second->current);
    EXPECT_EQ(nullptr, entries[1].node.node.list);
    EXPECT_EQ(nullptr, entries[1].node.notReadNode.list);
    EXPECT_EQ(2, REDAInlineList_getSize(&list.notReadEntries));
    EXPECT_EQ(2, list.runCount);                           /* a, a, b: two runs once the b between the a entries left */
    PRESReaderQueueEntryList_removeNode(&entries[1].node); /* no longer listed: nothing happens */
    EXPECT_EQ(3, REDAInlineList_getSize(&list.entries));
    /* Nothing matching: no current node. */
    PRESPsReaderQueueGroupSampleIterator_seek(first, 2, 3, 0);
    EXPECT_EQ(nullptr, first->current);
    PRESReaderQueueEntryList_deleteIterators(&list);
    EXPECT_EQ(nullptr, REDAInlineList_getFirst(&list.iterators));
}

TEST(PRESReaderQueue, ConditionStateMaskHasABitPerHeldStateCombination)
{
    const struct {
        int32_t read, notRead, view, instance, stream;
        uint32_t mask;
    } cases[] = {
        {0, 0, 1, 1, 1, 0x000000u}, {1, 0, 1, 1, 1, 0x000001u}, {0, 1, 1, 1, 1, 0x000002u}, {1, 1, 2, 1, 1, 0x00000Cu},
        {1, 0, 1, 2, 1, 0x000010u}, {0, 1, 2, 4, 1, 0x000800u}, {1, 1, 1, 1, 2, 0x003000u}, {5, 5, 3, 1, 1, 0x000000u},
        {5, 5, 1, 3, 1, 0x000000u}, {5, 5, 1, 1, 0, 0x000000u},
    };
    for (const auto &row : cases) {
        EXPECT_EQ(row.mask,
                  PRESReaderQueue_getConditionStateMask(row.read, row.notRead, row.view, row.instance, row.stream))
            << row.read << row.notRead << row.view << row.instance << row.stream;
    }
}

} // namespace
