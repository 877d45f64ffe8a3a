#ifndef QEL_DDS_DOMAIN_ENTITY_H
#define QEL_DDS_DOMAIN_ENTITY_H

#include <stddef.h>

#include "dds/domain/Builtin.h"
#include "dds/domain/Condition.h"
#include "dds/domain/InstanceHandle.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/ParticipantResourcePolicies.h"

struct DDS_DomainParticipant;
struct DDS_DomainParticipantFactory;
struct MIGRtpsGuid;
struct PRESStatusCondition;
struct QELNtpTime;
struct REDAExclusiveArea;
struct REDAWorker;

/* What each entity kind supplies to the base. */
typedef DDS_ReturnCode_t (*DDS_EntityEnableFunction)(DDS_Entity *entity);
typedef DDS_StatusMask (*DDS_EntityGetStatusChangesFunction)(DDS_Entity *entity);
typedef DDS_Boolean (*DDS_EntityIsEnabledFunction)(DDS_Entity *entity);
typedef DDS_InstanceHandle_t *(*DDS_EntityGetInstanceHandleFunction)(DDS_InstanceHandle_t *handle, DDS_Entity *entity);

/*
 * The base every entity embeds first. The status condition comes first so an
 * entity pointer is also its status condition's pointer. The participant is
 * null in the participant's own base: the entity is then the participant.
 */
struct DDS_Entity {
    DDS_StatusCondition status_condition;
    void *user_object; /* storage behind the entity's record; null when the kind asks for none */
    REDAExclusiveArea *exclusive_area;
    DDS_DomainParticipant *participant;
    DDS_EntityEnableFunction enable;
    DDS_EntityGetStatusChangesFunction get_status_changes;
    DDS_EntityIsEnabledFunction is_enabled;
    DDS_EntityGetInstanceHandleFunction get_instance_handle;
    DDS_DomainParticipantFactory *factory;
};

/* Entity kind codes. */
#define DDS_ENTITY_KIND_UNKNOWN 0
#define DDS_ENTITY_KIND_PARTICIPANT 1
#define DDS_ENTITY_KIND_PUBLISHER 2
#define DDS_ENTITY_KIND_SUBSCRIBER 3
#define DDS_ENTITY_KIND_TOPIC 4
#define DDS_ENTITY_KIND_DATAREADER 5
#define DDS_ENTITY_KIND_DATAWRITER 6

/*
 * Slots of the factory's entity-lifecycle listener the entity layer calls.
 * Before-enable: cookie = hook(entity, &result, listenerData); a nonzero
 * result vetoes. After-enable: hook(entity, result, cookie, listenerData).
 */
#define DDS_ENTITY_LISTENER_SLOT_BEFORE_ENABLE 4
#define DDS_ENTITY_LISTENER_SLOT_AFTER_ENABLE 5
typedef void *(*DDS_EntityBeforeEnableHook)(DDS_Entity *entity, DDS_ReturnCode_t *result, void *listenerData);
typedef void (*DDS_EntityAfterEnableHook)(DDS_Entity *entity, DDS_ReturnCode_t result, void *cookie,
                                          void *listenerData);

/*
 * Construction. The status condition is bound to the presentation entity's
 * status condition with every status enabled; the result is that binding's.
 */
DDS_ReturnCode_t
DDS_Entity_initializeI(DDS_Entity *self, DDS_DomainParticipantFactory *factory, DDS_EntityEnableFunction enable,
                       DDS_EntityGetStatusChangesFunction getStatusChanges, DDS_EntityIsEnabledFunction isEnabled,
                       DDS_EntityGetInstanceHandleFunction getInstanceHandle,
                       PRESStatusCondition *presentationCondition, void *userObject, REDAExclusiveArea *exclusiveArea);
DDS_ReturnCode_t DDS_Entity_initialize_in_participantI(DDS_Entity *self, DDS_DomainParticipant *participant,
                                                       DDS_EntityEnableFunction enable,
                                                       DDS_EntityGetStatusChangesFunction getStatusChanges,
                                                       DDS_EntityIsEnabledFunction isEnabled,
                                                       DDS_EntityGetInstanceHandleFunction getInstanceHandle,
                                                       PRESStatusCondition *presentationCondition, void *userObject,
                                                       REDAExclusiveArea *exclusiveArea);

/* Public operations; a null entity logs a bad parameter. */
DDS_ReturnCode_t DDS_Entity_enable(DDS_Entity *self);
DDS_StatusMask DDS_Entity_get_status_changes(DDS_Entity *self);
DDS_InstanceHandle_t DDS_Entity_get_instance_handle(DDS_Entity *self);
DDS_Boolean DDS_Entity_is_user(DDS_Entity *self);
DDS_Boolean DDS_Entity_is_vendor_specific(DDS_Entity *self);
DDS_Long DDS_Entity_get_entity_kind(DDS_Entity *self);
DDS_ReturnCode_t DDS_Entity_lock(DDS_Entity *self);
DDS_ReturnCode_t DDS_Entity_unlock(DDS_Entity *self);

/* Internal operations of the entity layer. */
DDS_Boolean DDS_Entity_is_enabledI(DDS_Entity *self);
DDS_DomainParticipantFactory *DDS_Entity_get_participant_factoryI(DDS_Entity *self);
/* The owning participant, the entity itself for a participant's base. */
DDS_DomainParticipant *DDS_Entity_get_participantI(DDS_Entity *self);
/* The participant's own base and back; the base sits inside the participant record. */
DDS_Entity *DDS_DomainParticipant_as_entityI(DDS_DomainParticipant *participant);
DDS_DomainParticipant *DDS_DomainParticipant_from_entityI(DDS_Entity *entity);
/* The application's storage behind an entity record of the given size, at its alignment; NULL for size 0. */
void *DDS_Entity_user_object_afterI(void *record, size_t recordSize, const DDS_UserObjectSettings_t *settings);
/*
 * Zeroes an endpoint record of recordSize octets but for its one-octet created mark at markOffset: listings of the
 * group read the mark, atomically, while the record is being made or unmade, and it is zero then already.
 */
void DDS_Entity_clear_record_but_markI(void *record, size_t recordSize, size_t markOffset);
void *DDS_Entity_get_user_objectI(DDS_Entity *self);
void DDS_Entity_set_user_objectI(DDS_Entity *self, void *userObject);
REDAExclusiveArea *DDS_Entity_get_exclusive_areaI(DDS_Entity *self);
void DDS_Entity_get_guidI(DDS_Entity *self, DDS_GUID_t *guid);
REDAWorker *DDS_Entity_get_workerI(DDS_Entity *self);
/*
 * The DDS entity kept as the user object of a presentation group or endpoint
 * record (publisher, subscriber, writer or reader); null for null, for another
 * kind of record, and before the entity layer has published its object.
 */
DDS_Entity *DDS_Entity_from_presentation_entityI(const void *presentationEntity);
/* Mark the calling worker as running a listener callback of this entity; a zero flag forbids every operation. */
DDS_Boolean DDS_Entity_set_callback_infoI(DDS_Entity *self, DDS_Long statusKind, DDS_Boolean flag, REDAWorker *worker);
DDS_Boolean DDS_Entity_clear_callback_infoI(DDS_Entity *self, REDAWorker *worker);
/* Push the participant's domain entry and then "Kind(id)"; leave pops both. Returns the worker pushed on. */
REDAWorker *DDS_Entity_enter_contextI(DDS_Entity *self);
void DDS_Entity_leave_contextI(DDS_Entity *self, REDAWorker *worker);

/* Handles, keys and times the entity layer shares. */
DDS_Long DDS_BuiltinTopicKey_get_entity_kindI(const DDS_BuiltinTopicKey_t *key);
extern const DDS_InstanceHandle_t DDS_HANDLE_NIL;
/* The 16 octets of the GUID's four words, most significant first, and kind 1; length is the caller's. */
void DDS_Entity_guid_to_instance_handleI(const MIGRtpsGuid *guid, DDS_InstanceHandle_t *handle);
DDS_Boolean DDS_InstanceHandle_equalsI(const DDS_InstanceHandle_t *a, const DDS_InstanceHandle_t *b);
void DDS_InstanceHandle_copyI(const DDS_InstanceHandle_t *source, DDS_InstanceHandle_t *destination);
void DDS_InstanceHandle_copy_to_fromI(DDS_InstanceHandle_t *destination, const DDS_InstanceHandle_t *source);
DDS_InstanceHandle_t *DDS_InstanceHandle_assignI(DDS_InstanceHandle_t *destination, const DDS_InstanceHandle_t *source);
/* A negative second is the infinite time; the fraction is truncated. */
void DDS_Time_to_ntp_timeI(const DDS_Time_t *time, QELNtpTime *ntp);
DDS_Boolean DDS_SampleIdentity_equalsI(const DDS_SampleIdentity *a, const DDS_SampleIdentity *b);

/*
 * The status condition's binding: the condition becomes the presentation
 * condition's user object and every status is enabled. Enabling statuses
 * with the lock flag holds the entity's lock around reading its changes, so
 * no change comes between.
 */
DDS_ReturnCode_t DDS_StatusCondition_initialize(DDS_StatusCondition *self, DDS_Entity *entity,
                                                PRESStatusCondition *presentationCondition);
DDS_ReturnCode_t DDS_StatusCondition_set_enabled_statuses(DDS_StatusCondition *self, DDS_StatusMask mask,
                                                          DDS_Boolean lock);

#endif
