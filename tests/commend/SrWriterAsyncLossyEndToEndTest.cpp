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

typedef SrWriterAsyncLossyFixture SrWriterAsyncNackFragTest;

/*
 * A NACK_FRAG names fragments from 1: one whose set starts at 0 names a
 * fragment the sample does not have, and is not answered (with the whole
 * sample nor with any fragment). A set from 1 gets its fragment.
 */
TEST_F(SrWriterAsyncNackFragTest, OnlyASetOfFragmentsTheSampleHasIsRepaired)
{
    struct Case {
        const char *name;
        uint32_t base;
        std::vector<uint32_t> asked;
        size_t fragmentsSent;
    };
    const Case cases[] = {
        {"fragment 0 alone", 0, {0}, 0},
        {"fragments 0 and 1", 0, {0, 1}, 0},
        {"fragments 0 to 3", 0, {0, 1, 2, 3}, 0},
        {"fragment 2", 1, {2}, 1},
    };
    sampleSize = 3 * kFragmentSize;
    ASSERT_TRUE(createWriter(1, 0));
    ASSERT_TRUE(matchReader());
    ASSERT_TRUE(writeAsync(1));
    ASSERT_TRUE(waitIdle());
    uint32_t count = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = sentMessages().size();
        MIGRtpsBitmap set;
        memset(&set, 0, sizeof(set));
        set.lead.low = c.base;
        set.numBits = 8;
        for (uint32_t fragment : c.asked) {
            const REDASequenceNumber bit = {0, fragment};
            MIGRtpsBitmap_setBit(&set, &bit, QEL_TRUE);
        }
        const MIGRtpsGuid writer = {{0xA, 0xB, 0xC}, kWriter};
        const REDASequenceNumber one = {0, 1};
        ASSERT_TRUE(MIGGenerator_beginMessage(readerGenerator, MIG_GENERATOR_ENDIAN_LITTLE, nullptr,
                                              readerSender.destination(), 1, 0, nullptr, worker));
        ASSERT_TRUE(MIGGenerator_addNackFrag(readerGenerator, 0, kReader, &writer, &one, &set, ++count, worker));
        ASSERT_TRUE(MIGGenerator_finishMessage(readerGenerator, worker));
        deliverReaderMessages();
        refillTokens();
        ASSERT_TRUE(waitIdle());
        const std::vector<std::vector<unsigned char>> all = sentMessages();
        size_t fragments = 0, whole = 0;
        for (size_t i = before; i < all.size(); ++i) {
            for (const Submessage &s : submessagesOf(all[i])) {
                fragments += s.id == MIG_RTPS_DATA_FRAG ? 1 : 0;
                whole += s.id == MIG_RTPS_DATA || s.id == MIG_RTPS_GAP ? 1 : 0;
            }
        }
        EXPECT_EQ(c.fragmentsSent, fragments);
        EXPECT_EQ(0u, whole) << "the sample went whole, or as a GAP";
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SrWriterAsyncLossyEndToEndTest, ::testing::Values(1u, 42u, 2026u));

} // namespace
