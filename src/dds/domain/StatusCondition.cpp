#include "dds/domain/Entity.h"
#include "dds/domain/StatusMask.h"
#include "dds/domain/TopicLogI.h"
#include "dds/infrastructure/ReturnCode.h"
#include "pres/common/Condition.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

DDS_ReturnCode_t DDS_StatusCondition_initialize(DDS_StatusCondition *self, DDS_Entity *entity,
                                                PRESStatusCondition *presentationCondition)
{
    if (self == nullptr || entity == nullptr || presentationCondition == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->entity = entity;
    /* Presentation wait sets find the DDS condition through it. */
    PRESStatusCondition_setUserObject(presentationCondition, self);
    const DDS_ReturnCode_t result = DDS_Condition_initialize(&self->parent, DDS_Entity_get_participant_factoryI(entity),
                                                             &presentationCondition->parent);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    DDS_Condition_set_contextI(&self->parent, nullptr);
    return DDS_StatusCondition_set_enabled_statuses(self, 0xFFFFFFFFu, DDS_BOOLEAN_FALSE);
}

DDS_ReturnCode_t DDS_StatusCondition_set_enabled_statuses(DDS_StatusCondition *self, DDS_StatusMask mask,
                                                          DDS_Boolean lock)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = DDS_Condition_get_workerI(&self->parent);
    if (worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    DDS_Entity *locked = nullptr;
    DDS_StatusMask changes = 0;
    if (lock && self->entity != nullptr && DDS_Entity_is_enabledI(self->entity)) {
        if (DDS_Entity_lock(self->entity) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_LOCK_FAILURE);
            return DDS_RETCODE_ERROR;
        }
        locked = self->entity;
        changes = DDS_Entity_get_status_changes(locked);
    }
    const DDS_Long presentationResult = PRESStatusCondition_set_enabled_statuses(
        reinterpret_cast<PRESStatusCondition *>(self->parent.presentation_condition),
        DDS_StatusMask_to_presentation_maskI(mask), DDS_StatusMask_to_presentation_maskI(changes), worker);
    if (locked != nullptr && DDS_Entity_unlock(locked) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_UNLOCK_FAILURE);
    }
    return DDS_ReturnCode_from_presentation_retcode(presentationResult);
}
