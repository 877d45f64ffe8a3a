#include "pres/common/Condition.h"

#include <string.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "pres/common/PRESLog.h"
#include "reda/ExclusiveArea.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

void PRESCondition_initialize(PRESCondition *self, void *userObject, int32_t initialWord,
                              REDAExclusiveArea *exclusiveArea)
{
    memset(self, 0, sizeof(*self));
    self->initialWord = initialWord;
    REDAInlineList_init(&self->waitSets);
    self->exclusiveArea = exclusiveArea;
    self->userObject = userObject;
}

void PRESCondition_setUserObject(PRESCondition *self, void *userObject)
{
    self->userObject = userObject;
}

void PRESStatusCondition_setUserObject(PRESStatusCondition *self, void *userObject)
{
    PRESCondition_setUserObject(&self->parent, userObject);
}

QELBool PRESCondition_set_trigger_valueI(PRESCondition *self, int32_t value, REDAWorker *worker)
{
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_TAKE_FAILURE);
        return QEL_FALSE;
    }
    QELBool changed = QEL_FALSE;
    if (value == PRES_CONDITION_TRIGGER_TRUE && self->triggerValue == 0) {
        __atomic_store_n(&self->triggerValue, 1, __ATOMIC_RELAXED);
        changed = QEL_TRUE;
    } else if (value == PRES_CONDITION_TRIGGER_FALSE && self->triggerValue == 1) {
        __atomic_store_n(&self->triggerValue, 0, __ATOMIC_RELAXED);
        changed = QEL_TRUE;
    }
    /* Every wait set counts the event, changed or not. */
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->waitSets); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        PRESWaitSet_trigger_actionI(((PRESConditionWaitSetNode *)node)->waitSet, self, value, changed, worker);
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_GIVE_FAILURE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESCondition_detach(PRESCondition *self, REDAWorker *worker)
{
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_TAKE_FAILURE);
        return QEL_FALSE;
    }
    REDAInlineListNode *node = REDAInlineList_getFirst(&self->waitSets);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        PRESWaitSet_remove_condition(((PRESConditionWaitSetNode *)node)->waitSet, self, worker);
        REDAInlineList_removeNodeEA(node);
        QELOsapiHeap_freeStructure((PRESConditionWaitSetNode *)node);
        node = next;
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_GIVE_FAILURE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
