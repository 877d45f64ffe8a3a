#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorReceiveFixture.h"

namespace {

const QELNtpTime CollatorReceiveTest_now = {10, 0};

PRESCstReaderCollatorProperty CollatorReceiveTest_property(int32_t reliability, int32_t historyKind, int32_t maxSamples)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.reliability.kind = reliability;
    property.history.kind = historyKind;
    property.history.depth = 10;
    property.sampleAllocation.maximal = maxSamples;
    property.remoteWriterPerInstanceAllocation.maximal = -1;
    return property;
}

TEST(PRESCstReaderCollatorReceive, ABestEffortSampleIsReadableAtOnceWithItsInstanceFromThePayload)
{
    CollatorReceiveBench bench(CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, -1));
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    const CollatorReceiveBench::Result out = bench.receive(writer, bench.data(7, 1));
    EXPECT_TRUE(out.result);
    EXPECT_TRUE(out.dataAvailable);
    ASSERT_EQ(std::vector<int>({7}), bench.polledKeys());
    const PRESCstReaderCollatorEntry *entry = bench.collator->entryListHead;
    EXPECT_EQ(7, entry->keyHash.value[0]);
    ASSERT_NE(nullptr, entry->instanceEntry);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE, entry->instanceEntry->instanceState);
    EXPECT_EQ(1, bench.collator->cachedSampleCount);
    EXPECT_EQ(1, bench.collator->remoteWriterSampleCount);
}

TEST(PRESCstReaderCollatorReceive, AReliableWritersSamplesAreCommittedInOrderOnceTheGapCloses)
{
    CollatorReceiveBench bench(CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_RELIABLE, 0, -1));
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    CollatorReceiveBench::Result out = bench.receive(writer, bench.data(2, 2));
    EXPECT_TRUE(out.result);
    EXPECT_FALSE(out.dataAvailable);
    EXPECT_EQ(1, writer->queuedSampleCount);
    EXPECT_TRUE(bench.polledKeys().empty());

    out = bench.receive(writer, bench.data(1, 1));
    EXPECT_TRUE(out.dataAvailable);
    EXPECT_EQ(std::vector<int>({1, 2}), bench.polledKeys());
    EXPECT_EQ(0, writer->queuedSampleCount);
    EXPECT_EQ(3, REDASequenceNumber_toInt64(&writer->firstRelevantSn));
}

TEST(PRESCstReaderCollatorReceive, AFullQueueKeepsTheLastSamplesOrRefusesWithKeepAll)
{
    for (int32_t historyKind : {0, 1}) {
        SCOPED_TRACE(historyKind);
        CollatorReceiveBench bench(
            CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, historyKind, 2));
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        ASSERT_TRUE(bench.receive(writer, bench.data(1, 1)).result);
        ASSERT_TRUE(bench.receive(writer, bench.data(2, 2)).result);
        const CollatorReceiveBench::Result out = bench.receive(writer, bench.data(1, 3));
        if (historyKind == 0) {
            EXPECT_TRUE(out.result);
            EXPECT_EQ(0, out.rejectedCount);
            EXPECT_EQ(std::vector<int>({2, 1}), bench.polledKeys()); /* the incoming instance gave its oldest */
        } else {
            EXPECT_FALSE(out.result);
            EXPECT_EQ(1, out.rejectedCount);
            EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES, out.rejectedReason);
            EXPECT_EQ(std::vector<int>({1, 2}), bench.polledKeys());
        }
        EXPECT_EQ(2, bench.collator->cachedSampleCount);
        EXPECT_EQ(2, bench.collator->remoteWriterSampleCount);
    }
}

TEST(PRESCstReaderCollatorReceive, ABatchAboveTheWritersLimitIsCountedWhole)
{
    PRESCstReaderCollatorProperty property =
        CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, -1);
    property.maxSamplesPerRemoteWriter = 4;
    CollatorReceiveBench bench(property);
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    const CollatorReceiveBench::Result out = bench.receive(writer, bench.batch(1, 5));
    EXPECT_TRUE(out.result);
    EXPECT_EQ(5, out.lostCount);
    EXPECT_EQ(5, out.rejectedCount);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_REMOTE_WRITER, out.lostReason);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_REMOTE_WRITER, out.rejectedReason);
    EXPECT_TRUE(bench.polledKeys().empty());
}

TEST(PRESCstReaderCollatorReceive, AnonymousSamplesAreAdmittedUntilTheQueueIsFull)
{
    CollatorReceiveBench bench(CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, 1));
    ASSERT_NE(nullptr, bench.collator);
    QELBool available = QEL_FALSE;
    int32_t lost = 0, lostReason = 0, rejected = 0, rejectedReason = 0;
    PRESCstReaderCollatorKeyHash instance;
    uint32_t mask = 0;
    const QELNtpTime &now = CollatorReceiveTest_now;
    const COMMENDReceivedSample first = bench.data(3, 1);
    EXPECT_TRUE(PRESCstReaderCollator_newAnonData(bench.collator, &available, &lost, &lostReason, &rejected,
                                                  &rejectedReason, &instance, &first, &now, &now, &mask, bench.changes,
                                                  nullptr));
    EXPECT_TRUE(available);
    EXPECT_TRUE(bench.collator->hasAnonymousData);
    EXPECT_EQ(std::vector<int>({3}), bench.polledKeys());
    EXPECT_NE(0u, mask);

    const COMMENDReceivedSample second = bench.data(4, 2);
    EXPECT_FALSE(PRESCstReaderCollator_newAnonData(bench.collator, &available, &lost, &lostReason, &rejected,
                                                   &rejectedReason, &instance, &second, &now, &now, &mask,
                                                   bench.changes, nullptr));
    EXPECT_EQ(1, rejected);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES, rejectedReason);
    EXPECT_EQ(4, instance.value[0]);
    EXPECT_EQ(std::vector<int>({3}), bench.polledKeys());
}

} // namespace
