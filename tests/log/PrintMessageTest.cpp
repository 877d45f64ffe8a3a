#include <gtest/gtest.h>

#include <string>

#include "log/LogCapture.h"

namespace {

const QELLogMessage kBadParameter = {0x20f0000u, "ERROR: Bad parameter: %s\n"};
const QELLogMessage kNoText = {0x2020001u, nullptr};
const QELLogMessage kText = {0x2000005u, "%s"};

struct LayoutCase {
    uint32_t printFormat;
    const char *methodName;
    const char *expected;
};

TEST(PrintMessage, LineLayoutFollowsPrintFormat)
{
    const LayoutCase cases[] = {
        {0x12u, "F", "F:ERROR: Bad parameter: self\n"},
        {0x13u, "F", "F:QEL0x20f0000:ERROR: Bad parameter: self\n"},
        {0x11u, "F", "F:QEL0x20f0000:"},
        {0x10u, "F", "F:"},
        {0x12u, nullptr, "ERROR: Bad parameter: self\n"},
        {0x13u, nullptr, "QEL0x20f0000:ERROR: Bad parameter: self\n"},
    };
    for (const LayoutCase &c : cases) {
        LogCapture capture;
        QELLog_g_printFormat = c.printFormat;
        int length = QELLog_printMessage(c.methodName, &kBadParameter, "self");
        ASSERT_EQ(LogCapture::lines().size(), 1u) << c.expected;
        EXPECT_EQ(LogCapture::lines()[0], c.expected);
        EXPECT_EQ(length, (int)strlen(c.expected));
    }
}

TEST(PrintMessage, NullFormatPrintsNameAndCodeOnly)
{
    LogCapture capture;
    QELLog_g_printFormat = 0x13u;
    QELLog_printMessage("G", &kNoText);
    ASSERT_EQ(LogCapture::lines().size(), 1u);
    EXPECT_EQ(LogCapture::lines()[0], "G:QEL0x2020001:");
}

TEST(PrintMessage, OverlongTextIsCutToFullLineAfterWarning)
{
    LogCapture capture;
    QELLog_g_printFormat = 0x12u;
    std::string text(2000, 'x');
    int length = QELLog_printMessage("F", &kText, text.c_str());
    ASSERT_EQ(LogCapture::lines().size(), 2u);
    EXPECT_EQ(LogCapture::lines()[0], "warning: string too long, truncated to 1024\n");
    EXPECT_EQ(LogCapture::lines()[1].size(), 1023u);
    EXPECT_EQ(LogCapture::lines()[1], "F:" + std::string(1021, 'x'));
    EXPECT_EQ(length, 1023);
}

TEST(PrintMessage, TextFillingTheRoomExactlyLosesItsLastCharacter)
{
    LogCapture capture;
    QELLog_g_printFormat = 0x12u;
    /* "F:" leaves a room of 1021. */
    std::string text(1020, 'y');
    text += 'z';
    QELLog_printMessage("F", &kText, text.c_str());
    ASSERT_EQ(LogCapture::lines().size(), 2u);
    EXPECT_EQ(LogCapture::lines()[0], "warning: string too long, truncated to 1024\n");
    EXPECT_EQ(LogCapture::lines()[1], "F:" + std::string(1020, 'y'));
}

TEST(PrintMessage, TextOneShortOfTheRoomIsKept)
{
    LogCapture capture;
    QELLog_g_printFormat = 0x12u;
    std::string text(1020, 'y');
    QELLog_printMessage("F", &kText, text.c_str());
    ASSERT_EQ(LogCapture::lines().size(), 1u);
    EXPECT_EQ(LogCapture::lines()[0], "F:" + text);
}

TEST(PrintMessage, OverlongMethodNameNeverOverrunsTheLine)
{
    LogCapture capture;
    QELLog_g_printFormat = 0x13u;
    std::string name(3000, 'n');
    int length = QELLog_printMessage(name.c_str(), &kBadParameter, "self");
    ASSERT_FALSE(LogCapture::lines().empty());
    EXPECT_LE(LogCapture::lines().back().size(), 1023u);
    EXPECT_EQ(length, (int)LogCapture::lines().back().size());
}

TEST(PrintFatalMessage, PrefixesTheName)
{
    LogCapture capture;
    QELLog_g_printFormat = 0x12u;
    QELLog_printFatalMessage("F", &kBadParameter, "self");
    ASSERT_EQ(LogCapture::lines().size(), 1u);
    EXPECT_EQ(LogCapture::lines()[0], "[FATAL] F:ERROR: Bad parameter: self\n");
}

TEST(PrintFatalMessage, CutsThePrefixedNameTo255Characters)
{
    LogCapture capture;
    QELLog_g_printFormat = 0x12u;
    std::string name(300, 'm');
    QELLog_printFatalMessage(name.c_str(), &kBadParameter, "self");
    ASSERT_EQ(LogCapture::lines().size(), 1u);
    EXPECT_EQ(LogCapture::lines()[0], "[FATAL] " + std::string(247, 'm') + ":ERROR: Bad parameter: self\n");
}

} // namespace
