#include <gtest/gtest.h>

#include <string.h>

#include "pres/readerqueue/CollatorProperty.h"

namespace {

TEST(PRESCstReaderCollatorProperty, StartsFromTheReaderDefaults)
{
    PRESCstReaderCollatorProperty property;
    memset(&property, 0x5A, sizeof(property));
    PRESCstReaderCollatorProperty_initialize(&property);
    struct Row {
        const char *what;
        int64_t actual;
        int64_t expected;
    };
    const Row rows[] = {
        {"initial samples", property.sampleAllocation.initial, 32},
        {"maximal samples", property.sampleAllocation.maximal, -1},
        {"samples per remote writer", property.maxSamplesPerRemoteWriter, -1},
        {"initial remote writers", property.remoteWriterAllocation.initial, 2},
        {"samples per instance", property.maxSamplesPerInstance, -1},
        {"hash buckets", property.instanceHashBuckets, 1},
        {"initial instances", property.instanceAllocation.initial, 8},
        {"initial total instances", property.totalInstanceAllocation.initial, 8},
        {"initial infos", property.infoAllocation.initial, 32},
        {"initial loans", property.outstandingReadAllocation.initial, 1},
        {"samples per loan", property.maxSamplesPerRead, 256},
        {"reliability", property.reliability.kind, 1},
        {"access scope", property.presentation.accessScope, 1},
        {"ordered access", property.presentation.orderedAccess, 1},
        {"deadline", property.deadline.sec, QEL_NTP_TIME_SEC_MAX},
        {"tolerance", property.destinationOrder.sourceTimestampTolerance.sec, 30},
        {"history depth", property.history.depth, 1},
        {"disposed instances purge", property.autopurgeDisposedInstancesDelay.sec, QEL_NTP_TIME_SEC_MAX},
        {"durability second word", property.durability.directCommunication, 1},
        {"padding kind", property.cdrPaddingKind, 2},
        {"checkpoint frequency", property.checkpointFrequency, 1},
        {"writers per sample", property.maxRemoteWritersPerSample, 5},
        {"samples per app ack", property.samplesPerAppAck, 1},
        {"service remote writers", property.serviceAllocation.remoteWriterAllocation.initial, 32},
        {"fast-pool limit", property.serializedSampleBufferSize, -1},
        {"keep minimal state", property.keepMinimumStateForInstances, 1},
        {"force md5", property.forceMd5KeyHash, 0},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.expected, row.actual) << row.what;
    }
    EXPECT_EQ(nullptr, property.topicName);
    EXPECT_EQ(nullptr, property.typeName);
}

TEST(PRESCstReaderCollatorProperty, CopyOwnsItsNamesAndNamesAbsentOnesUnknown)
{
    struct Case {
        const char *topic;
        const char *type;
        const char *expectedTopic;
        const char *expectedType;
    };
    const Case cases[] = {
        {nullptr, nullptr, "unknown", "unknown"},
        {"Square", nullptr, "Square", "unknown"},
        {"", "ShapeType", "", "ShapeType"},
    };
    for (const Case &c : cases) {
        char topic[32] = {0};
        char type[32] = {0};
        PRESCstReaderCollatorProperty source;
        PRESCstReaderCollatorProperty_initialize(&source);
        source.maxSamplesPerInstance = 7;
        source.readerGuid.objectId = 0x107;
        source.topicName = c.topic != nullptr ? strcpy(topic, c.topic) : nullptr;
        source.typeName = c.type != nullptr ? strcpy(type, c.type) : nullptr;
        PRESCstReaderCollatorProperty copy;
        memset(&copy, 0, sizeof(copy));
        ASSERT_TRUE(PRESCstReaderCollatorProperty_copy(&source, &copy));
        EXPECT_STREQ(c.expectedTopic, copy.topicName);
        EXPECT_STREQ(c.expectedType, copy.typeName);
        EXPECT_NE(source.topicName, copy.topicName);
        EXPECT_EQ(7, copy.maxSamplesPerInstance);
        EXPECT_EQ(0x107u, copy.readerGuid.objectId);
        /* The copy outlives the caller's strings. */
        memset(topic, 'x', sizeof(topic) - 1);
        EXPECT_STREQ(c.expectedTopic, copy.topicName);
        PRESCstReaderCollatorProperty_finalize(&copy);
        EXPECT_EQ(nullptr, copy.topicName);
        EXPECT_EQ(nullptr, copy.typeName);
    }
    PRESCstReaderCollatorProperty_finalize(nullptr);
}

TEST(PRESCstReaderCollatorProperty, TotalInstancesZeroOrMinusTwoMeanTheMaximalInstances)
{
    struct Case {
        int32_t total;
        int32_t instances;
        int32_t expected;
    };
    const Case cases[] = {{0, 40, 40}, {-2, 40, 40}, {-2, -1, -1}, {-1, 40, -1}, {100, 40, 100}};
    for (const Case &c : cases) {
        PRESCstReaderCollatorProperty property;
        PRESCstReaderCollatorProperty_initialize(&property);
        property.totalInstanceAllocation.maximal = c.total;
        property.instanceAllocation.maximal = c.instances;
        EXPECT_EQ(c.expected, PRESCstReaderCollatorProperty_getMaxTotalInstances(&property)) << c.total;
    }
}

} // namespace
