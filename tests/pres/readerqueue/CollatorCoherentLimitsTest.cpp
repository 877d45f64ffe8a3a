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
