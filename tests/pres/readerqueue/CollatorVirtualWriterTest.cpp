#include <gtest/gtest.h>

#include <vector>

#include "pres/readerqueue/CollatorAdmitFixture.h"
#include "pres/readerqueue/DurableReaderFixture.h"
#include "pres/readerqueue/ReaderQueueFixture.h"
#include "pres/readerqueue/VirtualWriter.h"
#include "pres/readerqueue/VirtualWriterListI.h"

namespace {

const QELNtpTime CollatorVirtualWriterTest_now = {10, 0};

/* The writer's sample of key with that number (also its virtual number), received and then committed. */
QELBool CollatorVirtualWriterTest_deliver(CollatorAdmitBench &bench, uint32_t *mask,
                                          PRESCstReaderCollatorRemoteWriterQueue *w, uint8_t key, int64_t sn,
                                          PRESCstReaderCollatorCommitCounts *counts, const MIGRtpsGuid *origin,
                                          int64_t originSn)
{
    PRESCstReaderCollatorEntry *e = bench.entry(key, w, sn);
    EXPECT_NE(nullptr, e);
    if (e == nullptr) {
        return QEL_FALSE;
    }
    if (origin != nullptr) {
        /* A relayed sample: the original writer's identity and number. */
        e->originalWriterGuid = *origin;
        e->virtualSn = REDASequenceNumber_fromInt64(originSn);
        e->firstSample.virtualSn = e->virtualSn;
        e->firstSample.virtualWriterGuid = *origin;
    }
    QELBool existed = QEL_FALSE;
    EXPECT_NE(nullptr, REDASkiplist_assertNodeEA(&w->entries, &existed, e, 0, 0));
    w->queuedSampleCount += 1;
    w->sampleCount += 1;
    const REDASequenceNumber target = REDASequenceNumber_fromInt64(sn);
    const QELNtpTime &now = CollatorVirtualWriterTest_now;
    return PRESCstReaderCollator_commitData(bench.collator, counts, w, &target, -1, &now, &now, mask, bench.changes);
}

/* A reader in availability mode whose reliable writers share one virtual writer list. */
struct CollatorAvailabilityBench {
    VirtualWriterListHolder writers;
    CollatorAdmitBench bench;
    uint32_t mask = 0;

    static PRESCstReaderCollatorProperty property(int32_t perInstance, int32_t accessScope)
    {
        PRESCstReaderCollatorProperty p = CollatorFixture_property();
        if (accessScope >= 0) {
            p.presentation.accessScope = accessScope;
        }
        p.virtualWriterMode = 2;
        p.history.kind = 1; /* KEEP_ALL */
        p.maxSamplesPerInstance = perInstance;
        return p;
    }
    static PRESReaderQueueVirtualWriterListProperty listProperty(int32_t accessScope)
    {
        PRESReaderQueueVirtualWriterListProperty p = VirtualWriterFixture_property();
        if (accessScope >= 0) {
            p.accessScope = accessScope;
        }
        /* A gap is never waited out: only the missing sample or the writers' word ends it. */
        p.dataAvailabilityWaitingTime = QEL_NTP_TIME_INFINITE_INITIALIZER;
        return p;
    }
    /* accessScope -1 keeps the fixtures' own. */
    explicit CollatorAvailabilityBench(int32_t perInstance = -1, int32_t accessScope = -1)
        : writers(listProperty(accessScope)), bench(property(perInstance, accessScope), writers.list)
    {
        if (bench.collator != nullptr) {
            bench.collator->virtualReader = writers.reader;
        }
    }

    /*
     * A writer with that object id publishing the virtual writer of virtualId (0: its own identity), asking or not
     * for that virtual writer to be purged when it goes.
     */
    PRESCstReaderCollatorRemoteWriterQueue *writer(uint32_t id, uint32_t virtualId = 0, QELBool autopurge = QEL_FALSE)
    {
        return writerOf(bench.collator, id, virtualId, autopurge);
    }
    static PRESCstReaderCollatorRemoteWriterQueue *writerOf(PRESCstReaderCollator *collator, uint32_t id,
                                                            uint32_t virtualId = 0, QELBool autopurge = QEL_FALSE)
    {
        MIGRtpsGuid guid = VirtualWriterFixture_guid(id, 0xEEu);
        MIGRtpsGuid virtualGuid;
        memset(&virtualGuid, 0, sizeof(virtualGuid));
        if (virtualId != 0) {
            virtualGuid = VirtualWriterFixture_guid(virtualId, 0xDDu);
        }
        QELNtpTime lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        PRESCstReaderCollatorEntityName name = {"writer", nullptr};
        REDASequenceNumber first;
        int32_t reason = 0;
        return PRESCstReaderCollator_getRemoteWriterQueue(
            collator, &reason, &first, &guid, &virtualGuid, nullptr, &lifespan, 0, 0, &name,
            PRES_READER_QUEUE_RELIABILITY_RELIABLE, nullptr, autopurge, 0, QEL_FALSE);
    }

    QELBool deliver(PRESCstReaderCollatorRemoteWriterQueue *w, uint8_t key, int64_t sn,
                    PRESCstReaderCollatorCommitCounts *counts = nullptr, const MIGRtpsGuid *origin = nullptr,
                    int64_t originSn = 0)
    {
        return CollatorVirtualWriterTest_deliver(bench, &mask, w, key, sn, counts, origin, originSn);
    }

    /* The writer's virtual HEARTBEAT with that writer-info list. */
    QELBool heartbeat(PRESCstReaderCollatorRemoteWriterQueue *w, WriterInfoFixture &infos,
                      PRESCstReaderCollatorCommitCounts *counts = nullptr, QELBool *created = nullptr)
    {
        const QELNtpTime &now = CollatorVirtualWriterTest_now;
        return PRESCstReaderCollator_newWriterInfo(bench.collator, counts, created, w, &now, &now, &mask, bench.changes,
                                                   &infos.list);
    }

    void takeAll() { ASSERT_LE(0, bench.takeAll(&mask)); }

    int32_t charged() const
    {
        int32_t sum = 0;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&bench.collator->remoteWriterQueues); node != nullptr;
             node = node->next) {
            sum += static_cast<PRESCstReaderCollatorRemoteWriterQueue *>(
                       reinterpret_cast<PRESReaderQueueNodeWithOwner *>(node)->owner)
                       ->sampleCount;
        }
        return sum;
    }
};

TEST(PRESCstReaderCollatorVirtualWriter, RedundantCopiesWaitForTheGapAndTheLastArrivalIsRead)
{
    CollatorAvailabilityBench b;
    PRESCstReaderCollatorRemoteWriterQueue *first = b.writer(1, 9);
    PRESCstReaderCollatorRemoteWriterQueue *second = b.writer(2, 9);
    ASSERT_NE(nullptr, second);
    ASSERT_EQ(first->virtualWriter, second->virtualWriter);
    /* Both deliver 2 while 1 is missing: one virtual sample with two copies, nothing readable. */
    EXPECT_FALSE(b.deliver(first, 7, 2));
    EXPECT_FALSE(b.deliver(second, 7, 2));
    EXPECT_EQ(0, b.bench.polledCount());
    EXPECT_EQ(1, first->virtualQueueSampleCount);
    EXPECT_EQ(1, second->virtualQueueSampleCount);
    EXPECT_EQ(0, first->queuedSampleCount);
    EXPECT_EQ(0, first->entries.nodeCount);
    EXPECT_EQ(b.bench.collator->remoteWriterSampleCount, b.charged());
    /* The records of the collator's writers say whose entries they hold. */
    PRESReaderQueuePhysicalWriter *record =
        reinterpret_cast<PRESReaderQueuePhysicalWriter *>(REDAInlineList_getFirst(&first->physicalWriterEntries));
    ASSERT_NE(nullptr, record);
    EXPECT_TRUE(record->isKeyedQueue);
    /* 1 arrives: 1 and then 2 are admitted; of 2 the copy that came last is read, the other is its duplicate. */
    EXPECT_TRUE(b.deliver(first, 7, 1));
    ASSERT_EQ(2, b.bench.polledCount());
    PRESCstReaderCollatorEntry *tail = b.bench.collator->entryListTail;
    EXPECT_EQ(2, REDASequenceNumber_toInt64(&tail->sn));
    EXPECT_TRUE(MIGRtpsGuid_equals(&tail->writerGuid, &second->writerGuid));
    EXPECT_EQ(0, first->virtualQueueSampleCount + second->virtualQueueSampleCount);
    EXPECT_EQ(0, first->sampleCount + second->sampleCount);
    EXPECT_EQ(2, b.bench.collator->remoteWriterSampleCount);
    /* A late copy of 1 is a duplicate: nothing new to read. */
    EXPECT_FALSE(b.deliver(second, 7, 1));
    EXPECT_EQ(2, b.bench.polledCount());
    EXPECT_EQ(2, b.bench.collator->remoteWriterSampleCount);
}

TEST(PRESCstReaderCollatorVirtualWriter, AVirtualSampleTheInstanceCannotTakeWaitsForTheRetry)
{
    CollatorAvailabilityBench b(1);
    PRESCstReaderCollatorRemoteWriterQueue *w = b.writer(1);
    ASSERT_NE(nullptr, w);
    EXPECT_TRUE(b.deliver(w, 3, 1));
    PRESCstReaderCollatorCommitCounts counts;
    EXPECT_FALSE(b.deliver(w, 3, 2, &counts));
    EXPECT_EQ(1, counts.rejectedCount);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_INSTANCE, counts.rejectedReason);
    EXPECT_EQ(1, b.bench.polledCount());
    EXPECT_EQ(1, w->virtualQueueSampleCount);
    EXPECT_EQ(w->virtualWriter, b.bench.collator->pendingVirtualWriters);

    /* A take makes room once its loan ends; the retry commits the waiting virtual sample. */
    int32_t infoCount = 0;
    uint32_t mask = 0;
    ASSERT_LE(0, b.bench.takeAll(&mask, &infoCount));
    ASSERT_EQ(1, infoCount);
    const QELNtpTime &now = CollatorVirtualWriterTest_now;
    EXPECT_TRUE(PRESCstReaderCollator_retryCommittal(b.bench.collator, &counts, &now, &now, &mask, b.bench.changes));
    EXPECT_EQ(0, counts.rejectedCount);
    EXPECT_EQ(1, b.bench.polledCount());
    EXPECT_EQ(2, REDASequenceNumber_toInt64(&b.bench.collator->entryListHead->sn));
    EXPECT_EQ(0, w->virtualQueueSampleCount);
    EXPECT_EQ(0, w->sampleCount);
    EXPECT_EQ(nullptr, b.bench.collator->pendingVirtualWriters);
}

/* The virtual writers waiting for a retry, from the collator's first on, checking each one's link back. */
std::vector<PRESReaderQueueVirtualWriter *> CollatorVirtualWriterTest_pending(const PRESCstReaderCollator *collator)
{
    std::vector<PRESReaderQueueVirtualWriter *> pending;
    PRESReaderQueueVirtualWriter *previous = nullptr;
    for (auto *w = collator->pendingVirtualWriters; w != nullptr;
         w = static_cast<PRESReaderQueueVirtualWriter *>(w->queueLinks[0])) {
        EXPECT_EQ(previous, w->queueLinks[1]);
        EXPECT_TRUE(w->queueFlag);
        pending.push_back(w);
        previous = w;
    }
    return pending;
}

/*
 * Several virtual writers wait for room at once, each in an instance of its own: a retry commits those whose
 * instance has room and leaves the others waiting, whether the one that goes on is first, between others or last.
 */
TEST(PRESCstReaderCollatorVirtualWriter, WritersWaitingForRoomLeaveTheRetriesOneByOne)
{
    CollatorAvailabilityBench b(1);
    PRESCstReaderCollatorRemoteWriterQueue *writers[3] = {b.writer(1), b.writer(2), b.writer(3)};
    for (uint8_t i = 0; i < 3; ++i) {
        ASSERT_NE(nullptr, writers[i]);
        EXPECT_TRUE(b.deliver(writers[i], (uint8_t)(i + 1), 1));
        EXPECT_FALSE(b.deliver(writers[i], (uint8_t)(i + 1), 2));
    }
    PRESReaderQueueVirtualWriter *v[3] = {writers[0]->virtualWriter, writers[1]->virtualWriter,
                                          writers[2]->virtualWriter};
    ASSERT_EQ((std::vector<PRESReaderQueueVirtualWriter *>{v[2], v[1], v[0]}),
              CollatorVirtualWriterTest_pending(b.bench.collator));
    const struct {
        uint8_t key; /* whose sample is taken, making room for its writer's second */
        std::vector<PRESReaderQueueVirtualWriter *> left;
    } steps[] = {{2, {v[2], v[0]}}, {3, {v[0]}}, {1, {}}};
    for (const auto &step : steps) {
        SCOPED_TRACE(testing::Message() << "key " << (int)step.key);
        PRESReaderQueueSampleInfoHandle handle;
        const PRESCstReaderCollatorKeyHash keyHash = CollatorFixture_keyHash(step.key);
        memcpy(handle.value, keyHash.value, 16);
        handle.length = 16;
        handle.isValid = 1;
        void **data = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t dataCount = 0;
        int32_t infoCount = 0;
        ASSERT_TRUE(PRESCstReaderCollator_readOrTake(b.bench.collator, nullptr, &data, &dataCount, &infos, &infoCount,
                                                     nullptr, nullptr, -1, &handle, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                     0xFFFFFFFFu, -1, nullptr, QEL_TRUE, &b.mask, b.bench.changes));
        ASSERT_EQ(1, dataCount);
        PRESCstReaderCollator_finish(b.bench.collator, data, dataCount, infos, infoCount, &b.mask, nullptr);
        void **infoArray = reinterpret_cast<void **>(infos);
        PRESCstReaderCollator_returnSampleArrays(b.bench.collator, &infoArray, &data);
        PRESCstReaderCollatorCommitCounts counts;
        const QELNtpTime &now = CollatorVirtualWriterTest_now;
        EXPECT_TRUE(
            PRESCstReaderCollator_retryCommittal(b.bench.collator, &counts, &now, &now, &b.mask, b.bench.changes));
        EXPECT_EQ(step.left, CollatorVirtualWriterTest_pending(b.bench.collator));
        EXPECT_EQ(0, writers[step.key - 1]->virtualQueueSampleCount);
        EXPECT_EQ(3, b.bench.polledCount());
    }
    for (PRESCstReaderCollatorRemoteWriterQueue *w : writers) {
        EXPECT_FALSE(w->virtualWriter->queueFlag);
        EXPECT_EQ(0, w->sampleCount);
    }
}

TEST(PRESCstReaderCollatorVirtualWriter, ReleasingAWriterReturnsItsWaitingCopies)
{
    CollatorAvailabilityBench b;
    PRESCstReaderCollatorRemoteWriterQueue *first = b.writer(1, 9);
    PRESCstReaderCollatorRemoteWriterQueue *second = b.writer(2, 9);
    ASSERT_NE(nullptr, second);
    PRESReaderQueueVirtualWriter *shared = first->virtualWriter;
    EXPECT_FALSE(b.deliver(first, 4, 3));
    EXPECT_FALSE(b.deliver(second, 4, 3));
    EXPECT_FALSE(b.deliver(first, 4, 4));
    const QELNtpTime &now = CollatorVirtualWriterTest_now;
    PRESCstReaderCollator_returnRemoteWriterQueue(b.bench.collator, first, &b.mask, b.bench.changes, &now, &now,
                                                  QEL_FALSE);
    /* Only the other writer's copy of 3 is left; 4 had no other copy, so its virtual sample is gone. */
    ASSERT_EQ(1, shared->virtualSamples.nodeCount);
    PRESReaderQueueVirtualSample *left =
        PRESReaderQueueVirtualSample_fromNode(REDASkiplist_getFirstNode(&shared->virtualSamples));
    ASSERT_EQ(1, left->physicalSampleCount);
    EXPECT_EQ(second, static_cast<PRESCstReaderCollatorEntry *>(left->physicalSamples[0])->remoteWriterQueue);
    EXPECT_EQ(1, b.bench.collator->remoteWriterSampleCount);
    EXPECT_EQ(1, second->virtualQueueSampleCount);
}

TEST(PRESCstReaderCollatorVirtualWriter, ARelayedSampleWaitsForTheOriginalStreamsOrder)
{
    CollatorAvailabilityBench b;
    PRESCstReaderCollatorRemoteWriterQueue *relay = b.writer(4);
    PRESCstReaderCollatorRemoteWriterQueue *source = b.writer(0x0B, 0x0A);
    ASSERT_NE(nullptr, source);
    const MIGRtpsGuid origin = source->virtualGuid;
    /* The relay's own number 1 carries the original writer's 2: it waits for the original's 1. */
    EXPECT_FALSE(b.deliver(relay, 5, 1, nullptr, &origin, 2));
    EXPECT_EQ(0, b.bench.polledCount());
    EXPECT_EQ(1, relay->virtualQueueSampleCount);
    EXPECT_TRUE(b.deliver(source, 6, 1));
    ASSERT_EQ(2, b.bench.polledCount());
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&b.bench.collator->entryListHead->virtualSn));
    EXPECT_EQ(2, REDASequenceNumber_toInt64(&b.bench.collator->entryListTail->virtualSn));
    EXPECT_EQ(2, REDASequenceNumber_toInt64(&source->virtualWriter->lastCommittedVirtualSn));
    /* The relay is a physical writer of both streams, and its own record knows how far it got. */
    PRESReaderQueuePhysicalWriter *relayed =
        PRESReaderQueueVirtualWriter_findPhysicalWriter(source->virtualWriter, &relay->writerGuid);
    ASSERT_NE(nullptr, relayed);
    EXPECT_TRUE(relayed->isKeyedQueue);
    PRESReaderQueuePhysicalWriter *own =
        PRESReaderQueueVirtualWriter_findPhysicalWriter(relay->virtualWriter, &relay->writerGuid);
    ASSERT_NE(nullptr, own);
    EXPECT_TRUE(own->isKeyedQueue);
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&own->receivedVirtualSn));
    EXPECT_EQ(0, relay->virtualQueueSampleCount + relay->sampleCount);
    EXPECT_EQ(2, b.bench.collator->remoteWriterSampleCount);
}

TEST(PRESCstReaderCollatorVirtualWriter, AHeartbeatRulingOutTheGapCommitsAndAStoppedCommitWaitsAsPending)
{
    CollatorAvailabilityBench b(1);
    PRESCstReaderCollatorRemoteWriterQueue *w = b.writer(1, 9);
    ASSERT_NE(nullptr, w);
    EXPECT_FALSE(b.deliver(w, 3, 2));
    EXPECT_EQ(0, b.bench.polledCount());
    /* A list without the writer's own info says nothing about it. */
    WriterInfoFixture other;
    other.add(VirtualWriterFixture_guid(5, 0xEEu), w->virtualGuid, 1, 2);
    QELBool created = QEL_TRUE;
    {
        ReaderQueueLog log;
        EXPECT_FALSE(b.heartbeat(w, other, nullptr, &created));
        EXPECT_TRUE(log.contains("!get writer info"));
    }
    EXPECT_FALSE(created);
    EXPECT_EQ(0, b.bench.polledCount());
    /* Its stream starts at 2 and every writer is known: 1 never comes, 2 is read. */
    WriterInfoFixture own;
    own.add(w->writerGuid, w->virtualGuid, 2, 2);
    PRESCstReaderCollatorCommitCounts counts;
    EXPECT_TRUE(b.heartbeat(w, own, &counts, &created));
    EXPECT_FALSE(created);
    EXPECT_EQ(1, b.bench.polledCount());
    EXPECT_EQ(0x2u, b.mask);
    EXPECT_EQ(0, w->virtualQueueSampleCount);
    /* 3 finds the instance full: its commit stops, and the next HEARTBEAT's retry stops again. */
    EXPECT_FALSE(b.deliver(w, 3, 3));
    EXPECT_EQ(w->virtualWriter, b.bench.collator->pendingVirtualWriters);
    WriterInfoFixture later;
    later.add(w->writerGuid, w->virtualGuid, 2, 3);
    EXPECT_FALSE(b.heartbeat(w, later, &counts));
    EXPECT_EQ(1, counts.rejectedCount);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_INSTANCE, counts.rejectedReason);
    EXPECT_EQ(w->virtualWriter, b.bench.collator->pendingVirtualWriters);
    /* Once a take made room, the HEARTBEAT commits 3 and the writer leaves the pending list. */
    b.takeAll();
    EXPECT_TRUE(b.heartbeat(w, later, &counts));
    EXPECT_EQ(0, counts.rejectedCount);
    EXPECT_EQ(1, b.bench.polledCount());
    EXPECT_EQ(3, REDASequenceNumber_toInt64(&b.bench.collator->entryListHead->sn));
    EXPECT_EQ(nullptr, b.bench.collator->pendingVirtualWriters);
    EXPECT_EQ(0, w->virtualQueueSampleCount);
    EXPECT_EQ(0, w->sampleCount);
    EXPECT_EQ(1, b.bench.collator->remoteWriterSampleCount);
}

TEST(PRESCstReaderCollatorVirtualWriter, AHeartbeatNamingAnotherStreamMakesTheWriterOneOfItsPhysicalWriters)
{
    CollatorAvailabilityBench b;
    PRESCstReaderCollatorRemoteWriterQueue *w = b.writer(1, 9);
    ASSERT_NE(nullptr, w);
    const MIGRtpsGuid relayed = VirtualWriterFixture_guid(12, 0xDDu);
    const MIGRtpsGuid announced = VirtualWriterFixture_guid(13, 0xDDu);
    WriterInfoFixture infos;
    infos.add(w->writerGuid, relayed, 1, 3);
    infos.add(VirtualWriterFixture_guid(7, 0xEEu), announced, 1, 4);
    QELBool created = QEL_FALSE;
    b.heartbeat(w, infos, nullptr, &created);
    /* Its own info names a stream it was no physical writer of yet. */
    EXPECT_TRUE(created);
    struct Case {
        const MIGRtpsGuid *stream;
        uint32_t available;
    } cases[] = {{&relayed, 3}, {&announced, 4}};
    for (const Case &c : cases) {
        PRESReaderQueueVirtualWriter *stream =
            PRESReaderQueueVirtualWriterList_findVirtualWriter(b.bench.collator->virtualWriterList, c.stream);
        ASSERT_NE(nullptr, stream);
        PRESReaderQueuePhysicalWriter *record = PRESReaderQueueVirtualWriter_findPhysicalWriter(stream, &w->writerGuid);
        ASSERT_NE(nullptr, record);
        EXPECT_TRUE(record->isKeyedQueue);
        EXPECT_EQ(c.available, record->availableVirtualSn.low);
        EXPECT_EQ(&w->physicalWriterEntries, record->node.list);
    }
    /* A second time nothing is new. */
    EXPECT_FALSE(b.heartbeat(w, infos, nullptr, &created));
    EXPECT_FALSE(created);
}

TEST(PRESCstReaderCollatorVirtualWriter, WriterInfoCountsOnlyForAvailabilityOrApplicationAcknowledgement)
{
    CollatorAvailabilityBench b;
    PRESCstReaderCollatorRemoteWriterQueue *w = b.writer(1, 9);
    ASSERT_NE(nullptr, w);
    EXPECT_FALSE(b.deliver(w, 3, 2));
    WriterInfoFixture own;
    own.add(w->writerGuid, w->virtualGuid, 2, 2);
    b.bench.collator->property.virtualWriterMode = 0;
    EXPECT_FALSE(b.heartbeat(w, own));
    EXPECT_EQ(0, b.bench.polledCount());
    /* Application acknowledgement alone keeps the records up to date too. */
    b.bench.collator->property.reliability.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT;
    EXPECT_TRUE(b.heartbeat(w, own));
    EXPECT_EQ(1, b.bench.polledCount());
}

TEST(PRESCstReaderCollatorVirtualWriter, AtGroupScopeAnUnknownWriterInTheListLeavesTheWritersUnknown)
{
    struct Case {
        bool strangerListed;
        QELBool allKnown;
    } cases[] = {{false, QEL_TRUE}, {true, QEL_FALSE}};
    for (const Case &c : cases) {
        CollatorAvailabilityBench b(-1, PRES_READER_QUEUE_ACCESS_SCOPE_GROUP);
        PRESCstReaderCollatorRemoteWriterQueue *w = b.writer(1, 9);
        ASSERT_NE(nullptr, w);
        /* The group knows the writers it matched. */
        ASSERT_TRUE(PRESReaderQueueVirtualWriterList_assertRemoteWriter(b.writers.list, &w->writerGuid));
        WriterInfoFixture infos;
        if (c.strangerListed) {
            infos.add(VirtualWriterFixture_guid(0x55, 0xEEu), VirtualWriterFixture_guid(0x56, 0xDDu), 1, 1);
        }
        infos.add(w->writerGuid, w->virtualGuid, 1, 1);
        b.heartbeat(w, infos);
        PRESReaderQueuePhysicalWriter *record =
            PRESReaderQueueVirtualWriter_findPhysicalWriter(w->virtualWriter, &w->writerGuid);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(c.allKnown, record->allWritersKnown) << c.strangerListed;
    }
}

/*
 * A reader that joined its writer after the writer's sample 1: 1 never comes, and 2 is the first it gets, with no
 * wait to end the gap. A HIGHEST_OFFERED subscriber's writer below GROUP access (one its set of GROUP writers lacks)
 * sends no virtual HEARTBEAT by default, and one of its own names only itself: 2 is read without one. Any other
 * writer (one of the set, or at GROUP scope or below) waits until a list tells that every writer it names is known.
 */
TEST(PRESCstReaderCollatorVirtualWriter, ALateJoinersFirstSampleWaitsOnlyForWritersAListMayName)
{
    enum Heartbeat { NONE, OWN, OWN_AND_STRANGER };
    struct Case {
        int32_t accessScope;
        bool inGroupSet;
        Heartbeat heartbeat; /* sent before 2 arrives */
        int32_t read;
    } cases[] = {
        {PRES_READER_QUEUE_ACCESS_SCOPE_HIGHEST_OFFERED, false, NONE, 1},
        {PRES_READER_QUEUE_ACCESS_SCOPE_HIGHEST_OFFERED, false, OWN, 1},
        {PRES_READER_QUEUE_ACCESS_SCOPE_HIGHEST_OFFERED, false, OWN_AND_STRANGER, 0},
        {PRES_READER_QUEUE_ACCESS_SCOPE_HIGHEST_OFFERED, true, NONE, 0},
        {PRES_READER_QUEUE_ACCESS_SCOPE_HIGHEST_OFFERED, true, OWN, 1},
        {PRES_READER_QUEUE_ACCESS_SCOPE_GROUP, false, NONE, 0},
        {PRES_READER_QUEUE_ACCESS_SCOPE_GROUP, true, OWN, 1},
        {PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, false, NONE, 0},
        {PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, false, OWN, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "scope " << c.accessScope << ", in the set " << c.inGroupSet
                                        << ", heartbeat " << c.heartbeat);
        CollatorAvailabilityBench b(-1, c.accessScope);
        const MIGRtpsGuid guid = VirtualWriterFixture_guid(1, 0xEEu);
        /* Matching puts a GROUP writer in the set before it makes the writer's queue. */
        if (c.inGroupSet) {
            ASSERT_TRUE(PRESReaderQueueVirtualWriterList_assertRemoteWriter(b.writers.list, &guid));
        }
        PRESCstReaderCollatorRemoteWriterQueue *w = b.writer(1);
        ASSERT_NE(nullptr, w);
        ASSERT_TRUE(MIGRtpsGuid_equals(&guid, &w->writerGuid));
        if (c.heartbeat != NONE) {
            WriterInfoFixture infos;
            if (c.heartbeat == OWN_AND_STRANGER) {
                infos.add(VirtualWriterFixture_guid(0x55, 0xEEu), VirtualWriterFixture_guid(0x56, 0xDDu), 1, 1);
            }
            infos.add(w->writerGuid, w->virtualGuid, 2, 2);
            EXPECT_FALSE(b.heartbeat(w, infos));
        }
        b.deliver(w, 3, 2);
        EXPECT_EQ(c.read, b.bench.polledCount());
        EXPECT_EQ(1 - c.read, w->virtualQueueSampleCount);
    }
}

/* A KEEP_ALL reader keeping its read state durable, at TOPIC scope unless told, acknowledging by the protocol. */
struct CollatorDurableBench {
    DurableReader durable;
    CollatorAdmitBench bench;
    uint32_t mask = 0;

    static PRESCstReaderCollatorProperty property(int32_t accessScope)
    {
        PRESCstReaderCollatorProperty p = CollatorFixture_property();
        p.presentation.accessScope = accessScope;
        p.history.kind = 1; /* KEEP_ALL */
        return p;
    }
    explicit CollatorDurableBench(int32_t accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC)
        : durable(OdbcTestDatabase::sqliteDsn, 0, QEL_FALSE), bench(property(accessScope), durable.list)
    {
        if (bench.collator != nullptr) {
            bench.collator->virtualReader = durable.reader;
        }
    }
};

/*
 * At INSTANCE scope the relay keeps a read mark per instance as well: the duplicate moves the one of its instance
 * with the stream's.
 */
TEST(PRESCstReaderCollatorVirtualWriter, ARelayedDuplicateKeepsTheRelaysDurableReadStateInStep)
{
    const struct {
        int32_t scope;
        bool held; /* whether the original's copy is still unread when the relayed duplicate arrives */
    } cases[] = {{PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, true},
                 {PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, false},
                 {PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE, true},
                 {PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "scope " << c.scope);
        const bool held = c.held;
        OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
        CollatorDurableBench b(c.scope);
        ASSERT_NE(nullptr, b.durable.reader);
        ASSERT_NE(nullptr, b.bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *relay = b.bench.writer(4);
        PRESCstReaderCollatorRemoteWriterQueue *source = b.bench.writer(0x0B);
        ASSERT_NE(nullptr, relay);
        ASSERT_NE(nullptr, source);
        ASSERT_NE(relay->virtualWriter, source->virtualWriter);
        const MIGRtpsGuid origin = source->virtualGuid;
        ReaderQueueLog log;
        EXPECT_TRUE(CollatorVirtualWriterTest_deliver(b.bench, &b.mask, source, 6, 1, nullptr, nullptr, 0));
        EXPECT_TRUE(CollatorVirtualWriterTest_deliver(b.bench, &b.mask, source, 6, 2, nullptr, nullptr, 0));
        if (!held) {
            ASSERT_LE(0, b.bench.takeAll(&b.mask));
        }
        /* The relay's number 1 carries the original's 2: a duplicate. */
        CollatorVirtualWriterTest_deliver(b.bench, &b.mask, relay, 6, 1, nullptr, &origin, 2);
        EXPECT_EQ(held ? 2 : 0, b.bench.polledCount()) << held;
        const int64_t atOnce = held ? 0 : 1;
        EXPECT_EQ(atOnce, REDASequenceNumber_toInt64(&relay->virtualWriter->durableVirtualSn)) << held;
        if (held) {
            /* Reading the copy the reader holds marks both streams read. */
            ASSERT_LE(0, b.bench.takeAll(&b.mask));
        }
        EXPECT_EQ(1, REDASequenceNumber_toInt64(&relay->virtualWriter->durableVirtualSn)) << held;
        EXPECT_EQ(2, REDASequenceNumber_toInt64(&source->virtualWriter->durableVirtualSn)) << held;
        if (c.scope == PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE) {
            const PRESCstReaderCollatorKeyHash keyHash = CollatorFixture_keyHash(6);
            PRESCstReaderCollatorKeyedEntry *keyed = PRESCstReaderCollator_findKeyedEntry(b.bench.collator, &keyHash);
            ASSERT_NE(nullptr, keyed) << held;
            int32_t reason = 0;
            const PRESCstReaderCollatorInstanceVirtualWriterEntry *perInstance =
                PRESCstReaderCollator_getInstanceVirtualWriterEntry(b.bench.collator, &reason, keyed,
                                                                    relay->virtualWriter);
            ASSERT_NE(nullptr, perInstance) << held;
            EXPECT_EQ(1, REDASequenceNumber_toInt64(&perInstance->durableVirtualSn)) << held;
        }
        EXPECT_FALSE(log.contains("error persisting")) << held;
    }
}

/*
 * A relay delivers an original writer's samples under the relay's own numbers too: taking them moves the durable
 * read marks of both streams, the relay's to its own numbers, and then nothing of theirs holds the relay's stream.
 */
TEST(PRESCstReaderCollatorVirtualWriter, TakingRelayedSamplesRecordsTheRelaysStreamAsWell)
{
    for (const int32_t scope : {PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE}) {
        SCOPED_TRACE(testing::Message() << "scope " << scope);
        OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
        CollatorDurableBench b(scope);
        ASSERT_NE(nullptr, b.durable.reader);
        ASSERT_NE(nullptr, b.bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *relay = b.bench.writer(4);
        ASSERT_NE(nullptr, relay);
        ASSERT_NE(nullptr, relay->virtualWriter);
        const int32_t references = relay->virtualWriter->referenceCount;
        const MIGRtpsGuid origin = VirtualWriterFixture_guid(0x0B, 0xEEu);
        ReaderQueueLog log;
        /* The relay's numbers 1 and 2 carry the original's 5 and 6. */
        EXPECT_TRUE(CollatorVirtualWriterTest_deliver(b.bench, &b.mask, relay, 6, 1, nullptr, &origin, 5));
        EXPECT_TRUE(CollatorVirtualWriterTest_deliver(b.bench, &b.mask, relay, 6, 2, nullptr, &origin, 6));
        ASSERT_EQ(2, b.bench.polledCount());
        PRESReaderQueueVirtualWriter *original =
            PRESReaderQueueVirtualWriterList_findVirtualWriter(b.durable.list, &origin);
        ASSERT_NE(nullptr, original);
        ASSERT_NE(relay->virtualWriter, original);
        EXPECT_EQ(2, b.bench.takeAll(&b.mask));
        EXPECT_EQ(6, REDASequenceNumber_toInt64(&original->durableVirtualSn));
        EXPECT_EQ(2, REDASequenceNumber_toInt64(&relay->virtualWriter->durableVirtualSn));
        EXPECT_EQ(references, relay->virtualWriter->referenceCount);
        EXPECT_FALSE(log.contains("error persisting"));
    }
}

/*
 * With automatic acknowledgment the application acknowledges what it read by giving the loan back: a reliable
 * writer's samples are acknowledged once the take that lent them is finished, not before.
 */
TEST(PRESCstReaderCollatorVirtualWriter, AutomaticAcknowledgmentAcknowledgesTheSamplesWhoseLoanEnds)
{
    PRESReaderQueueVirtualWriterListProperty listProperty = VirtualWriterFixture_property();
    listProperty.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_AUTO_ACKNOWLEDGMENT;
    VirtualWriterListHolder writers(listProperty);
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.reliability.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_AUTO_ACKNOWLEDGMENT;
    property.samplesPerAppAck = -1;
    CollatorAdmitBench bench(property, writers.list);
    ASSERT_NE(nullptr, bench.collator);
    bench.collator->virtualReader = writers.reader;
    PRESCstReaderCollatorRemoteWriterQueue *w = bench.writer(1);
    ASSERT_NE(nullptr, w);
    ASSERT_NE(nullptr, w->virtualWriter);
    uint32_t mask = 0;
    EXPECT_TRUE(CollatorVirtualWriterTest_deliver(bench, &mask, w, 6, 1, nullptr, nullptr, 0));
    EXPECT_TRUE(CollatorVirtualWriterTest_deliver(bench, &mask, w, 7, 2, nullptr, nullptr, 0));
    const REDASequenceNumber one = REDASequenceNumber_fromInt64(1);
    const REDASequenceNumber two = REDASequenceNumber_fromInt64(2);
    const REDASequenceNumberIntervalList *acknowledged = &w->virtualWriter->appAckIntervals;
    EXPECT_FALSE(REDASequenceNumberIntervalList_containsSequenceNumber(acknowledged, &one));
    EXPECT_EQ(2, bench.takeAll(&mask));
    EXPECT_TRUE(REDASequenceNumberIntervalList_containsSequenceNumber(acknowledged, &one));
    EXPECT_TRUE(REDASequenceNumberIntervalList_containsSequenceNumber(acknowledged, &two));
}

/*
 * A writer that asks for its virtual GUID to be purged goes while the reader holds its samples on loan: the virtual
 * writer stays until the last of them goes, so giving the loans back acknowledges them on it and not on a writer
 * matched since; then it goes with the instances' records of it, and the instance takes a new writer's samples.
 * Without the request it stays. Application acknowledgment keeps the writers' state in the list, availability
 * mode at instance scope also per instance.
 */
TEST(PRESCstReaderCollatorVirtualWriter, APurgedVirtualWriterOutlivesTheSamplesStillHeldOfIt)
{
    struct Case {
        int32_t acknowledgmentKind;
        int32_t virtualWriterMode;
        QELBool autopurge;
    };
    const int32_t automatic = PRES_READER_QUEUE_APPLICATION_AUTO_ACKNOWLEDGMENT;
    for (const Case c :
         {Case{automatic, 0, QEL_TRUE}, Case{automatic, 0, QEL_FALSE}, Case{0, 2, QEL_TRUE}, Case{0, 2, QEL_FALSE}}) {
        SCOPED_TRACE(c.acknowledgmentKind * 100 + c.virtualWriterMode * 10 + c.autopurge);
        PRESReaderQueueVirtualWriterListProperty listProperty = VirtualWriterFixture_property();
        listProperty.acknowledgmentKind = c.acknowledgmentKind;
        listProperty.dataAvailabilityWaitingTime = QEL_NTP_TIME_INFINITE_INITIALIZER;
        listProperty.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE;
        VirtualWriterListHolder writers(listProperty);
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.reliability.acknowledgmentKind = c.acknowledgmentKind;
        property.virtualWriterMode = c.virtualWriterMode;
        property.history.kind = 1; /* KEEP_ALL */
        property.samplesPerAppAck = -1;
        property.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE;
        CollatorAdmitBench bench(property, writers.list);
        ASSERT_NE(nullptr, bench.collator);
        bench.collator->virtualReader = writers.reader;
        const MIGRtpsGuid guid = VirtualWriterFixture_guid(1, 0xEEu);
        MIGRtpsGuid noVirtualGuid;
        memset(&noVirtualGuid, 0, sizeof(noVirtualGuid));
        const QELNtpTime lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        PRESCstReaderCollatorEntityName name = {"writer", nullptr};
        int32_t reason = 0;
        REDASequenceNumber first;
        PRESCstReaderCollatorRemoteWriterQueue *w = PRESCstReaderCollator_getRemoteWriterQueue(
            bench.collator, &reason, &first, &guid, &noVirtualGuid, nullptr, &lifespan, 0, 0, &name,
            PRES_READER_QUEUE_RELIABILITY_RELIABLE, nullptr, c.autopurge, 0, QEL_FALSE);
        ASSERT_NE(nullptr, w);
        PRESReaderQueueVirtualWriter *held = w->virtualWriter;
        ASSERT_NE(nullptr, held);
        uint32_t mask = 0;
        const int32_t samples = 2;
        for (int64_t sn = 1; sn <= samples; ++sn) {
            EXPECT_TRUE(CollatorVirtualWriterTest_deliver(bench, &mask, w, 6, sn, nullptr, nullptr, 0));
        }
        PRESCstReaderCollatorKeyHash key = CollatorFixture_keyHash(6);
        PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_findKeyedEntry(bench.collator, &key);
        ASSERT_NE(nullptr, keyedEntry);
        const int32_t instanceRecords = c.acknowledgmentKind == 0 ? 1 : 0;
        EXPECT_EQ(instanceRecords, keyedEntry->virtualWriters.nodeCount);
        void **data = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t dataCount = 0, infoCount = 0;
        ASSERT_TRUE(PRESCstReaderCollator_read(bench.collator, nullptr, &data, &dataCount, &infos, &infoCount, nullptr,
                                               -1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, -1, nullptr, &mask,
                                               bench.changes));
        ASSERT_EQ(samples, infoCount);
        ReaderQueueLog log;
        const QELNtpTime &now = CollatorVirtualWriterTest_now;
        PRESCstReaderCollator_returnRemoteWriterQueue(bench.collator, w, &mask, bench.changes, &now, &now, QEL_FALSE);
        ASSERT_EQ(held, PRESReaderQueueVirtualWriterList_findVirtualWriter(writers.list, &guid));
        /* A writer matched meanwhile gets a virtual writer of its own. */
        PRESCstReaderCollatorRemoteWriterQueue *other = bench.writer(2);
        ASSERT_NE(nullptr, other);
        ASSERT_NE(held, other->virtualWriter);
        PRESCstReaderCollator_finish(bench.collator, data, dataCount, infos, infoCount, &mask, nullptr);
        void **infoArray = reinterpret_cast<void **>(infos);
        PRESCstReaderCollator_returnSampleArrays(bench.collator, &infoArray, &data);
        EXPECT_EQ(held, PRESReaderQueueVirtualWriterList_findVirtualWriter(writers.list, &guid));
        if (c.acknowledgmentKind == automatic) {
            const REDASequenceNumber one = REDASequenceNumber_fromInt64(1);
            const REDASequenceNumber two = REDASequenceNumber_fromInt64(2);
            EXPECT_TRUE(REDASequenceNumberIntervalList_containsSequenceNumber(&held->appAckIntervals, &one));
            EXPECT_TRUE(REDASequenceNumberIntervalList_containsSequenceNumber(&held->appAckIntervals, &two));
            EXPECT_FALSE(
                REDASequenceNumberIntervalList_containsSequenceNumber(&other->virtualWriter->appAckIntervals, &one));
        }
        EXPECT_FALSE(log.contains("precondition"));
        /* Taking the samples ends the last entries that name it. */
        EXPECT_EQ(samples, bench.takeAll(&mask));
        EXPECT_EQ(!c.autopurge, PRESReaderQueueVirtualWriterList_findVirtualWriter(writers.list, &guid) != nullptr);
        EXPECT_EQ(c.autopurge ? 0 : instanceRecords, keyedEntry->virtualWriters.nodeCount);
        /* The instance takes the new writer's first sample: nothing of the purged writer's numbers is left. */
        EXPECT_TRUE(CollatorVirtualWriterTest_deliver(bench, &mask, other, 6, 1, nullptr, nullptr, 0));
        EXPECT_EQ(1, bench.takeAll(&mask));
        EXPECT_EQ((c.autopurge ? 0 : instanceRecords) + instanceRecords, keyedEntry->virtualWriters.nodeCount);
    }
}

/*
 * Two writers deliver one virtual writer and the one that asks for its purge goes first: the virtual writer stays
 * for the other, which keeps delivering, without the record of the writer that went; it goes with the other.
 */
TEST(PRESCstReaderCollatorVirtualWriter, APurgedVirtualWriterStaysWhileAnotherWriterDeliversIt)
{
    CollatorAvailabilityBench b;
    PRESCstReaderCollatorRemoteWriterQueue *first = b.writer(1, 9, QEL_TRUE);
    PRESCstReaderCollatorRemoteWriterQueue *second = b.writer(2, 9);
    ASSERT_NE(nullptr, second);
    PRESReaderQueueVirtualWriter *shared = first->virtualWriter;
    ASSERT_EQ(shared, second->virtualWriter);
    const MIGRtpsGuid virtualGuid = shared->virtualGuid;
    EXPECT_EQ(2, shared->physicalWriters.nodeCount);
    const QELNtpTime &now = CollatorVirtualWriterTest_now;
    PRESCstReaderCollator_returnRemoteWriterQueue(b.bench.collator, first, &b.mask, b.bench.changes, &now, &now,
                                                  QEL_FALSE);
    ASSERT_EQ(shared, PRESReaderQueueVirtualWriterList_findVirtualWriter(b.writers.list, &virtualGuid));
    EXPECT_EQ(1, shared->physicalWriters.nodeCount);
    EXPECT_NE(nullptr, PRESReaderQueueVirtualWriter_findPhysicalWriter(shared, &second->writerGuid));
    EXPECT_TRUE(b.deliver(second, 4, 1));
    b.takeAll();
    PRESCstReaderCollator_returnRemoteWriterQueue(b.bench.collator, second, &b.mask, b.bench.changes, &now, &now,
                                                  QEL_FALSE);
    EXPECT_EQ(nullptr, PRESReaderQueueVirtualWriterList_findVirtualWriter(b.writers.list, &virtualGuid));
}

/*
 * One reliable writer delivers its stream in order: every sample is read at once, whether the reader orders its
 * instances alone or the whole topic, and whether the samples are of one instance or of two. A missing number still
 * holds the ones after it until it arrives.
 */
TEST(PRESCstReaderCollatorVirtualWriter, AnInOrderStreamIsReadAtOnceAtEveryAccessScope)
{
    struct Case {
        int32_t accessScope;
        uint8_t secondKey;
    } cases[] = {{PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE, 6},
                 {PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE, 7},
                 {PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, 6},
                 {PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.accessScope * 10 + c.secondKey);
        CollatorAvailabilityBench b(-1, c.accessScope);
        PRESCstReaderCollatorRemoteWriterQueue *w = b.writer(1);
        ASSERT_NE(nullptr, w);
        ASSERT_NE(nullptr, w->virtualWriter);
        EXPECT_TRUE(b.deliver(w, 6, 1));
        EXPECT_TRUE(b.deliver(w, c.secondKey, 2));
        EXPECT_EQ(2, b.bench.polledCount());
        EXPECT_EQ(2, REDASequenceNumber_toInt64(&b.bench.collator->entryListTail->sn));
        EXPECT_EQ(0, w->virtualQueueSampleCount);
        EXPECT_EQ(nullptr, b.bench.collator->pendingVirtualWriters);
        /* 4 waits for 3, then both are read in order. */
        EXPECT_FALSE(b.deliver(w, 6, 4));
        EXPECT_EQ(2, b.bench.polledCount());
        EXPECT_EQ(1, w->virtualQueueSampleCount);
        EXPECT_TRUE(b.deliver(w, c.secondKey, 3));
        EXPECT_EQ(4, b.bench.polledCount());
        EXPECT_EQ(4, REDASequenceNumber_toInt64(&b.bench.collator->entryListTail->sn));
        EXPECT_EQ(0, w->virtualQueueSampleCount);
        EXPECT_EQ(4, b.bench.takeAll(&b.mask));
    }
}

/*
 * A sample the reader loses for want of an instance leaves the virtual writer queue all the same: the writer's next
 * sample is the one after it, not one after a gap, and is read at once.
 */
TEST(PRESCstReaderCollatorVirtualWriter, ALostSampleDoesNotHoldBackTheNextOne)
{
    for (const int32_t accessScope : {PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE, PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC}) {
        SCOPED_TRACE(accessScope);
        PRESCstReaderCollatorProperty property = CollatorAvailabilityBench::property(-1, accessScope);
        property.instanceAllocation.maximal = 1;
        VirtualWriterListHolder writers(CollatorAvailabilityBench::listProperty(accessScope));
        CollatorAdmitBench bench(property, writers.list);
        ASSERT_NE(nullptr, bench.collator);
        bench.collator->virtualReader = writers.reader;
        PRESCstReaderCollatorRemoteWriterQueue *w = bench.writer(1);
        ASSERT_NE(nullptr, w);
        uint32_t mask = 0;
        EXPECT_TRUE(CollatorVirtualWriterTest_deliver(bench, &mask, w, 6, 1, nullptr, nullptr, 0));
        PRESCstReaderCollatorCommitCounts counts;
        CollatorVirtualWriterTest_deliver(bench, &mask, w, 7, 2, &counts, nullptr, 0);
        EXPECT_EQ(1, counts.lostCount);
        EXPECT_EQ(PRES_CST_READER_COLLATOR_LOST_INSTANCE, counts.lostReason);
        EXPECT_TRUE(CollatorVirtualWriterTest_deliver(bench, &mask, w, 6, 3, nullptr, nullptr, 0));
        EXPECT_EQ(2, bench.polledCount());
        EXPECT_EQ(0, w->virtualQueueSampleCount);
        EXPECT_EQ(0, w->sampleCount);
        EXPECT_EQ(2, bench.collator->remoteWriterSampleCount);
        EXPECT_EQ(nullptr, bench.collator->pendingVirtualWriters);
    }
}

/*
 * Readers of one subscriber at GROUP scope share the group's virtual writer, and two of them may read the same writer:
 * each receives its own copy of every group sample. A copy the other reader committed first is not a duplicate for
 * this one; only a second writer of the same reader relaying the group makes one.
 */
TEST(PRESCstReaderCollatorVirtualWriter, AReaderSharingItsWriterInTheGroupGetsTheSamplesTheOtherCommittedFirst)
{
    const int32_t group = PRES_READER_QUEUE_ACCESS_SCOPE_GROUP;
    const MIGRtpsGuid origin = VirtualWriterFixture_guid(5, 0xDDu);
    struct Case {
        const char *name;
        bool interleaved; /* the other reader's copy of each sample just before this one's, or all of them first */
        bool redundant;   /* a second writer of this reader relays the same group samples after the first */
        int32_t expected; /* samples this reader reads */
    } cases[] = {
        {"all of the other's first", false, false, 3},
        {"each of the other's first", true, false, 3},
        {"and a redundant writer's copies", false, true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CollatorAvailabilityBench b(-1, group);
        CollatorAdmitBench other(CollatorAvailabilityBench::property(-1, group), b.writers.list);
        ASSERT_NE(nullptr, other.collator);
        other.collator->virtualReader = b.writers.reader;
        uint32_t otherMask = 0;
        PRESCstReaderCollatorRemoteWriterQueue *mine = b.writer(1, 9);
        PRESCstReaderCollatorRemoteWriterQueue *theirs = CollatorAvailabilityBench::writerOf(other.collator, 1, 9);
        PRESCstReaderCollatorRemoteWriterQueue *redundant = c.redundant ? b.writer(2, 9) : nullptr;
        ASSERT_NE(nullptr, mine);
        ASSERT_NE(nullptr, theirs);
        for (int64_t sn = 1; sn <= 3; ++sn) {
            if (!c.interleaved) {
                break;
            }
            CollatorVirtualWriterTest_deliver(other, &otherMask, theirs, 4, sn, nullptr, &origin, sn);
            b.deliver(mine, 4, sn, nullptr, &origin, sn);
        }
        for (int64_t sn = 1; sn <= 3 && !c.interleaved; ++sn) {
            CollatorVirtualWriterTest_deliver(other, &otherMask, theirs, 4, sn, nullptr, &origin, sn);
        }
        for (int64_t sn = 1; sn <= 3 && !c.interleaved; ++sn) {
            b.deliver(mine, 4, sn, nullptr, &origin, sn);
        }
        for (int64_t sn = 1; sn <= 3 && redundant != nullptr; ++sn) {
            b.deliver(redundant, 4, sn, nullptr, &origin, sn);
        }
        EXPECT_EQ(3, other.polledCount());
        EXPECT_EQ(c.expected, b.bench.polledCount());
        EXPECT_EQ(b.bench.collator->remoteWriterSampleCount, b.bench.polledCount() + b.charged());
    }
}

} // namespace
