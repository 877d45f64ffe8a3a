#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "event/PassiveGenerator.h"
#include "osapi/Semaphore.h"
#include "pres/psservice/PsReader.h"
#include "pres/psservice/PsReaderSampleListenerFixture.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceTimers.h"
#include "support/ManualClock.h"
#include "support/PassiveGeneratorEvents.h"

namespace {

using PsReaderTimersLog = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu>;

const QELNtpTime kInfinite = QEL_NTP_TIME_INFINITE_INITIALIZER;

bool timersSameTime(const QELNtpTime &a, const QELNtpTime &b)
{
    return a.sec == b.sec && a.frac == b.frac;
}

/*
 * The keyless reader of the read-path fixture with its one match and remote writer, on a clock the test moves; the
 * remote writer belongs to this participant, so its participant's stamps are the participant's own.
 */
class PsReaderTimersTest : public PsReaderSampleListenerTest {
protected:
    void SetUp() override
    {
        PsReaderSampleListenerTest::SetUp();
        service->internalClock = &clock.parent;
        service->livelinessLossDetectionPeriod = {60, 0};
        PRESPsService_installTimerListeners(service);
        participant->guid.prefix.hostId = kWriterHost;
        participant->guid.prefix.appId = 0;
        participant->guid.prefix.instanceId = 0;
        participant->clock = &participantClock.parent;
        /* The events run for an enabled service only; the fixture's service is never started. */
        service->enabled = 1;
    }
    void TearDown() override
    {
        service->enabled = 0;
        participant->clock = nullptr;
        PsReaderSampleListenerTest::TearDown();
    }

    /* The remote writer alive in one active match, its liveliness as given. */
    void openLiveMatch(int32_t kind, const QELNtpTime &lease, const QELNtpTime &lastLiveliness)
    {
        open(false);
        match()->serviceFlags = PRES_PS_SERVICE_MATCH_BEST_EFFORT;
        remoteWriter()->activeCount = 1;
        remoteWriter()->firstAssertionTime = lastLiveliness;
        PRESPsServiceRemoteWriterRO *ro = remoteWriterRO();
        ro->liveliness.kind = kind;
        ro->liveliness.lease_duration = lease;
    }
    /* The reader waits for the writer's historical data up to sequence number 5; the semaphore it waits on. */
    QELOsapiSemaphore *waitForHistoricalData()
    {
        QELOsapiSemaphore *semaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
        reader->historicalDataSemaphore = semaphore;
        reader->pendingHistoricalCount = 1;
        match()->waitsForHistoricalData = 1;
        match()->historicalSn = {0, 5};
        return semaphore;
    }
    /* Discovery fills the read-only area once; the test changes it in place. */
    PRESPsServiceRemoteWriterRO *remoteWriterRO()
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 0, worker);
        EXPECT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &writerReference));
        PRESPsServiceRemoteWriterRO *ro = (PRESPsServiceRemoteWriterRO *)REDACursor_getReadOnlyArea(cursor);
        REDACursor_finish(cursor);
        return ro;
    }
    /* Runs the reader liveliness event at now with the service's current epoch; its result and next time. */
    int32_t checkReaders(const QELNtpTime &now, QELNtpTime *next = nullptr, uint32_t epochOffset = 0)
    {
        unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
        const PRESPsServiceReaderLivelinessEventData data = {service->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS] +
                                                             epochOffset};
        memcpy(storage, &data, sizeof(data));
        return fire(PRES_PS_SERVICE_EVENT_READER_LIVELINESS, storage, now, next);
    }
    int32_t fire(int32_t record, unsigned char *storage, const QELNtpTime &now, QELNtpTime *next = nullptr)
    {
        QELNtpTime time = {0, 0};
        QELNtpTime snooze = {0, 3};
        QELNtpTime newTime = {0, 0};
        QELNtpTime newSnooze = {0, 0};
        const QELEventListener *listener = &service->eventListeners[record].listener;
        const int32_t again = listener->onEvent(listener, &newTime, &newSnooze, &now, &time, &snooze, storage, worker);
        if (again) {
            EXPECT_TRUE(timersSameTime(snooze, newSnooze));
        }
        if (next != nullptr) {
            *next = newTime;
        }
        return again;
    }
    /* Pending events of a record of the service's passive generator, taken out; their times and data. */
    std::vector<QELEventGeneratorEvent> drain(int32_t record)
    {
        return PassiveGeneratorEvents_take((QELEventPassiveGenerator *)service->facade->eventGenerator,
                                           &service->eventListeners[record].listener);
    }

    ManualClock clock{100, 0};
    ManualClock participantClock{0, 0};
};

TEST_F(PsReaderTimersTest, ARemoteWriterIsAliveUpToOneLeaseAfterTheAssertionItsKindCounts)
{
    const struct {
        const char *why;
        int32_t kind;
        QELNtpTime writerTime;
        QELNtpTime participantManual;
        QELNtpTime participantAutomatic;
        QELNtpTime now;
        int32_t state;
    } cases[] = {
        {"topic: exactly one lease", 2, {10, 0}, {0, 0}, {0, 0}, {12, 0}, PRES_PS_SERVICE_MATCH_STATE_ACTIVE},
        {"topic: just past the lease", 2, {10, 0}, {0, 0}, {0, 0}, {12, 1}, PRES_PS_SERVICE_MATCH_STATE_INACTIVE},
        {"topic: the participant's assertion does not count",
         2,
         {10, 0},
         {20, 0},
         {20, 0},
         {21, 0},
         PRES_PS_SERVICE_MATCH_STATE_INACTIVE},
        {"participant: its later assertion counts",
         1,
         {10, 0},
         {20, 0},
         {0, 0},
         {21, 0},
         PRES_PS_SERVICE_MATCH_STATE_ACTIVE},
        {"participant: the writer's own later one counts",
         1,
         {20, 0},
         {10, 0},
         {0, 0},
         {21, 0},
         PRES_PS_SERVICE_MATCH_STATE_ACTIVE},
        {"participant: both too old", 1, {10, 0}, {11, 0}, {0, 0}, {21, 0}, PRES_PS_SERVICE_MATCH_STATE_INACTIVE},
        {"automatic: the participant's time", 0, {0, 0}, {0, 0}, {20, 0}, {21, 0}, PRES_PS_SERVICE_MATCH_STATE_ACTIVE},
        {"automatic: too old", 0, {30, 0}, {30, 0}, {20, 0}, {23, 0}, PRES_PS_SERVICE_MATCH_STATE_INACTIVE},
        {"unknown kind is never late", 7, {0, 0}, {0, 0}, {0, 0}, {50, 0}, PRES_PS_SERVICE_MATCH_STATE_ACTIVE},
    };
    openLiveMatch(2, {2, 0}, {10, 0});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        match()->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
        remoteWriter()->activeCount = 1;
        remoteWriter()->firstAssertionTime = c.writerTime;
        remoteWriterRO()->liveliness.kind = c.kind;
        participant->lastRefresh = c.participantManual;
        participantClock.set(c.participantAutomatic);
        QELNtpTime next = {0, 0};
        EXPECT_EQ(1, checkReaders(c.now, &next));
        EXPECT_EQ(c.state, match()->state);
        EXPECT_EQ(c.state == PRES_PS_SERVICE_MATCH_STATE_ACTIVE ? 1 : 0, remoteWriter()->activeCount);
        /* The readers' lease is infinite: the detection period paces the checks. */
        EXPECT_TRUE(timersSameTime(QELNtpTime{c.now.sec + 60, c.now.frac}, next));
    }
}

TEST_F(PsReaderTimersTest, AWriterGoingSilentLosesItsInstancesAndReportsOnceThenComesBack)
{
    openLiveMatch(2, {2, 0}, {10, 0});
    ASSERT_TRUE(newData(1, {10, 0}));
    reader->endpointEntity.dataAvailable = 0;
    const PRESPsServiceActivityStatus before = reader->livelinessChanged;
    {
        PsReaderTimersLog log;
        EXPECT_EQ(1, checkReaders({13, 0}));
        EXPECT_TRUE(log.contains("reader liveliness change to BECAME_INACTIVE\n"));
    }
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_INACTIVE, match()->state);
    EXPECT_EQ(0, remoteWriter()->activeCount);
    EXPECT_EQ(before.inactiveCount + 1, reader->livelinessChanged.inactiveCount);
    EXPECT_EQ(before.activeCount - 1, reader->livelinessChanged.activeCount);
    /* The only writer of the instance went: the instance changed, so data is available. */
    EXPECT_EQ(1, reader->endpointEntity.dataAvailable);
    EXPECT_NE(0u, reader->readState.current & PRESPsReader_getStateMask(-1, -1, 4, -1));

    {
        PsReaderTimersLog log;
        EXPECT_EQ(1, checkReaders({14, 0}));
        EXPECT_FALSE(log.contains("liveliness change"));
    }
    EXPECT_EQ(before.inactiveCount + 1, reader->livelinessChanged.inactiveCount);

    remoteWriter()->firstAssertionTime = {20, 0};
    {
        PsReaderTimersLog log;
        EXPECT_EQ(1, checkReaders({21, 0}));
        EXPECT_TRUE(log.contains("reader liveliness change to NEW_ACTIVE\n"));
    }
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, match()->state);
    EXPECT_EQ(1, remoteWriter()->activeCount);
    EXPECT_EQ(1, match()->newlyMatched);
    EXPECT_EQ(before.activeCount, reader->livelinessChanged.activeCount);

    EXPECT_EQ(1, checkReaders({23, 0}));
    remoteWriter()->firstAssertionTime = {30, 0};
    PsReaderTimersLog log;
    EXPECT_EQ(1, checkReaders({31, 0}));
    EXPECT_TRUE(log.contains("reader liveliness change to BECAME_ACTIVE\n"));
}

TEST_F(PsReaderTimersTest, AWriterGoingSilentNoLongerHoldsBackTheReadersHistoricalData)
{
    openLiveMatch(2, {2, 0}, {10, 0});
    QELOsapiSemaphore *semaphore = waitForHistoricalData();
    ASSERT_NE(nullptr, semaphore);
    EXPECT_EQ(1, checkReaders({13, 0}));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_INACTIVE, match()->state);
    EXPECT_EQ(0, reader->pendingHistoricalCount);
    const QELNtpTime none = {0, 0};
    EXPECT_EQ(QEL_OSAPI_SEMAPHORE_STATUS_OK, QELOsapiSemaphore_take(semaphore, &none));
    reader->historicalDataSemaphore = nullptr;
    QELOsapiSemaphore_delete(semaphore);
}

/*
 * The reader hears the writer lost when its own last match of the writer goes, and alive with its first one back,
 * once each: other readers' matches of the writer (counted in the writer's active count) and the reader's matches
 * of the writer's other channels do not change that.
 */
TEST_F(PsReaderTimersTest, AReaderHearsASilentWriterOnceWhateverOtherMatchesItHas)
{
    const struct {
        const char *why;
        int32_t othersReaders; /* other readers' active matches of the writer */
        int32_t channels;
    } cases[] = {
        {"the writer's only match", 0, 1},
        {"another reader still has it active", 1, 1},
        {"two channels of the writer", 0, 2},
        {"two channels, another reader too", 1, 2},
    };
    openLiveMatch(2, {2, 0}, {10, 0});
    int32_t sec = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        for (int32_t channel = 1; channel < c.channels; ++channel) {
            addChannelMatch(channel, PRES_PS_SERVICE_MATCH_STATE_ACTIVE);
        }
        match()->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
        /* Reported matched before: coming back is BECAME_ACTIVE, which gives the inactive count back. */
        match()->newlyMatched = 1;
        remoteWriter()->activeCount = c.othersReaders + c.channels;
        remoteWriter()->firstAssertionTime = {sec, 0};
        const PRESPsServiceActivityStatus before = reader->livelinessChanged;
        {
            PsReaderTimersLog log;
            EXPECT_EQ(1, checkReaders({sec + 3, 0}));
            EXPECT_TRUE(log.contains("reader liveliness change to BECAME_INACTIVE\n")) << log.text();
        }
        EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_INACTIVE, match()->state);
        EXPECT_EQ(c.othersReaders, remoteWriter()->activeCount);
        EXPECT_EQ(before.inactiveCount + 1, reader->livelinessChanged.inactiveCount);
        EXPECT_EQ(before.activeCount - 1, reader->livelinessChanged.activeCount);

        remoteWriter()->firstAssertionTime = {sec + 4, 0};
        {
            PsReaderTimersLog log;
            EXPECT_EQ(1, checkReaders({sec + 5, 0}));
            EXPECT_TRUE(log.contains("change to BECAME_ACTIVE\n")) << log.text();
            EXPECT_FALSE(log.contains("INACTIVE")) << log.text();
        }
        EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, match()->state);
        EXPECT_EQ(c.othersReaders + c.channels, remoteWriter()->activeCount);
        EXPECT_EQ(before.activeCount, reader->livelinessChanged.activeCount);
        EXPECT_EQ(before.inactiveCount, reader->livelinessChanged.inactiveCount);
        sec += 10;
    }
}

/* Another reader keeping the writer active does not keep this reader waiting for the writer's historical data. */
TEST_F(PsReaderTimersTest, AWriterGoingSilentReleasesEachReadersHistoricalDataByItsOwnMatch)
{
    openLiveMatch(2, {2, 0}, {10, 0});
    QELOsapiSemaphore *semaphore = waitForHistoricalData();
    ASSERT_NE(nullptr, semaphore);
    remoteWriter()->activeCount = 2;
    EXPECT_EQ(1, checkReaders({13, 0}));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_INACTIVE, match()->state);
    EXPECT_EQ(1, remoteWriter()->activeCount);
    EXPECT_EQ(0, reader->pendingHistoricalCount);
    const QELNtpTime none = {0, 0};
    EXPECT_EQ(QEL_OSAPI_SEMAPHORE_STATUS_OK, QELOsapiSemaphore_take(semaphore, &none));
    /* Alive again, the reader waits for what the writer still owes it. */
    remoteWriter()->firstAssertionTime = {20, 0};
    EXPECT_EQ(1, checkReaders({21, 0}));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, match()->state);
    EXPECT_EQ(1, reader->pendingHistoricalCount);
    reader->historicalDataSemaphore = nullptr;
    QELOsapiSemaphore_delete(semaphore);
}

TEST_F(PsReaderTimersTest, TheWalkPassesOverRecordsThatCannotChange)
{
    openLiveMatch(2, {2, 0}, {10, 0});
    /* Each case sets one reason to pass the record over (on) or takes it back (off). */
    auto set = [this](int which, bool on) {
        switch (which) {
        case 0:
            match()->matched = on ? 0 : 1;
            break;
        case 1:
            match()->serviceFlags = on ? 0u : (uint32_t)PRES_PS_SERVICE_MATCH_BEST_EFFORT;
            break;
        case 2:
            remoteWriter()->asserted = on ? 0 : 1;
            break;
        default:
            remoteWriterRO()->liveliness.lease_duration = on ? kInfinite : QELNtpTime{2, 0};
            break;
        }
    };
    const char *const why[] = {"unmatched", "no service knows the pair", "not asserted", "infinite lease and alive"};
    for (int which = 0; which < 4; ++which) {
        SCOPED_TRACE(why[which]);
        set(which, true);
        EXPECT_EQ(1, checkReaders({13, 0}));
        EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, match()->state);
        EXPECT_EQ(1, remoteWriter()->activeCount);
        set(which, false);
    }
    match()->state = PRES_PS_SERVICE_MATCH_STATE_UNLINKED;
    EXPECT_EQ(1, checkReaders({13, 0}));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_UNLINKED, match()->state);
    match()->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
    /* The same record, nothing passed over: it changes. */
    EXPECT_EQ(1, checkReaders({13, 0}));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_INACTIVE, match()->state);
}

TEST_F(PsReaderTimersTest, TheReaderEventFollowsTheSmallestReaderLeaseAndEndsWhenSuperseded)
{
    open(false);
    const struct {
        QELNtpTime lease;
        QELNtpTime period;
    } cases[] = {
        {{3, 0}, {3, 0}},
        {{90, 0}, {60, 0}},
        {kInfinite, {60, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lease.sec);
        drain(PRES_PS_SERVICE_EVENT_READER_LIVELINESS);
        reader->qos.liveliness.lease_duration = c.lease;
        const uint32_t epoch = service->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS];
        ASSERT_TRUE(
            PRESPsService_findMinLeaseDuration(service, PRES_PS_SERVICE_FIND_MIN_READERS, 0, QEL_FALSE, worker));
        EXPECT_EQ(epoch + 1, service->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS]);
        EXPECT_TRUE(timersSameTime(c.lease, service->minLeaseDurations[PRES_PS_SERVICE_MIN_READER_LEASE]));
        EXPECT_TRUE(timersSameTime(c.period, service->minLeaseDurations[PRES_PS_SERVICE_READER_CHECK_PERIOD]));
        const std::vector<QELEventGeneratorEvent> events = drain(PRES_PS_SERVICE_EVENT_READER_LIVELINESS);
        ASSERT_EQ(1u, events.size());
        EXPECT_TRUE(timersSameTime(QELNtpTime{100 + c.period.sec, 0}, events[0].time));
        QELNtpTime next = {0, 0};
        EXPECT_EQ(1, checkReaders({200, 0}, &next));
        EXPECT_TRUE(timersSameTime(QELNtpTime{200 + c.period.sec, 0}, next));
    }
    EXPECT_EQ(0, checkReaders({200, 0}, nullptr, (uint32_t)-1));
}

TEST_F(PsReaderTimersTest, AKeylessReaderMissesItsDeadlineOnlyWithAMatchedWriter)
{
    open(false);
    /* Enabling starts the queue's deadline at the enable time. */
    const QELNtpTime enabledAt = {100, 0};
    PRESPsReaderQueue_setFirstSampleTime(queue, &enabledAt);
    reader->head.deadlinePeriod = {5, 0};
    ASSERT_TRUE(PRESPsService_updateDeadline(service, reader, 1, worker));
    EXPECT_TRUE(timersSameTime(QELNtpTime{5, 0}, queue->property.deadline));
    std::vector<QELEventGeneratorEvent> events = drain(PRES_PS_SERVICE_EVENT_READER_DEADLINE);
    ASSERT_EQ(1u, events.size());
    /* Nothing received yet: the first check is a period after enabling. */
    EXPECT_TRUE(timersSameTime(QELNtpTime{105, 0}, events[0].time));
    const PRESPsServiceDeadlineEventData data = *(const PRESPsServiceDeadlineEventData *)events[0].storage;
    EXPECT_EQ(reader->deadlineEpoch, data.epoch);

    ASSERT_TRUE(newData(1, {10, 0}));
    const QELNtpTime late = {queue->lastSampleTime.sec + 6, queue->lastSampleTime.frac};
    reader->subscriptionMatched.currentCount = 0;
    QELNtpTime next = {0, 0};
    EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_READER_DEADLINE, events[0].storage, late, &next));
    EXPECT_EQ(0, reader->statuses.requestedDeadlineMissed.totalCount);
    EXPECT_TRUE(timersSameTime(QELNtpTime{late.sec + 5, late.frac}, next));

    reader->subscriptionMatched.currentCount = 1;
    EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_READER_DEADLINE, events[0].storage, late, &next));
    const PRESPsDeadlineMissedStatus &status = reader->statuses.requestedDeadlineMissed;
    EXPECT_EQ(1, status.totalCount);
    EXPECT_EQ(1, status.totalCountChange);
    /* The one instance, by the handle its samples carry. */
    PRESPsInstanceHandle instance;
    PRESPsReaderQueue_getInstanceHandle(&instance);
    EXPECT_EQ(0, memcmp(&instance, &status.lastInstanceHandle, sizeof(instance)));
    EXPECT_EQ(1, status.lastInstanceHandle.isValid);
    EXPECT_TRUE(timersSameTime(QELNtpTime{late.sec + 5, late.frac}, next));
    EXPECT_NE(0u, PRESPsReader_getStatusChange(&reader->endpointEntity.head, worker) &
                      PRES_PS_STATUS_REQUESTED_DEADLINE_MISSED);

    /* A new period: the pending event is stale. */
    reader->head.deadlinePeriod = kInfinite;
    ASSERT_TRUE(PRESPsService_updateDeadline(service, reader, 1, worker));
    EXPECT_TRUE(drain(PRES_PS_SERVICE_EVENT_READER_DEADLINE).empty());
    PsReaderTimersLog log;
    EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_READER_DEADLINE, events[0].storage, late));
    EXPECT_TRUE(log.contains("event epoch\n"));
    EXPECT_EQ(1, status.totalCount);
}

/*
 * A deadline changed on a running reader is checked at once: a period already over since the last sample is a
 * miss reported then (and the next check a period on), one not over yet is left to the event at its end.
 */
TEST_F(PsReaderTimersTest, AShorterDeadlineOnARunningReaderIsCheckedAtOnce)
{
    const struct {
        const char *name;
        QELNtpTime period;
        int32_t missed;
        QELNtpTime nextAfterSample; /* the posted check, from the last sample's time */
    } cases[] = {
        /* In this order: a miss restarts the window at the check. */
        {"NotOverYet", {8, 0}, 0, {8, 0}},
        {"AlreadyOver", {2, 0}, 1, {6, 0}},
    };
    open(false);
    const QELNtpTime enabledAt = {100, 0};
    PRESPsReaderQueue_setFirstSampleTime(queue, &enabledAt);
    ASSERT_TRUE(newData(1, {10, 0}));
    const QELNtpTime last = queue->lastSampleTime;
    /* Four seconds after the last sample. */
    clock.set(last.sec + 4, last.frac);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reader->statuses.requestedDeadlineMissed = PRESPsDeadlineMissedStatus{};
        drain(PRES_PS_SERVICE_EVENT_READER_DEADLINE);
        const uint32_t epochBefore = reader->deadlineEpoch;
        reader->head.deadlinePeriod = c.period;
        ASSERT_TRUE(PRESPsService_updateDeadline(service, reader, 1, worker));
        EXPECT_EQ(c.missed, reader->statuses.requestedDeadlineMissed.totalCount);
        EXPECT_EQ(c.missed, reader->statuses.requestedDeadlineMissed.totalCountChange);
        const std::vector<QELEventGeneratorEvent> events = drain(PRES_PS_SERVICE_EVENT_READER_DEADLINE);
        ASSERT_EQ(1u, events.size());
        EXPECT_TRUE(timersSameTime(QELNtpTime{last.sec + c.nextAfterSample.sec, last.frac}, events[0].time))
            << events[0].time.sec;
        const PRESPsServiceDeadlineEventData data = *(const PRESPsServiceDeadlineEventData *)events[0].storage;
        EXPECT_EQ(epochBefore + 1, data.epoch);
        EXPECT_EQ(reader->deadlineEpoch, data.epoch);
    }
}

/*
 * The instance a writer leaves shows NOT_ALIVE_NO_WRITERS through a marker whose reception timestamp is on the
 * clock of the samples' reception timestamps (the timestamp clock), not the service's internal one, whether the
 * writer went silent or was removed.
 */
class PsReaderNoWritersStampTest : public PsReaderTimersTest, public ::testing::WithParamInterface<bool> {
protected:
    void takeOne(PRESReaderQueueSampleInfo *out)
    {
        void **data = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t dataCount = 0, infoCount = 0, status = 0;
        uint32_t mask = 0;
        PRESReaderQueueQueryConditionChanges changes;
        memset(&changes, 0, sizeof(changes));
        ASSERT_TRUE(PRESPsReaderQueue_take(queue, nullptr, &data, &dataCount, &infos, &infoCount, &status, 10, 0xFFFFu,
                                           0xFFFFu, 0xFFFFu, -1, &mask, &changes));
        ASSERT_EQ(1, infoCount);
        *out = *infos[0];
        PRESPsReaderQueue_finish(queue, infos, infoCount, &mask, &changes);
        void **info = reinterpret_cast<void **>(infos);
        PRESPsReaderQueue_returnSampleArray(queue, &info, &data);
    }
    ManualClock wall{5000, 0};
};

TEST_P(PsReaderNoWritersStampTest, TheMarkerIsStampedOnTheSamplesClock)
{
    const bool removed = GetParam();
    QELClock *savedExternal = facade->base.externalClock;
    facade->base.externalClock = &wall.parent;
    openLiveMatch(2, {2, 0}, {10, 0});
    ASSERT_TRUE(newData(1, {10, 0}));
    PRESReaderQueueSampleInfo sample;
    takeOne(&sample);
    ASSERT_EQ(5000, sample.receptionTimestamp.sec) << "the data's stamp";
    if (removed) {
        const QELNtpTime now = {13, 0};
        const MIGRtpsGuid guid = writerGuid();
        ASSERT_TRUE(PRESPsService_removeRemoteWriterInRrwTable(service, &guid, &now, 1, worker));
    } else {
        ASSERT_EQ(1, checkReaders({13, 0}));
    }
    ASSERT_EQ(PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS, queue->instanceState);
    PRESReaderQueueSampleInfo marker;
    takeOne(&marker);
    EXPECT_EQ(PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS, marker.instanceState);
    EXPECT_EQ(sample.receptionTimestamp.sec, marker.receptionTimestamp.sec);
    facade->base.externalClock = savedExternal;
}

INSTANTIATE_TEST_SUITE_P(Ways, PsReaderNoWritersStampTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Removed" : "Silent");
                         });

} // namespace
