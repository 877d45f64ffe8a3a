#include <atomic>
#include <thread>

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

    REDAWorker *writerWorker = REDAWorkerFactory_createWorker(factory, "blockedWriter");
    ASSERT_NE(nullptr, writerWorker);
    std::atomic<bool> done{false};
    bool written = false;
    int32_t reason = -1;
    int64_t elapsed = -1;
    std::thread blocked([&] {
        const TestSample sample = {11, 11};
        const int64_t start = monotonicMilliseconds();
        written = PRESPsWriter_writeInternal(endpointOf(writer), &reason, -1, nullptr, nullptr, &sample, nullptr,
                                             writerWorker) != 0;
        elapsed = monotonicMilliseconds() - start;
        done = true;
    });
    sleepMilliseconds(200);
    EXPECT_FALSE(done.load());

    const MIGRtpsGuid readerGuid = {participant->guid.prefix, readerId()};
    EXPECT_TRUE(PRESPsService_removeRemoteReaderInWrrTable(service, &readerGuid, worker));
    const int64_t deadline = monotonicMilliseconds() + 10000;
    while (!done && monotonicMilliseconds() < deadline) {
        discardArrived();
        sleepMilliseconds(2);
        fireDueEvents();
    }
    blocked.join();
    REDAWorkerFactory_destroyWorker(factory, writerWorker);
    for (int i = 0; i < 4; ++i) {
        discardArrived();
        fireDueEvents();
    }

    EXPECT_TRUE(written) << "reason " << std::hex << reason;
    EXPECT_LT(elapsed, 10000) << "released by the reader leaving, not by its max blocking time";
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
