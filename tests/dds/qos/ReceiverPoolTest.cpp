#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/ReceiverPool.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

struct ReceiverPoolTest : ::testing::Test {
    DDS_ReceiverPoolQosPolicy policy;
    void SetUp() override { DDS_ReceiverPoolQosPolicy_get_default(&policy); }
    void TearDown() override { DDS_ReceiverPoolQosPolicy_finalize(&policy); }
};

struct PoolRow {
    DDS_Long initial;
    DDS_Long maximum;
    DDS_Long bufferSize;
    DDS_Long alignment;
    const char *message; /* null: consistent */
};

} // namespace

TEST_F(ReceiverPoolTest, ConsistencyRulesInOrder)
{
    static const PoolRow rows[] = {
        {4, -1, -2, 16, nullptr},
        {0, -1, -2, 16, "inconsistent QoS policy: initial_receive_threads\n"},
        {10001, -1, -2, 16, "inconsistent QoS policy: initial_receive_threads\n"},
        {4, 3, -2, 16, "inconsistent QoS policies: initial_receive_threads and max_receive_threads\n"},
        {4, 10001, -2, 16, "inconsistent QoS policy: max_receive_threads\n"},
        {4, -1, 1 << 30, 1, nullptr},
        {4, -1, (1 << 30) + 1, 16, "inconsistent QoS policy: buffer_size\n"},
        {4, -1, -1, 16, "inconsistent QoS policy: buffer_size\n"},
        {4, -1, 0, 16, "inconsistent QoS policy: buffer_size\n"},
        {4, 4, 100, 1024, nullptr},
        {4, -1, -2, 0, "inconsistent QoS policy: alignment\n"},
        {4, -1, -2, 3, "inconsistent QoS policy: alignment\n"},
        {4, -1, -2, 2048, "inconsistent QoS policy: alignment\n"},
    };
    for (const PoolRow &row : rows) {
        policy.initial_receive_threads = row.initial;
        policy.max_receive_threads = row.maximum;
        policy.buffer_size = row.bufferSize;
        policy.buffer_alignment = row.alignment;
        PolicyLogCapture log;
        EXPECT_EQ(row.message == nullptr, (bool)DDS_ReceiverPoolQosPolicy_is_consistentI(&policy));
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << log.text();
        }
    }
}

TEST_F(ReceiverPoolTest, SaveWritesThreadAndBufferOnly)
{
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_ReceiverPoolQosPolicy_save(&policy, nullptr, c); });
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ(0u, saved.text.find("<receiver_pool>\n    <thread>\n"));
    EXPECT_NE(std::string::npos, saved.text.find("    </thread>\n    <buffer_size>-2</buffer_size>\n"
                                                 "    <buffer_alignment>16</buffer_alignment>\n</receiver_pool>\n"));
    EXPECT_EQ(std::string::npos, saved.text.find("receive_threads"));
    EXPECT_EQ("", saveAllWays([&](QELXMLSaveContext *c) { DDS_ReceiverPoolQosPolicy_save(&policy, &policy, c); }).text);
}

TEST_F(ReceiverPoolTest, ThePrivateFlagCountsForEqualityAndTheCore)
{
    DDS_ReceiverPoolQosPolicy copy;
    DDS_ReceiverPoolQosPolicy_initialize(&copy);
    ASSERT_EQ(&copy, DDS_ReceiverPoolQosPolicy_copy(&copy, &policy));
    EXPECT_TRUE(DDS_ReceiverPoolQosPolicy_equals(&copy, &policy));
    copy.is_private = DDS_BOOLEAN_FALSE;
    EXPECT_FALSE(DDS_ReceiverPoolQosPolicy_equals(&copy, &policy));

    PRESParticipantQos core;
    memset(&core, 0, sizeof(core));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_ReceiverPoolQosPolicy_to_presentation_qos_policy(&copy, &core));
    EXPECT_EQ(PRES_RECEIVE_POOL_FLAG_SHARED, core.receivePoolFlags & PRES_RECEIVE_POOL_FLAG_SHARED);
    EXPECT_EQ(-1, core.receiveThreadLimit);
    EXPECT_EQ(2, core.receiveThread.priority);
    DDS_ReceiverPoolQosPolicy back;
    DDS_ReceiverPoolQosPolicy_initialize(&back);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_ReceiverPoolQosPolicy_from_presentation_qos_policy(&back, &core));
    EXPECT_TRUE(DDS_ReceiverPoolQosPolicy_equals(&back, &copy));
    DDS_ReceiverPoolQosPolicy_finalize(&back);
    DDS_ReceiverPoolQosPolicy_finalize(&copy);
}
