#include <gtest/gtest.h>

#include <stddef.h>

#include "dds/qos/ParticipantResourcePolicies.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

struct SettingsRow {
    DDS_Long size;
    DDS_Long alignment;
    const char *message; /* null: consistent */
};

const SettingsRow SETTINGS_ROWS[] = {
    {0, 8, nullptr},
    {10, 1, nullptr},
    {10, 1024, nullptr},
    {-1, 8, "inconsistent QoS policy: size\n"},
    {0, 0, "inconsistent QoS policy: alignment range\n"},
    {0, -4, "inconsistent QoS policy: alignment range\n"},
    {0, 3, "inconsistent QoS policy: alignment!= 2^x\n"},
    {0, 2048, "inconsistent QoS policy: alignment!= 2^x\n"},
};

} // namespace

TEST(UserObjectPolicyTest, SettingsConsistency)
{
    for (const SettingsRow &row : SETTINGS_ROWS) {
        const DDS_UserObjectSettings_t settings = {row.size, row.alignment};
        PolicyLogCapture log;
        EXPECT_EQ(row.message == nullptr, (bool)DDS_UserObjectSettings_is_consistentI(&settings))
            << row.size << " " << row.alignment;
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << log.text();
        }
    }
}

TEST(UserObjectPolicyTest, PolicyNamesTheFirstBadMemberInCheckOrder)
{
    DDS_UserObjectQosPolicy policy;
    DDS_UserObjectQosPolicy_get_default(&policy);
    EXPECT_TRUE(DDS_UserObjectQosPolicy_is_consistentI(&policy));
    /* The content-filtered topic comes after the data reader in the check order. */
    policy.content_filtered_topic_user_object.size = -1;
    policy.data_reader_user_object.alignment = 3;
    PolicyLogCapture log;
    EXPECT_FALSE(DDS_UserObjectQosPolicy_is_consistentI(&policy));
    EXPECT_TRUE(log.contains("inconsistent QoS policy: data_reader_user_object\n"));
    EXPECT_FALSE(log.contains("content_filtered_topic_user_object"));
}

TEST(UserObjectPolicyTest, StorageSizesAndAlignmentsReachTheCoreRecords)
{
    DDS_UserObjectQosPolicy policy;
    DDS_UserObjectQosPolicy_get_default(&policy);
    policy.data_writer_user_object = {10, 16};
    policy.participant_user_object = {4, 2};
    policy.read_condition_user_object = {1, 64};
    PRESPsServiceProperty service = {};
    DDS_UserObjectQosPolicy_to_service_property(&policy, &service);
    EXPECT_EQ(410, service.dataWriterUserObject.size);
    EXPECT_EQ(16, service.dataWriterUserObject.alignment);
    EXPECT_EQ(1116, service.publisherUserObject.size);
    EXPECT_EQ(4, service.publisherUserObject.alignment);
    EXPECT_EQ(368, service.dataReaderUserObject.size);
    EXPECT_EQ(8, service.dataReaderUserObject.alignment);
    EXPECT_EQ(1 + 64, service.readConditionUserObject.size);
    EXPECT_EQ(64, service.readConditionUserObject.alignment);

    PRESParticipantQos core = {};
    DDS_UserObjectQosPolicy_to_presentation_qos_policy(&policy, &core);
    EXPECT_EQ(4 + 21136, core.participantUserObject.size);
    EXPECT_EQ(8, core.participantUserObject.alignment);
    EXPECT_EQ(164, core.topicUserObject.size);
    EXPECT_EQ(20, core.flowControllerUserObject.size);

    DDS_UserObjectQosPolicy back;
    DDS_UserObjectQosPolicy_get_default(&back);
    DDS_UserObjectQosPolicy_from_service_property(&back, &service);
    DDS_UserObjectQosPolicy_from_presentation_qos_policy(&back, &core);
    EXPECT_EQ(410, back.data_writer_user_object.size);
    EXPECT_EQ(21140, back.participant_user_object.size);
    EXPECT_EQ(48, back.content_filtered_topic_user_object.size);
}

TEST(UserObjectPolicyTest, ConditionStorageSizeAndOverflowRefused)
{
    DDS_UserObjectSettings_t settings;
    DDS_UserObjectSettings_t_get_default(&settings);
    EXPECT_EQ(28, DDS_UserObjectSettings_get_storage_sizeI(&settings));
    settings = {100, 16};
    EXPECT_EQ(132, DDS_UserObjectSettings_get_storage_sizeI(&settings));
    settings = {0x7FFFFFF0, 16};
    EXPECT_EQ(-1, DDS_UserObjectSettings_get_storage_sizeI(&settings));
}

TEST(ExclusiveAreaPolicyTest, InitialValueEqualityAndSave)
{
    DDS_ExclusiveAreaQosPolicy policy;
    EXPECT_EQ(&policy, DDS_ExclusiveAreaQosPolicy_initialize(&policy));
    EXPECT_FALSE(policy.use_shared_exclusive_area);
    EXPECT_EQ(-1, policy.level);
    DDS_ExclusiveAreaQosPolicy other = policy;
    other.level = 3;
    EXPECT_FALSE(DDS_ExclusiveAreaQosPolicy_equals(&policy, &other));
    EXPECT_TRUE(DDS_ExclusiveAreaQosPolicy_equals(nullptr, nullptr));
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_ExclusiveAreaQosPolicy_save(&other, &policy, c); });
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ("<exclusive_area>\n"
              "    <use_shared_exclusive_area>false</use_shared_exclusive_area>\n"
              "</exclusive_area>\n",
              saved.text);
}
