#include <gtest/gtest.h>

#include <string.h>

#include "pres/readerqueue/PsReaderQueueFixture.h"
#include "pres/readerqueue/ReaderQueueFixture.h"

namespace {

class PsReaderQueuePruneTest : public PsReaderQueueOpenTest {
protected:
    void SetUp() override
    {
        PsReaderQueueTest::SetUp();
        queue_ = create();
        ASSERT_NE(queue_, nullptr);
        queue_->viewState = PRES_PS_READER_QUEUE_VIEW_STATE_NEW;
        queue_->instanceState = PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE;
        queue_->hasExpiringEntries = QEL_TRUE;
    }
    /* A polled entry of samples from the given writer, admitted at base with that lifespan; all unread. */
    PRESPsReaderQueueEntry *admit(uint32_t writer, int32_t baseSec, int32_t lifespanSec, int samples = 1)
    {
        PRESPsReaderQueueEntry *entry =
            static_cast<PRESPsReaderQueueEntry *>(REDAFastBufferPool_getBuffer(queue_->entryPool, -1));
        memset(entry, 0, sizeof(*entry));
        entry->remoteWriterGuid.prefix.hostId = writer;
        entry->baseTime = {baseSec, 0};
        entry->lifespan = lifespanSec < 0 ? QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER : QELNtpTime{lifespanSec, 0};
        entry->expirationTime = lifespanSec < 0 ? entry->lifespan : QELNtpTime{baseSec + lifespanSec, 0};
        for (int i = 0; i < samples; ++i) {
            PRESReaderQueueSample *sample =
                i == 0 ? &entry->embeddedSample
                       : static_cast<PRESReaderQueueSample *>(REDAFastBufferPool_getBuffer(queue_->samplePool, -1));
            if (i > 0) {
                memset(sample, 0, sizeof(*sample));
            }
            sample->entry = entry;
            sample->sampleState = PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ;
            REDAInlineList_addNodeToBackEA(&entry->sampleList.list, &sample->node);
        }
        entry->queuePrevious = queue_->entryListTail;
        if (queue_->entryListTail != nullptr) {
            queue_->entryListTail->queueNext = entry;
        } else {
            queue_->entryListHead = entry;
        }
        queue_->entryListTail = entry;
        queue_->entrySampleCount += samples;
        queue_->cachedSampleCount += samples;
        queue_->remoteWriterSampleCount += samples;
        ++queue_->unreadEntryCount;
        return entry;
    }
};

TEST_F(PsReaderQueuePruneTest, ExpiredEntriesGoUpToTheMaximum)
{
    admit(1, 0, 5);
    admit(1, 0, 10, 3);
    admit(1, 0, 20);
    admit(1, 0, -1);
    struct Step {
        int32_t nowSec;
        int32_t maxPrune;
        QELBool result;
        int entriesLeft;
        int32_t samplesLeft;
    };
    const Step steps[] = {
        {4, 0, QEL_FALSE, 4, 6},
        {10, 5, QEL_FALSE, 2, 2},
        {100, 1, QEL_TRUE, 1, 1},
        {0x7FFFFFFE, 0, QEL_FALSE, 1, 1},
    };
    for (const Step &s : steps) {
        const QELNtpTime now = {s.nowSec, 0};
        uint32_t mask = 0xFFFFFFFFu;
        EXPECT_EQ(PRESPsReaderQueue_pruneAndUpdate(queue_, &now, s.maxPrune, QEL_FALSE, nullptr, 0, nullptr, QEL_FALSE,
                                                   &mask, nullptr),
                  s.result)
            << s.nowSec;
        EXPECT_EQ(polledEntries(), s.entriesLeft);
        EXPECT_EQ(queue_->entrySampleCount, s.samplesLeft);
        EXPECT_EQ(queue_->cachedSampleCount, s.samplesLeft);
        EXPECT_EQ(queue_->remoteWriterSampleCount, s.samplesLeft);
        EXPECT_EQ(queue_->unreadEntryCount, s.entriesLeft);
        EXPECT_EQ(mask, 0x1u << 1);
    }
}

TEST_F(PsReaderQueuePruneTest, NothingExpiresWithoutExpiringEntriesUnlessForced)
{
    queue_->hasExpiringEntries = QEL_FALSE;
    admit(1, 0, 5);
    const QELNtpTime now = {6, 0};
    EXPECT_FALSE(
        PRESPsReaderQueue_pruneAndUpdate(queue_, &now, 0, QEL_FALSE, nullptr, 0, nullptr, QEL_FALSE, nullptr, nullptr));
    EXPECT_EQ(polledEntries(), 1);
    EXPECT_TRUE(
        PRESPsReaderQueue_pruneAndUpdate(queue_, &now, 0, QEL_FALSE, nullptr, 0, nullptr, QEL_TRUE, nullptr, nullptr));
    EXPECT_EQ(polledEntries(), 0);
}

TEST_F(PsReaderQueuePruneTest, ANewLifespanAppliesToThatWritersEntriesOnly)
{
    PRESPsReaderQueueEntry *mine = admit(1, 10, -1);
    PRESPsReaderQueueEntry *other = admit(2, 10, -1);
    const MIGRtpsGuid writer = mine->remoteWriterGuid;
    const QELNtpTime lifespan = {3, 0};
    const QELNtpTime now = {12, 0};
    EXPECT_FALSE(PRESPsReaderQueue_pruneAndUpdate(queue_, &now, 0, QEL_TRUE, &writer,
                                                  PRES_PS_READER_QUEUE_PRUNE_LIFESPAN, &lifespan, QEL_FALSE, nullptr,
                                                  nullptr));
    EXPECT_EQ(mine->expirationTime.sec, 13);
    EXPECT_EQ(other->expirationTime.sec, QEL_NTP_TIME_SEC_MAX);
    const QELNtpTime later = {13, 0};
    EXPECT_TRUE(PRESPsReaderQueue_pruneAndUpdate(queue_, &later, 0, QEL_FALSE, nullptr, 0, nullptr, QEL_FALSE, nullptr,
                                                 nullptr));
    EXPECT_EQ(queue_->entryListHead, other);
}

/*
 * A writer announcing a longer lifespan sets its samples' ends anew, but while the instance is disposed or has no
 * writers a sample still goes at the instance's autopurge, when that comes first; alive, the lifespan alone counts.
 */
TEST_F(PsReaderQueuePruneTest, ANewLifespanKeepsTheAutopurgeOfANotAliveInstance)
{
    const struct {
        const char *name;
        int32_t state;
        int32_t expectedEnd;
    } cases[] = {
        {"disposed", PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_DISPOSED, 12},
        {"no writers", PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS, 12},
        {"alive", PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE, 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        queue_->property.autopurgeDisposedSamplesDelay = {2, 0};
        queue_->property.autopurgeNoWriterSamplesDelay = {2, 0};
        queue_->instanceState = c.state;
        queue_->stateChangeTime = {10, 0};
        PRESPsReaderQueueEntry *entry = admit(1, 10, 12);
        const MIGRtpsGuid writer = entry->remoteWriterGuid;
        const QELNtpTime longer = {50, 0};
        const QELNtpTime now = {10, 0};
        EXPECT_FALSE(PRESPsReaderQueue_pruneAndUpdate(queue_, &now, 0, QEL_TRUE, &writer,
                                                      PRES_PS_READER_QUEUE_PRUNE_LIFESPAN, &longer, QEL_FALSE, nullptr,
                                                      nullptr));
        EXPECT_EQ(entry->expirationTime.sec, c.expectedEnd);
        const QELNtpTime end = {c.expectedEnd, 0};
        EXPECT_TRUE(PRESPsReaderQueue_pruneAndUpdate(queue_, &end, 0, QEL_FALSE, nullptr, 0, nullptr, QEL_FALSE,
                                                     nullptr, nullptr));
        EXPECT_EQ(polledEntries(), 0);
    }
}

TEST_F(PsReaderQueuePruneTest, WithoutWritersSamplesAndTheMarkerExpireAfterTheAutopurgeDelay)
{
    property_.autopurgeNoWriterSamplesDelay = {5, 0};
    PRESPsReaderQueue_delete(queue_);
    queue_ = create();
    ASSERT_NE(queue_, nullptr);
    queue_->viewState = PRES_PS_READER_QUEUE_VIEW_STATE_NEW;
    queue_->instanceState = PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE;
    EXPECT_TRUE(queue_->hasExpiringEntries);
    admit(1, 0, 100);
    admit(1, 0, 8);
    PRESPsReaderQueueRemoteWriterSettings settings;
    memset(&settings, 0, sizeof(settings));
    settings.remoteWriterGuid.prefix.hostId = 1;
    settings.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
    PRESPsReaderQueueRemoteWriterQueue *writer =
        PRESPsReaderQueue_getRemoteWriterQueue(queue_, nullptr, nullptr, &settings, QEL_FALSE);
    ASSERT_NE(writer, nullptr);
    const QELNtpTime lost = {4, 0};
    uint32_t mask = 0;
    EXPECT_TRUE(PRESPsReaderQueue_inactivateRemoteWriterQueue(queue_, writer, &mask, nullptr, &lost, &lost));
    EXPECT_EQ(queue_->entryListHead->expirationTime.sec, 9);
    EXPECT_EQ(queue_->entryListTail->expirationTime.sec, 8);
    EXPECT_EQ(queue_->notAliveExpirationTime.sec, 9);
    EXPECT_EQ(queue_->unreadEntryCount, 3);
    const QELNtpTime now = {9, 0};
    EXPECT_TRUE(
        PRESPsReaderQueue_pruneAndUpdate(queue_, &now, 0, QEL_FALSE, nullptr, 0, nullptr, QEL_FALSE, &mask, nullptr));
    EXPECT_EQ(polledEntries(), 0);
    EXPECT_FALSE(queue_->notAliveSample.present);
    EXPECT_EQ(queue_->unreadEntryCount, 0);
    EXPECT_EQ(mask, 0u);
    PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
}

TEST_F(PsReaderQueuePruneTest, ALoanedEntryGivesBackOnlyItsFreeSamplesAndTellsTheQueryConditions)
{
    PRESPsReaderQueueQueryConditionContentFilterEntry slot;
    memset(&slot, 0, sizeof(slot));
    queue_->queryConditionFilterInfo = &slot;
    queue_->property.maxQueryConditionFilters = 1;
    queue_->installedQueryConditionMask = 1;
    PRESPsReaderQueueEntry *entry = admit(1, 0, 5, 3);
    entry->loanCount = 1;
    PRESReaderQueueSample *lent = reinterpret_cast<PRESReaderQueueSample *>(
        REDAInlineListNode_getNext(REDAInlineList_getFirst(&entry->sampleList.list)));
    lent->loanCount = 1;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        reinterpret_cast<PRESReaderQueueSample *>(node)->queryConditionMask = 1;
    }
    slot.notReadCount = 3;
    PRESReaderQueueQueryConditionChanges changes;
    memset(&changes, 0, sizeof(changes));
    const QELNtpTime now = {5, 0};
    EXPECT_TRUE(PRESPsReaderQueue_pruneAndUpdate(queue_, &now, 0, QEL_FALSE, nullptr, 0, nullptr, QEL_FALSE, nullptr,
                                                 &changes));
    EXPECT_EQ(polledEntries(), 0);
    EXPECT_TRUE(entry->isRemoved);
    EXPECT_TRUE(lent->isRemoved);
    EXPECT_EQ(REDAInlineList_getSize(&entry->sampleList.list), 0);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 1);
    EXPECT_EQ(queue_->cachedSampleCount, 1);
    EXPECT_EQ(queue_->unreadEntryCount, 0);
    EXPECT_EQ(slot.notReadCount, 0);
    EXPECT_EQ(changes.changedMask, 1u);
    EXPECT_EQ(changes.stateMasks[0], 0u);
    /* The loan's end gives back the rest. */
    PRESPsReaderQueue_returnQueueSample(queue_, entry, lent);
    REDAFastBufferPool_returnBuffer(queue_->entryPool, entry);
    queue_->queryConditionFilterInfo = nullptr;
}

} // namespace
