#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "log/LogCapture.h"
#include "osapi/OsapiTime.h"
#include "osapi/Semaphore.h"

namespace {

const QELNtpTime kShort = {0, 0x08000000u}; /* about 31 ms */
const QELNtpTime kZero = {0, 0u};

TEST(Semaphore, BinaryGivenTwiceIsTakenOnceThenTimesOut)
{
    QELOsapiSemaphore *semaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    ASSERT_NE(semaphore, nullptr);
    EXPECT_EQ(QELOsapiSemaphore_take(semaphore, &kZero), QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT);
    EXPECT_EQ(QELOsapiSemaphore_give(semaphore), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    EXPECT_EQ(QELOsapiSemaphore_give(semaphore), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    EXPECT_EQ(QELOsapiSemaphore_take(semaphore, &kShort), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    EXPECT_EQ(QELOsapiSemaphore_take(semaphore, &kShort), QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT);
    QELOsapiSemaphore_delete(semaphore);
}

TEST(Semaphore, BinaryWithInitialCountStartsSignalled)
{
    const QELOsapiSemaphoreProperty property = {0, 5};
    QELOsapiSemaphore *semaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, &property);
    ASSERT_NE(semaphore, nullptr);
    EXPECT_EQ(QELOsapiSemaphore_take(semaphore, &kZero), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    EXPECT_EQ(QELOsapiSemaphore_take(semaphore, &kZero), QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT);
    QELOsapiSemaphore_delete(semaphore);
}

TEST(Semaphore, CountingCounts)
{
    const QELOsapiSemaphoreProperty property = {0, 3};
    QELOsapiSemaphore *semaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_COUNTING, &property);
    ASSERT_NE(semaphore, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(QELOsapiSemaphore_take(semaphore, &kZero), QEL_OSAPI_SEMAPHORE_STATUS_OK) << i;
    }
    EXPECT_EQ(QELOsapiSemaphore_take(semaphore, &kZero), QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(QELOsapiSemaphore_give(semaphore), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(QELOsapiSemaphore_take(semaphore, &kZero), QEL_OSAPI_SEMAPHORE_STATUS_OK) << i;
    }
    EXPECT_EQ(QELOsapiSemaphore_take(semaphore, &kZero), QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT);
    QELOsapiSemaphore_delete(semaphore);
}

TEST(Semaphore, GiveFromAnotherThreadWakesAnInfiniteTake)
{
    QELOsapiSemaphore *semaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    ASSERT_NE(semaphore, nullptr);
    std::thread giver([semaphore] { QELOsapiSemaphore_give(semaphore); });
    EXPECT_EQ(QELOsapiSemaphore_take(semaphore, nullptr), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    giver.join();
    QELOsapiSemaphore_delete(semaphore);
}

/* Producers and consumers at once: every give is taken exactly once and no consumer sleeps through one. */
TEST(Semaphore, CountingUnderConcurrentGivesAndTakesLosesNothing)
{
    QELOsapiSemaphore *semaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_COUNTING, nullptr);
    ASSERT_NE(semaphore, nullptr);
    const int kThreads = 4;
    const int kEach = 20000;
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            for (int n = 0; n < kEach; ++n) {
                if (QELOsapiSemaphore_take(semaphore, nullptr) == QEL_OSAPI_SEMAPHORE_STATUS_OK) {
                    ++taken;
                }
            }
        });
        threads.emplace_back([&] {
            for (int n = 0; n < kEach; ++n) {
                QELOsapiSemaphore_give(semaphore);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(taken.load(), kThreads * kEach);
    EXPECT_EQ(QELOsapiSemaphore_take(semaphore, &kZero), QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT);
    QELOsapiSemaphore_delete(semaphore);
}

/* A binary semaphore handed back and forth: each side waits for the other's give, thousands of times. */
TEST(Semaphore, BinaryPingPongNeverMissesAWakeUp)
{
    QELOsapiSemaphore *ping = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    QELOsapiSemaphore *pong = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    ASSERT_NE(ping, nullptr);
    ASSERT_NE(pong, nullptr);
    const int kRounds = 20000;
    const QELNtpTime kLong = {10, 0};
    std::atomic<int> answered{0};
    std::thread other([&] {
        for (int n = 0; n < kRounds; ++n) {
            if (QELOsapiSemaphore_take(ping, &kLong) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
                return;
            }
            ++answered;
            QELOsapiSemaphore_give(pong);
        }
    });
    int round = 0;
    for (; round < kRounds; ++round) {
        QELOsapiSemaphore_give(ping);
        if (QELOsapiSemaphore_take(pong, &kLong) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
            break;
        }
    }
    other.join();
    EXPECT_EQ(round, kRounds);
    EXPECT_EQ(answered.load(), kRounds);
    QELOsapiSemaphore_delete(ping);
    QELOsapiSemaphore_delete(pong);
}

/* A timed take given to before its deadline returns then, not at the deadline. */
TEST(Semaphore, TimedTakeReturnsAtTheGiveNotAtTheDeadline)
{
    QELOsapiSemaphore *semaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    ASSERT_NE(semaphore, nullptr);
    const QELNtpTime kMinute = {60, 0};
    std::thread giver([semaphore] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QELOsapiSemaphore_give(semaphore);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(QELOsapiSemaphore_take(semaphore, &kMinute), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    giver.join();
    QELOsapiSemaphore_delete(semaphore);
}

TEST(Semaphore, MutexIsRecursiveAndExcludesOthers)
{
    QELOsapiSemaphore *mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(QELOsapiSemaphore_take(mutex, &kZero), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    EXPECT_EQ(QELOsapiSemaphore_take(mutex, &kZero), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    std::atomic<bool> entered{false};
    EXPECT_EQ(QELOsapiSemaphore_give(mutex), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    std::thread other([mutex, &entered] {
        QELOsapiSemaphore_take(mutex, nullptr);
        entered = true;
        QELOsapiSemaphore_give(mutex);
    });
    /* Still held once: the other thread cannot be inside yet. */
    EXPECT_FALSE(entered.load());
    EXPECT_EQ(QELOsapiSemaphore_give(mutex), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    other.join();
    EXPECT_TRUE(entered.load());
    QELOsapiSemaphore_delete(mutex);
}

TEST(Semaphore, MutexKeepsFourThreadsApartAcrossNestedTakes)
{
    /*
     * Four threads each add 1 to a plain counter 20,000 times inside the mutex, every other time taken twice:
     * a lost update shows two threads inside at once, a thread that never finishes a lost wake-up, and the
     * thread sanitizer sees the counter written by every thread.
     */
    QELOsapiSemaphore *mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    ASSERT_NE(mutex, nullptr);
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    long counter = 0;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                const bool nested = (i & 1) != 0;
                failures += QELOsapiSemaphore_take(mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK;
                if (nested) {
                    failures += QELOsapiSemaphore_take(mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK;
                }
                const long seen = counter;
                if ((i & 63) == 0) {
                    std::this_thread::yield(); /* a holder that lets others run while it holds */
                }
                counter = seen + 1;
                if (nested) {
                    failures += QELOsapiSemaphore_give(mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK;
                }
                failures += QELOsapiSemaphore_give(mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK;
            }
        });
    }
    for (std::thread &each : threads) {
        each.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(counter, (long)kThreads * kRounds);
    /* Free again: another thread takes it at once. */
    std::thread last([mutex] {
        EXPECT_EQ(QELOsapiSemaphore_take(mutex, nullptr), QEL_OSAPI_SEMAPHORE_STATUS_OK);
        EXPECT_EQ(QELOsapiSemaphore_give(mutex), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    });
    last.join();
    QELOsapiSemaphore_delete(mutex);
}

TEST(Semaphore, AHeldMutexIsNotDeleted)
{
    QELOsapiSemaphore *mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    ASSERT_NE(mutex, nullptr);
    ASSERT_EQ(QELOsapiSemaphore_take(mutex, nullptr), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    {
        LogCapture capture;
        QELOsapiSemaphore_delete(mutex);
        EXPECT_NE(LogCapture::joined().find("OS delete() failure"), std::string::npos) << LogCapture::joined();
    }
    /* Still there and still held by this thread: given back, it can go. */
    EXPECT_EQ(QELOsapiSemaphore_give(mutex), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    QELOsapiSemaphore_delete(mutex);
}

TEST(Semaphore, UnknownKindAndForeignGiveAreRefused)
{
    EXPECT_EQ(QELOsapiSemaphore_new(0x1234u, nullptr), nullptr);
    QELOsapiSemaphore *mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    ASSERT_NE(mutex, nullptr);
    QELOsapiSemaphore_take(mutex, nullptr);
    uint32_t foreign = 0;
    std::thread other([mutex, &foreign] { foreign = QELOsapiSemaphore_give(mutex); });
    other.join();
    EXPECT_EQ(foreign, QEL_OSAPI_SEMAPHORE_STATUS_ERROR);
    QELOsapiSemaphore_give(mutex);
    QELOsapiSemaphore_delete(mutex);
    QELOsapiSemaphore_delete(nullptr);
}

TEST(TimeoutConversion, RoundsTheFractionToMilliseconds)
{
    struct Case {
        QELNtpTime time;
        int64_t milliseconds;
    };
    const Case cases[] = {
        {{0, 0u}, 0},
        {{0, 0xFFFFFFFFu}, 1000},
        {{0, 0x80000000u}, 500},
        {{2, 0x40000000u}, 2250},
        {{0, 4294967u}, 1},
        {{0, 2000000u}, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QELOsapiTime_toMilliseconds(&c.time), c.milliseconds) << c.time.sec << "," << c.time.frac;
    }
    const QELNtpTime forever = QEL_NTP_TIME_INFINITE_INITIALIZER;
    EXPECT_TRUE(QELOsapiTime_isInfinite(&forever));
    EXPECT_TRUE(QELOsapiTime_isInfinite(nullptr));
}

TEST(GlobalLock, ManyFirstTakersAllGetItInTurn)
{
    std::atomic<int> inside{0};
    std::atomic<int> maximum{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            EXPECT_EQ(QELOsapi_takeGlobalLock(), 0);
            /* Recursive: the holder may take it again. */
            QELOsapi_takeGlobalLock();
            int now = ++inside;
            if (now > maximum) {
                maximum = now;
            }
            --inside;
            QELOsapi_giveGlobalLock();
            EXPECT_EQ(QELOsapi_giveGlobalLock(), 0);
            ++done;
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(done.load(), 8);
    EXPECT_EQ(maximum.load(), 1);
}

} // namespace
