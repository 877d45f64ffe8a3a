#include <gtest/gtest.h>

#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/TypeSupport.h"

TEST(TypeSupportTest, EveryConversionRefusesAnUnknownPaddingKind)
{
    int data = 0;
    DDS_TypeSupportQosPolicy policy = {&data, DDS_ZERO_CDR_PADDING};
    PRESTypeSupportQosPolicy core = {nullptr, -1};
    DDS_Long padding = -1;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TypeSupportQosPolicy_to_presentation_qos_policy(&policy, &core));
    EXPECT_EQ(&data, core.plugin_data);
    EXPECT_EQ(0, core.cdrPaddingKind);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TypeSupportQosPolicy_to_sedp_property(&policy, &padding));
    EXPECT_EQ(0, padding);

    policy.cdr_padding_kind = (DDS_CdrPaddingKind)3;
    core.plugin_data = nullptr;
    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_TypeSupportQosPolicy_to_presentation_qos_policy(&policy, &core));
    EXPECT_EQ(&data, core.plugin_data);
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_TypeSupportQosPolicy_to_spdp_property(&policy, &padding));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_TypeSupportQosPolicy_to_liveliness_property(&policy, &padding));
    EXPECT_TRUE(log.contains("DDS_TypeSupportQosPolicy_to_liveliness_property:"));
    EXPECT_TRUE(log.contains("ERROR: Failed to set cdr_padding_kind (unknown kind)"));
    core.cdrPaddingKind = 3;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_TypeSupportQosPolicy_from_presentation_qos_policy(&policy, &core));
    core.cdrPaddingKind = 2;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TypeSupportQosPolicy_from_presentation_qos_policy(&policy, &core));
    EXPECT_EQ(DDS_AUTO_CDR_PADDING, policy.cdr_padding_kind);
    DDS_TypeSupportQosPolicy copy = DDS_TYPE_SUPPORT_QOS_POLICY_DEFAULT;
    DDS_TypeSupportQosPolicy_copy(&copy, &policy);
    EXPECT_EQ(&data, copy.plugin_data);
}
