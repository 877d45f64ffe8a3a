#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "WaitSetFixture.h"
#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"

namespace {

using PRESLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

constexpr uint32_t kDataAvailable = 1u << 10;
constexpr uint32_t kLivelinessChanged = 1u << 12; /* not enabled by default */

class PRESStatusConditionTest : public ::testing::Test, protected WaitSetFixture {
protected:
    void SetUp() override
    {
        PRESStatusCondition_initialize(&condition_, conditionArea(), worker);
        initializeWaitSet(&waitSet_);
        node_ = attach(&waitSet_, &condition_.parent);
    }
    void TearDown() override
    {
        EXPECT_TRUE(PRESStatusCondition_finalize(&condition_, worker));
        finalizeWaitSet(&waitSet_);
    }

    PRESStatusCondition condition_;
    PRESWaitSet waitSet_;
    PRESWaitSetConditionNode *node_ = nullptr;
};

TEST_F(PRESStatusConditionTest, StartsUntriggeredWithTheDefaultStatusesEnabled)
{
    EXPECT_EQ(condition_.enabledStatuses, 0x1EEFFFu);
    EXPECT_EQ(condition_.activeStatuses, 0u);
    EXPECT_EQ(condition_.parent.triggerValue, 0);
    EXPECT_EQ(condition_.parent.initialWord, 0);
    EXPECT_EQ(condition_.parent.userObject, nullptr);
    int bound = 0;
    PRESStatusCondition_setUserObject(&condition_, &bound);
    EXPECT_EQ(condition_.parent.userObject, &bound);
}

TEST_F(PRESStatusConditionTest, AStatusRaisedTwiceTriggersOnceAndCountsTwoEvents)
{
    beginWait(&waitSet_, 5, worker);
    PRESStatusCondition_raise_statuses(&condition_, kDataAvailable, QEL_FALSE, worker);
    PRESStatusCondition_raise_statuses(&condition_, kDataAvailable, QEL_FALSE, worker);
    EXPECT_EQ(condition_.parent.triggerValue, 1);
    EXPECT_EQ(condition_.activeStatuses, kDataAvailable);
    EXPECT_TRUE(node_->triggered);
    EXPECT_EQ(waitSet_.triggeredCount, 1);
    EXPECT_EQ(waitSet_.eventCount, 2);
    EXPECT_TRUE(node_->notified);
    EXPECT_EQ(waitSet_.notifiedCount, 1);
    EXPECT_FALSE(woken(&waitSet_)); /* two events, threshold five */
    endWait(&waitSet_, worker);
}

TEST_F(PRESStatusConditionTest, AStatusThatIsNotEnabledChangesNothingAndWakesNobody)
{
    beginWait(&waitSet_, 1, worker);
    for (QELBool pulse : {QEL_FALSE, QEL_TRUE}) {
        PRESStatusCondition_raise_statuses(&condition_, kLivelinessChanged, pulse, worker);
    }
    EXPECT_EQ(condition_.parent.triggerValue, 0);
    EXPECT_EQ(condition_.activeStatuses, 0u);
    EXPECT_EQ(waitSet_.eventCount, 0);
    EXPECT_EQ(waitSet_.triggeredCount, 0);
    EXPECT_FALSE(woken(&waitSet_));
    EXPECT_TRUE(waitSet_.wakePending);
    endWait(&waitSet_, worker);
}

TEST_F(PRESStatusConditionTest, APulseAtTheThresholdWakesTheWaiterWithoutTriggering)
{
    beginWait(&waitSet_, 2, worker);
    PRESStatusCondition_raise_statuses(&condition_, kDataAvailable, QEL_TRUE, worker);
    EXPECT_FALSE(woken(&waitSet_));
    PRESStatusCondition_raise_statuses(&condition_, kDataAvailable, QEL_TRUE, worker);
    EXPECT_TRUE(woken(&waitSet_));
    EXPECT_FALSE(waitSet_.wakePending);
    EXPECT_EQ(condition_.parent.triggerValue, 0);
    EXPECT_EQ(condition_.activeStatuses, 0u);
    EXPECT_FALSE(node_->triggered);
    EXPECT_TRUE(node_->notified);
    /* Woken once: further events give the semaphore no more. */
    PRESStatusCondition_raise_statuses(&condition_, kDataAvailable, QEL_TRUE, worker);
    EXPECT_FALSE(woken(&waitSet_));
    endWait(&waitSet_, worker);
}

TEST_F(PRESStatusConditionTest, WithoutAWaitingThreadEventsCountButNothingIsNotified)
{
    PRESStatusCondition_raise_statuses(&condition_, kDataAvailable, QEL_FALSE, worker);
    EXPECT_EQ(waitSet_.eventCount, 1);
    EXPECT_FALSE(node_->notified);
    EXPECT_EQ(waitSet_.notifiedCount, 0);
    EXPECT_FALSE(woken(&waitSet_));
}

TEST_F(PRESStatusConditionTest, ResetClearsTheTriggerOnlyWhenNoStatusRemains)
{
    PRESStatusCondition_raise_statuses(&condition_, kDataAvailable | 1u, QEL_FALSE, worker);
    PRESStatusCondition_reset_statuses(&condition_, kDataAvailable, worker);
    EXPECT_EQ(condition_.activeStatuses, 1u);
    EXPECT_EQ(condition_.parent.triggerValue, 1);
    EXPECT_EQ(waitSet_.triggeredCount, 1);
    PRESStatusCondition_reset_statuses(&condition_, 1u, worker);
    EXPECT_EQ(condition_.activeStatuses, 0u);
    EXPECT_EQ(condition_.parent.triggerValue, 0);
    EXPECT_FALSE(node_->triggered);
    EXPECT_EQ(waitSet_.triggeredCount, 0);
}

TEST_F(PRESStatusConditionTest, AResetWithNothingToClearLeavesTheHeldAreaAlone)
{
    /* Another thread holds the condition's area: a reset that would change nothing must not wait for it. */
    struct Case {
        const char *title;
        uint32_t raised;
        uint32_t reset;
    };
    const Case cases[] = {
        {"nothing raised", 0u, kDataAvailable},
        {"another status raised", 1u, kDataAvailable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        PRESStatusCondition_reset_statuses(&condition_, 0xFFFFFFFFu, worker);
        if (c.raised != 0u) {
            PRESStatusCondition_raise_statuses(&condition_, c.raised, QEL_FALSE, worker);
        }
        std::promise<void> held, release;
        std::thread holder([&] {
            REDAWorker *other = REDAWorkerFactory_createWorker(factory, "holder");
            ASSERT_TRUE(REDAWorker_enterExclusiveArea(other, nullptr, condition_.parent.exclusiveArea));
            held.set_value();
            release.get_future().wait();
            EXPECT_TRUE(REDAWorker_leaveExclusiveArea(other, nullptr, condition_.parent.exclusiveArea));
            REDAWorkerFactory_destroyWorker(factory, other);
        });
        held.get_future().wait();
        std::future<void> reset = std::async(std::launch::async, [&] {
            REDAWorker *resetter = REDAWorkerFactory_createWorker(factory, "resetter");
            PRESStatusCondition_reset_statuses(&condition_, c.reset, resetter);
            REDAWorkerFactory_destroyWorker(factory, resetter);
        });
        const bool returned = reset.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        release.set_value();
        holder.join();
        reset.wait();
        EXPECT_TRUE(returned);
        EXPECT_EQ(condition_.activeStatuses, c.raised);
        EXPECT_EQ(condition_.parent.triggerValue, c.raised != 0u ? 1 : 0);
    }
}

struct ResetCase {
    const char *title;
    uint32_t raised; /* 0: nothing raised */
    QELBool pulse;   /* raised as a pulse: a listener took it */
    uint32_t reset;
    int32_t trigger;
    uint32_t active;
};

TEST_F(PRESStatusConditionTest, AResetClearsATrueTriggerAndLeavesEverythingElseAsItWas)
{
    const ResetCase cases[] = {
        {"nothing raised", 0u, QEL_FALSE, kDataAvailable, 0, 0u},
        {"only pulsed", kDataAvailable, QEL_TRUE, kDataAvailable, 0, 0u},
        {"raised and reset", kDataAvailable, QEL_FALSE, kDataAvailable, 0, 0u},
        {"another status stays raised", 1u, QEL_FALSE, kDataAvailable, 1, 1u},
        {"reset of every bit", kDataAvailable | 1u, QEL_FALSE, 0xFFFFFFFFu, 0, 0u},
    };
    for (const ResetCase &c : cases) {
        SCOPED_TRACE(c.title);
        PRESStatusCondition_reset_statuses(&condition_, 0xFFFFFFFFu, worker);
        ASSERT_EQ(condition_.parent.triggerValue, 0);
        ASSERT_EQ(waitSet_.triggeredCount, 0);
        if (c.raised != 0u) {
            PRESStatusCondition_raise_statuses(&condition_, c.raised, c.pulse, worker);
        }
        const int32_t events = waitSet_.eventCount;
        PRESStatusCondition_reset_statuses(&condition_, c.reset, worker);
        EXPECT_EQ(condition_.parent.triggerValue, c.trigger);
        EXPECT_EQ(condition_.activeStatuses, c.active);
        EXPECT_EQ(node_->triggered ? 1 : 0, c.trigger);
        EXPECT_EQ(waitSet_.triggeredCount, c.trigger);
        EXPECT_EQ(waitSet_.eventCount, events); /* a reset wakes nobody */
    }
}

struct EnableCase {
    const char *title;
    uint32_t raisedBefore; /* raised under the default mask */
    uint32_t newMask;
    uint32_t raisedOnEntity;
    int32_t trigger;
    uint32_t active;
};

TEST_F(PRESStatusConditionTest, ChangingTheEnabledStatusesFollowsWhatTheEntityHasRaised)
{
    const EnableCase cases[] = {
        {"enabling a raised status triggers at once", 0u, kLivelinessChanged, kLivelinessChanged, 1,
         kLivelinessChanged},
        {"disabling the only active status resets", kDataAvailable, 0x1u, kDataAvailable, 0, 0u},
        {"disabling one of two keeps the trigger", kDataAvailable | 0x1u, 0x1u, kDataAvailable | 0x1u, 1, 0x1u},
        {"a raised status enabled before does not count again", kDataAvailable, kDataAvailable | kLivelinessChanged,
         kDataAvailable, 1, kDataAvailable},
        {"nothing raised, nothing triggers", 0u, 0xFFFFFFFFu, 0u, 0, 0u},
    };
    for (const EnableCase &c : cases) {
        SCOPED_TRACE(c.title);
        PRESStatusCondition_reset_statuses(&condition_, 0xFFFFFFFFu, worker);
        condition_.enabledStatuses = PRES_STATUS_CONDITION_ENABLED_STATUSES_DEFAULT;
        PRESStatusCondition_raise_statuses(&condition_, c.raisedBefore, QEL_FALSE, worker);
        EXPECT_EQ(PRESStatusCondition_set_enabled_statuses(&condition_, c.newMask, c.raisedOnEntity, worker),
                  0x20d1000);
        EXPECT_EQ(condition_.enabledStatuses, c.newMask);
        EXPECT_EQ(condition_.parent.triggerValue, c.trigger);
        EXPECT_EQ(condition_.activeStatuses, c.active);
        EXPECT_EQ(waitSet_.triggeredCount, c.trigger);
    }
}

TEST_F(PRESStatusConditionTest, DetachingRemovesTheConditionFromEveryWaitSet)
{
    PRESWaitSet second;
    initializeWaitSet(&second);
    attach(&second, &condition_.parent);
    PRESStatusCondition_raise_statuses(&condition_, kDataAvailable, QEL_FALSE, worker);
    ASSERT_EQ(second.triggeredCount, 1);

    EXPECT_TRUE(PRESCondition_detach(&condition_.parent, worker));
    EXPECT_EQ(REDAInlineList_getSize(&condition_.parent.waitSets), 0);
    EXPECT_EQ(REDAInlineList_getSize(&waitSet_.conditions), 0);
    EXPECT_EQ(REDAInlineList_getSize(&second.conditions), 0);
    EXPECT_EQ(waitSet_.triggeredCount, 0);
    EXPECT_EQ(second.triggeredCount, 0);
    /* Detached: raising reaches no wait set. */
    PRESStatusCondition_raise_statuses(&condition_, kDataAvailable, QEL_TRUE, worker);
    EXPECT_EQ(second.eventCount, 1);
    EXPECT_TRUE(PRESCondition_detach(&condition_.parent, worker));
    finalizeWaitSet(&second);
}

/*
 * A condition whose entity goes while a thread waits, after it was notified to that thread: the wait set's counts
 * must no longer hold it, or the waiter would take a notification of a condition that is not attached any more.
 */
TEST_F(PRESStatusConditionTest, AConditionDetachedAfterItWasNotifiedToTheWaiterLeavesTheCounts)
{
    const struct {
        const char *title;
        QELBool pulse;
        bool byDetach; /* else removed from the wait set alone */
    } cases[] = {
        {"triggered, entity deleted", QEL_FALSE, true},
        {"pulsed, entity deleted", QEL_TRUE, true},
        {"triggered, removed from the wait set", QEL_FALSE, false},
        {"pulsed, removed from the wait set", QEL_TRUE, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        PRESStatusCondition doomed;
        PRESStatusCondition_initialize(&doomed, conditionArea(), worker);
        attach(&waitSet_, &doomed.parent);
        beginWait(&waitSet_, 3, worker);
        PRESStatusCondition_raise_statuses(&doomed, kDataAvailable, c.pulse, worker);
        ASSERT_EQ(waitSet_.notifiedCount, 1);
        if (c.byDetach) {
            EXPECT_TRUE(PRESStatusCondition_finalize(&doomed, worker));
        } else {
            EXPECT_EQ(PRESWaitSet_remove_condition(&waitSet_, &doomed.parent, worker), 0x20d1000);
        }
        EXPECT_EQ(waitSet_.triggeredCount, 0);
        EXPECT_EQ(waitSet_.notifiedCount, 0);
        EXPECT_EQ(waitSet_.notifiedCount, notifiedNodes(&waitSet_));
        /* The condition still attached is notified as before. */
        PRESStatusCondition_raise_statuses(&condition_, kDataAvailable, QEL_FALSE, worker);
        EXPECT_EQ(waitSet_.notifiedCount, 1);
        EXPECT_EQ(waitSet_.notifiedCount, notifiedNodes(&waitSet_));
        endWait(&waitSet_, worker);
        PRESStatusCondition_reset_statuses(&condition_, kDataAvailable, worker);
        EXPECT_TRUE(PRESStatusCondition_finalize(&doomed, worker));
    }
}

TEST_F(PRESStatusConditionTest, RemovingAConditionThatIsNotAttachedReportsIt)
{
    PRESCondition other;
    PRESCondition_initialize(&other, nullptr, 7, conditionArea());
    EXPECT_EQ(other.initialWord, 7);
    PRESLogCapture log;
    EXPECT_EQ(PRESWaitSet_remove_condition(&waitSet_, &other, worker), 0x20d100f);
    EXPECT_TRUE(log.contains("!condition not found"));
    EXPECT_TRUE(PRESCondition_detach(&other, worker)); /* attached to nothing */

    EXPECT_EQ(PRESWaitSet_remove_condition(&waitSet_, &condition_.parent, worker), 0x20d1000);
    EXPECT_EQ(REDAInlineList_getSize(&waitSet_.conditions), 0);
    /* The condition side stays until the condition detaches; it frees it then. */
    EXPECT_EQ(REDAInlineList_getSize(&condition_.parent.waitSets), 1);
}

TEST_F(PRESStatusConditionTest, UnlinkingKeepsTheTriggeredCountAndIgnoresAnotherWaitSetsNode)
{
    PRESStatusCondition_raise_statuses(&condition_, kDataAvailable, QEL_FALSE, worker);
    PRESWaitSet other;
    initializeWaitSet(&other);
    PRESWaitSet_unlinkConditionNode(&other, node_);
    EXPECT_EQ(REDAInlineList_getSize(&waitSet_.conditions), 1);
    EXPECT_EQ(waitSet_.triggeredCount, 1);
    PRESWaitSet_unlinkConditionNode(&waitSet_, node_);
    EXPECT_EQ(REDAInlineList_getSize(&waitSet_.conditions), 0);
    EXPECT_EQ(waitSet_.triggeredCount, 0);
    QELOsapiHeap_freeStructure(node_);
    finalizeWaitSet(&other);
}

TEST_F(PRESStatusConditionTest, AreasThatCannotBeEnteredAreReported)
{
    /* A worker holding an area above both levels may enter neither. */
    REDAExclusiveArea *high = conditionArea(30);
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, high));
    PRESLogCapture log;
    EXPECT_FALSE(PRESCondition_set_trigger_valueI(&condition_.parent, 1, worker));
    EXPECT_TRUE(log.contains("!take semaphore"));
    EXPECT_EQ(PRESStatusCondition_set_enabled_statuses(&condition_, 0u, 0u, worker), 0x20d1001);
    EXPECT_EQ(PRESWaitSet_remove_condition(&waitSet_, &condition_.parent, worker), 0x20d1001);
    EXPECT_TRUE(log.contains("!enter worker (condition EA)'s exclusive area"));
    EXPECT_FALSE(PRESCondition_detach(&condition_.parent, worker));
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, high));
    EXPECT_EQ(condition_.parent.triggerValue, 0);
    EXPECT_EQ(condition_.enabledStatuses, 0x1EEFFFu);
    EXPECT_EQ(REDAInlineList_getSize(&waitSet_.conditions), 1);
}

TEST_F(PRESStatusConditionTest, WakeUpReportsTheSemaphoresResult)
{
    EXPECT_EQ(PRESWaitSet_wakeUp(&waitSet_), 0x20d1000);
    EXPECT_TRUE(woken(&waitSet_));
}

} // namespace
