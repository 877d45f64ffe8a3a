#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PropertyPolicyBuilder.h"

namespace {

using Pairs = PropertyPairs;

Pairs attributesOf(const HUVA_WriterHistory_AttributeSeq &seq)
{
    Pairs result;
    for (int32_t i = 0; i < seq.length; ++i) {
        result.emplace_back(seq.elements[i].name, seq.elements[i].value);
    }
    return result;
}

struct AttributeCase {
    const char *title;
    Pairs first;
    Pairs second;
    const char *prefix;
    Pairs expected;
};

const char *const kPrefix = "dds.data_writer.history.odbc_plugin.builtin";

TEST(PRESSequencePropertyToWriterHistoryAttributes, MapsNamesUnderThePrefixAndLetTheSecondPolicyWin)
{
    const AttributeCase cases[] = {
        {"prefix stripped, others skipped",
         {{"dds.data_writer.history.odbc_plugin.builtin.dsn", "db"}, {"dds.other.x", "no"}},
         {},
         kPrefix,
         {{"dsn", "db"}}},
        {"parent part stripped", {{"dds.data_writer.history.odbc_plugin.shared", "1"}}, {}, kPrefix, {{"shared", "1"}}},
        {"names differing in case: first's name, second's value",
         {{"dds.data_writer.history.odbc_plugin.builtin.DSN", "a"}},
         {{"dds.data_writer.history.odbc_plugin.builtin.dsn", "b"}},
         kPrefix,
         {{"DSN", "b"}}},
        {"duplicates within the first policy stay",
         {{"dds.data_writer.history.odbc_plugin.builtin.x", "1"},
          {"dds.data_writer.history.odbc_plugin.builtin.x", "2"}},
         {},
         kPrefix,
         {{"x", "1"}, {"x", "2"}}},
        {"second policy appends new names",
         {{"dds.data_writer.history.odbc_plugin.builtin.a", "1"}},
         {{"dds.data_writer.history.odbc_plugin.builtin.b", "2"}, {"unrelated", "3"}},
         kPrefix,
         {{"a", "1"}, {"b", "2"}}},
        {"prefix without parent keeps unrelated names whole",
         {{"plugin.a", "1"}, {"b", "2"}},
         {},
         "plugin",
         {{"a", "1"}, {"b", "2"}}},
        {"empty prefix keeps every name whole", {{"a.b", "1"}}, {{"c", "2"}}, "", {{"a.b", "1"}, {"c", "2"}}},
    };
    for (const AttributeCase &c : cases) {
        SCOPED_TRACE(c.title);
        PropertyPolicyBuilder first(c.first);
        PropertyPolicyBuilder second(c.second);
        HUVA_WriterHistory_AttributeSeq seq{};
        ASSERT_TRUE(PRESSequenceProperty_to_writerHistoryAttributeSeq(&seq, first.get(), second.get(), c.prefix));
        EXPECT_EQ(attributesOf(seq), c.expected);
        /* The strings are the policies' own, not copies. */
        if (seq.length > 0 && !c.first.empty()) {
            EXPECT_GE(seq.elements[0].name, first.get()->stringArea);
            EXPECT_LT(seq.elements[0].name, first.get()->stringArea + first.get()->stringCapacity);
        }
        HUVA_WriterHistory_AttributeSeq_finalize(&seq);
    }
}

TEST(PRESSequencePropertyToWriterHistoryAttributes, ReusesALargeEnoughArrayAndSkipsEmptyInput)
{
    PropertyPolicyBuilder first(PropertyPairs{{"p.a", "1"}, {"p.b", "2"}});
    HUVA_WriterHistory_AttributeSeq seq{};
    ASSERT_TRUE(PRESSequenceProperty_to_writerHistoryAttributeSeq(&seq, first.get(), nullptr, "p"));
    HUVA_WriterHistory_Attribute *array = seq.elements;
    EXPECT_EQ(seq.maximum, 2);
    PropertyPolicyBuilder smaller(PropertyPairs{{"p.c", "3"}});
    ASSERT_TRUE(PRESSequenceProperty_to_writerHistoryAttributeSeq(&seq, smaller.get(), nullptr, "p"));
    EXPECT_EQ(seq.elements, array);
    EXPECT_EQ(attributesOf(seq), (Pairs{{"c", "3"}}));
    /* Nothing to take: the sequence is left as it is. */
    ASSERT_TRUE(PRESSequenceProperty_to_writerHistoryAttributeSeq(&seq, nullptr, nullptr, "p"));
    EXPECT_EQ(seq.length, 1);
    EXPECT_STREQ(PRESSequenceProperty_findByName(&seq, "C")->value, "3");
    EXPECT_EQ(PRESSequenceProperty_findByName(&seq, "d"), nullptr);
    HUVA_WriterHistory_AttributeSeq_finalize(&seq);
    EXPECT_EQ(seq.elements, nullptr);
}

} // namespace
