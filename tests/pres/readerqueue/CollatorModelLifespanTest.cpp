#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorReceiveFixture.h"
#include "support/ManualClock.h"

/*
 * Found by the lifecycle model run: a writer announcing a new lifespan sets
 * its samples' ends anew, but a sample of an instance that is disposed or has
 * no writers must still go at the instance's autopurge, when that comes first.
 */
TEST(PRESCstReaderCollatorModelLifespan, ANewLifespanKeepsTheAutopurgeOfANotAliveInstance)
{
    const struct {
        const char *name;
        int32_t change; /* 1 unregister, 2 dispose */
    } cases[] = {
        {"disposed", 2},
        {"no writers", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
        property.remoteWriterPerInstanceAllocation.maximal = -1;
        property.autopurgeDisposedSamplesDelay = QELNtpTime{2, 0};
        property.autopurgeNoWriterSamplesDelay = QELNtpTime{2, 0};
        ManualClock clock(10, 0); /* before the bench: the collator reads it until the bench is gone */
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        bench.collator->participantClock = &clock.parent;
        MIGRtpsGuid guid = VirtualWriterFixture_guid(1, 0xEEu);
        MIGRtpsGuid virtualGuid;
        memset(&virtualGuid, 0, sizeof(virtualGuid));
        const QELNtpTime lifespan = {10, 0};
        PRESCstReaderCollatorEntityName name = {"writer", nullptr};
        REDASequenceNumber first;
        int32_t reason = 0;
        PRESCstReaderCollatorRemoteWriterQueue *writer = PRESCstReaderCollator_getRemoteWriterQueue(
            bench.collator, &reason, &first, &guid, &virtualGuid, nullptr, &lifespan, 0, 0, &name,
            PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, nullptr, QEL_FALSE, 0, QEL_FALSE);
        ASSERT_NE(nullptr, writer);
        /* At 10 s (the bench's time): a sample, then the instance ends; its samples go at 12 s. */
        COMMENDReceivedSample data = bench.data(1, 1);
        data.writerGuid = guid;
        ASSERT_TRUE(bench.receive(writer, data).result);
        COMMENDReceivedSample end = bench.statusChange(1, 2, c.change);
        end.writerGuid = guid;
        ASSERT_TRUE(bench.receive(writer, end).result);
        ASSERT_EQ(1, bench.collator->cachedSampleCount);

        const QELNtpTime longer = {50, 0};
        const QELNtpTime now = {10, 0};
        uint32_t filter[4];
        memcpy(filter, &guid, sizeof(filter));
        uint32_t mask = 0;
        PRESCstReaderCollator_setRemoteWriterLifespan(bench.collator, writer, filter, &longer, &now, &mask,
                                                      bench.changes);
        const QELNtpTime early = {11, 0};
        PRESCstReaderCollator_pruneAndUpdate(bench.collator, &early, 0, QEL_FALSE, nullptr, 0, nullptr, QEL_FALSE,
                                             &mask, bench.changes);
        EXPECT_EQ(1, bench.collator->cachedSampleCount);
        const QELNtpTime purge = {12, 0};
        PRESCstReaderCollator_pruneAndUpdate(bench.collator, &purge, 0, QEL_FALSE, nullptr, 0, nullptr, QEL_FALSE,
                                             &mask, bench.changes);
        EXPECT_EQ(0, bench.collator->cachedSampleCount);
        EXPECT_EQ(nullptr, bench.collator->entryListHead);
    }
}
