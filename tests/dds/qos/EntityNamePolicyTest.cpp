#include <gtest/gtest.h>

#include <string>

#include "dds/infrastructure/String.h"
#include "dds/qos/EntityNamePolicy.h"
#include "dds/qos/ParticipantProperty.h"
#include "dds/qos/LogCaptureTestSupport.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

struct EntityNamePolicyTest : ::testing::Test {
    DDS_EntityNameQosPolicy policy = DDS_ENTITY_NAME_QOS_POLICY_DEFAULT;
    void TearDown() override { DDS_EntityNameQosPolicy_finalize(&policy); }
};

std::string saveText(const DDS_EntityNameQosPolicy *policy, const DDS_EntityNameQosPolicy *base)
{
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) {
        DDS_EntityNameQosPolicy_save("publication_name", policy, base, c);
    });
    EXPECT_TRUE(saved.consistent);
    return saved.text;
}

} // namespace

TEST_F(EntityNamePolicyTest, SaveWritesNameAndRoleNameOnlyWhenThereIsAName)
{
    policy.role_name = DDS_String_dup("role");
    EXPECT_EQ("", saveText(&policy, nullptr));

    policy.name = DDS_String_dup("a<b");
    EXPECT_EQ("<publication_name>\n    <name>a&lt;b</name>\n    <role_name>role</role_name>\n</publication_name>\n",
              saveText(&policy, nullptr));
    EXPECT_EQ("", saveText(&policy, &policy));
}

TEST_F(EntityNamePolicyTest, CopyOwnsItsStringsAndEquals)
{
    DDS_EntityNameQosPolicy source = {DDS_String_dup("writer"), nullptr};
    ASSERT_EQ(&policy, DDS_EntityNameQosPolicy_copy(&policy, &source));
    EXPECT_TRUE(DDS_EntityNameQosPolicy_equals(&policy, &source));
    EXPECT_NE(source.name, policy.name);
    DDS_EntityNameQosPolicy_finalize(&source);
    EXPECT_STREQ("writer", policy.name);
    EXPECT_EQ(nullptr, policy.role_name);
}

TEST(EntityNamePolicy, EqualityFollowsTheNullRules)
{
    char empty[] = "";
    char same[] = "r";
    const DDS_EntityNameQosPolicy noNames = {nullptr, same};
    const DDS_EntityNameQosPolicy noNamesToo = {nullptr, same};
    const DDS_EntityNameQosPolicy nullRole = {same, nullptr};
    const DDS_EntityNameQosPolicy emptyRole = {same, empty};
    EXPECT_TRUE(DDS_EntityNameQosPolicy_equals(&noNames, &noNamesToo));
    EXPECT_FALSE(DDS_EntityNameQosPolicy_equals(&nullRole, &emptyRole));
    EXPECT_TRUE(DDS_EntityNameQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_EntityNameQosPolicy_equals(&noNames, nullptr));
}

TEST_F(EntityNamePolicyTest, LengthLimitAppliesToConsistencyAndConversion)
{
    const std::string longest(255, 'n');
    const std::string tooLong(256, 'n');
    EXPECT_TRUE(DDS_EntityNameQosPolicy_is_consistentI(nullptr));

    PRESEntityNameQosPolicy core = {nullptr, nullptr};
    ASSERT_EQ(0, DDS_EntityNameQosPolicy_setup_presentation_policyI(&policy, &core, 255));

    DDS_String_replace(&policy.name, longest.c_str());
    EXPECT_TRUE(DDS_EntityNameQosPolicy_is_consistentI(&policy));
    EXPECT_EQ(0, DDS_EntityNameQosPolicy_to_presentation_qos_policy(&policy, &core));
    EXPECT_EQ(longest, core.name);
    EXPECT_NE(policy.name, core.name);

    DDS_String_replace(&policy.role_name, tooLong.c_str());
    LogCapture log;
    EXPECT_FALSE(DDS_EntityNameQosPolicy_is_consistentI(&policy));
    EXPECT_EQ("", log.take());
    EXPECT_EQ(1, DDS_EntityNameQosPolicy_to_presentation_qos_policy(&policy, &core));

    EXPECT_EQ(0, DDS_EntityNameQosPolicy_cleanup_presentation_policyI(&core));
    EXPECT_EQ(nullptr, core.name);
    EXPECT_EQ(nullptr, core.role_name);
}

TEST_F(EntityNamePolicyTest, CoreWithoutBuffersSharesThePolicysStrings)
{
    policy.name = DDS_String_dup("shared");
    PRESEntityNameQosPolicy core = {nullptr, nullptr};
    EXPECT_EQ(0, DDS_EntityNameQosPolicy_to_presentation_qos_policy(&policy, &core));
    EXPECT_EQ(policy.name, core.name);
    EXPECT_EQ(nullptr, core.role_name);
}

TEST_F(EntityNamePolicyTest, FromCoreCopiesAndClears)
{
    char coreName[] = "from core";
    PRESEntityNameQosPolicy core = {coreName, nullptr};
    policy.role_name = DDS_String_dup("old role");
    EXPECT_TRUE(DDS_EntityNameQosPolicy_from_presentation_qos_policy(&policy, &core));
    EXPECT_STREQ("from core", policy.name);
    EXPECT_EQ(nullptr, policy.role_name);

    char participantName[] = "participant";
    char participantRole[] = "a role that is longer";
    PRESParticipantProperty property = {};
    property.qos.participantName = {participantName, participantRole};
    DDS_EntityNameQosPolicy_from_participant_property(&policy, &property);
    EXPECT_STREQ("participant", policy.name);
    EXPECT_STREQ("a role that is longer", policy.role_name);
}
