#include <string.h>

#include "advlog/AdvLogger.h"
#include "cdr/Guid.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantExclusiveAreas.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/EntityHooks.h"
#include "dds/domain/GroupEntityI.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/TopicLogI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/ReturnCode.h"
#include "dds/infrastructure/String.h"
#include "pres/participant/Participant.h"
#include "pres/psservice/PsServiceGroup.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

PRESPsGroupEntity *DDS_GroupEntity_createI(DDS_DomainParticipant *participant, DDS_UnsignedLong kind,
                                           const void *property, DDS_StatusMask mask, REDAExclusiveArea *exclusiveArea,
                                           DDS_Boolean *autoEnable, const void *forwarders)
{
    /* The listener stays in the DDS record; the forwarders read it from there. */
    PRESPsServiceGroupArguments arguments;
    memset(&arguments, 0, sizeof(arguments));
    arguments.kind = (int32_t)kind;
    arguments.property = property;
    arguments.listener = forwarders;
    arguments.listenerMask = DDS_StatusMask_to_presentation_maskI(mask);
    arguments.exclusiveArea = exclusiveArea;
    int32_t status = 0;
    int32_t entityFactory = 0;
    PRESGroup *group =
        PRESParticipant_createGroup(DDS_DomainParticipant_get_presentation_participantI(participant), &status,
                                    &entityFactory, DDS_DomainParticipant_get_service_idI(participant), &arguments,
                                    DDS_DomainParticipant_get_worker_per_threadI(participant));
    if (autoEnable != nullptr) {
        *autoEnable = group != nullptr && entityFactory != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    /* A group entity begins with its head: the presentation layer hands out that address. */
    return reinterpret_cast<PRESPsGroupEntity *>(group);
}

DDS_ReturnCode_t DDS_GroupEntity_destroyI(DDS_DomainParticipant *participant, PRESPsGroupEntity *group)
{
    if (group == nullptr) {
        return DDS_RETCODE_OK;
    }
    int32_t status = 0;
    if (!PRESParticipant_destroyGroup(DDS_DomainParticipant_get_presentation_participantI(participant), &status,
                                      &group->head, DDS_DomainParticipant_get_worker_per_threadI(participant))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "PRESGroup");
        return DDS_ReturnCode_from_presentation_retcode(status);
    }
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_GroupEntity_is_enabledI(const PRESPsGroupEntity *group)
{
    return group != nullptr && __atomic_load_n(&group->state, __ATOMIC_ACQUIRE) == 1 ? DDS_BOOLEAN_TRUE
                                                                                     : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_GroupEntity_enableI(DDS_Entity *entity, PRESPsGroupEntity *group, const void *monitoring,
                                         int enabledSlot)
{
    if (DDS_GroupEntity_is_enabledI(group)) {
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(entity);
    if (participant == nullptr || !DDS_Entity_is_enabledI(DDS_DomainParticipant_as_entityI(participant))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_NOT_ENABLED_s, "parent participant");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    int32_t status = 0;
    if (!PRESPsService_enableGroup(group->service, &status, group, worker)) {
        return DDS_ReturnCode_from_presentation_retcode(status);
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_TOPIC_LOG_ENABLED);
    DDS_MonitoringListener_call_slotI(monitoring, enabledSlot, entity);
    return DDS_RETCODE_OK;
}

DDS_InstanceHandle_t *DDS_GroupEntity_get_instance_handleI(DDS_InstanceHandle_t *handle, const PRESPsGroupEntity *group)
{
    MIGRtpsGuid guid;
    memcpy(&guid.prefix, group->guidPrefix, sizeof(guid.prefix));
    guid.objectId = group->objectId;
    *handle = DDS_HANDLE_NIL;
    DDS_Entity_guid_to_instance_handleI(&guid, handle);
    return handle;
}

void DDS_GroupEntity_set_need_enableI(DDS_Boolean *needEnable, DDS_Boolean autoEnable,
                                      DDS_DomainParticipant *participant)
{
    if (needEnable != nullptr) {
        *needEnable = autoEnable && DDS_Entity_is_enabledI(DDS_DomainParticipant_as_entityI(participant))
                          ? DDS_BOOLEAN_TRUE
                          : DDS_BOOLEAN_FALSE;
    }
}

static DDS_ReturnCode_t DDS_GroupEntity_destroyEndpointsI(DDS_Entity *owner, PRESPsGroupEntity *group,
                                                          void (*reportContained)(DDS_Entity *))
{
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(owner);
    /*
     * A reader that lends samples refuses the deletion of them all, before monitoring hears of a deletion that would
     * not happen and before any reader goes: otherwise the others would be deleted behind a refusal. A loan taken
     * after this look is still refused by the service, for that reader alone.
     */
    if (PRESPsService_groupLendsSamples(group->service, group,
                                        DDS_DomainParticipant_get_worker_per_threadI(participant))) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_ENTITY_LOG_PRECONDITION_NOT_MET);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (reportContained != nullptr) {
        reportContained(owner);
    }
    /* Noted before: once destroyed, the endpoints no longer tell their group. */
    const DDS_UnsignedLong builtinEndpoints = DDS_Builtin_endpoints_inI(&participant->builtin, owner);
    int32_t status = 0;
    if (!PRESPsService_destroyAllLocalEndpointsInGroup(group->service, &status, group,
                                                       DDS_DomainParticipant_get_worker_per_threadI(participant))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "contained entities");
        return DDS_ReturnCode_from_presentation_retcode(status);
    }
    DDS_Builtin_forget_endpointsI(&participant->builtin, builtinEndpoints);
    return DDS_RETCODE_OK;
}

/*
 * Whether the calling thread runs a listener callback of the group or of one of its endpoints. Where that callback's
 * area is the one the deletion takes (a group on the participant's shared area, or a participant whose area comes
 * after the groups'), the legality test lets the deletion through; but the thread goes on with the endpoint it was
 * telling about once the callback returns, and must not find it deleted.
 */
static bool DDS_GroupEntity_runs_own_callbackI(DDS_Entity *entity, REDAWorker *worker)
{
    DDS_Entity *callback = static_cast<DDS_Entity *>(
        DDS_DomainParticipant_get_callback_entityI(DDS_Entity_get_participantI(entity), worker));
    if (callback == nullptr) {
        return false;
    }
    if (callback == entity) {
        return true;
    }
    /* The kind's enable operation tells a reader or writer apart without taking its handle, under any area. */
    if (callback->enable == DDS_DataReader_enableI) {
        const DDS_Subscriber *subscriber = DDS_DataReader_from_entityI(callback)->subscriber;
        return subscriber != nullptr && &subscriber->entity == entity;
    }
    if (callback->enable == DDS_DataWriter_enableI) {
        const DDS_Publisher *publisher = DDS_DataWriter_from_entityI(callback)->publisher;
        return publisher != nullptr && &publisher->entity == entity;
    }
    return false;
}

DDS_ReturnCode_t DDS_GroupEntity_delete_contained_entitiesI(DDS_Entity *entity, PRESPsGroupEntity *group,
                                                            int beforeSlot, void (*reportContained)(DDS_Entity *))
{
    REDAWorker *worker = DDS_Entity_enter_contextI(entity);
    ADVLOGContext_enter(worker, &DDS_ENTITY_LOG_CONTEXT_DELETE_CONTAINED, 0, nullptr);
    /*
     * These hooks name the group alone: (group, &result, data) and (group, result, cookie, data). A hook written so
     * must not be handed the entity slot of a single deletion, which it would take for its result.
     */
    const DDS_EntityHookPair hooks = DDS_EntityHooks_getI(DDS_Entity_get_participant_factoryI(entity), beforeSlot);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    void *cookie = nullptr;
    if (!DDS_DomainParticipant_is_operation_legalI(DDS_Entity_get_participantI(entity), nullptr, DDS_BOOLEAN_TRUE,
                                                   nullptr, worker)) {
        /* Refused before the before-hook: the after-hook still sees the refusal. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        result = DDS_RETCODE_ILLEGAL_OPERATION;
    } else if (DDS_GroupEntity_runs_own_callbackI(entity, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        result = DDS_RETCODE_ILLEGAL_OPERATION;
    } else {
        if (hooks.before != nullptr) {
            cookie =
                reinterpret_cast<DDS_GroupBeforeDeleteContainedHook>(hooks.before)(entity, &result, hooks.listenerData);
        }
        if (result == DDS_RETCODE_OK) {
            result = DDS_GroupEntity_destroyEndpointsI(entity, group, reportContained);
        }
    }
    if (hooks.after != nullptr) {
        reinterpret_cast<DDS_GroupAfterDeleteContainedHook>(hooks.after)(entity, result, cookie, hooks.listenerData);
    }
    ADVLOGContext_leave(worker, &DDS_ENTITY_LOG_CONTEXT_DELETE_CONTAINED);
    DDS_Entity_leave_contextI(entity, worker);
    return result;
}

void DDS_GroupEntity_free_profileI(DDS_DomainParticipantQosProfileReference *profile)
{
    DDS_String_free(profile->library_name);
    DDS_String_free(profile->profile_name);
    profile->library_name = nullptr;
    profile->profile_name = nullptr;
}

void DDS_GroupEntity_releaseI(DDS_Entity *entity, void *hookParameter, int listenerIndex, void *value,
                              DDS_DomainParticipantQosProfileReference *profile)
{
    const DDS_DomainParticipantFactoryHookNotification *listener =
        static_cast<const DDS_DomainParticipantFactoryHookNotification *>(hookParameter);
    if (listener != nullptr && listener[listenerIndex].callback != nullptr && DDS_Entity_is_user(entity)) {
        listener[listenerIndex].callback(listener[listenerIndex].userData, DDS_Entity_get_user_objectI(entity), value);
    }
    DDS_GroupEntity_free_profileI(profile);
    DDS_DomainParticipant_release_exclusive_areaI(DDS_Entity_get_participantI(entity), entity->exclusive_area);
    entity->exclusive_area = nullptr;
}
