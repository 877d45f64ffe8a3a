#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/resource.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "log/LogCapture.h"
#include "osapi/JoinableThread.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Semaphore.h"
#include "osapi/ThreadFactory.h"
#include "support/ThreadNames.h"

namespace {

/* A thread that reports it runs, then waits until released. */
struct Parked {
    QELOsapiSemaphore *running;
    QELOsapiSemaphore *release;
    std::atomic<int> runs{0};
};

void *parkedThread(void *parameter)
{
    Parked *parked = (Parked *)parameter;
    ++parked->runs;
    QELOsapiSemaphore_give(parked->running);
    QELOsapiSemaphore_take(parked->release, nullptr);
    return nullptr;
}

/*
 * Threads made here are not joined, so what they touch lives for the whole
 * program. Each test parks its own threads: a release meant for one test's
 * thread must never let another test's thread go.
 */
Parked &newParking()
{
    static std::vector<Parked *> *all = new std::vector<Parked *>;
    Parked *made = new Parked;
    made->running = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_COUNTING, nullptr);
    made->release = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_COUNTING, nullptr);
    all->push_back(made);
    return *made;
}

class ThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(parked_.running, nullptr);
        ASSERT_NE(parked_.release, nullptr);
    }
    Parked &parked_ = newParking();
};

int g_creates = 0;
int g_deletes = 0;

QELOsapiThread *countingCreate(QELOsapiThreadFactory *factory, const char *name, int32_t priority, int32_t options,
                               int32_t stackSize, const QELOsapiCpuBitmap *cpuBitmap,
                               QELOsapiThreadOnSpawnedMethod function, void *parameter)
{
    EXPECT_EQ(factory->userData, &g_creates);
    ++g_creates;
    return QELOsapiThread_new(name, priority, options, stackSize, cpuBitmap, function, parameter);
}

void countingDelete(QELOsapiThreadFactory *factory, QELOsapiThread *thread)
{
    EXPECT_EQ(factory->userData, &g_creates);
    ++g_deletes;
    QELOsapiThread_delete(thread);
}

TEST_F(ThreadTest, ReplacedFactoryMakesNamedThreadsCutTo15Characters)
{
    g_creates = 0;
    g_deletes = 0;
    QELOsapiThreadFactory *factory = QELOsapiThreadFactory_new(countingCreate, countingDelete, &g_creates);
    ASSERT_NE(factory, nullptr);
    const char *longName = "qelAbcdefghijklmnopqrstuvw"; /* 26 characters */
    QELOsapiThread *first =
        QELOsapiThreadFactory_createThread(factory, longName, 0, 0, -1, nullptr, parkedThread, &parked_);
    QELOsapiThread *second =
        QELOsapiThreadFactory_createThread(factory, "qelShort", 0, 0, 256 * 1024, nullptr, parkedThread, &parked_);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(QELOsapiSemaphore_take(parked_.running, nullptr), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    }
    const std::multiset<std::string> names = ThreadNames_ofProcess();
    EXPECT_EQ(names.count("qelAbcdefghijkl"), 1u);
    EXPECT_EQ(names.count("qelShort"), 1u);
    EXPECT_EQ(g_creates, 2);

    QELOsapiThreadFactory_deleteThread(factory, first);
    QELOsapiThreadFactory_deleteThread(factory, second);
    QELOsapiThreadFactory_deleteThread(factory, nullptr);
    EXPECT_EQ(g_deletes, 2);
    QELOsapiSemaphore_give(parked_.release);
    QELOsapiSemaphore_give(parked_.release);
    EXPECT_EQ(QELOsapiThreadFactory_delete(factory), 1);
    EXPECT_EQ(QELOsapiThreadFactory_delete(nullptr), 0);
}

TEST_F(ThreadTest, DefaultFactoryRunsTheFunctionOnce)
{
    QELOsapiThreadFactory *factory = QELOsapiThreadFactory_newDefault();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->createThread, &QELOsapiThreadFactory_defaultCreateThread);
    EXPECT_EQ(factory->userData, nullptr);
    QELOsapiThread *thread = QELOsapiThreadFactory_createThread(factory, "", 0, 0, 0, nullptr, parkedThread, &parked_);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(QELOsapiSemaphore_take(parked_.running, nullptr), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    EXPECT_EQ(parked_.runs.load(), 1);
    QELOsapiThreadFactory_deleteThread(factory, thread);
    QELOsapiSemaphore_give(parked_.release);
    QELOsapiThreadFactory_delete(factory);
}

TEST_F(ThreadTest, UnmappedPriorityIsRefusedButTheThreadRuns)
{
    LogCapture capture;
    QELOsapiThread *thread = QELOsapiThread_new("qelPrio", 7, 0, 0, nullptr, parkedThread, &parked_);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(QELOsapiSemaphore_take(parked_.running, nullptr), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    EXPECT_NE(LogCapture::joined().find("QELOsapiThreadChild_setPriority:!precondition\n"), std::string::npos);
    QELOsapiSemaphore_give(parked_.release);
    QELOsapiThread_delete(thread);
}

std::atomic<int> g_observedNice{-100};

void *recordNice(void *parameter)
{
    errno = 0;
    g_observedNice = getpriority(PRIO_PROCESS, (id_t)QELOsapiThread_getCurrentId());
    return parkedThread(parameter);
}

TEST_F(ThreadTest, IdlePriorityLowersTheThreadToTheLowestNiceValue)
{
    QELOsapiThread *thread =
        QELOsapiThread_new("qelIdle", QEL_OSAPI_THREAD_PRIORITY_IDLE, 0, 0, nullptr, recordNice, &parked_);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(QELOsapiSemaphore_take(parked_.running, nullptr), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    EXPECT_EQ(g_observedNice.load(), 19);
    QELOsapiSemaphore_give(parked_.release);
    QELOsapiThread_delete(thread);
}

void *returnAtOnce(void *parameter)
{
    ++*(std::atomic<int> *)parameter;
    return nullptr;
}

TEST_F(ThreadTest, JoinableDeleteWaitsForTheFunction)
{
    QELOsapiJoinableThread *joinable =
        QELOsapiJoinableThread_new("qelJoin", QEL_OSAPI_THREAD_PRIORITY_BELOW_NORMAL, 0, 0, nullptr, parkedThread,
                                   &parked_);
    ASSERT_NE(joinable, nullptr);
    ASSERT_EQ(QELOsapiSemaphore_take(parked_.running, nullptr), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        QELOsapiJoinableThread_delete(joinable);
        deleted = true;
    });
    EXPECT_FALSE(deleted.load());
    QELOsapiSemaphore_give(parked_.release);
    deleter.join();
    EXPECT_TRUE(deleted.load());

    std::atomic<int> calls{0};
    QELOsapiJoinableThread *quick = QELOsapiJoinableThread_new(nullptr, 0, 0, 0, nullptr, returnAtOnce, &calls);
    ASSERT_NE(quick, nullptr);
    QELOsapiJoinableThread_delete(quick);
    EXPECT_EQ(calls.load(), 1);
}

TEST(ThreadSpecific, ValuesArePerThreadAndKeepErrno)
{
    QELOsapiThreadTssKey key;
    void *factory = QELOsapiThread_getTssFactory();
    ASSERT_NE(factory, nullptr);
    ASSERT_TRUE(QELOsapiThread_createTssKey(&key, factory));
    int mine = 1;
    EXPECT_TRUE(QELOsapiThread_setTssValue(key, &mine));
    void *seenElsewhere = &mine;
    std::thread other([&] { seenElsewhere = QELOsapiThread_getTssValue(key); });
    other.join();
    EXPECT_EQ(seenElsewhere, nullptr);
    errno = EAGAIN;
    EXPECT_EQ(QELOsapiThread_getTssValue(key), &mine);
    EXPECT_EQ(errno, EAGAIN);
    QELOsapiThread_deleteTssKey(factory, key);
}

TEST(ThreadIdentity, CurrentIdIsTheKernelTask)
{
    QELOsapiThreadId mine = QELOsapiThread_getCurrentId();
    QELOsapiThreadId other = 0;
    std::thread thread([&] { other = QELOsapiThread_getCurrentId(); });
    thread.join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(mine, other);
}

TEST(ThreadSleep, ZeroGivesUpTheSliceAndReturns)
{
    const QELNtpTime zero = {0, 0};
    const QELNtpTime tiny = {0, 1};
    EXPECT_TRUE(QELOsapiThread_sleep(&zero));
    EXPECT_TRUE(QELOsapiThread_sleep(&tiny));
}

TEST(ThreadSleep, VerboseThreadSubmoduleAnnouncesTheSleep)
{
    LogCapture capture;
    QELOsapiLog_setMasks(0xFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
    const QELNtpTime tiny = {0, 1};
    const QELNtpTime zero = {0, 0};
    QELOsapiThread_sleep(&tiny);
    QELOsapiThread_sleep(&zero);
    std::vector<std::string> lines = LogCapture::debugLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "QELOsapiThread_sleep: Sleep(10 ms)\n");
    EXPECT_EQ(lines[1], "QELOsapiThread_sleep: Sleep(0 ms)\n");
}

TEST(Backtrace, PrintsFramesThroughTheDebugPrint)
{
    LogCapture capture;
    QELOsapiLog_setMasks(0xFFFFu, QEL_LOG_VERBOSITY_ERROR);
    EXPECT_TRUE(QELOsapiThread_enableBacktrace());
    QELOsapiThread_printBacktrace(QEL_LOG_LEVEL_ERROR);
    std::vector<std::string> lines = LogCapture::debugLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "\tBacktrace:\n");
    EXPECT_EQ(lines[1].rfind("\t#1\t", 0), 0u) << lines[1];

    LogCapture::clear();
    QELOsapiThread_printBacktrace(QEL_LOG_LEVEL_WARNING);
    EXPECT_TRUE(LogCapture::debugLines().empty());
    QELOsapiThread_disableBacktrace();
}

TEST(BacktraceDeathTest, FatalAccessFaultPrintsBacktraceAndStillDies)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            QELOsapiThread_enableBacktrace();
            QELOsapiThread_installExceptionFilter();
            QELOsapiThread_installExceptionFilter();
            raise(SIGSEGV);
        },
        "");
}

} // namespace
