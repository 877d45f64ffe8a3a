#include <gtest/gtest.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/AvailabilityPolicy.h"
#include "dds/qos/LogCaptureTestSupport.h"

namespace {

struct AvailabilityPolicyTest : ::testing::Test {
    DDS_AvailabilityQosPolicy policy;
    void SetUp() override { DDS_AvailabilityQosPolicy_initialize(&policy); }
    void TearDown() override { DDS_AvailabilityQosPolicy_finalize(&policy); }

    void setGroups(std::initializer_list<std::pair<const char *, DDS_Long>> groups)
    {
        ASSERT_TRUE(DDS_EndpointGroupSeq_set_length(&policy.required_matched_endpoint_groups, (DDS_Long)groups.size()));
        DDS_Long i = 0;
        for (const auto &group : groups) {
            DDS_EndpointGroup_t *element = DDS_EndpointGroupSeq_get_reference(&policy.required_matched_endpoint_groups, i++);
            DDS_String_replace(&element->role_name, group.first);
            element->quorum_count = group.second;
        }
    }

    std::string check(DDS_Boolean writer, DDS_Long maxGroups = 8, DDS_Long maxCharacters = 1024)
    {
        LogCapture log;
        const bool consistent = DDS_AvailabilityQosPolicy_is_consistentI(&policy, writer, maxGroups, maxCharacters);
        const std::string text = log.take();
        EXPECT_EQ(consistent, text.empty());
        return text;
    }
};

const char *const METHOD = "DDS_AvailabilityQosPolicy_is_consistentI:";

} // namespace

TEST_F(AvailabilityPolicyTest, ConsistencyRulesInOrder)
{
    EXPECT_EQ("", check(DDS_BOOLEAN_TRUE));
    setGroups({{"a", 1}, {"b", 2}});
    EXPECT_EQ("", check(DDS_BOOLEAN_FALSE));
    EXPECT_EQ(std::string(METHOD) + "inconsistent QoS policies: enable_required_subscriptions and "
                                    "required_matched_endpoint_groups\n",
              check(DDS_BOOLEAN_TRUE));
    policy.enable_required_subscriptions = DDS_BOOLEAN_TRUE;
    EXPECT_EQ("", check(DDS_BOOLEAN_TRUE));
    EXPECT_EQ(std::string(METHOD) + "inconsistent QoS policies: number of endpoint groups and "
                                    "DDS_DomainParticipantQos.resource_limits.max_endpoint_groups\n",
              check(DDS_BOOLEAN_TRUE, 1));
    EXPECT_EQ(std::string(METHOD) + "inconsistent QoS policies: endpoint group cumulative characters and "
                                    "DDS_DomainParticipantQos.resource_limits.max_endpoint_group_cumulative_characters\n",
              check(DDS_BOOLEAN_TRUE, 8, 3));
    EXPECT_EQ("", check(DDS_BOOLEAN_TRUE, 8, 4));

    setGroups({{"a", 1}, {"a", 2}});
    EXPECT_EQ(std::string(METHOD) + "inconsistent QoS policy: endpoint_group.role_name (duplicate role name)\n",
              check(DDS_BOOLEAN_TRUE));
    setGroups({{"a", -1}});
    EXPECT_EQ(std::string(METHOD) + "inconsistent QoS policy: endpoint_group.quorum_count\n", check(DDS_BOOLEAN_TRUE));
    setGroups({{nullptr, 1}});
    EXPECT_EQ(std::string(METHOD) + "inconsistent QoS policy: endpoint_group.role_name\n", check(DDS_BOOLEAN_TRUE));
}

TEST_F(AvailabilityPolicyTest, CopyEqualityAndCoreForms)
{
    setGroups({{"reader", 2}});
    policy.max_data_availability_waiting_time = {3, 0u};
    DDS_AvailabilityQosPolicy copy;
    DDS_AvailabilityQosPolicy_initialize(&copy);
    ASSERT_EQ(&copy, DDS_AvailabilityQosPolicy_copy(&copy, &policy));
    EXPECT_TRUE(DDS_AvailabilityQosPolicy_equals(&copy, &policy));
    copy.max_endpoint_availability_waiting_time = {0, 0u};
    EXPECT_FALSE(DDS_AvailabilityQosPolicy_equals(&copy, &policy));
    DDS_AvailabilityQosPolicy_finalize(&copy);

    PRESAvailabilityQosPolicy core = {};
    ASSERT_EQ(0, DDS_AvailabilityQosPolicy_to_presentation_qos_policy(&policy, &core));
    EXPECT_EQ(3, core.max_data_availability_waiting_time.sec);
    ASSERT_EQ(1, core.required_matched_endpoint_groups.length);
    EXPECT_EQ(DDS_EndpointGroupSeq_get_reference(&policy.required_matched_endpoint_groups, 0)->role_name,
              core.required_matched_endpoint_groups.groups[0].role_name);
    EXPECT_EQ(2, core.required_matched_endpoint_groups.groups[0].quorum_count);
    DDS_AvailabilityQosPolicy_free_presentation_groupsI(&core);
    EXPECT_EQ(nullptr, core.required_matched_endpoint_groups.groups);

    PRESEndpointGroupList list = {};
    ASSERT_EQ(0, DDS_AvailabilityQosPolicy_setup_presentation_policyI(&list, 3, 40));
    EXPECT_EQ(3, list.maximum);
    EXPECT_EQ(0, list.length);
    EXPECT_EQ((char *)(list.groups + 3), list.characters);
    list.characters[39] = 'x';
    EXPECT_EQ(0, DDS_AvailabilityQosPolicy_cleanup_presentation_policyI(&list));
    EXPECT_EQ(nullptr, list.groups);

    LogCapture log;
    EXPECT_EQ(1, DDS_AvailabilityQosPolicy_setup_presentation_policyI(&list, 0x7FFFFFFF, 0x7FFFFFFF));
    EXPECT_NE(std::string::npos, log.take().find("!allocation failure\n"));
}

TEST_F(AvailabilityPolicyTest, CopyOwnsItsGroups)
{
    setGroups({{"reader", 2}, {"other", 1}});
    DDS_AvailabilityQosPolicy copy;
    DDS_AvailabilityQosPolicy_initialize(&copy);
    ASSERT_EQ(&copy, DDS_AvailabilityQosPolicy_copy(&copy, &policy));
    DDS_AvailabilityQosPolicy_finalize(&policy);
    ASSERT_EQ(2, DDS_EndpointGroupSeq_get_length(&copy.required_matched_endpoint_groups));
    EXPECT_STREQ("other", DDS_EndpointGroupSeq_get_reference(&copy.required_matched_endpoint_groups, 1)->role_name);
    DDS_AvailabilityQosPolicy_finalize(&copy);

    LogCapture log;
    EXPECT_EQ(nullptr, DDS_AvailabilityQosPolicy_copy(nullptr, &policy));
    EXPECT_NE(std::string::npos, log.take().find("!bad parameter\n"));
}
