#include <gtest/gtest.h>

#include "dds/qos/Publishing.h"
#include "dds/qos/SaveContextTestSupport.h"

TEST(TransferModeTest, SaveAndEquality)
{
    DDS_DataWriterTransferModeQosPolicy policy = DDS_DATA_WRITER_TRANSFER_MODE_QOS_POLICY_DEFAULT;
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_DataWriterTransferModeQosPolicy_save(&policy, nullptr, c); });
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ("<transfer_mode>\n"
              "    <shmem_ref_settings>\n"
              "        <enable_data_consistency_check>true</enable_data_consistency_check>\n"
              "    </shmem_ref_settings>\n"
              "</transfer_mode>\n",
              saved.text);
    EXPECT_EQ("", saveAllWays([&](QELXMLSaveContext *c) { DDS_DataWriterTransferModeQosPolicy_save(&policy, &policy, c); }).text);
    DDS_DataWriterTransferModeQosPolicy other = policy;
    other.shmem_ref_settings.enable_data_consistency_check = DDS_BOOLEAN_FALSE;
    EXPECT_FALSE(DDS_DataWriterTransferModeQosPolicy_equals(&policy, &other));
    EXPECT_TRUE(DDS_DataWriterTransferModeQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DataWriterShmemRefTransferModeSettings_equals(&policy.shmem_ref_settings, nullptr));
}
