#include <gtest/gtest.h>

#include "reda/String.h"

TEST(StringCompare, CompareIsBytewiseUnsigned)
{
    EXPECT_EQ(0, REDAString_compare("abc", "abc"));
    EXPECT_EQ(-1, REDAString_compare("abc", "abd"));
    EXPECT_EQ(1, REDAString_compare("abd", "abc"));
    EXPECT_EQ(-1, REDAString_compare("ab", "abc"));
    EXPECT_EQ(1, REDAString_compare("\xE9", "a")); /* high bytes sort after ASCII */
}

TEST(StringCompare, IgnoreCaseReturnsUpperCaseDifference)
{
    EXPECT_EQ(0, REDAString_compareIgnoreCase("Hello", "hELLO"));
    EXPECT_EQ('A' - 'B', REDAString_compareIgnoreCase("a", "b"));
    EXPECT_EQ(0, REDAString_compareIgnoreCaseN("abcX", "ABCy", 3));
    EXPECT_NE(0, REDAString_compareIgnoreCaseN("abcX", "ABCy", 0));
}

TEST(StringCompare, FindIgnoreCase)
{
    const char *text = "Some Partition Name";
    EXPECT_EQ(text + 5, REDAString_findIgnoreCase(text, "PARTITION"));
    EXPECT_EQ(nullptr, REDAString_findIgnoreCase(text, "missing"));
    EXPECT_EQ(text, REDAString_findIgnoreCase(text, ""));
    EXPECT_EQ(text, REDAString_findIgnoreCase(text, nullptr));
}

TEST(StringCompare, FindCharAndAfterLastChar)
{
    int32_t length = -1;
    const char *text = "key=value=x";
    EXPECT_EQ(text + 4, REDAString_findChar(&length, text, '='));
    EXPECT_EQ(3, length);
    EXPECT_EQ(nullptr, REDAString_findChar(&length, text, '#'));
    EXPECT_EQ(11, length);
    EXPECT_EQ(text + 10, REDAString_afterLastChar(text, '='));
    EXPECT_EQ(nullptr, REDAString_afterLastChar(text, '#'));
}

TEST(StringCompare, SkipWhitespaceAndStartsWith)
{
    EXPECT_EQ(nullptr, REDAString_skipWhitespace(nullptr));
    const char *text = "  \tOR x";
    EXPECT_STREQ("OR x", REDAString_skipWhitespace(text));
    EXPECT_STREQ(" x", REDAString_startsWithIgnoreCase(text, "or"));
    EXPECT_EQ(nullptr, REDAString_startsWithIgnoreCase(text, "and"));
    EXPECT_EQ(nullptr, REDAString_startsWithIgnoreCase("   ", "or"));
}
