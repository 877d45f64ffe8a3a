#include "log/CommonMessages.h"
#include "pres/common/Condition.h"
#include "pres/common/PRESLog.h"
#include "reda/ExclusiveArea.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

void PRESStatusCondition_initialize(PRESStatusCondition *self, REDAExclusiveArea *exclusiveArea, REDAWorker *worker)
{
    (void)worker;
    PRESCondition_initialize(&self->parent, nullptr, 0, exclusiveArea);
    self->enabledStatuses = PRES_STATUS_CONDITION_ENABLED_STATUSES_DEFAULT;
    __atomic_store_n(&self->activeStatuses, 0u, __ATOMIC_RELAXED);
}

QELBool PRESStatusCondition_finalize(PRESStatusCondition *self, REDAWorker *worker)
{
    return PRESCondition_detach(&self->parent, worker);
}

/*
 * The active statuses change in the condition's area together with the
 * trigger (the area is re-entrant): a reset racing a raise could otherwise
 * leave a raised status behind a cleared trigger, a lost wake-up.
 */
void PRESStatusCondition_raise_statuses(PRESStatusCondition *self, uint32_t statuses, QELBool pulse, REDAWorker *worker)
{
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->parent.exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_TAKE_FAILURE);
        return;
    }
    if ((statuses & self->enabledStatuses) != 0u) {
        if (pulse) {
            PRESCondition_set_trigger_valueI(&self->parent, PRES_CONDITION_TRIGGER_PULSE, worker);
        } else {
            __atomic_store_n(&self->activeStatuses, self->activeStatuses | statuses, __ATOMIC_RELAXED);
            PRESCondition_set_trigger_valueI(&self->parent, PRES_CONDITION_TRIGGER_TRUE, worker);
        }
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->parent.exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_GIVE_FAILURE);
    }
}

void PRESStatusCondition_reset_statuses(PRESStatusCondition *self, uint32_t statuses, REDAWorker *worker)
{
    /*
     * A reset that would change nothing (none of its statuses raised, and the trigger as the other active
     * statuses have it) leaves the area alone: every take and every data-available listener resets, mostly with
     * nothing raised. A raise that this look misses is one the reset would have been ordered before anyway.
     */
    const uint32_t active = __atomic_load_n(&self->activeStatuses, __ATOMIC_RELAXED);
    if ((active & statuses) == 0u &&
        (active != 0u || __atomic_load_n(&self->parent.triggerValue, __ATOMIC_RELAXED) == 0)) {
        return;
    }
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->parent.exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_TAKE_FAILURE);
        return;
    }
    __atomic_store_n(&self->activeStatuses, self->activeStatuses & ~statuses, __ATOMIC_RELAXED);
    /*
     * Every take resets data available, mostly with nothing raised: a trigger already false stays so, and a wait set
     * does nothing with an unchanged false, so only a true trigger is told.
     */
    if (self->activeStatuses == 0u && self->parent.triggerValue != 0) {
        PRESCondition_set_trigger_valueI(&self->parent, PRES_CONDITION_TRIGGER_FALSE, worker);
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->parent.exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_GIVE_FAILURE);
    }
}

int32_t PRESStatusCondition_set_enabled_statuses(PRESStatusCondition *self, uint32_t enabledStatuses,
                                                 uint32_t raisedStatuses, REDAWorker *worker)
{
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->parent.exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_TAKE_FAILURE);
        return PRES_RETCODE_ERROR;
    }
    const uint32_t previous = self->enabledStatuses;
    const uint32_t disabled = raisedStatuses & previous & ~enabledStatuses;
    if (disabled != 0u) {
        __atomic_store_n(&self->activeStatuses, self->activeStatuses & ~disabled, __ATOMIC_RELAXED);
        if (self->activeStatuses == 0u) {
            PRESCondition_set_trigger_valueI(&self->parent, PRES_CONDITION_TRIGGER_FALSE, worker);
        }
    }
    self->enabledStatuses = enabledStatuses;
    const uint32_t newlyEnabled = raisedStatuses & enabledStatuses & ~previous;
    if (newlyEnabled != 0u) {
        PRESCondition_set_trigger_valueI(&self->parent, PRES_CONDITION_TRIGGER_TRUE, worker);
        __atomic_store_n(&self->activeStatuses, self->activeStatuses | newlyEnabled, __ATOMIC_RELAXED);
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->parent.exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_GIVE_FAILURE);
        return PRES_RETCODE_ERROR;
    }
    return PRES_RETCODE_OK;
}
