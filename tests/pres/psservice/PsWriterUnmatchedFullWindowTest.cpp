#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsWriterLossyLoopbackFixture.h"

namespace {

/*
 * A reliable writer's window of 10 samples is full of samples its only reader never acknowledged (nothing travels),
 * and an 11th write waits for room on its own thread. The reader goes away: nothing is left to wait for, so the
 * write returns at once instead of at its max blocking time, and the cache that emptied is reported so (crossing
 * the low watermark once), its heartbeat back at the normal period.
 */
class PsWriterUnmatchedFullWindowTest : public PsWriterLossyLoopbackFixture {
protected:
    static void fullQos(PRESPsWriterProperty &w)
    {
        watermarkedQos(w, 10, {30, 0});
        w.qos.reliable_writer.fast_heartbeat_period = {0, 1u << 24};
    }
};

TEST_F(PsWriterUnmatchedFullWindowTest, AReaderLeavingAFullWindowReleasesTheBlockedWriteAndEmptiesTheCache)
{
    PRESPsWriter *writer = connect(fullQos);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(writeValues(writer, 10));
    discardArrived();
    fireDueEvents();
    ASSERT_EQ(1, writer->queueStatus.fastHeartbeat);

    PsBlockedWrite blocked;
    ASSERT_TRUE(startBlockedWrite(&blocked, writer, {11, 11}));
    sleepMilliseconds(200);
    EXPECT_FALSE(blocked.done.load());

    const MIGRtpsGuid readerGuid = {participant->guid.prefix, readerId()};
    EXPECT_TRUE(PRESPsService_removeRemoteReaderInWrrTable(service, &readerGuid, worker));
    const int64_t deadline = monotonicMilliseconds() + 10000;
    while (!blocked.done && monotonicMilliseconds() < deadline) {
        discardArrived();
        sleepMilliseconds(2);
        fireDueEvents();
    }
    joinBlockedWrite(&blocked);
    for (int i = 0; i < 4; ++i) {
        discardArrived();
        fireDueEvents();
    }

    EXPECT_TRUE(blocked.written) << "reason " << std::hex << blocked.reason;
    EXPECT_LT(blocked.elapsed, 10000) << "released by the reader leaving, not by its max blocking time";
    const PRESPsReliableWriterCacheChangedStatus &status = writer->statuses.reliableWriterCacheChanged;
    EXPECT_EQ(0, status.unacknowledgedSampleCount);
    EXPECT_EQ(10, status.unacknowledgedSampleCountPeak);
    /* Once when the reader left, once more when the 11th sample, with no one to wait for, was acknowledged. */
    EXPECT_EQ(2, status.events[PRES_PS_CACHE_EVENT_EMPTY].totalCount);
    EXPECT_EQ(1, status.events[PRES_PS_CACHE_EVENT_LOW_WATERMARK].totalCount);
    EXPECT_EQ(1, status.events[PRES_PS_CACHE_EVENT_HIGH_WATERMARK].totalCount);
    EXPECT_EQ(0, writer->queueStatus.fastHeartbeat);
    EXPECT_EQ(0, writer->publicationMatched.currentCount);
}

} // namespace
