#include <gtest/gtest.h>

#include <string>

#include "dds/infrastructure/String.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/Property.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

struct DataTagsTest : ::testing::Test {
    DDS_DataTags policy = DDS_DATA_TAG_QOS_POLICY_DEFAULT;
    void TearDown() override { DDS_DataTags_finalize(&policy); }
    std::string save(const DDS_DataTags *base, int32_t level = 0)
    {
        SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_DataTags_save(&policy, base, c); }, level);
        EXPECT_TRUE(saved.consistent);
        return saved.text;
    }
};

struct TagCheckRow {
    DDS_Long kind;
    DDS_Long listMaximum;
    DDS_Long stringMaximum;
    bool consistent;
    const char *message;
};

} // namespace

TEST_F(DataTagsTest, SaveWritesSixLinesAndNothingWhenEmpty)
{
    EXPECT_EQ("", save(nullptr));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataTagQosPolicyHelper_add_tag(&policy, "a<b", "v"));
    EXPECT_EQ("    <data_tags><tags>\n"
              "        <element>\n"
              "            <name>a&lt;b</name>\n"
              "            <value>v</value>\n"
              "        </element>\n"
              "    </tags></data_tags>\n",
              save(nullptr, 1));
    EXPECT_EQ("", save(&policy));
}

TEST_F(DataTagsTest, SaveLeavesOutTagsWithoutAValue)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataTagQosPolicyHelper_add_tag(&policy, "a", "1"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataTagQosPolicyHelper_add_tag(&policy, "b", "2"));
    DDS_Tag_t *second = DDS_TagSeq_get_reference(&policy.tags, 1);
    DDS_String_free(second->value);
    second->value = nullptr;
    std::string text = save(nullptr);
    EXPECT_NE(std::string::npos, text.find("<name>a</name>"));
    EXPECT_EQ(std::string::npos, text.find("<name>b</name>"));
}

TEST_F(DataTagsTest, ConsistencyRulesInOrder)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataTagQosPolicyHelper_add_tag(&policy, "a", "b"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataTagQosPolicyHelper_add_tag(&policy, "cd", ""));
    static const TagCheckRow rows[] = {
        {DDS_DATA_TAGS_ENTITY_KIND_WRITER, 2, 8, true, ""},
        {DDS_DATA_TAGS_ENTITY_KIND_WRITER, 1, 8, false,
         "inconsistent QoS policies: number of data tags in the DataTag QoS policy and "
         "DDS_DomainParticipantQos.resource_limits.writer_data_tag_list_max_length"},
        {DDS_DATA_TAGS_ENTITY_KIND_READER, 2, 7, false,
         "inconsistent QoS policies: cumulative string length of the data tags in the DataTag QoS policy and "
         "DDS_DomainParticipantQos.resource_limits.reader_data_tag_string_max_length"},
    };
    for (const TagCheckRow &row : rows) {
        PolicyLogCapture log;
        EXPECT_EQ(row.consistent,
                  (bool)DDS_DataTagQosPolicy_is_consistent(&policy, row.kind, row.listMaximum, row.stringMaximum));
        EXPECT_TRUE(log.contains(row.message)) << log.text();
    }
}

TEST_F(DataTagsTest, CopyEqualsAndHelpers)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataTagQosPolicyHelper_assert_tag(&policy, "a", "1"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataTagQosPolicyHelper_assert_tag(&policy, "a", "2"));
    DDS_DataTags copy = DDS_DATA_TAG_QOS_POLICY_DEFAULT;
    ASSERT_EQ(&copy, DDS_DataTags_copy(&copy, &policy));
    EXPECT_TRUE(DDS_DataTags_equals(&copy, &policy));
    {
        PolicyLogCapture log;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DataTagQosPolicyHelper_add_tag(&copy, "a", "3"));
        EXPECT_TRUE(log.contains("!add element"));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DataTagQosPolicyHelper_add_tag(nullptr, "a", "3"));
    }
    EXPECT_TRUE(DDS_DataTags_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DataTags_equals(&copy, nullptr));
    DDS_DataTags_finalize(&copy);
}

TEST_F(DataTagsTest, TagsConvertToTheCoreWithoutPropagation)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataTagQosPolicyHelper_add_tag(&policy, "a", "1"));
    PRESPropertyQosPolicy core = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataTags_to_presentation_qos_policy(&policy, &core));
    EXPECT_EQ(0, core.entries[0].propagate);
    DDS_DataTags back = DDS_DATA_TAG_QOS_POLICY_DEFAULT;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataTags_from_presentation_qos_policy(&back, &core));
    EXPECT_TRUE(DDS_DataTags_equals(&back, &policy));
    DDS_PropertySeq_free_presentation_sequenceI(&core);
    DDS_DataTags_finalize(&back);
}
