#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SrWriterReaderFixture.h"

namespace {

/*
 * A late joiner with positive acknowledgements that stops answering while the
 * writer serves it its history: past the heartbeat retries it becomes
 * inactive, and it no longer holds the writer's first unacknowledged SN back.
 */
class SrWriterLateJoinerInactivationTest : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->maxHeartbeatRetries = 1;
    }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        recordWriterOutput();
        ASSERT_TRUE(createWriterHolding(10));
        ASSERT_TRUE(matchReader());
        /* Its window starts below what the writer holds: from now on it is served late-joiner heartbeats. */
        ackNack(0, 0, {}, 1);
        writerMessages();
        ASSERT_TRUE(readerArea().lateJoinerHeartbeatPending);
        ASSERT_EQ(1u, writerEvents.countOf(lateJoinerListener()));
    }
    const QELEventListener *lateJoinerListener() const { return &writerService->sendLateJoinerHeartbeatListener.base; }
    const QELEventListener *periodicListener() const { return &writerService->sendHeartbeatListener.base; }
    size_t heartbeatsSent()
    {
        size_t n = 0;
        for (const WriterMessage &m : writerMessages()) {
            for (const std::string &s : describe(m)) {
                n += s.rfind("HEARTBEAT", 0) == 0 ? 1 : 0;
            }
        }
        return n;
    }
};

TEST_F(SrWriterLateJoinerInactivationTest, SilentLateJoinerBecomesInactiveOnceAndLeavesTheCounters)
{
    const COMMENDSrLocalWriterRW before = writerArea();
    ASSERT_EQ(1, before.activeRemoteReaderCount);
    ASSERT_EQ(1, before.remoteReadersAtLowestCount + before.remoteReadersBehindCount);

    clock.advance(1);
    EXPECT_TRUE(writerEvents.fire(lateJoinerListener(), clock.now, worker));
    EXPECT_EQ(1u, heartbeatsSent());
    EXPECT_EQ(0, inactiveCalls);
    clock.advance(1);
    EXPECT_TRUE(writerEvents.fire(lateJoinerListener(), clock.now, worker));
    EXPECT_EQ(1u, heartbeatsSent());
    EXPECT_EQ(1, inactiveCalls);

    COMMENDSrLocalWriterRW w = writerArea();
    EXPECT_EQ(0, w.activeRemoteReaderCount);
    EXPECT_EQ(1, w.inactiveRemoteReaderCount);
    EXPECT_EQ(0, w.remoteReadersAtLowestCount);
    EXPECT_EQ(0, w.remoteReadersBehindCount);
    EXPECT_EQ(0, readerArea().flags & COMMEND_SR_READER_FLAG_ACTIVE);

    /* Still joining, it is still served, but is not made inactive a second time. */
    clock.advance(1);
    EXPECT_TRUE(writerEvents.fire(lateJoinerListener(), clock.now, worker));
    EXPECT_EQ(1u, heartbeatsSent());
    EXPECT_EQ(1, inactiveCalls);
    EXPECT_EQ(1, writerArea().inactiveRemoteReaderCount);

    /* With no active reader left, the periodic heartbeat lets the writer's first unacknowledged SN go. */
    firstUnackedChanges.clear();
    clock.advance(1);
    writerEvents.fire(periodicListener(), clock.now, worker);
    w = writerArea();
    EXPECT_EQ(11, REDASequenceNumber_toInt64(&w.firstUnackedSn));
    EXPECT_EQ((std::vector<std::string>{"writer 11"}), firstUnackedChanges);

    /* Its acknowledgement of everything makes it active again. */
    ackNack(11, 0, {}, 2, MIG_RTPS_ACKNACK_FLAG_F);
    w = writerArea();
    EXPECT_EQ(1, activeCalls);
    EXPECT_EQ(1, w.activeRemoteReaderCount);
    EXPECT_EQ(0, w.inactiveRemoteReaderCount);
    EXPECT_EQ(0, w.remoteReadersBehindCount);
}

/*
 * A volatile reader that stopped answering, made inactive by the periodic
 * heartbeat, comes back acknowledging everything: the writer counts it as
 * it counts any reader that owes nothing, and moves on with its next
 * acknowledgement without waiting for a heartbeat to recount.
 */
class SrWriterReturningReaderTest : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->maxHeartbeatRetries = 1;
    }
    void giveUpTheReaderAfterThree();
};

/* Three samples written to a reader that answers no heartbeat, until the writer gives it up. */
void SrWriterReturningReaderTest::giveUpTheReaderAfterThree()
{
    readerProperty16.historyStartMode = 0;
    recordWriterOutput();
    ASSERT_TRUE(createWriter(1, 0));
    ASSERT_TRUE(matchReader());
    writeOneTo(3);
    for (int i = 0; i < 3 && inactiveCalls == 0; ++i) {
        clock.advance(10);
        writerEvents.fire(&writerService->sendHeartbeatListener.base, clock.now, worker);
    }
    ASSERT_EQ(1, inactiveCalls);
}

TEST_F(SrWriterReturningReaderTest, ReaderBackWithEverythingAcknowledgedIsNotCountedAsOwing)
{
    ASSERT_NO_FATAL_FAILURE(giveUpTheReaderAfterThree());
    COMMENDSrLocalWriterRW w = writerArea();
    ASSERT_EQ(4, REDASequenceNumber_toInt64(&w.firstUnackedSn)) << "nobody active holds the writer back";

    ackNack(4, 0, {}, 1, MIG_RTPS_ACKNACK_FLAG_F);
    EXPECT_EQ(1, activeCalls);
    w = writerArea();
    EXPECT_EQ(nullptr, readerArea().pendingAckNode.list) << "it owes nothing";
    EXPECT_EQ(0, w.remoteReadersAtLowestCount);
    EXPECT_EQ(0, w.remoteReadersBehindCount);

    /* Its acknowledgement of the next sample moves the writer on at once. */
    addToHistory(4);
    ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                             &history[4]->sample, 0, nullptr, nullptr, worker));
    ackNack(5, 0, {}, 2, MIG_RTPS_ACKNACK_FLAG_F);
    w = writerArea();
    EXPECT_EQ(5, REDASequenceNumber_toInt64(&w.firstUnackedSn));
    EXPECT_EQ(0, w.remoteReadersAtLowestCount);
}

/*
 * The same reader gains a multicast group while it is inactive: it goes to the group's pending list uncounted, as an
 * inactive reader is, and once back it holds the writer to what it lacks of the data written through the group.
 */
TEST_F(SrWriterReturningReaderTest, ReaderThatGainedAGroupWhileInactiveIsCountedOnceBack)
{
    ASSERT_NO_FATAL_FAILURE(giveUpTheReaderAfterThree());
    COMMENDSrLocalWriterRW w = writerArea();
    ASSERT_EQ(4, REDASequenceNumber_toInt64(&w.firstUnackedSn));

    COMMENDSrWriterServiceLocatorNode groupNode;
    REDAInlineList group;
    listOneLocator(&groupNode, &group, groupLocator(7600));
    readerProperty16.multicastLocators = &group;
    ASSERT_TRUE(matchReader());
    ASSERT_EQ(1, readerArea().multicastLocatorCount);
    w = writerArea();
    EXPECT_EQ(0, w.remoteReadersAtLowestCount) << "an inactive reader is not counted";
    EXPECT_EQ(0, w.remoteReadersBehindCount);

    ackNack(4, 0, {}, 1, MIG_RTPS_ACKNACK_FLAG_F);
    EXPECT_EQ(1, activeCalls);
    addToHistory(4);
    ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                             &history[4]->sample, 0, nullptr, nullptr, worker));
    w = writerArea();
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&w.firstUnackedSn)) << "sample 4 is not acknowledged by the reader";
    EXPECT_EQ(1, w.remoteReadersAtLowestCount + w.remoteReadersBehindCount) << "counted once";

    /* As a reader matched at the group: it stays on the group's list, at the writer's first unacknowledged SN. */
    ackNack(5, 0, {}, 2, MIG_RTPS_ACKNACK_FLAG_F);
    w = writerArea();
    EXPECT_EQ(5, REDASequenceNumber_toInt64(&w.firstUnackedSn));
    EXPECT_EQ(1, w.remoteReadersAtLowestCount);
    EXPECT_EQ(0, w.remoteReadersBehindCount);
}

} // namespace
