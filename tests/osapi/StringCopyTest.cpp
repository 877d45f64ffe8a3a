#include <gtest/gtest.h>

#include <string.h>

#include "log/LogCapture.h"
#include "osapi/Utility.h"

namespace {

TEST(Strcpy, CopiesWhenTheTextFitsElseCutsAtN)
{
    char destination[8];
    EXPECT_EQ(QELOsapiUtility_strcpy(destination, 3, "abc"), destination);
    EXPECT_STREQ(destination, "abc");
    EXPECT_EQ(QELOsapiUtility_strcpy(destination, 3, "abcd"), nullptr);
    EXPECT_STREQ(destination, "abc");
}

TEST(Strncpy, CopiesAtMostCountCharacters)
{
    struct Case {
        size_t n;
        const char *source;
        size_t count;
        bool fits;
        const char *expected;
    };
    const Case cases[] = {
        {5, "abcdef", 3, true, "abc"},
        {5, "ab", 10, true, "ab"},
        {2, "abcdef", 4, false, "ab"},
        {4, "abcd", 4, true, "abcd"},
    };
    for (const Case &c : cases) {
        char destination[16];
        memset(destination, 'Z', sizeof(destination));
        char *result = QELOsapiUtility_strncpy(destination, c.n, c.source, c.count);
        EXPECT_EQ(result != nullptr, c.fits) << c.source << " " << c.count;
        EXPECT_STREQ(destination, c.expected);
    }
}

TEST(Strcat, AppendsOrCutsAndLogs)
{
    LogCapture capture;
    char destination[8] = "xy";
    EXPECT_EQ(QELOsapiUtility_strcat(destination, 5, "abc"), destination);
    EXPECT_STREQ(destination, "xyabc");
    EXPECT_TRUE(LogCapture::lines().empty());

    char small[8] = "xy";
    EXPECT_EQ(QELOsapiUtility_strcat(small, 4, "abc"), nullptr);
    EXPECT_STREQ(small, "xyab");
    ASSERT_EQ(LogCapture::lines().size(), 1u);
    EXPECT_EQ(LogCapture::lines()[0], "QELOsapiUtility_strcat:strcat(dest xyab, max size 4, src abc) returned NULL\n");
}

TEST(Strtok, SkipsDelimiterRunsAndContinuesFromTheCursor)
{
    char text[] = ",,a,,b";
    char *cursor = nullptr;
    char *first = QELOsapiUtility_strtok(text, ",", &cursor);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "a");
    char *second = QELOsapiUtility_strtok(nullptr, ",", &cursor);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second, "b");
    EXPECT_EQ(QELOsapiUtility_strtok(nullptr, ",", &cursor), nullptr);
    EXPECT_EQ(*cursor, '\0');
}

TEST(Trim, CutsBlanksOnBothSides)
{
    struct Case {
        const char *input;
        const char *expected;
    };
    const Case cases[] = {
        {"  \t a b \r\n", "a b"}, {"\v\f", ""}, {"x", "x"}, {"", ""},
    };
    for (const Case &c : cases) {
        char buffer[32];
        strcpy(buffer, c.input);
        EXPECT_STREQ(QELOsapiUtility_trim(buffer), c.expected);
    }
    EXPECT_EQ(QELOsapiUtility_trim(nullptr), nullptr);
}

TEST(ErrorString, SystemTextOrUnknown)
{
    char buffer[128];
    EXPECT_STREQ(QELOsapiUtility_getErrorString(buffer, sizeof(buffer), ENOENT), "No such file or directory");
    EXPECT_STREQ(QELOsapiUtility_getErrorString(nullptr, 0, ENOENT), "Unknown error");

    EXPECT_STREQ(QELOsapiUtility_getErrorString(buffer, sizeof(buffer), 987654), "Unknown error");
    EXPECT_STREQ(buffer, "Unknown error");
    char tiny[13];
    tiny[0] = 'Q';
    EXPECT_STREQ(QELOsapiUtility_getErrorString(tiny, sizeof(tiny), 987654), "Unknown error");
    EXPECT_STREQ(tiny, "");
}

TEST(ErrorString, TooSmallBufferIsLogged)
{
    LogCapture capture;
    char buffer[20];
    EXPECT_STREQ(QELOsapiUtility_getErrorString(buffer, sizeof(buffer), ENOENT), "Unknown error");
    EXPECT_STREQ(buffer, "Unknown error");
    ASSERT_EQ(LogCapture::lines().size(), 1u);
    EXPECT_EQ(LogCapture::lines()[0], "QELOsapiUtility_getErrorString:!input buffer too small\n");
}

TEST(Utf16ToUtf8, EncodesEachUnit)
{
    struct Case {
        char16_t unit;
        int length;
        const char *bytes;
    };
    const Case cases[] = {
        {u'A', 1, "A"}, {0x00E9, 2, "\xC3\xA9"}, {0x20AC, 3, "\xE2\x82\xAC"}, {0x07FF, 2, "\xDF\xBF"},
    };
    for (const Case &c : cases) {
        char out[8] = {0};
        EXPECT_EQ(QELOsapiUtility_stringUtf16ToUtf8(out, sizeof(out), &c.unit, 1), c.length);
        EXPECT_EQ(memcmp(out, c.bytes, (size_t)c.length), 0);
        EXPECT_EQ(QELOsapiUtility_stringUtf16ToUtf8(nullptr, -1, &c.unit, 1), c.length);
    }
}

TEST(Utf16ToUtf8, RefusesSurrogatesAndShortRoom)
{
    LogCapture capture;
    const char16_t surrogate = 0xD83D;
    char out[8];
    EXPECT_EQ(QELOsapiUtility_stringUtf16ToUtf8(out, sizeof(out), &surrogate, 1), -2);
    const char16_t units[] = {u'a', 0x00E9};
    /* Room 3 keeps one byte free: 'a' fits, the two-byte unit does not. */
    EXPECT_EQ(QELOsapiUtility_stringUtf16ToUtf8(out, 3, units, 2), -1);
    EXPECT_EQ(QELOsapiUtility_stringUtf16ToUtf8(out, 4, units, 2), 3);
    std::string all = LogCapture::joined();
    EXPECT_NE(all.find("invalid UTF-16 string\n"), std::string::npos);
    EXPECT_NE(all.find("available space 3 < 4\n"), std::string::npos);
}

TEST(Utf16ToUtf8, NullDestinationOnlyMeasuresWhateverTheSize)
{
    LogCapture capture;
    const char16_t units[] = {u'a', 0x00E9, 0x20AC};
    for (int size : {0, 1, 3, -1}) {
        EXPECT_EQ(QELOsapiUtility_stringUtf16ToUtf8(nullptr, size, units, 3), 6) << size;
    }
    EXPECT_EQ(LogCapture::joined().find("available space"), std::string::npos);
}

} // namespace
