#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SrWriterReaderFixture.h"
#include "support/CalendarSeconds.h"

namespace {

/*
 * A late joiner that never acknowledges (positive acknowledgements disabled)
 * cannot tell the writer it caught up: the writer's late-joiner heartbeats
 * run for the sample keep duration from the match, then stop.
 */
class SrWriterLateJoinerHeartbeatTest : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->minSampleKeepDuration = QELNtpTime{5, 0};
        p->maxSampleKeepDuration = QELNtpTime{5, 0};
        p->enableAdaptiveSampleKeepDuration = QEL_FALSE;
    }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        recordWriterOutput();
        ASSERT_TRUE(createWriterHolding(10));
    }
    const QELEventListener *lateJoinerListener() const { return &writerService->sendLateJoinerHeartbeatListener.base; }
    std::vector<std::string> heartbeatsSent()
    {
        std::vector<std::string> out;
        for (const WriterMessage &m : writerMessages()) {
            for (const std::string &s : describe(m)) {
                if (s.rfind("HEARTBEAT", 0) == 0) {
                    out.push_back(s);
                }
            }
        }
        return out;
    }
};

TEST_F(SrWriterLateJoinerHeartbeatTest, ReaderWithoutPositiveAcksIsHeartbeatUntilTheKeepDurationHasPassed)
{
    readerProperty16.positiveAcksDisabled = QEL_TRUE;
    ASSERT_TRUE(matchReader());
    writerMessages();
    ASSERT_EQ(1u, writerEvents.countOf(lateJoinerListener()));

    clock.advance(1);
    EXPECT_TRUE(writerEvents.fire(lateJoinerListener(), clock.now, worker));
    EXPECT_EQ((std::vector<std::string>{"HEARTBEAT 1-10"}), heartbeatsSent());
    clock.advance(3);
    EXPECT_TRUE(writerEvents.fire(lateJoinerListener(), clock.now, worker));
    EXPECT_EQ((std::vector<std::string>{"HEARTBEAT 1-10"}), heartbeatsSent());

    /* Five seconds after the match the reader had its time to repair: no more heartbeats, no more events. */
    clock.advance(1);
    EXPECT_FALSE(writerEvents.fire(lateJoinerListener(), clock.now, worker));
    EXPECT_TRUE(heartbeatsSent().empty());
    EXPECT_EQ(0u, writerEvents.countOf(lateJoinerListener()));
    EXPECT_FALSE(writerArea().lateJoinerHeartbeatScheduled);
    EXPECT_FALSE(readerArea().lateJoinerHeartbeatPending);
}

TEST_F(SrWriterLateJoinerHeartbeatTest, ReaderWithoutPositiveAcksThatNacksFromBelowItsStartWaitsAgainFromThen)
{
    readerProperty16.positiveAcksDisabled = QEL_TRUE;
    ASSERT_TRUE(matchReader());
    writerMessages();
    clock.advance(4);
    EXPECT_TRUE(writerEvents.fire(lateJoinerListener(), clock.now, worker));
    heartbeatsSent();
    /* Its window starts before what the writer holds for it: the keep duration counts again from this NACK. */
    ackNack(0, 0, {}, 1);
    writerMessages();
    clock.advance(3);
    EXPECT_TRUE(writerEvents.fire(lateJoinerListener(), clock.now, worker));
    EXPECT_EQ((std::vector<std::string>{"HEARTBEAT 1-10"}), heartbeatsSent());
    clock.advance(2);
    EXPECT_FALSE(writerEvents.fire(lateJoinerListener(), clock.now, worker));
    EXPECT_TRUE(heartbeatsSent().empty());
}

/*
 * The same reader of a writer that keeps its samples twenty years, its clock in January 2027: the end of the keep
 * duration lies past the last representable second. The wrapped sum lay in the past, and the late joiner went
 * without a single heartbeat.
 */
class SrWriterLateJoinerLongKeepTest : public SrWriterLateJoinerHeartbeatTest {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        SrWriterLateJoinerHeartbeatTest::configureWriter(p);
        clock.now = {kTestJanuary2027Seconds, 0};
        p->minSampleKeepDuration = QELNtpTime{kTestTwentyYearsSeconds, 0};
        p->maxSampleKeepDuration = p->minSampleKeepDuration;
        p->heartbeatPeriod = p->minSampleKeepDuration;
        p->lateJoinerHeartbeatPeriod = p->minSampleKeepDuration;
    }
    bool dueAfterNow() const
    {
        for (const SrTestEvents::Event &e : writerEvents.events) {
            if (e.listener == lateJoinerListener()) {
                return QELEvent_compareTime(&e.time, &clock.now) > 0;
            }
        }
        return false;
    }
};

TEST_F(SrWriterLateJoinerLongKeepTest, IsHeartbeatAfterTheMatchAndAfterANackFromBelowItsStart)
{
    readerProperty16.positiveAcksDisabled = QEL_TRUE;
    ASSERT_TRUE(matchReader());
    writerMessages();
    EXPECT_TRUE(dueAfterNow()) << "posted by the match";
    clock.advance(3600);
    EXPECT_TRUE(writerEvents.fire(lateJoinerListener(), clock.now, worker));
    EXPECT_EQ((std::vector<std::string>{"HEARTBEAT 1-10"}), heartbeatsSent());
    EXPECT_TRUE(dueAfterNow()) << "posted again by its run";

    ackNack(0, 0, {}, 1);
    writerMessages();
    clock.advance(3600);
    EXPECT_TRUE(writerEvents.fire(lateJoinerListener(), clock.now, worker));
    EXPECT_EQ((std::vector<std::string>{"HEARTBEAT 1-10"}), heartbeatsSent());
}

} // namespace
