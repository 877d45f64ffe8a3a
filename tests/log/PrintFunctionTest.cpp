#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "log/LogCapture.h"

namespace {

int g_firstCount = 0;
int g_secondCount = 0;
int firstPrint(const char *)
{
    ++g_firstCount;
    return 0;
}
int secondPrint(const char *)
{
    ++g_secondCount;
    return 0;
}

class PrintFunctionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QELLog_setDebugPrintFunction(nullptr);
        QELLog_setPrintFunction(nullptr);
        g_firstCount = 0;
        g_secondCount = 0;
    }
    void TearDown() override
    {
        QELLog_setDebugPrintFunction(nullptr);
        QELLog_setPrintFunction(nullptr);
    }
};

TEST_F(PrintFunctionTest, SettingMessageFunctionMovesDebugFunctionWhenTheyAgree)
{
    QELLog_setPrintFunction(firstPrint);
    QELLog_debugPrint("x");
    EXPECT_EQ(g_firstCount, 1);

    QELLog_setPrintFunction(nullptr);
    testing::internal::CaptureStdout();
    QELLog_debugPrint("back to default\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "back to default\n");
    EXPECT_EQ(g_firstCount, 1);
}

TEST_F(PrintFunctionTest, SeparateDebugFunctionStaysWhenMessageFunctionChanges)
{
    QELLog_setDebugPrintFunction(secondPrint);
    QELLog_setPrintFunction(firstPrint);
    QELLog_debugPrint("x");
    const QELLogMessage record = {0x2000005u, "%s\n"};
    QELLog_printMessage("F", &record, "y");
    EXPECT_EQ(g_secondCount, 1);
    EXPECT_EQ(g_firstCount, 1);
}

TEST_F(PrintFunctionTest, DefaultPrintWritesToStandardOutput)
{
    EXPECT_EQ(QELLog_getDefaultPrintFunction(), &QELLog_defaultPrint);
    testing::internal::CaptureStdout();
    int printed = QELLog_defaultPrint("hello\n");
    int nothing = QELLog_defaultPrint(nullptr);
    QELLog_flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello\n");
    EXPECT_EQ(printed, 6);
    EXPECT_EQ(nothing, 0);
}

TEST(DebugPrint, ReturnsLengthOrMinusOneWhenCut)
{
    struct Case {
        size_t length;
        int result;
        size_t kept;
        bool warned;
    };
    const Case cases[] = {
        {10, 10, 10, false},
        {1022, 1022, 1022, false},
        {1023, -1, 1022, true},
        {1500, -1, 1023, true},
    };
    for (const Case &c : cases) {
        LogCapture capture;
        std::string text(c.length, 'd');
        EXPECT_EQ(QELLog_debugPrint("%s", text.c_str()), c.result) << c.length;
        std::vector<std::string> lines = LogCapture::debugLines();
        ASSERT_EQ(lines.size(), c.warned ? 2u : 1u);
        if (c.warned) {
            EXPECT_EQ(lines[0], "warning: string too long, truncated to 1024\n");
        }
        EXPECT_EQ(lines.back().size(), c.kept);
    }
}

struct SetterCase {
    void (*setter)(uint32_t, uint32_t);
    QELLogModuleMasks *masks;
};

TEST(MaskSetters, StoreBothMasksOfTheirModule)
{
    const SetterCase cases[] = {
        {QELOsapiLog_setMasks, &QELOsapiLog_g_masks},
        {QELClockLog_setMasks, &QELClockLog_g_masks},
        {ADVLOGLog_setMasks, &ADVLOGLog_g_masks},
        {COMMENDLog_setMasks, &COMMENDLog_g_masks},
        {QELNetioLog_setMasks, &QELNetioLog_g_masks},
        {HUVA_Transport_Log_setMasks, &HUVA_Transport_Log_g_masks},
        {MIGLog_setMasks, &MIGLog_g_masks},
        {QELCdrLog_setMasks, &QELCdrLog_g_masks},
        {QELXCdrLog_setMasks, &QELXCdrLog_g_masks},
        {REDALog_setMasks, &REDALog_g_masks},
        {QELEventLog_setMasks, &QELEventLog_g_masks},
        {DISCLog_setMasks, &DISCLog_g_masks},
        {PRESLog_setMasks, &PRESLog_g_masks},
        {WriterHistoryLog_setMasks, &WriterHistoryLog_g_masks},
        {DDSLog_setMasks, &DDSLog_g_masks},
        {ReservedApiLog_setMasks, &ReservedApiLog_g_masks},
    };
    for (const SetterCase &c : cases) {
        QELLogModuleMasks saved = *c.masks;
        c.setter(0x1234u, QEL_LOG_VERBOSITY_STATUS_LOCAL);
        EXPECT_EQ(c.masks->submoduleMask, 0x1234u);
        EXPECT_EQ(c.masks->verbosityMask, QEL_LOG_VERBOSITY_STATUS_LOCAL);
        *c.masks = saved;
    }
}

TEST(MaskDefaults, EveryModuleStartsWithErrorsOnly)
{
    EXPECT_EQ(REDALog_g_masks.submoduleMask, 0xFFFFFu);
    EXPECT_EQ(DDSLog_g_masks.submoduleMask, 0xFFFFFFu);
    EXPECT_EQ(QELXMLLog_g_masks.submoduleMask, 0xFFFFu);
    EXPECT_EQ(QELXMLLog_g_masks.verbosityMask, QEL_LOG_VERBOSITY_ERROR);
    EXPECT_EQ(QELLog_g_printFormat, 0x12u);
}

} // namespace

namespace {

TEST(ReopenStdStream, PutsAnUnbufferedStreamOnTheDescriptor)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    FILE *stream = nullptr;
    ASSERT_EQ(QELLog_reopenStdStream("w", pipeEnds[1], &stream), 0);
    ASSERT_NE(stream, nullptr);
    /* Unbuffered: the text is in the pipe without a flush. */
    fputs("line\n", stream);
    char received[8] = {0};
    ASSERT_EQ(read(pipeEnds[0], received, 5), 5);
    EXPECT_STREQ(received, "line\n");
    fclose(stream);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    EXPECT_EQ(QELLog_reopenStdStream("w", -1, &stream), -1);
}

} // namespace
