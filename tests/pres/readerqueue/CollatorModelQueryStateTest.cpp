#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorReceiveFixture.h"

/*
 * Found by the lifecycle model run: a query condition's trigger state must
 * follow its samples' instance when the instance changes state (disposed,
 * without writers, read and no longer new), and the sample without data that
 * shows an instance losing its writers must pass the condition as a dispose's
 * does. Over samples that all pass, the condition's state mask is the read
 * condition's.
 */
namespace {

/* Passes samples of odd keys. */
QELBool CollatorModelQueryState_oddKey(void *, void *, void *, const void *sample, const PRESCstReaderCollatorEntry *)
{
    return (static_cast<const unsigned char *>(sample)[0] & 1) != 0 ? QEL_TRUE : QEL_FALSE;
}

} // namespace

TEST(PRESCstReaderCollatorModelQueryState, TheQueryConditionFollowsItsInstancesStateChanges)
{
    enum Step { Dispose, Unregister, Read, RemoveWriter };
    const struct {
        const char *name;
        uint8_t key;
        Step step;
        uint32_t queryMask; /* after the step */
    } cases[] = {
        /* bit 1 + 2 (view - 1) + 4 (instance state / 2), plus one when not read */
        {"dispose", 1, Dispose, 1u << 5},
        {"unregister", 1, Unregister, 1u << 9},
        {"read", 1, Read, 1u << 2},
        {"writer removed, only its not-alive sample passes", 2, RemoveWriter, 1u << 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
        property.maxQueryConditionFilters = 1;
        property.remoteWriterPerInstanceAllocation.maximal = -1;
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        ASSERT_TRUE(CollatorFixture_setSlotZeroFilter(bench.collator, CollatorModelQueryState_oddKey));
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        ASSERT_TRUE(bench.receive(writer, bench.data(c.key, 1)).result);
        if (c.step == Dispose || c.step == Unregister) {
            ASSERT_TRUE(bench.receive(writer, bench.statusChange(c.key, 2, c.step == Dispose ? 2 : 1)).result);
        } else if (c.step == Read) {
            void **data = nullptr;
            PRESReaderQueueSampleInfo **infos = nullptr;
            int32_t dataCount = 0;
            int32_t infoCount = 0;
            uint32_t mask = 0;
            ASSERT_TRUE(PRESCstReaderCollator_read(bench.collator, nullptr, &data, &dataCount, &infos, &infoCount,
                                                   nullptr, -1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, -1, nullptr,
                                                   &mask, bench.changes));
            ASSERT_EQ(1, infoCount);
            PRESCstReaderCollator_finish(bench.collator, data, dataCount, infos, infoCount, &mask, nullptr);
            void **infoArray = reinterpret_cast<void **>(infos);
            PRESCstReaderCollator_returnSampleArrays(bench.collator, &infoArray, &data);
        } else {
            const QELNtpTime now = {10, 0};
            uint32_t mask = 0;
            PRESCstReaderCollator_returnRemoteWriterQueue(bench.collator, writer, &mask, bench.changes, &now, &now,
                                                          QEL_TRUE);
        }
        uint32_t masks[33];
        PRESCstReaderCollator_getQueryConditionStateMasks(bench.collator, masks);
        EXPECT_EQ(c.queryMask, masks[1]);
        if (c.key % 2 == 1) {
            EXPECT_EQ(bench.collator->readStateMask, masks[1]);
        }
        int32_t taken = 0;
        bench.takeAll(nullptr, &taken);
        PRESCstReaderCollator_getQueryConditionStateMasks(bench.collator, masks);
        EXPECT_EQ(0u, masks[1]);
        EXPECT_EQ(0u, bench.collator->readStateMask);
    }
}
