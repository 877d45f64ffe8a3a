#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "pres/readerqueue/PsDataReaderCacheStatus.h"
#include "pres/readerqueue/PsReaderQueueFixture.h"
#include "pres/readerqueue/ReaderQueueFixture.h"

namespace {

/* User samples of the 12-byte type, from a small array. */
char g_addSampleStore[8][12];
int g_addSampleNext = 0;

void *AddSampleTest_getSample(PRESTypePluginEndpointData, void **handle)
{
    *handle = nullptr;
    return g_addSampleStore[g_addSampleNext++ % 8];
}

QELBool AddSampleTest_copy(void *destination, const void *source, void *)
{
    if (source == nullptr) {
        return QEL_FALSE;
    }
    memcpy(destination, source, 12);
    return QEL_TRUE;
}

class PsReaderQueueAddSampleTest : public PsReaderQueueTest {
protected:
    void start()
    {
        plugin_.get_sample = AddSampleTest_getSample;
        queue_ = create();
        ASSERT_NE(queue_, nullptr);
    }
    void TearDown() override { PRESPsReaderQueue_delete(queue_); }
    QELBool add(int32_t nowSec, uint32_t nowFrac = 0, QELBool unregister = QEL_FALSE,
                const void *source = "abcdefghijk")
    {
        const QELNtpTime now = {nowSec, nowFrac};
        MIGRtpsGuid writer = {};
        writer.objectId = 0x100C2;
        available_ = QEL_FALSE;
        rejected_ = QEL_FALSE;
        reason_ = 0;
        return PRESPsReaderQueue_addSample(queue_, &available_, &rejected_, &reason_, AddSampleTest_copy, source,
                                           nullptr, &writer, &now, unregister, &now, &now, &mask_, nullptr);
    }
    PRESPsReaderQueue *queue_ = nullptr;
    QELBool available_ = QEL_FALSE;
    QELBool rejected_ = QEL_FALSE;
    int32_t reason_ = 0;
    uint32_t mask_ = 0;
};

TEST_F(PsReaderQueueAddSampleTest, ALocalSampleInsideTheMinimumSeparationIsFiltered)
{
    property_.minimumSeparation = {0, 0x1999999Au}; /* 100 ms */
    property_.history.kind = 1;
    start();
    EXPECT_TRUE(add(10));
    EXPECT_TRUE(available_);
    EXPECT_EQ(memcmp(queue_->entryListHead->embeddedSample.data, "abcdefghijk", 12), 0);
    /* 10 ms later. */
    EXPECT_FALSE(add(10, 0x028F5C29u));
    EXPECT_FALSE(available_);
    EXPECT_EQ(queue_->cacheStatus->timeFilterDroppedSampleCount[0], 1);
    EXPECT_EQ(queue_->cacheStatus->timeFilterDroppedSampleCount[1], 1);
    EXPECT_EQ(queue_->entrySampleCount, 1);
    EXPECT_EQ(queue_->cachedSampleCount, 1);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 1);
}

TEST_F(PsReaderQueueAddSampleTest, UnregisterThenDataBringsANewGeneration)
{
    property_.history.kind = 1;
    start();
    EXPECT_TRUE(add(1));
    EXPECT_EQ(mask_, 0x2u);
    EXPECT_TRUE(add(2, 0, QEL_TRUE));
    EXPECT_TRUE(available_);
    EXPECT_EQ(queue_->instanceState, PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS);
    EXPECT_TRUE(queue_->notAliveSample.present);
    EXPECT_EQ(mask_, 0x200u);
    /* A second unregister changes nothing. */
    EXPECT_TRUE(add(3, 0, QEL_TRUE));
    EXPECT_FALSE(available_);
    EXPECT_TRUE(add(4));
    EXPECT_EQ(queue_->instanceState, PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE);
    EXPECT_EQ(queue_->noWritersGenerationCount, 1);
    EXPECT_FALSE(queue_->notAliveSample.present);
    EXPECT_EQ(queue_->entryListTail->noWritersGenerationCount, 1);
    EXPECT_EQ(queue_->unreadEntryCount, 2);
}

TEST_F(PsReaderQueueAddSampleTest, AFullQueueRejectsUnderKeepAllAndReplacesUnderKeepLast)
{
    struct Case {
        int32_t historyKind;
        QELBool result;
        int32_t samplesLeft;
    };
    const Case cases[] = {{1, QEL_FALSE, 2}, {0, QEL_TRUE, 2}};
    for (const Case &c : cases) {
        property_.sampleAllocation = {2, 2, 1};
        property_.history = {c.historyKind, 0, 5};
        start();
        EXPECT_TRUE(add(1));
        EXPECT_TRUE(add(2));
        EXPECT_EQ(add(3), c.result);
        EXPECT_EQ(rejected_, !c.result);
        if (!c.result) {
            EXPECT_EQ(reason_, PRES_PS_READER_QUEUE_REASON_SAMPLES_LIMIT);
        }
        EXPECT_EQ(queue_->entrySampleCount, c.samplesLeft);
        EXPECT_EQ(queue_->cachedSampleCount, c.samplesLeft);
        PRESPsReaderQueue_delete(queue_);
        queue_ = nullptr;
    }
}

TEST_F(PsReaderQueueAddSampleTest, ALocalSampleIsCountedInTheCacheStatusAndItsPeak)
{
    property_.history.kind = 1;
    start();
    EXPECT_TRUE(add(1));
    EXPECT_TRUE(add(2));
    EXPECT_EQ(queue_->cacheStatus->sampleCount, 2);
    EXPECT_EQ(queue_->cacheStatus->peakSampleCount, 2);
}

TEST_F(PsReaderQueueAddSampleTest, ACopyThatFailsLeavesNothing)
{
    start();
    ReaderQueueLog log;
    EXPECT_FALSE(add(1, 0, QEL_FALSE, nullptr));
    EXPECT_TRUE(log.contains("!transform\n"));
    EXPECT_EQ(queue_->cachedSampleCount, 0);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 0);
    EXPECT_EQ(queue_->entryListHead, nullptr);
}

QELBool AddSampleTest_firstLetterIsA(void *, void *, void *, const void *sample, const void *)
{
    return static_cast<const char *>(sample)[0] == 'a' ? QEL_TRUE : QEL_FALSE;
}

TEST_F(PsReaderQueueAddSampleTest, ALocalSampleJoinsTheQueryConditionsThatAcceptIt)
{
    property_.maxQueryConditionFilters = 1;
    property_.history.kind = 1;
    start();
    PRESPsReaderQueue_setQueryCondition(queue_, 0, nullptr, nullptr, AddSampleTest_firstLetterIsA, nullptr, nullptr,
                                        nullptr, QEL_FALSE, nullptr);
    MIGRtpsGuid writer = {};
    for (const char *source : {"abcdefghijk", "bcdefghijkl", "axxxxxxxxxx"}) {
        const QELNtpTime now = {1, 0};
        PRESReaderQueueQueryConditionChanges changes;
        memset(&changes, 0, sizeof(changes));
        ASSERT_TRUE(PRESPsReaderQueue_addSample(queue_, &available_, &rejected_, &reason_, AddSampleTest_copy, source,
                                                nullptr, &writer, &now, QEL_FALSE, &now, &now, &mask_, &changes));
        /* Only the first accepted sample changes the condition's state: NOT_READ, NEW, ALIVE. */
        EXPECT_EQ(changes.changedMask, source == std::string("abcdefghijk") ? 1u : 0u) << source;
        if (changes.changedMask != 0) {
            EXPECT_EQ(changes.stateMasks[0], 0x2u);
        }
    }
    EXPECT_EQ(queue_->queryConditionFilterInfo[0].notReadCount, 2);
    EXPECT_EQ(queue_->queryConditionFilterInfo[0].members.count, 2);
}

/*
 * KEEP_LAST with a depth below the sample limit: each local sample past the depth replaces the oldest, also when
 * the reader holds that one on loan, and every count comes back to zero once all is taken and given back.
 */
TEST_F(PsReaderQueueAddSampleTest, ALocalSamplePastTheDepthReplacesTheOldestEvenOnLoan)
{
    for (const bool loaned : {false, true}) {
        SCOPED_TRACE(loaned);
        g_addSampleNext = 0;
        property_.sampleAllocation = {2, 10, 1};
        property_.history = {0, 0, 2};
        start();
        EXPECT_TRUE(add(1, 0, QEL_FALSE, "first......"));
        EXPECT_TRUE(add(2, 0, QEL_FALSE, "second....."));
        void **values = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t valueCount = 0, infoCount = 0, status = 0;
        if (loaned) {
            ASSERT_TRUE(PRESPsReaderQueue_read(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 1,
                                               0xFFFF, 0xFFFF, 0xFFFF, -1, &mask_, nullptr));
            ASSERT_EQ(infoCount, 1);
        }
        EXPECT_TRUE(add(3, 0, QEL_FALSE, "third......"));
        EXPECT_EQ(queue_->entrySampleCount, 2);
        if (loaned) {
            EXPECT_EQ(memcmp(values[0], "first......", 12), 0);
            PRESPsReaderQueue_finish(queue_, infos, infoCount, &mask_, nullptr);
        }
        EXPECT_EQ(queue_->cachedSampleCount, 2);
        EXPECT_EQ(queue_->remoteWriterSampleCount, 2);
        EXPECT_EQ(queue_->unreadEntryCount, 2);
        EXPECT_EQ(queue_->readEntryCount, 0);
        values = nullptr;
        infos = nullptr;
        valueCount = infoCount = 0;
        ASSERT_TRUE(PRESPsReaderQueue_take(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 10,
                                           0xFFFF, 0xFFFF, 0xFFFF, -1, &mask_, nullptr));
        ASSERT_EQ(valueCount, 2);
        EXPECT_EQ(memcmp(values[0], "second.....", 12), 0);
        EXPECT_EQ(memcmp(values[1], "third......", 12), 0);
        PRESPsReaderQueue_finish(queue_, infos, infoCount, &mask_, nullptr);
        EXPECT_EQ(queue_->cachedSampleCount, 0);
        EXPECT_EQ(queue_->remoteWriterSampleCount, 0);
        EXPECT_EQ(queue_->unreadEntryCount, 0);
        EXPECT_EQ(queue_->readEntryCount, 0);
        EXPECT_EQ(queue_->outstandingLoanCount, 0);
        PRESPsReaderQueue_delete(queue_);
        queue_ = nullptr;
    }
}

} // namespace
