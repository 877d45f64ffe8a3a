#include <gtest/gtest.h>

#include <string>

#include "dds/infrastructure/String.h"
#include "dds/qos/SaveContext.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace save_context_value_writers_test {

namespace {

std::string saved(const std::function<void(QELXMLSaveContext *)> &save, int32_t level = 0)
{
    SavedText result = saveAllWays(save, level);
    EXPECT_TRUE(result.consistent);
    EXPECT_EQ(0, result.error);
    return result.text;
}

} // namespace

TEST(SaveContextValueWriters, ScalarElements)
{
    EXPECT_EQ("            <flag>true</flag>\n",
              saved([](QELXMLSaveContext *c) { DDS_XMLHelper_save_boolean("flag", 1, c); }, 3));
    /* Only the low byte of a boolean counts. */
    EXPECT_EQ("<flag>false</flag>\n",
              saved([](QELXMLSaveContext *c) { DDS_XMLHelper_save_boolean("flag", (DDS_Boolean)0x100, c); }));
    EXPECT_EQ("<n>-7</n>\n", saved([](QELXMLSaveContext *c) { DDS_XMLHelper_save_int("n", -7, c); }));
    EXPECT_EQ("<n>4294967295</n>\n",
              saved([](QELXMLSaveContext *c) { DDS_XMLHelper_save_unsigned_int("n", 0xFFFFFFFFu, c); }));
}

TEST(SaveContextValueWriters, LengthNamesOnlyTheUnlimitedValue)
{
    const struct {
        DDS_Long value;
        const char *expected;
    } rows[] = {
        {-1, "<max>LENGTH_UNLIMITED</max>\n"},
        {-2, "<max>-2</max>\n"},
        {0, "<max>0</max>\n"},
        {32, "<max>32</max>\n"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(row.expected, saved([&row](QELXMLSaveContext *c) { DDS_XMLHelper_save_length("max", row.value, c); }));
    }
}

TEST(SaveContextValueWriters, StringsAreEscapedAndNullWritesNothing)
{
    const struct {
        const char *value;
        const char *expected;
    } rows[] = {
        {"a<b&c", "<s>a&lt;b&amp;c</s>\n"},
        {"\"'>", "<s>&quot;&apos;&gt;</s>\n"},
        {"plain \x01\xC3\xA9", "<s>plain \x01\xC3\xA9</s>\n"},
        {"", "<s></s>\n"},
        {nullptr, ""},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(row.expected, saved([&row](QELXMLSaveContext *c) { DDS_XMLHelper_save_string("s", row.value, c); }));
    }
}

TEST(SaveContextValueWriters, OctetsAreJoinedWithCommas)
{
    DDS_OctetSeq octets = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ("", saved([&octets](QELXMLSaveContext *c) { DDS_XMLHelper_save_octet_seq("value", &octets, c); }));

    const DDS_Octet values[] = {1, 2, 255};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&octets, values, 3));
    EXPECT_EQ("<value>1,2,255</value>\n",
              saved([&octets](QELXMLSaveContext *c) { DDS_XMLHelper_save_octet_seq("value", &octets, c); }));
    DDS_OctetSeq_finalize(&octets);

    EXPECT_EQ("<value>1,2,255</value>\n",
              saved([&values](QELXMLSaveContext *c) { DDS_XMLHelper_save_octet_array("value", values, 3, c); }));
    EXPECT_EQ("<value></value>\n",
              saved([&values](QELXMLSaveContext *c) { DDS_XMLHelper_save_octet_array("value", values, 0, c); }));
}

TEST(SaveContextValueWriters, ContainersWriteTheirLinesEvenWhenEmpty)
{
    DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ("    <name>\n    </name>\n",
              saved([&names](QELXMLSaveContext *c) { DDS_XMLHelper_save_string_seq("name", &names, c); }, 1));

    ASSERT_TRUE(DDS_StringSeq_set_length(&names, 3));
    DDS_String_replace(DDS_StringSeq_get_reference(&names, 0), "A");
    DDS_String_replace(DDS_StringSeq_get_reference(&names, 2), "x<y");
    EXPECT_EQ("<name>\n    <element>A</element>\n    <element>x&lt;y</element>\n</name>\n",
              saved([&names](QELXMLSaveContext *c) { DDS_XMLHelper_save_string_seq("name", &names, c); }));
    DDS_StringSeq_finalize(&names);

    DDS_LongSeq longs = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_LongSeq_set_length(&longs, 2));
    *DDS_LongSeq_get_reference(&longs, 0) = -5;
    *DDS_LongSeq_get_reference(&longs, 1) = 70000;
    EXPECT_EQ("<l>\n    <element>-5</element>\n    <element>70000</element>\n</l>\n",
              saved([&longs](QELXMLSaveContext *c) { DDS_XMLHelper_save_long_seq("l", &longs, c); }));
    DDS_LongSeq_finalize(&longs);

    DDS_ShortSeq shorts = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_ShortSeq_set_length(&shorts, 1));
    *DDS_ShortSeq_get_reference(&shorts, 0) = -1;
    EXPECT_EQ("<value>\n    <element>-1</element>\n</value>\n",
              saved([&shorts](QELXMLSaveContext *c) { DDS_XMLHelper_save_short_seq("value", &shorts, c); }));
    DDS_ShortSeq_finalize(&shorts);
}

TEST(SaveContextValueWriters, SequenceNumberSharesItsOpeningLine)
{
    const DDS_SequenceNumber_t number = {-1, 0xFFFFFFFFu};
    EXPECT_EQ("    <sn>    <high>-1</high>\n    <low>4294967295</low>\n</sn>\n",
              saved([&number](QELXMLSaveContext *c) { DDS_XMLHelper_save_sequence_number("sn", &number, c); }, 1));
}

} // namespace save_context_value_writers_test
