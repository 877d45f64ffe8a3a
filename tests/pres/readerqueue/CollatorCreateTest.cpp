#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorFixture.h"
#include "reda/FastBufferPool.h"

namespace {

TEST(PRESCstReaderCollator, DefaultPoolsHoldSamplesPlusALoanPerInstance)
{
    CollatorHolder holder(CollatorFixture_property());
    ASSERT_NE(nullptr, holder.collator);
    PRESCstReaderCollator *collator = holder.collator;
    /* 32 samples + (1 loan + 1) x 8 instances */
    EXPECT_EQ(48, collator->entryPool->bufferCount);
    EXPECT_EQ(-1, collator->entryPool->property.growth.maximal);
    EXPECT_EQ(-1, collator->maxSamples);
    EXPECT_EQ(2, collator->ptrArrayPool->bufferCount);
    EXPECT_EQ(256 * (int32_t)sizeof(void *), REDAFastBufferPool_getBufferSize(collator->ptrArrayPool));
    EXPECT_NE(nullptr, collator->serializedKeyPool);
    EXPECT_EQ(nullptr, collator->secondaryInstanceList);
    EXPECT_EQ(1, collator->kind);
    EXPECT_STREQ("unknown", collator->property.topicName);
    EXPECT_EQ(collator, collator->queueHeader.owner);
    EXPECT_EQ(QEL_TRUE, collator->queueHeader.isKeyed);
    EXPECT_EQ(&holder.reader, collator->queueHeader.context);
    EXPECT_NE(nullptr, collator->sharedSample);
    EXPECT_NE(nullptr, collator->keySample);
}

TEST(PRESCstReaderCollator, PoolMaximaFollowTheLimitsAndProductsPastInt32AreUnlimited)
{
    struct Case {
        const char *what;
        int32_t samples, loans, instances;
        int32_t entryMaximal, arrayMaximal;
    };
    const Case cases[] = {
        {"finite", 100, 4, 10, 100 + 5 * 10, 12},
        {"unlimited samples", -1, 4, 10, -1, 12},
        {"unlimited loans", 100, -1, 10, -1, -1},
        {"instances times loans past INT32_MAX", 100, 0x10000, 0x10000, -1, 3 * 0x10000},
        {"loans times three past INT32_MAX", 100, 0x40000000, 2, -1, -1},
    };
    for (const Case &c : cases) {
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.sampleAllocation.maximal = c.samples;
        property.outstandingReadAllocation.maximal = c.loans;
        property.instanceAllocation.maximal = c.instances;
        CollatorHolder holder(property);
        ASSERT_NE(nullptr, holder.collator) << c.what;
        EXPECT_EQ(c.entryMaximal, holder.collator->entryPool->property.growth.maximal) << c.what;
        EXPECT_EQ(c.arrayMaximal, holder.collator->ptrArrayPool->property.growth.maximal) << c.what;
        EXPECT_EQ(c.samples, holder.collator->maxSamples) << c.what;
    }
}

TEST(PRESCstReaderCollator, ShapeFollowsTheProperty)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.dataRepresentationMask =
        PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR | PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR2;
    property.topicQueryGuid.objectId = 0x1c1;
    property.instanceHashBuckets = 7;
    property.replaceAliveInstances = QEL_TRUE;
    property.instanceAllocation.maximal = 10;
    property.totalInstanceAllocation.maximal = -2;
    CollatorHolder holder(property);
    ASSERT_NE(nullptr, holder.collator);
    EXPECT_NE(nullptr, holder.collator->secondaryInstanceList);
    EXPECT_EQ(7, holder.collator->instanceList->bucketCount);
    EXPECT_EQ(2, holder.collator->kind);
    /* One more than the limit, for the instance being replaced. */
    EXPECT_EQ(11, holder.collator->instancePool->property.growth.maximal);
    EXPECT_EQ(11, holder.collator->instanceKeyPool->property.growth.maximal);
}

TEST(PRESCstReaderCollator, AnAccessScopeOutsideTheFourStopsCreation)
{
    const int32_t scopes[] = {4, -1, 100};
    for (int32_t scope : scopes) {
        ReaderQueueLog log;
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.presentation.accessScope = scope;
        CollatorHolder holder(property);
        EXPECT_EQ(nullptr, holder.collator) << scope;
        EXPECT_TRUE(log.contains("invalid effective access_scope")) << log.output();
    }
}

TEST(PRESCstReaderCollatorCreate, InformationBudgetsFollowTheLoansInstancesAndInfos)
{
    const struct {
        int32_t loans;
        int32_t freeData;
        int32_t freeMeta;
    } cases[] = {{4, 200, 50}, {-1, -1, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.loans);
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.outstandingReadAllocation = {1, c.loans, -1};
        property.instanceAllocation = {1, 10, -1};
        property.sampleAllocation = {1, 100, -1};
        property.infoAllocation = {1, 200, -1};
        CollatorHolder holder(property);
        ASSERT_NE(nullptr, holder.collator);
        EXPECT_EQ(c.freeData, holder.collator->freeDataInfoCount);
        EXPECT_EQ(c.freeMeta, holder.collator->freeMetaInfoCount);
    }
}

} // namespace
