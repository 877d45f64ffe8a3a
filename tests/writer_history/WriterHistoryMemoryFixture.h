#ifndef QEL_TESTS_WRITER_HISTORY_WRITERHISTORYMEMORYFIXTURE_H
#define QEL_TESTS_WRITER_HISTORY_WRITERHISTORYMEMORYFIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "osapi/Clock.h"
#include "reda/FastBufferPool.h"
#include "support/ModuleLogCapture.h"
#include "writer_history/TestSampleAllocator.h"
#include "writer_history/WriterHistoryLog.h"
#include "writer_history/WriterHistoryMemory.h"
#include "writer_history/WriterHistoryMemoryOps.h"
#include "writer_history/WriterHistorySample.h"
#include "writer_history/WriterHistorySessionManager.h"
#include "writer_history/WriterHistoryTime.h"

/*
 * A history over the in-memory plug-in with a settable clock and a driver
 * stand-in that hands out pool buffers and counts the callbacks it receives.
 */
struct WriterHistoryTestClock {
    QELClock clock; /* first: the history calls clock.getTime(&clock, ...) */
    QELNtpTime now;
};

struct WriterHistoryTestDriver {
    int32_t replacedInstances = 0;
    int32_t removedSamples = 0;
    int32_t rejectEverySession = 0; /* evaluateSample rejects everything */
};

inline QELBool WriterHistoryTestClock_getTime(QELClock *clock, QELNtpTime *time)
{
    *time = ((WriterHistoryTestClock *)clock)->now;
    return QEL_TRUE;
}

inline QELNtpTime WriterHistoryTest_time(int32_t sec, uint32_t frac = 0)
{
    QELNtpTime time = {sec, frac};
    return time;
}

/* 0.5 s in the fraction. */
#define WRITERHISTORY_TEST_HALF_SECOND 0x80000000u

class WriterHistoryMemoryTest : public ::testing::Test {
protected:
    typedef ModuleLogCapture<&WriterHistoryLog_g_masks, WriterHistoryLog_setMasks, false> Capture;

    static int32_t onReplaceInstance(const HUVA_WriterHistory_Callbacks *callbacks, HUVA_WriterHistory_Instance *)
    {
        ++((WriterHistoryTestDriver *)callbacks->driver)->replacedInstances;
        return 0;
    }
    static int32_t onRemoveSample(const HUVA_WriterHistory_Callbacks *callbacks, void *)
    {
        ++((WriterHistoryTestDriver *)callbacks->driver)->removedSamples;
        return 0;
    }
    static int32_t evaluateSample(const HUVA_WriterHistory_Callbacks *callbacks, int32_t *accepted, int32_t,
                                  const void *, HUVA_WriterHistory_Instance *)
    {
        *accepted = ((WriterHistoryTestDriver *)callbacks->driver)->rejectEverySession ? 0 : 1;
        return 0;
    }

    void SetUp() override
    {
        memset(&clock_, 0, sizeof(clock_));
        clock_.clock.getTime = WriterHistoryTestClock_getTime;
        memset(&callbacks_, 0, sizeof(callbacks_));
        callbacks_.driver = &driver_;
        TestSampleAllocator_install(&callbacks_);
        callbacks_.onReplaceInstance = onReplaceInstance;
        callbacks_.onRemoveSample = onRemoveSample;
        memset(&property_, 0, sizeof(property_));
        const QELNtpTime infinite = {0x7FFFFFFF, 0xFFFFFFFFu};
        property_.initialSamples = 4;
        property_.maxSamples = -1;
        property_.sampleIncrement = -1;
        property_.initialInstances = 2;
        property_.maxInstances = -1;
        property_.instanceIncrement = -1;
        property_.maxSamplesPerInstance = -1;
        property_.instanceHashBuckets = 1;
        property_.deadlinePeriod = infinite;
        property_.historyKind = 1;
        property_.historyDepth = 1;
        property_.lifespan = infinite;
        property_.sampleInfoSize = 268;
        property_.sampleInfoAlignment = 4;
        property_.minSampleKeepDuration = infinite;
        property_.maxSampleKeepDuration = infinite;
        property_.sessionCount = 1;
        property_.sourceTimestampTolerance = infinite;
        encapsulation_.encapsulationId = 1;
        encapsulation_.disabled = 0;
        sampleMax_.size = 64;
        sampleMax_.alignment = 4;
        keyMax_.size = 16;
        keyMax_.alignment = 4;
        property_.encapsulationCount = 1;
        property_.encapsulations = &encapsulation_;
        property_.serializedSampleMaxSizes = &sampleMax_;
        property_.serializedKeyMaxSizes = &keyMax_;
        property_.poolBufferMaxSize = -1;
        property_.sessionManagerBufferSize = 0;
        property_.initialSn.high = -1;
        property_.initialSn.low = 0xFFFFFFFFu;
        property_.autopurgeUnregisteredInstancesDelay = infinite;
        property_.autopurgeDisposedInstancesDelay = infinite;
        memset(&writerGuid_, 0, sizeof(writerGuid_));
        writerGuid_.prefix.hostId = 0x01020304u;
        writerGuid_.objectId = 0x102u;
        ASSERT_EQ(0, HUVA_WriterHistory_MemoryPlugin_create(&table_));
    }

    void TearDown() override
    {
        destroy();
        table_->destroy(table_);
    }

    int32_t create()
    {
        destroy();
        return table_->create_history(table_, &handle_, &property_, &callbacks_, &writerGuid_, &writerGuid_, nullptr,
                                      &clock_.clock, &clock_.clock, nullptr);
    }

    void destroy()
    {
        releaseLoans();
        if (handle_ != nullptr) {
            EXPECT_EQ(0, table_->destroy_history(table_, handle_));
            handle_ = nullptr;
        }
    }

    WriterHistoryMemory *history() const { return (WriterHistoryMemory *)handle_; }

    static HUVA_WriterHistory_InstanceHandle key(uint8_t id)
    {
        HUVA_WriterHistory_InstanceHandle handle;
        memset(&handle, 0, sizeof(handle));
        handle.keyHash[0] = id;
        handle.length = 16;
        handle.kind = 1;
        return handle;
    }

    /* One add; the session samples' loans go back at once, as a synchronous writer's do (unless holdLoans_). */
    int32_t add(uint8_t keyId, int32_t kind = 0, const QELNtpTime *now = nullptr,
                const HUVA_WriterHistory_OriginalWriterInfo *original = nullptr)
    {
        int32_t count = 0;
        HUVA_WriterHistory_Sample *samples[8] = {};
        int32_t indexes[8] = {};
        const HUVA_WriterHistory_InstanceHandle handle = key(keyId);
        static const int userSample = 7;
        PRESFilterStatus status;
        memset(&status, 0, sizeof(status));
        const int32_t result = table_->add_sample(table_, &count, samples, indexes, nullptr, nullptr, handle_, kind,
                                                  &handle, now, 1, &userSample, nullptr, &status, nullptr, original,
                                                  nullptr, now, nullptr, 1, nullptr, nullptr);
        for (int32_t i = 0; i < count; ++i) {
            loaned_.push_back(samples[i]);
        }
        if (!holdLoans_) {
            releaseLoans();
        }
        return result;
    }

    void releaseLoans()
    {
        for (HUVA_WriterHistory_Sample *sample : loaned_) {
            int32_t freed = 0;
            EXPECT_EQ(0, table_->return_sample_loan(table_, &freed, handle_, sample, nullptr));
        }
        loaned_.clear();
    }

    int32_t acknowledgeUpTo(int64_t sn, int32_t *freed = nullptr, int32_t session = 0)
    {
        int32_t spaceFreed = 0;
        const REDASequenceNumber next = REDASequenceNumber_fromInt64(sn + 1);
        const int32_t result = table_->change_first_non_reclaimable_sn(table_, &spaceFreed, nullptr, handle_, session,
                                                                       nullptr, 0, &next, nullptr);
        if (freed != nullptr) {
            *freed = spaceFreed;
        }
        return result;
    }

    int32_t reclaim(int64_t sn)
    {
        const REDASequenceNumber value = REDASequenceNumber_fromInt64(sn);
        int32_t freed = 0;
        return table_->make_sample_reclaimable(table_, &freed, handle_, nullptr, 0, &value, nullptr);
    }

    int64_t firstAvailableSn()
    {
        const int32_t all = -1;
        REDASequenceNumber first = {0, 0};
        REDASequenceNumber next = {0, 0};
        table_->get_first_available_sn(table_, &first, &next, handle_, 1, &all);
        return REDASequenceNumber_toInt64(&first);
    }

    int64_t nextSn()
    {
        const int32_t all = -1;
        REDASequenceNumber next = {0, 0};
        table_->get_next_sn(table_, &next, handle_, 1, &all);
        return REDASequenceNumber_toInt64(&next);
    }

    WriterHistoryTestClock clock_;
    WriterHistoryTestDriver driver_;
    HUVA_WriterHistory_Callbacks callbacks_;
    HUVA_WriterHistory_Property property_;
    QELEncapsulationInfo encapsulation_;
    HUVA_WriterHistory_BufferProperty sampleMax_;
    HUVA_WriterHistory_BufferProperty keyMax_;
    MIGRtpsGuid writerGuid_;
    HUVA_WriterHistory_Plugin *table_ = nullptr;
    HUVA_WriterHistory_Handle handle_ = nullptr;
    std::vector<HUVA_WriterHistory_Sample *> loaned_;
    bool holdLoans_ = false; /* add() keeps the loans, as an asynchronous writer does until it sent the sample */
};

#endif
