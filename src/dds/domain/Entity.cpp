#include "dds/domain/Entity.h"

#include <stdint.h>
#include <string.h>

#include "advlog/AdvLogger.h"
#include "cdr/Guid.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/TopicLogI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "log/CommonMessages.h"
#include "reda/ExclusiveArea.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_ReturnCode_t
DDS_Entity_initializeI(DDS_Entity *self, DDS_DomainParticipantFactory *factory, DDS_EntityEnableFunction enable,
                       DDS_EntityGetStatusChangesFunction getStatusChanges, DDS_EntityIsEnabledFunction isEnabled,
                       DDS_EntityGetInstanceHandleFunction getInstanceHandle,
                       PRESStatusCondition *presentationCondition, void *userObject, REDAExclusiveArea *exclusiveArea)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->enable = enable;
    self->get_status_changes = getStatusChanges;
    self->is_enabled = isEnabled;
    self->get_instance_handle = getInstanceHandle;
    self->factory = factory;
    self->user_object = userObject;
    self->exclusive_area = exclusiveArea;
    self->participant = nullptr;
    return DDS_StatusCondition_initialize(&self->status_condition, self, presentationCondition);
}

DDS_ReturnCode_t DDS_Entity_initialize_in_participantI(DDS_Entity *self, DDS_DomainParticipant *participant,
                                                       DDS_EntityEnableFunction enable,
                                                       DDS_EntityGetStatusChangesFunction getStatusChanges,
                                                       DDS_EntityIsEnabledFunction isEnabled,
                                                       DDS_EntityGetInstanceHandleFunction getInstanceHandle,
                                                       PRESStatusCondition *presentationCondition, void *userObject,
                                                       REDAExclusiveArea *exclusiveArea)
{
    if (self == nullptr || participant == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "participant");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_ReturnCode_t result = DDS_Entity_initializeI(
        self, DDS_DomainParticipant_get_participant_factoryI(participant), enable, getStatusChanges, isEnabled,
        getInstanceHandle, presentationCondition, userObject, exclusiveArea);
    self->participant = participant;
    return result;
}

DDS_DomainParticipant *DDS_Entity_get_participantI(DDS_Entity *self)
{
    if (self->participant != nullptr) {
        return self->participant;
    }
    return DDS_DomainParticipant_from_entityI(self);
}

DDS_ReturnCode_t DDS_Entity_enable(DDS_Entity *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantFactoryEntityListener *hooks =
        DDS_DomainParticipantFactory_get_participant_listener(DDS_Entity_get_participant_factoryI(self));
    DDS_EntityBeforeEnableHook before = nullptr;
    DDS_EntityAfterEnableHook after = nullptr;
    void *listenerData = nullptr;
    if (hooks != nullptr) {
        before = reinterpret_cast<DDS_EntityBeforeEnableHook>(hooks->slots[DDS_ENTITY_LISTENER_SLOT_BEFORE_ENABLE]);
        after = reinterpret_cast<DDS_EntityAfterEnableHook>(hooks->slots[DDS_ENTITY_LISTENER_SLOT_AFTER_ENABLE]);
        listenerData = hooks->listenerData;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    void *cookie = nullptr;
    if (before != nullptr) {
        cookie = before(self, &result, listenerData);
    }
    if (result == DDS_RETCODE_OK && self->enable != nullptr) {
        result = self->enable(self);
    }
    if (after != nullptr) {
        after(self, result, cookie, listenerData);
    }
    return result;
}

DDS_StatusMask DDS_Entity_get_status_changes(DDS_Entity *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    return self->get_status_changes != nullptr ? self->get_status_changes(self) : 0;
}

DDS_InstanceHandle_t DDS_Entity_get_instance_handle(DDS_Entity *self)
{
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return handle;
    }
    if (self->get_instance_handle != nullptr) {
        self->get_instance_handle(&handle, self);
    }
    return handle;
}

namespace {

/* The two high bits of the RTPS entity kind octet: 00 user, 01 vendor, 10 vendor builtin, 11 builtin. */
bool entityKindHighBits(DDS_Entity *self, DDS_Octet *bits)
{
    if (self == nullptr || self->get_instance_handle == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return false;
    }
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(self);
    *bits = (DDS_Octet)(handle.value[15] >> 6);
    return true;
}

} // namespace

DDS_Boolean DDS_Entity_is_user(DDS_Entity *self)
{
    DDS_Octet bits = 0;
    if (!entityKindHighBits(self, &bits)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self->participant == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    return bits == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_Entity_is_vendor_specific(DDS_Entity *self)
{
    DDS_Octet bits = 0;
    if (!entityKindHighBits(self, &bits)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self->participant == nullptr) {
        return DDS_DomainParticipant_get_vendor_specific_flagI(DDS_Entity_get_participantI(self)) != 0
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
    }
    return bits == 1 || bits == 2 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Long DDS_Entity_get_entity_kind(DDS_Entity *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_ENTITY_KIND_UNKNOWN;
    }
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(self);
    if (DDS_InstanceHandle_equalsI(&handle, &DDS_HANDLE_NIL)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "instance_handle");
        return DDS_ENTITY_KIND_UNKNOWN;
    }
    DDS_BuiltinTopicKey_t key;
    DDS_BuiltinTopicKey_from_instance_handleI(&key, &handle);
    return DDS_BuiltinTopicKey_get_entity_kindI(&key);
}

namespace {

/*
 * What locking and unlocking share: the worker of an entity with an area.
 * Otherwise the result to return: 3 for no entity, 0 for no area, 1 for no worker.
 */
REDAWorker *entityLockWorker(DDS_Entity *self, DDS_ReturnCode_t *result)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        *result = DDS_RETCODE_BAD_PARAMETER;
        return nullptr;
    }
    *result = DDS_RETCODE_OK;
    if (self->exclusive_area == nullptr) {
        return nullptr;
    }
    REDAWorker *worker = DDS_Entity_get_workerI(self);
    if (worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "NULL worker");
        *result = DDS_RETCODE_ERROR;
    }
    return worker;
}

} // namespace

DDS_ReturnCode_t DDS_Entity_lock(DDS_Entity *self)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    REDAWorker *worker = entityLockWorker(self, &result);
    if (worker == nullptr) {
        return result;
    }
    if (!DDS_DomainParticipant_is_operation_legalI(DDS_Entity_get_participantI(self), self->exclusive_area,
                                                   DDS_BOOLEAN_FALSE, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->exclusive_area)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "lock");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_Entity_unlock(DDS_Entity *self)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    REDAWorker *worker = entityLockWorker(self, &result);
    if (worker == nullptr) {
        return result;
    }
    return REDAWorker_leaveExclusiveArea(worker, nullptr, self->exclusive_area) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

/* The application's storage behind an entity record of the given size, at its alignment; NULL for size 0. */
void *DDS_Entity_user_object_afterI(void *record, size_t recordSize, const DDS_UserObjectSettings_t *settings)
{
    if (settings->size <= 0) {
        return nullptr;
    }
    const uintptr_t alignment = settings->alignment > 0 ? (uintptr_t)settings->alignment : 1;
    return reinterpret_cast<void *>((reinterpret_cast<uintptr_t>(record) + recordSize + alignment - 1) &
                                    ~(alignment - 1));
}

void DDS_Entity_clear_record_but_markI(void *record, size_t recordSize, size_t markOffset)
{
    memset(record, 0, markOffset);
    memset(static_cast<char *>(record) + markOffset + 1, 0, recordSize - markOffset - 1);
}

DDS_Boolean DDS_Entity_is_enabledI(DDS_Entity *self)
{
    if (self == nullptr || self->is_enabled == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return self->is_enabled(self) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_DomainParticipantFactory *DDS_Entity_get_participant_factoryI(DDS_Entity *self)
{
    return self->factory;
}

void *DDS_Entity_get_user_objectI(DDS_Entity *self)
{
    return self->user_object;
}

void DDS_Entity_set_user_objectI(DDS_Entity *self, void *userObject)
{
    self->user_object = userObject;
}

REDAExclusiveArea *DDS_Entity_get_exclusive_areaI(DDS_Entity *self)
{
    return self->exclusive_area;
}

void DDS_Entity_get_guidI(DDS_Entity *self, DDS_GUID_t *guid)
{
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(self);
    memcpy(guid->value, handle.value, sizeof(guid->value));
}

REDAWorker *DDS_Entity_get_workerI(DDS_Entity *self)
{
    return DDS_DomainParticipant_get_worker_per_threadI(DDS_Entity_get_participantI(self));
}

DDS_Boolean DDS_Entity_set_callback_infoI(DDS_Entity *self, DDS_Long statusKind, DDS_Boolean flag, REDAWorker *worker)
{
    return DDS_DomainParticipant_set_callback_infoI(DDS_Entity_get_participantI(self), self, self->exclusive_area,
                                                    statusKind, flag ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE, worker);
}

DDS_Boolean DDS_Entity_clear_callback_infoI(DDS_Entity *self, REDAWorker *worker)
{
    return DDS_DomainParticipant_clear_callback_infoI(DDS_Entity_get_participantI(self), worker);
}

namespace {

const char *entityKindName(DDS_Long kind)
{
    static const char *const names[] = {"<UNKNOWN>", "Participant", "Pub", "Sub", "Topic", "Reader", "Writer"};
    return kind > 0 && kind <= DDS_ENTITY_KIND_DATAWRITER ? names[kind] : names[0];
}

} // namespace

REDAWorker *DDS_Entity_enter_contextI(DDS_Entity *self)
{
    DDS_Long id = 0xFFFF;
    if (DDS_Entity_is_enabledI(self)) {
        const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(self);
        id = (DDS_Long)(((DDS_UnsignedLong)handle.value[12] << 24) | ((DDS_UnsignedLong)handle.value[13] << 16) |
                        ((DDS_UnsignedLong)handle.value[14] << 8) | handle.value[15]);
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(self);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    DDS_DomainParticipant_enter_contextI(participant, worker);
    ADVLOGContext_enter(worker, &DDS_ENTITY_LOG_CONTEXT_ENTITY_sX, id,
                        entityKindName(DDS_Entity_get_entity_kind(self)));
    return worker;
}

void DDS_Entity_leave_contextI(DDS_Entity *self, REDAWorker *worker)
{
    ADVLOGContext_leave(worker, &DDS_ENTITY_LOG_CONTEXT_ENTITY_sX);
    DDS_DomainParticipant_leave_contextI(DDS_Entity_get_participantI(self), worker);
}
