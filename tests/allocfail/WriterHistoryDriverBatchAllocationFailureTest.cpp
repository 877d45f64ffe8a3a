#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "log/Log.h"
#include "support/FailingHeap.h"
#include "writer_history/DriverFixture.h"
#include "writer_history/WriterHistoryDriverBatchWrite.h"
#include "writer_history/WriterHistoryMemoryFixture.h"
#include "writer_history/WriterHistoryMemoryI.h"
#include "writer_history/WriterHistoryMemoryInvariants.h"

namespace {

int WriterHistoryDriverBatchAllocationFailure_dropLine(const char *)
{
    return 0;
}

/* A batching writer's driver over the in-memory history: keep all, batches of up to 4 samples, one session. */
struct WriterHistoryDriverBatchAllocationFailureWriter {
    HUVA_WriterHistory_Plugin *table = nullptr;
    PRESTypePlugin type = TestType::make();
    PRESWriterHistoryDriverProperty property;
    WriterHistoryTestClock clock;
    PRESWriterHistoryDriver *driver = nullptr;
    REDASequenceNumber firstAvailable = {0, 0}, lastAvailable = {0, 0}, firstNonReclaimable = {0, 0};
    int32_t sessionIndex = 0;
    std::vector<HUVA_WriterHistory_Sample *> flushed;

    WriterHistoryDriverBatchAllocationFailureWriter()
    {
        memset(&clock, 0, sizeof(clock));
        clock.clock.getTime = WriterHistoryTestClock_getTime;
        clock.now = WriterHistoryTest_time(10);
        PRESWriterHistoryDriverProperty_initialize(&property);
        property.topicName = (char *)"Batches";
        property.typeName = (char *)"TestType";
        property.batchingEnabled = 1;
        property.batchMaxSamples = 4;
        property.initialBatches = 1;
        property.maxBatches = -1;
        property.sessionCount = 1;
        property.historyKind = 1;
        property.initialSamples = 1;
        property.initialInstances = 1;
        EXPECT_EQ(0, HUVA_WriterHistory_MemoryPlugin_create(&table));
    }
    ~WriterHistoryDriverBatchAllocationFailureWriter()
    {
        destroy();
        table->destroy(table);
    }
    WriterHistoryDriverBatchAllocationFailureWriter(const WriterHistoryDriverBatchAllocationFailureWriter &) = delete;
    WriterHistoryDriverBatchAllocationFailureWriter &
    operator=(const WriterHistoryDriverBatchAllocationFailureWriter &) = delete;

    PRESWriterHistoryDriver *create()
    {
        MIGRtpsGuid guid = TestWriterGuid();
        driver = PRESWriterHistoryDriver_new(
            &firstAvailable, &lastAvailable, &firstNonReclaimable, &property, &guid, &guid, nullptr, nullptr, 0,
            nullptr, nullptr, &type, nullptr, PRES_WRITER_HISTORY_MEMORY_PLUGIN_NAME, table, 1, &sessionIndex,
            &clock.clock, &clock.clock, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
        return driver;
    }
    void destroy()
    {
        returnLoans();
        PRESWriterHistoryDriver_delete(driver);
        driver = nullptr;
    }
    WriterHistoryMemory *history() const { return (WriterHistoryMemory *)driver->_whHnd; }
    QELBool write(int32_t key, int32_t *reason)
    {
        TestSample sample = {key, 0};
        HUVA_WriterHistory_InstanceHandle unset;
        memset(&unset, 0, sizeof(unset));
        unset.length = 16;
        QELBool flushNeeded = QEL_FALSE;
        return PRESWriterHistoryDriver_serializeSampleInBatch(
            driver, reason, nullptr, &flushNeeded, HUVA_WRITER_HISTORY_KIND_WRITE, nullptr, nullptr, nullptr, nullptr,
            &sample, &unset, nullptr, 0, 0, nullptr, nullptr);
    }
    /* One write or dispose of the key's instance without batching; its session sample's loan is kept. */
    QELBool add(int32_t key, int32_t *reason, bool dispose = false)
    {
        TestSample sample = {key, 0};
        HUVA_WriterHistory_InstanceHandle handle;
        memset(&handle, 0, sizeof(handle));
        handle.length = 16;
        int32_t count = 0;
        HUVA_WriterHistory_Sample *samples[1] = {};
        int32_t indexes[1] = {};
        PRESWriterHistoryDriverWriteParams params;
        memset(&params, 0, sizeof(params));
        params.sessionSampleCount = &count;
        params.sessionSamples = samples;
        params.sessionIndexes = indexes;
        params.handle = &handle;
        params.userSample = &sample;
        params.endianness = 1;
        const QELBool ok = dispose ? PRESWriterHistoryDriver_addDispose(driver, reason, nullptr, &params, nullptr)
                                   : PRESWriterHistoryDriver_addWrite(driver, reason, nullptr, &params, nullptr);
        for (int32_t i = 0; i < count; ++i) {
            flushed.push_back(samples[i]);
        }
        return ok;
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
    /* Each entry's first number and sample count, then the next number and the sample count: what the history holds. */
    std::vector<std::pair<int64_t, int32_t>> entries() const
    {
        std::vector<std::pair<int64_t, int32_t>> out;
        for (const REDAInlineListNode *node = REDAInlineList_getFirst(&history()->entryList); node != nullptr;
             node = node->next) {
            const WriterHistoryMemoryEntry *entry = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
            out.push_back(std::make_pair(REDASequenceNumber_toInt64(&entry->sn), entry->sampleCount));
        }
        out.push_back(std::make_pair(REDASequenceNumber_toInt64(&history()->nextSn), history()->sampleCount));
        return out;
    }
    /* Two batches of three samples of three instances, flushed; their loans kept, so that they stay in the history. */
    bool fill()
    {
        int32_t reason = 0;
        for (int batch = 0; batch < 2; ++batch) {
            for (int32_t key : {1, 2, 3}) {
                if (!write(key + batch, &reason)) {
                    return false;
                }
            }
            if (!flush(&reason)) {
                return false;
            }
        }
        return true;
    }
};

class WriterHistoryDriverBatchAllocationFailure : public ::testing::Test {
protected:
    void SetUp() override { QELLog_setPrintFunction(WriterHistoryDriverBatchAllocationFailure_dropLine); }
    void TearDown() override { QELLog_setPrintFunction(nullptr); }
    static void report(const char *what, uint64_t reached)
    {
        if (getenv("QEL_ALLOCFAIL_REPORT") != nullptr) {
            printf("%s: %llu allocations\n", what, (unsigned long long)reached);
        }
    }
};

TEST_F(WriterHistoryDriverBatchAllocationFailure, CreationFailsWhole)
{
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            WriterHistoryDriverBatchAllocationFailureWriter writer;
            PRESWriterHistoryDriver *driver;
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                driver = writer.create();
                fired = scope.end();
            }
            if (driver == nullptr) {
                EXPECT_TRUE(fired) << "k " << k;
                EXPECT_NE(nullptr, writer.create()) << "k " << k;
            }
            EXPECT_TRUE(writer.driver != nullptr && writer.fill()) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 10u);
        report("create", reached);
    }
}

/*
 * Samples of three instances written into a new batch and the batch flushed into the history, past the pools'
 * first records: a failure refuses the write or the flush and leaves the history's entries as they were but for
 * the groups of the batch it took before the failure; the next flush takes the rest, nothing lost or twice, and
 * the next batch goes in.
 */
TEST_F(WriterHistoryDriverBatchAllocationFailure, WriteAndFlushKeepTheHistorysEntries)
{
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            WriterHistoryDriverBatchAllocationFailureWriter writer;
            EXPECT_NE(nullptr, writer.create());
            if (writer.driver == nullptr || !writer.fill()) {
                ADD_FAILURE() << "k " << k;
                return false;
            }
            const auto before = writer.entries();
            int32_t reason = 0;
            int written = 0;
            QELBool flushed = QEL_FALSE;
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                for (int32_t key : {7, 8, 1}) {
                    if (!writer.write(key, &reason)) {
                        break;
                    }
                    ++written;
                }
                flushed = writer.flush(&reason);
                fired = scope.end();
            }
            EXPECT_EQ("", WriterHistoryMemory_disagreement(writer.table, writer.driver->_whHnd)) << "k " << k;
            auto after = writer.entries();
            if (!flushed) {
                /* The groups of the batch flushed before the failure stay, the others wait in the batch. */
                EXPECT_TRUE(fired) << "k " << k;
                EXPECT_TRUE(std::equal(before.begin(), before.end() - 1, after.begin())) << "k " << k;
                EXPECT_LE(after.back().first, before.back().first + written) << "k " << k;
                EXPECT_TRUE(writer.flush(&reason)) << "k " << k << " reason " << reason;
                after = writer.entries();
            }
            EXPECT_EQ(before.back().first + written, after.back().first) << "k " << k;
            EXPECT_EQ(before.back().second + written, after.back().second) << "k " << k;
            EXPECT_EQ("", WriterHistoryMemory_disagreement(writer.table, writer.driver->_whHnd)) << "k " << k;
            for (int32_t key : {9, 1}) {
                EXPECT_TRUE(writer.write(key, &reason)) << "k " << k << " reason " << reason;
            }
            EXPECT_TRUE(writer.flush(&reason)) << "k " << k << " reason " << reason;
            EXPECT_EQ(before.back().first + written + 2, writer.entries().back().first) << "k " << k;
            EXPECT_EQ(before.back().second + written + 2, writer.entries().back().second) << "k " << k;
            EXPECT_EQ("", WriterHistoryMemory_disagreement(writer.table, writer.driver->_whHnd)) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u);
        report("write and flush", reached);
    }
}

/*
 * Writes and disposes without batching, past the pools' first records: one that fails leaves the history's
 * entries as they were, and the same write unarmed goes in once.
 */
TEST_F(WriterHistoryDriverBatchAllocationFailure, PlainWritesKeepTheHistorysEntries)
{
    for (bool dispose : {false, true}) {
        for (bool andAllLater : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                WriterHistoryDriverBatchAllocationFailureWriter writer;
                writer.property.batchingEnabled = 0;
                EXPECT_NE(nullptr, writer.create());
                int32_t reason = 0;
                for (int32_t key : {1, 2, 3, 1}) {
                    EXPECT_TRUE(writer.driver != nullptr && writer.add(key, &reason)) << "k " << k;
                }
                if (writer.driver == nullptr) {
                    return false;
                }
                const auto before = writer.entries();
                QELBool added;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    added = writer.add(dispose ? 9 : 7, &reason, dispose);
                    fired = scope.end();
                }
                EXPECT_EQ("", WriterHistoryMemory_disagreement(writer.table, writer.driver->_whHnd)) << "k " << k;
                if (!added) {
                    EXPECT_TRUE(fired) << "k " << k;
                    EXPECT_EQ(before, writer.entries()) << "k " << k;
                    EXPECT_TRUE(writer.add(dispose ? 9 : 7, &reason, dispose)) << "k " << k << " reason " << reason;
                }
                EXPECT_EQ(before.back().first + 1, writer.entries().back().first) << "k " << k;
                EXPECT_EQ(before.back().second + 1, writer.entries().back().second) << "k " << k;
                EXPECT_TRUE(writer.add(8, &reason)) << "k " << k << " reason " << reason;
                EXPECT_EQ("", WriterHistoryMemory_disagreement(writer.table, writer.driver->_whHnd)) << "k " << k;
                return fired;
            });
            EXPECT_GT(reached, 0u);
            report(dispose ? "plain dispose" : "plain write", reached);
        }
    }
}

} // namespace
