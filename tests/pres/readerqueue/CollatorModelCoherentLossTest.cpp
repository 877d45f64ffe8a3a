#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorModelCoherentFixture.h"

/*
 * Found by the model run: a lost number cuts the coherent sets still open, not a set found complete before it that
 * only waits for room in its instance; that one is read whole once room is made.
 */
TEST(PRESCstReaderCollatorModelCoherentLoss, ALossKeepsACompleteSetThatWaitsForRoom)
{
    const QELNtpTime now = {10, 0};
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    property.history.kind = 1;
    property.maxSamplesPerInstance = 1;
    property.remoteWriterPerInstanceAllocation.maximal = -1;
    property.presentation.coherentAccess = QEL_TRUE;
    property.presentation.orderedAccess = QEL_TRUE;
    property.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
    CollatorReceiveBench bench(property);
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    ASSERT_NE(nullptr, writer);
    /* 1 fills key 1; the set of 2 (key 1) is complete when 3 opens the next set (key 2), and waits for room. */
    COMMENDReceivedSample first = bench.data(1, 1);
    first.writerGuid = writer->writerGuid;
    ASSERT_TRUE(bench.receive(writer, first, 1).result);
    for (int64_t sn : {2, 3}) {
        COMMENDReceivedSample received = bench.data(sn == 2 ? 1 : 2, sn);
        received.writerGuid = writer->writerGuid;
        CollatorModelCoherent_inSet(bench, received, sn);
        ASSERT_TRUE(bench.receive(writer, received, sn).result);
    }
    ASSERT_EQ(2, writer->queuedSampleCount);

    /* 4, of the set of 3, is lost: that set can never be complete. */
    PRESCstReaderCollatorCommitCounts counts;
    memset(&counts, 0, sizeof(counts));
    uint32_t mask = 0;
    const REDASequenceNumber below = REDASequenceNumber_fromInt64(5);
    PRESCstReaderCollator_lostData(bench.collator, &counts, writer, &below, -1, &now, &now, &mask, bench.changes);
    EXPECT_EQ(1, counts.lostCount);
    EXPECT_EQ(1, writer->queuedSampleCount);

    int32_t taken = 0;
    bench.takeAll(nullptr, &taken);
    EXPECT_EQ(1, taken);
    memset(&counts, 0, sizeof(counts));
    PRESCstReaderCollator_retryCommittal(bench.collator, &counts, &now, &now, &mask, bench.changes);
    EXPECT_EQ(0, counts.lostCount);
    EXPECT_EQ(0, writer->queuedSampleCount);
    ASSERT_NE(nullptr, bench.collator->entryListHead);
    EXPECT_EQ(2, REDASequenceNumber_toInt64(&bench.collator->entryListHead->sn));
    bench.takeAll(nullptr, &taken);
    EXPECT_EQ(1, taken);
}
