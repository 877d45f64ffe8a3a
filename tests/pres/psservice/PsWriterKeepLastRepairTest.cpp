#include "pres/psservice/PsWriterLossyLoopbackFixture.h"

namespace {

/*
 * Keep last depth 5 over three instances written one after the other: while the reader has acknowledged nothing
 * the writer's history never holds more than 15 samples, and a reader that then asks for everything the writer
 * announces gets exactly the last five writes of each instance, the numbers between them skipped by GAPs.
 */
class PsWriterKeepLastRepairTest : public PsWriterLossyLoopbackFixture,
                                   public ::testing::WithParamInterface<uint32_t> {};

TEST_P(PsWriterKeepLastRepairTest, UnacknowledgedHistoryKeepsDepthAndRepairsOnlyTheLastFive)
{
    const uint32_t seed = GetParam();
    SCOPED_TRACE("seed " + std::to_string(seed));
    PRESPsWriter *writer = connect([](PRESPsWriterProperty &w) {
        fastReliableQos(w);
        w.qos.history.kind = 0;
        w.qos.history.depth = 5;
    });
    ASSERT_NE(nullptr, writer);

    const int32_t keys[] = {11, 22, 33};
    const int32_t writesPerInstance = 100;
    int32_t observedPeak = 0;
    for (int32_t key : keys) {
        for (int32_t i = 1; i <= writesPerInstance; ++i) {
            int32_t reason = 0;
            ASSERT_TRUE(write(writer, key, i, &reason)) << "key " << key << " write " << i << std::hex << reason;
            /* Nothing the writer sent reaches the reader: it acknowledges nothing. */
            discardArrived();
            int32_t count = 0, peak = 0;
            historyCounts(writer, &count, &peak);
            observedPeak = std::max(observedPeak, count);
        }
    }
    EXPECT_EQ(1, firstUnacked(writer)) << "no acknowledgement";
    int32_t count = 0, peak = 0;
    historyCounts(writer, &count, &peak);
    EXPECT_EQ(15, count);
    EXPECT_EQ(15, peak);
    EXPECT_EQ(15, observedPeak);

    /* Now the paths carry, lossy; the writer's heartbeat makes the reader NACK what it announces. */
    gapsSeen = 0;
    LossyPath toReader(seed);
    LossyPath toWriter(seed * 7919u + 1u);
    const int64_t total = writesPerInstance * 3;
    const int64_t deadline = monotonicMilliseconds() + 30000;
    while (firstUnacked(writer) <= total && monotonicMilliseconds() < deadline) {
        sleepMilliseconds(5);
        fireDueEvents();
        for (int i = 0; i < 4 && lossyPump(toReader, toWriter, true); ++i) {
        }
    }
    EXPECT_EQ(total + 1, firstUnacked(writer));
    EXPECT_EQ(total + 1, lead());
    EXPECT_EQ(0, viewsOut());
    EXPECT_GT(gapsSeen, 0);

    const std::vector<Received> got = receivedSorted();
    ASSERT_EQ(15u, got.size()) << "each kept sample taken once, nothing else";
    for (size_t i = 0; i < got.size(); ++i) {
        const int32_t instance = (int32_t)(i / 5);
        const int32_t written = 96 + (int32_t)(i % 5);
        EXPECT_EQ((int64_t)instance * writesPerInstance + written, got[i].sn);
        ASSERT_TRUE(got[i].hasPayload);
        EXPECT_EQ(keys[instance], got[i].key);
        EXPECT_EQ(written, got[i].value);
    }
    /* The service's reader holds the same fifteen. */
    std::vector<PsLoopbackTaken> told;
    const std::vector<int32_t> values = takeAll(&told);
    ASSERT_EQ(15u, values.size());
}

INSTANTIATE_TEST_SUITE_P(Seeds, PsWriterKeepLastRepairTest, ::testing::Values(1u, 42u, 2026u));

} // namespace
