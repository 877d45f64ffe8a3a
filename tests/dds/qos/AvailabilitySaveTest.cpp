#include <gtest/gtest.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/Publishing.h"
#include "dds/qos/SaveContextTestSupport.h"

TEST(AvailabilitySaveTest, GroupsAreWrittenAsElementsAndTheListAlways)
{
    DDS_AvailabilityQosPolicy policy = DDS_AVAILABILITY_QOS_POLICY_DEFAULT;
    SavedText empty = saveAllWays([&](QELXMLSaveContext *c) { DDS_AvailabilityQosPolicy_save(&policy, nullptr, c); });
    EXPECT_TRUE(empty.consistent);
    EXPECT_EQ("<availability>\n"
              "    <enable_required_subscriptions>false</enable_required_subscriptions>\n"
              "    <max_data_availability_waiting_time>\n"
              "        <sec>-1</sec>\n"
              "        <nanosec>0</nanosec>\n"
              "    </max_data_availability_waiting_time>\n"
              "    <max_endpoint_availability_waiting_time>\n"
              "        <sec>-1</sec>\n"
              "        <nanosec>0</nanosec>\n"
              "    </max_endpoint_availability_waiting_time>\n"
              "    <required_matched_endpoint_groups>\n"
              "    </required_matched_endpoint_groups>\n"
              "</availability>\n",
              empty.text);
    EXPECT_EQ("", saveAllWays([&](QELXMLSaveContext *c) { DDS_AvailabilityQosPolicy_save(&policy, &policy, c); }).text);

    ASSERT_TRUE(DDS_EndpointGroupSeq_ensure_length(&policy.required_matched_endpoint_groups, 2, 2));
    DDS_EndpointGroupSeq_get_reference(&policy.required_matched_endpoint_groups, 0)->role_name = DDS_String_dup("a");
    DDS_EndpointGroupSeq_get_reference(&policy.required_matched_endpoint_groups, 0)->quorum_count = 2;
    DDS_EndpointGroupSeq_get_reference(&policy.required_matched_endpoint_groups, 1)->quorum_count = 0;
    std::string text = saveAllWays([&](QELXMLSaveContext *c) { DDS_AvailabilityQosPolicy_save(&policy, nullptr, c); }).text;
    EXPECT_NE(std::string::npos, text.find("    <required_matched_endpoint_groups>\n"
                                           "        <element>\n"
                                           "            <role_name>a</role_name>\n"
                                           "            <quorum_count>2</quorum_count>\n"
                                           "        </element>\n"
                                           "        <element>\n"
                                           "            <quorum_count>0</quorum_count>\n"
                                           "        </element>\n"
                                           "    </required_matched_endpoint_groups>\n"));
    DDS_EndpointGroupSeq_finalize(&policy.required_matched_endpoint_groups);
}
