#include <gtest/gtest.h>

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

} // namespace
