#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "pres/readerqueue/CollatorReceiveFixture.h"

namespace {

const QELNtpTime CollatorBatchInstanceLimit_now = {10, 0};

/*
 * A reliable KEEP_ALL reader whose instances hold at most two samples, fed by one writer that batches: an entry of a
 * batch brings its instance's samples at once, and the instance may never hold more than its limit. An entry that
 * fits only once room is made waits, refused, for the retry; one larger than the limit never fits and is lost, so its
 * writer goes on.
 */
TEST(PRESCstReaderCollatorBatchInstanceLimit, ABatchEntryIsAdmittedOnlyWhenItFitsItsInstanceWhole)
{
    struct Case {
        const char *name;
        bool heldBefore; /* a sample of the instance is readable before the batch */
        std::vector<uint8_t> keys;
        int32_t readable, waiting, lost, lostReason, rejected, rejectedReason;
        int32_t readableAfterTake; /* after everything was taken and the retry ran */
    };
    const Case cases[] = {
        {"fits the empty instance", false, {1, 1}, 2, 0, 0, 0, 0, 0, 0},
        {"fits beside the other instance's", false, {1, 2, 2}, 3, 0, 0, 0, 0, 0, 0},
        {"fits only once the instance is taken",
         true,
         {1, 1},
         0,
         2,
         0,
         0,
         2,
         PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_INSTANCE,
         2},
        {"more than the instance may ever hold",
         false,
         {1, 1, 1},
         0,
         0,
         3,
         PRES_CST_READER_COLLATOR_LOST_UNFIT_COHERENT_SET,
         3,
         PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_INSTANCE,
         0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
        property.history.kind = 1; /* KEEP_ALL */
        property.maxSamplesPerInstance = 2;
        property.remoteWriterPerInstanceAllocation.maximal = -1;
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        CollatorReceiveBatch first({1});
        ASSERT_TRUE(bench.receive(writer, first.received(1, 1, 1), 1).result);
        if (!k.heldBefore) {
            ASSERT_EQ(1, bench.takeAll());
        }
        CollatorReceiveBatch batch(k.keys);
        const CollatorReceiveBench::Result out = bench.receive(writer, batch.received(2, (int32_t)k.keys.size(), 2), 2);
        const int32_t before = k.heldBefore ? 1 : 0;
        EXPECT_EQ(before + k.readable, bench.collator->entrySampleCount);
        EXPECT_EQ(k.waiting, writer->queuedSampleCount);
        EXPECT_EQ(k.lost, out.lostCount);
        if (k.lost > 0) {
            EXPECT_EQ(k.lostReason, out.lostReason);
        }
        EXPECT_EQ(k.rejected, out.rejectedCount);
        if (k.rejected > 0) {
            EXPECT_EQ(k.rejectedReason, out.rejectedReason);
        }
        for (PRESCstReaderCollatorEntry *e = bench.collator->entryListHead; e != nullptr; e = e->nextPolled) {
            EXPECT_LE(e->instanceEntry->sampleCount, 2);
        }
        /* Room made, the retry admits what waited; the writer's next message follows, never stopped for good. */
        bench.takeAll();
        PRESCstReaderCollatorCommitCounts counts;
        uint32_t mask = 0;
        PRESCstReaderCollator_retryCommittal(bench.collator, &counts, &CollatorBatchInstanceLimit_now,
                                             &CollatorBatchInstanceLimit_now, &mask, bench.changes);
        EXPECT_EQ(0, counts.rejectedCount);
        EXPECT_EQ(k.readableAfterTake, bench.collator->entrySampleCount);
        EXPECT_EQ(0, writer->queuedSampleCount);
        CollatorReceiveBatch next({2});
        const CollatorReceiveBench::Result after = bench.receive(writer, next.received(3, 1, 10), 3);
        EXPECT_TRUE(after.result);
        EXPECT_EQ(0, after.rejectedCount);
        EXPECT_EQ(k.readableAfterTake + 1, bench.collator->entrySampleCount);
    }
}

} // namespace
