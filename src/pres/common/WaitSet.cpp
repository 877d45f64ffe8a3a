#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "osapi/Semaphore.h"
#include "pres/common/Condition.h"
#include "pres/common/PRESLog.h"
#include "reda/ExclusiveArea.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

namespace {

PRESWaitSetConditionNode *PRESWaitSet_findNode(PRESWaitSet *self, const PRESCondition *condition)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->conditions); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        if (((PRESWaitSetConditionNode *)node)->condition == condition) {
            return (PRESWaitSetConditionNode *)node;
        }
    }
    return nullptr;
}

void PRESWaitSet_notify(PRESWaitSet *self, PRESWaitSetConditionNode *node)
{
    if (!node->notified && self->waiting) {
        node->notified = QEL_TRUE;
        ++self->notifiedCount;
    }
    ++self->eventCount;
    if (self->eventCount >= self->eventThreshold && self->waiting && self->wakePending) {
        PRESWaitSet_wakeUp(self);
        self->wakePending = QEL_FALSE;
    }
}

} // namespace

void PRESWaitSet_trigger_actionI(PRESWaitSet *self, PRESCondition *condition, int32_t value, QELBool changed,
                                 REDAWorker *worker)
{
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_TAKE_FAILURE);
        return;
    }
    PRESWaitSetConditionNode *node = PRESWaitSet_findNode(self, condition);
    if (node != nullptr) {
        if (value == PRES_CONDITION_TRIGGER_FALSE) {
            if (changed && node->triggered) {
                node->triggered = QEL_FALSE;
                --self->triggeredCount;
            }
        } else if (value == PRES_CONDITION_TRIGGER_TRUE) {
            if (changed && !node->triggered) {
                node->triggered = QEL_TRUE;
                ++self->triggeredCount;
            }
            PRESWaitSet_notify(self, node);
        } else if (value == PRES_CONDITION_TRIGGER_PULSE) {
            PRESWaitSet_notify(self, node);
        }
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_GIVE_FAILURE);
    }
}

int32_t PRESWaitSet_remove_condition(PRESWaitSet *self, PRESCondition *condition, REDAWorker *worker)
{
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_ENTER_WORKER_EA_s, "condition EA");
        return PRES_RETCODE_ERROR;
    }
    int32_t result = PRES_RETCODE_OK;
    PRESWaitSetConditionNode *node = PRESWaitSet_findNode(self, condition);
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_FAILURE_s, "condition not found");
        result = PRES_RETCODE_NOT_ATTACHED;
    } else {
        PRESWaitSet_unlinkConditionNode(self, node);
        QELOsapiHeap_freeStructure(node);
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_LEAVE_WORKER_EA_s, "condition EA");
        return PRES_RETCODE_ERROR;
    }
    return result;
}

void PRESWaitSet_unlinkConditionNode(PRESWaitSet *self, PRESWaitSetConditionNode *node)
{
    if (node->node.list != &self->conditions) {
        return;
    }
    if (node->triggered) {
        node->triggered = QEL_FALSE;
        --self->triggeredCount;
    }
    /*
     * A condition detached while a thread waits may already have been notified to it: left counted, the waiter
     * would be told of a notification that no attached condition carries.
     */
    if (node->notified) {
        node->notified = QEL_FALSE;
        --self->notifiedCount;
    }
    REDAInlineList_removeNodeEA(&node->node);
}

int32_t PRESWaitSet_wakeUp(PRESWaitSet *self)
{
    return QELOsapiSemaphore_give(self->semaphore) == QEL_OSAPI_SEMAPHORE_STATUS_OK ? PRES_RETCODE_OK
                                                                                    : PRES_RETCODE_ERROR;
}
