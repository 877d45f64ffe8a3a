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

/* A module of this test program, with an id no module of the product uses. */
#define TEST_LOG_MODULE_ID 0x23eu
QEL_LOG_MODULE_DEFINE(TestModuleLog_g_masks, TestModuleLog_setMasks, TEST_LOG_MODULE_ID, 0x7u)

TEST(ModuleMasks, ADefinedModuleStartsWithErrorsOnlyAndIsRegistered)
{
    EXPECT_EQ(TestModuleLog_g_masks.submoduleMask, 0x7u);
    EXPECT_EQ(TestModuleLog_g_masks.verbosityMask, QEL_LOG_VERBOSITY_ERROR);
    EXPECT_EQ(QELLog_getModuleMasks(TEST_LOG_MODULE_ID), &TestModuleLog_g_masks);
    EXPECT_EQ(ReservedApiLog_g_masks.submoduleMask, 0xFFFFu);
    EXPECT_EQ(ReservedApiLog_g_masks.verbosityMask, QEL_LOG_VERBOSITY_ERROR);
    EXPECT_EQ(QELLog_g_printFormat, 0x12u);
}

TEST(ModuleMasks, TheSetterAndTheIdReachTheSamePair)
{
    QELLogModuleMasks saved = TestModuleLog_g_masks;
    TestModuleLog_setMasks(0x1234u, QEL_LOG_VERBOSITY_STATUS_LOCAL);
    EXPECT_EQ(TestModuleLog_g_masks.submoduleMask, 0x1234u);
    EXPECT_EQ(TestModuleLog_g_masks.verbosityMask, QEL_LOG_VERBOSITY_STATUS_LOCAL);
    EXPECT_TRUE(QELLog_setModuleMasks(TEST_LOG_MODULE_ID, 0xFFu, QEL_LOG_VERBOSITY_WARNING));
    EXPECT_EQ(TestModuleLog_g_masks.submoduleMask, 0xFFu);
    EXPECT_EQ(TestModuleLog_g_masks.verbosityMask, QEL_LOG_VERBOSITY_WARNING);
    TestModuleLog_g_masks = saved;
}

TEST(ModuleMasks, ASettingBeforeTheModuleRegistersIsAppliedOnRegistration)
{
    /*
     * An id no module has registered: a registration lasts as long as the process, so each repetition of the test
     * (--gtest_repeat) takes the next one down that is still free.
     */
    uint32_t id = 0x23du;
    while (id > 0x200u && QELLog_getModuleMasks(id) != nullptr)
        --id;
    ASSERT_EQ(QELLog_getModuleMasks(id), nullptr) << "no free id left below 0x23d";
    EXPECT_TRUE(QELLog_setModuleMasks(id, 0x3u, QEL_LOG_VERBOSITY_STATUS_ALL));
    static QELLogModuleMasks late = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
    EXPECT_TRUE(QELLog_registerModuleMasks(id, &late));
    EXPECT_EQ(QELLog_getModuleMasks(id), &late);
    EXPECT_EQ(late.submoduleMask, 0x3u);
    EXPECT_EQ(late.verbosityMask, QEL_LOG_VERBOSITY_STATUS_ALL);
}

TEST(ModuleMasks, IdsOutsideTheRegistryAreRefused)
{
    QELLogModuleMasks masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
    const uint32_t ids[] = {0u, 0x1FFu, 0x240u, 0xFFFFFFFFu};
    for (uint32_t id : ids) {
        EXPECT_FALSE(QELLog_registerModuleMasks(id, &masks)) << std::hex << id;
        EXPECT_FALSE(QELLog_setModuleMasks(id, 0u, 0u)) << std::hex << id;
        EXPECT_EQ(QELLog_getModuleMasks(id), nullptr) << std::hex << id;
    }
    EXPECT_FALSE(QELLog_registerModuleMasks(0x23cu, nullptr));
    EXPECT_EQ(masks.verbosityMask, QEL_LOG_VERBOSITY_ERROR);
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
