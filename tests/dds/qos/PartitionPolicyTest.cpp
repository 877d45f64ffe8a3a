#include <gtest/gtest.h>

#include <string>

#include "dds/infrastructure/String.h"
#include "dds/qos/DataPolicies.h"
#include "dds/qos/LogCaptureTestSupport.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

struct PartitionPolicyTest : ::testing::Test {
    DDS_PartitionQosPolicy policy = DDS_PARTITION_QOS_POLICY_DEFAULT;
    void TearDown() override { DDS_PartitionQosPolicy_finalize(&policy); }

    void setNames(std::initializer_list<const char *> names)
    {
        ASSERT_TRUE(DDS_StringSeq_set_length(&policy.name, (DDS_Long)names.size()));
        DDS_Long i = 0;
        for (const char *name : names) {
            DDS_String_replace(DDS_StringSeq_get_reference(&policy.name, i++), name);
        }
    }
};

} // namespace

TEST_F(PartitionPolicyTest, SaveWritesTheNamesAsAStringSequence)
{
    SavedText empty = saveAllWays([&](QELXMLSaveContext *c) { DDS_PartitionQosPolicy_save(&policy, nullptr, c); });
    EXPECT_EQ("<partition>\n    <name>\n    </name>\n</partition>\n", empty.text);
    setNames({"A", "x&y"});
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_PartitionQosPolicy_save(&policy, nullptr, c); });
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ("<partition>\n    <name>\n        <element>A</element>\n        <element>x&amp;y</element>\n"
              "    </name>\n</partition>\n",
              saved.text);
    EXPECT_EQ("", saveAllWays([&](QELXMLSaveContext *c) { DDS_PartitionQosPolicy_save(&policy, &policy, c); }).text);
}

TEST_F(PartitionPolicyTest, ConsistencyChecksCountCharactersAndCommas)
{
    setNames({"A", "BC"});
    const struct {
        DDS_Long maxCount;
        DDS_Long maxCharacters;
        const char *message;
    } rows[] = {
        {2, 5, nullptr},
        {2, 4,
         "DDS_PartitionQosPolicy_is_consistent:inconsistent QoS policies: partition and "
         "DDS_DomainParticipantQos.resource_limits.max_partition_cumulative_characters\n"},
        {1, 100,
         "DDS_PartitionQosPolicy_is_consistent:inconsistent QoS policies: partition and "
         "DDS_DomainParticipantQos.resource_limits.max_partitions\n"},
    };
    for (const auto &row : rows) {
        LogCapture log;
        EXPECT_EQ(row.message == nullptr, DDS_PartitionQosPolicy_is_consistent(&policy, row.maxCount, row.maxCharacters) != 0);
        EXPECT_EQ(row.message ? row.message : "", log.take());
    }
    setNames({"A,B"});
    LogCapture log;
    EXPECT_FALSE(DDS_PartitionQosPolicy_is_consistent(&policy, 4, 100));
    EXPECT_NE(std::string::npos, log.take().find("illegal character in partition name\n"));
}

TEST_F(PartitionPolicyTest, CoreStringRoundTrip)
{
    char buffer[16] = "garbage";
    PRESPartitionQosPolicy core = {(DDS_Long)sizeof buffer, -1, buffer};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PartitionQosPolicy_to_presentation_policy(&policy, &core));
    EXPECT_STREQ("", buffer);
    EXPECT_EQ(0, core.length);

    setNames({"A", "B"});
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PartitionQosPolicy_to_presentation_policy(&policy, &core));
    EXPECT_STREQ("A,B", buffer);
    EXPECT_EQ(3, core.length);

    DDS_PartitionQosPolicy back = DDS_PARTITION_QOS_POLICY_DEFAULT;
    ASSERT_TRUE(DDS_PartitionQosPolicy_from_presentation_policy(&back, &core));
    EXPECT_TRUE(DDS_PartitionQosPolicy_equals(&policy, &back));
    DDS_PartitionQosPolicy_finalize(&back);

    /* A buffer too small for the names fails instead of writing past its end. */
    LogCapture log;
    char tiny[3];
    PRESPartitionQosPolicy small = {(DDS_Long)sizeof tiny, 0, tiny};
    EXPECT_NE(DDS_RETCODE_OK, DDS_PartitionQosPolicy_to_presentation_policy(&policy, &small));
    EXPECT_NE(std::string::npos, log.take().find("ERROR: Failed to set partition QoS policy\n"));
}

TEST_F(PartitionPolicyTest, CoreNamesCutInPlaceWithoutAllocation)
{
    char text[] = "one,two,three";
    const PRESPartitionQosPolicy core = {(DDS_Long)sizeof text, 13, text};
    char area[32];
    char *elements[3];
    DDS_PartitionQosPolicy loaned = DDS_PARTITION_QOS_POLICY_DEFAULT;
    ASSERT_EQ(0, DDS_PartitionQosPolicy_from_presentation_qos_policy(&loaned, &core, elements, 3, 3, area));
    EXPECT_STREQ("one", DDS_StringSeq_get(&loaned.name, 0));
    EXPECT_STREQ("two", DDS_StringSeq_get(&loaned.name, 1));
    EXPECT_STREQ("three", DDS_StringSeq_get(&loaned.name, 2));
    EXPECT_STREQ("one,two,three", text);
    EXPECT_TRUE(DDS_StringSeq_unloan(&loaned.name));
}

TEST_F(PartitionPolicyTest, CopyOwnsItsNames)
{
    DDS_PartitionQosPolicy source = DDS_PARTITION_QOS_POLICY_DEFAULT;
    ASSERT_TRUE(DDS_StringSeq_set_length(&source.name, 2));
    DDS_String_replace(DDS_StringSeq_get_reference(&source.name, 0), "left");
    DDS_String_replace(DDS_StringSeq_get_reference(&source.name, 1), "right");
    ASSERT_EQ(&policy, DDS_PartitionQosPolicy_copy(&policy, &source));
    EXPECT_TRUE(DDS_PartitionQosPolicy_equals(&policy, &source));
    EXPECT_NE(DDS_StringSeq_get(&source.name, 0), DDS_StringSeq_get(&policy.name, 0));
    DDS_PartitionQosPolicy_finalize(&source);
    EXPECT_STREQ("right", DDS_StringSeq_get(&policy.name, 1));
    EXPECT_FALSE(DDS_PartitionQosPolicy_equals(&policy, &source));

    LogCapture log;
    EXPECT_EQ(nullptr, DDS_PartitionQosPolicy_copy(&policy, nullptr));
    EXPECT_NE(std::string::npos, log.take().find("ERROR: Bad parameter: from\n"));
}
