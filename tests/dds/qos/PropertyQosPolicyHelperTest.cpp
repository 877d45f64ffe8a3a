#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dds/infrastructure/String.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/PropertyQosPolicy.h"

namespace {

struct PropertyQosPolicyHelperTest : ::testing::Test {
    DDS_PropertyQosPolicy policy = DDS_PROPERTY_QOS_POLICY_DEFAULT;
    DDS_PropertySeq out = DDS_SEQUENCE_INITIALIZER;
    void TearDown() override
    {
        DDS_PropertyQosPolicy_finalize(&policy);
        DDS_PropertySeq_finalize(&out);
    }
    void add(const char *name, const char *value)
    {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&policy, name, value, DDS_BOOLEAN_FALSE));
    }
    const DDS_Property_t *at(DDS_Long i) { return DDS_PropertySeq_get_reference(&out, i); }
};

struct LongRow {
    const char *text;
    bool found;
    DDS_Long value;
};

} // namespace

TEST_F(PropertyQosPolicyHelperTest, AddTwiceFailsAssertTwiceKeepsTheSecondValue)
{
    add("n", "1");
    {
        PolicyLogCapture log;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET,
                  DDS_PropertyQosPolicyHelper_add_property(&policy, "n", "2", DDS_BOOLEAN_TRUE));
        EXPECT_TRUE(log.contains("!add element"));
    }
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_assert_property(&policy, "n", "3", DDS_BOOLEAN_TRUE));
    EXPECT_EQ(1, DDS_PropertyQosPolicyHelper_get_number_of_properties(&policy));
    const DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(&policy, "n");
    ASSERT_NE(nullptr, property);
    EXPECT_STREQ("3", property->value);
    EXPECT_EQ(DDS_BOOLEAN_TRUE, property->propagate);
    PolicyLogCapture log;
    EXPECT_EQ(-1, DDS_PropertyQosPolicyHelper_get_number_of_properties(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_PropertyQosPolicyHelper_remove_property(nullptr, "n"));
}

TEST_F(PropertyQosPolicyHelperTest, IntegerAndPrefixedLookups)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_integer_property(&policy, "dds.x.count", -42));
    EXPECT_STREQ("-42", DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(&policy, "dds.x", "count")->value);
    EXPECT_STREQ("-42", DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(&policy, nullptr, "dds.x.count")->value);
    EXPECT_EQ(nullptr, DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(&policy, "dds", "count"));
}

TEST_F(PropertyQosPolicyHelperTest, LongPropertiesParseWithBaseZero)
{
    static const LongRow rows[] = {
        {"0x10", true, 16},
        {"010", true, 8},
        {"12abc", true, 12},
        {"abc", false, 0},
        {"99999999999", true, 0x7FFFFFFF},
        {"-99999999999", true, INT32_MIN},
    };
    for (const LongRow &row : rows) {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_assert_property(&policy, "v", row.text, DDS_BOOLEAN_FALSE));
        DDS_Long value = -7;
        EXPECT_EQ(row.found, (bool)DDS_PropertyQosPolicyHelper_lookup_long_property(&policy, &value, "v")) << row.text;
        EXPECT_EQ(row.found ? row.value : -7, value) << row.text;
    }
    DDS_Long value = 0;
    EXPECT_FALSE(DDS_PropertyQosPolicyHelper_lookup_long_property(&policy, &value, "absent"));
}

TEST_F(PropertyQosPolicyHelperTest, GetPropertiesReplacesAndAppendKeeps)
{
    add("p.a", "1");
    add("q.b", "2");
    add("p.c", "3");
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_get_properties(&policy, &out, "p."));
    ASSERT_EQ(2, DDS_PropertySeq_get_length(&out));
    EXPECT_STREQ("p.c", at(1)->name);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_append_properties(&policy, &out, "q."));
    ASSERT_EQ(3, DDS_PropertySeq_get_length(&out));
    EXPECT_STREQ("q.b", at(2)->name);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_get_properties(&policy, &out, "q."));
    EXPECT_EQ(1, DDS_PropertySeq_get_length(&out));
}

TEST_F(PropertyQosPolicyHelperTest, AppendGrowsAFullDestination)
{
    add("p.a", "1");
    add("p.b", "2");
    /* Already full, and larger than the source, so the copy meets a full destination at once. */
    const DDS_Long kept = DDS_PropertySeq_get_maximum(&policy.value) + 1;
    ASSERT_TRUE(DDS_PropertySeq_ensure_length(&out, kept, kept));
    DDS_PropertySeq_get_reference(&out, 0)->name = DDS_String_dup("first");
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_append_properties(&policy, &out, "p."));
    ASSERT_EQ(kept + 2, DDS_PropertySeq_get_length(&out));
    EXPECT_STREQ("first", at(0)->name);
    EXPECT_STREQ("p.a", at(kept)->name);
    EXPECT_STREQ("2", at(kept + 1)->value);
}

TEST_F(PropertyQosPolicyHelperTest, WithoutPrefixCutsNamesAndAddsThePrefixEntry)
{
    add("P.x", "1");
    add("other", "2");
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_get_properties_without_prefix(&policy, &out, "p.",
                                                                                       DDS_BOOLEAN_TRUE));
    ASSERT_EQ(2, DDS_PropertySeq_get_length(&out));
    EXPECT_STREQ("x", at(0)->name);
    EXPECT_STREQ("1", at(0)->value);
    EXPECT_STREQ("prefix", at(1)->name);
    EXPECT_STREQ("p.", at(1)->value);
}

TEST_F(PropertyQosPolicyHelperTest, AFullLoanedDestinationIsOutOfSpace)
{
    add("p.a", "1");
    add("p.b", "2");
    DDS_Property_t room[1] = {{nullptr, nullptr, 0}};
    DDS_PropertySeq loaned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_PropertySeq_loan_contiguous(&loaned, room, 0, 1));
    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES, DDS_PropertyQosPolicyHelper_get_properties(&policy, &loaned, "p."));
    EXPECT_TRUE(log.contains("sequence out of space"));
    EXPECT_EQ(1, DDS_PropertySeq_get_length(&loaned));
    DDS_Property_t_finalize(&room[0]);
    DDS_PropertySeq_unloan(&loaned);
}

namespace {

struct PropertyHelperLogRow {
    const char *what;
    std::function<void(DDS_PropertyQosPolicy *)> call;
    std::vector<std::string> lines;
};

} // namespace

/* Each line names the operation the caller called, not a routine it happens to be built on. */
TEST_F(PropertyQosPolicyHelperTest, FailuresAreLoggedUnderTheOperationsOwnNames)
{
    add("n", "1");
    const std::vector<PropertyHelperLogRow> rows = {
        {"add of an existing name",
         [](DDS_PropertyQosPolicy *p) { DDS_PropertyQosPolicyHelper_add_property(p, "n", "2", DDS_BOOLEAN_FALSE); },
         {"DDS_PropertySeq_add_element:!new element. ELEMENT ALREADY EXISTS.",
          "DDS_PropertyQosPolicyHelper_add_property:!add element\n"}},
        {"assert without a value",
         [](DDS_PropertyQosPolicy *p) {
             DDS_PropertyQosPolicyHelper_assert_property(p, "n", nullptr, DDS_BOOLEAN_FALSE);
         },
         {"DDS_PropertySeq_assert_element:ERROR: Bad parameter: value\n",
          "DDS_PropertyQosPolicyHelper_assert_property:!add element\n"}},
        {"add to no policy",
         [](DDS_PropertyQosPolicy *) {
             DDS_PropertyQosPolicyHelper_add_property(nullptr, "n", "2", DDS_BOOLEAN_FALSE);
         },
         {"DDS_PropertyQosPolicyHelper_add_property:ERROR: Bad parameter: policy\n"}},
        {"a list over its limit",
         [](DDS_PropertyQosPolicy *p) {
             DDS_PropertyQosPolicy_is_consistentI(p, DDS_PROPERTY_ENTITY_KIND_WRITER, 0, 100);
         },
         {"DDS_PropertyQosPolicy_is_consistentI:inconsistent QoS policies: number of properties"}},
        {"a participant's texts over their limit",
         [](DDS_PropertyQosPolicy *p) {
             DDS_PropertyQosPolicy_is_consistentI(p, DDS_PROPERTY_ENTITY_KIND_PARTICIPANT, 5, 1);
         },
         {"DDS_PropertyQosPolicy_is_consistentI:inconsistent QoS policies: cumulative string length"}},
    };
    for (const PropertyHelperLogRow &row : rows) {
        PolicyLogCapture log;
        row.call(&policy);
        for (const std::string &line : row.lines) {
            EXPECT_TRUE(log.contains(line)) << row.what << ": " << log.output();
        }
    }
    DDS_TagSeq tags = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TagSeq_add_element(&tags, nullptr, "t", "1"));
    {
        PolicyLogCapture log;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_TagSeq_add_element(&tags, nullptr, "t", "2"));
        EXPECT_TRUE(log.contains("DDS_TagSeq_add_element:!new element.")) << log.output();
    }
    DDS_TagSeq_finalize(&tags);
}
