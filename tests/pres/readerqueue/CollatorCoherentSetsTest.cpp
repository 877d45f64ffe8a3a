#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "pres/readerqueue/CollatorModelCoherentFixture.h"

/* A reliable reader of the given history kind (0 keep last, 1 keep all) whose samples come in topic-wide sets. */
static PRESCstReaderCollatorProperty CoherentSets_property(int32_t historyKind)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    property.history.kind = historyKind;
    property.presentation.coherentAccess = QEL_TRUE;
    property.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
    return property;
}

/*
 * A reliable writer's coherent set that reaches a limit while it is still open can never be completed (the sample
 * that would close it finds no room), whether the limit is the writer's or the whole queue's: the set is counted lost
 * and what the writer sends after it is read, instead of the set holding the writer's stream for ever.
 */
TEST(PRESCstReaderCollatorCoherentSets, AnOpenSetThatFillsALimitIsLostAndTheStreamGoesOn)
{
    const struct {
        const char *name;
        int32_t maxSamples;
        int32_t maxSamplesPerRemoteWriter;
        int32_t historyKind; /* 0 keep last, 1 keep all */
    } cases[] = {
        {"the writer's limit", -1, 3, 1},
        {"the queue's limit, keep all", 3, -1, 1},
        {"the queue's limit, keep last", 3, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property = CoherentSets_property(c.historyKind);
        property.history.depth = 1;
        property.sampleAllocation.maximal = c.maxSamples;
        property.maxSamplesPerRemoteWriter = c.maxSamplesPerRemoteWriter;
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        ASSERT_NE(nullptr, writer);
        /* 1 to 5 are one set over three keys, 6 and 7 in none. */
        int32_t lost = 0;
        int32_t lostReason = 0;
        for (int64_t sn = 1; sn <= 7; ++sn) {
            COMMENDReceivedSample received = bench.data((uint8_t)(sn % 3 + 1), sn);
            received.writerGuid = writer->writerGuid;
            if (sn <= 5) {
                CollatorModelCoherent_inSet(bench, received, 1);
            }
            const CollatorReceiveBench::Result r = bench.receive(writer, received, sn);
            EXPECT_TRUE(r.result) << "sample " << sn;
            lost += r.lostCount;
            if (r.lostCount > 0) {
                lostReason = r.lostReason;
            }
        }
        EXPECT_EQ(5, lost);
        EXPECT_EQ(PRES_CST_READER_COLLATOR_LOST_INCOMPLETE_COHERENT_SET, lostReason);
        EXPECT_EQ((std::vector<int>{1, 2}), bench.polledKeys()) << "the keys of 6 and 7";
        EXPECT_EQ(0, writer->queuedSampleCount);
        EXPECT_EQ(8, REDASequenceNumber_toInt64(&writer->firstRelevantSn));
    }
}

/*
 * A set with a member that admission would refuse (no instance can be had for it, or its instance has no room for
 * another writer) cannot be read whole: admission would drop that member and show the rest as the set. The set is
 * lost whole instead, as one that can never fit its instances' sample limit is, and the writer's samples after it
 * are read.
 */
TEST(PRESCstReaderCollatorCoherentSets, ASetWithAMemberAdmissionWouldRefuseIsLostWhole)
{
    const struct {
        const char *name;
        int32_t historyKind;        /* 0 keep last, 1 keep all */
        int32_t maxInstances;       /* -1 unlimited */
        int32_t writersPerInstance; /* -1 unlimited */
        std::vector<int> before;    /* keys of samples in no set, read before the set */
        bool beforeFromOther;       /* those written by another writer */
        std::vector<int> set;
        int after; /* the key of the sample after the set, in an instance the writer can join */
    } cases[] = {
        {"keep all, the set needs more instances than the reader has", 1, 2, -1, {}, false, {1, 2, 3}, 1},
        {"keep last, the set needs more instances than the reader has", 0, 2, -1, {}, false, {1, 2, 3}, 1},
        {"keep all, earlier instances took the reader's room", 1, 2, -1, {1, 2}, false, {3, 1}, 2},
        {"keep all, another writer holds an instance's only writer place", 1, -1, 1, {1}, true, {2, 1}, 2},
        {"keep last, another writer holds an instance's only writer place", 0, -1, 1, {1}, true, {2, 1}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property = CoherentSets_property(c.historyKind);
        property.history.depth = 1;
        property.instanceAllocation.maximal = c.maxInstances;
        property.remoteWriterPerInstanceAllocation.maximal = c.writersPerInstance;
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        PRESCstReaderCollatorRemoteWriterQueue *other = bench.writer(2);
        ASSERT_TRUE(writer != nullptr && other != nullptr);
        int64_t sn = 1;
        int64_t otherSn = 1;
        const auto send = [&](PRESCstReaderCollatorRemoteWriterQueue *from, int64_t &next, int key, int64_t set) {
            COMMENDReceivedSample received = bench.data((uint8_t)key, next);
            received.writerGuid = from->writerGuid;
            if (set != 0) {
                CollatorModelCoherent_inSet(bench, received, set);
            }
            const CollatorReceiveBench::Result r = bench.receive(from, received, next);
            EXPECT_TRUE(r.result) << "sample " << next;
            ++next;
            return r;
        };
        for (int key : c.before) {
            send(c.beforeFromOther ? other : writer, c.beforeFromOther ? otherSn : sn, key, 0);
        }
        EXPECT_EQ((int32_t)c.before.size(), bench.takeAll());
        const int64_t set = sn;
        for (int key : c.set) {
            send(writer, sn, key, set);
        }
        const CollatorReceiveBench::Result after = send(writer, sn, c.after, 0);
        EXPECT_EQ((int32_t)c.set.size(), after.lostCount);
        EXPECT_EQ(PRES_CST_READER_COLLATOR_LOST_UNFIT_COHERENT_SET, after.lostReason);
        EXPECT_EQ((std::vector<int>{c.after}), bench.polledKeys()) << "only the sample after the set";
        EXPECT_EQ(0, writer->queuedSampleCount);
        EXPECT_EQ(sn, REDASequenceNumber_toInt64(&writer->firstRelevantSn));
    }
}

/*
 * A loss the writer declares (its first available number passed what this reader missed) cuts only the sets a lost
 * number can belong to: a set is numbered by its first sample, so a number lost below a set is none of it. A set
 * received whole behind the hole, or still arriving there, is read; a set the hole is in, or that a hole follows
 * (the hole may be its last sample), is lost.
 */
TEST(PRESCstReaderCollatorCoherentSets, ALossCutsOnlyTheSetsALostNumberCanBelongTo)
{
    const struct {
        const char *name;
        std::vector<std::pair<int64_t, int64_t>> received; /* {number, set (0: none)} in order of arrival */
        int64_t lostBelow;                                 /* the writer's first available number */
        std::vector<std::pair<int64_t, int64_t>> later;    /* received after the loss */
        int32_t lost;
        std::vector<int> read; /* the keys (the numbers) read, in order */
    } cases[] = {
        {"a set received whole behind the hole", {{1, 1}, {3, 3}, {4, 3}, {5, 0}}, 5, {}, 1, {3, 4, 5}},
        {"a set still arriving behind the hole", {{1, 1}, {3, 3}}, 4, {{4, 3}, {5, 0}}, 1, {3, 4, 5}},
        {"the hole inside a set", {{1, 1}, {3, 1}, {4, 0}}, 3, {}, 2, {4}},
        {"the hole right after a set", {{1, 1}, {2, 1}, {4, 0}}, 4, {}, 2, {4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property = CoherentSets_property(1);
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        ASSERT_NE(nullptr, writer);
        const QELNtpTime now = {10, 0};
        int64_t lead = 1; /* the protocol's lowest number neither received nor given up */
        std::set<int64_t> arrived;
        int32_t lost = 0;
        const auto arrive = [&](int64_t sn, int64_t set) {
            COMMENDReceivedSample received = bench.data((uint8_t)sn, sn);
            received.writerGuid = writer->writerGuid;
            if (set != 0) {
                CollatorModelCoherent_inSet(bench, received, set);
            }
            arrived.insert(sn);
            const int64_t first = lead;
            while (arrived.count(lead) != 0) {
                ++lead;
            }
            const CollatorReceiveBench::Result r = bench.receiveBetween(writer, received, first, lead, 0, now);
            EXPECT_TRUE(r.result) << "sample " << sn;
            lost += r.lostCount;
        };
        for (const auto &r : c.received) {
            arrive(r.first, r.second);
        }
        PRESCstReaderCollatorCommitCounts counts;
        memset(&counts, 0, sizeof(counts));
        uint32_t mask = 0;
        const REDASequenceNumber below = REDASequenceNumber_fromInt64(c.lostBelow);
        PRESCstReaderCollator_lostData(bench.collator, &counts, writer, &below, -1, &now, &now, &mask, bench.changes);
        lost += counts.lostCount;
        lead = std::max(lead, c.lostBelow);
        while (arrived.count(lead) != 0) {
            ++lead;
        }
        const REDASequenceNumber leadSn = REDASequenceNumber_fromInt64(lead);
        memset(&counts, 0, sizeof(counts));
        PRESCstReaderCollator_commitData(bench.collator, &counts, writer, &leadSn, -1, &now, &now, &mask,
                                         bench.changes);
        lost += counts.lostCount;
        for (const auto &r : c.later) {
            arrive(r.first, r.second);
        }
        EXPECT_EQ(c.lost, lost);
        EXPECT_EQ(c.read, bench.polledKeys());
        EXPECT_EQ(0, writer->queuedSampleCount);
    }
}

/*
 * A complete set that waits for room in its instance asks the reader for a retry, as a sample refused for that room
 * does: the reader retries once the application has taken samples (it walks the writers that asked, as its
 * retry-commit event does), and the set is read then, not only when the writer happens to send again. A retry that
 * still finds no room asks again.
 */
TEST(PRESCstReaderCollatorCoherentSets, ASetWaitingForRoomInItsInstanceIsReadOnTheRetryAfterATake)
{
    PRESCstReaderCollatorProperty property = CoherentSets_property(1);
    property.maxSamplesPerInstance = 2;
    property.remoteWriterPerInstanceAllocation.maximal = -1;
    CollatorReceiveBench bench(property);
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    ASSERT_NE(nullptr, writer);
    const QELNtpTime now = {10, 0};
    /* 1 and 2 fill key 1; the set of 3 and 4 (key 1) is complete once 5 (key 2) follows, and waits for room. */
    const std::pair<int, int64_t> sent[] = {{1, 0}, {1, 0}, {1, 3}, {1, 3}, {2, 0}};
    int64_t sn = 1;
    for (const auto &s : sent) {
        COMMENDReceivedSample received = bench.data((uint8_t)s.first, sn);
        received.writerGuid = writer->writerGuid;
        if (s.second != 0) {
            CollatorModelCoherent_inSet(bench, received, s.second);
        }
        ASSERT_TRUE(bench.receive(writer, received, sn).result) << "sample " << sn;
        ++sn;
    }
    ASSERT_EQ(3, writer->queuedSampleCount) << "the set and what follows it wait";
    const auto retry = [&]() {
        if (!PRESCstReaderCollator_isCommitRetryPending(bench.collator) ||
            !PRESCstReaderCollator_isRemoteWriterQueueCommitRetryPending(writer)) {
            return false;
        }
        PRESCstReaderCollator_clearCommitRetryPending(bench.collator);
        PRESCstReaderCollator_clearRemoteWriterQueueCommitRetryPending(writer);
        PRESCstReaderCollatorCommitCounts counts;
        memset(&counts, 0, sizeof(counts));
        uint32_t mask = 0;
        const REDASequenceNumber unknown = {-1, 0xFFFFFFFFu};
        PRESCstReaderCollator_commitData(bench.collator, &counts, writer, &unknown, -1, &now, &now, &mask,
                                         bench.changes);
        EXPECT_EQ(0, counts.lostCount);
        return true;
    };
    /* One sample taken leaves room for one: the set of two still waits, and asks again. */
    void **data = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t dataCount = 0;
    int32_t infoCount = 0;
    uint32_t mask = 0;
    ASSERT_TRUE(PRESCstReaderCollator_take(bench.collator, nullptr, &data, &dataCount, &infos, &infoCount, nullptr, 1,
                                           0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, -1, nullptr, &mask, bench.changes));
    ASSERT_EQ(1, dataCount);
    PRESCstReaderCollator_finish(bench.collator, data, dataCount, infos, infoCount, &mask, nullptr);
    void **infoArray = reinterpret_cast<void **>(infos);
    PRESCstReaderCollator_returnSampleArrays(bench.collator, &infoArray, &data);
    EXPECT_TRUE(retry()) << "the waiting set asked for a retry";
    EXPECT_EQ(3, writer->queuedSampleCount);
    /* The other one taken: the retry reads the set and what followed it. */
    EXPECT_EQ(1, bench.takeAll());
    EXPECT_TRUE(retry()) << "a retry that found no room asks again";
    EXPECT_EQ(0, writer->queuedSampleCount);
    EXPECT_EQ((std::vector<int>{1, 1, 2}), bench.polledKeys());
    EXPECT_FALSE(PRESCstReaderCollator_isRemoteWriterQueueCommitRetryPending(writer));
}

/*
 * A new writer's stream may begin inside a set: the numbers before the first one the writer offers this reader are
 * none of its. A set begun there can never be read whole, whether the writer's first heartbeat (which tells where its
 * stream begins) or the set's sample comes first; before, a sample that came first was shown with the rest of its
 * set missing. A set that begins where the stream does is read.
 */
TEST(PRESCstReaderCollatorCoherentSets, ASetBegunBeforeANewWritersStreamIsNeverReadWhicheverArrivesFirst)
{
    const struct {
        const char *name;
        bool sampleFirst;
        int64_t set; /* the set of the stream's first sample, 12 */
        std::vector<int> read;
    } cases[] = {
        {"the heartbeat first, the set begun before", false, 10, {2}},
        {"the sample first, the set begun before", true, 10, {2}},
        {"the sample first, the set begun with the stream", true, 12, {1, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property = CoherentSets_property(1);
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        ASSERT_NE(nullptr, writer);
        const QELNtpTime now = {10, 0};
        COMMENDReceivedSample first = bench.data(1, 12);
        first.writerGuid = writer->writerGuid;
        CollatorModelCoherent_inSet(bench, first, c.set);
        /* The first heartbeat says the stream begins at 12: the protocol commits up to where it stands. */
        const auto heartbeat = [&](int64_t lead) {
            PRESCstReaderCollatorCommitCounts counts;
            memset(&counts, 0, sizeof(counts));
            uint32_t mask = 0;
            const REDASequenceNumber sn = REDASequenceNumber_fromInt64(lead);
            PRESCstReaderCollator_commitData(bench.collator, &counts, writer, &sn, -1, &now, &now, &mask,
                                             bench.changes);
        };
        if (c.sampleFirst) {
            /* Before the heartbeat the protocol still waits for 1. */
            EXPECT_TRUE(bench.receiveBetween(writer, first, 1, 1, 0, now).result);
            heartbeat(13);
        } else {
            heartbeat(12);
            EXPECT_TRUE(bench.receiveBetween(writer, first, 12, 13, 0, now).result);
        }
        COMMENDReceivedSample next = bench.data(2, 13);
        next.writerGuid = writer->writerGuid;
        EXPECT_TRUE(bench.receiveBetween(writer, next, 13, 14, 0, now).result);
        EXPECT_EQ(c.read, bench.polledKeys());
        EXPECT_EQ(0, writer->queuedSampleCount);
    }
}

/*
 * A set member from a batch carries several samples of its instance, each taking a place there: the set is judged
 * against the per-instance limit with all of them. A set whose batch does not fit yet waits whole for room; one whose
 * batch can never fit is lost whole. Neither shows its other members alone. Under a minimum separation only the
 * batch's first sample is kept, and only it counts.
 */
TEST(PRESCstReaderCollatorCoherentSets, ABatchInASetCountsEachOfItsSamplesAgainstTheInstanceLimit)
{
    const struct {
        const char *name;
        bool otherHoldsKeyOne;  /* another writer's sample of key 1 is held before the set */
        int batchSamples;       /* of key 1, after the set's sample of key 2 */
        bool separated;         /* a minimum separation: admission keeps a batch's first sample only */
        std::vector<int> shown; /* first keys of the polled entries once the set is complete */
        int32_t readable;       /* samples in them */
        int32_t lost;           /* by then */
        std::vector<int> later; /* after everything shown is taken and the reader retries */
    } cases[] = {
        {"fits once the held sample is taken", true, 2, false, {1}, 1, 0, {2, 1, 3}},
        {"never fits", false, 3, false, {3}, 1, 4, {}},
        {"one kept of a batch that would never fit", false, 3, true, {2, 1, 3}, 3, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property = CoherentSets_property(1);
        property.maxSamplesPerInstance = 2;
        if (c.separated) {
            property.minimumSeparation = QELNtpTime{1, 0};
        }
        property.remoteWriterPerInstanceAllocation.maximal = -1;
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        PRESCstReaderCollatorRemoteWriterQueue *other = bench.writer(2);
        ASSERT_NE(nullptr, writer);
        ASSERT_NE(nullptr, other);
        const QELNtpTime now = {10, 0};
        if (c.otherHoldsKeyOne) {
            COMMENDReceivedSample held = bench.data(1, 1);
            held.writerGuid = other->writerGuid;
            ASSERT_TRUE(bench.receiveBetween(other, held, 1, 2, 0, now).result);
        }
        int32_t lost = 0;
        COMMENDReceivedSample member = bench.data(2, 1);
        member.writerGuid = writer->writerGuid;
        CollatorModelCoherent_inSet(bench, member, 1);
        lost += bench.receiveBetween(writer, member, 1, 2, 0, now).lostCount;
        CollatorReceiveBatch batch(std::vector<uint8_t>((size_t)c.batchSamples, 1));
        COMMENDReceivedSample samples = batch.received(2, c.batchSamples);
        samples.writerGuid = writer->writerGuid;
        CollatorModelCoherent_inSet(bench, samples, 1);
        const int64_t after = 2 + c.batchSamples;
        lost += bench.receiveBetween(writer, samples, 2, after, 0, now).lostCount;
        /* A sample in no set closes the set. */
        COMMENDReceivedSample closing = bench.data(3, after);
        closing.writerGuid = writer->writerGuid;
        lost += bench.receiveBetween(writer, closing, after, after + 1, 0, now).lostCount;
        EXPECT_EQ(c.shown, bench.polledKeys());
        EXPECT_EQ(c.readable, bench.collator->entrySampleCount);
        EXPECT_EQ(c.lost, lost);

        bench.takeAll();
        PRESCstReaderCollatorCommitCounts counts;
        uint32_t mask = 0;
        PRESCstReaderCollator_retryCommittal(bench.collator, &counts, &now, &now, &mask, bench.changes);
        EXPECT_EQ(c.later, bench.polledKeys());
        EXPECT_EQ(0, writer->queuedSampleCount);
    }
}
