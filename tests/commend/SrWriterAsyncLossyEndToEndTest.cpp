#include <gtest/gtest.h>

#include <string>

#include "SrWriterAsyncLossyFixture.h"

namespace {

/*
 * Our asynchronous reliable writer, its agent on a dispatcher thread, to our
 * reliable reader over a path that drops 20 %, duplicates 5 % and reorders
 * within 4 of each side's messages.
 */
class SrWriterAsyncLossyEndToEndTest : public SrWriterAsyncLossyFixture,
                                       public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SrWriterAsyncLossyEndToEndTest, SmallSamplesArriveOnceInOrderAndAreAcknowledged)
{
    const uint32_t seed = GetParam();
    SCOPED_TRACE("seed " + std::to_string(seed));
    const int64_t total = 10000;
    runLossy(seed, total, 200, 20000);
    expectDeliveredOnceInOrder(total);
}

TEST_P(SrWriterAsyncLossyEndToEndTest, FragmentedSamplesArriveOnceInOrderWithNackFragRepairs)
{
    const uint32_t seed = GetParam();
    SCOPED_TRACE("seed " + std::to_string(seed));
    sampleSize = 100 * 1024;
    const int64_t total = 200;
    runLossy(seed, total, 32, 4000);
    expectDeliveredOnceInOrder(total);
    EXPECT_GT(nackFragCount, 0) << "the reader never asked for fragments";
    EXPECT_FALSE(nackFragsAnswered.empty()) << "no NACK_FRAG was answered with the fragments it asked for";
    const COMMENDSrLocalWriterRW rw = writerArea();
    EXPECT_GT(rw.statisticsBlock.repairedSampleBytes.total, 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SrWriterAsyncLossyEndToEndTest, ::testing::Values(1u, 42u, 2026u));

} // namespace
