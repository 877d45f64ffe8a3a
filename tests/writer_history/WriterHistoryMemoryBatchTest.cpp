#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "DriverFixture.h"
#include "ManagerFixture.h"
#include "WriterHistoryMemoryFixture.h"
#include "WriterHistoryMemoryInvariants.h"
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
    std::vector<QELEncapsulationInfo> encapsulations; /* none: the default one */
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
            &clock.clock, &clock.clock, (int32_t)encapsulations.size(),
            encapsulations.empty() ? nullptr : encapsulations.data(), nullptr, nullptr, nullptr, nullptr);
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

/* A long-running batching writer's numbers reach 2^32 inside a batch: the low word wraps between its samples. */
TEST(WriterHistoryMemoryBatch, ABatchAcrossTheLowWordsWrapIsFlushedWithItsOffset)
{
    MemoryBatchDriver fixture;
    fixture.property.initialSn = {0, 0xFFFFFFFEu};
    ASSERT_NE(nullptr, fixture.create());
    int32_t reason = -1;
    for (int32_t key : {1, 2, 3}) {
        ASSERT_TRUE(fixture.write(key, &reason)) << reason;
    }
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    ASSERT_EQ(1u, fixture.flushed.size());
    const HUVA_WriterHistory_Sample *batch = fixture.flushed[0];
    EXPECT_EQ(0, batch->historySn.high);
    EXPECT_EQ(0xFFFFFFFEu, batch->historySn.low);
    EXPECT_EQ(2, batch->batchLastSnOffset) << "2^32 - 2 to 2^32";
    EXPECT_EQ(3, batch->batchSampleCount);

    /* The writer goes on past the wrap. */
    ASSERT_TRUE(fixture.write(4, &reason)) << reason;
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    ASSERT_EQ(2u, fixture.flushed.size());
    EXPECT_EQ(1, fixture.flushed[1]->historySn.high);
    EXPECT_EQ(1u, fixture.flushed[1]->historySn.low);
    EXPECT_EQ(0, fixture.flushed[1]->batchLastSnOffset);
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

/*
 * What the protocol writer heartbeats as its first SNs after the history let batches go: the session's first batch
 * and the history's number of that batch's first sample, not the number of batches the session counted.
 */
TEST(WriterHistoryMemoryBatch, TheFirstAvailableSnsOfASessionNameItsFirstBatchAndItsFirstSample)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 0;
    fixture.property.historyDepth = 2;
    fixture.property.reliabilityKind = 2; /* the session keeps its batches until they are acknowledged */
    ASSERT_NE(nullptr, fixture.create());
    int32_t reason = -1;
    REDASequenceNumber first = {0, 0}, second = {0, 0};
    const QELNtpTime now = fixture.clock.now;
    ASSERT_FALSE(PRESWriterHistoryDriver_pruneExpiredEntries(fixture.driver, &first, &second, 0, &now, nullptr));
    EXPECT_EQ(1u, first.low) << "empty: the next batch";
    EXPECT_EQ(1u, second.low) << "empty: the next sample";
    /* Batches 1 (samples 1-4), 2 (5-8) and 3 (9-12) of one instance: keep last lets the first two go. */
    for (uint32_t batch = 1; batch <= 3; ++batch) {
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(fixture.write(1, &reason)) << reason;
        }
        ASSERT_TRUE(fixture.flush(&reason)) << reason;
        fixture.returnLoans();
        ASSERT_FALSE(PRESWriterHistoryDriver_pruneExpiredEntries(fixture.driver, &first, &second, 0, &now, nullptr));
        EXPECT_EQ(batch, first.low) << "batch " << batch;
        EXPECT_EQ(4 * batch - 3, second.low) << "batch " << batch << ": its first sample, cut by keep last or not";
    }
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

/* A batched unregister, dispose or both leave the instance in the state and the list their kind asks for. */
TEST(WriterHistoryMemoryBatch, ABatchedInstanceChangeSetsTheInstanceState)
{
    struct Case {
        const char *name;
        int32_t kind;
        int32_t registered;
        int32_t disposed;
        int32_t alive, disposedList, unregisteredList; /* instances in each list after the flush */
    };
    const Case cases[] = {
        {"unregister", HUVA_WRITER_HISTORY_KIND_UNREGISTER, 0, 0, 0, 0, 1},
        {"dispose", HUVA_WRITER_HISTORY_KIND_DISPOSE, 1, 1, 0, 1, 0},
        {"dispose and unregister", HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER, 0, 1, 0, 0, 1},
    };
    for (const Case &c : cases) {
        MemoryBatchDriver fixture;
        fixture.property.historyKind = 1;
        ASSERT_NE(nullptr, fixture.create()) << c.name;
        int32_t reason = -1;
        ASSERT_TRUE(fixture.write(1, &reason)) << c.name << " " << reason;
        ASSERT_TRUE(fixture.write(1, &reason, c.kind)) << c.name << " " << reason;
        ASSERT_TRUE(fixture.flush(&reason)) << c.name << " " << reason;
        WriterHistoryMemory *history = fixture.history();
        ASSERT_EQ(1, history->instanceCount) << c.name << ": its samples keep the instance";
        EXPECT_EQ(2, history->sampleCount) << c.name;
        EXPECT_EQ(c.alive, REDAInlineList_getSize(&history->aliveInstanceList)) << c.name;
        EXPECT_EQ(c.disposedList, REDAInlineList_getSize(&history->disposedInstanceList)) << c.name;
        EXPECT_EQ(c.unregisteredList, REDAInlineList_getSize(&history->unregisteredInstanceList)) << c.name;
        const REDAInlineListNode *last = REDAInlineList_getLast(&history->entryList);
        ASSERT_NE(nullptr, last) << c.name;
        const WriterHistoryMemoryInstance *instance =
            WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(last)->instance;
        ASSERT_NE(nullptr, instance) << c.name;
        EXPECT_EQ(c.registered, instance->base.registered) << c.name;
        EXPECT_EQ(c.disposed, instance->base.disposed) << c.name;
    }
}

/*
 * A group refused by a full history stores none of its samples and takes no number (its instance stays
 * registered: the batched write registered it before the group closed).
 */
TEST(WriterHistoryMemoryBatch, AGroupRefusedByAFullHistoryStoresNothing)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 1;
    fixture.property.maxSamples = 2;
    fixture.property.reliabilityKind = 2; /* sent batches wait for acknowledgements */
    ASSERT_NE(nullptr, fixture.create());
    int32_t reason = -1;
    ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    fixture.returnLoans();
    WriterHistoryMemory *history = fixture.history();
    ASSERT_EQ(2, history->sampleCount);
    const REDASequenceNumber before = history->nextSn;

    ASSERT_TRUE(fixture.write(2, &reason)) << reason;
    reason = -1;
    EXPECT_FALSE(fixture.flush(&reason));
    EXPECT_EQ(PRES_WRITER_HISTORY_DRIVER_REASON_HISTORY_FULL, reason);
    EXPECT_EQ(2, history->sampleCount);
    EXPECT_EQ(2, history->nonReclaimableSampleCount);
    EXPECT_EQ(1, REDAInlineList_getSize(&history->entryList));
    EXPECT_EQ(before.low, history->nextSn.low);
}

/*
 * A group its instance has no room for yet, with a virtual writer list: the refusal leaves nothing of the group
 * behind, in the list neither, so that the same group, tried again once its instance has room, is stored.
 */
TEST(WriterHistoryMemoryBatch, AGroupRefusedByItsInstanceLimitIsStoredOnceThereIsRoom)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 1;
    fixture.property.maxSamplesPerInstance = 2;
    fixture.property.reliabilityKind = 2;
    fixture.property.keepVirtualWriters = 1;
    fixture.property.maxRemoteReaders = -1;
    fixture.property.initialVirtualWriters = 2;
    fixture.property.maxVirtualWriters = -1;
    ASSERT_NE(nullptr, fixture.create());
    WriterHistoryMemory *history = fixture.history();
    ASSERT_NE(nullptr, history->virtualWriterList);
    int32_t reason = -1;
    ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    REDASequenceNumber next = fixture.flushed[0]->sn;
    REDASequenceNumber_plusplus(&next);
    fixture.returnLoans();
    const REDASequenceNumber before = history->nextSn;

    ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        reason = -1;
        EXPECT_FALSE(fixture.flush(&reason));
        EXPECT_EQ(PRES_WRITER_HISTORY_DRIVER_REASON_INSTANCE_HISTORY_FULL, reason);
        EXPECT_EQ(2, history->sampleCount);
        EXPECT_EQ(before.low, history->nextSn.low);
        EXPECT_EQ("", WriterHistoryMemory_disagreement(fixture.table, fixture.driver->_whHnd));
    }

    int32_t freed = 0;
    ASSERT_EQ(0, fixture.table->change_first_non_reclaimable_sn(fixture.table, &freed, nullptr, fixture.driver->_whHnd,
                                                                0, nullptr, 0, &next, nullptr));
    ASSERT_EQ(0, history->sampleCount);
    reason = -1;
    EXPECT_TRUE(fixture.flush(&reason)) << reason;
    EXPECT_EQ(1, history->sampleCount);
    EXPECT_EQ(1, fixture.lastEntrySampleCount());
    EXPECT_EQ("", WriterHistoryMemory_disagreement(fixture.table, fixture.driver->_whHnd));
}

/*
 * A session whose readers send no positive acknowledgements keeps each flushed batch for the keep duration;
 * keep-duration pruning releases each batch's samples once its own time is over, the older batch first.
 */
TEST(WriterHistoryMemoryBatch, BatchesOfASessionWithoutPositiveAcksAreKeptForTheKeepDuration)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 1;
    fixture.property.reliabilityKind = 2;
    fixture.property.minSampleKeepDuration = WriterHistoryTest_time(1);
    fixture.property.maxSampleKeepDuration = WriterHistoryTest_time(1);
    ASSERT_NE(nullptr, fixture.create());
    ASSERT_EQ(0, fixture.table->set_sample_keep_duration_mode(fixture.table, fixture.driver->_whHnd, 1,
                                                              &fixture.sessionIndex, 1, 0));
    WriterHistoryMemory *history = fixture.history();
    int32_t reason = -1;
    ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    fixture.clock.now = WriterHistoryTest_time(10, WRITERHISTORY_TEST_HALF_SECOND);
    ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    ASSERT_EQ(2u, fixture.flushed.size());
    fixture.returnLoans();
    ASSERT_EQ(2, history->sampleCount);

    struct Step {
        QELNtpTime now;
        int32_t remaining;
    };
    const Step steps[] = {{WriterHistoryTest_time(10, 0x40000000u), 2},
                          {WriterHistoryTest_time(11, 0x40000000u), 1},
                          {WriterHistoryTest_time(11, 0xC0000000u), 0}};
    for (const Step &step : steps) {
        int32_t freed = 0;
        REDASequenceNumber sn = {};
        QELNtpTime expiry = {};
        ASSERT_EQ(0,
                  fixture.table->check_sample_keep_duration(fixture.table, &freed, &sn, &expiry, fixture.driver->_whHnd,
                                                            1, &fixture.sessionIndex, &step.now));
        EXPECT_EQ(step.remaining, history->sampleCount) << step.now.sec << "." << step.now.frac;
        EXPECT_EQ(step.remaining, history->nonReclaimableSampleCount);
    }
}

/*
 * A batch whose first samples are past their lifespan loses just those: the entry keeps the rest, takes the
 * timestamp of its first one left, and the sent batch marks the expired ones invalid.
 */
TEST(WriterHistoryMemoryBatch, PruningCutsTheExpiredFrontOfABatch)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 1;
    fixture.property.reliabilityKind = 2;
    fixture.property.lifespan = WriterHistoryTest_time(1);
    fixture.property.batchSourceTimestampResolution = WriterHistoryTest_time(0); /* every sample keeps its time */
    ASSERT_NE(nullptr, fixture.create());
    int32_t reason = -1;
    const uint32_t quarters[] = {0u, 0x40000000u, 0x80000000u, 0xC0000000u};
    for (uint32_t frac : quarters) {
        fixture.clock.now = WriterHistoryTest_time(10, frac);
        ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    }
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    ASSERT_EQ(1u, fixture.flushed.size());
    const HUVA_WriterHistory_Sample *batch = fixture.flushed[0]; /* its entry keeps it */
    fixture.returnLoans();
    WriterHistoryMemory *history = fixture.history();
    ASSERT_EQ(4, history->sampleCount);

    struct Step {
        QELNtpTime now;
        int32_t oneStep;
        int32_t remaining;
        uint32_t firstFrac; /* the entry's timestamp afterwards */
    };
    const Step steps[] = {
        {WriterHistoryTest_time(11, 0x50000000u), 1, 3, 0x40000000u}, /* one at a time when asked */
        {WriterHistoryTest_time(11, 0x50000000u), 0, 2, 0x80000000u},
        {WriterHistoryTest_time(11, 0x80000000u), 0, 1, 0xC0000000u}, /* a time equal to the limit has expired */
    };
    for (const Step &step : steps) {
        int32_t freed = 0;
        ASSERT_EQ(0, fixture.table->prune_expired_samples(fixture.table, &freed, fixture.driver->_whHnd, &step.now,
                                                          step.oneStep));
        EXPECT_EQ(1, freed);
        EXPECT_EQ(step.remaining, history->sampleCount);
        EXPECT_EQ(step.remaining, history->nonReclaimableSampleCount);
        EXPECT_EQ(step.remaining, batch->batchSampleCount);
        ASSERT_EQ(1, REDAInlineList_getSize(&history->entryList));
        const WriterHistoryMemoryEntry *entry =
            WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(REDAInlineList_getFirst(&history->entryList));
        EXPECT_EQ(step.remaining, entry->sampleCount);
        EXPECT_EQ(10, entry->timestamp.sec);
        EXPECT_EQ(step.firstFrac, entry->timestamp.frac);
    }
}

/*
 * A writer with two data representations keeps one sample-info list per representation in its batches, the same
 * infos at the same places; a sample keep last cuts from a sent batch is marked invalid in both.
 */
TEST(WriterHistoryMemoryBatch, EveryRepresentationsSampleInfoListFollowsTheBatch)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 0;
    fixture.property.historyDepth = 2;
    fixture.property.reliabilityKind = 2;
    for (QELCdrEncapsulationId id : {QEL_CDR_ENCAPSULATION_ID_CDR_LE, QEL_CDR_ENCAPSULATION_ID_CDR2_LE}) {
        QELEncapsulationInfo info;
        memset(&info, 0, sizeof(info));
        info.encapsulationId = id;
        fixture.encapsulations.push_back(info);
    }
    ASSERT_NE(nullptr, fixture.create());
    int32_t reason = -1;
    ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    ASSERT_EQ(1u, fixture.flushed.size());
    const HUVA_WriterHistory_Sample *batch = fixture.flushed[0]; /* its entry keeps it */
    ASSERT_NE(nullptr, batch->batchSampleInfoData);
    const REDABuffer *lists = batch->batchSampleInfoData;
    ASSERT_GT(lists[0].length, 4);
    ASSERT_EQ(lists[0].length, lists[1].length);
    EXPECT_EQ(0, memcmp(lists[0].pointer, lists[1].pointer, (size_t)lists[0].length)) << "the same infos";
    std::vector<char> before(lists[0].pointer, lists[0].pointer + lists[0].length);
    fixture.returnLoans();

    ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    EXPECT_EQ(2, fixture.history()->sampleCount) << "depth 2";
    EXPECT_EQ(1, batch->batchSampleCount) << "the first batch lost its oldest sample";
    /* The first info's flags octet (after the list's length word) carries the invalid mark in both lists. */
    for (int list = 0; list < 2; ++list) {
        EXPECT_EQ(0x10, (uint8_t)lists[list].pointer[5] & 0x10) << "list " << list;
        EXPECT_EQ(before[5] | 0x10, (uint8_t)lists[list].pointer[5]) << "list " << list;
    }
    EXPECT_EQ(0, memcmp(lists[0].pointer + 6, before.data() + 6, before.size() - 6)) << "nothing else changed";
    EXPECT_EQ(0, memcmp(lists[1].pointer + 6, before.data() + 6, before.size() - 6)) << "nothing else changed";
}

/*
 * A protocol-acknowledged batch waits for the application acknowledgement of its samples, in parts and out of order;
 * once all of them are acknowledged the batch leaves the history and nothing is counted as held any more.
 */
TEST(WriterHistoryMemoryBatch, ABatchLeavesOnceTheApplicationAcknowledgedAllItsSamples)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 1;
    fixture.property.reliabilityKind = 2;
    fixture.property.keepVirtualWriters = 1;
    fixture.property.ackMode = 1;
    fixture.property.maxRemoteReaders = -1;
    fixture.property.initialVirtualWriters = 2;
    fixture.property.maxVirtualWriters = -1;
    ASSERT_NE(nullptr, fixture.create());
    WriterHistoryMemory *history = fixture.history();
    ASSERT_NE(nullptr, history->remoteReaderManager);
    const MIGRtpsGuid reader = manager_test::guidOf(20, 7);
    int32_t freed = 0;
    ASSERT_EQ(0, fixture.table->assert_remote_reader(fixture.table, &freed, fixture.driver->_whHnd, nullptr, &reader,
                                                     nullptr, 1, 0, 1));
    int32_t reason = -1;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    }
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    REDASequenceNumber next = fixture.flushed[0]->sn;
    REDASequenceNumber_plusplus(&next);
    fixture.returnLoans();
    ASSERT_EQ(0, fixture.table->change_first_non_reclaimable_sn(fixture.table, &freed, nullptr, fixture.driver->_whHnd,
                                                                0, nullptr, 0, &next, nullptr));
    ASSERT_EQ(4, history->sampleCount) << "waiting for the application";

    const MIGRtpsGuid writer = TestWriterGuid();
    {
        manager_test::AppAck ack(writer, {{2, 2}});
        ASSERT_EQ(0, fixture.table->assert_app_ack(fixture.table, &freed, fixture.driver->_whHnd, ack.get(), nullptr,
                                                   &reader, 0, nullptr, nullptr));
    }
    /* Released only as a whole (see the README): the counts agree whatever stays. */
    EXPECT_EQ("", WriterHistoryMemory_disagreement(fixture.table, fixture.driver->_whHnd));
    EXPECT_LE(history->nonReclaimableSampleCount, 3);

    {
        manager_test::AppAck ack(writer, {{1, 1}, {3, 4}});
        ASSERT_EQ(0, fixture.table->assert_app_ack(fixture.table, &freed, fixture.driver->_whHnd, ack.get(), nullptr,
                                                   &reader, 0, nullptr, nullptr));
    }
    EXPECT_EQ(0, history->sampleCount);
    EXPECT_EQ(0, history->nonReclaimableSampleCount);
    EXPECT_EQ("", WriterHistoryMemory_disagreement(fixture.table, fixture.driver->_whHnd));
}

/*
 * A batch sample the application already acknowledged no longer counts as held; cutting it from the batch's front
 * (its lifespan ran out) leaves the count of its still unacknowledged neighbours as it is.
 */
TEST(WriterHistoryMemoryBatch, CuttingAnAcknowledgedSampleOfAHeldBatchKeepsTheHeldCount)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 1;
    fixture.property.reliabilityKind = 2;
    fixture.property.keepVirtualWriters = 1;
    fixture.property.ackMode = 1;
    fixture.property.maxRemoteReaders = -1;
    fixture.property.initialVirtualWriters = 2;
    fixture.property.maxVirtualWriters = -1;
    fixture.property.lifespan = WriterHistoryTest_time(1);
    fixture.property.batchSourceTimestampResolution = WriterHistoryTest_time(0); /* every sample keeps its time */
    ASSERT_NE(nullptr, fixture.create());
    WriterHistoryMemory *history = fixture.history();
    const MIGRtpsGuid reader = manager_test::guidOf(20, 7);
    int32_t freed = 0;
    ASSERT_EQ(0, fixture.table->assert_remote_reader(fixture.table, &freed, fixture.driver->_whHnd, nullptr, &reader,
                                                     nullptr, 1, 0, 1));
    int32_t reason = -1;
    const uint32_t quarters[] = {0u, 0x40000000u, 0x80000000u, 0xC0000000u};
    for (uint32_t frac : quarters) {
        fixture.clock.now = WriterHistoryTest_time(10, frac);
        ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    }
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    REDASequenceNumber next = fixture.flushed[0]->sn;
    REDASequenceNumber_plusplus(&next);
    fixture.returnLoans();
    ASSERT_EQ(0, fixture.table->change_first_non_reclaimable_sn(fixture.table, &freed, nullptr, fixture.driver->_whHnd,
                                                                0, nullptr, 0, &next, nullptr));
    const MIGRtpsGuid writer = TestWriterGuid();
    {
        manager_test::AppAck ack(writer, {{1, 1}});
        ASSERT_EQ(0, fixture.table->assert_app_ack(fixture.table, &freed, fixture.driver->_whHnd, ack.get(), nullptr,
                                                   &reader, 0, nullptr, nullptr));
    }
    ASSERT_EQ(4, history->sampleCount) << "released only as a whole";
    ASSERT_EQ(3, history->nonReclaimableSampleCount);

    const QELNtpTime firstExpired = WriterHistoryTest_time(11, 0x10000000u);
    ASSERT_EQ(0, fixture.table->prune_expired_samples(fixture.table, &freed, fixture.driver->_whHnd, &firstExpired, 0));
    EXPECT_EQ(3, history->sampleCount);
    EXPECT_EQ(3, history->nonReclaimableSampleCount) << "the three unacknowledged samples are still held";
    EXPECT_EQ("", WriterHistoryMemory_disagreement(fixture.table, fixture.driver->_whHnd));

    {
        manager_test::AppAck ack(writer, {{1, 4}});
        ASSERT_EQ(0, fixture.table->assert_app_ack(fixture.table, &freed, fixture.driver->_whHnd, ack.get(), nullptr,
                                                   &reader, 0, nullptr, nullptr));
    }
    EXPECT_EQ(0, history->sampleCount);
    EXPECT_EQ(0, history->nonReclaimableSampleCount);
    EXPECT_EQ("", WriterHistoryMemory_disagreement(fixture.table, fixture.driver->_whHnd));
}

/*
 * With empty instances replaceable, the purge that making room for a group runs takes an empty instance first:
 * never the one the group is for, which its batched write registered and which holds no sample yet.
 */
TEST(WriterHistoryMemoryBatch, MakingRoomForAGroupKeepsItsNewInstance)
{
    MemoryBatchDriver fixture;
    fixture.property.historyKind = 1;
    fixture.property.maxSamples = 3;
    fixture.property.dropAcknowledgedWhenFull = 1;
    fixture.property.reliabilityKind = 2;
    fixture.property.replaceEmptyInstances = 1;
    fixture.property.autopurgeUnregisteredInstancesDelay = WriterHistoryTest_time(5);
    ASSERT_NE(nullptr, fixture.create());
    int32_t reason = -1;
    ASSERT_TRUE(fixture.write(3, &reason)) << reason;
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    REDASequenceNumber next = fixture.flushed[0]->sn;
    REDASequenceNumber_plusplus(&next);
    fixture.returnLoans();
    int32_t freed = 0;
    ASSERT_EQ(0, fixture.table->change_first_non_reclaimable_sn(fixture.table, &freed, nullptr, fixture.driver->_whHnd,
                                                                0, nullptr, 0, &next, nullptr));
    /* Instance 1 ends unacknowledged: no purge takes it, yet the unregistered list makes the purge run. */
    ASSERT_TRUE(fixture.write(1, &reason)) << reason;
    ASSERT_TRUE(fixture.write(1, &reason, HUVA_WRITER_HISTORY_KIND_UNREGISTER)) << reason;
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    WriterHistoryMemory *history = fixture.history();
    ASSERT_EQ(3, history->sampleCount);

    ASSERT_TRUE(fixture.write(2, &reason)) << reason;
    ASSERT_TRUE(fixture.flush(&reason)) << reason;
    EXPECT_EQ(3, history->instanceCount);
    EXPECT_EQ(3, history->sampleCount) << "the acknowledged sample of instance 3 made the room";
    const WriterHistoryMemoryEntry *last =
        WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(REDAInlineList_getLast(&history->entryList));
    ASSERT_NE(nullptr, last);
    HUVA_WriterHistory_Instance *found = nullptr;
    HUVA_WriterHistory_InstanceHandle handle = last->instance->base.handle;
    ASSERT_EQ(0, fixture.table->find_instance(fixture.table, &found, fixture.driver->_whHnd, &handle, 0));
    EXPECT_EQ(0, fixture.table->return_instance_loan(fixture.table, nullptr, fixture.driver->_whHnd, found));
    EXPECT_EQ(&last->instance->base, found);
    EXPECT_EQ(1, last->instance->sampleCount);
    EXPECT_EQ("", WriterHistoryMemory_disagreement(fixture.table, fixture.driver->_whHnd));
}

/*
 * Seeded random batched writes, flushes, acknowledgements of sent batches, loans given back and prunes under tight
 * limits: after every step the history's records agree with each other.
 */
TEST(WriterHistoryMemoryBatch, RecordsAgreeAfterEveryStepOfARandomRun)
{
    struct Case {
        const char *name;
        int32_t historyKind;
        int32_t depth;
        int32_t maxSamples;
        int32_t maxBatches;
        int32_t dropAcknowledged;
        bool finiteLifespan;
        bool finiteAutopurge; /* unregistered and disposed instances go a quarter second after, once acknowledged */
    };
    const Case cases[] = {
        {"keep last", 0, 3, 8, -1, 0, false, true},
        {"keep last, acknowledged kept, two batches", 0, 2, 6, 2, 1, true, false},
        {"keep all, acknowledged kept", 1, 1, 10, 3, 1, false, true},
        {"keep all", 1, 1, 7, -1, 0, true, false},
    };
    for (const Case &c : cases) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            MemoryBatchDriver fixture;
            fixture.property.historyKind = c.historyKind;
            fixture.property.historyDepth = c.depth;
            fixture.property.maxSamples = c.maxSamples;
            fixture.property.initialSamples = 2;
            fixture.property.maxBatches = c.maxBatches;
            fixture.property.batchMaxSamples = 4;
            fixture.property.reliabilityKind = 2;
            fixture.property.dropAcknowledgedWhenFull = c.dropAcknowledged;
            if (c.finiteLifespan) {
                fixture.property.lifespan = WriterHistoryTest_time(1);
            }
            if (c.finiteAutopurge) {
                fixture.property.autopurgeUnregisteredInstancesDelay = WriterHistoryTest_time(0, 0x40000000u);
                fixture.property.autopurgeDisposedInstancesDelay = WriterHistoryTest_time(0, 0x40000000u);
            }
            ASSERT_NE(nullptr, fixture.create()) << c.name;
            /* Refusals warn by design here. */
            const QELLogModuleMasks historyMasks = WriterHistoryLog_g_masks;
            const QELLogModuleMasks driverMasks = PRESLog_g_masks;
            WriterHistoryLog_setMasks(0, 0);
            PRESLog_setMasks(0, 0);
            std::mt19937 random(seed * 7919u);
            int64_t now = WriterHistoryTime_toInt64(&fixture.clock.now);
            std::vector<REDASequenceNumber> sent; /* session numbers of the flushed batches */
            for (int step = 0; step < 200; ++step) {
                now += (int64_t)(random() % 0x20000000u);
                fixture.clock.now = WriterHistoryTime_fromInt64(now);
                const uint32_t action = random() % 10;
                std::string what;
                int32_t reason = -1;
                const auto flush = [&]() {
                    const size_t before = fixture.flushed.size();
                    fixture.flush(&reason);
                    for (size_t i = before; i < fixture.flushed.size(); ++i) {
                        sent.push_back(fixture.flushed[i]->sn);
                    }
                };
                if (action < 5) {
                    const int32_t kinds[] = {0, 0, 0, 0, 1, 2, 3};
                    const int32_t kind = kinds[random() % 7];
                    const int32_t key = (int32_t)(1 + random() % 4);
                    what = "write key " + std::to_string(key) + " kind " + std::to_string(kind);
                    /* A full batch goes out first, as the writer sends it before it batches on. */
                    if (!fixture.write(key, &reason, kind) &&
                        reason == PRES_WRITER_HISTORY_DRIVER_REASON_FLUSH_NEEDED) {
                        flush();
                        if (reason == PRES_WRITER_HISTORY_DRIVER_REASON_NONE) {
                            fixture.write(key, &reason, kind);
                        }
                    }
                } else if (action < 7) {
                    what = "flush";
                    flush();
                } else if (action < 8) {
                    what = "return loans";
                    fixture.returnLoans();
                } else if (action < 9) {
                    what = "acknowledge";
                    if (!sent.empty()) {
                        REDASequenceNumber next = sent[random() % sent.size()];
                        REDASequenceNumber_plusplus(&next);
                        int32_t freed = 0;
                        ASSERT_EQ(0, fixture.table->change_first_non_reclaimable_sn(fixture.table, &freed, nullptr,
                                                                                    fixture.driver->_whHnd, 0, nullptr,
                                                                                    0, &next, nullptr))
                            << c.name << " seed " << seed << " step " << step;
                    }
                } else {
                    what = "prune";
                    int32_t freed = 0;
                    ASSERT_EQ(0, fixture.table->prune_expired_samples(fixture.table, &freed, fixture.driver->_whHnd,
                                                                      &fixture.clock.now, 0))
                        << c.name << " seed " << seed << " step " << step;
                }
                ASSERT_NE(PRES_WRITER_HISTORY_DRIVER_REASON_ERROR, reason)
                    << c.name << " seed " << seed << " after " << what << " at step " << step;
                ASSERT_EQ("", WriterHistoryMemory_disagreement(fixture.table, fixture.driver->_whHnd))
                    << c.name << " seed " << seed << " after " << what << " at step " << step;
            }
            /* Everything sent and acknowledged, nothing is held back (a batch refused as the history was full goes next). */
            for (int round = 0; round < 2; ++round) {
                int32_t reason = -1;
                const size_t before = fixture.flushed.size();
                fixture.flush(&reason);
                for (size_t i = before; i < fixture.flushed.size(); ++i) {
                    sent.push_back(fixture.flushed[i]->sn);
                }
                fixture.returnLoans();
                if (!sent.empty()) {
                    REDASequenceNumber next = sent.back();
                    REDASequenceNumber_plusplus(&next);
                    int32_t freed = 0;
                    ASSERT_EQ(0, fixture.table->change_first_non_reclaimable_sn(fixture.table, &freed, nullptr,
                                                                                fixture.driver->_whHnd, 0, nullptr, 0,
                                                                                &next, nullptr));
                }
            }
            EXPECT_EQ(0, fixture.history()->nonReclaimableSampleCount) << c.name << " seed " << seed;
            EXPECT_EQ("", WriterHistoryMemory_disagreement(fixture.table, fixture.driver->_whHnd));
            WriterHistoryLog_setMasks(historyMasks.submoduleMask, historyMasks.verbosityMask);
            PRESLog_setMasks(driverMasks.submoduleMask, driverMasks.verbosityMask);
        }
    }
}
