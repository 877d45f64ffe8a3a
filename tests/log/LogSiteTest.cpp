#include <gtest/gtest.h>

#include "log/LogCapture.h"

namespace {

/* The masks of the sites under test: a module of this program alone. */
QELLogModuleMasks siteMasks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};

const QELLogMessage kRecord = {0x2020002u, "value %d\n"};

int g_evaluations = 0;
int countedArgument()
{
    ++g_evaluations;
    return 7;
}

std::vector<uint32_t> g_hookLevels;
void recordLevel(uint32_t level)
{
    g_hookLevels.push_back(level);
}

struct SiteCase {
    uint32_t level;
    bool prints;
};

TEST(LogSite, VerbosityWarningPrintsErrorsAndWarningsOnly)
{
    const SiteCase cases[] = {
        {QEL_LOG_LEVEL_ERROR, true},
        {QEL_LOG_LEVEL_WARNING, true},
        {QEL_LOG_LEVEL_LOCAL, false},
        {QEL_LOG_LEVEL_REMOTE, false},
        {QEL_LOG_LEVEL_PERIODIC, false},
    };
    for (const SiteCase &c : cases) {
        LogCapture capture;
        siteMasks = {0xFFFFu, QEL_LOG_VERBOSITY_WARNING};
        QELLog_log(siteMasks, 0x2u, c.level, kRecord, 1);
        EXPECT_EQ(LogCapture::lines().size(), c.prints ? 1u : 0u) << "level " << c.level;
    }
}

TEST(LogSite, ClearedSubmoduleSilencesEveryLevel)
{
    LogCapture capture;
    siteMasks = {0xFFFFu & ~0x2u, QEL_LOG_VERBOSITY_STATUS_ALL};
    for (uint32_t level : {QEL_LOG_LEVEL_ERROR, QEL_LOG_LEVEL_WARNING, QEL_LOG_LEVEL_PERIODIC}) {
        QELLog_log(siteMasks, 0x2u, level, kRecord, 1);
    }
    QELLog_log(siteMasks, 0x4u, QEL_LOG_LEVEL_ERROR, kRecord, 1);
    ASSERT_EQ(LogCapture::lines().size(), 1u);
    EXPECT_EQ(LogCapture::lines()[0], "TestBody:value 1\n");
}

TEST(LogSite, DisabledSiteEvaluatesNothingAndCallsNoHook)
{
    LogCapture capture;
    g_evaluations = 0;
    g_hookLevels.clear();
    QELLog_setLevelHook(recordLevel);
    siteMasks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
    QELLog_log(siteMasks, 0x2u, QEL_LOG_LEVEL_WARNING, kRecord, countedArgument());
    EXPECT_EQ(g_evaluations, 0);
    EXPECT_TRUE(g_hookLevels.empty());
    EXPECT_TRUE(LogCapture::lines().empty());

    QELLog_log(siteMasks, 0x2u, QEL_LOG_LEVEL_ERROR, kRecord, countedArgument());
    QELLog_setLevelHook(nullptr);
    EXPECT_EQ(g_evaluations, 1);
    EXPECT_EQ(g_hookLevels, std::vector<uint32_t>{QEL_LOG_LEVEL_ERROR});
    ASSERT_EQ(LogCapture::lines().size(), 1u);
    EXPECT_EQ(LogCapture::lines()[0], "TestBody:value 7\n");
}

TEST(LogSite, FatalSiteUsesTheErrorLevelAndPrefix)
{
    LogCapture capture;
    g_hookLevels.clear();
    QELLog_setLevelHook(recordLevel);
    siteMasks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
    QELLog_logFatal(siteMasks, 0x2u, kRecord, 3);
    QELLog_setLevelHook(nullptr);
    EXPECT_EQ(g_hookLevels, std::vector<uint32_t>{QEL_LOG_LEVEL_ERROR});
    ASSERT_EQ(LogCapture::lines().size(), 1u);
    EXPECT_EQ(LogCapture::lines()[0], "[FATAL] TestBody:value 3\n");
}

} // namespace
