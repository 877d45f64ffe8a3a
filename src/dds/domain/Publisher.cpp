#include "dds/domain/Publisher.h"

#include <stddef.h>
#include <string.h>

#include "dds/domain/DataWriterForwarders.h"
#include "dds/domain/DomainParticipantActivityI.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantExclusiveAreas.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/EntityHooks.h"
#include "dds/domain/GroupEntityI.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/TopicLogI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "log/CommonMessages.h"
#include "pres/psservice/PsService.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/* The release listener's pairs, by kind: the publisher's is the fourth. */
#define DDS_PUBLISHER_RELEASE_LISTENER_INDEX 3

DDS_Publisher *DDS_Publisher_from_entityI(DDS_Entity *entity)
{
    return entity == nullptr
               ? nullptr
               : reinterpret_cast<DDS_Publisher *>(reinterpret_cast<char *>(entity) - offsetof(DDS_Publisher, entity));
}

PRESPsGroupEntity *DDS_Publisher_create_presentation_publisher(const DDS_PublisherQos *qos,
                                                               REDAExclusiveArea *exclusiveArea,
                                                               DDS_Boolean *autoEnable,
                                                               DDS_DomainParticipant *participant, DDS_Boolean internal,
                                                               const DDS_PublisherListener *listener,
                                                               DDS_StatusMask mask, DDS_UnsignedLong entityKind)
{
    /*
     * The kind follows the publisher's vendor-specific flag, which the QoS sets for the application's publishers
     * too: a publisher that reads back as vendor-specific must not be named, listed and released as a user one.
     */
    if (entityKind == 0) {
        entityKind = internal || qos->builtin ? DDS_PUBLISHER_ENTITY_KIND_VENDOR : DDS_PUBLISHER_ENTITY_KIND_USER;
    }
    PRESPsWriterGroupProperty property;
    memset(&property, 0, sizeof(property));
    char partitionBuffer[256];
    memset(partitionBuffer, 0, sizeof(partitionBuffer));
    property.partition.buffer = partitionBuffer;
    property.partition.maximum = (DDS_Long)sizeof(partitionBuffer);
    if (DDS_PublisherQos_to_presentation_qos(qos, internal ? 1 : 0, &property, nullptr) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "presentation QoS");
        return nullptr;
    }
    PRESPsGroupEntity *group =
        DDS_GroupEntity_createI(participant, entityKind, &property, mask, exclusiveArea, autoEnable,
                                listener != nullptr ? DDS_Publisher_get_forwardersI() : nullptr);
    if (group == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "presentation publisher");
    }
    return group;
}

DDS_ReturnCode_t DDS_Publisher_delete_presentation_publisher(DDS_DomainParticipant *participant,
                                                             PRESPsGroupEntity *group)
{
    if (participant == nullptr) {
        return DDS_RETCODE_OK;
    }
    return DDS_GroupEntity_destroyI(participant, group);
}

DDS_Publisher *DDS_Publisher_createI(DDS_Boolean *needEnable, DDS_DomainParticipant *participant,
                                     const DDS_PublisherQos *qos, DDS_Boolean internal,
                                     const DDS_PublisherListener *listener, DDS_StatusMask mask,
                                     DDS_UnsignedLong entityKind, void *monitoring)
{
    REDAExclusiveArea *area = DDS_DomainParticipant_get_publisher_exclusive_areaI(
        participant, qos->exclusive_area.use_shared_exclusive_area, qos->exclusive_area.level);
    DDS_Boolean autoEnable = DDS_BOOLEAN_FALSE;
    PRESPsGroupEntity *group = DDS_Publisher_create_presentation_publisher(qos, area, &autoEnable, participant,
                                                                           internal, listener, mask, entityKind);
    if (group == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "PRESPsWriterGroup");
        DDS_DomainParticipant_release_exclusive_areaI(participant, area);
        return nullptr;
    }
    DDS_Publisher *publisher = static_cast<DDS_Publisher *>(group->userArea);
    const char *failure = nullptr;
    if (publisher == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "userdata");
    } else {
        memset(publisher, 0, sizeof(*publisher));
        DDS_UserObjectQosPolicy userObjects;
        memset(&userObjects, 0, sizeof(userObjects));
        DDS_DomainParticipant_get_user_object_qosI(participant, &userObjects);
        void *userObject =
            DDS_Entity_user_object_afterI(publisher, sizeof(DDS_Publisher), &userObjects.publisher_user_object);
        DDS_Entity_initialize_in_participantI(
            &publisher->entity, participant, DDS_Publisher_enable, DDS_Publisher_get_status_changesI,
            DDS_Publisher_is_enabledI, DDS_Publisher_get_instance_handleI, &group->statusCondition, userObject, area);
        publisher->group = group;
        DDS_DataWriterQos_initialize(&publisher->default_datawriter_qos);
        if (DDS_DomainParticipant_get_default_datawriter_qos(participant, &publisher->default_datawriter_qos) !=
            DDS_RETCODE_OK) {
            failure = "default DataWriter QoS";
        } else if (DDS_DomainParticipant_get_default_datawriter_qos_profile_infoI(
                       participant, &publisher->default_datawriter_qos_profile.set,
                       &publisher->default_datawriter_qos_profile.library_name,
                       &publisher->default_datawriter_qos_profile.profile_name) != DDS_RETCODE_OK) {
            failure = "default DataWriter QoS profile info";
        }
        if (failure != nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, failure);
            /* The release hook sees only complete records: what this one took goes here. */
            DDS_DataWriterQos_finalize(&publisher->default_datawriter_qos);
            DDS_GroupEntity_free_profileI(&publisher->default_datawriter_qos_profile);
            memset(publisher, 0, sizeof(*publisher));
        }
    }
    if (publisher == nullptr || failure != nullptr) {
        if (DDS_Publisher_delete_presentation_publisher(participant, group) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "publisher internals");
        }
        DDS_DomainParticipant_release_exclusive_areaI(participant, area);
        return nullptr;
    }
    publisher->exclusive_area = qos->exclusive_area;
    publisher->asynchronous_write_disabled = qos->asynchronous_publisher.disable_asynchronous_write;
    /* The QoS's flag, which the participant's internal publishers always carry. */
    publisher->vendor_specific = internal || qos->builtin ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    if (listener != nullptr) {
        publisher->listener = *listener;
    }
    publisher->monitoring = monitoring;
    /* Listings and lookups read the record only once it is complete: it is published last. */
    __atomic_store_n(&group->ddsObject, static_cast<void *>(publisher), __ATOMIC_RELEASE);
    DDS_GroupEntity_set_need_enableI(needEnable, autoEnable, participant);
    return publisher;
}

DDS_ReturnCode_t DDS_Publisher_destroyI(DDS_Publisher *publisher)
{
    if (publisher == nullptr) {
        return DDS_RETCODE_OK;
    }
    return DDS_Publisher_delete_presentation_publisher(DDS_Entity_get_participantI(&publisher->entity),
                                                       publisher->group);
}

DDS_Boolean DDS_Publisher_finalize_hookI(void *hookParameter, void *record, void *value)
{
    DDS_Publisher *publisher = static_cast<DDS_Publisher *>(record);
    if (publisher != nullptr) {
        DDS_GroupEntity_releaseI(&publisher->entity, hookParameter, DDS_PUBLISHER_RELEASE_LISTENER_INDEX, value,
                                 &publisher->default_datawriter_qos_profile);
        DDS_DataWriterQos_finalize(&publisher->default_datawriter_qos);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Publisher_is_enabledI(DDS_Entity *entity)
{
    return DDS_GroupEntity_is_enabledI(DDS_Publisher_from_entityI(entity)->group);
}

DDS_InstanceHandle_t *DDS_Publisher_get_instance_handleI(DDS_InstanceHandle_t *handle, DDS_Entity *entity)
{
    return DDS_GroupEntity_get_instance_handleI(handle, DDS_Publisher_from_entityI(entity)->group);
}

DDS_ReturnCode_t DDS_Publisher_enable(DDS_Entity *entity)
{
    DDS_Publisher *self = DDS_Publisher_from_entityI(entity);
    return DDS_GroupEntity_enableI(entity, self->group, self->monitoring, DDS_MONITORING_SLOT_PUBLISHER_ENABLED);
}

DDS_StatusMask DDS_Publisher_get_status_changesI(DDS_Entity *)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "status changes for Publisher not implemented");
    return 0;
}
