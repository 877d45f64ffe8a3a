#include <gtest/gtest.h>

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
