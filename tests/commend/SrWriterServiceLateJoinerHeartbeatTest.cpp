#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SrWriterReaderFixture.h"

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

} // namespace
