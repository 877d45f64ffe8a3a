#include <gtest/gtest.h>

#include <string>

#include "dds/qos/ParticipantResourcePolicies.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

struct EventPolicyTest : ::testing::Test {
    DDS_EventQosPolicy policy = DDS_EVENT_QOS_POLICY_INITIALIZER;
    DDS_EventQosPolicy other = DDS_EVENT_QOS_POLICY_INITIALIZER;
    void SetUp() override { DDS_EventQosPolicy_get_default(&policy); }
    void TearDown() override
    {
        DDS_EventQosPolicy_finalize(&policy);
        DDS_EventQosPolicy_finalize(&other);
    }
};

struct CountRow {
    DDS_Long initial;
    DDS_Long max;
    const char *message; /* null: consistent */
};

const CountRow COUNT_ROWS[] = {
    {256, -1, nullptr},
    {1000000, -1, nullptr},
    {1000001, -1, "inconsistent QoS policy: initial_count\n"},
    {0, -1, "inconsistent QoS policy: initial_count\n"},
    {1, 0, "inconsistent QoS policy: max_count\n"},
    {1, 1000001, "inconsistent QoS policy: max_count\n"},
    {20, 10, "inconsistent QoS policies: max_count and initial_count\n"},
    {10, 10, nullptr},
};

} // namespace

TEST_F(EventPolicyTest, InitialValueAndDefaultDifferInTheThread)
{
    DDS_EventQosPolicy_initialize(&other);
    EXPECT_EQ(0u, other.thread.mask);
    EXPECT_EQ(0, other.thread.priority);
    EXPECT_EQ(256, other.initial_count);
    EXPECT_EQ(-1, other.max_count);
    EXPECT_EQ(3u, policy.thread.mask);
    EXPECT_EQ(-2, policy.thread.priority);
    EXPECT_EQ(-1, policy.thread.stack_size);
    EXPECT_FALSE(DDS_EventQosPolicy_equals(&policy, &other));
}

TEST_F(EventPolicyTest, ConsistencyRulesInOrder)
{
    for (const CountRow &row : COUNT_ROWS) {
        policy.initial_count = row.initial;
        policy.max_count = row.max;
        PolicyLogCapture log;
        const DDS_Boolean consistent = DDS_EventQosPolicy_is_consistentI(&policy);
        EXPECT_EQ(row.message == nullptr, (bool)consistent) << row.initial << " " << row.max;
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << log.text();
        }
    }
}

TEST_F(EventPolicyTest, CopyIsDeepAndEqual)
{
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&policy.thread.cpu_list, 1, 1));
    *DDS_LongSeq_get_reference(&policy.thread.cpu_list, 0) = 3;
    policy.max_count = 512;
    ASSERT_EQ(&other, DDS_EventQosPolicy_copy(&other, &policy));
    EXPECT_TRUE(DDS_EventQosPolicy_equals(&other, &policy));
    EXPECT_NE(DDS_LongSeq_get_reference(&other.thread.cpu_list, 0), DDS_LongSeq_get_reference(&policy.thread.cpu_list, 0));
    other.initial_count = 1;
    EXPECT_FALSE(DDS_EventQosPolicy_equals(&other, &policy));
    PolicyLogCapture log;
    EXPECT_EQ(nullptr, DDS_EventQosPolicy_copy(&other, nullptr));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: src"));
}

TEST_F(EventPolicyTest, CoreConversionRoundTrips)
{
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&policy.thread.cpu_list, 2, 2));
    *DDS_LongSeq_get_reference(&policy.thread.cpu_list, 0) = 9;
    *DDS_LongSeq_get_reference(&policy.thread.cpu_list, 1) = 4;
    policy.max_count = 300;
    PRESParticipantQos core = {};
    DDS_EventQosPolicy_to_presentation_qos_policy(&policy, &core);
    EXPECT_EQ(3u, core.eventThread.mask);
    EXPECT_EQ(-2, core.eventThread.priority);
    EXPECT_EQ(2, core.eventThread.cpuBitmap.cpuCount);
    EXPECT_EQ(256, core.eventInitialCount);
    EXPECT_EQ(300, core.eventMaxCount);
    EXPECT_EQ(-1, core.eventIncrementCount);
    DDS_EventQosPolicy_from_presentation_qos_policy(&other, &core);
    EXPECT_TRUE(DDS_EventQosPolicy_equals(&other, &policy));
    EXPECT_EQ(4, DDS_LongSeq_get(&other.thread.cpu_list, 0));
}

TEST_F(EventPolicyTest, DefaultSave)
{
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_EventQosPolicy_save(&policy, nullptr, c); });
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ("<event>\n"
              "    <thread>\n"
              "        <mask>THREAD_SETTINGS_FLOATING_POINT | THREAD_SETTINGS_STDIO</mask>\n"
              "        <priority>-2</priority>\n"
              "        <stack_size>-1</stack_size>\n"
              "        <cpu_list>\n"
              "        </cpu_list>\n"
              "        <cpu_rotation>THREAD_SETTINGS_CPU_NO_ROTATION</cpu_rotation>\n"
              "    </thread>\n"
              "    <initial_count>256</initial_count>\n"
              "    <max_count>LENGTH_UNLIMITED</max_count>\n"
              "</event>\n",
              saved.text);
}
