#include <gtest/gtest.h>

#include <string>

#include "SrWriterReaderFixture.h"

namespace {

/*
 * The reader that held the writer's first unacknowledged SN back is removed:
 * the SN moves on to where the readers left stand, late joiners that have not
 * caught up still holding it, once the writer next recomputes it (at its next
 * periodic heartbeat, or at the next acknowledgement it receives).
 */
struct RemovedSlowReaderCase {
    const char *name;
    bool byHeartbeat;         /* the periodic heartbeat recomputes; otherwise the early reader's next ACKNACK */
    int64_t writtenAfterJoin; /* 0: no late reader joins */
    int64_t earlyAck;
    int64_t firstUnacked;
};

class SrWriterRemovedSlowReaderTest : public SrWriterReaderFixture,
                                      public ::testing::WithParamInterface<RemovedSlowReaderCase> {
protected:
    static constexpr uint32_t kSlow = 0x207;
    static constexpr uint32_t kLate = 0x307;

    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override { p->pushOnWrite = QEL_TRUE; }
};

TEST_P(SrWriterRemovedSlowReaderTest, FirstUnacknowledgedMovesOnOnceTheSlowReaderIsGone)
{
    const RemovedSlowReaderCase &c = GetParam();
    ASSERT_TRUE(createWriterHolding(10));
    ASSERT_TRUE(matchReader());
    ASSERT_TRUE(matchReader(nullptr, kSlow));
    int32_t earlyCount = 1;
    ackNack(3, 0, {}, earlyCount++, MIG_RTPS_ACKNACK_FLAG_F);
    ackNack(3, 0, {}, 1, MIG_RTPS_ACKNACK_FLAG_F, kSlow);
    if (c.writtenAfterJoin > 0) {
        ASSERT_TRUE(matchReader(nullptr, kLate));
        for (int64_t i = 11; i <= c.writtenAfterJoin; ++i) {
            addToHistory(i);
            ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                                     &history[i]->sample, 0, nullptr, nullptr, worker));
        }
        ackNack(5, 0, {}, 1, MIG_RTPS_ACKNACK_FLAG_F, kLate);
    }
    ackNack(c.earlyAck, 0, {}, earlyCount++, MIG_RTPS_ACKNACK_FLAG_F);
    COMMENDSrLocalWriterRW writer = writerArea();
    ASSERT_EQ(3, REDASequenceNumber_toInt64(&writer.firstUnackedSn)) << "held by the slow reader";

    const uint32_t slow[4] = {1, 2, 3, kSlow};
    ASSERT_TRUE(COMMENDSrWriterService_removeRemoteReader(&writerService->base, kWriter, slow, worker));
    firstUnackedChanges.clear();
    if (c.byHeartbeat) {
        clock.advance(31);
        writerEvents.fire(&writerService->sendHeartbeatListener.base, clock.now, worker);
    } else {
        ackNack(c.earlyAck, 0, {}, earlyCount++, MIG_RTPS_ACKNACK_FLAG_F);
    }
    writer = writerArea();
    EXPECT_EQ(c.firstUnacked, REDASequenceNumber_toInt64(&writer.firstUnackedSn));
    EXPECT_EQ(c.firstUnacked, REDASequenceNumber_toInt64(&writer.statisticsBlock.firstUnackedSn));
    ASSERT_FALSE(firstUnackedChanges.empty());
    EXPECT_EQ("writer " + std::to_string(c.firstUnacked), firstUnackedChanges.back());
    EXPECT_EQ(c.writtenAfterJoin > 0 ? 1 : 0, writer.remoteReadersBehindCount) << "the late reader, still behind";
    EXPECT_EQ(c.firstUnacked == c.earlyAck ? 1 : 0, writer.remoteReadersAtLowestCount);
    EXPECT_EQ(QEL_FALSE, writer.recomputeFirstUnacked);
}

INSTANTIATE_TEST_SUITE_P(Triggers, SrWriterRemovedSlowReaderTest,
                         ::testing::Values(RemovedSlowReaderCase{"heartbeatAtTheOtherReader", true, 0, 8, 8},
                                           RemovedSlowReaderCase{"acknackAtTheOtherReader", false, 0, 8, 8},
                                           RemovedSlowReaderCase{"heartbeatAtTheOtherReaderBeforeTheLateOnesTarget",
                                                                 true, 10, 8, 8},
                                           RemovedSlowReaderCase{"heartbeatAtTheLateReadersTarget", true, 20, 15, 10},
                                           RemovedSlowReaderCase{"acknackAtTheLateReadersTarget", false, 20, 15, 10}),
                         [](const ::testing::TestParamInfo<RemovedSlowReaderCase> &info) { return info.param.name; });

} // namespace
