#include <gtest/gtest.h>

#include <vector>

#include "reda/ExclusiveArea.h"

namespace {

const QELNtpTime kNoWait = {0, 0u};

class ExclusiveAreaDeferredGiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = REDAWorkerFactory_new(1);
        worker = REDAWorkerFactory_createWorker(factory, "main");
        first = REDAWorkerFactory_createExclusiveArea(factory, 10);
        second = REDAWorkerFactory_createExclusiveArea(factory, 20);
        for (int i = 0; i < REDA_WORKER_DEFERRED_GIVES_MAX + 1; ++i) {
            semaphores.push_back(QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_COUNTING, nullptr));
        }
    }
    void TearDown() override
    {
        for (QELOsapiSemaphore *semaphore : semaphores) {
            QELOsapiSemaphore_delete(semaphore);
        }
        REDAWorkerFactory_destroyExclusiveArea(factory, first);
        REDAWorkerFactory_destroyExclusiveArea(factory, second);
        REDAWorkerFactory_destroyWorker(factory, worker);
        REDAWorkerFactory_delete(factory);
    }
    /* How many gives the semaphore holds, taken out of it. */
    static int count(QELOsapiSemaphore *semaphore)
    {
        int given = 0;
        while (QELOsapiSemaphore_take(semaphore, &kNoWait) == QEL_OSAPI_SEMAPHORE_STATUS_OK) {
            ++given;
        }
        return given;
    }

    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
    REDAExclusiveArea *first = nullptr;
    REDAExclusiveArea *second = nullptr;
    std::vector<QELOsapiSemaphore *> semaphores;
};

} // namespace

TEST_F(ExclusiveAreaDeferredGiveTest, TheGiveWaitsForTheLastLeaveOfItsArea)
{
    QELOsapiSemaphore *semaphore = semaphores[0];
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, first));
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, first));
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, second));
    ASSERT_TRUE(REDAWorker_giveOnLeaving(worker, first, semaphore));
    /* Asked twice for the same thread: one wake-up serves both. */
    ASSERT_TRUE(REDAWorker_giveOnLeaving(worker, first, semaphore));

    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, second));
    EXPECT_EQ(0, count(semaphore)); /* another area left */
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, first));
    EXPECT_EQ(0, count(semaphore)); /* still held once */
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, first));
    EXPECT_EQ(1, count(semaphore));
    EXPECT_EQ(0, worker->deferredGiveCount);

    /* Nothing is left over for the next time the area is held and left. */
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, first));
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, first));
    EXPECT_EQ(0, count(semaphore));
}

TEST_F(ExclusiveAreaDeferredGiveTest, EachAreaGivesOnlyWhatWasHeldBackForIt)
{
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, first));
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, second));
    ASSERT_TRUE(REDAWorker_giveOnLeaving(worker, first, semaphores[0]));
    ASSERT_TRUE(REDAWorker_giveOnLeaving(worker, second, semaphores[1]));
    ASSERT_TRUE(REDAWorker_giveOnLeaving(worker, first, semaphores[2]));

    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, second));
    EXPECT_EQ(0, count(semaphores[0]));
    EXPECT_EQ(1, count(semaphores[1]));
    EXPECT_EQ(0, count(semaphores[2]));
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, first));
    EXPECT_EQ(1, count(semaphores[0]));
    EXPECT_EQ(1, count(semaphores[2]));
}

TEST_F(ExclusiveAreaDeferredGiveTest, TheCallerGivesWhenNothingCanBeHeldBack)
{
    /* An area this worker does not hold: no leave of its would come. */
    EXPECT_FALSE(REDAWorker_giveOnLeaving(worker, first, semaphores[0]));
    EXPECT_FALSE(REDAWorker_giveOnLeaving(nullptr, first, semaphores[0]));
    EXPECT_FALSE(REDAWorker_giveOnLeaving(worker, nullptr, semaphores[0]));

    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, first));
    for (int i = 0; i < REDA_WORKER_DEFERRED_GIVES_MAX; ++i) {
        EXPECT_TRUE(REDAWorker_giveOnLeaving(worker, first, semaphores[i]));
    }
    /* No room left: refused, so the caller gives at once and no wake-up is lost. */
    EXPECT_FALSE(REDAWorker_giveOnLeaving(worker, first, semaphores[REDA_WORKER_DEFERRED_GIVES_MAX]));
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, first));
    for (int i = 0; i < REDA_WORKER_DEFERRED_GIVES_MAX; ++i) {
        EXPECT_EQ(1, count(semaphores[i])) << i;
    }
    EXPECT_EQ(0, count(semaphores[REDA_WORKER_DEFERRED_GIVES_MAX]));
}
