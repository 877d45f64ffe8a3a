#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/factory/FactoryLog.h"
#include "reda/REDALog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

static DDS_DomainParticipantGlobalsCallbackInfo *DDS_DomainParticipantGlobals_findCallbackInfoI(
    DDS_DomainParticipantGlobals *self, REDAWorker *worker)
{
    REDAObjectPerWorker *slot = self != nullptr ? self->callbackInfoPerWorker.load() : nullptr;
    if (slot == nullptr || worker == nullptr) {
        return nullptr;
    }
    return static_cast<DDS_DomainParticipantGlobalsCallbackInfo *>(REDAWorker_findObject(worker, slot));
}

DDS_Boolean DDS_DomainParticipantGlobals_set_callback_infoI(DDS_DomainParticipantGlobals *self, void *entity,
                                                            REDAExclusiveArea *exclusiveArea, DDS_Long statusKind,
                                                            DDS_Boolean forbidAll, REDAWorker *worker)
{
    REDAObjectPerWorker *slot = self != nullptr ? self->callbackInfoPerWorker.load() : nullptr;
    DDS_DomainParticipantGlobalsCallbackInfo *info =
        slot != nullptr && worker != nullptr
            ? static_cast<DDS_DomainParticipantGlobalsCallbackInfo *>(REDAWorker_assertObject(worker, slot))
            : nullptr;
    if (info == nullptr) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_WORKER, QEL_LOG_LEVEL_ERROR,
                   REDA_LOG_CREATE_WORKER_SPECIFIC_OBJECT);
        return DDS_BOOLEAN_FALSE;
    }
    if (info->entity == nullptr) {
        info->entity = entity;
        info->exclusiveArea = exclusiveArea;
        info->statusKind = statusKind;
        info->depth = 0;
    } else if (info->forbidAll) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_RECURSIVE_CALLBACK_dd, (int)info->statusKind, (int)statusKind);
        return DDS_BOOLEAN_FALSE;
    }
    ++info->depth;
    info->forbidAll = forbidAll;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DomainParticipantGlobals_clear_callback_infoI(DDS_DomainParticipantGlobals *self,
                                                              REDAWorker *worker)
{
    DDS_DomainParticipantGlobalsCallbackInfo *info = DDS_DomainParticipantGlobals_findCallbackInfoI(self, worker);
    if (info == nullptr) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_WORKER, QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s,
                   "worker-specific object");
        return DDS_BOOLEAN_FALSE;
    }
    if (info->depth-- == 1) {
        info->entity = nullptr;
        info->exclusiveArea = nullptr;
    }
    info->forbidAll = 0;
    return DDS_BOOLEAN_TRUE;
}

void *DDS_DomainParticipantGlobals_get_callback_entityI(DDS_DomainParticipantGlobals *self, REDAWorker *worker)
{
    DDS_DomainParticipantGlobalsCallbackInfo *info = DDS_DomainParticipantGlobals_findCallbackInfoI(self, worker);
    return info != nullptr ? info->entity : nullptr;
}

DDS_Boolean DDS_DomainParticipantGlobals_is_operation_legalI(DDS_DomainParticipantGlobals *self,
                                                             REDAExclusiveArea *exclusiveArea, void *entity,
                                                             REDAWorker *worker)
{
    DDS_DomainParticipantGlobalsCallbackInfo *info = DDS_DomainParticipantGlobals_findCallbackInfoI(self, worker);
    if (info == nullptr || info->entity == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (info->forbidAll) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_CALLBACK_FORBIDS_ALL);
        return DDS_BOOLEAN_FALSE;
    }
    if (exclusiveArea == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_ILLEGAL_IN_CALLBACK);
        return DDS_BOOLEAN_FALSE;
    }
    if (entity != nullptr && entity == info->entity) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_DELETE_IN_OWN_CALLBACK);
        return DDS_BOOLEAN_FALSE;
    }
    if (info->exclusiveArea == nullptr || info->exclusiveArea == exclusiveArea) {
        return DDS_BOOLEAN_TRUE;
    }
    if (info->exclusiveArea->level < exclusiveArea->level) {
        return DDS_BOOLEAN_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_EA_LEVEL_dd, (int)info->exclusiveArea->level,
            (int)exclusiveArea->level);
    return DDS_BOOLEAN_FALSE;
}
