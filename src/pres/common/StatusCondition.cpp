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
    self->activeStatuses = 0u;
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
            self->activeStatuses |= statuses;
            PRESCondition_set_trigger_valueI(&self->parent, PRES_CONDITION_TRIGGER_TRUE, worker);
        }
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->parent.exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_GIVE_FAILURE);
    }
}

void PRESStatusCondition_reset_statuses(PRESStatusCondition *self, uint32_t statuses, REDAWorker *worker)
{
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->parent.exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_TAKE_FAILURE);
        return;
    }
    self->activeStatuses &= ~statuses;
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
        self->activeStatuses &= ~disabled;
        if (self->activeStatuses == 0u) {
            PRESCondition_set_trigger_valueI(&self->parent, PRES_CONDITION_TRIGGER_FALSE, worker);
        }
    }
    self->enabledStatuses = enabledStatuses;
    const uint32_t newlyEnabled = raisedStatuses & enabledStatuses & ~previous;
    if (newlyEnabled != 0u) {
        PRESCondition_set_trigger_valueI(&self->parent, PRES_CONDITION_TRIGGER_TRUE, worker);
        self->activeStatuses |= newlyEnabled;
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->parent.exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_GIVE_FAILURE);
        return PRES_RETCODE_ERROR;
    }
    return PRES_RETCODE_OK;
}
