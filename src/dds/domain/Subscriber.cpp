#include "dds/domain/Subscriber.h"

#include "dds/domain/DataReaderForwarders.h"

#include <stddef.h>
#include <string.h>

#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantExclusiveAreas.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/GroupEntityI.h"
#include "dds/domain/TopicLogI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "log/CommonMessages.h"
#include "pres/psservice/PsGroupAccess.h"
#include "pres/psservice/PsService.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/* The release listener's pairs, by kind: the subscriber's is the fifth. */
#define DDS_SUBSCRIBER_RELEASE_LISTENER_INDEX 4

DDS_Subscriber *DDS_Subscriber_from_entityI(DDS_Entity *entity)
{
    return entity == nullptr ? nullptr
                             : reinterpret_cast<DDS_Subscriber *>(reinterpret_cast<char *>(entity) -
                                                                  offsetof(DDS_Subscriber, entity));
}

PRESPsGroupEntity *
DDS_Subscriber_create_presentation_subscriberI(REDAExclusiveArea *exclusiveArea, const DDS_SubscriberQos *qos,
                                               DDS_StatusMask mask, DDS_Boolean *autoEnable,
                                               DDS_DomainParticipant *participant, DDS_Boolean vendorSpecific,
                                               const DDS_SubscriberListener *listener, DDS_UnsignedLong entityKind)
{
    if (entityKind == 0) {
        entityKind = vendorSpecific ? DDS_SUBSCRIBER_ENTITY_KIND_VENDOR : DDS_SUBSCRIBER_ENTITY_KIND_USER;
    }
    PRESPsReaderGroupProperty property;
    memset(&property, 0, sizeof(property));
    char partitionBuffer[256];
    memset(partitionBuffer, 0, sizeof(partitionBuffer));
    property.partition.buffer = partitionBuffer;
    property.partition.maximum = (DDS_Long)sizeof(partitionBuffer);
    if (DDS_SubscriberQos_to_presentation_qos(qos, vendorSpecific ? 1 : 0, &property, nullptr) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "PRESPsReaderGroupProperty");
        return nullptr;
    }
    PRESPsGroupEntity *group =
        DDS_GroupEntity_createI(participant, entityKind, &property, mask, exclusiveArea, autoEnable,
                                listener != nullptr ? DDS_Subscriber_get_forwardersI() : nullptr);
    if (group == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "PRESGroup");
    }
    return group;
}

DDS_Subscriber *DDS_Subscriber_createI(DDS_Boolean *needEnable, DDS_DomainParticipant *participant,
                                       const DDS_SubscriberQos *qos, DDS_Boolean vendorSpecific,
                                       const DDS_SubscriberListener *listener, DDS_StatusMask mask,
                                       DDS_UnsignedLong entityKind, void *monitoring)
{
    REDAExclusiveArea *area = DDS_DomainParticipant_get_subscriber_exclusive_areaI(
        participant, qos->exclusive_area.use_shared_exclusive_area, qos->exclusive_area.level);
    DDS_Boolean autoEnable = DDS_BOOLEAN_FALSE;
    PRESPsGroupEntity *group = DDS_Subscriber_create_presentation_subscriberI(area, qos, mask, &autoEnable, participant,
                                                                              vendorSpecific, listener, entityKind);
    DDS_Subscriber *subscriber = group != nullptr ? static_cast<DDS_Subscriber *>(group->userArea) : nullptr;
    if (subscriber == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s,
                group == nullptr ? "PRESPsReaderGroup" : "userdata");
        /* A group without its record would outlive the participant's count of subscribers. */
        DDS_GroupEntity_destroyI(participant, group);
        DDS_DomainParticipant_release_exclusive_areaI(participant, area);
        return nullptr;
    }
    memset(subscriber, 0, sizeof(*subscriber));
    DDS_UserObjectQosPolicy userObjects;
    memset(&userObjects, 0, sizeof(userObjects));
    DDS_DomainParticipant_get_user_object_qosI(participant, &userObjects);
    void *userObject =
        DDS_Entity_user_object_afterI(subscriber, sizeof(DDS_Subscriber), &userObjects.subscriber_user_object);
    DDS_Entity_initialize_in_participantI(
        &subscriber->entity, participant, DDS_Subscriber_enable, DDS_Subscriber_get_status_changesI,
        DDS_Subscriber_is_enabledI, DDS_Subscriber_get_instance_handleI, &group->statusCondition, userObject, area);
    subscriber->group = group;
    DDS_DataReaderQos_initialize(&subscriber->default_datareader_qos);
    const char *failure = nullptr;
    if (DDS_DomainParticipant_get_default_datareader_qos(participant, &subscriber->default_datareader_qos) !=
        DDS_RETCODE_OK) {
        failure = "default DataReader QoS";
    } else if (DDS_DomainParticipant_get_default_datareader_qos_profile_infoI(
                   participant, &subscriber->default_datareader_qos_profile.set,
                   &subscriber->default_datareader_qos_profile.library_name,
                   &subscriber->default_datareader_qos_profile.profile_name) != DDS_RETCODE_OK) {
        failure = "default DataReader QoS profile info";
    }
    if (failure != nullptr) {
        /* Not in the sequence of steps, but a subscriber without its defaults would hand readers wrong QoS. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, failure);
        DDS_DataReaderQos_finalize(&subscriber->default_datareader_qos);
        DDS_GroupEntity_free_profileI(&subscriber->default_datareader_qos_profile);
        memset(subscriber, 0, sizeof(*subscriber));
        DDS_GroupEntity_destroyI(participant, group);
        DDS_DomainParticipant_release_exclusive_areaI(participant, area);
        return nullptr;
    }
    subscriber->exclusive_area = qos->exclusive_area;
    subscriber->vendor_specific = vendorSpecific ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    if (listener != nullptr) {
        subscriber->listener = *listener;
    }
    subscriber->monitoring = monitoring;
    /* Listings and lookups read the record only once it is complete: it is published last. */
    __atomic_store_n(&group->ddsObject, static_cast<void *>(subscriber), __ATOMIC_RELEASE);
    DDS_GroupEntity_set_need_enableI(needEnable, autoEnable, participant);
    return subscriber;
}

DDS_ReturnCode_t DDS_Subscriber_destroyI(DDS_Subscriber *subscriber)
{
    if (subscriber == nullptr) {
        return DDS_RETCODE_OK;
    }
    return DDS_GroupEntity_destroyI(DDS_Entity_get_participantI(&subscriber->entity), subscriber->group);
}

DDS_Boolean DDS_Subscriber_finalize_hookI(void *hookParameter, void *record, void *value)
{
    DDS_Subscriber *subscriber = static_cast<DDS_Subscriber *>(record);
    if (subscriber != nullptr) {
        DDS_GroupEntity_releaseI(&subscriber->entity, hookParameter, DDS_SUBSCRIBER_RELEASE_LISTENER_INDEX, value,
                                 &subscriber->default_datareader_qos_profile);
        DDS_DataReaderQos_finalize(&subscriber->default_datareader_qos);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Subscriber_is_enabledI(DDS_Entity *entity)
{
    return DDS_GroupEntity_is_enabledI(DDS_Subscriber_from_entityI(entity)->group);
}

DDS_InstanceHandle_t *DDS_Subscriber_get_instance_handleI(DDS_InstanceHandle_t *handle, DDS_Entity *entity)
{
    return DDS_GroupEntity_get_instance_handleI(handle, DDS_Subscriber_from_entityI(entity)->group);
}

DDS_ReturnCode_t DDS_Subscriber_enable(DDS_Entity *entity)
{
    DDS_Subscriber *self = DDS_Subscriber_from_entityI(entity);
    return DDS_GroupEntity_enableI(entity, self->group, self->monitoring, DDS_MONITORING_SLOT_SUBSCRIBER_ENABLED);
}

DDS_StatusMask DDS_Subscriber_get_status_changesI(DDS_Entity *entity)
{
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(entity);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, entity->exclusive_area, DDS_BOOLEAN_FALSE, nullptr,
                                                   DDS_DomainParticipant_get_worker_per_threadI(participant))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return 0;
    }
    /*
     * The group's own flag, not its condition's active statuses: those follow the statuses the condition enables, and
     * data on readers is pending whatever the condition lets through.
     */
    return DDS_StatusMask_from_presentation_maskI(PRESPsReaderGroup_getStatusChange(
        DDS_Subscriber_from_entityI(entity)->group, DDS_DomainParticipant_get_worker_per_threadI(participant)));
}

void DDS_Subscriber_unset_monitoring_listenerI(DDS_Subscriber *subscriber)
{
    if (subscriber != nullptr) {
        subscriber->monitoring = nullptr;
    }
}
