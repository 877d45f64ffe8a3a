#include "dds/domain/Topic.h"

#include <stddef.h>
#include <string.h>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/Status.h"
#include "dds/domain/TopicLogI.h"
#include "dds/infrastructure/ReturnCode.h"
#include "log/CommonMessages.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

void DDS_TopicListener_forwardOnInconsistentTopicI(const PRESTopicListener *, PRESTopic *presentationTopic,
                                                   const PRESInconsistentTopicStatus *presentationStatus,
                                                   REDAWorker *worker)
{
    DDS_InconsistentTopicStatus status;
    DDS_InconsistentTopicStatus_from_presentation_status(&status, presentationStatus);
    DDS_Topic *topic = static_cast<DDS_Topic *>(presentationTopic->userObject);
    DDS_TopicListener listener = {};
    if (topic != nullptr && DDS_Topic_get_listenerXI(topic, &listener) == DDS_RETCODE_OK) {
        if (!DDS_Entity_set_callback_infoI(&topic->entity, DDS_INCONSISTENT_TOPIC_STATUS, DDS_BOOLEAN_TRUE, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CALLBACK_NOT_CALLED);
        } else {
            DDS_DomainParticipant_set_worker_per_threadI(DDS_Entity_get_participantI(&topic->entity), worker);
            /* The mask checks do not keep a NULL callback from being reached. */
            if (listener.on_inconsistent_topic != nullptr) {
                listener.on_inconsistent_topic(listener.listener_data, topic, &status);
            }
            DDS_Entity_clear_callback_infoI(&topic->entity, worker);
        }
    }
    DDS_InconsistentTopicStatus_finalize(&status);
}

namespace {

const PRESTopicListener DDS_Topic_g_forwarders = {DDS_TopicListener_forwardOnInconsistentTopicI};

PRESTopic *presentationTopicOf(DDS_Topic *topic)
{
    return static_cast<PRESTopic *>(topic->description.presentation_topic);
}

} // namespace

DDS_Topic *DDS_Topic_narrow(DDS_TopicDescription *description)
{
    if (description == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (description->kind != DDS_TOPIC_DESCRIPTION_KIND_TOPIC) {
        return nullptr;
    }
    return reinterpret_cast<DDS_Topic *>(reinterpret_cast<char *>(description) - offsetof(DDS_Topic, description));
}

PRESTopic *DDS_Topic_create_presentation_topicI(const char *topicName, const char *typeName, DDS_Boolean *enableNow,
                                                DDS_DomainParticipant *participant, const DDS_TopicQos *qos,
                                                DDS_Boolean vendorSpecific, const DDS_TopicListener *listener,
                                                DDS_StatusMask mask, DDS_UnsignedLong entityKind)
{
    if (entityKind == 0) {
        entityKind = vendorSpecific ? DDS_TOPIC_ENTITY_KIND_VENDOR : DDS_TOPIC_ENTITY_KIND_USER;
    }
    PRESTopicProperty property;
    memset(&property, 0, sizeof(property));
    if (DDS_TopicQos_to_presentation_qos(qos, reinterpret_cast<void *>((uintptr_t)(vendorSpecific ? 1 : 0)),
                                         &property) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "PRESTopicProperty");
        return nullptr;
    }
    int32_t failureReason = 0;
    QELBool autoEnable = QEL_FALSE;
    PRESTopic *topic = PRESParticipant_createTopic(
        DDS_DomainParticipant_get_presentation_participantI(participant), &failureReason, &autoEnable, topicName,
        typeName, entityKind, &property, listener != nullptr ? &DDS_Topic_g_forwarders : nullptr,
        DDS_StatusMask_to_presentation_maskI(mask), DDS_DomainParticipant_get_worker_per_threadI(participant));
    if (enableNow != nullptr) {
        *enableNow = autoEnable ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return topic;
}

DDS_Topic *DDS_Topic_createI(DDS_Boolean *enableNow, DDS_DomainParticipant *participant, const char *topicName,
                             const char *typeName, const DDS_TopicQos *qos, DDS_Boolean vendorSpecific,
                             const DDS_TopicListener *listener, DDS_StatusMask mask, DDS_UnsignedLong entityKind,
                             void *monitoringListener)
{
    if (!DDS_DomainParticipant_is_type_registeredI(participant, typeName)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_FAILURE_s, "type registered");
        return nullptr;
    }
    DDS_Boolean autoEnable = DDS_BOOLEAN_FALSE;
    PRESTopic *presentationTopic = DDS_Topic_create_presentation_topicI(
        topicName, typeName, &autoEnable, participant, qos, vendorSpecific, listener, mask, entityKind);
    if (presentationTopic == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "presentation topic");
        return nullptr;
    }
    DDS_Topic *topic = static_cast<DDS_Topic *>(presentationTopic->userObject);
    if (topic == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "user object");
        return nullptr;
    }
    DDS_UserObjectQosPolicy userObjects;
    memset(&userObjects, 0, sizeof(userObjects));
    DDS_DomainParticipant_get_user_object_qosI(participant, &userObjects);
    void *userObject = DDS_Entity_user_object_afterI(topic, sizeof(DDS_Topic), &userObjects.topic_user_object);
    topic->as_entity = &topic->entity;
    topic->as_topicdescription = &topic->description;
    topic->self = topic;
    topic->monitoring_listener = monitoringListener;
    topic->vendor_specific = vendorSpecific ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    DDS_TopicDescription_initializeI(&topic->description, participant, DDS_TOPIC_DESCRIPTION_KIND_TOPIC, topicName,
                                     typeName, presentationTopic, userObject);
    DDS_Entity_initialize_in_participantI(&topic->entity, participant, DDS_Topic_enable, DDS_Topic_get_status_changesI,
                                          DDS_Topic_is_enabledI, DDS_Topic_get_instance_handleI,
                                          &presentationTopic->statusCondition, userObject,
                                          participant->concurrency.recordEA);
    memset(&topic->representation, 0, sizeof(topic->representation));
    DDS_DataRepresentationQosPolicy_initialize(&topic->representation);
    if (DDS_DataRepresentationQosPolicy_copy(&topic->representation, &qos->representation) == nullptr) {
        /* A topic without its representation would answer wrong QoS: it is not handed out. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "dataRepresentationQosPolicy");
        DDS_Topic_destroyI(topic);
        return nullptr;
    }
    if (listener != nullptr) {
        topic->listener = *listener;
    } else {
        memset(&topic->listener, 0, sizeof(topic->listener));
    }
    if (enableNow != nullptr) {
        *enableNow = autoEnable && DDS_Entity_is_enabledI(DDS_DomainParticipant_as_entityI(participant))
                         ? DDS_BOOLEAN_TRUE
                         : DDS_BOOLEAN_FALSE;
    }
    /* Published last: a concurrent listing reads the record only once it sees this. */
    __atomic_store_n(&topic->listed, DDS_BOOLEAN_TRUE, __ATOMIC_RELEASE);
    return topic;
}

DDS_ReturnCode_t DDS_Topic_destroyI(DDS_Topic *topic)
{
    if (topic == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&topic->entity);
    /* The record goes with the presentation topic: what it owns is released from a copy. */
    DDS_DataRepresentationQosPolicy representation = topic->representation;
    /*
     * Unlisted first: the record's storage is reused by a later topic, whose
     * creation fills it while listings may already walk past it.
     */
    const DDS_Boolean listed = __atomic_exchange_n(&topic->listed, DDS_BOOLEAN_FALSE, __ATOMIC_ACQ_REL);
    int32_t failureReason = 0;
    if (!PRESParticipant_destroyTopic(DDS_DomainParticipant_get_presentation_participantI(participant), &failureReason,
                                      presentationTopicOf(topic),
                                      DDS_DomainParticipant_get_worker_per_threadI(participant))) {
        __atomic_store_n(&topic->listed, listed, __ATOMIC_RELEASE);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "PRESTopic");
        return DDS_ReturnCode_from_presentation_retcode(failureReason);
    }
    DDS_DataRepresentationQosPolicy_finalize(&representation);
    return DDS_RETCODE_OK;
}

void DDS_Topic_finalizeI(DDS_Topic *topic)
{
    DDS_DataRepresentationQosPolicy_finalize(&topic->representation);
}

DDS_Boolean DDS_Topic_is_enabledI(DDS_Entity *entity)
{
    DDS_Topic *topic = reinterpret_cast<DDS_Topic *>(reinterpret_cast<char *>(entity) - offsetof(DDS_Topic, entity));
    return presentationTopicOf(topic)->state == PRES_TOPIC_STATE_ENABLED ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_InstanceHandle_t *DDS_Topic_get_instance_handleI(DDS_InstanceHandle_t *handle, DDS_Entity *entity)
{
    DDS_Topic *topic = reinterpret_cast<DDS_Topic *>(reinterpret_cast<char *>(entity) - offsetof(DDS_Topic, entity));
    const PRESTopic *presentation = presentationTopicOf(topic);
    const MIGRtpsGuid guid = {presentation->prefix, presentation->objectId};
    *handle = DDS_HANDLE_NIL;
    DDS_Entity_guid_to_instance_handleI(&guid, handle);
    return handle;
}

DDS_ReturnCode_t DDS_Topic_enable(DDS_Entity *entity)
{
    DDS_Topic *topic = reinterpret_cast<DDS_Topic *>(reinterpret_cast<char *>(entity) - offsetof(DDS_Topic, entity));
    if (DDS_Topic_is_enabledI(entity)) {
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
    int32_t failureReason = 0;
    if (!PRESTopic_enable(presentationTopicOf(topic), &failureReason, worker)) {
        return DDS_ReturnCode_from_presentation_retcode(failureReason);
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_TOPIC_LOG_ENABLED);
    /* The topic's own record is what creation and deletion report, so the library sees one entity throughout. */
    DDS_MonitoringListener_call_slotI(topic->monitoring_listener, DDS_MONITORING_SLOT_TOPIC_ENABLED, topic);
    return DDS_RETCODE_OK;
}

DDS_StatusMask DDS_Topic_get_status_changesI(DDS_Entity *entity)
{
    DDS_Topic *topic = reinterpret_cast<DDS_Topic *>(reinterpret_cast<char *>(entity) - offsetof(DDS_Topic, entity));
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(entity);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, entity->exclusive_area, DDS_BOOLEAN_FALSE, nullptr,
                                                   worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return 0;
    }
    return DDS_StatusMask_from_presentation_maskI(PRESTopic_getStatusChanges(presentationTopicOf(topic), worker));
}

DDS_ReturnCode_t DDS_Topic_get_qosI(DDS_Topic *topic, DDS_TopicQos *qos, DDS_Boolean attachTopicData)
{
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&topic->entity);
    DDS_ReturnCode_t result = DDS_DomainParticipant_get_default_topic_qos_w_topic_name(
        participant, qos, DDS_TopicDescription_get_name(&topic->description));
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "default topic qos with topic name");
        return result;
    }
    PRESTopicProperty property;
    memset(&property, 0, sizeof(property));
    DDS_ReturnCode_t remembered = DDS_RETCODE_OK;
    if (attachTopicData) {
        remembered = DDS_TopicQos_setup_presentation_qosI(
            qos, &property, DDS_DomainParticipant_get_topic_data_max_lengthI(participant));
        if (remembered != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "DDS_TopicQos");
        }
    }
    PRESTopic *presentation = presentationTopicOf(topic);
    if (!PRESParticipant_getPropertyFromLocalTopic(DDS_DomainParticipant_get_presentation_participantI(participant),
                                                   &property, &presentation->self,
                                                   DDS_DomainParticipant_get_worker_per_threadI(participant))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "PRESTopicProperty");
        return DDS_RETCODE_ERROR;
    }
    result = DDS_TopicQos_from_presentation_qos(qos, &property);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "DDS_TopicQos");
        return result;
    }
    if (DDS_DataRepresentationQosPolicy_copy(&qos->representation, &topic->representation) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "dataRepresentationQosPolicy");
        return DDS_RETCODE_ERROR;
    }
    return remembered;
}

DDS_ReturnCode_t DDS_Topic_get_listenerXI(DDS_Topic *topic, DDS_TopicListener *listener)
{
    if (topic == nullptr || listener == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, topic == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *listener = topic->self->listener;
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_Topic_is_listedI(const DDS_Topic *topic)
{
    return topic != nullptr && __atomic_load_n(&topic->listed, __ATOMIC_ACQUIRE) && topic->as_entity != nullptr
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}
