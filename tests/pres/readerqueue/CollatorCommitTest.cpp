#include <gtest/gtest.h>

#include <vector>

#include "pres/readerqueue/CollatorAdmitFixture.h"

namespace {

const QELNtpTime CollatorCommitTest_now = {10, 0};

/* A reliable writer's received entries waiting in its queue, as newData leaves them. */
struct CollatorCommitBench : CollatorAdmitBench {
    PRESCstReaderCollatorRemoteWriterQueue *w = nullptr;

    explicit CollatorCommitBench(const PRESCstReaderCollatorProperty &property) : CollatorAdmitBench(property)
    {
        if (collator != nullptr) {
            w = writer(1);
        }
    }

    PRESCstReaderCollatorEntry *store(uint8_t key, int64_t sn, int64_t coherentSet = -1)
    {
        PRESCstReaderCollatorEntry *e = entry(key, w, sn);
        if (e == nullptr) {
            return nullptr;
        }
        e->coherentSetSn =
            coherentSet < 0 ? REDASequenceNumber{-1, 0xFFFFFFFFu} : REDASequenceNumber_fromInt64(coherentSet);
        QELBool existed = QEL_FALSE;
        if (REDASkiplist_assertNodeEA(&w->entries, &existed, e, 0, 0) == nullptr || existed) {
            return nullptr;
        }
        w->queuedSampleCount += 1;
        w->sampleCount += 1;
        return e;
    }

    int32_t waiting() const { return w->entries.nodeCount; }

    QELBool commit(int64_t sn, PRESCstReaderCollatorCommitCounts *counts = nullptr, QELBool lost = QEL_FALSE)
    {
        const REDASequenceNumber target =
            sn < 0 ? REDASequenceNumber{-1, 0xFFFFFFFFu} : REDASequenceNumber_fromInt64(sn);
        const QELNtpTime &now = CollatorCommitTest_now;
        uint32_t mask = 0;
        return lost ? PRESCstReaderCollator_lostData(collator, counts, w, &target, -1, &now, &now, &mask, changes)
                    : PRESCstReaderCollator_commitData(collator, counts, w, &target, -1, &now, &now, &mask, changes);
    }
};

int64_t CollatorCommitTest_sn(const REDASequenceNumber &sn)
{
    return REDASequenceNumber_toInt64(&sn);
}

TEST(PRESCstReaderCollatorCommit, CommitsBelowTheNumberAndTheRunWithoutGapAfterIt)
{
    CollatorCommitBench bench(CollatorFixture_property());
    ASSERT_NE(nullptr, bench.w);
    for (int64_t sn : {5, 6, 8}) {
        ASSERT_NE(nullptr, bench.store((uint8_t)sn, sn));
    }
    EXPECT_TRUE(bench.commit(5));
    EXPECT_EQ(2, bench.polledCount());
    EXPECT_EQ(1, bench.waiting());
    EXPECT_EQ(7, CollatorCommitTest_sn(bench.w->resolvedSn));
    EXPECT_EQ(7, CollatorCommitTest_sn(bench.w->firstRelevantSn));
    EXPECT_EQ(1, bench.w->queuedSampleCount);
    EXPECT_EQ(1, bench.w->sampleCount);
    EXPECT_EQ(nullptr, bench.collator->commitRetryList.sentinel.next);
}

/*
 * The entries waiting behind a hole arrived: a loss past them gives up only the numbers that never came (the protocol
 * counts those), so the entries become readable, in order, and are counted lost by no one. They used to be discarded
 * uncounted: received samples the application never saw.
 */
TEST(PRESCstReaderCollatorCommit, LostDataCommitsTheWaitingEntriesItPasses)
{
    CollatorCommitBench bench(CollatorFixture_property());
    ASSERT_NE(nullptr, bench.w);
    bench.w->resolvedSn = REDASequenceNumber_fromInt64(7);
    ASSERT_NE(nullptr, bench.store(8, 8));
    ASSERT_NE(nullptr, bench.store(9, 9));
    PRESCstReaderCollatorCommitCounts counts;
    EXPECT_TRUE(bench.commit(10, &counts, QEL_TRUE));
    EXPECT_EQ(0, counts.lostCount);
    EXPECT_EQ(0, counts.rejectedCount);
    EXPECT_EQ(0, bench.waiting());
    EXPECT_EQ(2, bench.polledCount());
    EXPECT_EQ(10, CollatorCommitTest_sn(bench.w->resolvedSn));
    EXPECT_EQ(10, CollatorCommitTest_sn(bench.w->firstRelevantSn));
    EXPECT_EQ(0, bench.w->queuedSampleCount);
    EXPECT_EQ(0, bench.w->sampleCount);
    int32_t infoCount = 0;
    ASSERT_LE(0, bench.takeAll(nullptr, &infoCount));
    EXPECT_EQ(2, infoCount);
    EXPECT_EQ(0, bench.collator->remoteWriterSampleCount);
}

/*
 * What a loss past waiting entries leaves, entry by entry: each is committed as a commit would (limits, rejection
 * and the retry included), and under coherent access the members of a set the loss cut are dropped, counted lost. The
 * writer's protocol had settled everything below 7, so the numbers from 7 below the loss that no entry holds are the
 * lost ones.
 */
TEST(PRESCstReaderCollatorCommit, LostDataTreatsThePassedEntriesAsACommitWould)
{
    struct Stored {
        uint8_t key;
        int64_t sn;
        int64_t set;
    };
    struct Case {
        const char *name;
        bool coherent;
        int32_t perInstance;  /* KEEP_ALL with this max_samples_per_instance; -1 KEEP_LAST 10 */
        int64_t lastComplete; /* -1 none found complete */
        std::vector<Stored> stored;
        int64_t lostBelow;
        int32_t readable, waiting, lost, rejected;
        int64_t firstRelevant;
    };
    const Case cases[] = {
        {"no sets", false, -1, -1, {{1, 8, -1}, {2, 9, -1}, {1, 11, -1}}, 10, 2, 1, 0, 0, 10},
        {"the instance full", false, 1, -1, {{1, 8, -1}, {1, 9, -1}}, 10, 1, 1, 0, 1, 9},
        {"a set the hole is in", true, -1, -1, {{1, 7, 7}, {2, 9, 7}, {1, 10, -1}}, 11, 1, 0, 2, 0, 11},
        /* The number lost, 7, is in no set numbered above it: the set received whole behind it is read. */
        {"a set behind the hole", true, -1, -1, {{1, 8, 8}, {2, 9, 8}, {1, 10, -1}}, 11, 3, 0, 0, 0, 11},
        {"a set found complete", true, -1, 8, {{1, 8, 8}, {2, 9, 8}, {1, 10, 10}}, 12, 2, 0, 1, 0, 12},
        /* A set still open behind every lost number may still be completed: it waits. */
        {"a set still open behind the hole", true, -1, 8, {{1, 8, 8}, {2, 9, 8}, {1, 10, 10}}, 11, 2, 1, 0, 0, 10},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.presentation.coherentAccess = k.coherent ? QEL_TRUE : QEL_FALSE;
        if (k.perInstance >= 0) {
            property.history.kind = 1; /* KEEP_ALL */
            property.maxSamplesPerInstance = k.perInstance;
        } else {
            property.history.depth = 10;
        }
        CollatorCommitBench bench(property);
        ASSERT_NE(nullptr, bench.w);
        bench.w->resolvedSn = REDASequenceNumber_fromInt64(7);
        if (k.lastComplete >= 0) {
            bench.w->lastCompleteCoherentSetSn = REDASequenceNumber_fromInt64(k.lastComplete);
        }
        for (const Stored &e : k.stored) {
            ASSERT_NE(nullptr, bench.store(e.key, e.sn, e.set));
        }
        PRESCstReaderCollatorCommitCounts counts;
        bench.commit(k.lostBelow, &counts, QEL_TRUE);
        EXPECT_EQ(k.readable, bench.polledCount());
        EXPECT_EQ(k.waiting, bench.waiting());
        EXPECT_EQ(k.lost, counts.lostCount);
        if (k.lost > 0) {
            EXPECT_EQ(PRES_CST_READER_COLLATOR_LOST_INCOMPLETE_COHERENT_SET, counts.lostReason);
        }
        EXPECT_EQ(k.rejected, counts.rejectedCount);
        if (k.rejected > 0) {
            EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_INSTANCE, counts.rejectedReason);
            EXPECT_EQ(&bench.collator->commitRetryList, bench.w->retryNode.list);
        }
        EXPECT_EQ(k.firstRelevant, CollatorCommitTest_sn(bench.w->firstRelevantSn));
        EXPECT_EQ(bench.w->queuedSampleCount, bench.w->sampleCount);
        EXPECT_EQ(k.waiting, bench.w->queuedSampleCount);
    }
}

TEST(PRESCstReaderCollatorCommit, APerInstanceLimitStopsTheWriterUntilARetryAfterRoomWasMade)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.history.kind = 1; /* KEEP_ALL */
    property.maxSamplesPerInstance = 1;
    CollatorCommitBench bench(property);
    ASSERT_NE(nullptr, bench.w);
    ASSERT_NE(nullptr, bench.store(1, 1));
    ASSERT_NE(nullptr, bench.store(1, 2));
    PRESCstReaderCollatorCommitCounts counts;
    EXPECT_TRUE(bench.commit(1, &counts));
    EXPECT_EQ(1, counts.rejectedCount);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_INSTANCE, counts.rejectedReason);
    EXPECT_EQ(1, bench.polledCount());
    EXPECT_EQ(1, bench.waiting());
    EXPECT_EQ(2, CollatorCommitTest_sn(bench.w->firstRelevantSn));
    EXPECT_EQ(&bench.collator->commitRetryList, bench.w->retryNode.list);
    EXPECT_TRUE(bench.w->commitRetryPending);

    /* A take makes room once its loan ends; the retry event commits with the unknown number. */
    int32_t infoCount = 0;
    ASSERT_LE(0, bench.takeAll(nullptr, &infoCount));
    ASSERT_EQ(1, infoCount);
    EXPECT_TRUE(bench.commit(-1, &counts));
    EXPECT_EQ(0, counts.rejectedCount);
    EXPECT_EQ(1, bench.polledCount());
    EXPECT_EQ(0, bench.waiting());
    EXPECT_EQ(nullptr, bench.w->retryNode.list);
    EXPECT_EQ(3, CollatorCommitTest_sn(bench.w->firstRelevantSn));
}

/*
 * A writer that leaves while the per-instance limit holds back entries it received in order: those become readable
 * past the limit, and only those; the entry behind a missing number stays for the queue's release. A writer that
 * lost its liveliness first has nothing handed over.
 */
TEST(PRESCstReaderCollatorCommit, ALeavingWriterHandsOverWhatTheLimitHeldBack)
{
    const struct {
        const char *name;
        bool alive;
        int32_t polled;
        int32_t waiting;
    } cases[] = {
        {"alive", true, 3, 1},
        {"no longer alive", false, 1, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.history.kind = 1; /* KEEP_ALL */
        property.maxSamplesPerInstance = 1;
        CollatorCommitBench bench(property);
        ASSERT_NE(nullptr, bench.w);
        for (int64_t sn : {1, 2, 3, 5})
            ASSERT_NE(nullptr, bench.store(1, sn));
        bench.w->resolvedSn = REDASequenceNumber_fromInt64(4);
        EXPECT_TRUE(bench.commit(-1));
        ASSERT_EQ(1, bench.polledCount());
        ASSERT_EQ(3, bench.waiting());
        bench.w->alive = c.alive ? QEL_TRUE : QEL_FALSE;
        uint32_t mask = 0;
        EXPECT_EQ(c.polled > 1, PRESCstReaderCollator_commitAcknowledgedEntries(
                                    bench.collator, bench.w, &CollatorCommitTest_now, &CollatorCommitTest_now, &mask,
                                    bench.changes) != QEL_FALSE);
        EXPECT_EQ(c.polled, bench.polledCount());
        EXPECT_EQ(c.waiting, bench.waiting());
        EXPECT_FALSE(bench.w->leaving);
        EXPECT_EQ(bench.collator->readStateMask, mask);
    }
}

TEST(PRESCstReaderCollatorCommit, ACoherentSetIsCommittedWholeOnceALaterSetBegins)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.presentation.coherentAccess = QEL_TRUE;
    property.history.depth = 10;
    CollatorCommitBench bench(property);
    ASSERT_NE(nullptr, bench.w);
    ASSERT_NE(nullptr, bench.store(1, 1, 20));
    ASSERT_NE(nullptr, bench.store(2, 2, 20));
    ASSERT_NE(nullptr, bench.store(3, 3, 30));
    EXPECT_TRUE(bench.commit(1));
    EXPECT_EQ(2, bench.polledCount());
    EXPECT_EQ(1, bench.waiting());
    EXPECT_EQ(3, CollatorCommitTest_sn(bench.w->firstRelevantSn));
    EXPECT_EQ(20, CollatorCommitTest_sn(bench.w->lastCompleteCoherentSetSn));
    EXPECT_EQ(&bench.collator->commitRetryList, bench.w->retryNode.list);
}

TEST(PRESCstReaderCollatorCommit, ACoherentSetThatCanNeverFitItsInstanceIsLostWhole)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.presentation.coherentAccess = QEL_TRUE;
    property.history.kind = 1; /* KEEP_ALL */
    property.maxSamplesPerInstance = 1;
    CollatorCommitBench bench(property);
    ASSERT_NE(nullptr, bench.w);
    ASSERT_NE(nullptr, bench.store(1, 1, 20));
    ASSERT_NE(nullptr, bench.store(1, 2, 20));
    ASSERT_NE(nullptr, bench.store(2, 3, 30));
    PRESCstReaderCollatorCommitCounts counts;
    EXPECT_FALSE(bench.commit(1, &counts));
    EXPECT_EQ(2, counts.lostCount);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_LOST_UNFIT_COHERENT_SET, counts.lostReason);
    EXPECT_EQ(0, bench.polledCount());
    EXPECT_EQ(1, bench.waiting());
    EXPECT_EQ(nullptr, bench.instance(1)); /* registered only for the test */
}

/*
 * A coherent set that brings a new instance at the instance limit: the instance replaced is an empty alive one the
 * set does not use, never one the set's own test is looking at.
 */
TEST(PRESCstReaderCollatorCommit, ACoherentSetsNewInstanceReplacesOnlyAnInstanceTheSetDoesNotUse)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.presentation.coherentAccess = QEL_TRUE;
    property.history.kind = 1; /* KEEP_ALL */
    property.replaceAliveInstances = QEL_TRUE;
    property.instanceAllocation = {2, 2, 1};
    CollatorCommitBench bench(property);
    ASSERT_NE(nullptr, bench.w);
    /* Instances 1 and then 2 were updated, and hold nothing now: 1 is the least recently updated. */
    for (uint8_t key : {1, 2}) {
        ASSERT_TRUE(bench.admit(bench.entry(key, bench.w, key), bench.w, nullptr, CollatorCommitTest_now));
    }
    ASSERT_EQ(2, bench.takeAll());
    /* Set 20 updates instance 1 and brings instance 3; set 30 begins, so set 20 is complete. */
    ASSERT_NE(nullptr, bench.store(1, 3, 20));
    ASSERT_NE(nullptr, bench.store(3, 4, 20));
    ASSERT_NE(nullptr, bench.store(2, 5, 30));
    EXPECT_TRUE(bench.commit(3));
    EXPECT_EQ(2, bench.polledCount());
    /* Instance 1 stayed the one whose sample was read: not new again. */
    ASSERT_NE(nullptr, bench.instance(1));
    EXPECT_EQ(PRES_CST_READER_COLLATOR_VIEW_STATE_NOT_NEW, bench.instance(1)->viewState);
    EXPECT_NE(nullptr, bench.instance(3));
    EXPECT_EQ(nullptr, bench.instance(2));
    EXPECT_EQ(2, bench.collator->registeredInstanceCount);
}

} // namespace
