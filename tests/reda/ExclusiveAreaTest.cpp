#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "LogCapture.h"
#include "osapi/Utility.h"
#include "reda/ExclusiveArea.h"

class ExclusiveAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = REDAWorkerFactory_new(1);
        worker = REDAWorkerFactory_createWorker(factory, "main");
    }
    void TearDown() override
    {
        for (REDAExclusiveArea *area : areas) {
            REDAWorkerFactory_destroyExclusiveArea(factory, area);
        }
        REDAWorkerFactory_delete(factory);
    }
    REDAExclusiveArea *area(int32_t level)
    {
        REDAExclusiveArea *made = REDAWorkerFactory_createExclusiveArea(factory, level);
        EXPECT_NE(nullptr, made);
        areas.push_back(made);
        return made;
    }
    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
    std::vector<REDAExclusiveArea *> areas;
};

TEST_F(ExclusiveAreaTest, NewAreaIsFree)
{
    REDAExclusiveArea *ea = area(7);
    EXPECT_EQ(nullptr, ea->owner);
    EXPECT_EQ(0, ea->enterCount);
    EXPECT_EQ(0, ea->refCount);
    EXPECT_EQ(0, ea->blocked);
    EXPECT_EQ(7, ea->level);
    EXPECT_EQ(ea, REDAExclusiveArea_addRef(ea));
    EXPECT_EQ(ea, REDAExclusiveArea_addRef(ea));
    EXPECT_EQ(1, REDAExclusiveArea_release(ea)->refCount);
}

TEST_F(ExclusiveAreaTest, OutOfOrderEntryIsRefusedAndLogged)
{
    REDAExclusiveArea *held = area(10);
    REDAExclusiveArea *same = area(10);
    REDAExclusiveArea *lower = area(5);
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, held));
    EXPECT_EQ(10, worker->level);

    struct Case {
        REDAExclusiveArea *area;
        int32_t level;
    };
    const Case CASES[] = {{same, 10}, {lower, 5}};
    for (const Case &c : CASES) {
        LogCapture log;
        int32_t reason = 0;
        EXPECT_FALSE(REDAWorker_enterExclusiveArea(worker, &reason, c.area));
        EXPECT_EQ(REDA_EXCLUSIVE_AREA_FAIL_REASON_DEADLOCK_RISK, reason);
        char expected[160];
        snprintf(expected, sizeof(expected), "worker main deadlock risk: cannot enter %p of level %d from level 10\n",
                 (void *)c.area, c.level);
        EXPECT_TRUE(log.contains(expected)) << log.output();
        EXPECT_EQ(nullptr, c.area->owner);
        EXPECT_EQ(10, worker->level);
    }
    /* Re-entry of the owned area needs no level test. */
    EXPECT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, held));
    EXPECT_EQ(2, held->enterCount);
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, held));
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, held));
    EXPECT_EQ(0, worker->level);
}

TEST_F(ExclusiveAreaTest, LevelZeroOrBelowCanNeverBeEntered)
{
    const int32_t LEVELS[] = {0, -3};
    for (int32_t level : LEVELS) {
        LogCapture log;
        int32_t reason = 0;
        EXPECT_FALSE(REDAWorker_enterExclusiveArea(worker, &reason, area(level)));
        EXPECT_EQ(REDA_EXCLUSIVE_AREA_FAIL_REASON_DEADLOCK_RISK, reason);
    }
    EXPECT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, area(1)));
    REDAWorker_leaveExclusiveArea(worker, nullptr, areas.back());
}

TEST_F(ExclusiveAreaTest, LeavingRestoresTheHighestLevelStillHeld)
{
    REDAExclusiveArea *a10 = area(10);
    REDAExclusiveArea *a40 = area(40);
    REDAExclusiveArea *a50 = area(50);
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, a10));
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, a40));
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, a50));
    EXPECT_EQ(3, REDAInlineList_getSize(&worker->heldAreas));
    EXPECT_EQ(&a50->node, REDAInlineList_getFirst(&worker->heldAreas));

    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, a40));
    EXPECT_EQ(50, worker->level);
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, a50));
    EXPECT_EQ(10, worker->level);
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, a10));
    EXPECT_EQ(0, worker->level);
    EXPECT_EQ(0, REDAInlineList_getSize(&worker->heldAreas));
}

TEST_F(ExclusiveAreaTest, LeavingAnAreaNotOwnedIsRefused)
{
    REDAExclusiveArea *ea = area(3);
    LogCapture log;
    EXPECT_FALSE(REDAWorker_leaveExclusiveArea(worker, nullptr, ea));
    EXPECT_EQ(0, ea->enterCount);
    EXPECT_EQ(0, REDAInlineList_getSize(&worker->heldAreas));
}

TEST_F(ExclusiveAreaTest, AnotherWorkerWaitsUntilTheLastLeave)
{
    REDAExclusiveArea *ea = area(5);
    REDAWorker *other = REDAWorkerFactory_createWorker(factory, "other");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, ea));
    }
    std::atomic<bool> lastLeaveStarted{false};
    std::atomic<bool> sawLastLeave{false};
    std::thread contender([&] {
        if (REDAWorker_enterExclusiveArea(other, nullptr, ea)) {
            sawLastLeave = lastLeaveStarted.load();
            REDAWorker_leaveExclusiveArea(other, nullptr, ea);
        }
    });
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, ea));
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, ea));
    EXPECT_EQ(worker, ea->owner);
    lastLeaveStarted = true;
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, ea));
    contender.join();
    EXPECT_TRUE(sawLastLeave);
    EXPECT_EQ(nullptr, ea->owner);
}

/*
 * A worker that finds the area held counts as waiting until it holds it, from the time it began to wait: the holder,
 * leaving and entering again, lets it in first once it has waited long enough. The count falls back to zero once it
 * is in, or every later entry would wait for no one.
 */
TEST_F(ExclusiveAreaTest, AWaitingWorkerIsCountedUntilItHoldsTheArea)
{
    REDAExclusiveArea *ea = area(5);
    REDAWorker *other = REDAWorkerFactory_createWorker(factory, "other");
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, ea));
    const int64_t beforeWait = (int64_t)QELOsapiUtility_gethrtime();
    std::atomic<bool> otherIn{false};
    std::thread contender([&] {
        if (REDAWorker_enterExclusiveArea(other, nullptr, ea)) {
            otherIn = true;
            REDAWorker_leaveExclusiveArea(other, nullptr, ea);
        }
    });
    /*
     * A generous bound: only a contender never counted stays at zero this long. The count rises before the wait's
     * start is stamped, so both are waited for.
     */
    for (int i = 0; i < 10000 && (__atomic_load_n(&ea->blocked, __ATOMIC_ACQUIRE) == 0 ||
                                  __atomic_load_n(&ea->waitingSince, __ATOMIC_RELAXED) < beforeWait);
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(1, __atomic_load_n(&ea->blocked, __ATOMIC_ACQUIRE));
    EXPECT_FALSE(otherIn);
    const int64_t since = __atomic_load_n(&ea->waitingSince, __ATOMIC_RELAXED);
    EXPECT_GE(since, beforeWait);
    EXPECT_LE(since, (int64_t)QELOsapiUtility_gethrtime());
    /* Long enough ago for the hand-over, whatever this machine's pace. */
    __atomic_store_n(&ea->waitingSince, since - 1000000000, __ATOMIC_RELAXED);
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, ea));
    /* Entering again right away: the contender may go first, and both get in either way. */
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, ea));
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, ea));
    contender.join();
    EXPECT_TRUE(otherIn);
    EXPECT_EQ(0, __atomic_load_n(&ea->blocked, __ATOMIC_ACQUIRE));
    EXPECT_EQ(nullptr, ea->owner);
    EXPECT_EQ(0, ea->enterCount);
}

/*
 * A suspension lets go of every area however often it was entered, so that another worker can take them; resuming
 * holds them again with the same entries and level, after which the usual leaves balance the first entries.
 */
TEST_F(ExclusiveAreaTest, SuspendedAreasAreFreeForOthersAndComeBackWithTheirEntries)
{
    REDAExclusiveArea *a10 = area(10);
    REDAExclusiveArea *a40 = area(40);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, a10));
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, a40));
    }
    REDAWorkerSuspendedAreas suspended;
    ASSERT_TRUE(REDAWorker_suspendExclusiveAreas(worker, &suspended));
    EXPECT_EQ(2, suspended.count);
    EXPECT_EQ(0, worker->level);
    EXPECT_EQ(0, REDAInlineList_getSize(&worker->heldAreas));
    EXPECT_EQ(nullptr, a10->owner);
    EXPECT_EQ(nullptr, a40->owner);

    REDAWorker *other = REDAWorkerFactory_createWorker(factory, "other");
    bool otherIn = false;
    std::thread contender([&] {
        otherIn =
            REDAWorker_enterExclusiveArea(other, nullptr, a10) && REDAWorker_enterExclusiveArea(other, nullptr, a40);
        REDAWorker_leaveExclusiveArea(other, nullptr, a40);
        REDAWorker_leaveExclusiveArea(other, nullptr, a10);
    });
    contender.join();
    EXPECT_TRUE(otherIn);

    ASSERT_TRUE(REDAWorker_resumeExclusiveAreas(worker, nullptr, &suspended));
    EXPECT_EQ(worker, a10->owner);
    EXPECT_EQ(worker, a40->owner);
    EXPECT_EQ(2, a10->enterCount);
    EXPECT_EQ(3, a40->enterCount);
    EXPECT_EQ(40, worker->level);
    EXPECT_EQ(&a40->node, REDAInlineList_getFirst(&worker->heldAreas));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, a40));
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, a10));
    }
    EXPECT_EQ(nullptr, a10->owner);
    EXPECT_EQ(0, worker->level);
}

/* More areas than a suspension can record, or none: nothing is let go, and resuming the empty record holds nothing. */
TEST_F(ExclusiveAreaTest, ASuspensionThatCannotRecordEveryAreaLetsNoneGo)
{
    REDAWorkerSuspendedAreas suspended;
    ASSERT_TRUE(REDAWorker_suspendExclusiveAreas(worker, &suspended));
    EXPECT_EQ(0, suspended.count);
    EXPECT_TRUE(REDAWorker_resumeExclusiveAreas(worker, nullptr, &suspended));
    EXPECT_EQ(0, REDAInlineList_getSize(&worker->heldAreas));

    std::vector<REDAExclusiveArea *> held;
    for (int32_t level = 1; level <= REDA_WORKER_SUSPENDED_AREAS_MAX + 1; ++level) {
        held.push_back(area(level));
        ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, held.back()));
    }
    EXPECT_FALSE(REDAWorker_suspendExclusiveAreas(worker, &suspended));
    for (REDAExclusiveArea *each : held) {
        EXPECT_EQ(worker, each->owner);
        EXPECT_EQ(1, each->enterCount);
    }
    EXPECT_EQ(REDA_WORKER_SUSPENDED_AREAS_MAX + 1, worker->level);
    for (auto each = held.rbegin(); each != held.rend(); ++each) {
        EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, *each));
    }
}
