#include "pres/psservice/PsWriterLossyLoopbackFixture.h"

namespace {

/*
 * Keep all with room for 10 samples: the 11th write finds the history full of unacknowledged samples and blocks, on
 * its own thread, until the reader's acknowledgements free room; it returns well before its max blocking time, only
 * after an acknowledgement, and nothing is lost.
 */
class PsWriterBlockedWriteTest : public PsWriterLossyLoopbackFixture {};

const int64_t kPsBlockedMaxBlockingSeconds = 30;

TEST_F(PsWriterBlockedWriteTest, EleventhWriteWaitsForTheAcknowledgementAndReturnsOnce)
{
    LossyPath toReader(7);
    LossyPath toWriter(7 * 7919u + 1u);
    PRESPsWriter *writer = connect([](PRESPsWriterProperty &w) {
        fastReliableQos(w);
        w.qos.history.kind = 1;
        w.qos.resource_limits.initial_samples = 10;
        w.qos.resource_limits.max_samples = 10;
        w.qos.reliability.max_blocking_time = {(int32_t)kPsBlockedMaxBlockingSeconds, 0};
    });
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(writeValues(writer, 10, 1)); /* sent, not carried yet */
    int32_t count = 0, peak = 0;
    historyCounts(writer, &count, &peak);
    EXPECT_EQ(10, count);

    /* Beside the write: the writer's first unacknowledged sample once it returned. */
    PsBlockedWrite blocked;
    ASSERT_TRUE(startBlockedWrite(&blocked, writer, {1, 11},
                                  [&](REDAWorker *writerWorker) { return firstUnacked(writer, writerWorker); }));
    /* Nothing carried, nothing acknowledged, nothing freed: the write stays blocked. */
    sleepMilliseconds(300);
    EXPECT_FALSE(blocked.done.load()) << "returned without room, reason " << std::hex << blocked.reason;

    /* The messages travel; the acknowledgements free room. */
    const int64_t deadline = monotonicMilliseconds() + 60000;
    while (!(blocked.done && firstUnacked(writer) > 11) && monotonicMilliseconds() < deadline) {
        lossyPump(toReader, toWriter, true);
        sleepMilliseconds(2);
        fireDueEvents();
        for (int i = 0; i < 4 && lossyPump(toReader, toWriter, true); ++i) {
        }
    }
    joinBlockedWrite(&blocked);

    EXPECT_TRUE(blocked.written) << "reason " << std::hex << blocked.reason;
    EXPECT_LT(blocked.elapsed, kPsBlockedMaxBlockingSeconds * 1000) << "woken before its max blocking time";
    EXPECT_GE(blocked.elapsed, 250) << "blocked until the paths carried";
    EXPECT_GT(blocked.after, 1) << "woken only by an acknowledgement";
    EXPECT_EQ(12, firstUnacked(writer));
    EXPECT_EQ(0, viewsOut());
    const std::vector<Received> got = receivedSorted();
    ASSERT_EQ(11u, got.size()) << "nothing lost, nothing twice";
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ((int64_t)i + 1, got[i].sn);
        EXPECT_EQ((int32_t)i + 1, got[i].value);
    }
}

} // namespace
