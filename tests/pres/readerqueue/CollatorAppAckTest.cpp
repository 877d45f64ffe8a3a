#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorFixture.h"
#include "pres/readerqueue/VirtualWriterAppAck.h"
#include "pres/readerqueue/VirtualWriterFixture.h"

namespace {

int CollatorAppAckTest_sends = 0;

int CollatorAppAckTest_send(PRESReaderQueueAvailabilityListener *, void **, void *)
{
    ++CollatorAppAckTest_sends;
    return 1;
}

/* One virtual writer served by two reliable physical writers, each the writer of one queue, and an excluded queue. */
struct AppAckCollator {
    VirtualWriterListHolder writers;
    CollatorHolder holder;
    PRESReaderQueueVirtualWriter *writer = nullptr;
    PRESCstReaderCollatorRemoteWriterQueue queues[3];
    REDAInlineList entries[3];
    PRESReaderQueueAvailabilityListener listener;

    static PRESReaderQueueVirtualWriterListProperty listProperty()
    {
        PRESReaderQueueVirtualWriterListProperty p = VirtualWriterFixture_property();
        p.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT;
        return p;
    }
    static PRESCstReaderCollatorProperty property(int32_t threshold)
    {
        PRESCstReaderCollatorProperty p = CollatorFixture_property();
        p.samplesPerAppAck = threshold;
        p.reliability.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT;
        return p;
    }
    explicit AppAckCollator(int32_t threshold) : writers(listProperty()), holder(property(threshold), writers.list)
    {
        CollatorAppAckTest_sends = 0;
        memset(&listener, 0, sizeof(listener));
        listener.sendAppAck = CollatorAppAckTest_send;
        memset(queues, 0, sizeof(queues));
        writer = writers.writer(1);
        if (holder.collator == nullptr || writer == nullptr) {
            return;
        }
        holder.collator->virtualReader = writers.reader;
        holder.collator->hasListener = QEL_TRUE;
        holder.collator->listener = &listener;
        for (int i = 0; i < 3; ++i) {
            REDAInlineList_init(&entries[i]);
            MIGRtpsAppAck_initialize(&queues[i].appAckState, &entries[i]);
            queues[i].collator = holder.collator;
            queues[i].excludedFromAppAck = i == 2;
            MIGRtpsGuid guid = VirtualWriterFixture_guid(21 + (uint32_t)i, 0xEEu);
            PRESReaderQueuePhysicalWriter *physical = PRESReaderQueueVirtualWriter_assertPhysicalWriter(
                writer, nullptr, nullptr, &queues[i].appAckState, &guid, nullptr, &queues[i], 2, nullptr, nullptr,
                nullptr);
            if (physical != nullptr) {
                REDAInlineList_addNodeToBackEA(&physical->queueList, &queues[i].physicalWriterNode);
            }
        }
    }
    ~AppAckCollator()
    {
        for (PRESCstReaderCollatorRemoteWriterQueue &queue : queues) {
            REDAInlineList_removeNodeEA(&queue.physicalWriterNode);
            REDAInlineList_removeNodeEA(&queue.appAckNode);
        }
    }
    QELBool ack(int64_t value)
    {
        QELBool newly = QEL_FALSE;
        REDASequenceNumber sn = VirtualWriterFixture_sn(value);
        return PRESCstReaderCollator_acknowledgeVirtualSample(holder.collator, &newly, nullptr, &writer->virtualGuid,
                                                              &sn, nullptr, 0) &&
               newly;
    }
    int listed() const { return REDAInlineList_getSize(&holder.collator->appAckQueues); }
};

TEST(PRESCstReaderCollatorAppAck, ThresholdListsEachServingQueueOnceAndSendsOncePerPass)
{
    struct Case {
        int32_t threshold;
        int acks;
        int listed;
        int sends;
    };
    const Case cases[] = {{-1, 6, 0, 0}, {3, 2, 0, 0}, {3, 3, 2, 1}, {3, 6, 2, 2}, {1, 1, 2, 1}};
    for (const Case &c : cases) {
        AppAckCollator fixture(c.threshold);
        ASSERT_NE(nullptr, fixture.writer);
        for (int i = 1; i <= c.acks; ++i) {
            ASSERT_TRUE(fixture.ack(i)) << c.threshold << " ack " << i;
        }
        EXPECT_EQ(c.listed, fixture.listed()) << c.threshold << " after " << c.acks;
        EXPECT_EQ(c.sends, CollatorAppAckTest_sends) << c.threshold << " after " << c.acks;
        EXPECT_EQ(nullptr, fixture.queues[2].appAckNode.list);
    }
}

TEST(PRESCstReaderCollatorAppAck, RangesCountTheirNumbersAcrossTheWordBoundaryAndFillTheThreshold)
{
    struct Case {
        const char *what;
        REDASequenceNumber first, last;
        int32_t threshold;
        uint32_t counter;
        int listed;
    };
    const Case cases[] = {
        /* The high word weighs 0xFFFFFFFF, as the keyless queue and the acknowledgement counters count. */
        {"across the low word", {0, 0xFFFFFFFFu}, {1, 0}, 3, 1, 0},
        {"beyond 32 bits", {0, 1}, {1, 1}, 3, 0, 2},
        {"more than the threshold", {0, 1}, {0, 10}, 3, 0, 2},
    };
    for (const Case &c : cases) {
        AppAckCollator fixture(c.threshold);
        ASSERT_NE(nullptr, fixture.writer);
        ASSERT_TRUE(PRESCstReaderCollator_acknowledgeVirtualSamples(fixture.holder.collator, fixture.writer, nullptr,
                                                                    &c.first, &c.last, nullptr))
            << c.what;
        EXPECT_EQ(c.counter, fixture.queues[0].ackedSampleCount) << c.what;
        EXPECT_EQ(c.listed, fixture.listed()) << c.what;
    }
}

TEST(PRESCstReaderCollatorAppAck, UnknownVirtualWriterAndHandingOutTheState)
{
    AppAckCollator fixture(1);
    ASSERT_NE(nullptr, fixture.writer);
    ReaderQueueLog log;
    MIGRtpsGuid unknown = VirtualWriterFixture_guid(99);
    REDASequenceNumber sn = VirtualWriterFixture_sn(1);
    QELBool newly = QEL_TRUE;
    EXPECT_FALSE(PRESCstReaderCollator_acknowledgeVirtualSample(fixture.holder.collator, &newly, nullptr, &unknown, &sn,
                                                                nullptr, 0));
    EXPECT_FALSE(newly);
    EXPECT_TRUE(log.contains("!get virtual writer for guid")) << log.output();
    ASSERT_TRUE(fixture.ack(1));
    MIGRtpsAppAck out;
    ASSERT_TRUE(PRESCstReaderCollator_getAppAckToSend(&fixture.queues[0], &out));
    EXPECT_EQ(0, memcmp(&out, &fixture.queues[0].appAckState, sizeof(out)));
    EXPECT_TRUE(fixture.writer->waitingForAppAckConf);
    EXPECT_EQ(fixture.writers.list, PRESCstReaderCollator_getVirtualWriterList(fixture.holder.collator));
}

/* Acknowledgements made while the writer's confirmation was awaited count once it confirms. */
TEST(PRESCstReaderCollatorAppAck, AConfirmationCountsWhatWasAcknowledgedWhileItWasAwaited)
{
    AppAckCollator fixture(2);
    ASSERT_NE(nullptr, fixture.writer);
    ASSERT_TRUE(fixture.ack(1));
    ASSERT_TRUE(fixture.ack(2));
    ASSERT_EQ(1, CollatorAppAckTest_sends);
    MIGRtpsAppAck message;
    ASSERT_TRUE(PRESCstReaderCollator_getAppAckToSend(&fixture.queues[0], &message));
    MIGRtpsAppAckPerVirtualWriter *sent = MIGRtpsAppAck_getFirstVirtualWriter(&message);
    ASSERT_NE(nullptr, sent);
    const uint32_t epoch = sent->ackCount;
    /* What the service does once it has sent: the queues leave the list. */
    while (REDAInlineList_getFirst(&fixture.holder.collator->appAckQueues) != nullptr) {
        REDAInlineList_removeNodeEA(REDAInlineList_getFirst(&fixture.holder.collator->appAckQueues));
    }
    EXPECT_FALSE(fixture.ack(3)) << "awaiting the confirmation";
    EXPECT_FALSE(fixture.ack(4));
    EXPECT_EQ(1, CollatorAppAckTest_sends);

    VirtualWriterConfirmation confirmation(&fixture.writer->virtualGuid, epoch);
    /* The wait ends once every physical writer of the virtual writer confirmed. */
    for (uint32_t id = 21; id <= 23; ++id) {
        EXPECT_TRUE(fixture.writer->waitingForAppAckConf) << id;
        const MIGRtpsGuid physical = VirtualWriterFixture_guid(id, 0xEEu);
        EXPECT_TRUE(
            PRESCstReaderCollator_confirmAppAck(fixture.holder.collator, &physical, &confirmation.message, nullptr));
        EXPECT_EQ(id < 23 ? 1 : 2, CollatorAppAckTest_sends) << id;
    }
    EXPECT_FALSE(fixture.writer->waitingForAppAckConf);
    EXPECT_EQ(2, CollatorAppAckTest_sends) << "the two waiting acknowledgements reach the threshold";
    EXPECT_EQ(2, fixture.listed());
}

/* Without a virtual writer list there is nothing to confirm. */
TEST(PRESCstReaderCollatorAppAck, AConfirmationWithoutAVirtualWriterListFails)
{
    CollatorHolder holder(CollatorFixture_property());
    ASSERT_NE(nullptr, holder.collator);
    REDAInlineList confirmations;
    memset(&confirmations, 0, sizeof(confirmations));
    MIGRtpsAppAck confirmation;
    MIGRtpsAppAck_initialize(&confirmation, &confirmations);
    const MIGRtpsGuid physical = VirtualWriterFixture_guid(21, 0xEEu);
    EXPECT_FALSE(PRESCstReaderCollator_confirmAppAck(holder.collator, &physical, &confirmation, nullptr));
}

} // namespace
