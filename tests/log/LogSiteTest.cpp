#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

namespace {

QELLogModuleMasks g_sharedMasks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
QEL_LOG_SITE(g_sharedMasks, 0x1u);
int countNothing(const char *)
{
    return 0;
}

} // namespace

namespace {

/*
 * Two threads log at a site of the shared module while `change(i)` runs for i = 0, 1, ... until both `changes` calls
 * were made and the threads logged `lines` lines (on a loaded machine they may start late); the lines logged.
 */
template <typename Change>
long logWhileChanging(long changes, long lines, Change change)
{
    std::atomic<bool> stop{false};
    std::atomic<long> logged{0};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 2; ++t) {
        loggers.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                QEL_LOG(QEL_LOG_LEVEL_LOCAL, kRecord, 1);
                logged.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    for (long i = 0; i < changes || logged.load(std::memory_order_relaxed) < lines; ++i) {
        change(i);
    }
    stop = true;
    for (std::thread &logger : loggers) {
        logger.join();
    }
    return logged.load();
}

} // namespace

/*
 * The logger configuration changes a module's masks while its threads log: each site reads whole words, so a
 * site sees either setting and the threads keep logging (under the thread sanitizer, no race between them).
 */
TEST(LogSite, MasksChangeWhileOtherThreadsLog)
{
    QELLog_setPrintFunction(countNothing);
    const long logged = logWhileChanging(2000, 2000, [](long i) {
        QELLogModuleMasks_set(&g_sharedMasks, 0xFFFFu,
                              i % 2 == 0 ? QEL_LOG_VERBOSITY_STATUS_ALL : QEL_LOG_VERBOSITY_ERROR);
        std::this_thread::yield();
    });
    QELLogModuleMasks_set(&g_sharedMasks, 0xFFFFu, QEL_LOG_VERBOSITY_ERROR);
    QELLog_setPrintFunction(nullptr);
    EXPECT_GE(logged, 2000);
    EXPECT_EQ(QELLogModuleMasks_getVerbosity(g_sharedMasks), QEL_LOG_VERBOSITY_ERROR);
}

namespace {

/* Sites in lambdas, one nested, written in a named function: their lines go under that function's name. */
void LogSite_lambdaHost()
{
    const auto logOnce = [](int value) { QELLog_log(siteMasks, 0x2u, QEL_LOG_LEVEL_ERROR, kRecord, value); };
    logOnce(1);
    [&] { [&] { logOnce(2); }(); }();
    [] { QELLog_logFatal(siteMasks, 0x2u, kRecord, 3); }();
}

/* A function as long-named as "operator()" keeps its own name. */
void tenLetters()
{
    QELLog_log(siteMasks, 0x2u, QEL_LOG_LEVEL_ERROR, kRecord, 4);
}

TEST(LogSite, ALambdaLogsUnderTheFunctionItIsWrittenIn)
{
    LogCapture capture;
    siteMasks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
    LogSite_lambdaHost();
    tenLetters();
    EXPECT_EQ(LogCapture::lines(),
              (std::vector<std::string>{"LogSite_lambdaHost:value 1\n", "LogSite_lambdaHost:value 2\n",
                                        "[FATAL] LogSite_lambdaHost:value 3\n", "tenLetters:value 4\n"}));
}

/* The full names both compilers give a lambda's function, and what the line is printed under. */
TEST(LogSite, TheEnclosingNameIsTakenFromEitherCompilersSignature)
{
    const struct {
        const char *method;
        const char *signature;
        const char *expected;
    } cases[] = {
        {"operator()", "auto outerFunction(int *, const char *)::(anonymous class)::operator()(int) const",
         "outerFunction"},
        {"operator()", "outerFunction(int*, const char*)::<lambda(int)>", "outerFunction"},
        {"operator()",
         "auto (anonymous namespace)::inner(int)::(anonymous class)::operator()(int, const char *)::(anonymous "
         "class)::operator()() const",
         "inner"},
        {"operator()", "{anonymous}::inner(int)::<lambda(int, const char*)>::<lambda()>", "inner"},
        {"operator()", "auto walk((lambda at a.cpp:3:27))::(anonymous class)::operator()() const", "walk"},
        {"operator()", "walk<outer()::<lambda(int)> >(outer()::<lambda(int)>)::<lambda()>", "walk"},
        {"operator()", "auto Functor::operator()(int)::(anonymous class)::operator()() const", "operator()"},
        {"operator()", "no parameter list here", "operator()"},
        {"tenLetters", "void tenLetters()", "tenLetters"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(QELLog_methodNameOf(c.method, c.signature), c.expected) << c.signature;
    EXPECT_EQ(QELLog_methodNameOf(nullptr, "f()"), nullptr);
    EXPECT_STREQ(QELLog_methodNameOf("operator()", nullptr), "operator()");
}

} // namespace

namespace {

std::atomic<long> g_hookCalls{0};
void countHook(uint32_t)
{
    g_hookCalls.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

/*
 * The advanced logger installs its level hook when it starts and removes it when it stops, while other threads may
 * be at their log sites: a site calls the hook it found installed, never one removed between its test and its call
 * (a call through the null pointer), and under the thread sanitizer the hook is read without a race.
 */
TEST(LogSite, LevelHookInstalledAndRemovedWhileOtherThreadsLog)
{
    QELLog_setPrintFunction(countNothing);
    QELLogModuleMasks_set(&g_sharedMasks, 0xFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
    g_hookCalls = 0;
    const long logged =
        logWhileChanging(200000, 200000, [](long i) { QELLog_setLevelHook(i % 2 == 0 ? countHook : nullptr); });
    QELLog_setLevelHook(nullptr);
    QELLogModuleMasks_set(&g_sharedMasks, 0xFFFFu, QEL_LOG_VERBOSITY_ERROR);
    QELLog_setPrintFunction(nullptr);
    EXPECT_GE(logged, 200000);
    EXPECT_GT(g_hookCalls.load(), 0);
}
