#include <gtest/gtest.h>

#include <algorithm>

#include "HistoryWriterGlue.h"

namespace {

/*
 * Keep last depth 5 over three instances written one after the other: while
 * the reader has acknowledged nothing the history never holds more than 15
 * samples, and a reader that then asks for everything the writer announces
 * gets exactly the last five writes of each instance, the numbers between
 * them skipped by GAPs.
 */
class HistoryWriterKeepLastRepairTest : public HistoryWriterGlue, public ::testing::WithParamInterface<uint32_t> {
protected:
    /* GAP submessages among the writer's messages from the first one on. */
    int countGaps(size_t first)
    {
        int gaps = 0;
        for (size_t m = first; m < writerSender.messages.size(); ++m) {
            const std::vector<unsigned char> &message = writerSender.messages[m];
            for (size_t at = 20; at + 4 <= message.size();) {
                const bool little = (message[at + 1] & MIG_RTPS_FLAG_E) != 0;
                const size_t length = read16(&message[at + 2], little);
                gaps += message[at] == MIG_RTPS_GAP ? 1 : 0;
                at += 4 + length;
            }
        }
        return gaps;
    }
};

TEST_P(HistoryWriterKeepLastRepairTest, UnacknowledgedHistoryKeepsDepthAndRepairsOnlyTheLastFive)
{
    const uint32_t seed = GetParam();
    SCOPED_TRACE("seed " + std::to_string(seed));
    queue.freeCount = 1000;
    historyProperty.historyKind = 0;
    historyProperty.historyDepth = 5;
    ASSERT_TRUE(createHistory());
    ASSERT_TRUE(createWriter(1, 0));
    ASSERT_TRUE(assertWriter());
    ASSERT_TRUE(matchReader());

    const int32_t keys[] = {11, 22, 33};
    const int32_t writesPerInstance = 100;
    for (int32_t key : keys) {
        for (int32_t i = 1; i <= writesPerInstance; ++i) {
            ASSERT_TRUE(write(key, i));
        }
    }
    /* Nothing the writer sent reaches the reader: it acknowledges nothing. */
    writerRead = writerSender.messages.size();
    EXPECT_EQ(1, firstUnacked()) << "no acknowledgement";
    EXPECT_EQ(15, sampleCount());
    EXPECT_EQ(15, peakSampleCount());
    EXPECT_EQ(15, observedPeak);

    /* Now the paths carry, lossy; the writer's heartbeat makes the reader NACK what it announces. */
    const size_t repairStart = writerSender.messages.size();
    LossyPath toReader(seed);
    LossyPath toWriter(seed * 7919u + 1u);
    const int64_t total = writesPerInstance * 3;
    for (int round = 0; round < 400 && firstUnacked() <= total; ++round) {
        clock.advance(0, 1u << 28);
        fireDueWriterEvents();
        for (int i = 0; i < 4 && pump(toReader, toWriter, true); ++i) {
        }
    }
    EXPECT_EQ(total + 1, firstUnacked());
    EXPECT_EQ(total + 1, lead());
    EXPECT_EQ(0, loans);
    EXPECT_GT(countGaps(repairStart), 0);

    std::sort(received.begin(), received.end(), [](const Received &a, const Received &b) { return a.sn < b.sn; });
    ASSERT_EQ(15u, received.size()) << "each kept sample taken once, nothing else";
    for (size_t i = 0; i < received.size(); ++i) {
        const int32_t instance = (int32_t)(i / 5);
        const int32_t write = 96 + (int32_t)(i % 5);
        EXPECT_EQ((int64_t)instance * writesPerInstance + write, received[i].sn);
        ASSERT_TRUE(received[i].hasPayload);
        EXPECT_EQ(keys[instance], received[i].key);
        EXPECT_EQ(write, received[i].value);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, HistoryWriterKeepLastRepairTest, ::testing::Values(1u, 42u, 2026u));

} // namespace
