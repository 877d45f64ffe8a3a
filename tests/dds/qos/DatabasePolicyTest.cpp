#include <gtest/gtest.h>

#include <string>

#include "dds/qos/ParticipantResourcePolicies.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

struct DatabasePolicyTest : ::testing::Test {
    DDS_DatabaseQosPolicy policy = DDS_DATABASE_QOS_POLICY_INITIALIZER;
    DDS_DatabaseQosPolicy other = DDS_DATABASE_QOS_POLICY_INITIALIZER;
    void SetUp() override { DDS_DatabaseQosPolicy_get_default(&policy); }
    void TearDown() override
    {
        DDS_DatabaseQosPolicy_finalize(&policy);
        DDS_DatabaseQosPolicy_finalize(&other);
    }
};

struct DatabaseRow {
    void (*change)(DDS_DatabaseQosPolicy *);
    const char *message; /* null: consistent */
};

const DatabaseRow DATABASE_ROWS[] = {
    {[](DDS_DatabaseQosPolicy *) {}, nullptr},
    {[](DDS_DatabaseQosPolicy *p) { p->shutdown_timeout.sec = -1; }, "inconsistent QoS policy: shutdown_timeout\n"},
    {[](DDS_DatabaseQosPolicy *p) { p->cleanup_period = {31536000, 1u}; }, "inconsistent QoS policy: cleanup_period\n"},
    {[](DDS_DatabaseQosPolicy *p) { p->cleanup_period = {31536000, 0u}; }, nullptr},
    {[](DDS_DatabaseQosPolicy *p) { p->shutdown_cleanup_period = DDS_DURATION_INFINITE; },
     "inconsistent QoS policy: shutdown_cleanup_period\n"},
    {[](DDS_DatabaseQosPolicy *p) { p->initial_records = 0; }, "inconsistent QoS policy: initial_records\n"},
    {[](DDS_DatabaseQosPolicy *p) { p->max_skiplist_level = 31; }, nullptr},
    {[](DDS_DatabaseQosPolicy *p) { p->max_skiplist_level = 32; }, "inconsistent QoS policy: max_skiplist_level\n"},
    {[](DDS_DatabaseQosPolicy *p) { p->table_allocation_block_size = 10000001; },
     "inconsistent QoS policy: table_allocation_block_size\n"},
    {[](DDS_DatabaseQosPolicy *p) { p->initial_weak_references = 0; },
     "inconsistent QoS policy: initial_weak_references\n"},
    {[](DDS_DatabaseQosPolicy *p) { p->max_weak_references = 100; },
     "inconsistent QoS policies: initial_weak_references and max_weak_references\n"},
    {[](DDS_DatabaseQosPolicy *p) {
         p->initial_weak_references = 1;
         p->max_weak_references = 100000001;
     },
     "inconsistent QoS policy: max_weak_references\n"},
    {[](DDS_DatabaseQosPolicy *p) { p->max_weak_references = -2; }, "inconsistent QoS policy: max_weak_references\n"},
};

} // namespace

TEST_F(DatabasePolicyTest, DefaultDiffersFromTheInitialValueInTheThread)
{
    DDS_DatabaseQosPolicy_initialize(&other);
    EXPECT_EQ(0u, other.thread.mask);
    EXPECT_EQ(2u, policy.thread.mask);
    EXPECT_EQ(-3, policy.thread.priority);
    EXPECT_EQ(15, policy.shutdown_timeout.sec);
    EXPECT_EQ(61, policy.cleanup_period.sec);
    EXPECT_EQ(2049, policy.initial_weak_references);
    EXPECT_EQ(48, policy.table_allocation_block_size);
}

TEST_F(DatabasePolicyTest, ConsistencyRulesInOrder)
{
    for (const DatabaseRow &row : DATABASE_ROWS) {
        DDS_DatabaseQosPolicy_get_default(&other);
        row.change(&other);
        PolicyLogCapture log;
        const DDS_Boolean consistent = DDS_DatabaseQosPolicy_is_consistentI(&other);
        EXPECT_EQ(row.message == nullptr, (bool)consistent) << (row.message ? row.message : "consistent");
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << log.text();
        }
    }
}

TEST_F(DatabasePolicyTest, EqualityComparesEveryMemberAndCopyIsDeep)
{
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&policy.thread.cpu_list, 1, 1));
    *DDS_LongSeq_get_reference(&policy.thread.cpu_list, 0) = 1;
    ASSERT_EQ(&other, DDS_DatabaseQosPolicy_copy(&other, &policy));
    EXPECT_TRUE(DDS_DatabaseQosPolicy_equals(&other, &policy));
    other.table_allocation_block_size = 2;
    EXPECT_FALSE(DDS_DatabaseQosPolicy_equals(&other, &policy));
    other.table_allocation_block_size = policy.table_allocation_block_size;
    other.shutdown_cleanup_period.nanosec = 5u;
    EXPECT_FALSE(DDS_DatabaseQosPolicy_equals(&other, &policy));
    PolicyLogCapture log;
    EXPECT_EQ(nullptr, DDS_DatabaseQosPolicy_copy(nullptr, &policy));
    EXPECT_TRUE(log.contains("DDS_DatabaseQosPolicy_copy"));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self"));
}

TEST_F(DatabasePolicyTest, OnlyTheShutdownCleanupPeriodReachesTheCoreQos)
{
    policy.shutdown_cleanup_period = {2, 500000000u};
    PRESParticipantQos core = {};
    DDS_DatabaseQosPolicy_to_presentation_qos_policy(&policy, &core);
    EXPECT_EQ(2, core.databaseShutdownCleanupPeriod.sec);
    EXPECT_NEAR(0x80000000u, core.databaseShutdownCleanupPeriod.frac, 1u);
    DDS_DatabaseQosPolicy_initialize(&other);
    DDS_DatabaseQosPolicy_from_presentation_qos_policy(&other, &core);
    EXPECT_EQ(2, other.shutdown_cleanup_period.sec);
    EXPECT_EQ(500000000u, other.shutdown_cleanup_period.nanosec);
    EXPECT_EQ(15, other.shutdown_timeout.sec);
}

TEST_F(DatabasePolicyTest, SaveLeavesOutTheBlockSize)
{
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_DatabaseQosPolicy_save(&policy, nullptr, c); });
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ("<database>\n"
              "    <thread>\n"
              "        <mask>THREAD_SETTINGS_STDIO</mask>\n"
              "        <priority>-3</priority>\n"
              "        <stack_size>-1</stack_size>\n"
              "        <cpu_list>\n"
              "        </cpu_list>\n"
              "        <cpu_rotation>THREAD_SETTINGS_CPU_NO_ROTATION</cpu_rotation>\n"
              "    </thread>\n"
              "    <shutdown_timeout>\n"
              "        <sec>15</sec>\n"
              "        <nanosec>0</nanosec>\n"
              "    </shutdown_timeout>\n"
              "    <cleanup_period>\n"
              "        <sec>61</sec>\n"
              "        <nanosec>0</nanosec>\n"
              "    </cleanup_period>\n"
              "    <shutdown_cleanup_period>\n"
              "        <sec>1</sec>\n"
              "        <nanosec>0</nanosec>\n"
              "    </shutdown_cleanup_period>\n"
              "    <initial_records>1024</initial_records>\n"
              "    <max_skiplist_level>7</max_skiplist_level>\n"
              "    <max_weak_references>LENGTH_UNLIMITED</max_weak_references>\n"
              "    <initial_weak_references>2049</initial_weak_references>\n"
              "</database>\n",
              saved.text);
}
