#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "WaitSetFixture.h"

/*
 * Four threads raise and reset their own status of one condition while a
 * thread waits on the wait set it is attached to. Run under ThreadSanitizer
 * in CI: no race; each wait ends within a bound while raises go on; and the
 * condition's trigger agrees with its active statuses at the end (a reset
 * racing a raise must not leave a raised status behind a cleared trigger).
 */

namespace {

constexpr int kRaisers = 4;
constexpr int kRounds = 2000;
constexpr int32_t kWaitBoundSeconds = 10;

TEST(PRESConditionThreads, RaisesAndResetsFromFourThreadsKeepTheTriggerAndWakeTheWaiter)
{
    WaitSetFixture fixture;
    PRESStatusCondition condition;
    PRESStatusCondition_initialize(&condition, fixture.conditionArea(), fixture.worker);
    PRESWaitSet waitSet;
    fixture.initializeWaitSet(&waitSet);
    PRESWaitSetConditionNode *node = WaitSetFixture::attach(&waitSet, &condition.parent);

    std::atomic<bool> done{false};
    std::atomic<int> wakes{0};
    std::atomic<bool> waitTimedOut{false};
    /* The raisers start once the waiter waits: a waiter the scheduler starts late would otherwise see only done. */
    std::atomic<bool> waiterReady{false};
    std::thread waiter([&] {
        REDAWorker *worker = REDAWorkerFactory_createWorker(fixture.factory, "waiter");
        /* However the waiter ends, failed assertions included, the raisers do not wait for it forever. */
        struct Ready {
            std::atomic<bool> &flag;
            ~Ready() { flag = true; }
        } ready{waiterReady};
        for (;;) {
            ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, waitSet.exclusiveArea));
            /* Checked with the wait registered: the last pulse comes after done is set. */
            const bool stop = done.load();
            waitSet.waiting = !stop;
            waitSet.wakePending = !stop;
            waitSet.eventThreshold = 1;
            waitSet.eventCount = 0;
            ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, waitSet.exclusiveArea));
            if (stop) {
                break;
            }
            waiterReady = true;
            if (!WaitSetFixture::woken(&waitSet, kWaitBoundSeconds)) {
                waitTimedOut = true;
                break;
            }
            ++wakes;
            WaitSetFixture::endWait(&waitSet, worker);
        }
        REDAWorkerFactory_destroyWorker(fixture.factory, worker);
    });

    std::vector<std::thread> raisers;
    for (int t = 0; t < kRaisers; ++t) {
        raisers.emplace_back([&, t] {
            const char *names[] = {"raiser0", "raiser1", "raiser2", "raiser3"};
            REDAWorker *worker = REDAWorkerFactory_createWorker(fixture.factory, names[t]);
            const uint32_t status = 1u << t;
            while (!waiterReady.load()) {
                std::this_thread::yield();
            }
            for (int round = 0; round < kRounds; ++round) {
                PRESStatusCondition_raise_statuses(&condition, status, QEL_FALSE, worker);
                PRESStatusCondition_reset_statuses(&condition, status, worker);
            }
            /* Each thread ends with its status raised. */
            PRESStatusCondition_raise_statuses(&condition, status, QEL_FALSE, worker);
            REDAWorkerFactory_destroyWorker(fixture.factory, worker);
        });
    }
    for (std::thread &raiser : raisers) {
        raiser.join();
    }
    done = true;
    PRESStatusCondition_raise_statuses(&condition, 1u, QEL_TRUE, fixture.worker);
    waiter.join();

    EXPECT_FALSE(waitTimedOut);
    EXPECT_GT(wakes.load(), 0);
    EXPECT_EQ(condition.activeStatuses, (1u << kRaisers) - 1u);
    EXPECT_EQ(condition.parent.triggerValue, 1);
    EXPECT_TRUE(node->triggered);
    EXPECT_EQ(waitSet.triggeredCount, 1);

    EXPECT_TRUE(PRESStatusCondition_finalize(&condition, fixture.worker));
    fixture.finalizeWaitSet(&waitSet);
}

} // namespace
