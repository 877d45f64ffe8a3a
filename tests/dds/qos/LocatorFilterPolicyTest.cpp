#include <gtest/gtest.h>

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/LocatorFilterPolicy.h"
#include "dds/qos/MultiChannel.h"
#include "dds/qos/PolicyLogCapture.h"

TEST(LocatorFilterPolicyTest, CopyKeepsAnEqualNameAndOwnsItsFilters)
{
    DDS_LocatorFilterQosPolicy source = DDS_LOCATOR_FILTER_QOS_POLICY_DEFAULT;
    DDS_LocatorFilterQosPolicy target = DDS_LOCATOR_FILTER_QOS_POLICY_DEFAULT;
    source.filter_name = DDS_SQLFILTER_NAME;
    ASSERT_TRUE(DDS_LocatorFilterSeq_ensure_length(&source.locator_filters, 1, 1));
    DDS_LocatorFilterSeq_get_reference(&source.locator_filters, 0)->filter_expression = DDS_String_dup("x < 2");
    ASSERT_EQ(&target, DDS_LocatorFilterQosPolicy_copy(&target, &source));
    EXPECT_NE(DDS_SQLFILTER_NAME, target.filter_name);
    char *kept = target.filter_name;
    ASSERT_EQ(&target, DDS_LocatorFilterQosPolicy_copy(&target, &source));
    EXPECT_EQ(kept, target.filter_name);
    DDS_LocatorFilterQosPolicy_finalize(&source);
    EXPECT_EQ(DDS_SQLFILTER_NAME, source.filter_name);
    EXPECT_STREQ("x < 2", DDS_LocatorFilterSeq_get_reference(&target.locator_filters, 0)->filter_expression);
    DDS_LocatorFilterQosPolicy_finalize(&target);
    EXPECT_EQ(nullptr, target.filter_name);
    PolicyLogCapture log;
    EXPECT_EQ(nullptr, DDS_LocatorFilterQosPolicy_copy(nullptr, &source));
    EXPECT_TRUE(log.contains("!bad parameter"));
}

TEST(LocatorFilterPolicyTest, TheCorePropertyGivesNameAndFilters)
{
    PRESLocatorFilter entries[1];
    memset(entries, 0, sizeof(entries));
    entries[0].locators.count = 1;
    entries[0].locators.locator[0].kind = 1;
    entries[0].filterExpression = "a = 1";
    entries[0].filterExpressionLength = 6;
    PRESLocatorFilterQosProperty core = {{1, 1, entries}, "DDSSQL"};
    DDS_LocatorFilterQosPolicy policy = DDS_LOCATOR_FILTER_QOS_POLICY_DEFAULT;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_LocatorFilterQosPolicy_from_presentation_qos_property(&policy, &core));
    EXPECT_STREQ("DDSSQL", policy.filter_name);
    ASSERT_EQ(1, DDS_LocatorFilterSeq_get_length(&policy.locator_filters));
    EXPECT_EQ(1, DDS_LocatorSeq_get_length(&DDS_LocatorFilterSeq_get_reference(&policy.locator_filters, 0)->locators));
    DDS_LocatorFilterQosPolicy_finalize(&policy);
    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_LocatorFilterQosPolicy_from_presentation_qos_property(&policy, nullptr));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: src"));
}
