#include <gtest/gtest.h>

#include <vector>

#include "SrWriterChannelFixture.h"

namespace {

/*
 * Our asynchronous reliable writer to our reliable reader, the writer's locator agent run by the test. The reader
 * stops answering long enough to be taken for inactive; the writer's next sample is then acknowledged as it is
 * written, and the history lets it go before the agent sends it, as a history reclaims what every active reader has
 * acknowledged.
 */
class SrWriterAsyncGoneSampleTest : public SrWriterChannelFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        SrWriterLossyFixture::configureWriter(p);
        p->maxHeartbeatRetries = 2;
    }
    void SetUp() override
    {
        SrWriterLossyFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NO_FATAL_FAILURE(makeWriterAsynchronous());
        ASSERT_NO_FATAL_FAILURE(connectForLossyRun());
        const COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
        ASSERT_EQ(1, reader.unicastLocatorCount);
        ASSERT_NO_FATAL_FAILURE(locatorAgentOf(reader, &agent));
    }

    /* One run of the agent with tokens for everything it has. */
    void runAgent()
    {
        COMMENDSrWriterService_agentFunction(nullptr, nullptr, agent->storage, 1 << 20, &agent->scheduledJobs, worker);
    }
    /* What the history holds no longer once every active reader acknowledged it. */
    void reclaimAcknowledged()
    {
        const int64_t first = firstUnacked();
        while (!history.empty() && history.begin()->first < first) {
            delete history.begin()->second;
            history.erase(history.begin());
        }
    }
    /* One heartbeat period later, the writer's events fired. */
    void nextPeriod()
    {
        clock.advance(0, 1u << 28);
        fireDueWriterEvents();
    }

    QELEventJobDispatcherAgent *agent = nullptr;
};

TEST_F(SrWriterAsyncGoneSampleTest, AReaderWhoseLastSampleWentUnsentLearnsItIsGone)
{
    /* Sample 1 goes out, but nothing reaches the reader yet, and the writer's heartbeats go unanswered. */
    ASSERT_TRUE(write(1));
    runAgent();
    for (int i = 0; i < 4; ++i) {
        nextPeriod();
    }
    ASSERT_EQ(1, inactiveCalls) << "the silent reader is taken for inactive";

    /* Sample 2, the last one, is written with no active reader: acknowledged at once, gone before it is sent. */
    ASSERT_TRUE(write(2));
    EXPECT_EQ(3, firstUnacked());
    reclaimAcknowledged();
    ASSERT_EQ(0u, history.count(2));
    runAgent();

    /* The path works again, both ways, with nothing lost. */
    LossyPath toReader(1, 0, 0, 1);
    LossyPath toWriter(2, 0, 0, 1);
    for (int round = 0; round < 8; ++round) {
        pump(toReader, toWriter, true);
        nextPeriod();
        runAgent();
    }
    pump(toReader, toWriter, true);

    EXPECT_EQ((std::vector<int64_t>{1}), queue.delivered);
    EXPECT_EQ(3, lead()) << "the reader still waits for the sample the writer let go";
    EXPECT_EQ(1, activeCalls) << "the reader's acknowledgement makes it active again";
    const COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
    EXPECT_EQ(3, REDASequenceNumber_toInt64(&reader.lowestUnackedSn));
    EXPECT_EQ(0, loans);
}

} // namespace
