#include "pres/psservice/PsWriterLossyLoopbackFixture.h"

namespace {

/*
 * A reliable keep-all writer that batches three samples at a time, over lossy paths both ways: every batch lost,
 * duplicated or overtaken on the way is repaired, and the reader takes each sample once, in the order written.
 */
class PsWriterBatchRepairTest : public PsWriterLossyLoopbackFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    static void batching(PRESPsWriterProperty &w)
    {
        fastReliableQos(w);
        w.qos.history.kind = 1;
        batchesOfThree(w);
    }
};

TEST_P(PsWriterBatchRepairTest, EveryBatchedSampleIsTakenOnceInOrderOverLossyPaths)
{
    const uint32_t seed = GetParam();
    SCOPED_TRACE("seed " + std::to_string(seed));
    PRESPsWriter *writer = connect(batching);
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(0, writer->effectiveBatch.enable);
    LossyPath toReader(seed);
    toReader.dropFirst = true; /* a seed that happens to drop nothing would repair nothing */
    LossyPath toWriter(seed * 7919u + 1u);
    const int32_t total = 31;
    const int64_t batches = 11; /* ten full and one flushed by hand, one sequence number each */
    std::vector<int32_t> taken;
    for (int32_t value = 1; value <= total; ++value) {
        ASSERT_TRUE(writeBatched(writer, 7, value));
        lossyPump(toReader, toWriter, false);
    }
    int32_t reason = 0;
    ASSERT_TRUE(PRESPsWriter_flushBatchInternal(endpointOf(writer), &reason, QEL_FALSE, worker)) << std::hex << reason;
    const int64_t deadline = monotonicMilliseconds() + 30000;
    while (firstUnacked(writer) <= batches && monotonicMilliseconds() < deadline) {
        sleepMilliseconds(5);
        fireDueEvents();
        for (int i = 0; i < 4 && lossyPump(toReader, toWriter, true); ++i) {
        }
        const std::vector<int32_t> now = takeAll();
        taken.insert(taken.end(), now.begin(), now.end());
    }
    const std::vector<int32_t> last = takeAll();
    taken.insert(taken.end(), last.begin(), last.end());
    EXPECT_GT(toReader.dropped, 0u);
    EXPECT_EQ(batches + 1, firstUnacked(writer));
    std::vector<int32_t> expected;
    for (int32_t value = 1; value <= total; ++value) {
        expected.push_back(value);
    }
    EXPECT_EQ(expected, taken);
    EXPECT_EQ(0, viewsOut());
}

INSTANTIATE_TEST_SUITE_P(Seeds, PsWriterBatchRepairTest, ::testing::Values(1u, 42u, 2026u));

} // namespace
