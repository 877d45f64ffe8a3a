#include <gtest/gtest.h>

#include "osapi/Heap.h"
#include "reda/String.h"

TEST(StringConvert, ParseUnsignedShortBounds)
{
    struct Case {
        const char *text;
        bool ok;
        uint16_t value;
    };
    static const Case CASES[] = {
        {"65535", true, 65535}, {"0", true, 0},     {"65536", false, 0}, {"-1", false, 0},
        {"abc", false, 0},      {"", false, 0},     {"4294967296", false, 0},
    };
    for (const Case &c : CASES) {
        uint16_t value = 7;
        EXPECT_EQ(c.ok, REDAString_parseUnsignedShort(c.text, &value) != 0) << c.text;
        EXPECT_EQ(c.ok ? c.value : 7, value) << c.text;
    }
}

TEST(StringConvert, ParseBooleanWholeWordsOnly)
{
    struct Case {
        const char *text;
        bool ok;
        QELBool value;
    };
    static const Case CASES[] = {
        {"YES", true, 1},  {"true", true, 1}, {"1", true, 1},  {"No", true, 0},
        {"FALSE", true, 0}, {"0", true, 0},   {"y", false, 0}, {"yes ", false, 0},
    };
    for (const Case &c : CASES) {
        QELBool value = 5;
        EXPECT_EQ(c.ok, REDAString_parseBoolean(c.text, &value) != 0) << c.text;
        EXPECT_EQ(c.ok ? c.value : 5, value) << c.text;
    }
}

TEST(StringConvert, ParseLongUsesPrefixBase)
{
    int32_t value = 0;
    EXPECT_TRUE(REDAString_parseLong("0x10", &value));
    EXPECT_EQ(16, value);
    EXPECT_FALSE(REDAString_parseLong("x", &value));
    EXPECT_EQ(16, value);
}

TEST(StringConvert, CountElements)
{
    struct Case {
        const char *text;
        int32_t count;
    };
    static const Case CASES[] = {
        {nullptr, 0}, {"", 0}, {"a", 1}, {"a,b,", 2}, {"a,,b", 3}, {",a", 2}, {",", 1},
    };
    for (const Case &c : CASES) {
        EXPECT_EQ(c.count, REDAString_countElements(c.text, ',')) << (c.text ? c.text : "(null)");
    }
}

TEST(StringConvert, IsNumber)
{
    struct Case {
        const char *text;
        bool number;
        int32_t floating;
    };
    static const Case CASES[] = {
        {"42", true, 0},     {"-42", true, 0},     {"", true, 0},      {"4.2", true, 1},
        {"1e5", true, 1},    {"-1.5E-3", false, 0}, {"1.2.3", false, 0}, {"'5'", false, 0},
        {"0x10", false, 0},  {"+7", true, 0},
    };
    for (const Case &c : CASES) {
        int32_t floating = 0;
        EXPECT_EQ(c.number, REDAString_isNumber(c.text, &floating) != 0) << c.text;
        if (c.number) {
            EXPECT_EQ(c.floating, floating) << c.text;
        }
    }
}

TEST(StringConvert, DuplicateCopiesOnHeap)
{
    EXPECT_EQ(nullptr, REDAString_duplicate(nullptr));
    const char *original = "topic";
    char *copy = REDAString_duplicate(original);
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(original, copy);
    EXPECT_STREQ(original, copy);
    QELOsapiHeap_freeString(copy);
}

TEST(StringConvert, TokenizeSkipsEmptyTokens)
{
    char text[] = ",,a,,b";
    char *cursor = nullptr;
    EXPECT_STREQ("a", REDAString_tokenize(text, ",", &cursor));
    EXPECT_STREQ("b", REDAString_tokenize(nullptr, ",", &cursor));
    EXPECT_EQ(nullptr, REDAString_tokenize(nullptr, ",", &cursor));
}
