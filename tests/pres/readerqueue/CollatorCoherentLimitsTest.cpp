#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorModelCoherentFixture.h"

/*
 * A reliable writer's coherent set that reaches a limit while it is still open can never be completed (the sample
 * that would close it finds no room), whether the limit is the writer's or the whole queue's: the set is counted lost
 * and what the writer sends after it is read, instead of the set holding the writer's stream for ever.
 */
TEST(PRESCstReaderCollatorCoherentLimits, AnOpenSetThatFillsALimitIsLostAndTheStreamGoesOn)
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
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
        property.history.kind = c.historyKind;
        property.history.depth = 1;
        property.sampleAllocation.maximal = c.maxSamples;
        property.maxSamplesPerRemoteWriter = c.maxSamplesPerRemoteWriter;
        property.presentation.coherentAccess = QEL_TRUE;
        property.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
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
 * A set with a member that can have no instance (the reader's instances are all taken) cannot be read whole:
 * admission would drop that member and show the rest as the set. The set is lost whole instead, as one that can never
 * fit its instances' sample limit is, and the writer's samples after it are read.
 */
TEST(PRESCstReaderCollatorCoherentLimits, ASetWithAMemberThatCanHaveNoInstanceIsLostWhole)
{
    const struct {
        const char *name;
        int32_t historyKind;     /* 0 keep last, 1 keep all */
        std::vector<int> before; /* keys of samples in no set, read before the set */
        std::vector<int> set;
        int after; /* the key of the sample after the set, in an instance the reader can have */
    } cases[] = {
        {"keep all, the set needs more instances than the reader has", 1, {}, {1, 2, 3}, 1},
        {"keep last, the set needs more instances than the reader has", 0, {}, {1, 2, 3}, 1},
        {"keep all, earlier instances took the reader's room", 1, {1, 2}, {3, 1}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
        property.history.kind = c.historyKind;
        property.history.depth = 1;
        property.instanceAllocation.maximal = 2;
        property.presentation.coherentAccess = QEL_TRUE;
        property.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        ASSERT_NE(nullptr, writer);
        int64_t sn = 1;
        const auto send = [&](int key, bool inSet) {
            COMMENDReceivedSample received = bench.data((uint8_t)key, sn);
            received.writerGuid = writer->writerGuid;
            if (inSet) {
                CollatorModelCoherent_inSet(bench, received, (int64_t)c.before.size() + 1);
            }
            const CollatorReceiveBench::Result r = bench.receive(writer, received, sn);
            EXPECT_TRUE(r.result) << "sample " << sn;
            ++sn;
            return r;
        };
        for (int key : c.before) {
            send(key, false);
        }
        EXPECT_EQ((int32_t)c.before.size(), bench.takeAll());
        for (int key : c.set) {
            send(key, true);
        }
        const CollatorReceiveBench::Result after = send(c.after, false);
        EXPECT_EQ((int32_t)c.set.size(), after.lostCount);
        EXPECT_EQ(PRES_CST_READER_COLLATOR_LOST_UNFIT_COHERENT_SET, after.lostReason);
        EXPECT_EQ((std::vector<int>{c.after}), bench.polledKeys()) << "only the sample after the set";
        EXPECT_EQ(0, writer->queuedSampleCount);
        EXPECT_EQ(sn, REDASequenceNumber_toInt64(&writer->firstRelevantSn));
    }
}
