#include <stddef.h>
#include <string.h>
#include <strings.h>

#include "advlog/AdvLogger.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataReaderForwarders.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantExclusiveAreas.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/EntityHooks.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/StatusMask.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/domain/TopicDescription.h"
#include "dds/domain/TopicLogI.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/infrastructure/ReturnCode.h"
#include "dds/infrastructure/SequenceDefine.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "pres/common/SecurityPlugin.h"
#include "pres/participant/Participant.h"
#include "pres/participant/ServiceArguments.h"
#include "pres/psservice/PsService.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_SEQUENCE_DEFINE_PLAIN(DDS_SampleInfoSeq, DDS_SampleInfo)

const DDS_DataReaderQos DDS_DATAREADER_QOS_DEFAULT = DDS_DataReaderQos_INITIALIZER;
const DDS_DataReaderQos DDS_DATAREADER_QOS_USE_TOPIC_QOS = DDS_DataReaderQos_INITIALIZER;

namespace {

DDS_UnsignedLong DDS_DataReader_kindOctetI(bool vendor, bool builtin, bool keyed, DDS_UnsignedLong objectKind)
{
    if (builtin) {
        return vendor ? (keyed ? 0x87u : 0x84u) : (keyed ? 0xc7u : 0xc4u);
    }
    if (objectKind != 0) {
        return objectKind;
    }
    return vendor ? (keyed ? 0x47u : 0x44u) : (keyed ? 0x07u : 0x04u);
}

struct DDS_DataReaderQosHolder {
    DDS_DataReaderQos qos;
    DDS_DataReaderQosHolder() { DDS_DataReaderQos_initialize(&qos); }
    ~DDS_DataReaderQosHolder() { DDS_DataReaderQos_finalize(&qos); }
};

/*
 * What the security plug-ins say of a new reader of the topic (of the
 * related topic for a filtered one) in the subscriber's partition: false
 * when they refuse it. held tells whether the attributes are the plug-in's
 * to be given back.
 */
bool DDS_DataReader_getSecurityStateI(DDS_DomainParticipant *participant, DDS_Subscriber *subscriber,
                                      DDS_TopicDescription *topic, const DDS_DataReaderQos *qos,
                                      DDS_UnsignedLong objectId, const PRESSecurityPluginInterface *security,
                                      PRESEndpointSecurityAttributes *attributes, bool *held)
{
    DDS_ContentFilteredTopic *filtered = DDS_ContentFilteredTopic_narrow(topic);
    DDS_Topic *related = filtered != nullptr ? DDS_ContentFilteredTopic_get_related_topic(filtered) : nullptr;
    const char *topicName = DDS_TopicDescription_get_name(related != nullptr ? &related->description : topic);
    DDS_SubscriberQos subscriberQos;
    DDS_SubscriberQos_initialize(&subscriberQos);
    bool ok = false;
    if (DDS_Subscriber_get_qos(subscriber, &subscriberQos) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "subscriber QoS");
    } else {
        ok = DDS_DomainParticipant_get_local_datareader_security_stateI(participant, attributes, security, topicName,
                                                                        &subscriberQos.partition, qos, objectId) != 0;
        *held = ok;
    }
    DDS_SubscriberQos_finalize(&subscriberQos);
    return ok;
}

} // namespace

DDS_UnsignedLong DDS_DataReader_generateObjectId(DDS_TopicDescription *topic, DDS_UnsignedLong objectKind,
                                                 const DDS_DataReaderProtocolQosPolicy *protocol)
{
    DDS_Long keyKind = 0;
    if (topic == nullptr || DDS_TopicDescription_get_key_kind(topic, &keyKind) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "key kind");
        return 0;
    }
    DDS_UnsignedLong octet = 0;
    if (keyKind == 0 || keyKind == 1 || keyKind == 2) {
        octet = DDS_DataReader_kindOctetI(protocol->vendor_specific_entity != 0,
                                          protocol->builtin_channel_endpoint != 0, keyKind != 0, objectKind);
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "unknown key kind");
    }
    return (protocol->rtps_object_id << 8) | octet;
}

PRESLocalEndpoint *DDS_DataReader_create_presentation_readerI(DDS_Boolean *autoEnable, DDS_Subscriber *subscriber,
                                                              DDS_TopicDescription *topic, const DDS_DataReaderQos *qos,
                                                              const DDS_DataReaderListener *listener,
                                                              DDS_StatusMask mask, DDS_UnsignedLong objectKind,
                                                              DDS_TransportMulticastQosPolicy *multicastOut)
{
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&subscriber->entity);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    PRESPsReaderProperty *property = nullptr;
    QELOsapiHeap_allocateStructure(&property, PRESPsReaderProperty);
    if (property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "reader property");
        return nullptr;
    }
    memset(property, 0, sizeof(*property));
    /* The default property is a user endpoint's; the conversion marks builtin ones. */
    property->qos.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
    /* The participant's own writers match this endpoint as remote ones do. */
    property->localAssert = 1;
    const DDS_UnsignedLong objectId = DDS_DataReader_generateObjectId(topic, objectKind, &qos->protocol);
    PRESLocalEndpoint *endpoint = nullptr;
    PRESSecurityPluginInterface security;
    PRESParticipant_getSecurityPlugins(DDS_DomainParticipant_get_presentation_participantI(participant), &security);
    const bool secure = PRESSecurityPluginInterface_isEnabled(&security) != 0;
    PRESEndpointSecurityAttributes attributes = {0u, 0u, nullptr};
    bool attributesHeld = false;
    if (DDS_DataReaderQos_to_presentation_qos(qos, multicastOut, &property->qos, DDS_TopicDescription_get_name(topic),
                                              participant, objectId, topic) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "reader QoS");
    } else if (secure && !DDS_DataReader_getSecurityStateI(participant, subscriber, topic, qos, objectId, &security,
                                                           &attributes, &attributesHeld)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "local datareader security state");
    } else {
        property->securityAttributes.securityAttributes = attributes.securityAttributes;
        property->securityAttributes.pluginSecurityAttributes = attributes.pluginSecurityAttributes;
        int32_t autoEnableWord = 0;
        PRESPsServiceLocalEndpointArguments arguments;
        memset(&arguments, 0, sizeof(arguments));
        arguments.topic = static_cast<PRESTopic *>(topic->presentation_topic)->self;
        arguments.property = property;
        arguments.listener = listener != nullptr ? DDS_DataReader_get_forwardersI() : nullptr;
        arguments.listenerMask = DDS_StatusMask_to_presentation_maskI(mask);
        arguments.autoenable = &autoEnableWord;
        int32_t status = 0;
        endpoint = PRESParticipant_createLocalEndpoint(
            DDS_DomainParticipant_get_presentation_participantI(participant), &status, (int32_t)objectId,
            &subscriber->group->head, static_cast<PRESTopic *>(topic->presentation_topic), &arguments, worker);
        if (endpoint == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "LocalEndpoint");
        } else if (autoEnable != nullptr) {
            *autoEnable = autoEnableWord != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }
    }
    /* The endpoint keeps the two attribute words it was registered with; the plug-in gets the rest back now. */
    if (attributesHeld &&
        !DDS_DomainParticipant_returnEndpointSecAttributes(participant, &attributes, PRES_SECURITY_ENDPOINT_READER)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "return datareader security attributes");
    }
    DDS_DataReaderQos_free_presentation_qos_arraysI(&property->qos);
    QELOsapiHeap_freeStructure(property);
    return endpoint;
}

DDS_DataReader *DDS_DataReader_from_presentation_readerI(PRESLocalEndpoint *endpoint)
{
    return endpoint == nullptr
               ? nullptr
               : static_cast<DDS_DataReader *>(reinterpret_cast<PRESPsEndpointEntity *>(endpoint)->ddsObject);
}

DDS_DataReader *DDS_DataReader_createI(DDS_Boolean *needEnable, DDS_Subscriber *subscriber, DDS_TopicDescription *topic,
                                       const DDS_DataReaderQos *qos, const DDS_DataReaderListener *listener,
                                       DDS_StatusMask mask, DDS_UnsignedLong objectKind, void *monitoring)
{
    if (DDS_DataReaderQos_is_isolatedI(qos)) {
        DDS_Long keyKind = 0;
        if (DDS_TopicDescription_get_key_kind(topic, &keyKind) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "key kind");
            return nullptr;
        }
        objectKind =
            keyKind != 0 ? DDS_DATAREADER_OBJECT_KIND_ISOLATED_KEYED : DDS_DATAREADER_OBJECT_KIND_ISOLATED_UNKEYED;
    }
    DDS_TransportMulticastQosPolicy multicast;
    DDS_TransportMulticastQosPolicy_initialize(&multicast);
    DDS_Boolean autoEnable = DDS_BOOLEAN_FALSE;
    PRESLocalEndpoint *endpoint = DDS_DataReader_create_presentation_readerI(&autoEnable, subscriber, topic, qos,
                                                                             listener, mask, objectKind, &multicast);
    if (endpoint == nullptr) {
        DDS_TransportMulticastQosPolicy_finalize(&multicast);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "reader");
        return nullptr;
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&subscriber->entity);
    DDS_DataReader *reader = DDS_DataReader_from_presentation_readerI(endpoint);
    if (reader == nullptr) {
        /* Nothing half-built stays behind: the presentation reader goes again. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "object buffer");
        DDS_TransportMulticastQosPolicy_finalize(&multicast);
        int32_t status = 0;
        PRESParticipant_destroyLocalEndpoint(DDS_DomainParticipant_get_presentation_participantI(participant), &status,
                                             &subscriber->group->head, endpoint,
                                             DDS_DomainParticipant_get_worker_per_threadI(participant));
        return nullptr;
    }
    DDS_Entity_clear_record_but_markI(reader, sizeof(*reader), offsetof(DDS_DataReader, created));
    DDS_UserObjectQosPolicy userObjects;
    memset(&userObjects, 0, sizeof(userObjects));
    DDS_DomainParticipant_get_user_object_qosI(participant, &userObjects);
    void *userObject =
        DDS_Entity_user_object_afterI(reader, sizeof(DDS_DataReader), &userObjects.data_reader_user_object);
    PRESPsEndpointEntity *entity = reinterpret_cast<PRESPsEndpointEntity *>(endpoint);
    DDS_Entity_initialize_in_participantI(&reader->entity, participant, DDS_DataReader_enableI,
                                          DDS_DataReader_get_status_changesI, DDS_DataReader_is_enabledI,
                                          DDS_DataReader_get_instance_handleI, &entity->statusCondition, userObject,
                                          subscriber->entity.exclusive_area);
    reader->subscriber = subscriber;
    reader->presentation_reader = endpoint;
    reader->topic_description = topic;
    /* The record's own copies start from empty policies, so that a failed copy leaves them releasable. */
    reader->transport_selection = DDS_DATAREADER_QOS_DEFAULT.transport_selection;
    reader->unicast = DDS_DATAREADER_QOS_DEFAULT.unicast;
    DDS_TransportMulticastQosPolicy_initialize(&reader->multicast);
    reader->encapsulation = DDS_DATAREADER_QOS_DEFAULT.encapsulation;
    DDS_DataRepresentationQosPolicy_initialize(&reader->representation);
    const char *failed =
        DDS_TransportSelectionQosPolicy_copy(&reader->transport_selection, &qos->transport_selection) == nullptr
            ? "transport selection"
        : DDS_TransportUnicastQosPolicy_copy(&reader->unicast, &qos->unicast) == nullptr  ? "unicast"
        : DDS_TransportMulticastQosPolicy_copy(&reader->multicast, &multicast) == nullptr ? "multicast"
        : DDS_TransportEncapsulationQosPolicy_copy(&reader->encapsulation, &qos->encapsulation) == nullptr
            ? "encapsulation"
        : DDS_DataRepresentationQosPolicy_copy(&reader->representation, &qos->representation) == nullptr
            ? "dataRepresentationQosPolicy"
            : nullptr;
    DDS_TransportMulticastQosPolicy_finalize(&multicast);
    if (failed != nullptr) {
        /* A half-built reader is not handed out: its copies and its presentation reader go again. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, failed);
        DDS_DataReader_release_policiesI(reader);
        DDS_Entity_clear_record_but_markI(reader, sizeof(*reader), offsetof(DDS_DataReader, created));
        int32_t status = 0;
        PRESParticipant_destroyLocalEndpoint(DDS_DomainParticipant_get_presentation_participantI(participant), &status,
                                             &subscriber->group->head, endpoint,
                                             DDS_DomainParticipant_get_worker_per_threadI(participant));
        return nullptr;
    }
    reader->type_consistency_kind = (DDS_Long)qos->type_consistency.kind;
    reader->vendor_specific = qos->protocol.vendor_specific_entity ? 1 : 0;
    reader->builtin_entity = qos->protocol.builtin_channel_endpoint ? 1 : 0;
    reader->special_object_id = DDS_DataReaderProtocolQosPolicy_is_special_object_idI(&qos->protocol) ? 1 : 0;
    /*
     * A reader whose discovery is protected sends its topic queries on the protected service-request writer; the
     * endpoint keeps the attribute words the security plug-ins gave it, and the record was cleared above.
     */
    reader->security = (entity->security.attributes & PRES_PS_ENDPOINT_SECURITY_DISCOVERY_PROTECTED) != 0 ? 1 : 0;
    if (listener != nullptr) {
        reader->listener = *listener;
    }
    reader->monitoring = monitoring;
    reader->topic_query_count.exclusive_area = subscriber->entity.exclusive_area;
    if (needEnable != nullptr) {
        *needEnable = autoEnable && DDS_Entity_is_enabledI(&subscriber->entity) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    __atomic_store_n(&reader->created, (DDS_Octet)1, __ATOMIC_RELEASE);
    return reader;
}

DDS_DataReader *DDS_Subscriber_create_datareader_disabledI(DDS_Subscriber *self, DDS_Boolean *needEnable,
                                                           DDS_TopicDescription *topic, const DDS_DataReaderQos *qos,
                                                           const DDS_DataReaderListener *listener, DDS_StatusMask mask)
{
    if (self == nullptr || topic == nullptr || qos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s,
                self == nullptr ? "self" : (topic == nullptr ? "topic" : "qos"));
        return nullptr;
    }
    if (!DDS_DataReader_check_listener_maskI(listener, mask, DDS_BOOLEAN_TRUE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "listener");
        return nullptr;
    }
    /* The name of the topic as given picks the profile's QoS; a filtered reader is made on its related topic. */
    const char *topicName = DDS_TopicDescription_get_name(topic);
    DDS_ContentFilteredTopic *filtered = DDS_ContentFilteredTopic_narrow(topic);
    DDS_Topic *asTopic =
        filtered != nullptr ? DDS_ContentFilteredTopic_get_related_topic(filtered) : DDS_Topic_narrow(topic);
    if (asTopic == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_ENDPOINT_UNSUPPORTED);
        return nullptr;
    }
    DDS_TopicDescription *const given = topic;
    topic = &asTopic->description;
    DDS_DataReaderQosHolder resolved;
    if (qos == &DDS_DATAREADER_QOS_DEFAULT || qos == &DDS_DATAREADER_QOS_USE_TOPIC_QOS) {
        if (DDS_Subscriber_get_default_datareader_qos_w_topic_name(self, &resolved.qos, topicName) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "default datareader qos");
            return nullptr;
        }
        if (qos == &DDS_DATAREADER_QOS_USE_TOPIC_QOS) {
            DDS_TopicQos topicQos;
            DDS_TopicQos_initialize(&topicQos);
            const bool copied = DDS_Topic_get_qosI(asTopic, &topicQos, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK &&
                                DDS_Subscriber_copy_from_topic_qos(self, &resolved.qos, &topicQos) == DDS_RETCODE_OK;
            DDS_TopicQos_finalize(&topicQos);
            if (!copied) {
                return nullptr;
            }
        }
        qos = &resolved.qos;
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&self->entity);
    if (!DDS_DataReaderQos_is_consistentI(qos, participant, given)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_INCONSISTENT_QOS);
        return nullptr;
    }
    if (DDS_TopicDescription_get_participant(topic) != participant) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "topic (different participant)");
        return nullptr;
    }
    if (DDS_Entity_is_enabledI(&self->entity) && !DDS_Entity_is_enabledI(&asTopic->entity)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_NOT_ENABLED_s, "topic");
        return nullptr;
    }
    if (!DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, nullptr,
                                                   DDS_DomainParticipant_get_worker_per_threadI(participant))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
    /* The hooks work on private copies (a listener of nulls when none was given), used from then on. */
    const DDS_EntityHookPair hooks = DDS_EntityHooks_getI(DDS_DomainParticipant_get_participant_factoryI(participant),
                                                          DDS_ENTITY_LISTENER_SLOT_BEFORE_CREATE_DATAREADER);
    DDS_DataReaderQosHolder hookQos;
    DDS_DataReaderListener hookListener;
    memset(&hookListener, 0, sizeof(hookListener));
    DDS_Boolean skip = DDS_BOOLEAN_FALSE;
    void *cookie = nullptr;
    if (hooks.before != nullptr) {
        if (DDS_DataReaderQos_copy(&hookQos.qos, qos) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "qos");
            return nullptr;
        }
        if (listener != nullptr) {
            hookListener = *listener;
        }
        qos = &hookQos.qos;
        listener = &hookListener;
        cookie = reinterpret_cast<DDS_EndpointBeforeCreateHook>(hooks.before)(self, given, &hookQos.qos, &hookListener,
                                                                              &mask, &skip, hooks.listenerData);
    }
    DDS_DataReader *reader =
        skip ? nullptr : DDS_DataReader_createI(needEnable, self, topic, qos, listener, mask, 0, self->monitoring);
    if (hooks.after != nullptr) {
        reinterpret_cast<DDS_EndpointAfterCreateHook>(hooks.after)(reader, skip, cookie, hooks.listenerData);
    }
    if (reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "reader");
        return nullptr;
    }
    if (filtered != nullptr) {
        if (DDS_ContentFilteredTopic_associate_readerI(&self->entity, given, reader) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_ASSOCIATE_FILTERED_READER_FAILURE);
            DDS_Entity_set_user_objectI(&reader->entity, nullptr);
            DDS_Subscriber_delete_datareader(self, reader);
            return nullptr;
        }
        reader->topic_description = given;
    }
    DDS_MonitoringListener_call_slotI(self->monitoring, DDS_MONITORING_SLOT_DATAREADER_CREATED, reader);
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_ENTITY_LOG_CREATED_READER_s, DDS_TopicDescription_get_name(topic));
    return reader;
}

DDS_DataReader *DDS_Subscriber_create_datareader(DDS_Subscriber *self, DDS_TopicDescription *topic,
                                                 const DDS_DataReaderQos *qos, const DDS_DataReaderListener *listener,
                                                 DDS_StatusMask mask)
{
    if (self == nullptr || topic == nullptr || qos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s,
                self == nullptr ? "self" : (topic == nullptr ? "topic" : "qos"));
        return nullptr;
    }
    REDAWorker *worker = DDS_Entity_enter_contextI(&self->entity);
    DDS_TopicDescription_enter_contextI(topic, worker);
    ADVLOGContext_enter(worker, &DDS_PARTICIPANT_ACTIVITY_CREATE_s, 6, "Reader");
    REDAExclusiveArea *area =
        DDS_DomainParticipant_enter_creation_areaI(DDS_Entity_get_participantI(&self->entity), worker);
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_DataReader *reader = DDS_Subscriber_create_datareader_disabledI(self, &needEnable, topic, qos, listener, mask);
    if (reader != nullptr && needEnable && DDS_Entity_enable(&reader->entity) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_AUTO_ENABLE_FAILURE);
        DDS_Subscriber_delete_datareader(self, reader);
        reader = nullptr;
    }
    DDS_DomainParticipant_leave_creation_areaI(area, worker);
    ADVLOGContext_leave(worker, &DDS_PARTICIPANT_ACTIVITY_CREATE_s);
    DDS_TopicDescription_leave_contextI(worker);
    DDS_Entity_leave_contextI(&self->entity, worker);
    return reader;
}

DDS_ReturnCode_t DDS_DataReader_deleteI(DDS_DataReader *reader)
{
    if (reader == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&reader->entity);
    int32_t status = 0;
    if (!PRESParticipant_destroyLocalEndpoint(DDS_DomainParticipant_get_presentation_participantI(participant), &status,
                                              &reader->subscriber->group->head, reader->presentation_reader,
                                              DDS_DomainParticipant_get_worker_per_threadI(participant))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "PRESLocalEndpoint");
        return DDS_ReturnCode_from_presentation_retcode(status);
    }
    return DDS_RETCODE_OK;
}
