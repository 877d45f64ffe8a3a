#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorReceiveFixture.h"

/*
 * Found by the batch instance model run: a writer's batch waits for room in a full KEEP_ALL instance, its samples of
 * a second instance behind it; the writer loses its liveliness, and the reader's retry then commits both. The second
 * instance gets the writer as one not alive: once the writer is active again and then removed, the instance has no
 * writer left and ends. Counted alive when it joined and again when it came back, the writer kept the instance alive
 * after it left, with more alive writers than writers.
 */
TEST(PRESCstReaderCollatorModelAliveWriter, AWriterNotAliveJoinsTheInstancesOfItsWaitingSamplesAsNotAlive)
{
    const QELNtpTime now = {10, 0};
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    property.history.kind = 1; /* KEEP_ALL */
    property.maxSamplesPerInstance = 1;
    property.remoteWriterPerInstanceAllocation.maximal = -1;
    CollatorReceiveBench bench(property);
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    ASSERT_NE(nullptr, writer);
    CollatorReceiveBatch first({1});
    ASSERT_TRUE(bench.receive(writer, first.received(1, 1, 1), 1).result);
    CollatorReceiveBatch second({1, 2});
    const CollatorReceiveBench::Result out = bench.receive(writer, second.received(2, 2, 2), 2);
    EXPECT_EQ(1, out.rejectedCount);
    EXPECT_EQ(2, writer->queuedSampleCount);
    uint32_t mask = 0;
    PRESCstReaderCollator_inactivateRemoteWriterQueue(bench.collator, writer, &mask, bench.changes, &now, &now);
    bench.takeAll();
    PRESCstReaderCollatorCommitCounts counts;
    PRESCstReaderCollator_retryCommittal(bench.collator, &counts, &now, &now, &mask, bench.changes);
    EXPECT_EQ(0, writer->queuedSampleCount);
    const PRESCstReaderCollatorKeyHash hash = {{2}, 16, PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR};
    const PRESCstReaderCollatorKeyedEntry *keyed = PRESCstReaderCollator_findKeyedEntry(bench.collator, &hash);
    ASSERT_NE(nullptr, keyed);
    ASSERT_NE(nullptr, keyed->instanceEntry);
    EXPECT_EQ(0, keyed->instanceEntry->aliveWriterCount);
    PRESCstReaderCollator_activateRemoteWriterQueue(bench.collator, writer);
    EXPECT_EQ(1, keyed->instanceEntry->aliveWriterCount);
    PRESCstReaderCollator_returnRemoteWriterQueue(bench.collator, writer, &mask, bench.changes, &now, &now, QEL_TRUE);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS, keyed->instanceEntry->instanceState);
    EXPECT_EQ(0, keyed->instanceEntry->aliveWriterCount);
}
