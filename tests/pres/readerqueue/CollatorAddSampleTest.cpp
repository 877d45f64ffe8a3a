#include <gtest/gtest.h>

#include <vector>

#include "pres/readerqueue/CollatorAdmitFixture.h"

namespace {

QELBool CollatorAddSampleTest_copy(void *destination, const void *source, void *)
{
    memcpy(destination, source, 16);
    return QEL_TRUE;
}

/* Local samples of the fake type under one writer. */
struct CollatorAddSampleBench : CollatorAdmitBench {
    MIGRtpsGuid localWriter = VirtualWriterFixture_guid(5, 0xBBu);
    QELBool dataAvailable = QEL_FALSE;
    QELBool lost = QEL_FALSE;
    QELBool rejected = QEL_FALSE;
    int32_t lostReason = 0;
    int32_t rejectedReason = 0;
    PRESCstReaderCollatorKeyHash rejectedInstance = {};

    explicit CollatorAddSampleBench(const PRESCstReaderCollatorProperty &property) : CollatorAdmitBench(property) {}

    QELBool add(uint8_t key, int32_t kind, const QELNtpTime &now)
    {
        char sample[16] = {(char)key};
        const PRESCstReaderCollatorKeyHash keyHash = CollatorFixture_keyHash(key);
        uint32_t mask = 0;
        return PRESCstReaderCollator_addSample(collator, &dataAvailable, &lost, &lostReason, &rejected, &rejectedReason,
                                               &rejectedInstance, CollatorAddSampleTest_copy, sample, nullptr,
                                               &localWriter, &keyHash, nullptr, kind, &now, &now, &mask, changes,
                                               nullptr);
    }
};

const QELNtpTime CollatorAddSampleTest_now = {10, 0};

PRESCstReaderCollatorProperty CollatorAddSampleTest_property()
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.history.depth = 10;
    return property;
}

TEST(PRESCstReaderCollatorAddSample, AnUnregisterEndsTheInstanceAndTheNextDataRevivesIt)
{
    CollatorAddSampleBench bench(CollatorAddSampleTest_property());
    ASSERT_NE(nullptr, bench.collator);
    const QELNtpTime &now = CollatorAddSampleTest_now;
    ASSERT_TRUE(bench.add(1, PRES_CST_READER_COLLATOR_ADD_DATA, now));
    EXPECT_TRUE(bench.dataAvailable);
    PRESCstReaderCollatorInstanceEntry *instance = bench.instance(1);
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE, instance->instanceState);

    ASSERT_TRUE(bench.add(1, PRES_CST_READER_COLLATOR_ADD_UNREGISTER, now));
    EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS, instance->instanceState);
    EXPECT_EQ(bench.collator->entryListTail, instance->lastEntry);
    EXPECT_EQ(1, bench.collator->cachedSampleCount); /* the not-alive entry is not a sample */

    ASSERT_TRUE(bench.add(1, PRES_CST_READER_COLLATOR_ADD_DATA, now));
    EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE, instance->instanceState);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_VIEW_STATE_NEW, instance->viewState);
    EXPECT_EQ(1, instance->noWritersGenerationCount);
    EXPECT_EQ(nullptr, instance->lastEntry);
    EXPECT_EQ(2, bench.polledCount());
}

TEST(PRESCstReaderCollatorAddSample, ADisposeOfAnInstanceThatIsNotAliveChangesNothing)
{
    CollatorAddSampleBench bench(CollatorAddSampleTest_property());
    ASSERT_NE(nullptr, bench.collator);
    const QELNtpTime &now = CollatorAddSampleTest_now;
    ASSERT_TRUE(bench.add(1, PRES_CST_READER_COLLATOR_ADD_DATA, now));
    ASSERT_TRUE(bench.add(1, PRES_CST_READER_COLLATOR_ADD_DISPOSE, now));
    PRESCstReaderCollatorInstanceEntry *instance = bench.instance(1);
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED, instance->instanceState);
    const uint64_t epoch = bench.collator->changeEpoch;
    EXPECT_TRUE(bench.add(1, PRES_CST_READER_COLLATOR_ADD_DISPOSE, now));
    EXPECT_FALSE(bench.dataAvailable);
    EXPECT_EQ(epoch, bench.collator->changeEpoch);
    EXPECT_EQ(2, bench.polledCount());
    /* Of an instance never seen: nothing, and nothing kept of it. */
    EXPECT_TRUE(bench.add(2, PRES_CST_READER_COLLATOR_ADD_DISPOSE, now));
    EXPECT_EQ(nullptr, bench.instance(2));
}

TEST(PRESCstReaderCollatorAddSample, AFullQueueReplacesUnderKeepLastAndRejectsUnderKeepAll)
{
    for (int32_t historyKind : {0, 1}) {
        SCOPED_TRACE(historyKind);
        PRESCstReaderCollatorProperty property = CollatorAddSampleTest_property();
        property.history.kind = historyKind;
        property.sampleAllocation.maximal = 2;
        CollatorAddSampleBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        const QELNtpTime &now = CollatorAddSampleTest_now;
        ASSERT_TRUE(bench.add(1, PRES_CST_READER_COLLATOR_ADD_DATA, now));
        ASSERT_TRUE(bench.add(2, PRES_CST_READER_COLLATOR_ADD_DATA, now));
        const QELBool added = bench.add(1, PRES_CST_READER_COLLATOR_ADD_DATA, now);
        EXPECT_EQ(historyKind == 0, added != 0);
        EXPECT_EQ(historyKind != 0, bench.rejected != 0);
        if (historyKind != 0) {
            EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES, bench.rejectedReason);
            EXPECT_EQ(1, bench.rejectedInstance.value[0]);
        }
        EXPECT_EQ(2, bench.collator->cachedSampleCount);
        EXPECT_EQ(2, bench.polledCount());
    }
}

TEST(PRESCstReaderCollatorAddSample, KeepLastDepthOneKeepsOnlyTheNewestOfAnInstance)
{
    PRESCstReaderCollatorProperty property = CollatorAddSampleTest_property();
    property.history.depth = 1;
    CollatorAddSampleBench bench(property);
    ASSERT_NE(nullptr, bench.collator);
    const QELNtpTime &now = CollatorAddSampleTest_now;
    ASSERT_TRUE(bench.add(1, PRES_CST_READER_COLLATOR_ADD_DATA, now));
    ASSERT_TRUE(bench.add(1, PRES_CST_READER_COLLATOR_ADD_DATA, now));
    ASSERT_TRUE(bench.add(2, PRES_CST_READER_COLLATOR_ADD_DATA, now));
    EXPECT_EQ(2, bench.collator->entrySampleCount);
    EXPECT_EQ(2, bench.collator->cachedSampleCount);
    EXPECT_EQ(1, bench.instance(1)->historyCount);
}

TEST(PRESCstReaderCollatorAddSample, TheTimeBasedFilterDropsASampleTooSoonAfterTheLast)
{
    PRESCstReaderCollatorProperty property = CollatorAddSampleTest_property();
    property.minimumSeparation = CollatorAdmitFixture_ms(100);
    CollatorAddSampleBench bench(property);
    ASSERT_NE(nullptr, bench.collator);
    ASSERT_TRUE(bench.add(1, PRES_CST_READER_COLLATOR_ADD_DATA, CollatorAdmitFixture_ms(1000)));
    EXPECT_TRUE(bench.add(1, PRES_CST_READER_COLLATOR_ADD_DATA, CollatorAdmitFixture_ms(1010)));
    EXPECT_FALSE(bench.dataAvailable);
    EXPECT_EQ(1, bench.polledCount());
    EXPECT_EQ(1, bench.collator->timeFilterDroppedSampleCount[0]);
    EXPECT_EQ(1, bench.collator->timeFilterDroppedSampleCount[1]);
}

/* Passes samples whose first byte is odd. */
QELBool CollatorAddSampleTest_odd(void *, void *, void *, const void *sample, const PRESCstReaderCollatorEntry *)
{
    return (static_cast<const unsigned char *>(sample)[0] & 1) != 0;
}

/*
 * A local sample meets the reader's query conditions as a received one does: a read through a condition lends the
 * local samples that pass it, and the condition's state shows them.
 */
TEST(PRESCstReaderCollatorAddSample, ALocalSampleIsReadThroughTheQueryConditionsItPasses)
{
    for (bool installedFirst : {true, false}) {
        SCOPED_TRACE(installedFirst ? "condition installed before the samples" : "condition installed after");
        PRESCstReaderCollatorProperty property = CollatorAddSampleTest_property();
        property.maxQueryConditionFilters = 1;
        CollatorAddSampleBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        const auto install = [&] {
            ASSERT_TRUE(CollatorFixture_setSlotZeroFilter(bench.collator, CollatorAddSampleTest_odd));
        };
        if (installedFirst) {
            install();
        }
        {
            ReaderQueueLog log;
            for (uint8_t key : {1, 2, 3}) {
                ASSERT_TRUE(bench.add(key, PRES_CST_READER_COLLATOR_ADD_DATA, CollatorAddSampleTest_now));
            }
            EXPECT_FALSE(log.contains("Illegal state change")) << log.output();
        }
        if (!installedFirst) {
            install();
        }
        uint32_t masks[33] = {};
        PRESCstReaderCollator_getQueryConditionStateMasks(bench.collator, masks);
        EXPECT_NE(0u, masks[1]) << "the condition shows no sample";

        void **data = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t dataCount = 0;
        int32_t infoCount = 0;
        int32_t status = 0;
        int32_t instanceStatus = 0;
        uint32_t mask = 0;
        ASSERT_TRUE(PRESCstReaderCollator_readOrTake(bench.collator, nullptr, &data, &dataCount, &infos, &infoCount,
                                                     &status, &instanceStatus, -1, nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                     0xFFFFFFFFu, 0, nullptr, QEL_FALSE, &mask, bench.changes));
        std::vector<int> keys;
        for (int32_t i = 0; i < dataCount; ++i) {
            keys.push_back(static_cast<const unsigned char *>(data[i])[0]);
        }
        EXPECT_EQ((std::vector<int>{1, 3}), keys);
        PRESCstReaderCollator_finish(bench.collator, data, dataCount, infos, infoCount, &mask, nullptr);
        void **infoArray = reinterpret_cast<void **>(infos);
        PRESCstReaderCollator_returnSampleArrays(bench.collator, &infoArray, &data);
    }
}

} // namespace
