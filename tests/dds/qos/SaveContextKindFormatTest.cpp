#include <gtest/gtest.h>

#include "dds/qos/SaveContext.h"
#include "dds/qos/SaveContextTestSupport.h"

TEST(SaveContextKindFormat, FormatPerKind)
{
    const struct {
        DDS_UnsignedLong kind;
        const char *format;
    } rows[] = {
        {1, "%d"}, {2, "%d"},  {3, "%u"},   {4, "%u"},    {5, "%f"},    {6, "%lf"},    {7, "%d"}, {8, "%c"},
        {9, "%d"}, {12, "%d"}, {13, "%s"},  {17, "%lld"}, {18, "%llu"}, {20, "%u"},    {21, "%s"},
        {0, nullptr}, {10, nullptr}, {11, nullptr}, {14, nullptr}, {15, nullptr}, {16, nullptr}, {19, nullptr},
        {22, nullptr}, {0xFFFFFFFFu, nullptr},
    };
    for (const auto &row : rows) {
        const char *format = DDS_XMLHelper_get_print_format_for_kind(row.kind);
        if (row.format == nullptr) {
            EXPECT_EQ(nullptr, format) << row.kind;
        } else {
            ASSERT_NE(nullptr, format) << row.kind;
            EXPECT_STREQ(row.format, format) << row.kind;
        }
    }
}

TEST(SaveContextKindFormat, ValuesPrintThroughTheirKindsFormat)
{
    DDS_XMLHelperKindValue values[6] = {};
    values[0].kind = DDS_XML_KIND_USHORT;
    values[0].value.ushort_value = 5;
    values[1].kind = DDS_XML_KIND_SHORT;
    values[1].value.short_value = -3;
    values[2].kind = DDS_XML_KIND_STRING;
    values[2].value.string_value = "txt";
    values[3].kind = DDS_XML_KIND_ULONGLONG;
    values[3].value.ulonglong_value = 18446744073709551615ull;
    values[4].kind = DDS_XML_KIND_DOUBLE;
    values[4].value.double_value = 1.5;
    values[5].kind = 15; /* a sequence: nothing */
    const char *expected[] = {" min=\"5\"", " min=\"-3\"", " min=\"txt\"", " min=\"18446744073709551615\"",
                              " min=\"1.500000\"", ""};
    for (int i = 0; i < 6; i++) {
        const char *kindFormat = DDS_XMLHelper_get_print_format_for_kind(values[i].kind);
        std::string format = std::string(" min=\"") + (kindFormat ? kindFormat : "") + "\"";
        SavedText saved = saveAllWays([&](QELXMLSaveContext *c) {
            DDS_XMLHelper_save_value_of_kind(c, format.c_str(), &values[i]);
        });
        EXPECT_TRUE(saved.consistent);
        EXPECT_EQ(expected[i], saved.text) << i;
    }
}
