#include <gtest/gtest.h>

#include <string.h>

#include <utility>
#include <vector>

#include "pres/readerqueue/PsReaderQueueFixture.h"
#include "pres/readerqueue/ReaderQueueFixture.h"

namespace {

class PsReaderQueueCommitTest : public PsReaderQueueOpenTest {
protected:
    void SetUp() override
    {
        PsReaderQueueTest::SetUp();
        property_.history.kind = 1;
        configure();
        openWithWriter(1);
    }
    virtual void configure() {}
    /* An entry of one sample waiting in the writer's queue under that sequence number. */
    PRESPsReaderQueueEntry *queueEntry(uint32_t sn, int samples = 1)
    {
        PRESPsReaderQueueEntry *entry = newEntry(writer_, samples, sn, 0);
        entry->sequenceNumber = {0, sn};
        EXPECT_NE(REDASkiplist_assertNodeEA(&writer_->entryList, nullptr, &entry->sequenceNumber, 0, 0), nullptr);
        writer_->queuedSampleCount += samples;
        writer_->sampleCount += samples;
        return entry;
    }
    QELBool commit(uint32_t sn, QELBool lost = QEL_FALSE)
    {
        const REDASequenceNumber s = {0, sn};
        const QELNtpTime now = {1, 0};
        return lost ? PRESPsReaderQueue_lostData(queue_, &result_, writer_, &s, -1, &now, &now, &mask_, nullptr)
                    : PRESPsReaderQueue_commitData(queue_, &result_, writer_, &s, -1, &now, &now, &mask_, nullptr);
    }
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

/*
 * 2 and 4 arrived behind the holes the loss gives up: they are read, not discarded (the protocol counts only the
 * numbers that never came lost, so a discard lost them uncounted).
 */
TEST_F(PsReaderQueueCommitTest, EntriesBelowTheNumberCommitAndLostOnesGoBack)
{
    queueEntry(2);
    queueEntry(4);
    queueEntry(9);
    EXPECT_TRUE(commit(5, QEL_TRUE));
    EXPECT_EQ(polledEntries(), 2);
    EXPECT_EQ(writer_->firstRelevantSn.low, 5u);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 3);
    EXPECT_EQ(queue_->cachedSampleCount, 3);
    EXPECT_EQ(writer_->queuedSampleCount, 1);
    EXPECT_EQ(writer_->sampleCount, 1);
    EXPECT_EQ(result_.lostCount, 0);
    /* Nothing below 5 remains and 9 waits for 5 to 8: nothing new to read. */
    EXPECT_FALSE(commit(5));
    EXPECT_EQ(polledEntries(), 2);
    queueEntry(3);
    EXPECT_TRUE(commit(9));
    EXPECT_EQ(polledEntries(), 4);
    EXPECT_EQ(writer_->firstRelevantSn.low, 10u);
}

class PsReaderQueueCoherentCommitTest : public PsReaderQueueCommitTest {
protected:
    void configure() override { property_.presentation.coherentAccess = QEL_TRUE; }
    PRESPsReaderQueueEntry *queueEntryInSet(uint32_t sn, int64_t set)
    {
        PRESPsReaderQueueEntry *entry = queueEntry(sn);
        entry->coherentSetSn = set < 0 ? REDASequenceNumber{-1, 0xFFFFFFFFu} : REDASequenceNumber_fromInt64(set);
        return entry;
    }
};

/* A loss past waiting entries under coherent access: the members of the set it cut are dropped and counted. */
TEST_F(PsReaderQueueCoherentCommitTest, ALossDropsTheCutSetCountedAndCommitsWhatIsInNone)
{
    queueEntryInSet(1, 1);
    queueEntryInSet(3, 1); /* 2, of set 1, never came */
    queueEntryInSet(4, -1);
    queueEntryInSet(6, 6);
    EXPECT_TRUE(commit(5, QEL_TRUE));
    EXPECT_EQ(result_.lostCount, 2);
    EXPECT_EQ(result_.lostReason, PRES_PS_READER_QUEUE_REASON_COHERENT_SET);
    EXPECT_EQ(polledEntries(), 1);
    EXPECT_EQ(writer_->queuedSampleCount, 1);
    EXPECT_EQ(writer_->sampleCount, 1);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 2);
}

/*
 * A loss the writer declares cuts only the sets a lost number can belong to: a set is numbered by its first sample, so
 * a number lost below a set is none of it. A set received whole behind the hole, or still arriving there, is read; a
 * set the hole is in, or that a hole follows (the hole may be its last sample), is lost.
 */
TEST_F(PsReaderQueueCoherentCommitTest, ALossCutsOnlyTheSetsALostNumberCanBelongTo)
{
    const struct {
        const char *name;
        std::vector<std::pair<uint32_t, int64_t>> waiting; /* {number, set (-1: none)} */
        uint32_t lostBelow;
        std::vector<std::pair<uint32_t, int64_t>> later; /* received after the loss */
        int32_t lost;
        int32_t read;
    } cases[] = {
        {"a set received whole behind the hole", {{1, 1}, {3, 3}, {4, 3}, {5, -1}}, 5, {}, 1, 3},
        {"a set still arriving behind the hole", {{1, 1}, {3, 3}}, 4, {{4, 3}, {5, -1}}, 1, 3},
        {"the hole inside a set", {{1, 1}, {3, 1}, {4, -1}}, 3, {}, 2, 1},
        {"the hole right after a set", {{1, 1}, {2, 1}, {4, -1}}, 4, {}, 2, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
        PRESPsReaderQueue_delete(queue_);
        queue_ = nullptr;
        openWithWriter(1);
        for (const auto &e : c.waiting) {
            queueEntryInSet(e.first, e.second);
        }
        commit(c.lostBelow, QEL_TRUE);
        int32_t lost = result_.lostCount;
        uint32_t next = c.lostBelow;
        for (const auto &e : c.later) {
            queueEntryInSet(e.first, e.second);
            next = e.first + 1;
        }
        commit(next);
        lost += result_.lostCount;
        EXPECT_EQ(c.lost, lost);
        EXPECT_EQ(c.read, polledEntries());
        EXPECT_EQ(0, writer_->queuedSampleCount);
    }
}

/*
 * A new writer's stream may begin inside a set: a set begun before the first number the writer offers this reader can
 * never be read whole, whether the writer's first heartbeat (its commit past the numbers it does not offer) or the
 * set's sample comes first. A set that begins where the stream does is read.
 */
TEST_F(PsReaderQueueCoherentCommitTest, ASetBegunBeforeANewWritersStreamIsNeverReadWhicheverArrivesFirst)
{
    const struct {
        const char *name;
        bool sampleFirst;
        int64_t set; /* the set of the stream's first sample, 12 */
        int32_t read;
    } cases[] = {
        {"the heartbeat first, the set begun before", false, 10, 1},
        {"the sample first, the set begun before", true, 10, 1},
        {"the sample first, the set begun with the stream", true, 12, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
        PRESPsReaderQueue_delete(queue_);
        queue_ = nullptr;
        openWithWriter(1);
        if (c.sampleFirst) {
            queueEntryInSet(12, c.set);
            commit(1); /* the protocol still waits for 1 */
            commit(13);
        } else {
            commit(12);
            queueEntryInSet(12, c.set);
            commit(12);
        }
        queueEntryInSet(13, -1);
        commit(13);
        EXPECT_EQ(c.read, polledEntries());
        EXPECT_EQ(0, writer_->queuedSampleCount);
    }
}

/* A sample on loan frees no room until the loan ends: making room passes over it and leaves it where it is. */
TEST_F(PsReaderQueueCommitTest, DroppingOldSamplesSkipsTheLoanedOne)
{
    PRESPsReaderQueueEntry *entry = queueEntry(1, 3);
    queueEntry(2, 1);
    EXPECT_TRUE(commit(2));
    ASSERT_EQ(queue_->entrySampleCount, 4);
    PRESReaderQueueSample *lent = reinterpret_cast<PRESReaderQueueSample *>(
        REDAInlineListNode_getNext(REDAInlineList_getFirst(&entry->sampleList.list)));
    lent->loanCount = 1;
    entry->loanCount = 1;
    int32_t dropped = -1;
    uint32_t mask = 0xFFu;
    EXPECT_FALSE(PRESPsReaderQueue_dropQueueEntries(&mask, nullptr, queue_, &dropped, 4));
    EXPECT_EQ(dropped, 3);
    EXPECT_EQ(queue_->entrySampleCount, 1);
    EXPECT_EQ(queue_->entryListHead, entry);
    EXPECT_EQ(queue_->entryListTail, entry);
    EXPECT_EQ(REDAInlineList_getFirst(&entry->sampleList.list), &lent->node);
    EXPECT_EQ(REDAInlineList_getSize(&entry->sampleList.list), 1);
    EXPECT_EQ(queue_->unreadEntryCount, 1);
    EXPECT_EQ(mask, PRESPsReaderQueue_getReadStateMask(queue_));
    EXPECT_NE(mask, 0u);
    EXPECT_FALSE(entry->isRemoved);
    EXPECT_FALSE(lent->isRemoved);
    /* Once the loan is back, the sample makes room as any other. */
    lent->loanCount = 0;
    entry->loanCount = 0;
    EXPECT_TRUE(PRESPsReaderQueue_dropQueueEntries(&mask, nullptr, queue_, &dropped, 1));
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(queue_->entrySampleCount, 0);
    EXPECT_EQ(queue_->entryListHead, nullptr);
    EXPECT_EQ(queue_->entryIterator, nullptr);
    EXPECT_EQ(mask, 0u);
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
