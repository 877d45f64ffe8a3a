#include <gtest/gtest.h>

#include "../support/ModuleLogCapture.h"
#include "SrReaderFixture.h"
#include "commend/CommendLogI.h"
#include "support/CalendarSeconds.h"

namespace {

using CommendLog = ModuleLogCapture<&COMMENDLog_g_masks, COMMENDLog_setMasks, true>;

std::string hex(const std::vector<unsigned char> &bytes, size_t count)
{
    std::string text;
    char piece[4];
    for (size_t i = 0; i < count && i < bytes.size(); ++i) {
        snprintf(piece, sizeof(piece), i == 0 ? "%02X" : " %02X", bytes[i]);
        text += piece;
    }
    return text;
}

class SrReaderAckTest : public SrReaderFixture {
protected:
    void SetUp() override
    {
        SrReaderFixture::SetUp();
        start();
    }
    virtual void start()
    {
        ASSERT_TRUE(assertWriter());
        sentByReader();
    }
};

class SrReaderAckAtFiveTest : public SrReaderAckTest {
    void start() override
    {
        writerProperty.lastReceivedSn = sn(4);
        ASSERT_TRUE(assertWriter());
        sentByReader();
    }
};

TEST_F(SrReaderAckAtFiveTest, AckNackNamesTheMissingSequenceNumbersWithTheWireBytesExpected)
{
    queue.freeCount = 10;
    data(7);
    heartbeat(5, 9);
    const std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(MIG_RTPS_ACKNACK, out[0].id);
    EXPECT_EQ(0, out[0].flags & MIG_RTPS_HEARTBEAT_FLAG_F);
    EXPECT_EQ("00 00 00 00 05 00 00 00 05 00 00 00 FF FF FF DF", hex(out[0].body, 16));
    EXPECT_EQ((std::vector<int64_t>{5, 6, 8, 9}), out[0].named());
}

TEST_F(SrReaderAckAtFiveTest, FreeCountLimitsWhatIsAskedBeyondTheReservedSamples)
{
    queue.freeCount = 1;
    data(7);
    heartbeat(5, 12);
    const std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(1u, out.size());
    /* 5 and 6 are owed below the last reserved sample 7; one more beyond it. */
    EXPECT_EQ((std::vector<int64_t>{5, 6, 8}), out[0].named());
}

class SrReaderSuppressionTest : public SrReaderAckTest {
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override
    {
        p->heartbeatSuppressionDuration.sec = 5;
    }
};

TEST_F(SrReaderSuppressionTest, RepeatedHeartbeatWithinTheSuppressionDurationIsNotAnswered)
{
    heartbeat(1, 3);
    EXPECT_EQ(1u, sentByReader().size());
    CommendLog log;
    clock.advance(1);
    heartbeat(1, 3);
    EXPECT_TRUE(sentByReader().empty());
    EXPECT_TRUE(log.contains("suppressed HEARTBEAT"));
    clock.advance(5);
    heartbeat(1, 3);
    EXPECT_EQ(1u, sentByReader().size());
}

class SrReaderRoundTripTest : public SrReaderAckTest {
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override
    {
        p->roundTripTime.sec = 1;
        p->receiveWindowSize = 600;
    }
};

TEST_F(SrReaderRoundTripTest, SequenceNumbersNackedWithinOneRoundTripAreNotAskedAgain)
{
    queue.freeCount = 1000;
    heartbeat(1, 3);
    std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3}), out[0].named());
    clock.advance(0, 0x80000000u);
    heartbeat(1, 3);
    out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_TRUE(out[0].named().empty());
    clock.advance(0, 0x80000000u);
    heartbeat(1, 3);
    out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3}), out[0].named());
}

TEST_F(SrReaderRoundTripTest, ChunksOfAWideWindowAreSentOnlyWithNewMissingNumbers)
{
    queue.freeCount = 1000;
    for (int64_t s = 2; s <= 256; ++s) {
        data(s);
    }
    ASSERT_EQ(1, lead());
    heartbeat(1, 512);
    std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ((std::vector<int64_t>{1}), out[0].named());
    EXPECT_EQ(257, out[1].base());
    EXPECT_EQ(256u, out[1].named().size());

    CommendLog log;
    clock.advance(0, 0x80000000u);
    heartbeat(1, 600);
    out = sentByReader();
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ(1, out[0].base());
    EXPECT_TRUE(out[0].named().empty());
    EXPECT_EQ(0, out[0].flags & 0x04);
    EXPECT_TRUE(log.contains("*DID NOT* send this ACKNACK"));
    EXPECT_EQ(513, out[1].base());
    EXPECT_EQ(0x04, out[1].flags & 0x04);
    EXPECT_EQ(88u, out[1].named().size());
}

TEST_F(SrReaderAckTest, PeriodicAckBeforeTheFirstHeartbeatReportsTheLastAvailableSn)
{
    ASSERT_EQ(1u, events.countOf(&service->ackPeriodicListener.base));
    clock.advance(2);
    EXPECT_TRUE(events.fire(&service->ackPeriodicListener.base, clock.now, worker));
    std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(0, out[0].base());
    EXPECT_EQ(0u, out[0].numBits());
    clock.advance(2);
    EXPECT_TRUE(events.fire(&service->ackPeriodicListener.base, clock.now, worker));
    EXPECT_EQ(1u, sentByReader().size());
    /* Everything the first HEARTBEAT announced arrives: the periodic ACKNACK stops. */
    heartbeat(1, 1);
    data(1);
    sentByReader();
    clock.advance(2);
    EXPECT_FALSE(events.fire(&service->ackPeriodicListener.base, clock.now, worker));
    EXPECT_TRUE(sentByReader().empty());
}

TEST_F(SrReaderAckTest, PeriodicAckAfterTheFirstHeartbeatAsksForWhatItAnnouncedUntilItArrives)
{
    heartbeat(1, 3);
    data(1);
    sentByReader();
    clock.advance(2);
    EXPECT_TRUE(events.fire(&service->ackPeriodicListener.base, clock.now, worker));
    std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(MIG_RTPS_ACKNACK, out[0].id);
    EXPECT_EQ((std::vector<int64_t>{2, 3}), out[0].named());
    data(3);
    clock.advance(2);
    EXPECT_TRUE(events.fire(&service->ackPeriodicListener.base, clock.now, worker));
    out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ((std::vector<int64_t>{2}), out[0].named());
}

TEST_F(SrReaderAckTest, PeriodicAckStopsWhenTheReaderHasNoRoomAndNothingReservedIsMissing)
{
    heartbeat(1, 3);
    data(1);
    sentByReader();
    queue.freeCount = 0;
    clock.advance(2);
    EXPECT_FALSE(events.fire(&service->ackPeriodicListener.base, clock.now, worker));
    EXPECT_TRUE(sentByReader().empty());
    COMMENDSrRemoteWriterRW *rw = writerRecord();
    ASSERT_NE(nullptr, rw);
    EXPECT_FALSE(rw->preemptiveAckPending);
    release();
}

TEST_F(SrReaderAckTest, PeriodicAckEndsWhenTheReadersPeriodIsChangedToZero)
{
    heartbeat(1, 3);
    data(1);
    sentByReader();
    /* A zero period at matching posts no periodic ACKNACK; set later, it stops the one posted. */
    readerProperty.nackPeriod.sec = 0;
    readerProperty.nackPeriod.frac = 0;
    ASSERT_TRUE(service->base.setReaderProperty(&service->base, kReader, &readerProperty, worker));
    clock.advance(2);
    EXPECT_FALSE(events.fire(&service->ackPeriodicListener.base, clock.now, worker));
    EXPECT_EQ(0u, events.countOf(&service->ackPeriodicListener.base));
}

class SrReaderDelayedAnswerTest : public SrReaderAckTest {};

TEST_F(SrReaderDelayedAnswerTest, AnswerDelayedByTheReaderComesFromTheEvent)
{
    queue.delayAnswer = true;
    queue.answerDelay.sec = 1;
    heartbeat(1, 2);
    EXPECT_TRUE(sentByReader().empty());
    ASSERT_EQ(1u, events.countOf(&service->ackOnceListener.base));
    heartbeat(1, 2); /* the pending event answers both */
    EXPECT_EQ(1u, events.countOf(&service->ackOnceListener.base));
    clock.advance(1);
    EXPECT_FALSE(events.fire(&service->ackOnceListener.base, clock.now, worker));
    const std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ((std::vector<int64_t>{1, 2}), out[0].named());
}

TEST_F(SrReaderAckTest, SendAppAckWithoutIntervalsSendsNothing)
{
    MIGRtpsAppAck appAck;
    memset(&appAck, 0, sizeof(appAck));
    queue.fillAppAck(&appAck);
    int32_t code = -1;
    ASSERT_TRUE(COMMENDSrReaderService_sendAppAck(&service->base, &code, &reader, &writerGuid, &appAck, worker));
    EXPECT_EQ(0, code);
    EXPECT_TRUE(sentByReader().empty());
    queue.appAckIntervals = {{1, 5}};
    queue.fillAppAck(&appAck);
    ASSERT_TRUE(COMMENDSrReaderService_sendAppAck(&service->base, &code, &reader, &writerGuid, &appAck, worker));
    EXPECT_EQ(0, code);
    EXPECT_EQ(1u, readerMessageCount() - readerRead);
}

class SrReaderAppAckTest : public SrReaderAckTest {
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override
    {
        p->appAckMode = 1;
        p->appAckPeriod.sec = 1;
    }
};

TEST_F(SrReaderAppAckTest, PeriodicAppAckAsksTheReaderAndStopsWhenItCannotAnswer)
{
    ASSERT_EQ(1u, events.countOf(&service->appAckPeriodicListener.base));
    queue.appAckIntervals = {{1, 3}};
    const size_t before = readerMessageCount();
    clock.advance(1);
    EXPECT_TRUE(events.fire(&service->appAckPeriodicListener.base, clock.now, worker));
    EXPECT_EQ(before + 1, readerMessageCount());
    queue.appAckFails = true;
    clock.advance(1);
    EXPECT_FALSE(events.fire(&service->appAckPeriodicListener.base, clock.now, worker));
    EXPECT_EQ(before + 1, readerMessageCount());
}

/*
 * A calendar clock (January 2027) and twenty-year periods, which the reader takes: the ends they give lie past the
 * last representable second, where the wrapped sums lay in the past.
 */
class SrReaderLongPeriodTest : public SrReaderAckTest {
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override
    {
        clock.now = {kTestJanuary2027Seconds, 0};
        p->appAckMode = 1;
        p->appAckPeriod.sec = kTestTwentyYearsSeconds;
        p->roundTripTime.sec = kTestTwentyYearsSeconds;
    }
};

TEST_F(SrReaderLongPeriodTest, PeriodicAppAckIsNotDueAgainAtOnce)
{
    const QELEventListener *listener = &service->appAckPeriodicListener.base;
    auto dueAfterNow = [&]() {
        for (const SrTestEvents::Event &e : events.events) {
            if (e.listener == listener) {
                return QELEvent_compareTime(&e.time, &clock.now) > 0;
            }
        }
        return false;
    };
    EXPECT_TRUE(dueAfterNow()) << "posted by the match";
    queue.appAckIntervals = {{1, 3}};
    clock.advance(3600);
    ASSERT_TRUE(events.fire(listener, clock.now, worker));
    EXPECT_TRUE(dueAfterNow()) << "posted again by its run";
}

TEST_F(SrReaderLongPeriodTest, SequenceNumbersNackedWithinTheRoundTripAreNotAskedAgain)
{
    queue.freeCount = 1000;
    heartbeat(1, 3);
    std::vector<SentSubmessage> out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3}), out[0].named());
    clock.advance(3600);
    heartbeat(1, 3);
    out = sentByReader();
    ASSERT_EQ(1u, out.size());
    EXPECT_TRUE(out[0].named().empty());
}

} // namespace
