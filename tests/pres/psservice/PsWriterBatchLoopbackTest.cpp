#include <algorithm>

#include "pres/psservice/PsServiceLoopbackFixture.h"

namespace {

/* A batching writer and a reader of this participant over UDPv4 loopback, linked as each other's remote endpoints. */
class PsWriterBatchLoopbackTest : public PsServiceLoopbackFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        reliable = GetParam();
        PsServiceLoopbackFixture::SetUp();
    }
    /* Batches of three samples, flushed when full or on request only. */
    static void batching(PRESPsWriterProperty &w)
    {
        keepAllWithOpenWindow(w);
        batchesOfThree(w);
    }
};

TEST_P(PsWriterBatchLoopbackTest, EverySampleOfFullAndFlushedBatchesArrivesOnceInOrder)
{
    PRESPsWriter *writer = nullptr;
    enableEachOther(&writer, reliable, batching);
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(0, writer->effectiveBatch.enable);
    std::vector<int32_t> taken;
    for (int32_t value = 1; value <= 7; ++value) {
        ASSERT_TRUE(writeBatched(writer, 3, value));
    }
    pumpAndTakeInto(taken);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6}), taken) << "two full batches left; the seventh waits";
    int32_t reason = 0;
    ASSERT_TRUE(PRESPsWriter_flushBatchInternal(endpointOf(writer), &reason, QEL_FALSE, worker)) << std::hex << reason;
    pumpAndTakeInto(taken);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}), taken);
}

TEST_P(PsWriterBatchLoopbackTest, ADisposeInABatchReachesTheReaderAsTheInstancesNewState)
{
    PRESPsWriter *writer = nullptr;
    enableEachOther(&writer, reliable, batching);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(writeBatched(writer, 5, 1));
    ASSERT_TRUE(writeBatched(writer, 5, 0, PRES_PS_WRITER_BATCH_KIND_DISPOSE));
    int32_t reason = 0;
    ASSERT_TRUE(PRESPsWriter_flushBatchInternal(endpointOf(writer), &reason, QEL_FALSE, worker)) << std::hex << reason;
    pump();
    std::vector<PsLoopbackTaken> told;
    const std::vector<int32_t> values = takeAll(&told);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(1, values[0]);
    EXPECT_EQ(1u, told[0].validData);
    EXPECT_NE(1, told.back().instanceState) << "the dispose reached the instance";
}

INSTANTIATE_TEST_SUITE_P(Reliability, PsWriterBatchLoopbackTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "Reliable" : "BestEffort";
                         });

/*
 * A reliable batching writer to a reader of a subscriber of group access scope, whose queue makes an entry of each
 * sample of a batch: every sample arrives once, the keyless reader's as the keyed one's.
 */
class PsWriterBatchGroupScopeLoopbackTest : public PsWriterBatchLoopbackTest {
protected:
    void SetUp() override
    {
        reliable = true;
        keyed = GetParam();
        subscriberPresentation = {PRES_READER_QUEUE_ACCESS_SCOPE_GROUP, 0, 0};
        remoteWriterPresentation = {PRES_READER_QUEUE_ACCESS_SCOPE_GROUP, 0, 0};
        PsServiceLoopbackFixture::SetUp();
    }
};

TEST_P(PsWriterBatchGroupScopeLoopbackTest, EverySampleOfEachBatchArrivesOnce)
{
    PRESPsWriter *writer = nullptr;
    enableEachOther(&writer, reliable, batching);
    ASSERT_NE(nullptr, writer);
    std::vector<int32_t> taken;
    for (int32_t value = 1; value <= 7; ++value) {
        ASSERT_TRUE(writeBatched(writer, value % 2, value));
    }
    pumpAndTakeInto(taken);
    int32_t reason = 0;
    ASSERT_TRUE(PRESPsWriter_flushBatchInternal(endpointOf(writer), &reason, QEL_FALSE, worker)) << std::hex << reason;
    pumpAndTakeInto(taken);
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}), taken);
}

INSTANTIATE_TEST_SUITE_P(Keys, PsWriterBatchGroupScopeLoopbackTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Keyed" : "Keyless"; });

} // namespace
