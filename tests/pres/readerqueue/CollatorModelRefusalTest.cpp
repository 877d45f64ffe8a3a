#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorReceiveFixture.h"

/*
 * Found by the model run: a reliable writer's sample that waits for room in a full instance is one rejected sample
 * each time the reader tries it, however many walks over the writer's queue that try takes (an arrival, a commit
 * and a retry each walk it twice).
 */
TEST(PRESCstReaderCollatorModelRefusal, ASampleWaitingForRoomIsRejectedOncePerTry)
{
    const QELNtpTime now = {10, 0};
    const struct {
        const char *name;
        int how; /* 0 the next sample arrives, 1 the protocol commits, 2 the reader retries */
    } cases[] = {{"arrival", 0}, {"commit", 1}, {"retry", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
        property.history.kind = 1;
        property.maxSamplesPerInstance = 1;
        property.remoteWriterPerInstanceAllocation.maximal = -1;
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        ASSERT_NE(nullptr, writer);
        ASSERT_TRUE(bench.receive(writer, bench.data(1, 1), 1).result);
        const CollatorReceiveBench::Result second = bench.receive(writer, bench.data(1, 2), 2);
        ASSERT_TRUE(second.result);
        EXPECT_EQ(1, second.rejectedCount);
        ASSERT_EQ(1, writer->queuedSampleCount);

        int32_t rejected = 0;
        PRESCstReaderCollatorCommitCounts counts;
        memset(&counts, 0, sizeof(counts));
        uint32_t mask = 0;
        if (c.how == 0) {
            rejected = bench.receive(writer, bench.data(2, 3), 3).rejectedCount;
        } else if (c.how == 1) {
            const REDASequenceNumber next = REDASequenceNumber_fromInt64(3);
            PRESCstReaderCollator_commitData(bench.collator, &counts, writer, &next, -1, &now, &now, &mask,
                                             bench.changes);
            rejected = counts.rejectedCount;
        } else {
            PRESCstReaderCollator_retryCommittal(bench.collator, &counts, &now, &now, &mask, bench.changes);
            rejected = counts.rejectedCount;
        }
        EXPECT_EQ(1, rejected);
        /* Taking the sample shown makes room: the waiting one follows at the next try, counted no more. */
        int32_t taken = 0;
        bench.takeAll(nullptr, &taken);
        EXPECT_EQ(1, taken);
        memset(&counts, 0, sizeof(counts));
        PRESCstReaderCollator_retryCommittal(bench.collator, &counts, &now, &now, &mask, bench.changes);
        EXPECT_EQ(0, counts.rejectedCount);
        EXPECT_EQ(0, writer->queuedSampleCount);
        bench.takeAll(nullptr, &taken);
        EXPECT_EQ(c.how == 0 ? 2 : 1, taken);
    }
}
