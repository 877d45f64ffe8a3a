#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dds/infrastructure/String.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

struct PropertyQosPolicyTest : ::testing::Test {
    DDS_PropertyQosPolicy policy = DDS_PROPERTY_QOS_POLICY_DEFAULT;
    void TearDown() override { DDS_PropertyQosPolicy_finalize(&policy); }
    void add(const char *name, const char *value, DDS_Boolean propagate = DDS_BOOLEAN_FALSE)
    {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&policy, name, value, propagate));
    }
};

struct PropertyCheckRow {
    DDS_Long kind;
    DDS_Long listLimit;
    DDS_Long stringLimit;
    bool consistent;
    const char *message;
};

} // namespace

TEST_F(PropertyQosPolicyTest, SaveWritesOneElementPerCompleteProperty)
{
    SavedText empty = saveAllWays([&](QELXMLSaveContext *c) { DDS_PropertyQosPolicy_save(&policy, nullptr, c); });
    EXPECT_EQ("", empty.text);
    add("dds.a", "x&y", DDS_BOOLEAN_TRUE);
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_PropertyQosPolicy_save(&policy, nullptr, c); });
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ("<property><value>\n"
              "    <element>\n"
              "        <name>dds.a</name>\n"
              "        <value>x&amp;y</value>\n"
              "    </element>\n"
              "</value></property>\n",
              saved.text);
    EXPECT_EQ("", saveAllWays([&](QELXMLSaveContext *c) { DDS_PropertyQosPolicy_save(&policy, &policy, c); }).text);
}

TEST_F(PropertyQosPolicyTest, ConsistencyNamesTheLimitOfTheEntityKind)
{
    add("ab", "c");
    add("d", "");
    add("e", "f");
    /* 2+1+2 + 1+0+2 + 1+1+2 = 12 characters counted */
    static const PropertyCheckRow rows[] = {
        {DDS_PROPERTY_ENTITY_KIND_WRITER, 3, 12, true, ""},
        {DDS_PROPERTY_ENTITY_KIND_WRITER, 2, 12, false,
         "inconsistent QoS policies: number of properties in the property QoS policy and "
         "DDS_DomainParticipantQos.resource_limits.writer_property_list_max_length\n"},
        {DDS_PROPERTY_ENTITY_KIND_READER, 3, 11, false,
         "inconsistent QoS policies: cumulative string length of the properties in the property QoS policy and "
         "DDS_DomainParticipantQos.resource_limits.reader_property_string_max_length\n"},
        {DDS_PROPERTY_ENTITY_KIND_PARTICIPANT, 2, 100, false,
         "inconsistent QoS policies: number of properties in the property QoS policy and "
         "DDS_DomainParticipantQos.resource_limits.participant_property_list_max_length. By default, the property "
         "QoS policy in a participant QoS is populated with some system properties. Delete these properties or "
         "increase the resource limit DDS_DomainParticipantQos.resource_limits.participant_property_list_max_length\n"},
    };
    for (const PropertyCheckRow &row : rows) {
        PolicyLogCapture log;
        EXPECT_EQ(row.consistent,
                  (bool)DDS_PropertyQosPolicy_is_consistentI(&policy, row.kind, row.listLimit, row.stringLimit));
        EXPECT_TRUE(log.contains(row.message)) << log.text();
    }
}

TEST_F(PropertyQosPolicyTest, APropertyWithoutValueIsInconsistent)
{
    add("a", "1");
    DDS_Property_t *property = DDS_PropertySeq_get_reference(&policy.value, 0);
    DDS_String_free(property->value);
    property->value = nullptr;
    PolicyLogCapture log;
    EXPECT_FALSE(DDS_PropertyQosPolicy_is_consistentI(&policy, DDS_PROPERTY_ENTITY_KIND_WRITER, 10, 100));
    EXPECT_TRUE(log.contains("inconsistent QoS policy: property\n"));
}

TEST_F(PropertyQosPolicyTest, CopyAndEquality)
{
    add("a", "1");
    add("b", "2", DDS_BOOLEAN_TRUE);
    DDS_PropertyQosPolicy copy = DDS_PROPERTY_QOS_POLICY_DEFAULT;
    ASSERT_EQ(&copy, DDS_PropertyQosPolicy_copy(&copy, &policy));
    EXPECT_TRUE(DDS_PropertyQosPolicy_equals(&copy, &policy, DDS_BOOLEAN_FALSE));
    DDS_PropertySeq_get_reference(&copy.value, 1)->propagate = DDS_BOOLEAN_FALSE;
    EXPECT_FALSE(DDS_PropertyQosPolicy_equals(&copy, &policy, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(DDS_PropertyQosPolicy_equals(nullptr, nullptr, DDS_BOOLEAN_FALSE));
    EXPECT_FALSE(DDS_PropertyQosPolicy_equals(&copy, nullptr, DDS_BOOLEAN_FALSE));
    DDS_PropertyQosPolicy_finalize(&copy);
}

TEST_F(PropertyQosPolicyTest, MergedEqualitySkipsEntriesOfTheOtherPropagateKind)
{
    add("a", "1", DDS_BOOLEAN_TRUE);
    add("local", "x", DDS_BOOLEAN_FALSE);
    add("b", "2", DDS_BOOLEAN_TRUE);
    DDS_PropertyQosPolicy remote = DDS_PROPERTY_QOS_POLICY_DEFAULT;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&remote, "a", "1", DDS_BOOLEAN_TRUE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&remote, "b", "2", DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(DDS_PropertyQosPolicy_equals(&policy, &remote, DDS_BOOLEAN_TRUE));
    EXPECT_FALSE(DDS_PropertyQosPolicy_equals(&policy, &remote, DDS_BOOLEAN_FALSE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_assert_property(&remote, "b", "3", DDS_BOOLEAN_TRUE));
    EXPECT_FALSE(DDS_PropertyQosPolicy_equals(&policy, &remote, DDS_BOOLEAN_TRUE));
    DDS_PropertyQosPolicy_finalize(&remote);
}

TEST(PropertyQosPolicyMergedEquality, EitherSideSkipsAndLeftoversMustNotPropagate)
{
    struct Entry {
        const char *name;
        bool propagate;
    };
    struct Row {
        const char *what;
        std::vector<Entry> left;
        std::vector<Entry> right;
        bool equal;
    };
    const Row rows[] = {
        {"local entry first on the right", {{"a", true}}, {{"x", false}, {"a", true}}, true},
        {"local entry last on the right", {{"a", true}}, {{"a", true}, {"x", false}}, true},
        {"local entry last on the left", {{"a", true}, {"x", false}}, {{"a", true}}, true},
        {"propagated leftover on the left", {{"a", true}, {"b", true}}, {{"a", true}}, false},
        {"propagated leftover on the right", {{"a", true}}, {{"a", true}, {"b", true}}, false},
        {"propagated entry against an empty list", {}, {{"a", true}}, false},
        {"aligned local entries are compared", {{"x", false}}, {{"y", false}}, false},
    };
    for (const Row &row : rows) {
        DDS_PropertyQosPolicy left = DDS_PROPERTY_QOS_POLICY_DEFAULT;
        DDS_PropertyQosPolicy right = DDS_PROPERTY_QOS_POLICY_DEFAULT;
        for (const Entry &e : row.left) {
            ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&left, e.name, "v", e.propagate));
        }
        for (const Entry &e : row.right) {
            ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&right, e.name, "v", e.propagate));
        }
        EXPECT_EQ(row.equal, (bool)DDS_PropertyQosPolicy_equals(&left, &right, DDS_BOOLEAN_TRUE)) << row.what;
        EXPECT_EQ(row.equal, (bool)DDS_PropertyQosPolicy_equals(&right, &left, DDS_BOOLEAN_TRUE)) << row.what;
        DDS_PropertyQosPolicy_finalize(&left);
        DDS_PropertyQosPolicy_finalize(&right);
    }
}

namespace {

struct PropertyCopyRow {
    const char *what;
    std::vector<const char *> target; /* names the target holds before, each with value "old" */
    DDS_Long sourceLength;
    DDS_Long sourceMaximum;
    DDS_Long maximumAfter;
};

} // namespace

/* Whatever the target held, it ends with the source's pairs as texts of its own. */
TEST_F(PropertyQosPolicyTest, CopyGivesTheTargetTheSourcePairsAsItsOwnTexts)
{
    static const PropertyCopyRow rows[] = {
        {"empty target", {}, 3, 3, 3},
        {"empty target, source with room to spare", {}, 3, 16, 16},
        {"target holding fewer pairs", {"x"}, 3, 16, 10},
        {"target holding more pairs", {"x", "y", "z", "w", "v"}, 3, 3, 10},
        {"empty source", {"x"}, 0, 0, 10},
    };
    for (const PropertyCopyRow &row : rows) {
        DDS_PropertyQosPolicy source = DDS_PROPERTY_QOS_POLICY_DEFAULT;
        ASSERT_TRUE(DDS_PropertySeq_set_maximum(&source.value, row.sourceMaximum)) << row.what;
        for (DDS_Long i = 0; i < row.sourceLength; ++i) {
            std::string name = "s." + std::to_string(i);
            std::string value(5 + (size_t)i * 50, 'v');
            ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&source, name.c_str(), value.c_str(),
                                                                               (DDS_Boolean)(i % 2)));
        }
        DDS_PropertyQosPolicy target = DDS_PROPERTY_QOS_POLICY_DEFAULT;
        for (const char *name : row.target) {
            ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&target, name, "old", DDS_BOOLEAN_TRUE));
        }
        ASSERT_EQ(&target, DDS_PropertyQosPolicy_copy(&target, &source)) << row.what;
        EXPECT_EQ(row.maximumAfter, DDS_PropertySeq_get_maximum(&target.value)) << row.what;
        ASSERT_EQ(row.sourceLength, DDS_PropertySeq_get_length(&target.value)) << row.what;
        EXPECT_TRUE(DDS_PropertyQosPolicy_equals(&target, &source, DDS_BOOLEAN_FALSE)) << row.what;
        for (DDS_Long i = 0; i < row.sourceLength; ++i) {
            const DDS_Property_t *copied = DDS_PropertySeq_get_reference(&target.value, i);
            const DDS_Property_t *original = DDS_PropertySeq_get_reference(&source.value, i);
            EXPECT_NE(original->name, copied->name) << row.what;
            EXPECT_NE(original->value, copied->value) << row.what;
        }
        /* The copy outlives its source. */
        DDS_PropertyQosPolicy_finalize(&source);
        for (DDS_Long i = 0; i < row.sourceLength; ++i) {
            EXPECT_EQ("s." + std::to_string(i), DDS_PropertySeq_get_reference(&target.value, i)->name) << row.what;
        }
        DDS_PropertyQosPolicy_finalize(&target);
    }
}

/* A source pair without a value fails the copy with the message it always gave. */
TEST_F(PropertyQosPolicyTest, CopyOfAPairWithoutValueFails)
{
    add("a", "1");
    add("b", "2");
    DDS_Property_t *second = DDS_PropertySeq_get_reference(&policy.value, 1);
    DDS_String_free(second->value);
    second->value = nullptr;
    DDS_PropertyQosPolicy copy = DDS_PROPERTY_QOS_POLICY_DEFAULT;
    {
        PolicyLogCapture log;
        EXPECT_EQ(nullptr, DDS_PropertyQosPolicy_copy(&copy, &policy));
        EXPECT_TRUE(log.contains("from->value")) << log.text();
    }
    DDS_PropertyQosPolicy_finalize(&copy);
}
