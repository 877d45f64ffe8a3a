#include <gtest/gtest.h>

#include <string.h>

#include "LogCapture.h"
#include "dds/xml/Helper.h"

namespace {

TEST(HelperTokens, CommaTokenCutsTheText)
{
    char text[] = "1,2,3";
    char *rest = DDS_XMLHelper_next_comma_token(text);
    ASSERT_NE(nullptr, rest);
    EXPECT_STREQ("1", text);
    EXPECT_STREQ("2,3", rest);

    char single[] = "abc";
    EXPECT_EQ(nullptr, DDS_XMLHelper_next_comma_token(single));
    EXPECT_STREQ("abc", single);
}

TEST(HelperTokens, BarTokenCutsTheText)
{
    char text[] = "xcdr|xml";
    char *rest = DDS_XMLHelper_next_bar_token(text);
    ASSERT_NE(nullptr, rest);
    EXPECT_STREQ("xcdr", text);
    EXPECT_STREQ("xml", rest);
}

TEST(HelperTokens, AttributeValueIsExactAndFirstWins)
{
    const char *attributes[] = {"name", "a", "Name", "b", "name", "c", nullptr};
    EXPECT_STREQ("a", DDS_XMLHelper_get_attribute_value(attributes, "name"));
    EXPECT_STREQ("b", DDS_XMLHelper_get_attribute_value(attributes, "Name"));
    EXPECT_EQ(nullptr, DDS_XMLHelper_get_attribute_value(attributes, "NAME"));

    LogCapture log;
    EXPECT_EQ(nullptr, DDS_XMLHelper_get_attribute_value(nullptr, "name"));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: attr_list\n"));
    EXPECT_EQ(nullptr, DDS_XMLHelper_get_attribute_value(attributes, nullptr));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: name\n"));
}

TEST(HelperTokens, LineNumberOutsideAParse)
{
    LogCapture log;
    QELXMLContext context;
    memset(&context, 0, sizeof(context));
    EXPECT_EQ(0, DDS_XMLContext_get_current_line_number(&context));
    EXPECT_EQ(0, DDS_XMLContext_get_current_line_number(nullptr));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: context\n"));
}

} // namespace
