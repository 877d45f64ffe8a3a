#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorQueueFixture.h"

namespace {

int CollatorQueueIndexTest_compareByVirtualSn(const PRESReaderQueueIndexSampleKey *left,
                                              const PRESReaderQueueIndexSampleKey *right)
{
    if (left->originalVirtualSequenceNumber.low != right->originalVirtualSequenceNumber.low) {
        return left->originalVirtualSequenceNumber.low < right->originalVirtualSequenceNumber.low ? -1 : 1;
    }
    return 0;
}

int CollatorQueueIndexTest_everything(const PRESReaderQueueIndexSampleKey *, const PRESReaderQueueIndexSampleKey *)
{
    return 0;
}

TEST(PRESCstReaderCollatorQueueIndex, StateChangesReachTheIndexesAndRemovedSamplesLeaveThem)
{
    CollatorHolder holder(CollatorFixture_property());
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    PRESReaderQueueIndex *index = PRESReaderQueueIndexManager_createIndex(
        collator->indexManager, "vsn", CollatorQueueIndexTest_compareByVirtualSn, CollatorQueueIndexTest_everything);
    ASSERT_NE(nullptr, index);
    PRESReaderQueueIndexSampleKey start;
    memset(&start, 0, sizeof(start));
    PRESReaderQueueIndexCondition *noWriters = PRESReaderQueueIndex_createCondition(
        index, &start, 0xFFFF, 0xFFFF, PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS);
    ASSERT_NE(nullptr, noWriters);
    collator->hasIndexes = QEL_TRUE;

    PRESCstReaderCollatorInstanceEntry *instance = holder.instance(1)->instanceEntry;
    instance->viewState = PRES_CST_READER_COLLATOR_VIEW_STATE_NEW;
    instance->instanceState = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
    PRESCstReaderCollatorRemoteWriterQueue writer;
    memset(&writer, 0, sizeof(writer));
    writer.writerGuid.objectId = 0x102;
    writer.alive = QEL_TRUE;
    writer.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
    ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, &writer));
    const QELNtpTime now = {10, 0};
    for (uint32_t sn = 1; sn <= 2; ++sn) {
        PRESCstReaderCollatorEntry *entry = CollatorQueueFixture_admit(collator, instance, &writer, now);
        ASSERT_NE(nullptr, entry);
        entry->firstSample.virtualSn.low = sn;
        ASSERT_TRUE(PRESCstReaderCollator_addEntryToIndexManager(collator->indexManager, entry));
    }
    ASSERT_EQ(2, index->sampleList.nodeCount);
    EXPECT_EQ(0, noWriters->matchCount);

    ASSERT_TRUE(PRESCstReaderCollator_removeRemoteWriterInstance(instance, collator, &writer, nullptr, &now, &now,
                                                                 nullptr, nullptr, nullptr));
    EXPECT_EQ(2, noWriters->matchCount);

    const PRESCstReaderCollatorKeyHash key = CollatorFixture_keyHash(1);
    EXPECT_TRUE(PRESCstReaderCollator_dropCollatorEntries(collator, nullptr, nullptr, nullptr, &key, 1, QEL_FALSE));
    EXPECT_EQ(1, index->sampleList.nodeCount);
    EXPECT_EQ(1, noWriters->matchCount);

    PRESCstReaderCollatorEntry *last = collator->entryListHead;
    ASSERT_NE(nullptr, last);
    last->expirationTime = now;
    PRESCstReaderCollator_pruneByInstance(collator, instance, &now, nullptr, 0);
    EXPECT_EQ(0, index->sampleList.nodeCount);
    EXPECT_EQ(0, noWriters->matchCount);
}

} // namespace
