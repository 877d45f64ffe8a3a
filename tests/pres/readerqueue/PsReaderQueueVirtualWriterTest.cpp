#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <utility>
#include <vector>

#include "mig/WriterInfo.h"
#include "pres/readerqueue/DurableReaderFixture.h"
#include "pres/readerqueue/PsReaderQueueFixture.h"
#include "pres/readerqueue/ReaderQueueFixture.h"
#include "pres/readerqueue/VirtualWriterAppAck.h"
#include "pres/readerqueue/VirtualWriterFixture.h"

namespace {

const QELNtpTime kNow = {1, 0};

/* A keyless queue whose writers may share one virtual GUID, and that counts the APP_ACK notifications. */
class PsReaderQueueVirtualTest : public PsReaderQueueOpenTest {
protected:
    void SetUp() override
    {
        PsReaderQueueTest::SetUp();
        property_.history.kind = 1;
        property_.maxRemoteWritersPerSample = 4;
        property_.samplesPerAppAck = -1;
        property_.availability.dataAvailabilityWaitingTime = QEL_NTP_TIME_INFINITE_INITIALIZER;
        memset(&listener_, 0, sizeof(listener_));
        listener_.sendAppAck = countAppAck;
    }
    static int countAppAck(PRESReaderQueueAvailabilityListener *, void **context, void *)
    {
        ++*static_cast<int *>(context[0]);
        return 1;
    }
    void open()
    {
        queue_ = PRESPsReaderQueue_new(&property_, nullptr, &listener_, listenerContext_, &plugin_, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, &reader_);
        ASSERT_NE(queue_, nullptr);
    }
    /*
     * A writer of the given host id delivering the virtual writer of virtualHost (0: its own), asking or not for
     * its virtual writer to be purged when it goes.
     */
    PRESPsReaderQueueRemoteWriterQueue *writer(uint32_t hostId, uint32_t virtualHost = 0, QELBool autopurge = QEL_FALSE)
    {
        PRESPsReaderQueueRemoteWriterSettings s;
        memset(&s, 0, sizeof(s));
        s.remoteWriterGuid.prefix.hostId = hostId;
        s.virtualWriterGuid.prefix.hostId = virtualHost;
        s.autopurgeVirtualGuid = autopurge;
        s.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        return PRESPsReaderQueue_getRemoteWriterQueue(queue_, nullptr, nullptr, &s, QEL_FALSE);
    }
    /* One sample of the writer with that sequence number, waiting for its turn, then committed. */
    QELBool deliver(PRESPsReaderQueueRemoteWriterQueue *w, uint32_t sn, uint32_t originHost = 0, uint32_t originSn = 0)
    {
        PRESPsReaderQueueEntry *entry = newEntry(w, 1, sn);
        if (originHost != 0) {
            /* A relayed sample: the original writer's identity and number. */
            memset(&entry->originalVirtualWriterGuid, 0, sizeof(MIGRtpsGuid));
            entry->originalVirtualWriterGuid.prefix.hostId = originHost;
            entry->embeddedSample.virtualSn = {0, originSn};
        }
        entry->sequenceNumber = {0, sn};
        EXPECT_NE(REDASkiplist_assertNodeEA(&w->entryList, nullptr, &entry->sequenceNumber, 0, 0), nullptr);
        ++w->queuedSampleCount;
        ++w->sampleCount;
        memset(&result_, 0, sizeof(result_));
        const REDASequenceNumber s = {0, sn};
        return PRESPsReaderQueue_commitData(queue_, &result_, w, &s, -1, &kNow, &kNow, &mask_, nullptr);
    }
    int charged() const
    {
        int sum = 0;
        for (PRESPsReaderQueueRemoteWriterQueue *w = queue_->remoteWriterQueueListHead; w != nullptr;
             w = w->queueListNext) {
            sum += w->sampleCount;
        }
        return sum;
    }
    PRESReaderQueueAvailabilityListener listener_;
    int appAcks_ = 0;
    void *listenerContext_[PRES_READER_QUEUE_LISTENER_CONTEXT_WORDS] = {&appAcks_, nullptr, nullptr, nullptr, nullptr};
    PRESPsReaderQueueCommitResult result_;
    uint32_t mask_ = 0;
};

class PsReaderQueueAvailabilityTest : public PsReaderQueueVirtualTest {
protected:
    void SetUp() override
    {
        PsReaderQueueVirtualTest::SetUp();
        property_.virtualWriterMode = 2;
    }
};

TEST_F(PsReaderQueueAvailabilityTest, RedundantCopiesWaitForTheGapAndTheLastArrivalIsRead)
{
    open();
    PRESPsReaderQueueRemoteWriterQueue *a = writer(1, 9);
    PRESPsReaderQueueRemoteWriterQueue *b = writer(2, 9);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->virtualWriter, b->virtualWriter);
    /* Both deliver 2 while 1 is missing: one virtual sample with two entries, nothing readable. */
    EXPECT_FALSE(deliver(a, 2));
    EXPECT_TRUE(deliver(b, 2));
    EXPECT_EQ(polledEntries(), 0);
    EXPECT_EQ(a->virtualQueueSampleCount, 1);
    EXPECT_EQ(b->virtualQueueSampleCount, 1);
    EXPECT_EQ(a->sampleCount, 1);
    EXPECT_EQ(queue_->remoteWriterSampleCount, charged());
    /* 1 arrives: 1 and then 2 are committed; of 2 the copy that came last is read, the other is its duplicate. */
    EXPECT_TRUE(deliver(a, 1));
    ASSERT_EQ(polledEntries(), 2);
    EXPECT_EQ(queue_->entryListHead->embeddedSample.virtualSn.low, 1u);
    EXPECT_EQ(queue_->entryListTail->embeddedSample.virtualSn.low, 2u);
    EXPECT_EQ(queue_->entryListTail->remoteWriterGuid.prefix.hostId, 2u);
    EXPECT_EQ(a->virtualQueueSampleCount + b->virtualQueueSampleCount, 0);
    EXPECT_EQ(a->sampleCount + b->sampleCount, 0);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 2);
    EXPECT_EQ(queue_->cachedSampleCount, 2);
    EXPECT_EQ(mask_, 0x2u);
    /* A late copy of 1 is a duplicate: nothing new to read. */
    EXPECT_FALSE(deliver(b, 1));
    EXPECT_EQ(polledEntries(), 2);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 2);
}

TEST_F(PsReaderQueueAvailabilityTest, ARelayedStreamIsCommittedInItsOriginalOrder)
{
    open();
    PRESPsReaderQueueRemoteWriterQueue *relay = writer(4);
    /* The relay's own numbers 1 and 2 carry the original writer's 2 and 1. */
    EXPECT_FALSE(deliver(relay, 1, 0x0A, 2));
    EXPECT_EQ(polledEntries(), 0);
    EXPECT_EQ(relay->virtualQueueSampleCount, 1);
    EXPECT_TRUE(deliver(relay, 2, 0x0A, 1));
    ASSERT_EQ(polledEntries(), 2);
    EXPECT_EQ(queue_->entryListHead->embeddedSample.virtualSn.low, 1u);
    EXPECT_EQ(queue_->entryListTail->embeddedSample.virtualSn.low, 2u);
    MIGRtpsGuid origin;
    memset(&origin, 0, sizeof(origin));
    origin.prefix.hostId = 0x0A;
    PRESReaderQueueVirtualWriter *original =
        PRESReaderQueueVirtualWriterList_findVirtualWriter(queue_->virtualWriterList, &origin);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(original->lastCommittedVirtualSn.low, 2u);
    /* The relay is a physical writer of both streams, and its own record knows how far it got. */
    EXPECT_NE(PRESReaderQueueVirtualWriter_findPhysicalWriter(original, &relay->remoteWriterGuid), nullptr);
    PRESReaderQueuePhysicalWriter *own =
        PRESReaderQueueVirtualWriter_findPhysicalWriter(relay->virtualWriter, &relay->remoteWriterGuid);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->receivedVirtualSn.low, 2u);
    EXPECT_EQ(relay->virtualQueueSampleCount, 0);
    EXPECT_EQ(relay->sampleCount, 0);
}

TEST_F(PsReaderQueueAvailabilityTest, ACopyPastThePerSampleLimitIsLostAndRejected)
{
    property_.maxRemoteWritersPerSample = 1;
    open();
    PRESPsReaderQueueRemoteWriterQueue *a = writer(1, 9);
    PRESPsReaderQueueRemoteWriterQueue *b = writer(2, 9);
    EXPECT_FALSE(deliver(a, 2));
    EXPECT_FALSE(deliver(b, 2));
    EXPECT_EQ(result_.lostCount, 1);
    EXPECT_EQ(result_.lostReason, PRES_PS_READER_QUEUE_REASON_VIRTUAL_SAMPLE_LIMIT);
    EXPECT_EQ(result_.rejectedCount, 1);
    EXPECT_EQ(result_.rejectedReason, 8);
    EXPECT_EQ(b->virtualQueueSampleCount, 0);
    EXPECT_EQ(b->sampleCount, 0);
    EXPECT_EQ(queue_->remoteWriterSampleCount, charged());
    EXPECT_EQ(queue_->cachedSampleCount, 1);
}

TEST_F(PsReaderQueueAvailabilityTest, ReleasingAWriterReturnsItsWaitingCopies)
{
    open();
    PRESPsReaderQueueRemoteWriterQueue *a = writer(1, 9);
    PRESPsReaderQueueRemoteWriterQueue *b = writer(2, 9);
    deliver(a, 3);
    deliver(b, 3);
    deliver(b, 4);
    ASSERT_EQ(queue_->cachedSampleCount, 3);
    PRESPsReaderQueue_returnRemoteWriterQueue(queue_, b, nullptr, nullptr, &kNow, &kNow);
    EXPECT_EQ(queue_->cachedSampleCount, 1);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 1);
    /* 1 and 2 come: a's copy of 3 is still there and follows them. */
    deliver(a, 1);
    EXPECT_TRUE(deliver(a, 2));
    EXPECT_EQ(polledEntries(), 3);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 3);
}

/*
 * Two queues of one remote writer (a TopicQuery's and the reader's, on one list) share its physical-writer record,
 * kept in the first one's list: releasing the second must still take its waiting copies out of its virtual writer.
 */
TEST_F(PsReaderQueueAvailabilityTest, ReleasingAWriterWhoseRecordAnotherQueueKeepsReturnsItsWaitingCopies)
{
    open();
    PRESPsReaderQueueRemoteWriterQueue *first = writer(1, 9);
    PRESPsReaderQueueRemoteWriterQueue *second = writer(1, 9);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(REDAInlineList_getSize(&second->physicalWriterList), 0);
    EXPECT_FALSE(deliver(second, 3));
    ASSERT_EQ(second->virtualQueueSampleCount, 1);
    PRESPsReaderQueue_returnRemoteWriterQueue(queue_, second, nullptr, nullptr, &kNow, &kNow);
    EXPECT_EQ(queue_->cachedSampleCount, 0);
    EXPECT_EQ(queue_->remoteWriterSampleCount, charged());
    deliver(first, 1);
    EXPECT_TRUE(deliver(first, 2));
    /* The released writer's copy of 3 is gone with it. */
    EXPECT_EQ(polledEntries(), 2);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 2);
    EXPECT_EQ(queue_->cachedSampleCount, 2);
}

/*
 * The same with a relayed stream (a group's, which readers of one subscriber share): the record of the writer in the
 * relayed stream's virtual writer is the first queue's, so the second's list never names that virtual writer, though
 * its copy waits there. Left behind, the copy would be admitted through the released queue when the gap closes.
 */
TEST_F(PsReaderQueueAvailabilityTest, ReleasingAWriterWhoseRelayedRecordAnotherQueueKeepsReturnsItsWaitingCopies)
{
    open();
    PRESPsReaderQueueRemoteWriterQueue *first = writer(1, 9);
    PRESPsReaderQueueRemoteWriterQueue *second = writer(1, 9);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(deliver(first, 1, 7, 1));
    EXPECT_FALSE(deliver(second, 2, 7, 3));
    ASSERT_EQ(second->virtualQueueSampleCount, 1);
    PRESPsReaderQueue_returnRemoteWriterQueue(queue_, second, nullptr, nullptr, &kNow, &kNow);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 1);
    EXPECT_TRUE(deliver(first, 3, 7, 2));
    /* The released writer's copy of 3 is gone with it. */
    EXPECT_EQ(polledEntries(), 2);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 2);
    EXPECT_EQ(queue_->cachedSampleCount, 2);
}

/* A reliable group list of small pools, for readers of one subscriber at GROUP scope. */
PRESReaderQueueVirtualWriterListProperty VirtualWriterTest_groupListProperty()
{
    PRESReaderQueueVirtualWriterListProperty listProperty;
    PRESReaderQueueVirtualWriterListProperty_initialize(&listProperty);
    listProperty.physicalWriterAllocation = {2, 8, 1};
    listProperty.virtualWriterAllocation = {2, -1, -1};
    listProperty.virtualSampleAllocation = {4, 100, 1};
    listProperty.maxPhysicalSamplesPerVirtualSample = 4;
    listProperty.dataAvailabilityWaitingTime = QEL_NTP_TIME_INFINITE_INITIALIZER;
    listProperty.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_GROUP;
    listProperty.reliabilityKind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    return listProperty;
}

TEST_F(PsReaderQueueAvailabilityTest, ACommitReachingAnotherReaderOfTheGroupTellsItsNotificationRecord)
{
    property_.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_GROUP;
    const PRESReaderQueueVirtualWriterListProperty listProperty = VirtualWriterTest_groupListProperty();
    PRESReaderQueueVirtualWriterList *list = PRESReaderQueueVirtualWriterList_new(&listProperty, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    PRESPsReaderQueue *other = create(nullptr, nullptr, list);
    ASSERT_NE(other, nullptr);
    property_.readerVirtualGuid.prefix.hostId = 1;
    queue_ = create(nullptr, nullptr, list);
    ASSERT_NE(queue_, nullptr);
    PRESPsReaderQueueRemoteWriterQueue *mine = writer(1, 9);
    std::swap(queue_, other);
    PRESPsReaderQueueRemoteWriterQueue *theirs = writer(2, 9);
    /* The other reader's copy of 2 waits for 1, which reaches this reader. */
    EXPECT_FALSE(deliver(theirs, 2));
    std::swap(queue_, other);
    EXPECT_TRUE(deliver(mine, 1));
    EXPECT_EQ(REDAInlineList_getSize(&list->notificationList), 2);
    EXPECT_EQ(other->notification.node.list, &list->notificationList);
    EXPECT_TRUE(other->notification.dataAvailable);
    EXPECT_EQ(other->notification.readStateMask, 0x2u);
    EXPECT_EQ(other->entrySampleCount, 1);
    EXPECT_EQ(theirs->sampleCount, 0);
    EXPECT_EQ(other->remoteWriterSampleCount, 1);
    EXPECT_EQ(queue_->entrySampleCount, 1);
    PRESPsReaderQueue_returnAllRemoteWriterQueues(other);
    PRESPsReaderQueue_delete(other);
    PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
    PRESPsReaderQueue_delete(queue_);
    queue_ = nullptr;
    PRESReaderQueueVirtualWriterList_delete(list);
}

/*
 * Two readers of the group read the same writer relaying the group's stream: the copies the other reader committed
 * first are not duplicates for this one; a second writer of this reader relaying the same samples still makes some.
 */
TEST_F(PsReaderQueueAvailabilityTest, AReaderSharingItsWriterInTheGroupGetsTheSamplesTheOtherCommittedFirst)
{
    property_.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_GROUP;
    for (const bool redundant : {false, true}) {
        SCOPED_TRACE(redundant ? "with a redundant writer" : "one writer");
        const PRESReaderQueueVirtualWriterListProperty listProperty = VirtualWriterTest_groupListProperty();
        PRESReaderQueueVirtualWriterList *list = PRESReaderQueueVirtualWriterList_new(&listProperty, nullptr, nullptr);
        ASSERT_NE(list, nullptr);
        PRESPsReaderQueue *other = create(nullptr, nullptr, list);
        ASSERT_NE(other, nullptr);
        queue_ = create(nullptr, nullptr, list);
        ASSERT_NE(queue_, nullptr);
        PRESPsReaderQueueRemoteWriterQueue *mine = writer(1, 9);
        PRESPsReaderQueueRemoteWriterQueue *second = redundant ? writer(2, 9) : nullptr;
        std::swap(queue_, other);
        PRESPsReaderQueueRemoteWriterQueue *theirs = writer(1, 9);
        for (uint32_t sn = 1; sn <= 3; ++sn)
            deliver(theirs, sn, 7, sn);
        EXPECT_EQ(polledEntries(), 3);
        std::swap(queue_, other);
        for (uint32_t sn = 1; sn <= 3; ++sn)
            deliver(mine, sn, 7, sn);
        for (uint32_t sn = 1; sn <= 3 && second != nullptr; ++sn)
            deliver(second, sn, 7, sn);
        EXPECT_EQ(polledEntries(), 3);
        EXPECT_EQ(queue_->remoteWriterSampleCount, 3);
        PRESPsReaderQueue_returnAllRemoteWriterQueues(other);
        PRESPsReaderQueue_delete(other);
        PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
        PRESPsReaderQueue_delete(queue_);
        queue_ = nullptr;
        PRESReaderQueueVirtualWriterList_delete(list);
    }
}

TEST_F(PsReaderQueueAvailabilityTest, AHeartbeatThatRulesOutTheGapReleasesTheWaitingSample)
{
    open();
    PRESPsReaderQueueRemoteWriterQueue *a = writer(1, 9);
    EXPECT_FALSE(deliver(a, 2));
    EXPECT_EQ(polledEntries(), 0);
    /* A list without the writer's own info says nothing about it. */
    WriterInfoFixture other;
    other.add(5, 9, 1, 2);
    QELBool created = QEL_TRUE;
    {
        ReaderQueueLog log;
        EXPECT_FALSE(
            PRESPsReaderQueue_newWriterInfo(queue_, &result_, &created, a, &kNow, &kNow, &mask_, nullptr, &other.list));
        EXPECT_TRUE(log.contains("!get writer info"));
    }
    EXPECT_FALSE(created);
    EXPECT_EQ(polledEntries(), 0);
    /* The writer's own: its stream starts at 2 and every writer is known, so 1 never comes. */
    WriterInfoFixture own;
    own.add(1, 9, 2, 2);
    EXPECT_TRUE(
        PRESPsReaderQueue_newWriterInfo(queue_, &result_, &created, a, &kNow, &kNow, &mask_, nullptr, &own.list));
    EXPECT_FALSE(created);
    EXPECT_EQ(polledEntries(), 1);
    EXPECT_EQ(mask_, 0x2u);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 1);
}

TEST_F(PsReaderQueueAvailabilityTest, AHeartbeatNamingAnotherStreamMakesTheWriterOneOfItsPhysicalWriters)
{
    open();
    PRESPsReaderQueueRemoteWriterQueue *a = writer(1, 9);
    WriterInfoFixture infos;
    infos.add(1, 9, 1, 0);
    infos.add(7, 12, 1, 4);
    QELBool created = QEL_FALSE;
    PRESPsReaderQueue_newWriterInfo(queue_, &result_, &created, a, &kNow, &kNow, &mask_, nullptr, &infos.list);
    MIGRtpsGuid relayed;
    memset(&relayed, 0, sizeof(relayed));
    relayed.prefix.hostId = 12;
    PRESReaderQueueVirtualWriter *stream =
        PRESReaderQueueVirtualWriterList_findVirtualWriter(queue_->virtualWriterList, &relayed);
    ASSERT_NE(stream, nullptr);
    PRESReaderQueuePhysicalWriter *record =
        PRESReaderQueueVirtualWriter_findPhysicalWriter(stream, &a->remoteWriterGuid);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->availableVirtualSn.low, 4u);
    EXPECT_FALSE(record->isKeyedQueue);
}

class PsReaderQueueAppAckTest : public PsReaderQueueVirtualTest {
protected:
    void SetUp() override
    {
        PsReaderQueueVirtualTest::SetUp();
        property_.reliability.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT;
    }
};

TEST_F(PsReaderQueueAppAckTest, TheThirdAcknowledgementMakesTheWriterDueAnAppAck)
{
    property_.samplesPerAppAck = 3;
    open();
    PRESPsReaderQueueRemoteWriterQueue *a = writer(1);
    for (uint32_t sn = 1; sn <= 3; ++sn) {
        EXPECT_EQ(appAcks_, 0) << sn;
        QELBool changed = QEL_FALSE;
        const REDASequenceNumber s = {0, sn};
        ASSERT_TRUE(PRESPsReaderQueue_acknowledgeVirtualSample(queue_, &changed, nullptr, &a->virtualWriterGuid, &s,
                                                               nullptr, QEL_TRUE));
        EXPECT_TRUE(changed);
    }
    EXPECT_EQ(appAcks_, 1);
    EXPECT_TRUE(a->virtualWriter->appAckPending);
    EXPECT_EQ(a->appAckSampleCount, 0u);
    ASSERT_EQ(REDAInlineList_getSize(&queue_->appAckQueues), 1);
    MIGRtpsAppAck message;
    EXPECT_TRUE(PRESPsReaderQueue_getAppAckToSend(a, &message));
    EXPECT_EQ(REDAInlineList_getSize(&queue_->appAckQueues), 0);
    /* Acknowledging the same sample again changes nothing and counts nothing. */
    QELBool changed = QEL_TRUE;
    const REDASequenceNumber again = {0, 3};
    EXPECT_TRUE(PRESPsReaderQueue_acknowledgeVirtualSample(queue_, &changed, a->virtualWriter, nullptr, &again, nullptr,
                                                           QEL_TRUE));
    EXPECT_EQ(a->appAckSampleCount, 0u);
}

TEST_F(PsReaderQueueAppAckTest, AConfirmationCountsWhatWasAcknowledgedWhileItWasAwaited)
{
    property_.samplesPerAppAck = 2;
    open();
    PRESPsReaderQueueRemoteWriterQueue *a = writer(1);
    auto acknowledge = [&](uint32_t sn) {
        QELBool changed = QEL_FALSE;
        const REDASequenceNumber s = {0, sn};
        EXPECT_TRUE(PRESPsReaderQueue_acknowledgeVirtualSample(queue_, &changed, a->virtualWriter, nullptr, &s, nullptr,
                                                               QEL_TRUE));
        return changed;
    };
    acknowledge(1);
    acknowledge(2);
    ASSERT_EQ(appAcks_, 1);
    MIGRtpsAppAck message;
    ASSERT_TRUE(PRESPsReaderQueue_getAppAckToSend(a, &message));
    MIGRtpsAppAckPerVirtualWriter *sent = MIGRtpsAppAck_getFirstVirtualWriter(&message);
    ASSERT_NE(sent, nullptr);
    const uint32_t epoch = sent->ackCount;
    /* Until the writer confirms, further acknowledgements wait and count nothing. */
    EXPECT_FALSE(acknowledge(3));
    EXPECT_FALSE(acknowledge(4));
    EXPECT_EQ(appAcks_, 1);
    EXPECT_EQ(a->appAckSampleCount, 0u);
    VirtualWriterConfirmation confirmation(&a->virtualWriterGuid, epoch);
    /* The confirmation releases the two waiting acknowledgements: the threshold is reached again. */
    EXPECT_TRUE(PRESPsReaderQueue_confirmAppAck(queue_, &a->remoteWriterGuid, &confirmation.message, nullptr));
    EXPECT_EQ(appAcks_, 2);
    EXPECT_EQ(REDAInlineList_getSize(&queue_->appAckQueues), 1);
}

TEST_F(PsReaderQueueAppAckTest, ARangeCountsEachOfItsSamples)
{
    struct Case {
        uint32_t first;
        uint32_t last;
        int appAcks;
    };
    const Case cases[] = {{5, 9, 1}, {5, 8, 0}};
    for (const Case &c : cases) {
        property_.samplesPerAppAck = 5;
        appAcks_ = 0;
        open();
        PRESPsReaderQueueRemoteWriterQueue *a = writer(1);
        const REDASequenceNumber first = {0, c.first};
        const REDASequenceNumber last = {0, c.last};
        EXPECT_TRUE(PRESPsReaderQueue_acknowledgeVirtualSamples(queue_, nullptr, &a->virtualWriterGuid, &first, &last,
                                                                nullptr));
        EXPECT_EQ(appAcks_, c.appAcks) << c.first << ".." << c.last;
        PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
        PRESPsReaderQueue_delete(queue_);
        queue_ = nullptr;
    }
}

TEST_F(PsReaderQueueAppAckTest, AnUnknownVirtualWriterFails)
{
    open();
    MIGRtpsGuid unknown;
    memset(&unknown, 0, sizeof(unknown));
    unknown.prefix.hostId = 77;
    const REDASequenceNumber sn = {0, 1};
    QELBool changed = QEL_TRUE;
    ReaderQueueLog log;
    EXPECT_FALSE(
        PRESPsReaderQueue_acknowledgeVirtualSample(queue_, &changed, nullptr, &unknown, &sn, nullptr, QEL_TRUE));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(log.contains("!get virtual writer for guid"));
}

TEST_F(PsReaderQueueAppAckTest, NumbersSkippedBetweenCommittedSamplesAreAcknowledged)
{
    property_.samplesPerAppAck = 2;
    open();
    PRESPsReaderQueueRemoteWriterQueue *a = writer(1);
    EXPECT_TRUE(deliver(a, 1));
    EXPECT_EQ(appAcks_, 0);
    /* 2 and 3 were never sent (or are lost): the reader acknowledges them itself. */
    const REDASequenceNumber lost = {0, 4};
    PRESPsReaderQueue_lostData(queue_, &result_, a, &lost, -1, &kNow, &kNow, &mask_, nullptr);
    EXPECT_TRUE(deliver(a, 4));
    EXPECT_EQ(appAcks_, 1);
    EXPECT_EQ(a->virtualWriter->lastCommittedVirtualSn.low, 4u);
}

/*
 * With automatic acknowledgment the application acknowledges what it read by giving the loan back: reading alone
 * acknowledges nothing, finishing acknowledges each returned sample once, and the writer becomes due an APP_ACK.
 */
TEST_F(PsReaderQueueVirtualTest, AutomaticAcknowledgmentAcknowledgesTheSamplesWhoseLoanEnds)
{
    property_.reliability.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_AUTO_ACKNOWLEDGMENT;
    property_.samplesPerAppAck = 2;
    open();
    PRESPsReaderQueueRemoteWriterQueue *a = writer(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->virtualWriter, nullptr);
    EXPECT_TRUE(deliver(a, 1));
    EXPECT_TRUE(deliver(a, 2));
    void **values = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t valueCount = 0, infoCount = 0, status = 0;
    uint32_t mask = 0;
    ASSERT_TRUE(PRESPsReaderQueue_read(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 10, 0xFFFF,
                                       0xFFFF, 0xFFFF, -1, &mask, nullptr));
    ASSERT_EQ(infoCount, 2);
    const REDASequenceNumber one = {0, 1}, two = {0, 2};
    EXPECT_EQ(appAcks_, 0);
    EXPECT_FALSE(REDASequenceNumberIntervalList_containsSequenceNumber(&a->virtualWriter->appAckIntervals, &one));
    PRESPsReaderQueue_finish(queue_, infos, infoCount, &mask, nullptr);
    EXPECT_EQ(appAcks_, 1);
    EXPECT_TRUE(REDASequenceNumberIntervalList_containsSequenceNumber(&a->virtualWriter->appAckIntervals, &one));
    EXPECT_TRUE(REDASequenceNumberIntervalList_containsSequenceNumber(&a->virtualWriter->appAckIntervals, &two));
    /* Reading the same samples again acknowledges nothing new. */
    values = nullptr;
    infos = nullptr;
    valueCount = infoCount = 0;
    ASSERT_TRUE(PRESPsReaderQueue_take(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 10, 0xFFFF,
                                       0xFFFF, 0xFFFF, -1, &mask, nullptr));
    ASSERT_EQ(infoCount, 2);
    PRESPsReaderQueue_finish(queue_, infos, infoCount, &mask, nullptr);
    EXPECT_EQ(appAcks_, 1);
    EXPECT_EQ(a->appAckSampleCount, 0u);
    EXPECT_EQ(queue_->cachedSampleCount, 0);
}

/*
 * A reader keeping its read state durable, acknowledging by the protocol: giving samples back moves each stream's
 * durable mark up to the highest returned, whatever the order of the records, and never down.
 */
TEST_F(PsReaderQueueVirtualTest, GivingSamplesBackRecordsTheHighestReadInTheDurableState)
{
    OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
    DurableReader durable(OdbcTestDatabase::sqliteDsn, PRES_READER_QUEUE_PROTOCOL_ACKNOWLEDGMENT, QEL_FALSE);
    ASSERT_NE(durable.reader, nullptr);
    property_.virtualWriterMode = 1;
    queue_ = create(nullptr, nullptr, durable.list);
    ASSERT_NE(queue_, nullptr);
    queue_->virtualReader = durable.reader;
    PRESPsReaderQueueRemoteWriterQueue *a = writer(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->virtualWriter, nullptr);
    for (uint32_t sn = 1; sn <= 3; ++sn) {
        EXPECT_TRUE(deliver(a, sn));
    }
    ReaderQueueLog log;
    void **values = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t valueCount = 0, infoCount = 0, status = 0;
    uint32_t mask = 0;
    ASSERT_TRUE(PRESPsReaderQueue_read(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 10, 0xFFFF,
                                       0xFFFF, 0xFFFF, -1, &mask, nullptr));
    ASSERT_EQ(infoCount, 3);
    EXPECT_EQ(a->virtualWriter->durableVirtualSn.low, 0u);
    std::swap(infos[0], infos[2]);
    PRESPsReaderQueue_finish(queue_, infos, infoCount, &mask, nullptr);
    EXPECT_EQ(a->virtualWriter->durableVirtualSn.low, 3u);
    /* Taking an older sample again leaves the mark where it is. */
    values = nullptr;
    infos = nullptr;
    valueCount = infoCount = 0;
    ASSERT_TRUE(PRESPsReaderQueue_take(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 1, 0xFFFF,
                                       0xFFFF, 0xFFFF, -1, &mask, nullptr));
    ASSERT_EQ(infoCount, 1);
    PRESPsReaderQueue_finish(queue_, infos, infoCount, &mask, nullptr);
    EXPECT_EQ(a->virtualWriter->durableVirtualSn.low, 3u);
    EXPECT_FALSE(log.contains("error persisting"));
    PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
    PRESPsReaderQueue_delete(queue_);
    queue_ = nullptr;
    durable.list = nullptr; /* the queue owned it */
}

/* A reader keeping its read state durable, acknowledging by the protocol, that filters redundant samples. */
class PsReaderQueueDurableTest : public PsReaderQueueVirtualTest {
protected:
    void SetUp() override
    {
        PsReaderQueueVirtualTest::SetUp();
        OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
        durable_ = std::make_unique<DurableReader>(OdbcTestDatabase::sqliteDsn,
                                                   PRES_READER_QUEUE_PROTOCOL_ACKNOWLEDGMENT, QEL_FALSE);
        ASSERT_NE(durable_->reader, nullptr);
        property_.virtualWriterMode = 1;
        queue_ = create(nullptr, nullptr, durable_->list);
        ASSERT_NE(queue_, nullptr);
        queue_->virtualReader = durable_->reader;
    }
    void TearDown() override
    {
        PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
        PRESPsReaderQueue_delete(queue_);
        queue_ = nullptr;
        durable_->list = nullptr; /* the queue owned it */
        durable_.reset();
    }
    /* Reads (or takes) every sample and gives the loan back; the number of samples. */
    int32_t readAndFinish(bool take)
    {
        void **values = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t valueCount = 0, infoCount = 0, status = 0;
        uint32_t mask = 0;
        const auto operation = take ? PRESPsReaderQueue_take : PRESPsReaderQueue_read;
        if (!operation(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 10, 0xFFFF, 0xFFFF, 0xFFFF,
                       -1, &mask, nullptr)) {
            return 0;
        }
        endLoan(infos, infoCount, values, &mask);
        return infoCount;
    }
    std::unique_ptr<DurableReader> durable_;
};

/*
 * A relay delivers an original writer's samples under the relay's own numbers too: giving them back after a read
 * moves the durable marks of both streams, the relay's to its own numbers.
 */
TEST_F(PsReaderQueueDurableTest, GivingBackARelayedSampleRecordsTheRelaysStreamAsWell)
{
    ReaderQueueLog log;
    PRESPsReaderQueueRemoteWriterQueue *relay = writer(4);
    ASSERT_NE(relay, nullptr);
    ASSERT_NE(relay->virtualWriter, nullptr);
    const int32_t references = relay->virtualWriter->referenceCount;
    EXPECT_TRUE(deliver(relay, 1, 0x0A, 5));
    EXPECT_TRUE(deliver(relay, 2, 0x0A, 6));
    ASSERT_EQ(polledEntries(), 2);
    PRESReaderQueueVirtualWriter *original = queue_->entryListHead->virtualWriter;
    ASSERT_NE(original, nullptr);
    ASSERT_NE(original, relay->virtualWriter);
    EXPECT_EQ(readAndFinish(false), 2);
    EXPECT_EQ(original->durableVirtualSn.low, 6u);
    EXPECT_EQ(relay->virtualWriter->durableVirtualSn.low, 2u);
    /* Taking them again changes no mark; once they are gone, nothing names the relay's stream for them. */
    EXPECT_EQ(readAndFinish(true), 2);
    EXPECT_EQ(relay->virtualWriter->durableVirtualSn.low, 2u);
    EXPECT_EQ(relay->virtualWriter->referenceCount, references);
    EXPECT_FALSE(log.contains("error persisting"));
}

/*
 * The relay's copy of a sample already held from its original writer is a duplicate. While the held copy waits
 * to be read, it takes the relay's number and records it when it is given back; once it was read, or is gone,
 * the relay's stream is recorded as read up to the duplicate at once.
 */
TEST_F(PsReaderQueueDurableTest, ADuplicateThroughARelayRecordsTheRelaysStream)
{
    enum Before { NOTHING, READ, TAKEN };
    struct Case {
        Before before;
        uint32_t markAtDuplicate;
    };
    const Case cases[] = {{NOTHING, 0}, {READ, 3}, {TAKEN, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "before the duplicate " << c.before);
        TearDown();
        SetUp();
        ReaderQueueLog log;
        PRESPsReaderQueueRemoteWriterQueue *origin = writer(0x0A);
        PRESPsReaderQueueRemoteWriterQueue *relay = writer(4);
        ASSERT_NE(relay, nullptr);
        EXPECT_TRUE(deliver(origin, 1));
        if (c.before != NOTHING) {
            EXPECT_EQ(readAndFinish(c.before == TAKEN), 1);
        }
        /* The relay's number 3 carries the original's 1. */
        EXPECT_FALSE(deliver(relay, 3, 0x0A, 1));
        EXPECT_EQ(queue_->remoteWriterSampleCount, c.before == TAKEN ? 0 : 1);
        EXPECT_EQ(relay->virtualWriter->durableVirtualSn.low, c.markAtDuplicate);
        readAndFinish(true);
        EXPECT_EQ(relay->virtualWriter->durableVirtualSn.low, 3u);
        EXPECT_EQ(origin->virtualWriter->durableVirtualSn.low, 1u);
        EXPECT_FALSE(log.contains("error persisting"));
    }
}

/*
 * A reader acknowledging at application level restarted: before, the application acknowledged the numbers 1 to 5
 * and 7 to 9 of the writer with host id 0x0A.
 */
class PsReaderQueueRestartedAppAckTest : public PsReaderQueueVirtualTest {
protected:
    void SetUp() override
    {
        PsReaderQueueVirtualTest::SetUp();
        property_.reliability.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT;
        property_.virtualWriterMode = 1;
        memset(&origin_, 0, sizeof(origin_));
        origin_.prefix.hostId = 0x0A;
        OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
        {
            DurableReader before(OdbcTestDatabase::sqliteDsn, property_.reliability.acknowledgmentKind, QEL_FALSE);
            ASSERT_NE(before.reader, nullptr);
            PRESReaderQueueVirtualWriter *written = PRESReaderQueueVirtualWriterList_assertVirtualWriter(
                before.list, before.reader, nullptr, &origin_, QEL_TRUE);
            ASSERT_NE(written, nullptr);
            for (const auto &acknowledged : {std::make_pair(1u, 5u), std::make_pair(7u, 9u)}) {
                const REDASequenceNumber first = {0, acknowledged.first};
                const REDASequenceNumber last = {0, acknowledged.second};
                QELBool changed = QEL_FALSE;
                ASSERT_TRUE(PRESReaderQueueVirtualWriter_acknowledgeVirtualSamples(written, &changed, before.reader,
                                                                                   &first, &last, nullptr, nullptr));
            }
        }
        durable_ = std::make_unique<DurableReader>(OdbcTestDatabase::sqliteDsn,
                                                   property_.reliability.acknowledgmentKind, QEL_TRUE);
        ASSERT_NE(durable_->reader, nullptr);
        queue_ = create(nullptr, nullptr, durable_->list);
        ASSERT_NE(queue_, nullptr);
        queue_->virtualReader = durable_->reader;
    }
    void TearDown() override
    {
        if (queue_ != nullptr) {
            PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
            PRESPsReaderQueue_delete(queue_);
            queue_ = nullptr;
            durable_->list = nullptr; /* the queue owned it */
        }
        durable_.reset();
    }
    MIGRtpsGuid origin_;
    std::unique_ptr<DurableReader> durable_;
};

/*
 * What the application acknowledged before the restart is not presented again, through the writer itself or through
 * a relay, even past the gap the reader never acknowledged; a sample that comes through a relay and is not presented
 * is acknowledged in the relay's own stream, or the relay would wait for it.
 */
TEST_F(PsReaderQueueRestartedAppAckTest, AnAcknowledgedSampleIsADuplicateAndAcknowledgedInTheRelaysStream)
{
    struct Case {
        const char *what;
        bool relayed;
        uint32_t originSn;
        int presented;
    };
    const Case cases[] = {
        {"the writer resends an acknowledged sample", false, 7, 0},
        {"the writer sends the unacknowledged sample", false, 6, 1},
        {"the writer sends a new sample", false, 10, 1},
        {"a relay sends an acknowledged sample past the gap", true, 8, 0},
        {"a relay sends an acknowledged sample before the gap", true, 3, 0},
        {"a relay sends the unacknowledged sample", true, 6, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ReaderQueueLog log;
        PRESReaderQueueVirtualWriter *restored =
            PRESReaderQueueVirtualWriterList_findVirtualWriter(durable_->list, &origin_);
        ASSERT_NE(restored, nullptr);
        ASSERT_EQ(restored->lastCommittedVirtualSn.low, 5u);
        PRESPsReaderQueueRemoteWriterQueue *relay = writer(4);
        PRESPsReaderQueueRemoteWriterQueue *origin = writer(0x0A);
        ASSERT_NE(relay, nullptr);
        ASSERT_NE(origin, nullptr);
        ASSERT_EQ(origin->virtualWriter, restored);
        if (c.relayed) {
            /* The relay's number 1 carries the original's. */
            deliver(relay, 1, 0x0A, c.originSn);
        } else {
            deliver(origin, c.originSn);
        }
        EXPECT_EQ(polledEntries(), c.presented);
        EXPECT_EQ(queue_->remoteWriterSampleCount, c.presented);
        if (c.relayed) {
            const REDASequenceNumber one = {0, 1};
            EXPECT_EQ(relay->virtualWriter->lastCommittedVirtualSn.low, 1u);
            EXPECT_TRUE(
                REDASequenceNumberIntervalList_containsSequenceNumber(&relay->virtualWriter->appAckIntervals, &one));
        }
        EXPECT_FALSE(log.contains("acknowledge"));
    }
}

/*
 * A writer that asks for its virtual GUID to be purged goes while the reader still holds its samples, some on loan:
 * the virtual writer stays as long as an entry names it, so giving the loans back acknowledges them on it (and not
 * on a writer matched since), and it goes with the last of its samples. Without the request it stays.
 */
TEST_F(PsReaderQueueVirtualTest, APurgedVirtualWriterOutlivesTheSamplesStillHeldOfIt)
{
    struct Case {
        int32_t acknowledgmentKind;
        QELBool autopurge;
    };
    for (const Case c : {Case{PRES_READER_QUEUE_APPLICATION_AUTO_ACKNOWLEDGMENT, QEL_TRUE},
                         Case{PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT, QEL_TRUE},
                         Case{PRES_READER_QUEUE_APPLICATION_AUTO_ACKNOWLEDGMENT, QEL_FALSE}}) {
        SCOPED_TRACE(c.acknowledgmentKind * 10 + c.autopurge);
        property_.reliability.acknowledgmentKind = c.acknowledgmentKind;
        open();
        PRESPsReaderQueueRemoteWriterQueue *a = writer(1, 0, c.autopurge);
        ASSERT_NE(a, nullptr);
        const MIGRtpsGuid gone = a->virtualWriterGuid;
        EXPECT_TRUE(deliver(a, 1));
        EXPECT_TRUE(deliver(a, 2));
        void **values = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t valueCount = 0, infoCount = 0, status = 0;
        uint32_t mask = 0;
        ASSERT_TRUE(PRESPsReaderQueue_read(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 1,
                                           0xFFFF, 0xFFFF, 0xFFFF, -1, &mask, nullptr));
        ASSERT_EQ(infoCount, 1);
        ReaderQueueLog log;
        PRESPsReaderQueue_returnRemoteWriterQueue(queue_, a, &mask, nullptr, &kNow, &kNow);
        PRESReaderQueueVirtualWriter *held =
            PRESReaderQueueVirtualWriterList_findVirtualWriter(queue_->virtualWriterList, &gone);
        ASSERT_NE(held, nullptr);
        /* A writer matched meanwhile gets a virtual writer of its own. */
        PRESPsReaderQueueRemoteWriterQueue *b = writer(2);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->virtualWriter, held);
        PRESPsReaderQueue_finish(queue_, infos, infoCount, &mask, nullptr);
        /* The second sample is read only now, after its writer went. */
        values = nullptr;
        infos = nullptr;
        valueCount = infoCount = 0;
        ASSERT_TRUE(PRESPsReaderQueue_read(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 10,
                                           PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ, 0xFFFF, 0xFFFF, -1, &mask,
                                           nullptr));
        ASSERT_GE(infoCount, 1);
        PRESPsReaderQueue_finish(queue_, infos, infoCount, &mask, nullptr);
        const REDASequenceNumber one = {0, 1}, two = {0, 2};
        if (c.acknowledgmentKind == PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT) {
            EXPECT_TRUE(
                PRESPsReaderQueue_acknowledgeVirtualSample(queue_, nullptr, nullptr, &gone, &one, nullptr, QEL_TRUE));
            EXPECT_TRUE(
                PRESPsReaderQueue_acknowledgeVirtualSample(queue_, nullptr, nullptr, &gone, &two, nullptr, QEL_TRUE));
        }
        EXPECT_EQ(PRESReaderQueueVirtualWriterList_findVirtualWriter(queue_->virtualWriterList, &gone), held);
        EXPECT_TRUE(REDASequenceNumberIntervalList_containsSequenceNumber(&held->appAckIntervals, &one));
        EXPECT_TRUE(REDASequenceNumberIntervalList_containsSequenceNumber(&held->appAckIntervals, &two));
        EXPECT_FALSE(REDASequenceNumberIntervalList_containsSequenceNumber(&b->virtualWriter->appAckIntervals, &one));
        EXPECT_FALSE(log.contains("precondition"));
        /* Taking the samples ends the last entries that name it. */
        values = nullptr;
        infos = nullptr;
        valueCount = infoCount = 0;
        ASSERT_TRUE(PRESPsReaderQueue_take(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 10,
                                           0xFFFF, 0xFFFF, 0xFFFF, -1, &mask, nullptr));
        EXPECT_GE(infoCount, 2);
        PRESPsReaderQueue_finish(queue_, infos, infoCount, &mask, nullptr);
        EXPECT_EQ(queue_->cachedSampleCount, 0);
        EXPECT_EQ(PRESReaderQueueVirtualWriterList_findVirtualWriter(queue_->virtualWriterList, &gone) != nullptr,
                  !c.autopurge);
        /* The new writer's stream is untouched by the purge. */
        EXPECT_TRUE(deliver(b, 1));
        EXPECT_EQ(b->virtualWriter->lastCommittedVirtualSn.low, 1u);
        PRESPsReaderQueue_delete(queue_);
        queue_ = nullptr;
    }
}

/* Released with nothing of it left in the reader, the purged writer's virtual writer goes at once. */
TEST_F(PsReaderQueueVirtualTest, APurgedVirtualWriterWithNothingHeldGoesWithItsWriter)
{
    property_.reliability.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_AUTO_ACKNOWLEDGMENT;
    open();
    PRESPsReaderQueueRemoteWriterQueue *a = writer(1, 0, QEL_TRUE);
    ASSERT_NE(a, nullptr);
    const MIGRtpsGuid gone = a->virtualWriterGuid;
    uint32_t mask = 0;
    PRESPsReaderQueue_returnRemoteWriterQueue(queue_, a, &mask, nullptr, &kNow, &kNow);
    EXPECT_EQ(PRESReaderQueueVirtualWriterList_findVirtualWriter(queue_->virtualWriterList, &gone), nullptr);
    EXPECT_EQ(REDASkiplist_findNode(&queue_->virtualReader->references, &gone), nullptr);
}

/*
 * A reader of a subscriber that orders by group is deleted holding a sample: the group's list outlives it, and the
 * virtual writer of the sample is no longer held by the reader's entry, so a purged writer's virtual writer goes with
 * the reader and one that stays is held by nothing.
 */
TEST_F(PsReaderQueueVirtualTest, AGroupReaderDeletedHoldingSamplesLetsGoOfTheirVirtualWriters)
{
    for (const QELBool autopurge : {QEL_TRUE, QEL_FALSE}) {
        SCOPED_TRACE(autopurge);
        property_.reliability.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_AUTO_ACKNOWLEDGMENT;
        property_.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_GROUP;
        const PRESReaderQueueVirtualWriterListProperty listProperty = VirtualWriterTest_groupListProperty();
        PRESReaderQueueVirtualWriterList *list = PRESReaderQueueVirtualWriterList_new(&listProperty, nullptr, nullptr);
        ASSERT_NE(list, nullptr);
        queue_ = create(nullptr, nullptr, list);
        ASSERT_NE(queue_, nullptr);
        PRESPsReaderQueueRemoteWriterQueue *a = writer(1, 0, autopurge);
        ASSERT_NE(a, nullptr);
        const MIGRtpsGuid virtualGuid = a->virtualWriterGuid;
        EXPECT_TRUE(deliver(a, 1));
        uint32_t mask = 0;
        PRESPsReaderQueue_returnRemoteWriterQueue(queue_, a, &mask, nullptr, &kNow, &kNow);
        ASSERT_NE(PRESReaderQueueVirtualWriterList_findVirtualWriter(list, &virtualGuid), nullptr);
        PRESPsReaderQueue_delete(queue_);
        queue_ = nullptr;
        const PRESReaderQueueVirtualWriter *left =
            PRESReaderQueueVirtualWriterList_findVirtualWriter(list, &virtualGuid);
        if (autopurge) {
            EXPECT_EQ(left, nullptr);
        } else {
            ASSERT_NE(left, nullptr);
            EXPECT_EQ(0, left->referenceCount);
        }
        PRESReaderQueueVirtualWriterList_delete(list);
    }
}

/*
 * Two writers deliver one virtual writer and the one that asks for its purge goes first: the virtual writer stays
 * for the other, which keeps delivering; it goes with the other.
 */
TEST_F(PsReaderQueueAvailabilityTest, APurgedVirtualWriterStaysWhileAnotherWriterDeliversIt)
{
    open();
    PRESPsReaderQueueRemoteWriterQueue *a = writer(1, 9, QEL_TRUE);
    PRESPsReaderQueueRemoteWriterQueue *b = writer(2, 9);
    ASSERT_NE(b, nullptr);
    PRESReaderQueueVirtualWriter *shared = a->virtualWriter;
    ASSERT_EQ(shared, b->virtualWriter);
    const MIGRtpsGuid virtualGuid = shared->virtualGuid;
    uint32_t mask = 0;
    PRESPsReaderQueue_returnRemoteWriterQueue(queue_, a, &mask, nullptr, &kNow, &kNow);
    ASSERT_EQ(PRESReaderQueueVirtualWriterList_findVirtualWriter(queue_->virtualWriterList, &virtualGuid), shared);
    EXPECT_EQ(shared->physicalWriters.nodeCount, 1);
    EXPECT_TRUE(deliver(b, 1));
    EXPECT_EQ(shared->lastCommittedVirtualSn.low, 1u);
    PRESPsReaderQueue_returnRemoteWriterQueue(queue_, b, &mask, nullptr, &kNow, &kNow);
    /* Its sample is still held: the virtual writer goes with it. */
    ASSERT_EQ(PRESReaderQueueVirtualWriterList_findVirtualWriter(queue_->virtualWriterList, &virtualGuid), shared);
    void **values = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t valueCount = 0, infoCount = 0, status = 0;
    ASSERT_TRUE(PRESPsReaderQueue_take(queue_, nullptr, &values, &valueCount, &infos, &infoCount, &status, 10, 0xFFFF,
                                       0xFFFF, 0xFFFF, -1, &mask, nullptr));
    PRESPsReaderQueue_finish(queue_, infos, infoCount, &mask, nullptr);
    EXPECT_EQ(PRESReaderQueueVirtualWriterList_findVirtualWriter(queue_->virtualWriterList, &virtualGuid), nullptr);
}

/* Two readers of one subscriber sharing its GROUP list; the writers of both deliver one group stream. */
class PsReaderQueueGroupReadTest : public PsReaderQueueAvailabilityTest {
protected:
    void TearDown() override
    {
        if (other_ != nullptr) {
            PRESPsReaderQueue_returnAllRemoteWriterQueues(other_);
            PRESPsReaderQueue_delete(other_);
        }
        PsReaderQueueAvailabilityTest::TearDown();
        queue_ = nullptr;
        PRESReaderQueueVirtualWriterList_delete(list_);
    }
    void openGroup(QELBool ordered)
    {
        property_.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_GROUP;
        property_.presentation.orderedAccess = ordered;
        const PRESReaderQueueVirtualWriterListProperty listProperty = VirtualWriterTest_groupListProperty();
        list_ = PRESReaderQueueVirtualWriterList_new(&listProperty, nullptr, nullptr);
        ASSERT_NE(list_, nullptr);
        other_ = create(nullptr, nullptr, list_);
        ASSERT_NE(other_, nullptr);
        property_.readerVirtualGuid.prefix.hostId = 1;
        queue_ = create(nullptr, nullptr, list_);
        ASSERT_NE(queue_, nullptr);
        a_ = writer(1, 9);
        std::swap(queue_, other_);
        b_ = writer(2, 9);
        std::swap(queue_, other_);
    }
    PRESPsReaderQueue *queueOf(char reader) { return reader == 'A' ? queue_ : other_; }
    void deliverTo(char reader, uint32_t sn)
    {
        if (reader == 'B') {
            std::swap(queue_, other_);
        }
        deliver(reader == 'A' ? a_ : b_, sn);
        if (reader == 'B') {
            std::swap(queue_, other_);
        }
    }
    /* The sequence numbers one read or take of the reader lends (-1 for the not-alive marker), loans ended. */
    std::vector<int32_t> lend(char reader, QELBool take, uint32_t sampleMask = 0xFFFF)
    {
        PRESPsReaderQueue *queue = queueOf(reader);
        void **data = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t dataCount = 0, infoCount = 0, status = 0;
        uint32_t mask = 0;
        EXPECT_TRUE((take ? PRESPsReaderQueue_take : PRESPsReaderQueue_read)(queue, &worker_, &data, &dataCount, &infos,
                                                                             &infoCount, &status, -1, sampleMask,
                                                                             0xFFFF, 0xFFFF, -1, &mask, nullptr));
        std::vector<int32_t> lent;
        for (int32_t i = 0; i < infoCount; ++i) {
            lent.push_back(infos[i]->validData ? (int32_t)infos[i]->publicationSequenceNumber.low : -1);
        }
        if (infoCount > 0) {
            PRESPsReaderQueue_finish(queue, infos, infoCount, nullptr, nullptr);
            void **info = reinterpret_cast<void **>(infos);
            PRESPsReaderQueue_returnSampleArray(queue, &info, &data);
        }
        return lent;
    }
    struct Step {
        char reader;
        QELBool take;
        std::vector<int32_t> lent;
    };
    void play(const char *what, const std::vector<Step> &steps)
    {
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(lend(steps[i].reader, steps[i].take), steps[i].lent) << what << ", step " << i;
        }
    }
    PRESReaderQueueVirtualWriterList *list_ = nullptr;
    PRESPsReaderQueue *other_ = nullptr;
    PRESPsReaderQueueRemoteWriterQueue *a_ = nullptr;
    PRESPsReaderQueueRemoteWriterQueue *b_ = nullptr;
    int worker_ = 0; /* the key of the worker's group walk */
};

/* Samples 1 and 3 reach reader A, 2 reader B: with ordered access each reader lends only what comes next. */
TEST_F(PsReaderQueueGroupReadTest, OrderedAccessLendsEachReadersSamplesInTheGroupsTurn)
{
    const struct {
        const char *what;
        QELBool ordered;
        std::vector<Step> steps;
    } cases[] = {
        {"ordered reads",
         QEL_TRUE,
         {{'A', QEL_FALSE, {1}},
          {'A', QEL_FALSE, {1}}, /* what a read lent stays; 3 waits for B's 2 */
          {'B', QEL_FALSE, {2}},
          {'A', QEL_FALSE, {1, 3}},
          {'B', QEL_FALSE, {2}}}},
        {"ordered takes",
         QEL_TRUE,
         {{'B', QEL_TRUE, {}}, {'A', QEL_TRUE, {1}}, {'B', QEL_TRUE, {2}}, {'B', QEL_TRUE, {}}, {'A', QEL_TRUE, {3}}}},
        {"unordered", QEL_FALSE, {{'B', QEL_FALSE, {2}}, {'A', QEL_FALSE, {1, 3}}}},
    };
    for (const auto &c : cases) {
        TearDown();
        other_ = nullptr;
        list_ = nullptr;
        SetUp();
        openGroup(c.ordered);
        deliverTo('A', 1);
        deliverTo('B', 2);
        deliverTo('A', 3);
        ASSERT_EQ(queue_->entrySampleCount, 2) << c.what;
        ASSERT_EQ(other_->entrySampleCount, 1) << c.what;
        play(c.what, c.steps);
    }
}

/* Reader A's last writer goes after sample 2 reached B: A shows its instance's end only after B's sample. */
TEST_F(PsReaderQueueGroupReadTest, TheNotAliveMarkerTakesItsTurnAfterTheGroupsEarlierSamples)
{
    openGroup(QEL_TRUE);
    deliverTo('A', 1);
    deliverTo('B', 2);
    const QELNtpTime now = {30, 0};
    ASSERT_TRUE(PRESPsReaderQueue_inactivateRemoteWriterQueue(queue_, a_, nullptr, nullptr, &now, &now));
    ASSERT_TRUE(queue_->notAliveSample.present);
    EXPECT_EQ(queue_->notAliveSample.groupSampleNode.node.list, &list_->groupSamples.entries);
    EXPECT_EQ(REDAInlineList_getSize(&list_->groupSamples.entries), 3);
    play("marker", {{'A', QEL_FALSE, {1}}, {'A', QEL_FALSE, {1}}, {'B', QEL_FALSE, {2}}, {'A', QEL_FALSE, {1, -1}}});
    EXPECT_EQ(REDAInlineList_getSize(&list_->groupSamples.entries), 0);
}

/* Without ordered access the list still holds the marker in the group's order, for the subscriber's walk. */
TEST_F(PsReaderQueueGroupReadTest, TheLastWriterLeavingListsTheMarkerOnceInTheGroup)
{
    openGroup(QEL_FALSE);
    deliverTo('A', 1);
    const QELNtpTime now = {30, 0};
    ASSERT_TRUE(PRESPsReaderQueue_inactivateRemoteWriterQueue(queue_, a_, nullptr, nullptr, &now, &now));
    ASSERT_EQ(REDAInlineList_getSize(&list_->groupSamples.entries), 2);
    EXPECT_EQ(REDAInlineList_getLast(&list_->groupSamples.entries), &queue_->notAliveSample.groupSampleNode.node);
    /* Releasing the inactive writer leaves the state as it is: the marker is not listed twice. */
    PRESPsReaderQueue_returnRemoteWriterQueue(queue_, a_, nullptr, nullptr, &now, &now);
    EXPECT_EQ(REDAInlineList_getSize(&list_->groupSamples.entries), 2);
    EXPECT_EQ(lend('A', QEL_TRUE), (std::vector<int32_t>{1, -1}));
    EXPECT_EQ(REDAInlineList_getSize(&list_->groupSamples.entries), 0);
}

/* The group's list outlives a reader of the subscriber: a deleted reader's samples and marker leave it. */
TEST_F(PsReaderQueueGroupReadTest, ADeletedReaderLeavesNothingOfItsOwnInTheGroup)
{
    openGroup(QEL_FALSE);
    deliverTo('A', 1);
    deliverTo('B', 2);
    ASSERT_EQ(REDAInlineList_getSize(&list_->groupSamples.entries), 2);
    PRESPsReaderQueue_returnAllRemoteWriterQueues(other_);
    ASSERT_EQ(REDAInlineList_getSize(&list_->groupSamples.entries), 3);
    PRESPsReaderQueue_delete(other_);
    other_ = nullptr;
    EXPECT_EQ(REDAInlineList_getSize(&list_->groupSamples.entries), 1);
    EXPECT_EQ(REDAInlineList_getFirst(&list_->groupSamples.entries), &queue_->entryListHead->groupSampleNode.node);
    /* The next node listed goes after the remaining one, not after freed ones. */
    const QELNtpTime now = {30, 0};
    ASSERT_TRUE(PRESPsReaderQueue_inactivateRemoteWriterQueue(queue_, a_, nullptr, nullptr, &now, &now));
    EXPECT_EQ(REDAInlineList_getSize(&list_->groupSamples.entries), 2);
}

} // namespace
