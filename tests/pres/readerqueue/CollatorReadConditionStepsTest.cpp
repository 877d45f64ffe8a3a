#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorReceiveFixture.h"

/*
 * The read condition's state mask and a query condition's (passing every sample) over one keep-last instance, step
 * by step: a read of some of its samples, a replacement of the read one, a read of the rest, a take of one, a dispose
 * and a take of all. Both masks must name exactly the states of the samples left.
 */
namespace {

QELBool CollatorReadConditionSteps_all(void *, void *, void *, const void *, const PRESCstReaderCollatorEntry *)
{
    return QEL_TRUE;
}

/* Bit s + 2v + 4i: s 0 read / 1 not read, v 0 new / 1 not new, i 0 alive / 1 disposed / 2 no writers. */
constexpr uint32_t bit(int notRead, int notNew, int instance)
{
    return 1u << (notRead + 2 * notNew + 4 * instance);
}

int32_t readOrTake(CollatorReceiveBench &bench, bool take, int32_t max)
{
    void **data = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t dataCount = 0;
    int32_t infoCount = 0;
    uint32_t mask = 0;
    const auto call = take ? PRESCstReaderCollator_take : PRESCstReaderCollator_read;
    EXPECT_TRUE(call(bench.collator, nullptr, &data, &dataCount, &infos, &infoCount, nullptr, max, 0xFFFFFFFFu,
                     0xFFFFFFFFu, 0xFFFFFFFFu, -1, nullptr, &mask, bench.changes));
    PRESCstReaderCollator_finish(bench.collator, data, dataCount, infos, infoCount, &mask, nullptr);
    void **infoArray = reinterpret_cast<void **>(infos);
    PRESCstReaderCollator_returnSampleArrays(bench.collator, &infoArray, &data);
    return infoCount;
}

} // namespace

TEST(PRESCstReaderCollatorReadConditionSteps, BothMasksNameTheStatesOfTheSamplesLeftAfterEachStep)
{
    enum Kind { Receive, Read, Take, Dispose };
    const struct {
        const char *name;
        Kind kind;
        int32_t count; /* the sample number received, or the most read or taken (-1 all) */
        int32_t placed;
        uint32_t mask;
    } steps[] = {
        {"two samples arrive", Receive, 1, 0, bit(1, 0, 0)},
        {"", Receive, 2, 0, bit(1, 0, 0)},
        {"one of them read", Read, 1, 1, bit(0, 1, 0) | bit(1, 1, 0)},
        {"the read one replaced", Receive, 3, 0, bit(1, 1, 0)},
        {"the rest read", Read, -1, 2, bit(0, 1, 0)},
        {"one taken", Take, 1, 1, bit(0, 1, 0)},
        {"disposed", Dispose, 4, 0, bit(0, 1, 1) | bit(1, 1, 1)},
        {"all taken", Take, -1, 2, 0u},
    };
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
    property.history.kind = PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST;
    property.history.depth = 2;
    property.maxQueryConditionFilters = 1;
    property.remoteWriterPerInstanceAllocation.maximal = -1;
    CollatorReceiveBench bench(property);
    ASSERT_NE(nullptr, bench.collator);
    ASSERT_TRUE(CollatorFixture_setSlotZeroFilter(bench.collator, CollatorReadConditionSteps_all));
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    for (const auto &step : steps) {
        SCOPED_TRACE(::testing::Message() << step.name << " " << step.count);
        switch (step.kind) {
        case Receive:
            ASSERT_TRUE(bench.receive(writer, bench.data(1, step.count)).result);
            break;
        case Dispose:
            ASSERT_TRUE(bench.receive(writer, bench.statusChange(1, step.count, 2)).result);
            break;
        case Read:
        case Take:
            EXPECT_EQ(step.placed, readOrTake(bench, step.kind == Take, step.count));
            break;
        }
        uint32_t masks[33];
        PRESCstReaderCollator_getQueryConditionStateMasks(bench.collator, masks);
        EXPECT_EQ(step.mask, bench.collator->readStateMask) << std::hex;
        EXPECT_EQ(step.mask, masks[1]) << std::hex;
    }
}
