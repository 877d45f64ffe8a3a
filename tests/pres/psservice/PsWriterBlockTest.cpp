#include <time.h>

#include <thread>

#include "commend/Statistics.h"
#include "pres/psservice/PsWriterI.h"
#include "pres/psservice/PsWriterListenerFixture.h"

namespace {

int64_t monotonicMilliseconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* A blocked write as the write path holds it: the writer's area through its cursor, the worker's semaphore record. */
class PsWriterBlockTest : public PsWriterListenerFixture {
protected:
    void TearDown() override
    {
        if (semaphoreCursor != nullptr) {
            PRESPsReaderWriter_releaseSemaphore(semaphoreCursor);
            REDACursor_finish(semaphoreCursor);
        }
        PsWriterListenerFixture::TearDown();
    }
    PRESPsWriter *holdWriter(PRESPsWriter *writer)
    {
        PRESPsWriter *held = PRESPsService_openWriterI(service, PRES_PS_WRITER_CALLBACK_CURSOR_FIRST,
                                                       &writer->endpointEntity.self, &writerCursor, worker);
        if (held != nullptr) {
            REDACursor_clearReadWriteAreaOwner(writerCursor);
        }
        return held;
    }
    QELOsapiSemaphore *obtain()
    {
        REDACursor *stack[4] = {};
        int32_t count = 0;
        QELOsapiSemaphore *semaphore =
            PRESPsReaderWriter_obtainSemaphore(service, worker, stack, &count, &semaphoreCursor, &record);
        EXPECT_EQ(1, count);
        return semaphore;
    }
    QELNtpTime now()
    {
        QELNtpTime t = {0, 0};
        clock->getTime(clock, &t);
        return t;
    }
    /* Blocks again until a call refuses (at most three): how many more blocks it took. */
    int32_t blockAgainUntilRefused(QELNtpTime *start, PRESPsWriter *writer, QELOsapiSemaphore *semaphore,
                                   int32_t *reason)
    {
        int32_t calls = 0;
        while (PRESPsReaderWriter_blockWriter(nullptr, start, service, reason, writerCursor, writer, semaphore, &record,
                                              worker) &&
               ++calls < 3) {
        }
        return calls;
    }

    REDACursor *writerCursor = nullptr;
    REDACursor *semaphoreCursor = nullptr;
    REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
};

TEST_F(PsWriterBlockTest, AWriteWaitsOutItsMaxBlockingTimeThenTimesOut)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    writer->qos.reliability.max_blocking_time = {0, 0x1999999Au}; /* 100 ms */
    ASSERT_NE(nullptr, holdWriter(writer));
    QELOsapiSemaphore *semaphore = obtain();
    ASSERT_NE(nullptr, semaphore);
    QELNtpTime start = now();
    int32_t reason = 0;
    const int64_t before = monotonicMilliseconds();
    /* Nothing frees room: the wait runs out, which counts as a wake-up. */
    EXPECT_TRUE(PRESPsReaderWriter_blockWriter(nullptr, &start, service, &reason, writerCursor, writer, semaphore,
                                               &record, worker));
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, reason);
    EXPECT_GE(monotonicMilliseconds() - before, 90);
    PsServiceLogCapture log;
    /* The next call finds the time up; the clock may read a hair short of it once, then waits out that hair. */
    EXPECT_LT(blockAgainUntilRefused(&start, writer, semaphore, &reason), 2);
    EXPECT_LT(monotonicMilliseconds() - before, 1000);
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_TIMEOUT, reason);
    EXPECT_TRUE(log.contains("max blocking time expired")) << log.output();
    EXPECT_TRUE(log.contains("!no matched readers found")) << log.output();
    REDACursor_finish(writerCursor);
}

/*
 * The clock set back three seconds while the write was blocked: counted from the old start, the next wait lasted the
 * whole step as well. The write's time counts from now instead, and it still ends after max_blocking_time.
 */
TEST_F(PsWriterBlockTest, AClockSetBackDuringTheWriteCountsMaxBlockingTimeFromNow)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    writer->qos.reliability.max_blocking_time = {0, 0x1999999Au}; /* 100 ms */
    ASSERT_NE(nullptr, holdWriter(writer));
    QELOsapiSemaphore *semaphore = obtain();
    ASSERT_NE(nullptr, semaphore);
    const QELNtpTime setBack = now();
    QELNtpTime start = {setBack.sec + 3, setBack.frac};
    int32_t reason = 0;
    const int64_t before = monotonicMilliseconds();
    EXPECT_TRUE(PRESPsReaderWriter_blockWriter(&setBack, &start, service, &reason, writerCursor, writer, semaphore,
                                               &record, worker));
    EXPECT_LT(monotonicMilliseconds() - before, 2500);
    EXPECT_EQ(setBack.sec, start.sec);
    EXPECT_EQ(setBack.frac, start.frac);
    PsServiceLogCapture log;
    EXPECT_LT(blockAgainUntilRefused(&start, writer, semaphore, &reason), 2);
    EXPECT_LT(monotonicMilliseconds() - before, 2500);
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_TIMEOUT, reason);
    REDACursor_finish(writerCursor);
}

/*
 * A clock that reads `first` once, then `setBack` for `setBackReadings` readings (a clock set back an hour), then
 * `later`, which ends any wait.
 */
struct SteppedClock {
    QELClock parent;
    QELNtpTime first;
    QELNtpTime setBack;
    QELNtpTime later;
    int64_t setBackReadings;
    int64_t readings;
    static QELBool getTime(QELClock *clock, QELNtpTime *time)
    {
        SteppedClock *self = (SteppedClock *)clock;
        const int64_t reading = self->readings++;
        *time = reading == 0 ? self->first : reading <= self->setBackReadings ? self->setBack : self->later;
        return QEL_TRUE;
    }
};

/*
 * The throttle of a writer without positive acknowledgements busy-waits on the internal clock for its interval: it
 * ends when the clock is set back, rather than spinning through the whole step.
 */
TEST_F(PsWriterBlockTest, AThrottleEndsWhenTheClockIsSetBack)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(nullptr, holdWriter(writer));
    writer->enabled.sampleKeepDuration = {0, 0x40000000u}; /* 250 ms */
    SteppedClock stepped = {};
    stepped.parent.getTime = SteppedClock::getTime;
    stepped.first = {1000, 0};
    stepped.setBack = {1000 - 3600, 0};
    stepped.later = {5000, 0};
    stepped.setBackReadings = 1000000;
    QELClock *saved = service->internalClock;
    service->internalClock = &stepped.parent;
    PRESPsWriter_throttleI(service, writer, writerCursor);
    service->internalClock = saved;
    EXPECT_EQ(2, stepped.readings);
    REDACursor_finish(writerCursor);
}

/* What a write has left of max_blocking_time for its hand-over. */
TEST(PsWriterRemainingBlockingTime, IsNeverNegativeNorAboveTheMaximum)
{
    const QELNtpTime start = {1000, 0};
    const QELNtpTime maximum = {2, 0};
    const struct {
        const char *name;
        QELNtpTime now;
        QELNtpTime expected;
    } cases[] = {
        {"at the start", {1000, 0}, {2, 0}},
        {"half a second on", {1000, 0x80000000u}, {1, 0x80000000u}},
        {"past the maximum", {1003, 0}, {0, 0}},
        {"the clock set back an hour", {-2600, 0}, {2, 0}},
        {"the clock set back a fraction", {999, 0xF0000000u}, {2, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QELNtpTime remaining = {0, 0};
        PRESPsWriter_remainingBlockingTimeI(&remaining, &maximum, &start, &c.now);
        EXPECT_EQ(c.expected.sec, remaining.sec);
        EXPECT_EQ(c.expected.frac, remaining.frac);
    }
}

TEST_F(PsWriterBlockTest, RoomMadeByAnotherThreadWakesTheWriteEarly)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    writer->qos.reliability.max_blocking_time = {5, 0};
    ASSERT_NE(nullptr, holdWriter(writer));
    QELOsapiSemaphore *semaphore = obtain();
    ASSERT_NE(nullptr, semaphore);
    QELNtpTime start = now();
    PRESWriterHistoryDriver *driver = writer->historyDriver;
    std::thread acknowledger([this, driver]() {
        REDAWorker *other = REDAWorkerFactory_createWorker(factory, "acknowledger");
        /* Once the write has queued itself (inside the writer's area), serve the history's waiting writers. */
        for (bool served = false; !served;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            REDAWorker_enterExclusiveArea(other, nullptr, tableArea);
            if (REDAInlineList_getSize(&driver->unblockRequestList) > 0) {
                PRESWriterHistoryDriver_serviceUnblockRequests(driver, other);
                served = true;
            }
            REDAWorker_leaveExclusiveArea(other, nullptr, tableArea);
        }
        REDAWorkerFactory_destroyWorker(factory, other);
    });
    int32_t reason = 0;
    const int64_t before = monotonicMilliseconds();
    EXPECT_TRUE(PRESPsReaderWriter_blockWriter(nullptr, &start, service, &reason, writerCursor, writer, semaphore,
                                               &record, worker));
    acknowledger.join();
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, reason);
    EXPECT_LT(monotonicMilliseconds() - before, 2000);
    EXPECT_EQ(0, REDAInlineList_getSize(&driver->unblockRequestList));
    REDACursor_finish(writerCursor);
}

TEST_F(PsWriterBlockTest, AWakeUpAfterTheWriteEndedOnlyWarns)
{
    QELOsapiSemaphore *semaphore = obtain();
    ASSERT_NE(nullptr, semaphore);
    ASSERT_TRUE(PRESPsReaderWriter_releaseSemaphore(semaphoreCursor));
    REDACursor_finish(semaphoreCursor);
    semaphoreCursor = nullptr;
    PsServiceLogCapture log;
    PRESService_unblockWriter(&service->eventListeners[PRES_PS_SERVICE_EVENT_UNBLOCK_WRITER],
                              (const unsigned char *)&record, worker);
    EXPECT_TRUE(log.contains("!goto WR pres semaphore")) << log.output();
    const QELNtpTime zero = {0, 0};
    EXPECT_EQ(QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT, QELOsapiSemaphore_take(semaphore, &zero));
}

TEST_F(PsWriterBlockTest, AWriterDestroyedDuringTheWaitEndsTheWrite)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    writer->qos.reliability.max_blocking_time = {0, 0x0CCCCCCDu}; /* 50 ms */
    ASSERT_NE(nullptr, holdWriter(writer));
    QELOsapiSemaphore *semaphore = obtain();
    ASSERT_NE(nullptr, semaphore);
    QELNtpTime start = now();
    writer->endpointEntity.state = 2;
    int32_t reason = 0;
    PsServiceLogCapture log;
    EXPECT_FALSE(PRESPsReaderWriter_blockWriter(nullptr, &start, service, &reason, writerCursor, writer, semaphore,
                                                &record, worker));
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_ERROR, reason);
    EXPECT_TRUE(log.contains("pres psWriter already destroyed")) << log.output();
    REDACursor_finish(writerCursor);
}

} // namespace

namespace {

TEST_F(PsWriterBlockTest, TheMatchedReaderIterationYieldsTheWritersActiveMatchedReaders)
{
    PRESPsWriter *writer = addWriter(0x102u);
    PRESPsWriter *other = addWriter(0x202u);
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(nullptr, other);
    REDAWeakReference match = REDA_WEAK_REFERENCE_INITIALIZER;
    addMatch(writer, 0x107u, PRES_PS_SERVICE_MATCH_STATE_ACTIVE, &match)->matched = 1;
    addMatch(writer, 0x207u, PRES_PS_SERVICE_MATCH_STATE_INACTIVE, &match)->matched = 1;
    addMatch(writer, 0x307u, PRES_PS_SERVICE_MATCH_STATE_ACTIVE, &match)->matched = 0;
    addMatch(other, 0x407u, PRES_PS_SERVICE_MATCH_STATE_ACTIVE, &match)->matched = 1;
    PRESLocalEndpoint *endpoint = &writer->endpointEntity.head;
    int32_t records = 0;
    REDACursor *cursor = PRESPsWriter_getMatchingPsReaderIterator(endpoint, &records, worker);
    ASSERT_NE(nullptr, cursor);
    EXPECT_EQ(4, records);
    std::vector<uint32_t> found;
    PRESPsInstanceHandle handle;
    int32_t reason = 0;
    while (PRESPsWriter_getNextMatchingPsReader(endpoint, &reason, cursor, &handle, worker)) {
        EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, reason);
        EXPECT_EQ(16, handle.length);
        EXPECT_EQ(1, handle.isValid);
        EXPECT_EQ(0x0A, handle.value[0]); /* the GUID's words in network order */
        found.push_back((uint32_t)handle.value[14] << 8 | handle.value[15]);
    }
    REDACursor_finish(cursor);
    EXPECT_EQ(std::vector<uint32_t>{0x107u}, found);
}

} // namespace

namespace {

/* A reliable writer service that only answers matched-reader statistics with a given lowest unacknowledged SN. */
struct FakeStatistics {
    COMMENDWriterService base;
    REDASequenceNumber lowest;
    static QELBool get(COMMENDWriterService *self, COMMENDMatchedSubscriptionStatistics *out, const void *,
                       const REDAWeakReference *, QELBool, REDAWorker *)
    {
        memset(out, 0, sizeof(*out));
        memcpy(&out->further[2], &reinterpret_cast<FakeStatistics *>(self)->lowest, sizeof(REDASequenceNumber));
        return QEL_TRUE;
    }
};

using PsServiceDebugLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, true>;

TEST_F(PsWriterBlockTest, TheTrailingReaderIsTheOneWhoseLowestUnackedSnIsTheFirstAvailable)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    char name[] = "pub";
    writer->head.name = name;
    writer->enabled.inlineEntry.firstAvailableSn = {0, 5};
    writer->statuses.reliableWriterCacheChanged.unacknowledgedSampleCount = 3;
    REDAWeakReference match = REDA_WEAK_REFERENCE_INITIALIZER;
    addMatch(writer, 0x107u, PRES_PS_SERVICE_MATCH_STATE_ACTIVE, &match)->matched = 1;
    FakeStatistics srw;
    memset((void *)&srw, 0, sizeof(srw));
    srw.base.getMatchedSubscriptionStatistics = FakeStatistics::get;
    service->srw = &srw.base;
    {
        srw.lowest = {0, 5};
        PsServiceDebugLogCapture log;
        PRESPsReaderWriter_logTrailingReader(worker, writer, service);
        for (const char *line :
             {"PRESPsService_logWriterStatusInfo:Timeout due to remote reader\n", "\tLocal writer: \"pub\" (",
              "\tWriter's first available sequence number: 5\n", "\tWriter's unacknowledged sample count: 3\n",
              "\tRemote reader: (", ")\n\tReader's lowest unacknowledged sequence number: 5\n",
              "\tReader's max samples: 0\n\tReader's locators: \n"}) {
            EXPECT_TRUE(log.contains(line)) << line << "\n" << log.output();
        }
    }
    {
        srw.lowest = {0, 4};
        PsServiceDebugLogCapture log;
        PRESPsReaderWriter_logTrailingReader(worker, writer, service);
        EXPECT_TRUE(log.contains("!unable to find trailing reader causing writer timeout")) << log.output();
        EXPECT_FALSE(log.contains("Timeout due to remote reader")) << log.output();
    }
    service->srw = nullptr;
    writer->head.name = nullptr;
}

} // namespace
