#include <gtest/gtest.h>

#include "SrWriterReaderFixture.h"

namespace {

/*
 * The reduced case of a run of the reliable channel model: a late joiner,
 * matched while the writer's first unacknowledged SN lags behind every
 * reader, whose first ACKNACK comes from below its start. The ACKNACK ends
 * its waiting by time without giving it a target; the writer's first
 * unacknowledged SN must still not pass the samples it lacks.
 */
class ReliableChannelLateJoinerAckTest : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_FALSE;
        p->maxHeartbeatRetries = -1;
    }
    /* Writes value with the history holding from first on. */
    void writeHolding(int64_t value, int64_t first)
    {
        addToHistory(value);
        const REDASequenceNumber f = sn(first);
        ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, &f, &f,
                                                 &history[value]->sample, 0, nullptr, nullptr, worker));
    }
    int64_t firstUnacked()
    {
        const COMMENDSrLocalWriterRW w = writerArea();
        return REDASequenceNumber_toInt64(&w.firstUnackedSn);
    }
    static constexpr uint32_t kSlow = 0x207;
    static constexpr uint32_t kFast = 0x307;
};

TEST_F(ReliableChannelLateJoinerAckTest, FirstAckNackBelowItsStartKeepsTheWriterAtWhatTheJoinerLacks)
{
    ASSERT_TRUE(createWriter(1, 0));
    ASSERT_TRUE(matchOtherReader(kSlow, readerProperty16, 7500));
    ASSERT_TRUE(matchOtherReader(kFast, readerProperty16));
    for (int64_t i = 1; i <= 4; ++i) {
        ASSERT_NO_FATAL_FAILURE(writeHolding(i, 1));
    }
    ackNack(2, 0, {}, 1, MIG_RTPS_ACKNACK_FLAG_F, kSlow);
    ackNack(5, 0, {}, 1, MIG_RTPS_ACKNACK_FLAG_F, kFast);
    ASSERT_EQ(2, firstUnacked());
    /* Keep last: the history now holds 3 to 5; the slow reader goes, leaving the writer behind every reader. */
    ASSERT_NO_FATAL_FAILURE(writeHolding(5, 3));
    const uint32_t slow[4] = {1, 2, 3, kSlow};
    ASSERT_TRUE(COMMENDSrWriterService_removeRemoteReader(&writerService->base, kWriter, slow, worker));
    ASSERT_EQ(2, firstUnacked());

    /* The late joiner starts at the history's first sample; its first ACKNACK, before any heartbeat, leads at 0. */
    ASSERT_TRUE(matchReader());
    const COMMENDSrWriterServiceRemoteReaderRW joiner = readerArea();
    ASSERT_EQ(3, REDASequenceNumber_toInt64(&joiner.lowestUnackedSn));
    ackNack(0, 0, {}, 1, 0, kReader);

    EXPECT_EQ(3, firstUnacked()) << "samples 3 and 4 taken for acknowledged by a reader that has none of them";
}

} // namespace
