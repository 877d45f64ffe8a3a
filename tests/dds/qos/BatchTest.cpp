#include <gtest/gtest.h>

#include <string>

#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/Publishing.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

const DDS_BatchQosPolicy kEnabledBatch = {DDS_BOOLEAN_TRUE, 1024, -1, -1, {0x7FFFFFFF, 0x7FFFFFFFu}, {0, 0u}, DDS_BOOLEAN_TRUE};

struct BatchRow {
    DDS_Boolean enable;
    DDS_Long maxDataBytes;
    DDS_Long maxMetaDataBytes;
    DDS_Long maxSamples;
    const char *message; /* null: consistent */
};

} // namespace

TEST(BatchTest, ConsistencyOnlyWhenEnabledFirstFailureWins)
{
    static const BatchRow rows[] = {
        {DDS_BOOLEAN_FALSE, 0, 0, 0, nullptr},
        {DDS_BOOLEAN_TRUE, -1, 0, -1, "inconsistent QoS policies: max_data_bytes and max_samples\n"},
        {DDS_BOOLEAN_TRUE, 0, 0, 0, "inconsistent QoS policy: max_data_bytes\n"},
        {DDS_BOOLEAN_TRUE, 10, 7, 0, "inconsistent QoS policy: max_meta_data_bytes\n"},
        {DDS_BOOLEAN_TRUE, 10, 8, 0, "inconsistent QoS policy: max_samples\n"},
        {DDS_BOOLEAN_TRUE, -1, 8, 1, nullptr},
        {DDS_BOOLEAN_TRUE, 10, -1, -1, nullptr},
    };
    for (const BatchRow &row : rows) {
        DDS_BatchQosPolicy batch = kEnabledBatch;
        batch.enable = row.enable;
        batch.max_data_bytes = row.maxDataBytes;
        batch.max_meta_data_bytes = row.maxMetaDataBytes;
        batch.max_samples = row.maxSamples;
        PolicyLogCapture log;
        EXPECT_EQ(row.message == nullptr, (bool)DDS_BatchQosPolicy_is_consistentI(&batch));
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << log.text();
        }
    }
}

TEST(BatchTest, SaveLeavesOutTheMetaDataLimit)
{
    DDS_BatchQosPolicy batch = kEnabledBatch;
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_BatchQosPolicy_save(&batch, nullptr, c); });
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ("<batch>\n"
              "    <enable>true</enable>\n"
              "    <max_data_bytes>1024</max_data_bytes>\n"
              "    <max_samples>LENGTH_UNLIMITED</max_samples>\n"
              "    <max_flush_delay>\n"
              "        <sec>DURATION_INFINITE_SEC</sec>\n"
              "        <nanosec>DURATION_INFINITE_NSEC</nanosec>\n"
              "    </max_flush_delay>\n"
              "    <source_timestamp_resolution>\n"
              "        <sec>0</sec>\n"
              "        <nanosec>0</nanosec>\n"
              "    </source_timestamp_resolution>\n"
              "    <thread_safe_write>true</thread_safe_write>\n"
              "</batch>\n",
              saved.text);
    EXPECT_EQ("", saveAllWays([&](QELXMLSaveContext *c) { DDS_BatchQosPolicy_save(&batch, &batch, c); }).text);
    DDS_BatchQosPolicy base = batch;
    base.max_meta_data_bytes = 100;
    EXPECT_FALSE(DDS_BatchQosPolicy_equals(&batch, &base));
    std::string text = saveAllWays([&](QELXMLSaveContext *c) { DDS_BatchQosPolicy_save(&batch, &base, c); }).text;
    EXPECT_EQ(saved.text, text);
}

TEST(BatchTest, ConversionNormalisesFlagsAndConvertsDurations)
{
    DDS_BatchQosPolicy batch = kEnabledBatch;
    batch.thread_safe_write = 7;
    PRESBatchQosPolicy core;
    DDS_BatchQosPolicy_to_presentation_qos_policy(&batch, &core);
    EXPECT_EQ(1, core.enable);
    EXPECT_EQ(1, core.threadSafeWrite);
    EXPECT_EQ(1024, core.maxDataBytes);
    EXPECT_EQ(0x7FFFFFFF, core.maxFlushDelay.sec);
    EXPECT_EQ(0xFFFFFFFFu, core.maxFlushDelay.frac);
    EXPECT_EQ(0u, core.sourceTimestampResolution.frac);
}
