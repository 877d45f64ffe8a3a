#include <gtest/gtest.h>

#include <vector>

#include "../support/ModuleLogCapture.h"
#include "SrWriterReaderFixture.h"
#include "commend/CommendLogI.h"
#include "support/CalendarSeconds.h"

namespace {

typedef ModuleLogCapture<&COMMENDLog_g_masks, COMMENDLog_setMasks, true> AckDelayLog;

/*
 * A writer of samples 1 to 10 whose one reader has positive acknowledgements
 * disabled: a sample counts as acknowledged once its keep duration elapsed,
 * which the history tells through onFirstNonElapsedSnUpdate.
 */
class SrWriterAckDelayTest : public SrWriterAdaptiveKeepFixture {
protected:
    struct Update {
        bool keepDurationGiven;
        QELNtpTime keepDuration;
    };
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        SrWriterAdaptiveKeepFixture::configureWriter(p);
        p->decreaseSampleKeepDurationFactor = decreaseFactor;
    }
    void listen(COMMENDWriterSampleListener *listener) override
    {
        listener->onFirstNonElapsedSnUpdate = onFirstNonElapsedSnUpdate;
    }
    static QELBool onFirstNonElapsedSnUpdate(COMMENDWriterSampleListener *self, const void *,
                                             REDASequenceNumber *firstNonElapsedSn, QELNtpTime *nextElapseTime,
                                             const QELNtpTime *newKeepDuration, const QELNtpTime *, REDAWorker *)
    {
        SrWriterAckDelayTest *f = static_cast<SrWriterAckDelayTest *>(of(self->parameter));
        f->updates.push_back(
            Update{newKeepDuration != nullptr, newKeepDuration != nullptr ? *newKeepDuration : QELNtpTime{0, 0}});
        if (f->refuseUpdate) {
            return QEL_FALSE;
        }
        *firstNonElapsedSn = f->nextNonElapsed;
        *nextElapseTime = f->nextElapse;
        return QEL_TRUE;
    }
    const SrTestEvents::Event *ackDelayEvent() const
    {
        for (const SrTestEvents::Event &e : writerEvents.events) {
            if (e.listener == &writerService->ackDelayUpdateListener.base) {
                return &e;
            }
        }
        return nullptr;
    }
    /* Moves the clock to the pending event and fires it; true when it runs again. */
    bool fireAckDelay()
    {
        const SrTestEvents::Event *event = ackDelayEvent();
        EXPECT_NE(nullptr, event);
        if (event == nullptr) {
            return false;
        }
        if (QELEvent_compareTime(&event->time, &clock.now) > 0) {
            clock.now = event->time;
        }
        return writerEvents.fire(&writerService->ackDelayUpdateListener.base, clock.now, worker);
    }

    uint32_t decreaseFactor = 50;
    std::vector<Update> updates;
    bool refuseUpdate = false;
    REDASequenceNumber nextNonElapsed = {0, 1};
    QELNtpTime nextElapse = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
};

TEST_F(SrWriterAckDelayTest, ElapsedSamplesAdvanceTheFirstUnacknowledgedUntilAllHaveElapsed)
{
    ASSERT_NE(nullptr, ackDelayEvent()) << "writing for such a reader starts the event";
    const COMMENDSrLocalWriterRW before = writerArea();
    ASSERT_EQ(1, REDASequenceNumber_toInt64(&before.firstUnackedSn));

    nextNonElapsed = sn(4);
    nextElapse = QELEvent_addTime(&clock.now, &srWriterProperty.maxSampleKeepDuration);
    ASSERT_TRUE(fireAckDelay());
    COMMENDSrLocalWriterRW writer = writerArea();
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&writer.firstNonElapsedSn));
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&writer.firstUnackedSn));
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&writer.statisticsBlock.firstUnackedSn));
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&writer.statisticsBlock.firstUnelapsedKeepDurationSn));
    ASSERT_NE(nullptr, ackDelayEvent());
    EXPECT_EQ(ticks(nextElapse), ticks(ackDelayEvent()->time)) << "runs when the next sample elapses";

    /* The largest SN: every sample has elapsed. */
    nextNonElapsed = {0x7FFFFFFF, 0xFFFFFFFFu};
    EXPECT_FALSE(fireAckDelay());
    writer = writerArea();
    EXPECT_EQ(11, REDASequenceNumber_toInt64(&writer.firstNonElapsedSn));
    EXPECT_EQ(11, REDASequenceNumber_toInt64(&writer.firstUnackedSn));
    EXPECT_FALSE(writer.ackDelayEventScheduled);

    addToHistory(11);
    ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                             &history[11]->sample, 0, nullptr, nullptr, worker));
    EXPECT_NE(nullptr, ackDelayEvent()) << "a new sample starts it again";
    EXPECT_TRUE(writerArea().ackDelayEventScheduled);
}

TEST_F(SrWriterAckDelayTest, AnAcknowledgingReaderKeepsTheFirstUnacknowledgedWhereItAcknowledged)
{
    readerProperty16.positiveAcksDisabled = QEL_FALSE;
    ASSERT_TRUE(matchReader(nullptr, 0x207));
    ackNack(3, 0, {}, 1, 0x02, 0x207);
    nextNonElapsed = sn(6);
    ASSERT_TRUE(fireAckDelay());
    COMMENDSrLocalWriterRW writer = writerArea();
    EXPECT_EQ(6, REDASequenceNumber_toInt64(&writer.firstNonElapsedSn));
    EXPECT_EQ(3, REDASequenceNumber_toInt64(&writer.firstUnackedSn));
}

TEST_F(SrWriterAckDelayTest, KeepDurationShrinksOncePerQuietPeriodDownToTheMinimum)
{
    const QELNtpTime initial = writerArea().sampleKeepDuration;
    ASSERT_EQ(ticks({4, 0x80000000u}), ticks(initial));
    nextNonElapsed = sn(2);
    nextElapse = clock.now;
    ASSERT_TRUE(fireAckDelay());
    ASSERT_EQ(1u, updates.size());
    EXPECT_FALSE(updates[0].keepDurationGiven) << "within the minimum keep duration of the first write";

    clock.advance(1, 1);
    nextElapse = clock.now;
    ASSERT_TRUE(fireAckDelay());
    ASSERT_EQ(2u, updates.size());
    ASSERT_TRUE(updates[1].keepDurationGiven);
    const QELNtpTime halved = writerArea().sampleKeepDuration;
    EXPECT_EQ(ticks(halved), ticks(updates[1].keepDuration));
    /* 50 percent in the writer's fixed point: a little below the half. */
    EXPECT_LT(ticks(halved), ticks(initial) / 2);
    EXPECT_GT(ticks(halved), ticks(initial) / 2 - ticks({0, 1u << 24}));

    ASSERT_TRUE(fireAckDelay());
    EXPECT_FALSE(updates[2].keepDurationGiven) << "at most once per minimum keep duration";

    for (int run = 0; run < 3; ++run) {
        clock.advance(1, 1);
        nextElapse = clock.now;
        ASSERT_TRUE(fireAckDelay());
    }
    EXPECT_EQ(ticks({1, 0}), ticks(writerArea().sampleKeepDuration)) << "held at the minimum";
}

TEST_F(SrWriterAckDelayTest, RefusedUpdateIsLoggedAndTheEventKeepsRunning)
{
    refuseUpdate = true;
    AckDelayLog log;
    EXPECT_TRUE(fireAckDelay());
    EXPECT_TRUE(log.contains("onFirstNonElapsedSnUpdate")) << log.output();
    const COMMENDSrLocalWriterRW writer = writerArea();
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&writer.firstUnackedSn));
}

TEST_F(SrWriterAckDelayTest, EndsOnceTheLastReaderWithoutPositiveAcksLeaves)
{
    const uint32_t guid[4] = {1, 2, 3, kReader};
    ASSERT_TRUE(COMMENDSrWriterService_removeRemoteReader(&writerService->base, kWriter, guid, worker));
    EXPECT_FALSE(fireAckDelay());
    EXPECT_TRUE(updates.empty());
    EXPECT_FALSE(writerArea().ackDelayEventScheduled);
}

/* Keep durations of twenty years, which the writer takes, and a calendar clock in January 2027. */
class SrWriterAckDelayLongKeepTest : public SrWriterAckDelayTest {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        SrWriterAckDelayTest::configureWriter(p);
        clock.now = {kTestJanuary2027Seconds, 0};
        p->minSampleKeepDuration = {kTestTwentyYearsSeconds, 0};
        p->maxSampleKeepDuration = p->minSampleKeepDuration;
    }
};

/* The next run, a keep duration after the last when no sample tells its elapse, lies past the last second. */
TEST_F(SrWriterAckDelayLongKeepTest, IsNotDueAgainAtOnceWhenNoElapseIsKnown)
{
    ASSERT_NE(nullptr, ackDelayEvent());
    nextNonElapsed = sn(2);
    ASSERT_TRUE(fireAckDelay());
    ASSERT_NE(nullptr, ackDelayEvent());
    EXPECT_GT(QELEvent_compareTime(&ackDelayEvent()->time, &clock.now), 0) << ackDelayEvent()->time.sec;
}

} // namespace
