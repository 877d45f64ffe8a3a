#include <gtest/gtest.h>

#include <vector>

#include "pres/readerqueue/CollatorModelCoherentFixture.h"

namespace {

/* Sequence numbers of the samples shown, in the order they became readable. */
std::vector<int64_t> CollatorModelCoherentOwnership_shown(const CollatorReceiveBench &bench)
{
    std::vector<int64_t> shown;
    for (const PRESCstReaderCollatorEntry *e = bench.collator->entryListHead; e != nullptr; e = e->nextPolled) {
        shown.push_back(REDASequenceNumber_toInt64(&e->sn));
    }
    return shown;
}

} /* namespace */

/*
 * Found by the model run: under exclusive ownership a coherent set is judged against the per-instance limit with the
 * strengths its samples came with, and a sample of the set that takes an instance over keeps it for the set's later
 * samples. Judged otherwise, the set was let through, its first samples shown and a later one refused for the limit:
 * part of a set readable.
 */
TEST(PRESCstReaderCollatorModelCoherentOwnership, ASetIsJudgedWithTheStrengthsItsSamplesCameWith)
{
    const QELNtpTime now = {10, 0};
    const struct {
        const char *name;
        int32_t limit;
        int32_t ownerStrength;            /* writer 1's, whose sample of key 1 makes it the owner */
        bool ownerSampleTaken;            /* its sample is taken before the set arrives */
        std::vector<int> keys;            /* writer 2's set, from sequence number 1, closed by a sample of key 3 */
        std::vector<int32_t> strengths;   /* writer 2's strength with each sample of the set */
        int32_t lost;                     /* when the set is complete */
        std::vector<int64_t> shownBefore; /* writer 2's samples readable before anything is taken */
        std::vector<int64_t> shownAfter;  /* after everything readable is taken and the reader retried */
    } cases[] = {
        /* Writer 2 matched only now: its strength is known from its samples alone. */
        {"a new writer outbids the owner of a full instance: the set waits whole",
         1,
         3,
         false,
         {2, 1},
         {5, 5},
         0,
         {},
         {1, 2, 3}},
        /* Its first sample takes key 1 over; the second, sent weaker, still counts: three for a limit of two. */
        {"a set that takes the instance over counts all its samples of it",
         2,
         3,
         true,
         {1, 1, 1, 2},
         {7, 3, 5, 5},
         4,
         {5},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
        property.history.kind = 1;
        property.maxSamplesPerInstance = c.limit;
        property.remoteWriterPerInstanceAllocation.maximal = -1;
        property.ownershipKind = 1;
        property.presentation.coherentAccess = QEL_TRUE;
        property.presentation.orderedAccess = QEL_TRUE;
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *owner = bench.writer(1);
        ASSERT_NE(nullptr, owner);
        COMMENDReceivedSample first = bench.data(1, 1);
        ASSERT_TRUE(CollatorModelCoherent_receive(bench, owner, first, 1, c.ownerStrength).result);
        int32_t taken = 0;
        if (c.ownerSampleTaken) {
            bench.takeAll(nullptr, &taken);
            ASSERT_EQ(1, taken);
        }
        const std::vector<int64_t> before = CollatorModelCoherentOwnership_shown(bench);

        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(2);
        ASSERT_NE(nullptr, writer);
        int32_t lost = 0;
        int64_t sn = 1;
        for (size_t i = 0; i < c.keys.size(); ++i, ++sn) {
            COMMENDReceivedSample received = bench.data((uint8_t)c.keys[i], sn);
            CollatorModelCoherent_inSet(bench, received, 1);
            const CollatorReceiveBench::Result out =
                CollatorModelCoherent_receive(bench, writer, received, sn, c.strengths[i]);
            ASSERT_TRUE(out.result);
            lost += out.lostCount;
        }
        COMMENDReceivedSample closing = bench.data(3, sn);
        const CollatorReceiveBench::Result out = CollatorModelCoherent_receive(bench, writer, closing, sn, 5);
        lost += out.lostCount;
        EXPECT_EQ(0, out.rejectedCount);
        EXPECT_EQ(c.lost, lost);
        std::vector<int64_t> expected = before;
        expected.insert(expected.end(), c.shownBefore.begin(), c.shownBefore.end());
        EXPECT_EQ(expected, CollatorModelCoherentOwnership_shown(bench));

        bench.takeAll(nullptr, &taken);
        PRESCstReaderCollatorCommitCounts counts;
        memset(&counts, 0, sizeof(counts));
        uint32_t mask = 0;
        PRESCstReaderCollator_retryCommittal(bench.collator, &counts, &now, &now, &mask, bench.changes);
        EXPECT_EQ(0, counts.rejectedCount);
        EXPECT_EQ(c.shownAfter, CollatorModelCoherentOwnership_shown(bench));
        EXPECT_EQ(0, writer->queuedSampleCount);
        bench.takeAll(nullptr, &taken);
    }
}
