#include <gtest/gtest.h>

#include <string.h>

#include "pres/readerqueue/PsReaderQueueFixture.h"
#include "pres/readerqueue/ReaderQueueFixture.h"

namespace {

class PsReaderQueueCommitTest : public PsReaderQueueTest {
protected:
    void SetUp() override
    {
        PsReaderQueueTest::SetUp();
        property_.history.kind = 1;
        queue_ = create();
        ASSERT_NE(queue_, nullptr);
        PRESPsReaderQueueRemoteWriterSettings s;
        memset(&s, 0, sizeof(s));
        s.remoteWriterGuid.prefix.hostId = 1;
        s.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        writer_ = PRESPsReaderQueue_getRemoteWriterQueue(queue_, nullptr, nullptr, &s, QEL_FALSE);
        ASSERT_NE(writer_, nullptr);
    }
    void TearDown() override
    {
        PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
        PRESPsReaderQueue_delete(queue_);
    }
    /* An entry of one sample waiting in the writer's queue under that sequence number. */
    PRESPsReaderQueueEntry *queueEntry(uint32_t sn, int samples = 1)
    {
        PRESPsReaderQueueEntry *entry =
            static_cast<PRESPsReaderQueueEntry *>(REDAFastBufferPool_getBuffer(queue_->entryPool, -1));
        memset(entry, 0, sizeof(*entry));
        entry->sequenceNumber = {0, sn};
        entry->remoteWriterGuid = writer_->remoteWriterGuid;
        entry->originalVirtualWriterGuid = writer_->virtualWriterGuid;
        entry->isForThisReader = QEL_TRUE;
        for (int i = 0; i < samples; ++i) {
            PRESReaderQueueSample *sample =
                i == 0 ? &entry->embeddedSample
                       : static_cast<PRESReaderQueueSample *>(REDAFastBufferPool_getBuffer(queue_->samplePool, -1));
            memset(sample, 0, sizeof(*sample));
            sample->entry = entry;
            sample->hasData = QEL_TRUE;
            sample->writerSn = {0, sn};
            sample->virtualSn = {0, sn};
            sample->sampleState = PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ;
            REDAInlineList_addNodeToBackEA(&entry->sampleList.list, &sample->node);
        }
        EXPECT_NE(REDASkiplist_assertNodeEA(&writer_->entryList, nullptr, &entry->sequenceNumber, 0, 0), nullptr);
        writer_->queuedSampleCount += samples;
        writer_->sampleCount += samples;
        queue_->remoteWriterSampleCount += samples;
        queue_->cachedSampleCount += samples;
        return entry;
    }
    QELBool commit(uint32_t sn, QELBool lost = QEL_FALSE)
    {
        const REDASequenceNumber s = {0, sn};
        const QELNtpTime now = {1, 0};
        return lost ? PRESPsReaderQueue_lostData(queue_, &result_, writer_, &s, -1, &now, &now, &mask_, nullptr)
                    : PRESPsReaderQueue_commitData(queue_, &result_, writer_, &s, -1, &now, &now, &mask_, nullptr);
    }
    int polledEntries() const
    {
        int count = 0;
        for (PRESPsReaderQueueEntry *entry = queue_->entryListHead; entry != nullptr; entry = entry->queueNext) {
            ++count;
        }
        return count;
    }
    PRESPsReaderQueue *queue_ = nullptr;
    PRESPsReaderQueueRemoteWriterQueue *writer_ = nullptr;
    PRESPsReaderQueueCommitResult result_;
    uint32_t mask_ = 0;
};

TEST_F(PsReaderQueueCommitTest, CommitsUpToTheFirstGap)
{
    PRESPsReaderQueueEntry *five = queueEntry(5);
    PRESPsReaderQueueEntry *six = queueEntry(6);
    queueEntry(8);
    EXPECT_TRUE(commit(5));
    EXPECT_EQ(polledEntries(), 2);
    EXPECT_EQ(queue_->entryListHead, five);
    EXPECT_EQ(queue_->entryListTail, six);
    EXPECT_EQ(writer_->firstRelevantSn.low, 7u);
    EXPECT_EQ(writer_->queuedSampleCount, 1);
    EXPECT_EQ(writer_->sampleCount, 1);
    EXPECT_EQ(mask_, 0x2u);
    /* The missing 7 arrives: 7 and 8 follow. */
    queueEntry(7);
    EXPECT_TRUE(commit(7));
    EXPECT_EQ(polledEntries(), 4);
    EXPECT_EQ(writer_->firstRelevantSn.low, 9u);
    EXPECT_EQ(writer_->queuedSampleCount, 0);
}

TEST_F(PsReaderQueueCommitTest, EntriesBelowTheNumberCommitAndLostOnesGoBack)
{
    queueEntry(2);
    queueEntry(4);
    queueEntry(9);
    EXPECT_FALSE(commit(5, QEL_TRUE));
    EXPECT_EQ(polledEntries(), 0);
    EXPECT_EQ(writer_->firstRelevantSn.low, 5u);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 1);
    EXPECT_EQ(queue_->cachedSampleCount, 1);
    EXPECT_EQ(result_.lostCount, 0);
    /* Nothing below 5 remains and 9 waits for 5 to 8: nothing to read. */
    EXPECT_FALSE(commit(5));
    EXPECT_EQ(polledEntries(), 0);
    queueEntry(3);
    EXPECT_TRUE(commit(9));
    EXPECT_EQ(polledEntries(), 2);
    EXPECT_EQ(writer_->firstRelevantSn.low, 10u);
}

TEST_F(PsReaderQueueCommitTest, DroppingOldSamplesSkipsTheLoanedOne)
{
    PRESPsReaderQueueEntry *entry = queueEntry(1, 3);
    EXPECT_TRUE(commit(1));
    ASSERT_EQ(queue_->entrySampleCount, 3);
    PRESReaderQueueSample *lent = reinterpret_cast<PRESReaderQueueSample *>(
        REDAInlineListNode_getNext(REDAInlineList_getFirst(&entry->sampleList.list)));
    lent->loanCount = 1;
    entry->loanCount = 1;
    int32_t dropped = -1;
    uint32_t mask = 0xFFu;
    EXPECT_FALSE(PRESPsReaderQueue_dropQueueEntries(&mask, nullptr, queue_, &dropped, 3));
    EXPECT_EQ(dropped, 2);
    EXPECT_EQ(queue_->entrySampleCount, 0);
    EXPECT_EQ(queue_->entryListHead, nullptr);
    EXPECT_EQ(queue_->entryIterator, nullptr);
    EXPECT_EQ(queue_->unreadEntryCount, 0);
    EXPECT_EQ(mask, 0u);
    EXPECT_TRUE(entry->isRemoved);
    EXPECT_TRUE(lent->isRemoved);
    /* The loan's end returns what is left. */
    PRESPsReaderQueue_returnQueueSample(queue_, entry, lent);
    REDAFastBufferPool_returnBuffer(queue_->entryPool, entry);
}

TEST_F(PsReaderQueueCommitTest, DroppingTakesWholeEntriesOldestFirst)
{
    queueEntry(1, 2);
    PRESPsReaderQueueEntry *second = queueEntry(2, 2);
    EXPECT_TRUE(commit(2));
    int32_t dropped = 0;
    EXPECT_TRUE(PRESPsReaderQueue_dropQueueEntries(nullptr, nullptr, queue_, &dropped, 3));
    EXPECT_EQ(dropped, 3);
    EXPECT_EQ(queue_->entryListHead, second);
    EXPECT_EQ(REDAInlineList_getSize(&second->sampleList.list), 1);
    EXPECT_EQ(queue_->entrySampleCount, 1);
    EXPECT_EQ(queue_->cachedSampleCount, 1);
    EXPECT_EQ(queue_->unreadEntryCount, 1);
}

} // namespace
