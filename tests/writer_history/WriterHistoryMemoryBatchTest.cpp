#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "DriverFixture.h"
#include "WriterHistoryMemoryFixture.h"
#include "writer_history/WriterHistoryDriverBatchWrite.h"
#include "writer_history/WriterHistoryMemoryI.h"

/*
 * Batches through the driver into the in-memory history: groups stored as
 * one entry each, keep last cutting entries and groups, flushes putting the
 * batches into their session.
 */

namespace {

struct MemoryBatchDriver {
    HUVA_WriterHistory_Plugin *table = nullptr;
    PRESTypePlugin type = TestType::make();
    PRESWriterHistoryDriverProperty property;
    WriterHistoryTestClock clock;
    PRESWriterHistoryDriver *driver = nullptr;
    REDASequenceNumber firstAvailable = {0, 0}, lastAvailable = {0, 0}, firstNonReclaimable = {0, 0};
    int32_t sessionIndex = 0;
    std::vector<HUVA_WriterHistory_Sample *> flushed;

    MemoryBatchDriver()
    {
        memset(&clock, 0, sizeof(clock));
        clock.clock.getTime = WriterHistoryTestClock_getTime;
        clock.now = WriterHistoryTest_time(10);
        PRESWriterHistoryDriverProperty_initialize(&property);
        property.topicName = (char *)"Batches";
        property.typeName = (char *)"TestType";
        property.batchingEnabled = 1;
        property.batchMaxSamples = 8;
        property.initialBatches = 2;
        property.maxBatches = -1;
        property.sessionCount = 1;
        EXPECT_EQ(0, HUVA_WriterHistory_MemoryPlugin_create(&table));
    }
    ~MemoryBatchDriver()
    {
        returnLoans();
        PRESWriterHistoryDriver_delete(driver);
        table->destroy(table);
    }
    PRESWriterHistoryDriver *create()
    {
        MIGRtpsGuid guid = TestWriterGuid();
        driver = PRESWriterHistoryDriver_new(
            &firstAvailable, &lastAvailable, &firstNonReclaimable, &property, &guid, &guid, nullptr, nullptr, 0,
            nullptr, nullptr, &type, nullptr, PRES_WRITER_HISTORY_MEMORY_PLUGIN_NAME, table, 1, &sessionIndex,
            &clock.clock, &clock.clock, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
        return driver;
    }
    WriterHistoryMemory *history() const { return (WriterHistoryMemory *)driver->_whHnd; }
    QELBool write(int32_t key, int32_t *reason, int32_t kind = HUVA_WRITER_HISTORY_KIND_WRITE, int32_t priority = 0)
    {
        TestSample sample = {key, 0};
        HUVA_WriterHistory_InstanceHandle unset;
        memset(&unset, 0, sizeof(unset));
        unset.length = 16;
        QELBool flushNeeded = QEL_FALSE;
        return PRESWriterHistoryDriver_serializeSampleInBatch(driver, reason, nullptr, &flushNeeded, kind, nullptr,
                                                              nullptr, nullptr, nullptr, &sample, &unset, nullptr,
                                                              priority, 0, nullptr, nullptr);
    }
    QELBool flush(int32_t *reason)
    {
        HUVA_WriterHistory_Sample *samples[1] = {};
        int32_t indexes[1] = {};
        int32_t count = 0;
        QELBool ok = PRESWriterHistoryDriver_flush(driver, reason, samples, indexes, nullptr, nullptr, &count, QEL_TRUE,
                                                   nullptr);
        for (int32_t i = 0; i < count; ++i) {
            flushed.push_back(samples[i]);
        }
        return ok;
    }
    void returnLoans()
    {
        for (HUVA_WriterHistory_Sample *sample : flushed) {
            int32_t freed = 0;
            table->return_sample_loan(table, &freed, driver->_whHnd, sample, nullptr);
        }
        flushed.clear();
    }
    int32_t lastEntrySampleCount() const
    {
        const REDAInlineListNode *last = REDAInlineList_getLast(&history()->entryList);
        return last == nullptr ? -1 : WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(last)->sampleCount;
    }
};

TEST(WriterHistoryMemoryBatch, GroupsAreStoredAsOneEntryEach)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 1;
    ASSERT_NE(nullptr, fixture.create());
    int32_t reason = -1;
    for (int32_t key : {1, 1, 2}) {
        ASSERT_TRUE(fixture.write(key, &reason)) << reason;
    }
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    ASSERT_EQ(1u, fixture.flushed.size());
    HUVA_WriterHistory_Sample *batch = fixture.flushed[0];
    EXPECT_EQ(HUVA_WRITER_HISTORY_KIND_BATCH, batch->kind);
    EXPECT_EQ(1u, batch->historySn.low);
    EXPECT_EQ(2, batch->batchLastSnOffset);
    EXPECT_EQ(3, batch->batchSampleCount);
    EXPECT_EQ(3, fixture.history()->sampleCount);
    EXPECT_EQ(2, REDAInlineList_getSize(&fixture.history()->entryList)) << "one entry per group";
    EXPECT_EQ(4u, fixture.history()->nextSn.low);
}

TEST(WriterHistoryMemoryBatch, KeepLastCutsOlderEntriesAndTheGroupsFront)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 0;
    fixture.property.historyDepth = 3;
    ASSERT_NE(nullptr, fixture.create());
    int32_t reason = -1;
    ASSERT_TRUE(fixture.write(1, &reason));
    ASSERT_TRUE(fixture.write(1, &reason));
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    ASSERT_EQ(2, fixture.history()->sampleCount) << "the first batch stays loaned, as until it is sent";
    const REDASequenceNumber before = fixture.history()->nextSn;

    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    }
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    EXPECT_EQ(3, fixture.history()->sampleCount) << "the instance keeps its depth";
    EXPECT_EQ(1, REDAInlineList_getSize(&fixture.history()->entryList)) << "the older entry went";
    EXPECT_EQ(3, fixture.lastEntrySampleCount()) << "the group lost its first sample";
    EXPECT_EQ(before.low + 4, fixture.history()->nextSn.low) << "the dropped sample keeps its number";
    ASSERT_EQ(2u, fixture.flushed.size());
    EXPECT_EQ(3, fixture.flushed[1]->batchSampleCount) << "the dropped sample is invalidated in the batch";
}

TEST(WriterHistoryMemoryBatch, AFullHistoryCutsTheNewGroupBeforeAnUnacknowledgedEntry)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 0;
    fixture.property.historyDepth = 8;
    fixture.property.maxSamples = 4;
    fixture.property.dropAcknowledgedWhenFull = 1;
    ASSERT_NE(nullptr, fixture.create());
    int32_t reason = -1;
    ASSERT_TRUE(fixture.write(1, &reason));
    ASSERT_TRUE(fixture.write(1, &reason));
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    const REDASequenceNumber before = fixture.history()->nextSn;

    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(fixture.write(2, &reason)) << reason;
    }
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    EXPECT_EQ(4, fixture.history()->sampleCount);
    EXPECT_EQ(2, REDAInlineList_getSize(&fixture.history()->entryList)) << "the unacknowledged entry stays";
    EXPECT_EQ(2, fixture.lastEntrySampleCount()) << "the group gave up its two oldest samples";
    EXPECT_EQ(before.low + 4, fixture.history()->nextSn.low) << "the dropped samples keep their numbers";
    ASSERT_EQ(2u, fixture.flushed.size());
    EXPECT_EQ(2, fixture.flushed[1]->batchSampleCount) << "the dropped samples are invalidated in the batch";
}

TEST(WriterHistoryMemoryBatch, KeylessKeepLastKeepsTheNewestSamplesOfEveryBatch)
{
    MemoryBatchDriver fixture;
    TestType::keyKind() = PRES_TYPEPLUGIN_NO_KEY;
    PRESWriterHistoryDriver *driver = fixture.create();
    TestType::keyKind() = PRES_TYPEPLUGIN_USER_KEY;
    ASSERT_NE(nullptr, driver);
    int32_t reason = -1;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(fixture.write(0, &reason)) << reason;
        }
        ASSERT_TRUE(fixture.flush(&reason)) << reason;
        EXPECT_EQ(1, fixture.history()->sampleCount) << "depth 1";
        fixture.returnLoans();
    }
    EXPECT_EQ(13u, fixture.history()->nextSn.low);
}

TEST(WriterHistoryMemoryBatch, AGroupPastItsLifespanIsNotStored)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 1;
    fixture.property.lifespan = WriterHistoryTest_time(1);
    ASSERT_NE(nullptr, fixture.create());
    int32_t reason = -1;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    }
    fixture.clock.now = WriterHistoryTest_time(12);
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    EXPECT_EQ(0, fixture.history()->sampleCount);
    EXPECT_TRUE(fixture.flushed.empty()) << "a batch left without live samples is not sent";
}

TEST(WriterHistoryMemoryBatch, FlushOfAnEmptyBatchReportsNothing)
{
    MemoryBatchDriver fixture;
    ASSERT_NE(nullptr, fixture.create());
    HUVA_WriterHistory_Sample *batches[1] = {};
    int32_t index = 0;
    ASSERT_EQ(0, fixture.table->get_batch_in_progress(fixture.table, batches, fixture.driver->_whHnd, 1, &index, 1,
                                                      nullptr, 0, nullptr, nullptr));
    ASSERT_NE(nullptr, batches[0]);
    int32_t count = -1;
    HUVA_WriterHistory_Sample *out[1] = {};
    int32_t outIndexes[1] = {};
    EXPECT_EQ(0, fixture.table->flush_batch(fixture.table, &count, out, outIndexes, nullptr, nullptr,
                                            fixture.driver->_whHnd, 1, &index));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, fixture.history()->sessionManager->sessions[0].batchInProgress)
        << "the empty batch went back to the session manager";
}

TEST(WriterHistoryMemoryBatch, AnEndOfCoherentSetJoinsTheBatchAsTheHistorysMarker)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 1;
    ASSERT_NE(nullptr, fixture.create());
    int32_t reason = -1;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(PRESWriterHistoryDriver_beginCoherentChanges(fixture.driver));
        ASSERT_TRUE(fixture.write(1, &reason)) << reason;
        ASSERT_TRUE(fixture.write(2, &reason)) << reason;
        ASSERT_TRUE(fixture.write(0, &reason, HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET)) << reason;
        ASSERT_TRUE(fixture.flush(&reason)) << reason;
        ASSERT_EQ((size_t)round + 1, fixture.flushed.size());
        HUVA_WriterHistory_Sample *batch = fixture.flushed.back();
        const uint32_t first = 1u + 3u * (uint32_t)round;
        EXPECT_EQ(first, batch->historySn.low);
        EXPECT_EQ(3, batch->batchSampleCount) << "two writes and the marker";
        EXPECT_EQ(3, batch->entryCount);
        WriterHistoryMemory *history = fixture.history();
        const WriterHistoryMemoryEntry *marker = &history->endCoherentSetEntry;
        EXPECT_EQ(batch->virtualSamples[2], marker) << "round " << round;
        EXPECT_EQ(first + 2u, marker->sn.low);
        EXPECT_EQ(0, marker->removed);
        EXPECT_EQ(first + 3u, history->nextSn.low);
        EXPECT_EQ(0, history->inCoherentSet);
        EXPECT_EQ(marker, WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(
                              REDAInlineList_getLast(&history->entryList)))
            << "the single marker moved to the end of the history";
    }
}

TEST(WriterHistoryMemoryBatch, BatchesAfterTheEndOfACoherentSetBelongToNoSet)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 1;
    ASSERT_NE(nullptr, fixture.create());
    const REDASequenceNumber unknown = {-1, 0xFFFFFFFFu};
    int32_t reason = -1;
    ASSERT_TRUE(PRESWriterHistoryDriver_beginCoherentChanges(fixture.driver));
    ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    ASSERT_TRUE(fixture.write(2, &reason)) << reason;
    ASSERT_TRUE(fixture.write(0, &reason, HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET)) << reason;
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    ASSERT_TRUE(fixture.write(3, &reason)) << reason;
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    ASSERT_EQ(2u, fixture.flushed.size());
    EXPECT_EQ(0, REDASequenceNumber_compare(&fixture.flushed[0]->coherentSetSn, &fixture.flushed[0]->historySn))
        << "the set's batch carries the set's first SN";
    EXPECT_EQ(0, REDASequenceNumber_compare(&fixture.flushed[1]->coherentSetSn, &unknown))
        << "the batch after the end carries no set";
    EXPECT_EQ(0, fixture.history()->inCoherentSet);
}

TEST(WriterHistoryMemoryBatch, AnEndThatFailsLeavesTheSetOpen)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 1;
    ASSERT_NE(nullptr, fixture.create());
    const REDASequenceNumber unknown = {-1, 0xFFFFFFFFu};
    const REDASequenceNumber setStart = {0, 1};
    int32_t reason = -1;
    ASSERT_TRUE(PRESWriterHistoryDriver_beginCoherentChanges(fixture.driver));
    ASSERT_TRUE(fixture.write(1, &reason, HUVA_WRITER_HISTORY_KIND_WRITE, 5)) << reason;
    /* A lower priority than the open batch's asks for a flush first: the end is not taken. */
    EXPECT_FALSE(fixture.write(0, &reason, HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET));
    EXPECT_EQ(PRES_WRITER_HISTORY_DRIVER_REASON_FLUSH_NEEDED, reason);
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    ASSERT_TRUE(fixture.write(2, &reason)) << reason;
    ASSERT_TRUE(fixture.write(0, &reason, HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET)) << reason;
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    ASSERT_TRUE(fixture.write(3, &reason)) << reason;
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    ASSERT_EQ(3u, fixture.flushed.size());
    EXPECT_EQ(0, REDASequenceNumber_compare(&fixture.flushed[0]->coherentSetSn, &setStart));
    EXPECT_EQ(0, REDASequenceNumber_compare(&fixture.flushed[1]->coherentSetSn, &setStart))
        << "still inside the set after the failed end";
    EXPECT_EQ(0, REDASequenceNumber_compare(&fixture.flushed[2]->coherentSetSn, &unknown));
}

TEST(WriterHistoryMemoryBatch, SeveralEndsInOneGroupKeepTheLastAndEveryNumber)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 1;
    ASSERT_NE(nullptr, fixture.create());
    int32_t reason = -1;
    ASSERT_TRUE(PRESWriterHistoryDriver_beginCoherentChanges(fixture.driver));
    ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    ASSERT_TRUE(fixture.write(0, &reason, HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET)) << reason;
    ASSERT_TRUE(fixture.write(0, &reason, HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET)) << reason;
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    ASSERT_EQ(1u, fixture.flushed.size());
    HUVA_WriterHistory_Sample *batch = fixture.flushed[0];
    EXPECT_EQ(2, batch->batchLastSnOffset) << "the batch numbers three samples";
    EXPECT_EQ(2, batch->batchSampleCount) << "the write and the last end stay live";
    EXPECT_EQ(3u, fixture.history()->endCoherentSetEntry.sn.low);
    EXPECT_EQ(4u, fixture.history()->nextSn.low) << "the next sample cannot reuse a number of the batch";
}

TEST(WriterHistoryMemoryBatch, AnEmptyCoherentSetStoresNoMarkerGroup)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 1;
    ASSERT_NE(nullptr, fixture.create());
    ASSERT_TRUE(PRESWriterHistoryDriver_beginCoherentChanges(fixture.driver));
    HUVA_WriterHistory_Sample *batches[1] = {};
    int32_t index = 0;
    ASSERT_EQ(0, fixture.table->get_batch_in_progress(fixture.table, batches, fixture.driver->_whHnd, 1, &index, 1,
                                                      nullptr, 1, nullptr, nullptr));
    PRESWriterHistoryDriverBatchSampleGroup group;
    memset(&group, 0, sizeof(group));
    group.kind = HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET;
    group.sampleCount = 1;
    group.sessionCount = 1;
    group.sessionIds = &index;
    group.sampleInfo = &group.inlineSampleInfo;
    EXPECT_EQ(HUVA_WRITER_HISTORY_RETCODE_EMPTY_COHERENT_SET,
              fixture.table->add_batch_sample_group(fixture.table, &group, fixture.driver->_whHnd, nullptr, nullptr));
    EXPECT_EQ(1u, fixture.history()->nextSn.low);
    EXPECT_EQ(0, REDAInlineList_getSize(&fixture.history()->entryList));
    EXPECT_EQ(0, batches[0]->entryCount);
}

} // namespace

/*
 * A session holding its maximum of batches makes room for the next flush by
 * the keep settings: acknowledged batches go when they are kept, any batch
 * goes when unacknowledged ones may be replaced, else the history is full.
 */
TEST(WriterHistoryMemoryBatch, ASessionAtItsBatchLimitMakesRoomByTheKeepSettings)
{
    struct Case {
        const char *name;
        int32_t historyKind;
        int32_t dropAcknowledged;
        int32_t replaceUnacknowledged;
        bool acknowledgeFirst;
        bool flushed;
        int32_t reason; /* of a refused flush */
        int32_t samplesAfter;
    };
    const Case cases[] = {
        {"keep all, none acknowledged", 1, 0, 0, false, false, PRES_WRITER_HISTORY_DRIVER_REASON_HISTORY_FULL, 4},
        {"keep all, acknowledged kept", 1, 1, 0, true, true, 0, 4},
        {"keep all, acknowledged kept, none acknowledged", 1, 1, 0, false, false,
         PRES_WRITER_HISTORY_DRIVER_REASON_HISTORY_FULL, 4},
        {"keep last, replace unacknowledged", 0, 0, 1, false, true, 0, 4},
        {"keep last, none acknowledged of those kept, replace unacknowledged", 0, 1, 1, false, true, 0, 4},
        {"keep last, nothing replaceable", 0, 0, 0, false, false, PRES_WRITER_HISTORY_DRIVER_REASON_HISTORY_FULL, 4},
    };
    for (const Case &c : cases) {
        MemoryBatchDriver fixture;
        fixture.property.historyKind = c.historyKind;
        fixture.property.historyDepth = 8;
        fixture.property.maxBatches = 2;
        fixture.property.reliabilityKind = 2; /* sent batches wait for acknowledgements */
        fixture.property.dropAcknowledgedWhenFull = c.dropAcknowledged;
        ASSERT_NE(nullptr, fixture.create()) << c.name;
        /* The driver's property does not carry this plug-in setting. */
        fixture.history()->property.replaceUnacknowledgedSamples = c.replaceUnacknowledged;
        int32_t reason = -1;
        for (int batch = 0; batch < 2; ++batch) {
            ASSERT_TRUE(fixture.write(1, &reason)) << c.name << " " << reason;
            ASSERT_TRUE(fixture.write(2, &reason)) << c.name << " " << reason;
            ASSERT_TRUE(fixture.flush(&reason)) << c.name << " " << reason;
        }
        /* The batches were sent: their loans go back, they stay unacknowledged. */
        std::vector<REDASequenceNumber> sent;
        for (HUVA_WriterHistory_Sample *batch : fixture.flushed) {
            sent.push_back(batch->sn);
        }
        fixture.returnLoans();
        WriterHistoryMemory *history = fixture.history();
        ASSERT_EQ(4, history->sampleCount) << c.name;
        if (c.acknowledgeFirst) {
            int32_t freed = 0;
            /* The session numbers its batches: acknowledging the first batch, not the first samples. */
            REDASequenceNumber next = sent[0];
            REDASequenceNumber_plusplus(&next);
            ASSERT_EQ(0, fixture.table->change_first_non_reclaimable_sn(
                             fixture.table, &freed, nullptr, fixture.driver->_whHnd, 0, nullptr, 0, &next, nullptr))
                << c.name;
            ASSERT_EQ(2, history->nonReclaimableSampleCount) << c.name;
        }
        ASSERT_TRUE(fixture.write(3, &reason)) << c.name << " " << reason;
        ASSERT_TRUE(fixture.write(3, &reason)) << c.name << " " << reason;
        reason = -1;
        EXPECT_EQ(c.flushed, fixture.flush(&reason) == QEL_TRUE) << c.name;
        if (!c.flushed) {
            EXPECT_EQ(c.reason, reason) << c.name;
            continue;
        }
        EXPECT_EQ(c.samplesAfter, history->sampleCount) << c.name;
        EXPECT_EQ(2, history->sessionManager->sessions[0].sampleList.nodeCount) << c.name << ": at most two batches";
        ASSERT_EQ(1u, fixture.flushed.size()) << c.name;
        EXPECT_EQ(5u, fixture.flushed[0]->historySn.low) << c.name;
        const REDAInlineListNode *first = REDAInlineList_getFirst(&history->entryList);
        ASSERT_NE(nullptr, first) << c.name;
        EXPECT_EQ(3u, WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(first)->sn.low)
            << c.name << ": the oldest batch's entries went";
    }
}

/* Keep last cutting the front of an older, unacknowledged batch entry: the cut samples leave every count. */
TEST(WriterHistoryMemoryBatch, KeepLastCutsTheFrontOfAnOlderBatchAndKeepsTheCountsRight)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 0;
    fixture.property.historyDepth = 3;
    fixture.property.reliabilityKind = 2;
    ASSERT_NE(nullptr, fixture.create());
    int32_t reason = -1;
    for (int batch = 0; batch < 2; ++batch) {
        ASSERT_TRUE(fixture.write(1, &reason)) << reason;
        ASSERT_TRUE(fixture.write(1, &reason)) << reason;
        ASSERT_TRUE(fixture.flush(&reason)) << reason;
    }
    WriterHistoryMemory *history = fixture.history();
    EXPECT_EQ(3, history->sampleCount) << "depth 3";
    EXPECT_EQ(3, history->nonReclaimableSampleCount);
    ASSERT_EQ(2, REDAInlineList_getSize(&history->entryList)) << "the older entry is cut, not removed";
    const WriterHistoryMemoryEntry *older =
        WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(REDAInlineList_getFirst(&history->entryList));
    EXPECT_EQ(1, older->sampleCount);
    const WriterHistoryVirtualSampleInfo *kept = WriterHistoryMemoryListNode_record<WriterHistoryVirtualSampleInfo>(
        REDAInlineList_getFirst(&older->virtualSamples));
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(2u, kept->sn.low) << "the oldest sample went";
    ASSERT_EQ(2u, fixture.flushed.size());
    EXPECT_EQ(1, fixture.flushed[0]->batchSampleCount) << "the cut sample is invalidated in the sent batch";
    EXPECT_EQ(2, fixture.flushed[1]->batchSampleCount);

    REDASequenceNumber next = fixture.flushed[1]->sn;
    REDASequenceNumber_plusplus(&next);
    fixture.returnLoans();
    int32_t freed = 0;
    ASSERT_EQ(0, fixture.table->change_first_non_reclaimable_sn(fixture.table, &freed, nullptr, fixture.driver->_whHnd,
                                                                0, nullptr, 0, &next, nullptr));
    EXPECT_EQ(0, history->nonReclaimableSampleCount);
    EXPECT_EQ(0, history->sampleCount) << "acknowledged samples leave the history";
    EXPECT_EQ(0, REDAInlineList_getSize(&history->entryList));
}

/* Keep all with acknowledged samples kept: a full history cuts an acknowledged batch by just what the group needs. */
TEST(WriterHistoryMemoryBatch, AFullHistoryCutsAnAcknowledgedBatchByWhatTheGroupNeeds)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 1;
    fixture.property.maxSamples = 4;
    fixture.property.dropAcknowledgedWhenFull = 1;
    fixture.property.reliabilityKind = 2;
    ASSERT_NE(nullptr, fixture.create());
    int32_t reason = -1;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    }
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    HUVA_WriterHistory_Sample *first = fixture.flushed[0];
    REDASequenceNumber next = first->sn;
    REDASequenceNumber_plusplus(&next);
    int32_t freed = 0;
    ASSERT_EQ(0, fixture.table->change_first_non_reclaimable_sn(fixture.table, &freed, nullptr, fixture.driver->_whHnd,
                                                                0, nullptr, 0, &next, nullptr));
    WriterHistoryMemory *history = fixture.history();
    ASSERT_EQ(3, history->sampleCount) << "acknowledged samples are kept";
    ASSERT_EQ(0, history->nonReclaimableSampleCount);

    ASSERT_TRUE(fixture.write(2, &reason)) << reason;
    ASSERT_TRUE(fixture.write(2, &reason)) << reason;
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    EXPECT_EQ(4, history->sampleCount);
    EXPECT_EQ(2, history->nonReclaimableSampleCount);
    ASSERT_EQ(2, REDAInlineList_getSize(&history->entryList)) << "the acknowledged entry is cut, not removed";
    const WriterHistoryMemoryEntry *older =
        WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(REDAInlineList_getFirst(&history->entryList));
    EXPECT_EQ(2, older->sampleCount);
    EXPECT_EQ(2, first->batchSampleCount) << "the cut sample is invalidated in its batch";
    EXPECT_EQ(2, fixture.lastEntrySampleCount()) << "the new group is whole";
}

/* A batched sample's related epoch is a parameter of its sample info, before the info's sentinel (length 0). */
TEST(WriterHistoryMemoryBatch, ARelatedEpochIsCarriedInTheSampleInfo)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 1;
    ASSERT_NE(nullptr, fixture.create());
    HUVA_WriterHistory_RelatedIdentity related;
    memset(&related, 0, sizeof(related));
    related.relatedEpoch = {1, 2};
    TestSample sample = {3, 0};
    HUVA_WriterHistory_InstanceHandle unset;
    memset(&unset, 0, sizeof(unset));
    unset.length = 16;
    QELBool flushNeeded = QEL_FALSE;
    int32_t reason = -1;
    ASSERT_TRUE(PRESWriterHistoryDriver_serializeSampleInBatch(
        fixture.driver, &reason, nullptr, &flushNeeded, HUVA_WRITER_HISTORY_KIND_WRITE, nullptr, nullptr, nullptr,
        nullptr, &sample, &unset, nullptr, 0, 0, &related, nullptr))
        << reason;
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    ASSERT_EQ(1u, fixture.flushed.size());
    const HUVA_WriterHistory_Sample *batch = fixture.flushed[0];
    ASSERT_NE(nullptr, batch->batchSampleInfoData);
    const std::string info(batch->batchSampleInfoData[0].pointer, (size_t)batch->batchSampleInfoData[0].length);
    const bool little = (batch->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN) != 0;
    const std::string epoch = little ? std::string("\x20\x80\x08\x00\x01\x00\x00\x00\x02\x00\x00\x00"
                                                   "\x01\x00\x00\x00",
                                                   16)
                                     : std::string("\x80\x20\x00\x08\x00\x00\x00\x01\x00\x00\x00\x02"
                                                   "\x00\x01\x00\x00",
                                                   16);
    const size_t at = info.find(epoch);
    ASSERT_NE(std::string::npos, at) << "little endian " << little;
    EXPECT_EQ(info.size(), at + epoch.size()) << "the last parameter of the only sample's info";
}

/*
 * Samples of another original writer batched by this one: the history numbers
 * them in its own sequence, each keeps its original writer and number, and
 * the sample info carries that writer's info.
 */
TEST(WriterHistoryMemoryBatch, SamplesOfAnotherOriginalWriterKeepItsIdentity)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 1;
    ASSERT_NE(nullptr, fixture.create());
    const MIGRtpsGuid other = {{0x0A0A0A0Au, 0x0B0B0B0Bu, 0x0C0C0C0Cu}, 0x102u};
    HUVA_WriterHistory_InstanceHandle unset;
    memset(&unset, 0, sizeof(unset));
    unset.length = 16;
    int32_t reason = -1;
    for (uint32_t sn : {100u, 101u}) {
        HUVA_WriterHistory_OriginalWriterInfo original = {other, {0, sn}};
        TestSample sample = {1, (int32_t)sn};
        QELBool flushNeeded = QEL_FALSE;
        ASSERT_TRUE(PRESWriterHistoryDriver_serializeSampleInBatch(
            fixture.driver, &reason, nullptr, &flushNeeded, HUVA_WRITER_HISTORY_KIND_WRITE, nullptr, nullptr, &original,
            nullptr, &sample, &unset, nullptr, 0, 0, nullptr, nullptr))
            << reason;
    }
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    WriterHistoryMemory *history = fixture.history();
    ASSERT_EQ(1, REDAInlineList_getSize(&history->entryList));
    const WriterHistoryMemoryEntry *entry =
        WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(REDAInlineList_getFirst(&history->entryList));
    EXPECT_EQ(1u, entry->sn.low) << "numbered in the history's own sequence";
    EXPECT_EQ(3u, history->nextSn.low);
    uint32_t expected = 100;
    uint32_t own = 1;
    for (const REDAInlineListNode *node = REDAInlineList_getFirst(&entry->virtualSamples); node != nullptr;
         node = node->next, ++expected, ++own) {
        const WriterHistoryVirtualSampleInfo *info =
            WriterHistoryMemoryListNode_record<WriterHistoryVirtualSampleInfo>(node);
        EXPECT_EQ(0, memcmp(&info->virtualWriterGuid, &other, sizeof(other)));
        EXPECT_EQ(expected, info->virtualSn.low);
        EXPECT_EQ(own, info->sn.low);
    }
    EXPECT_EQ(102u, expected);
    ASSERT_EQ(1u, fixture.flushed.size());
    const HUVA_WriterHistory_Sample *batch = fixture.flushed[0];
    const std::string info(batch->batchSampleInfoData[0].pointer, (size_t)batch->batchSampleInfoData[0].length);
    const bool little = (batch->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN) != 0;
    const std::string parameter = little ? std::string("\x61\x00\x18\x00\x0A\x0A\x0A\x0A", 8)
                                         : std::string("\x00\x61\x00\x18\x0A\x0A\x0A\x0A", 8);
    size_t count = 0;
    for (size_t at = info.find(parameter); at != std::string::npos; at = info.find(parameter, at + 1)) {
        ++count;
    }
    EXPECT_EQ(2u, count) << "one original writer info per sample";
}
