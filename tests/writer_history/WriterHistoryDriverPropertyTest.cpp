#include <gtest/gtest.h>

#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"
#include "writer_history/DriverFixture.h"

namespace {

using PresCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

/* Restores the test type's sizes after a case changes them. */
struct TypeSizes {
    uint32_t max = TestType::maxSize();
    uint32_t min = TestType::minSize();
    int32_t keyKind = TestType::keyKind();
    ~TypeSizes()
    {
        TestType::maxSize() = max;
        TestType::minSize() = min;
        TestType::keyKind() = keyKind;
    }
};

struct BatchCase {
    const char *name;
    uint32_t maxSampleSize;
    uint32_t minSampleSize;
    int32_t batchMaxDataBytes;
    int32_t batchMaxSamples;
    int32_t batchMaxMetaDataBytes;
    int32_t enforce;
    int32_t expectedMaxDataBytes;
    int32_t expectedMaxSamples;
    int32_t expectedMaxMetaDataBytes;
};

class BatchLimits : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchLimits, FollowTheSampleSizesAndTheEnforcement)
{
    const BatchCase &c = GetParam();
    TypeSizes restore;
    TestType::maxSize() = c.maxSampleSize;
    TestType::minSize() = c.minSampleSize;
    DriverUnderTest fixture;
    fixture.property.batchingEnabled = 1;
    fixture.property.batchMaxDataBytes = c.batchMaxDataBytes;
    fixture.property.batchMaxSamples = c.batchMaxSamples;
    fixture.property.batchMaxMetaDataBytes = c.batchMaxMetaDataBytes;
    fixture.property.enforceBatchMaxDataBytes = c.enforce;
    ASSERT_NE(fixture.create(), nullptr);
    EXPECT_EQ(fixture.store.property.batchingEnabled, 1);
    EXPECT_EQ(fixture.store.property.batchMaxDataBytes, c.expectedMaxDataBytes);
    EXPECT_EQ(fixture.store.property.batchMaxSamples, c.expectedMaxSamples);
    EXPECT_EQ(fixture.store.property.batchMaxMetaDataBytes, c.expectedMaxMetaDataBytes);
    EXPECT_EQ(fixture.store.property.batchDataAlignment, 4);
    EXPECT_EQ(fixture.store.property.batchIncrement, -1);
}

/* The keyed test type with its key hash inline: 172 octets of sample info per sample. */
INSTANTIATE_TEST_SUITE_P(
    Sizes, BatchLimits,
    ::testing::Values(BatchCase{"UnenforcedLimitBelowTheLargestSample", 400, 12, 100, 10, -1, 0, 400, 10, 1724},
                      BatchCase{"EnforcedLimitGetsTheHeader", 400, 12, 100, 10, -1, 1, 104, 10, 1724},
                      BatchCase{"SamplesFromBytesRoundUp", 400, 10, 100, -1, -1, 1, 104, 9, 1552},
                      BatchCase{"BytesFromSamples", 400, 12, -1, 3, -1, 0, 1192, 3, 520},
                      BatchCase{"MetaDataAtLeastOneSample", 400, 12, 1000, 2, 50, 0, 1004, 2, 176},
                      BatchCase{"EmptySamplesCountAsOneWord", 400, 0, 100, -1, 1000, 1, 104, 25, 1000}),
    [](const ::testing::TestParamInfo<BatchCase> &info) { return std::string(info.param.name); });

TEST(WriterHistoryDriverProperty, BatchingWithoutAnyLimitIsAPrecondition)
{
    DriverUnderTest fixture;
    fixture.property.batchingEnabled = 1;
    PresCapture capture;
    EXPECT_EQ(fixture.create(), nullptr);
    EXPECT_TRUE(capture.contains("!precondition\n"));
    EXPECT_TRUE(capture.contains("!propertyToWriterHistoryProperty\n"));
}

TEST(WriterHistoryDriverProperty, KeylessTypeForcesOneInstance)
{
    TypeSizes restore;
    TestType::keyKind() = PRES_TYPEPLUGIN_NO_KEY;
    DriverUnderTest fixture;
    fixture.property.maxSamples = 33;
    fixture.property.maxInstances = 100;
    fixture.property.maxSamplesPerInstance = 5;
    ASSERT_NE(fixture.create(), nullptr);
    const HUVA_WriterHistory_Property &p = fixture.store.property;
    EXPECT_EQ(p.keyless, 1);
    EXPECT_EQ(p.initialInstances, 1);
    EXPECT_EQ(p.maxInstances, 1);
    EXPECT_EQ(p.instanceIncrement, 1);
    EXPECT_EQ(p.maxSamplesPerInstance, 33);
    EXPECT_EQ(p.serializedKeyMaxSizes[0].size, 0);
}

struct AckKindCase {
    int32_t ackMode;
    int32_t explicitAckAsAuto;
    int32_t expected;
};

TEST(WriterHistoryDriverProperty, AcknowledgementKindOfEachMode)
{
    const AckKindCase cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {2, 1, 1}, {3, 0, 2}, {3, 1, 2}};
    for (const AckKindCase &c : cases) {
        DriverUnderTest fixture;
        fixture.property.ackMode = c.ackMode;
        fixture.property.explicitAckAsAuto = c.explicitAckAsAuto;
        ASSERT_NE(fixture.create(), nullptr);
        EXPECT_EQ(fixture.store.property.ackKind, c.expected)
            << "mode " << c.ackMode << " auto " << c.explicitAckAsAuto;
    }
}

/*
 * The writer's durability reaches the history: a durable store keeps acknowledged samples for late joiners and
 * restores, a volatile one may drop them; keeping virtual writers says nothing about it.
 */
TEST(WriterHistoryDriverProperty, DurabilityReachesTheHistory)
{
    struct DurableCase {
        int32_t durable;
        int32_t keepVirtualWriters;
        int32_t expected;
    };
    const DurableCase cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 0}, {1, 1, 1}, {7, 0, 1}};
    for (const DurableCase &c : cases) {
        DriverUnderTest fixture;
        fixture.property.durable = c.durable;
        fixture.property.keepVirtualWriters = c.keepVirtualWriters;
        ASSERT_NE(fixture.create(), nullptr);
        EXPECT_EQ(c.expected, fixture.store.property.durable)
            << "durable " << c.durable << " keep virtual writers " << c.keepVirtualWriters;
    }
}

TEST(WriterHistoryDriverProperty, SizesOfSamplesKeysAndSampleInfo)
{
    TypeSizes restore;
    TestType::maxSize() = 13;
    DriverUnderTest fixture;
    fixture.property.reliabilityKind = 1;
    ASSERT_NE(fixture.create(), nullptr);
    const HUVA_WriterHistory_Property &p = fixture.store.property;
    EXPECT_EQ(p.serializedSampleMaxSizes[0].size, 16) << "rounded up to 4";
    EXPECT_EQ(p.serializedKeyMaxSizes[0].size, 8);
    EXPECT_EQ(p.sampleInfoSize, 268);
    EXPECT_EQ(p.acknowledgeOnLoanReturn, 1);
    EXPECT_EQ(p.encapsulationCount, 1);
    EXPECT_EQ(p.encapsulations[0].encapsulationId, QEL_CDR_ENCAPSULATION_ID_CDR_LE)
        << "no encapsulation given: CDR little endian";
}

TEST(WriterHistoryDriverProperty, ChannelsWithoutFilterCachingAreNonCacheable)
{
    const PRESWriterHistoryDriverChannel channels[] = {{nullptr, nullptr, 1, nullptr, 0, 0},
                                                       {nullptr, nullptr, 0, nullptr, 0, 0},
                                                       {nullptr, nullptr, 0, nullptr, 0, 0}};
    DriverUnderTest fixture;
    fixture.sessionCount = 3;
    fixture.property.channels.count = 3;
    fixture.property.channels.elements = channels;
    ASSERT_NE(fixture.create(), nullptr);
    ASSERT_EQ(fixture.store.property.nonCacheableSessionCount, 2);
    EXPECT_EQ(fixture.store.property.nonCacheableSessionIds[0], 1);
    EXPECT_EQ(fixture.store.property.nonCacheableSessionIds[1], 2);
    EXPECT_EQ(fixture.store.property.sessionCount, 3);
    EXPECT_EQ(fixture.sessionIndexes, (std::vector<int32_t>{0, 1, 2})) << "the caller's session indexes stay whole";
}

TEST(WriterHistoryDriverProperty, CopyNamesUnknownTopicAndZeroesTheKeyMaterialKey)
{
    PRESWriterHistoryDriverProperty source;
    PRESWriterHistoryDriverProperty_initialize(&source);
    source.keyMaterialKey = (char *)"secret";
    PRESWriterHistoryDriverProperty copy;
    ASSERT_TRUE(PRESWriterHistoryDriverProperty_copy(&source, &copy));
    EXPECT_STREQ(copy.topicName, "unknown");
    EXPECT_STREQ(copy.typeName, "unknown");
    ASSERT_NE(copy.keyMaterialKey, source.keyMaterialKey);
    EXPECT_STREQ(copy.keyMaterialKey, "secret");
    PRESWriterHistoryDriverProperty_finalize(&copy);
    EXPECT_EQ(copy.keyMaterialKey, nullptr);
}

} // namespace
