#include <gtest/gtest.h>

#include <string.h>

#include "pres/readerqueue/PsDataReaderCacheStatus.h"
#include "pres/readerqueue/PsReaderQueueFixture.h"
#include "pres/readerqueue/ReaderQueueFixture.h"

namespace {

class PsReaderQueueAdmitTest : public PsReaderQueueOpenTest {
protected:
    void start()
    {
        queue_ = create();
        ASSERT_NE(queue_, nullptr);
        writers_[0] = addWriter(1);
        writers_[1] = addWriter(2);
    }
    /* A stored entry of the writer: samples with data, source timestamps from sourceSec on. */
    PRESPsReaderQueueEntry *store(PRESPsReaderQueueRemoteWriterQueue *writer, int samples, int32_t sourceSec,
                                  uint32_t firstSn = 1)
    {
        PRESPsReaderQueueEntry *entry =
            newEntry(writer, samples, firstSn, 1, [sourceSec](PRESReaderQueueSample *sample, int i) {
                sample->hasSourceTimestamp = QEL_TRUE;
                sample->sourceTimestamp = {sourceSec + i, 0};
                sample->serializedSize = 16;
            });
        entry->virtualWriterGuid = writer->virtualWriterGuid;
        entry->hasWriterGuid = QEL_TRUE;
        entry->remoteWriterQueue = writer;
        writer->sampleCount += samples;
        return entry;
    }
    QELBool admit(PRESPsReaderQueueEntry *entry, PRESPsReaderQueueRemoteWriterQueue *writer, int32_t nowSec,
                  uint32_t nowFrac = 0)
    {
        const QELNtpTime now = {nowSec, nowFrac};
        return PRESPsReaderQueue_addQueueEntryToPolled(queue_, entry, writer, &now, &now, &admission_, nullptr);
    }
    PRESPsReaderQueueRemoteWriterQueue *writers_[2] = {};
    PRESPsReaderQueueAdmission admission_;
};

TEST_F(PsReaderQueueAdmitTest, TheFirstAdmissionMakesTheInstanceNewAndAlive)
{
    property_.history.depth = 1;
    start();
    EXPECT_EQ(queue_->instanceState, 0);
    PRESPsReaderQueueEntry *entry = store(writers_[0], 1, 10);
    EXPECT_TRUE(admit(entry, writers_[0], 20));
    EXPECT_EQ(queue_->viewState, PRES_PS_READER_QUEUE_VIEW_STATE_NEW);
    EXPECT_EQ(queue_->instanceState, PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE);
    EXPECT_EQ(queue_->entryListHead, entry);
    EXPECT_EQ(queue_->entryIterator, entry);
    EXPECT_EQ(queue_->entrySampleCount, 1);
    EXPECT_EQ(queue_->unreadEntryCount, 1);
    EXPECT_EQ(entry->receptionSequenceNumber.low, 1u);
    EXPECT_EQ(queue_->changeEpoch.low, 2u);
    EXPECT_EQ(queue_->lastSourceTimestamp.sec, 10);
    EXPECT_EQ(entry->baseTime.sec, 20);
    EXPECT_EQ(entry->expirationTime.sec, QEL_NTP_TIME_SEC_MAX);
    EXPECT_EQ(admission_.readStateMask, 0x2u);
}

/*
 * A writer's lifespan is a peer's word: one that reaches past the last representable second never ends, where the
 * wrapped sum lay in the past and the sample was pruned as expired.
 */
TEST_F(PsReaderQueueAdmitTest, ALifespanPastTheLastRepresentableSecondNeverExpires)
{
    const struct {
        QELNtpTime lifespan;
        bool kept;
    } cases[] = {
        {{1, 0}, false},
        {{0x7FFFFFF0, 0}, true},
        {{0x7FFFFFEB, 0xFFFFFFFFu}, true}, /* the fraction carries the sum past the last second */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lifespan.sec);
        property_.history.depth = 1;
        start();
        writers_[0]->lifespan = c.lifespan;
        PRESPsReaderQueueEntry *entry = store(writers_[0], 1, 10);
        ASSERT_TRUE(admit(entry, writers_[0], 20, 1));
        const QELNtpTime later = {30, 0};
        uint32_t mask = 0;
        PRESPsReaderQueue_pruneAndUpdate(queue_, &later, 0, QEL_FALSE, nullptr, 0, nullptr, QEL_TRUE, &mask, nullptr);
        EXPECT_EQ(c.kept ? 1 : 0, queue_->entrySampleCount);
        EXPECT_EQ(c.kept ? entry : nullptr, queue_->entryListHead);
        PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
        PRESPsReaderQueue_delete(queue_);
        queue_ = nullptr;
    }
}

TEST_F(PsReaderQueueAdmitTest, KeepLastReplacesTheOldestSamplesQueueWide)
{
    property_.history.depth = 3;
    start();
    PRESPsReaderQueueEntry *first = store(writers_[0], 2, 1);
    PRESPsReaderQueueEntry *second = store(writers_[1], 1, 2);
    PRESPsReaderQueueEntry *third = store(writers_[0], 2, 3, 3);
    EXPECT_TRUE(admit(first, writers_[0], 10));
    EXPECT_TRUE(admit(second, writers_[1], 11));
    EXPECT_TRUE(admit(third, writers_[0], 12));
    EXPECT_EQ(queue_->entrySampleCount, 3);
    EXPECT_EQ(polledEntries(), 2);
    EXPECT_EQ(queue_->entryListHead, second);
    EXPECT_EQ(queue_->entryIterator, second);
    EXPECT_EQ(queue_->unreadEntryCount, 2);
    EXPECT_EQ(queue_->cachedSampleCount, 3);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 3);
}

TEST_F(PsReaderQueueAdmitTest, KeepAllKeepsEverything)
{
    property_.history.kind = 1;
    property_.history.depth = 1;
    start();
    EXPECT_TRUE(admit(store(writers_[0], 2, 1), writers_[0], 10));
    EXPECT_TRUE(admit(store(writers_[0], 2, 3, 3), writers_[0], 11));
    EXPECT_EQ(queue_->entrySampleCount, 4);
}

TEST_F(PsReaderQueueAdmitTest, SamplesOutOfSourceOrderAreDropped)
{
    property_.destinationOrder.kind = PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE;
    property_.destinationOrder.sourceTimestampTolerance = {100, 0};
    property_.history.kind = 1;
    start();
    EXPECT_TRUE(admit(store(writers_[0], 1, 50), writers_[0], 60));
    /* Older than the last admitted: gone. A batch loses its samples up to the first in order: an equal
       timestamp from a writer with a greater GUID is out of order too. */
    EXPECT_FALSE(admit(store(writers_[1], 1, 40), writers_[1], 61));
    EXPECT_TRUE(admit(store(writers_[1], 3, 49), writers_[1], 62));
    EXPECT_EQ(queue_->entrySampleCount, 2);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 2);
    EXPECT_EQ(queue_->lastSourceTimestamp.sec, 51);
    EXPECT_EQ(queue_->lastSourceWriterGuid.prefix.hostId, 2u);
}

/* A writer whose clock starts at the epoch (a simulation's time): its first stamp is zero. */
TEST_F(PsReaderQueueAdmitTest, AFirstSampleStampedAtTheEpochIsAdmitted)
{
    property_.destinationOrder.kind = PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE;
    property_.destinationOrder.sourceTimestampTolerance = {100, 0};
    property_.history.kind = 1;
    start();
    EXPECT_TRUE(admit(store(writers_[0], 2, 0), writers_[0], 60));
    EXPECT_EQ(queue_->entrySampleCount, 2);
    EXPECT_EQ(queue_->lastSourceTimestamp.sec, 1);
}

/*
 * A batch admitted whole leaves the instance at its last sample's stamp: a later sample of another writer older than
 * that one is out of order, and so is a sample inside a batch older than what came before the batch.
 */
TEST_F(PsReaderQueueAdmitTest, ASampleOlderThanTheLastOfABatchIsDropped)
{
    property_.destinationOrder.kind = PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE;
    property_.destinationOrder.sourceTimestampTolerance = {100, 0};
    property_.history.kind = 1;
    start();
    EXPECT_TRUE(admit(store(writers_[0], 3, 52), writers_[0], 60));
    EXPECT_EQ(queue_->lastSourceTimestamp.sec, 54);
    EXPECT_FALSE(admit(store(writers_[1], 1, 53), writers_[1], 61));
    EXPECT_EQ(queue_->entrySampleCount, 3);
    PRESPsReaderQueueEntry *mixed = store(writers_[1], 3, 55, 2);
    reinterpret_cast<PRESReaderQueueSample *>(REDAInlineList_getLast(&mixed->sampleList.list))->sourceTimestamp = {50,
                                                                                                                   0};
    EXPECT_TRUE(admit(mixed, writers_[1], 62));
    EXPECT_EQ(queue_->entrySampleCount, 5);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 5);
    EXPECT_EQ(queue_->lastSourceTimestamp.sec, 56);
}

TEST_F(PsReaderQueueAdmitTest, TheTimeBasedFilterDropsAndCounts)
{
    property_.minimumSeparation = {0, 0x1999999Au}; /* 100 ms */
    property_.history.kind = 1;
    start();
    EXPECT_TRUE(admit(store(writers_[0], 1, 1), writers_[0], 10));
    /* 10 ms later. */
    EXPECT_FALSE(admit(store(writers_[0], 1, 2), writers_[0], 10, 0x028F5C29u));
    EXPECT_EQ(queue_->cacheStatus->timeFilterDroppedSampleCount[0], 1);
    EXPECT_EQ(queue_->cacheStatus->timeFilterDroppedSampleCount[1], 1);
    EXPECT_EQ(queue_->cacheStatus->timeFilterDroppedSampleBytes[0], 16);
    /* Late enough: a batch keeps only its first sample. */
    EXPECT_TRUE(admit(store(writers_[0], 3, 3), writers_[0], 11));
    EXPECT_EQ(queue_->entrySampleCount, 2);
    EXPECT_EQ(queue_->cacheStatus->timeFilterDroppedSampleCount[0], 3);
}

TEST_F(PsReaderQueueAdmitTest, OnlyTheExclusiveOwnersSamplesEnter)
{
    property_.ownershipKind = PRES_PS_READER_QUEUE_OWNERSHIP_EXCLUSIVE;
    property_.history.kind = 1;
    start();
    PRESPsReaderQueueEntry *strong = store(writers_[1], 1, 1);
    strong->ownershipStrength = 10;
    EXPECT_TRUE(admit(strong, writers_[1], 5));
    EXPECT_EQ(queue_->ownerGuid.prefix.hostId, 2u);
    PRESPsReaderQueueEntry *weak = store(writers_[0], 1, 2);
    weak->ownershipStrength = 5;
    EXPECT_FALSE(admit(weak, writers_[0], 6));
    PRESPsReaderQueueEntry *equal = store(writers_[0], 1, 3);
    equal->ownershipStrength = 10;
    EXPECT_TRUE(admit(equal, writers_[0], 7));
    EXPECT_EQ(queue_->ownerGuid.prefix.hostId, 1u);
    EXPECT_EQ(queue_->entrySampleCount, 2);
}

/*
 * A writer that lost the instance by a missed deadline and then writes it again is a candidate again when the next
 * owner misses one: the instance goes to it, the stronger, and not to a weaker writer, as with a keyed reader's
 * writers of an instance. Deadline 1 s; the weaker writer 10, the stronger 20, the strongest 30.
 */
TEST_F(PsReaderQueueAdmitTest, AWriterThatWritesAgainAfterItsMissedDeadlineIsChosenAtTheNextMiss)
{
    property_.ownershipKind = PRES_PS_READER_QUEUE_OWNERSHIP_EXCLUSIVE;
    property_.history.kind = 1;
    start();
    PRESPsReaderQueueRemoteWriterQueue *weak = writers_[0];
    PRESPsReaderQueueRemoteWriterQueue *strong = writers_[1];
    PRESPsReaderQueueRemoteWriterQueue *strongest = addWriter(3);
    ASSERT_NE(strongest, nullptr);
    const QELNtpTime period = {1, 0};
    PRESPsReaderQueue_setDeadlinePeriod(queue_, &period);
    const QELNtpTime enabled = {0, 0};
    PRESPsReaderQueue_setFirstSampleTime(queue_, &enabled);
    const uint32_t half = 0x80000000u, tenth = 0x1999999Au;
    uint32_t sn = 1;
    const auto write = [&](PRESPsReaderQueueRemoteWriterQueue *writer, int32_t strength, int32_t sec, uint32_t frac) {
        PRESPsReaderQueueEntry *entry = store(writer, 1, sec, sn++);
        entry->ownershipStrength = strength;
        return admit(entry, writer, sec, frac);
    };
    const auto missedAt = [&](int32_t sec, uint32_t frac) {
        const QELNtpTime now = {sec, frac};
        QELNtpTime next;
        return PRESPsReaderQueue_checkDeadline(queue_, &next, &now);
    };
    EXPECT_TRUE(write(weak, 10, 1, 0));
    EXPECT_TRUE(write(strong, 20, 1, 0));
    EXPECT_TRUE(write(strongest, 30, 1, 0));
    /* The strongest falls silent: the stronger takes over, writes, then falls silent itself. */
    ASSERT_TRUE(missedAt(2, half));
    EXPECT_EQ(queue_->ownerGuid.prefix.hostId, 2u);
    EXPECT_TRUE(write(strong, 20, 2, half + tenth));
    ASSERT_TRUE(missedAt(3, half + 2 * tenth));
    EXPECT_EQ(queue_->ownerGuid.prefix.hostId, 1u);
    EXPECT_TRUE(write(weak, 10, 3, half + 3 * tenth));
    /* Both write again and own the instance in turn; the stronger keeps writing, on time. */
    EXPECT_TRUE(write(strong, 20, 3, half + 4 * tenth));
    EXPECT_TRUE(write(strongest, 30, 4, 0));
    EXPECT_FALSE(write(strong, 20, 4, half));
    /* The strongest misses its deadline again: the stronger, which wrote since its own miss, owns the instance. */
    ASSERT_TRUE(missedAt(5, tenth));
    EXPECT_EQ(queue_->ownerGuid.prefix.hostId, 2u);
    EXPECT_EQ(queue_->ownerStrength, 20);
    EXPECT_FALSE(write(weak, 10, 5, 2 * tenth));
    EXPECT_TRUE(write(strong, 20, 5, 3 * tenth));
}

/*
 * The owner writing at a lower strength stays the owner; the instance's strength falls with it, so a writer stronger
 * than the new strength takes over at its next sample. With a deadline the writers' strengths are compared at once:
 * one that wrote stronger before takes the instance there and then, and the owner's weaker sample is dropped.
 */
TEST_F(PsReaderQueueAdmitTest, AnOwnerThatWeakensLosesTheInstanceToAStrongerWriter)
{
    const struct {
        const char *name;
        bool deadline;
        bool weakenedAdmitted;
    } cases[] = {{"without a deadline", false, true}, {"with a deadline", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        property_.ownershipKind = PRES_PS_READER_QUEUE_OWNERSHIP_EXCLUSIVE;
        property_.history.kind = 1;
        queue_ = create();
        ASSERT_NE(queue_, nullptr);
        PRESPsReaderQueueRemoteWriterQueue *owner = addWriter(1);
        PRESPsReaderQueueRemoteWriterQueue *other = addWriter(2);
        ASSERT_NE(owner, nullptr);
        ASSERT_NE(other, nullptr);
        if (c.deadline) {
            const QELNtpTime period = {100, 0};
            PRESPsReaderQueue_setDeadlinePeriod(queue_, &period);
        }
        uint32_t sn = 1;
        const auto write = [&](PRESPsReaderQueueRemoteWriterQueue *writer, int32_t strength, int32_t sec) {
            PRESPsReaderQueueEntry *entry = store(writer, 1, sec, sn++);
            entry->ownershipStrength = strength;
            return admit(entry, writer, sec);
        };
        EXPECT_TRUE(write(owner, 10, 1));
        EXPECT_FALSE(write(other, 7, 2));
        EXPECT_EQ(write(owner, 5, 3), c.weakenedAdmitted ? QEL_TRUE : QEL_FALSE);
        EXPECT_EQ(queue_->ownerGuid.prefix.hostId, c.deadline ? 2u : 1u);
        EXPECT_EQ(queue_->ownerStrength, c.deadline ? 7 : 5);
        EXPECT_TRUE(write(other, 7, 4));
        EXPECT_EQ(queue_->ownerGuid.prefix.hostId, 2u);
        EXPECT_FALSE(write(owner, 5, 5));
        EXPECT_EQ(queue_->entrySampleCount, c.weakenedAdmitted ? 3 : 2);
        EXPECT_EQ(queue_->remoteWriterSampleCount, c.weakenedAdmitted ? 3 : 2);
        PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
        PRESPsReaderQueue_delete(queue_);
        queue_ = nullptr;
    }
}

/*
 * With virtual ownership a weaker writer's samples still enter when they are the owner's stream: delivered by a
 * redundant writer of the owner's virtual GUID, or relayed with it as their original writer. Without it only the
 * owner's own samples do.
 */
TEST_F(PsReaderQueueAdmitTest, VirtualOwnershipLetsTheOwnersStreamInThroughAnyWriter)
{
    struct Case {
        QELBool virtualOwnership;
        uint32_t writerHost;   /* 2: the owner's virtual GUID; 3: one of its own */
        uint32_t originalHost; /* the virtual GUID the sample says it was first published under */
        bool admitted;
    };
    const Case cases[] = {
        {QEL_TRUE, 2, 9, true},   {QEL_TRUE, 3, 3, false},  {QEL_TRUE, 3, 9, true},
        {QEL_FALSE, 2, 9, false}, {QEL_FALSE, 3, 9, false}, {QEL_TRUE, 2, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "virtual ownership " << c.virtualOwnership << ", writer " << c.writerHost
                                        << ", original " << c.originalHost);
        property_.ownershipKind = PRES_PS_READER_QUEUE_OWNERSHIP_EXCLUSIVE;
        property_.virtualOwnership = c.virtualOwnership;
        property_.history.kind = 1;
        queue_ = create();
        ASSERT_NE(queue_, nullptr);
        PRESPsReaderQueueRemoteWriterQueue *writers[3] = {};
        for (uint32_t i = 0; i < 3; ++i) {
            PRESPsReaderQueueRemoteWriterSettings s;
            memset(&s, 0, sizeof(s));
            s.remoteWriterGuid.prefix.hostId = i + 1;
            s.virtualWriterGuid.prefix.hostId = i == 2 ? 3 : 9;
            s.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
            writers[i] = PRESPsReaderQueue_getRemoteWriterQueue(queue_, nullptr, nullptr, &s, QEL_FALSE);
            ASSERT_NE(writers[i], nullptr);
        }
        PRESPsReaderQueueEntry *owned = store(writers[0], 1, 1);
        owned->ownershipStrength = 10;
        ASSERT_TRUE(admit(owned, writers[0], 5));
        PRESPsReaderQueueRemoteWriterQueue *weak = writers[c.writerHost - 1];
        PRESPsReaderQueueEntry *entry = store(weak, 1, 2);
        entry->ownershipStrength = 5;
        memset(&entry->originalVirtualWriterGuid, 0, sizeof(MIGRtpsGuid));
        entry->originalVirtualWriterGuid.prefix.hostId = c.originalHost;
        EXPECT_EQ(admit(entry, weak, 6), c.admitted ? QEL_TRUE : QEL_FALSE);
        /* The owner stays the stronger writer either way. */
        EXPECT_EQ(queue_->ownerGuid.prefix.hostId, 1u);
        EXPECT_EQ(queue_->entrySampleCount, c.admitted ? 2 : 1);
        EXPECT_EQ(queue_->remoteWriterSampleCount, c.admitted ? 2 : 1);
        PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
        PRESPsReaderQueue_delete(queue_);
        queue_ = nullptr;
    }
}

TEST_F(PsReaderQueueAdmitTest, EntriesTheReaderMustNotSeeGoBack)
{
    property_.filterOldSamples = QEL_TRUE;
    property_.history.kind = 1;
    start();
    PRESPsReaderQueueEntry *other = store(writers_[0], 1, 5);
    other->isOtherTopicQuery = QEL_TRUE;
    EXPECT_FALSE(admit(other, writers_[0], 1));
    PRESPsReaderQueueEntry *noData = store(writers_[0], 1, 5);
    noData->embeddedSample.hasData = QEL_FALSE;
    EXPECT_FALSE(admit(noData, writers_[0], 2));
    EXPECT_TRUE(admit(store(writers_[0], 1, 5), writers_[0], 3));
    EXPECT_FALSE(admit(store(writers_[1], 1, 5), writers_[1], 4));
    EXPECT_EQ(polledEntries(), 1);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 1);
    EXPECT_EQ(queue_->cachedSampleCount, 1);
}

TEST_F(PsReaderQueueAdmitTest, ASampleAfterTheWritersLeftBringsTheInstanceBack)
{
    property_.history.kind = 1;
    start();
    EXPECT_TRUE(admit(store(writers_[0], 1, 1), writers_[0], 1));
    const QELNtpTime lost = {2, 0};
    PRESPsReaderQueue_inactivateRemoteWriterQueue(queue_, writers_[0], nullptr, nullptr, &lost, &lost);
    PRESPsReaderQueue_inactivateRemoteWriterQueue(queue_, writers_[1], nullptr, nullptr, &lost, &lost);
    EXPECT_EQ(queue_->instanceState, PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS);
    EXPECT_EQ(queue_->unreadEntryCount, 2);
    PRESPsReaderQueue_activateRemoteWriterQueue(queue_, writers_[0]);
    EXPECT_TRUE(admit(store(writers_[0], 1, 3, 2), writers_[0], 3));
    EXPECT_EQ(queue_->instanceState, PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE);
    EXPECT_EQ(queue_->viewState, PRES_PS_READER_QUEUE_VIEW_STATE_NEW);
    EXPECT_EQ(queue_->noWritersGenerationCount, 1);
    EXPECT_FALSE(queue_->notAliveSample.present);
    EXPECT_EQ(queue_->unreadEntryCount, 2);
    EXPECT_EQ(queue_->entryListTail->noWritersGenerationCount, 1);
    EXPECT_EQ(admission_.readStateMask, 0x2u);
}

} // namespace
