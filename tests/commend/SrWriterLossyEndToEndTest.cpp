#include <gtest/gtest.h>

#include <algorithm>

#include "SrWriterLossyFixture.h"

namespace {

/* Our reliable writer to our reliable reader over a path that drops 20 % and duplicates 5 % of each side's messages. */
class SrWriterLossyEndToEndTest : public SrWriterLossyFixture, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SrWriterLossyEndToEndTest, EverySampleArrivesOnceInOrderAndIsAcknowledged)
{
    const uint32_t seed = GetParam();
    SCOPED_TRACE("seed " + std::to_string(seed));
    LossyPath toReader(seed);
    LossyPath toWriter(seed * 7919u + 1u);
    ASSERT_NO_FATAL_FAILURE(connectForLossyRun());
    const int64_t total = 10000;
    const int64_t window = 200;
    int64_t next = 1;
    for (int round = 0; round < 20000 && (next <= total || firstUnacked() <= total); ++round) {
        const int64_t acknowledged = firstUnacked();
        while (next <= total && next < acknowledged + window) {
            ASSERT_TRUE(write(next++));
            pump(toReader, toWriter, false);
        }
        pump(toReader, toWriter, true);
        /* The writer's periodic heartbeat keeps asking when every answer was lost. */
        clock.advance(0, 1u << 28);
        fireDueWriterEvents();
        for (int i = 0; i < 4 && pump(toReader, toWriter, true); ++i) {
        }
    }
    EXPECT_EQ(total + 1, firstUnacked());
    EXPECT_EQ(total + 1, lead());
    /* The reader takes each sample once as it comes; the order it hands them on in is its queue's. */
    std::vector<int64_t> delivered = queue.delivered;
    std::sort(delivered.begin(), delivered.end());
    ASSERT_EQ((size_t)total, delivered.size()) << "each sample taken once";
    for (int64_t i = 0; i < total; ++i) {
        ASSERT_EQ(i + 1, delivered[(size_t)i]);
    }
    EXPECT_TRUE(std::is_sorted(queue.commits.begin(), queue.commits.end()));
    EXPECT_GT(toReader.dropped, 0u);
    EXPECT_GT(toReader.duplicated, 0u);
    EXPECT_EQ(0, loans);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SrWriterLossyEndToEndTest, ::testing::Values(1u, 42u, 2026u));

} // namespace
