#ifndef QEL_TESTS_PRES_COMMON_WAITSETFIXTURE_H
#define QEL_TESTS_PRES_COMMON_WAITSETFIXTURE_H

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "osapi/Heap.h"
#include "osapi/Semaphore.h"
#include "pres/common/Condition.h"
#include "reda/ExclusiveArea.h"
#include "reda/Worker.h"

/*
 * What the DDS layer's wait set does around the trigger path: attaching makes
 * both nodes from the heap, waiting sets the flags and the threshold, then
 * takes the semaphore. Condition areas sit at level 10, wait-set areas at 20.
 */
struct WaitSetFixture {
    static constexpr int32_t kConditionLevel = 10;
    static constexpr int32_t kWaitSetLevel = 20;

    REDAWorkerFactory *factory = REDAWorkerFactory_new(4);
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, "test");

    std::vector<REDAExclusiveArea *> conditionAreas;

    ~WaitSetFixture()
    {
        for (REDAExclusiveArea *area : conditionAreas) {
            REDAWorkerFactory_destroyExclusiveArea(factory, area);
        }
        REDAWorkerFactory_destroyWorker(factory, worker);
        REDAWorkerFactory_delete(factory);
    }

    void initializeWaitSet(PRESWaitSet *waitSet, int32_t level = kWaitSetLevel)
    {
        memset(waitSet, 0, sizeof(*waitSet));
        REDAInlineList_init(&waitSet->conditions);
        waitSet->semaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
        waitSet->exclusiveArea = REDAWorkerFactory_createExclusiveArea(factory, level);
        waitSet->eventThreshold = 1;
    }
    void finalizeWaitSet(PRESWaitSet *waitSet)
    {
        while (REDAInlineList_getFirst(&waitSet->conditions) != nullptr) {
            PRESWaitSetConditionNode *node = (PRESWaitSetConditionNode *)REDAInlineList_getFirst(&waitSet->conditions);
            PRESWaitSet_unlinkConditionNode(waitSet, node);
            QELOsapiHeap_freeStructure(node);
        }
        QELOsapiSemaphore_delete(waitSet->semaphore);
        REDAWorkerFactory_destroyExclusiveArea(factory, waitSet->exclusiveArea);
    }
    REDAExclusiveArea *conditionArea(int32_t level = kConditionLevel)
    {
        conditionAreas.push_back(REDAWorkerFactory_createExclusiveArea(factory, level));
        return conditionAreas.back();
    }

    /* Both nodes of one attachment; a condition already triggered counts as triggered. */
    static PRESWaitSetConditionNode *attach(PRESWaitSet *waitSet, PRESCondition *condition)
    {
        PRESConditionWaitSetNode *conditionSide = nullptr;
        QELOsapiHeap_allocateStructure(&conditionSide, PRESConditionWaitSetNode);
        PRESWaitSetConditionNode *waitSetSide = nullptr;
        QELOsapiHeap_allocateStructure(&waitSetSide, PRESWaitSetConditionNode);
        EXPECT_NE(conditionSide, nullptr);
        EXPECT_NE(waitSetSide, nullptr);
        memset(conditionSide, 0, sizeof(*conditionSide));
        memset(waitSetSide, 0, sizeof(*waitSetSide));
        conditionSide->waitSet = waitSet;
        waitSetSide->condition = condition;
        if (condition->triggerValue == 1) {
            waitSetSide->triggered = QEL_TRUE;
            ++waitSet->triggeredCount;
        }
        REDAInlineList_addNodeToBackEA(&condition->waitSets, &conditionSide->node);
        REDAInlineList_addNodeToBackEA(&waitSet->conditions, &waitSetSide->node);
        return waitSetSide;
    }

    /* The first half of a wait: from now on, threshold events wake the waiting thread. */
    static void beginWait(PRESWaitSet *waitSet, int32_t threshold, REDAWorker *worker)
    {
        ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, waitSet->exclusiveArea));
        waitSet->waiting = QEL_TRUE;
        waitSet->wakePending = QEL_TRUE;
        waitSet->eventThreshold = threshold;
        waitSet->eventCount = 0;
        ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, waitSet->exclusiveArea));
    }
    static void endWait(PRESWaitSet *waitSet, REDAWorker *worker)
    {
        ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, waitSet->exclusiveArea));
        waitSet->waiting = QEL_FALSE;
        waitSet->wakePending = QEL_FALSE;
        waitSet->notifiedCount = 0;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&waitSet->conditions); node != nullptr;
             node = node->next) {
            ((PRESWaitSetConditionNode *)node)->notified = QEL_FALSE;
        }
        ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, waitSet->exclusiveArea));
    }
    /* Notified nodes on the wait set, counted in its list (the caller holds its area or no thread runs). */
    static int32_t notifiedNodes(PRESWaitSet *waitSet)
    {
        int32_t count = 0;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&waitSet->conditions); node != nullptr;
             node = node->next) {
            count += ((PRESWaitSetConditionNode *)node)->notified ? 1 : 0;
        }
        return count;
    }
    /* True when the semaphore was given (taken within the time-out). */
    static bool woken(PRESWaitSet *waitSet, int32_t seconds = 0)
    {
        QELNtpTime timeout = {seconds, seconds == 0 ? 1u : 0u};
        return QELOsapiSemaphore_take(waitSet->semaphore, &timeout) == QEL_OSAPI_SEMAPHORE_STATUS_OK;
    }
};

#endif
