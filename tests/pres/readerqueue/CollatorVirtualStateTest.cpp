/*
 * A keyed reader that waits for availability hands every committed entry to its virtual writer queue: without a
 * virtual writer list and a virtual reader the queue would discard them all, and the reader would never take a
 * sample. The collator makes both when its creator gave none.
 */
#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorReceiveFixture.h"

namespace {

struct VirtualStateCase {
    const char *name;
    int32_t accessScope;
    int32_t acknowledgmentKind;
};

TEST(PRESCstReaderCollatorVirtualState, AnAvailabilityReaderWithoutAGivenListTakesWhatItsWriterWrote)
{
    const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    const VirtualStateCase cases[] = {
        {"topic", PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, 0},
        {"group", PRES_READER_QUEUE_ACCESS_SCOPE_GROUP, 0},
        {"highest offered", PRES_READER_QUEUE_ACCESS_SCOPE_HIGHEST_OFFERED, 0},
        {"group, application acknowledgement", PRES_READER_QUEUE_ACCESS_SCOPE_GROUP, 1},
    };
    for (const VirtualStateCase &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.presentation.accessScope = c.accessScope;
        property.reliability.acknowledgmentKind = c.acknowledgmentKind;
        property.virtualWriterMode = 2;
        /* What a subscriber of GROUP access waits by default. */
        property.availability.dataAvailabilityWaitingTime = infinite;
        property.availability.endpointAvailabilityWaitingTime = infinite;
        PRESReaderQueueVirtualWriterList *list = nullptr;
        {
            CollatorReceiveBench bench(property);
            ASSERT_NE(bench.collator, nullptr);
            ASSERT_TRUE(PRESCstReaderCollator_createVirtualState(bench.collator, nullptr));
            list = PRESCstReaderCollator_getVirtualWriterList(bench.collator);
            /* From GROUP access on the subscriber takes the list, to share and to delete: it outlives the reader. */
            if (c.accessScope >= PRES_READER_QUEUE_ACCESS_SCOPE_GROUP) {
                EXPECT_EQ(PRESCstReaderCollator_handOverVirtualWriterList(bench.collator), list);
            }
            ASSERT_NE(list, nullptr);
            ASSERT_NE(bench.collator->virtualReader, nullptr);
            /* The reliability window of a new writer starts after what the reader has: nothing yet. */
            const MIGRtpsGuid guid = VirtualWriterFixture_guid(1, 0xEEu);
            const QELNtpTime lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
            const PRESCstReaderCollatorEntityName name = {"writer", nullptr};
            REDASequenceNumber last = {7, 7};
            int32_t reason = 0;
            PRESCstReaderCollatorRemoteWriterQueue *writer = PRESCstReaderCollator_getRemoteWriterQueue(
                bench.collator, &reason, &last, &guid, nullptr, nullptr, &lifespan, 0, 0, &name,
                PRES_READER_QUEUE_RELIABILITY_RELIABLE, nullptr, QEL_FALSE, 0, QEL_FALSE);
            ASSERT_NE(writer, nullptr);
            const REDASequenceNumber expected =
                c.acknowledgmentKind > 0 ? REDASequenceNumber{-1, 0xFFFFFFFFu} : REDASequenceNumber{0, 0};
            EXPECT_EQ(REDASequenceNumber_compare(&last, &expected), 0) << last.high << "." << last.low;
            for (int64_t sn = 1; sn <= 3; ++sn) {
                const CollatorReceiveBench::Result out = bench.receive(writer, bench.data((uint8_t)sn, sn), sn);
                EXPECT_TRUE(out.result);
                EXPECT_TRUE(out.dataAvailable) << "sn " << sn;
                EXPECT_EQ(out.lostCount, 0);
                EXPECT_EQ(out.rejectedCount, 0);
            }
            EXPECT_EQ(bench.takeAll(), 3);
            /* A second writer of the same stream starts after the three the reader has. */
            const MIGRtpsGuid redundant = VirtualWriterFixture_guid(2, 0xEEu);
            ASSERT_NE(PRESCstReaderCollator_getRemoteWriterQueue(
                          bench.collator, &reason, &last, &redundant, &guid, nullptr, &lifespan, 0, 0, &name,
                          PRES_READER_QUEUE_RELIABILITY_RELIABLE, nullptr, QEL_FALSE, 0, QEL_FALSE),
                      nullptr);
            const REDASequenceNumber had =
                c.acknowledgmentKind > 0 ? REDASequenceNumber{-1, 0xFFFFFFFFu} : REDASequenceNumber{0, 3};
            EXPECT_EQ(REDASequenceNumber_compare(&last, &had), 0) << last.high << "." << last.low;
            /* Asking again changes nothing: the same list, the same virtual reader. */
            void *reader = bench.collator->virtualReader;
            ASSERT_TRUE(PRESCstReaderCollator_createVirtualState(bench.collator, nullptr));
            EXPECT_EQ(PRESCstReaderCollator_getVirtualWriterList(bench.collator), list);
            EXPECT_EQ(bench.collator->virtualReader, reader);
        }
        /* What the subscriber took, the subscriber deletes. */
        if (c.accessScope >= PRES_READER_QUEUE_ACCESS_SCOPE_GROUP) {
            PRESReaderQueueVirtualWriterList_delete(list);
        }
    }
}

} // namespace
