#include <gtest/gtest.h>

#include "dds/qos/DataPolicies.h"
#include "dds/qos/LogCaptureTestSupport.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

struct DataPoliciesTest : ::testing::Test {
    DDS_UserDataQosPolicy user = DDS_USER_DATA_QOS_POLICY_DEFAULT;
    DDS_UserDataQosPolicy other = DDS_USER_DATA_QOS_POLICY_DEFAULT;
    void TearDown() override
    {
        DDS_UserDataQosPolicy_finalize(&user);
        DDS_UserDataQosPolicy_finalize(&other);
    }
};

std::string saved(const std::function<void(QELXMLSaveContext *)> &save)
{
    SavedText result = saveAllWays(save);
    EXPECT_TRUE(result.consistent);
    return result.text;
}

} // namespace

TEST_F(DataPoliciesTest, SaveWritesTheOctetsOrAnEmptyElement)
{
    EXPECT_EQ("<user_data>\n</user_data>\n", saved([&](QELXMLSaveContext *c) { DDS_UserDataQosPolicy_save(&user, nullptr, c); }));
    const DDS_Octet octets[] = {1, 2, 255};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&user.value, octets, 3));
    EXPECT_EQ("<user_data>\n    <value>1,2,255</value>\n</user_data>\n",
              saved([&](QELXMLSaveContext *c) { DDS_UserDataQosPolicy_save(&user, nullptr, c); }));
    EXPECT_EQ("", saved([&](QELXMLSaveContext *c) { DDS_UserDataQosPolicy_save(&user, &user, c); }));

    DDS_GroupDataQosPolicy group = DDS_GROUP_DATA_QOS_POLICY_DEFAULT;
    EXPECT_EQ("<group_data>\n</group_data>\n",
              saved([&](QELXMLSaveContext *c) { DDS_GroupDataQosPolicy_save(&group, nullptr, c); }));
    DDS_TopicDataQosPolicy topic = DDS_TOPIC_DATA_QOS_POLICY_DEFAULT;
    EXPECT_EQ("<topic_data>\n</topic_data>\n",
              saved([&](QELXMLSaveContext *c) { DDS_TopicDataQosPolicy_save(&topic, nullptr, c); }));
}

TEST_F(DataPoliciesTest, CopyIsDeepAndEqual)
{
    DDS_UserDataQosPolicy source = DDS_USER_DATA_QOS_POLICY_DEFAULT;
    const DDS_Octet octets[] = {9, 8, 7, 6};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&source.value, octets, 4));
    ASSERT_EQ(&user, DDS_UserDataQosPolicy_copy(&user, &source));
    EXPECT_TRUE(DDS_TopicDataQosPolicy_equals(&user, &source));
    DDS_UserDataQosPolicy_finalize(&source);
    ASSERT_EQ(4, DDS_OctetSeq_get_length(&user.value));
    EXPECT_EQ(6, DDS_OctetSeq_get(&user.value, 3));

    EXPECT_FALSE(DDS_TopicDataQosPolicy_equals(&user, &other));
    *DDS_OctetSeq_get_reference(&user.value, 0) = 1;
    ASSERT_EQ(&other, DDS_UserDataQosPolicy_copy(&other, &user));
    EXPECT_TRUE(DDS_TopicDataQosPolicy_equals(&user, &other));
    *DDS_OctetSeq_get_reference(&other.value, 3) = 0;
    EXPECT_FALSE(DDS_TopicDataQosPolicy_equals(&user, &other));

    LogCapture log;
    EXPECT_EQ(nullptr, DDS_UserDataQosPolicy_copy(&user, nullptr));
    EXPECT_NE(std::string::npos, log.take().find("ERROR: Bad parameter: src\n"));
}

TEST_F(DataPoliciesTest, CoreViewSetupAndCopyBack)
{
    PRESSequenceOctet core = {};
    DDS_GroupDataQosPolicy_to_presentation_qos_policy(&user, &core);
    EXPECT_EQ(nullptr, core.buffer);
    EXPECT_EQ(0, core.maximum);

    ASSERT_EQ(0, DDS_UserDataQosPolicy_setup_presentation_policyI(&user, &core, 16));
    EXPECT_EQ(16, core.maximum);
    EXPECT_EQ(0, core.length);
    EXPECT_EQ(DDS_OctetSeq_get_contiguous_bufferI(&user.value), core.buffer);

    /* The core view of the policy's own buffer converts back untouched. */
    EXPECT_EQ(0, DDS_GroupDataQosPolicy_from_presentation_qos_policy(&user, &core));

    DDS_Octet bytes[] = {4, 5};
    const PRESSequenceOctet foreign = {2, 2, bytes};
    EXPECT_EQ(0, DDS_GroupDataQosPolicy_from_presentation_qos_policy(&other, &foreign));
    ASSERT_EQ(2, DDS_OctetSeq_get_length(&other.value));
    EXPECT_EQ(5, DDS_OctetSeq_get(&other.value, 1));
    const PRESSequenceOctet empty = {0, 0, nullptr};
    EXPECT_EQ(0, DDS_GroupDataQosPolicy_from_presentation_qos_policy(&other, &empty));
    EXPECT_EQ(0, DDS_OctetSeq_get_length(&other.value));
}

TEST(DataRepresentationIdSeq, EqualityComparesLengthsAndIds)
{
    DDS_DataRepresentationIdSeq left = DDS_SEQUENCE_INITIALIZER;
    DDS_DataRepresentationIdSeq right = DDS_SEQUENCE_INITIALIZER;
    EXPECT_TRUE(DDS_DataRepresentationIdSeq_equals(&left, &right));
    ASSERT_TRUE(DDS_DataRepresentationIdSeq_set_length(&left, 1));
    EXPECT_FALSE(DDS_DataRepresentationIdSeq_equals(&left, &right));
    ASSERT_TRUE(DDS_DataRepresentationIdSeq_set_length(&right, 1));
    *DDS_DataRepresentationIdSeq_get_reference(&left, 0) = 2;
    EXPECT_FALSE(DDS_DataRepresentationIdSeq_equals(&left, &right));
    *DDS_DataRepresentationIdSeq_get_reference(&right, 0) = 2;
    EXPECT_TRUE(DDS_DataRepresentationIdSeq_equals(&left, &right));
    EXPECT_FALSE(DDS_DataRepresentationIdSeq_equals(&left, nullptr));
    DDS_DataRepresentationIdSeq_finalize(&left);
    DDS_DataRepresentationIdSeq_finalize(&right);
}
