#include <gtest/gtest.h>

#include <vector>

#include "event/PassiveGenerator.h"
#include "pres/psservice/PsReaderFixture.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceTimers.h"
#include "support/ManualClock.h"
#include "support/PassiveGeneratorEvents.h"

namespace {

bool sameTime(const QELNtpTime &a, const QELNtpTime &b)
{
    return a.sec == b.sec && a.frac == b.frac;
}

/* A keyed reader whose instances receive samples at times the test's clock gives. */
class PsReaderKeyedDeadlineTest : public PsReaderFixture {
protected:
    void SetUp() override
    {
        PsReaderFixture::SetUp();
        service->internalClock = &clock.parent;
        service->enabled = 1;
        keyed = reader(0x107);
        ASSERT_NE(nullptr, keyed);
        ASSERT_TRUE(PRESPsReader_addRemoteWriterQueue(&keyed->endpointEntity.head, &writer, nullptr, worker));
    }
    void TearDown() override
    {
        service->enabled = 0;
        PsReaderFixture::TearDown();
    }
    QELBool write(uint8_t key)
    {
        char sample[16] = {};
        for (int i = 0; i < 12; ++i) {
            sample[i] = (char)(key + i);
        }
        const PRESPsReaderRemoteWriterSample in = {0, sample, {-1, 0}, {}};
        return PRESPsReader_addSampleToRemoteWriterQueue(&keyed->endpointEntity.head, &in, &writer, worker);
    }
    std::vector<QELEventGeneratorEvent> drain()
    {
        return PassiveGeneratorEvents_take((QELEventPassiveGenerator *)service->facade->eventGenerator,
                                           &service->eventListeners[PRES_PS_SERVICE_EVENT_READER_DEADLINE].listener);
    }
    int32_t fire(QELEventGeneratorEvent &event, const QELNtpTime &now, QELNtpTime *next)
    {
        const QELEventListener *listener = &service->eventListeners[PRES_PS_SERVICE_EVENT_READER_DEADLINE].listener;
        QELNtpTime snooze = {0, 0};
        return listener->onEvent(listener, next, &snooze, &now, &event.time, &event.snooze, event.storage, worker);
    }

    ManualClock clock{100, 0};
    PRESPsReader *keyed = nullptr;
    const MIGRtpsGuid writer = {{0x0A000001u, 2, 3}, 0x102u};
};

TEST_F(PsReaderKeyedDeadlineTest, EachInstanceKeepsItsOwnDeadlineAndTheEarliestPacesTheEvent)
{
    ASSERT_TRUE(write(1));
    clock.set(102, 0);
    ASSERT_TRUE(write(2));
    keyed->head.deadlinePeriod = {5, 0};
    ASSERT_TRUE(PRESPsService_updateDeadline(service, keyed, 1, worker));
    std::vector<QELEventGeneratorEvent> events = drain();
    ASSERT_EQ(1u, events.size());
    /* Instance 1 is due first: received at 100. */
    EXPECT_TRUE(sameTime(QELNtpTime{105, 0}, events[0].time));

    QELNtpTime next = {0, 0};
    EXPECT_EQ(1, fire(events[0], {105, 0}, &next));
    const PRESPsDeadlineMissedStatus &status = keyed->statuses.requestedDeadlineMissed;
    EXPECT_EQ(1, status.totalCount);
    EXPECT_EQ(0, memcmp(handleOf(1).value, status.lastInstanceHandle.value, 16));
    EXPECT_EQ(16, status.lastInstanceHandle.length);
    /* Instance 2 is now the earliest: received at 102. */
    EXPECT_TRUE(sameTime(QELNtpTime{107, 0}, next));

    EXPECT_EQ(1, fire(events[0], {111, 0}, &next));
    EXPECT_EQ(3, status.totalCount);
    EXPECT_EQ(3, status.totalCountChange);
    EXPECT_TRUE(sameTime(QELNtpTime{116, 0}, next));
}

TEST_F(PsReaderKeyedDeadlineTest, AReaderWithoutInstancesChecksAgainAPeriodLater)
{
    keyed->head.deadlinePeriod = {5, 0};
    ASSERT_TRUE(PRESPsService_updateDeadline(service, keyed, 1, worker));
    std::vector<QELEventGeneratorEvent> events = drain();
    ASSERT_EQ(1u, events.size());
    EXPECT_TRUE(sameTime(QELNtpTime{105, 0}, events[0].time));
    QELNtpTime next = {0, 0};
    EXPECT_EQ(1, fire(events[0], {200, 0}, &next));
    EXPECT_TRUE(sameTime(QELNtpTime{205, 0}, next));
    EXPECT_EQ(0, keyed->statuses.requestedDeadlineMissed.totalCount);
}

TEST_F(PsReaderKeyedDeadlineTest, RequestedDeadlineMissesStopAtTheLargestCount)
{
    ASSERT_TRUE(write(1));
    ASSERT_TRUE(write(2));
    keyed->head.deadlinePeriod = {5, 0};
    ASSERT_TRUE(PRESPsService_updateDeadline(service, keyed, 1, worker));
    std::vector<QELEventGeneratorEvent> events = drain();
    ASSERT_EQ(1u, events.size());
    PRESPsDeadlineMissedStatus &status = keyed->statuses.requestedDeadlineMissed;
    status.totalCount = INT32_MAX - 1;
    status.totalCountChange = INT32_MAX;
    QELNtpTime next = {0, 0};
    /* Both silent instances miss at each check. */
    for (int32_t second : {105, 110}) {
        EXPECT_EQ(1, fire(events[0], {second, 0}, &next));
        EXPECT_EQ(INT32_MAX, status.totalCount);
        EXPECT_EQ(INT32_MAX, status.totalCountChange);
    }
}

} // namespace
