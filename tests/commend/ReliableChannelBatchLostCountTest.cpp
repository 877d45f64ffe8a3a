#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SrReaderFixture.h"

namespace {

/*
 * The reduced case of a run of the batching channel model: a batch that
 * arrived ahead of a lost one is settled when a heartbeat moves the reader
 * past the lost one, so the loss the reader reports counts only the samples
 * of the batch that never came, as an unbatched reader does.
 */
class ReliableChannelBatchLostCountTest : public SrReaderFixture {
protected:
    void SetUp() override
    {
        SrReaderFixture::SetUp();
        ASSERT_TRUE(assertWriter());
    }
    void heartbeatBatch(int64_t first, int64_t last, int64_t firstVirtual, int64_t lastVirtual)
    {
        const REDASequenceNumber f = sn(first), l = sn(last), fv = sn(firstVirtual), lv = sn(lastVirtual);
        const MIGRtpsGuid destination = readerGuid();
        ASSERT_TRUE(begin());
        ASSERT_TRUE(MIGGenerator_addHeartbeat(writerGenerator, 0, &destination, scriptedWriter, &f, &l, &fv, &lv,
                                              ++heartbeatCount, MIG_GENERATOR_HEARTBEAT_KIND_BATCH, worker));
        finish();
    }
    /* Batch value of count samples from virtual SN firstVirtual on, without sample infos. */
    void dataBatch(int64_t value, int64_t firstVirtual, uint32_t count)
    {
        std::vector<unsigned char> body;
        putSn(body, value);
        putSn(body, firstVirtual);
        put32(body, count - 1);
        put32(body, count);
        put32(body, 0);
        put32(body, 0x00000100);
        put32(body, (uint32_t)value);
        rawToReader(MIG_RTPS_DATA_BATCH, 0x01, body, true, MIG_RTPS_DATA_BATCH_OCTETS_TO_INLINE_QOS);
    }
};

TEST_F(ReliableChannelBatchLostCountTest, BatchTakenAheadOfALostOneIsNotCountedLost)
{
    /* Batch 1 holds virtual SNs 1 to 3 and never arrives; batch 2, virtual SN 4, arrives ahead of it. */
    heartbeatBatch(1, 1, 1, 3);
    dataBatch(2, 4, 1);
    ASSERT_EQ((std::vector<int64_t>{2}), queue.delivered);
    queue.calls.clear();

    /* The writer lets batches 1 and 2 go: the three samples of 1 are lost, not the one the reader holds. */
    heartbeatBatch(3, 3, 5, 5);
    ASSERT_FALSE(queue.calls.empty());
    EXPECT_EQ("lost 3 below 3", queue.calls[0]);
    EXPECT_EQ(3, lead());
}

} // namespace
