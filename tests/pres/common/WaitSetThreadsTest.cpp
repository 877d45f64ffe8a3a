#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "WaitSetFixture.h"
#include "support/Watchdog.h"

/*
 * Wait sets and conditions used from several threads at once, as the DDS layer's wait set drives them: attach and
 * detach under both areas (condition first), a wait that registers itself, looks at the triggered count and only
 * then takes the semaphore with a short time-out. Run under the sanitizers: no race, no freed node touched, and
 * the counts agree with the attachments at the end.
 */

namespace {

constexpr int kWatchdogSeconds = 300;

/* The DDS layer's attach: both nodes made under the condition's area, then the wait set's. */
PRESWaitSetConditionNode *attachLocked(PRESWaitSet *waitSet, PRESCondition *condition, REDAWorker *worker)
{
    EXPECT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, condition->exclusiveArea));
    EXPECT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, waitSet->exclusiveArea));
    PRESWaitSetConditionNode *node = WaitSetFixture::attach(waitSet, condition);
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, waitSet->exclusiveArea));
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, condition->exclusiveArea));
    return node;
}

/*
 * One wait of at most a few milliseconds: true when a condition is triggered as the wait begins, or when it is
 * after the semaphore was given or the time-out passed (a give that came too late is taken by the next wait).
 */
bool waitBriefly(PRESWaitSet *waitSet, REDAWorker *worker)
{
    EXPECT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, waitSet->exclusiveArea));
    const bool already = waitSet->triggeredCount > 0;
    waitSet->waiting = !already;
    waitSet->wakePending = !already;
    waitSet->eventThreshold = 1;
    waitSet->eventCount = 0;
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, waitSet->exclusiveArea));
    if (already) {
        return true;
    }
    QELNtpTime timeout = {0, 0x01000000u}; /* about 4 ms */
    QELOsapiSemaphore_take(waitSet->semaphore, &timeout);
    EXPECT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, waitSet->exclusiveArea));
    const bool triggered = waitSet->triggeredCount > 0;
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, waitSet->exclusiveArea));
    WaitSetFixture::endWait(waitSet, worker);
    return triggered;
}

int32_t triggeredNodes(PRESWaitSet *waitSet)
{
    int32_t count = 0;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&waitSet->conditions); node != nullptr; node = node->next) {
        count += ((PRESWaitSetConditionNode *)node)->triggered ? 1 : 0;
    }
    return count;
}

/*
 * A guard condition attached to three wait sets, each with its own waiter: a thread sets it, every waiter sees it
 * (woken or, set before its wait, through the triggered count) and says so, and the thread clears it again once all
 * have; then the next round. A lost wake-up would hold a waiter for ever: the watchdog ends that.
 */
TEST(PRESWaitSetThreads, OneConditionOnThreeWaitSetsIsSeenByEveryWaiterEachRound)
{
    constexpr int kWaitSets = 3;
    constexpr int kRounds = 300;
    Watchdog watchdog(kWatchdogSeconds, "rounds of a guard condition seen by three waiters");
    WaitSetFixture fixture;
    PRESCondition guard;
    PRESCondition_initialize(&guard, nullptr, 0, fixture.conditionArea());
    PRESWaitSet waitSets[kWaitSets];
    for (PRESWaitSet &waitSet : waitSets) {
        fixture.initializeWaitSet(&waitSet);
        attachLocked(&waitSet, &guard, fixture.worker);
    }

    std::atomic<int> seen[kWaitSets] = {};
    std::atomic<int> round{0};
    std::vector<std::thread> waiters;
    for (int w = 0; w < kWaitSets; ++w) {
        waiters.emplace_back([&, w] {
            const char *names[] = {"waiter0", "waiter1", "waiter2"};
            REDAWorker *worker = REDAWorkerFactory_createWorker(fixture.factory, names[w]);
            for (int mine = 1; mine <= kRounds; ++mine) {
                /* Round `mine` has begun once the setter says so; only then does a trigger count for it. */
                while (round.load() < mine) {
                    std::this_thread::yield();
                }
                while (!waitBriefly(&waitSets[w], worker)) {
                }
                seen[w] = mine;
            }
            REDAWorkerFactory_destroyWorker(fixture.factory, worker);
        });
    }
    std::thread setter([&] {
        REDAWorker *worker = REDAWorkerFactory_createWorker(fixture.factory, "setter");
        for (int r = 1; r <= kRounds; ++r) {
            round = r;
            EXPECT_TRUE(PRESCondition_set_trigger_valueI(&guard, PRES_CONDITION_TRIGGER_TRUE, worker));
            for (int w = 0; w < kWaitSets; ++w) {
                while (seen[w].load() < r) {
                    std::this_thread::yield();
                }
            }
            EXPECT_TRUE(PRESCondition_set_trigger_valueI(&guard, PRES_CONDITION_TRIGGER_FALSE, worker));
        }
        REDAWorkerFactory_destroyWorker(fixture.factory, worker);
    });
    setter.join();
    for (std::thread &waiter : waiters) {
        waiter.join();
    }
    for (PRESWaitSet &waitSet : waitSets) {
        EXPECT_EQ(waitSet.triggeredCount, 0);
    }
    EXPECT_TRUE(PRESCondition_detach(&guard, fixture.worker));
    for (PRESWaitSet &waitSet : waitSets) {
        EXPECT_EQ(REDAInlineList_getFirst(&waitSet.conditions), nullptr);
        fixture.finalizeWaitSet(&waitSet);
    }
}

/*
 * A status condition is detached from its two wait sets and attached again over and over while another thread
 * raises and resets its status, a third changes its enabled statuses, and a waiter waits on the first wait set
 * with short time-outs. At the end each wait set counts as triggered exactly the nodes that are, and the condition
 * is triggered just when its status is active.
 */
TEST(PRESWaitSetThreads, AttachAndDetachBesideRaisesMaskChangesAndAWaiterKeepTheCounts)
{
    constexpr int kRounds = 2000;
    constexpr uint32_t kStatus = 1u << 10;
    Watchdog watchdog(kWatchdogSeconds, "attaching and detaching beside raises and a waiter");
    WaitSetFixture fixture;
    PRESStatusCondition condition;
    PRESStatusCondition_initialize(&condition, fixture.conditionArea(), fixture.worker);
    PRESWaitSet waitSets[2];
    for (PRESWaitSet &waitSet : waitSets) {
        fixture.initializeWaitSet(&waitSet);
    }
    /* A second condition that stays on the first wait set, so that its list never runs empty. */
    PRESCondition guard;
    PRESCondition_initialize(&guard, nullptr, 0, fixture.conditionArea());
    attachLocked(&waitSets[0], &guard, fixture.worker);

    std::atomic<int> running{3};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        REDAWorker *worker = REDAWorkerFactory_createWorker(fixture.factory, "churner");
        for (int i = 0; i < kRounds; ++i) {
            for (PRESWaitSet &waitSet : waitSets) {
                attachLocked(&waitSet, &condition.parent, worker);
            }
            std::this_thread::yield();
            EXPECT_TRUE(PRESStatusCondition_finalize(&condition, worker));
        }
        for (PRESWaitSet &waitSet : waitSets) {
            attachLocked(&waitSet, &condition.parent, worker);
        }
        --running;
        REDAWorkerFactory_destroyWorker(fixture.factory, worker);
    });
    threads.emplace_back([&] {
        REDAWorker *worker = REDAWorkerFactory_createWorker(fixture.factory, "raiser");
        for (int i = 0; i < kRounds; ++i) {
            PRESStatusCondition_raise_statuses(&condition, kStatus, i % 3 == 0 ? QEL_TRUE : QEL_FALSE, worker);
            PRESStatusCondition_reset_statuses(&condition, kStatus, worker);
        }
        PRESStatusCondition_raise_statuses(&condition, kStatus, QEL_FALSE, worker);
        --running;
        REDAWorkerFactory_destroyWorker(fixture.factory, worker);
    });
    threads.emplace_back([&] {
        REDAWorker *worker = REDAWorkerFactory_createWorker(fixture.factory, "masker");
        for (int i = 0; i < kRounds; ++i) {
            const uint32_t raised = __atomic_load_n(&condition.activeStatuses, __ATOMIC_RELAXED);
            EXPECT_EQ(PRESStatusCondition_set_enabled_statuses(&condition, i % 2 == 0 ? 0u : ~0u, raised, worker),
                      PRES_RETCODE_OK);
        }
        EXPECT_EQ(PRESStatusCondition_set_enabled_statuses(&condition, ~0u, 0u, worker), PRES_RETCODE_OK);
        --running;
        REDAWorkerFactory_destroyWorker(fixture.factory, worker);
    });
    threads.emplace_back([&] {
        REDAWorker *worker = REDAWorkerFactory_createWorker(fixture.factory, "waiter");
        while (running.load() > 0) {
            waitBriefly(&waitSets[0], worker);
        }
        REDAWorkerFactory_destroyWorker(fixture.factory, worker);
    });
    for (std::thread &thread : threads) {
        thread.join();
    }

    /* What the masker left may have dropped the raiser's last status: raise it once more, all enabled. */
    PRESStatusCondition_raise_statuses(&condition, kStatus, QEL_FALSE, fixture.worker);
    EXPECT_EQ(condition.parent.triggerValue, 1);
    for (PRESWaitSet &waitSet : waitSets) {
        EXPECT_EQ(waitSet.triggeredCount, triggeredNodes(&waitSet));
        EXPECT_EQ(waitSet.triggeredCount, 1);
    }
    PRESStatusCondition_reset_statuses(&condition, kStatus, fixture.worker);
    for (PRESWaitSet &waitSet : waitSets) {
        EXPECT_EQ(waitSet.triggeredCount, 0);
    }
    EXPECT_TRUE(PRESStatusCondition_finalize(&condition, fixture.worker));
    EXPECT_TRUE(PRESCondition_detach(&guard, fixture.worker));
    for (PRESWaitSet &waitSet : waitSets) {
        EXPECT_EQ(REDAInlineList_getFirst(&waitSet.conditions), nullptr);
        fixture.finalizeWaitSet(&waitSet);
    }
}

/*
 * Conditions are attached, triggered or pulsed, and detached over and over while a thread waits on their wait set:
 * whenever the waiter looks, the wait set counts as notified and as triggered exactly the nodes it holds so, a
 * detached condition's notification gone with it.
 */
TEST(PRESWaitSetThreads, ConditionsDetachedWhileAThreadWaitsLeaveItsCountsTrue)
{
    constexpr int kRounds = 3000;
    constexpr int kConditions = 3;
    Watchdog watchdog(kWatchdogSeconds, "conditions detached while notified to a waiter");
    WaitSetFixture fixture;
    PRESWaitSet waitSet;
    fixture.initializeWaitSet(&waitSet);
    PRESCondition conditions[kConditions];
    for (PRESCondition &condition : conditions) {
        PRESCondition_initialize(&condition, nullptr, 0, fixture.conditionArea());
    }
    std::atomic<bool> done{false};
    std::atomic<int> looks{0};
    std::atomic<int> wrong{0};
    std::thread churner([&] {
        REDAWorker *worker = REDAWorkerFactory_createWorker(fixture.factory, "churner");
        /* Not before the waiter looks: else every round may be over before its thread even started. */
        while (looks.load() == 0) {
            std::this_thread::yield();
        }
        for (int i = 0; i < kRounds; ++i) {
            PRESCondition &condition = conditions[i % kConditions];
            attachLocked(&waitSet, &condition, worker);
            EXPECT_TRUE(PRESCondition_set_trigger_valueI(
                &condition, i % 2 == 0 ? PRES_CONDITION_TRIGGER_PULSE : PRES_CONDITION_TRIGGER_TRUE, worker));
            if (i % 3 == 0) {
                std::this_thread::yield();
            }
            EXPECT_TRUE(PRESCondition_detach(&condition, worker));
            EXPECT_TRUE(PRESCondition_set_trigger_valueI(&condition, PRES_CONDITION_TRIGGER_FALSE, worker));
        }
        done = true;
        REDAWorkerFactory_destroyWorker(fixture.factory, worker);
    });
    std::thread waiter([&] {
        REDAWorker *worker = REDAWorkerFactory_createWorker(fixture.factory, "waiter");
        while (!done.load()) {
            /* A threshold no round reaches: the waiter looks at the counts itself. */
            WaitSetFixture::beginWait(&waitSet, 1 << 30, worker);
            for (int look = 0; look < 8; ++look) {
                std::this_thread::yield();
                EXPECT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, waitSet.exclusiveArea));
                if (waitSet.notifiedCount != WaitSetFixture::notifiedNodes(&waitSet) ||
                    waitSet.triggeredCount != triggeredNodes(&waitSet)) {
                    ++wrong;
                }
                EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, waitSet.exclusiveArea));
                ++looks;
            }
            WaitSetFixture::endWait(&waitSet, worker);
        }
        REDAWorkerFactory_destroyWorker(fixture.factory, worker);
    });
    churner.join();
    waiter.join();
    EXPECT_GT(looks.load(), 0);
    EXPECT_EQ(wrong.load(), 0) << "of " << looks.load() << " looks";
    EXPECT_EQ(REDAInlineList_getFirst(&waitSet.conditions), nullptr);
    EXPECT_EQ(waitSet.triggeredCount, 0);
    fixture.finalizeWaitSet(&waitSet);
}

/*
 * A waiter's time-out of zero, infinite, or finite but decades long: zero ends with nothing triggered; the others
 * are ended by a trigger from another thread, never by a deadline that a sum overflowed into the past (which
 * would report a time-out before the trigger) nor by nothing at all (the watchdog).
 */
TEST(PRESWaitSetThreads, ZeroInfiniteAndVeryLongTimeOutsEndAsTheyShould)
{
    Watchdog watchdog(kWatchdogSeconds, "waits with long time-outs ended by a trigger");
    const struct {
        const char *what;
        QELNtpTime timeout;
        bool triggered;
    } cases[] = {
        {"zero", {0, 0u}, false},
        {"infinite", {QEL_NTP_TIME_SEC_MAX, 0u}, true},
        {"one second short of infinite", {QEL_NTP_TIME_SEC_MAX - 1, 0xFFFFFFFFu}, true},
        {"a year", {365 * 24 * 3600, 0x80000000u}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WaitSetFixture fixture;
        PRESCondition guard;
        PRESCondition_initialize(&guard, nullptr, 0, fixture.conditionArea());
        PRESWaitSet waitSet;
        fixture.initializeWaitSet(&waitSet);
        attachLocked(&waitSet, &guard, fixture.worker);
        std::atomic<bool> registered{false};
        std::thread setter;
        if (c.triggered) {
            setter = std::thread([&] {
                REDAWorker *worker = REDAWorkerFactory_createWorker(fixture.factory, "setter");
                while (!registered.load()) {
                    std::this_thread::yield();
                }
                EXPECT_TRUE(PRESCondition_set_trigger_valueI(&guard, PRES_CONDITION_TRIGGER_TRUE, worker));
                REDAWorkerFactory_destroyWorker(fixture.factory, worker);
            });
        }
        WaitSetFixture::beginWait(&waitSet, 1, fixture.worker);
        registered = true;
        EXPECT_EQ(QELOsapiSemaphore_take(waitSet.semaphore, &c.timeout),
                  c.triggered ? QEL_OSAPI_SEMAPHORE_STATUS_OK : QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT);
        if (setter.joinable()) {
            setter.join();
        }
        WaitSetFixture::endWait(&waitSet, fixture.worker);
        EXPECT_EQ(waitSet.triggeredCount, c.triggered ? 1 : 0);
        EXPECT_TRUE(PRESCondition_detach(&guard, fixture.worker));
        fixture.finalizeWaitSet(&waitSet);
    }
}

} // namespace
