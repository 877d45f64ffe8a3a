#include <stddef.h>
#include <string.h>

#include "advlog/AdvLogger.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DataWriterForwarders.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantExclusiveAreas.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/EntityHooks.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/StatusMask.h"
#include "dds/domain/Topic.h"
#include "dds/domain/TopicDescription.h"
#include "dds/domain/TopicLogI.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/infrastructure/ReturnCode.h"
#include "dds/qos/MultiChannel.h"
#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "pres/common/SecurityPlugin.h"
#include "pres/common/TypePlugin.h"
#include "pres/participant/Participant.h"
#include "pres/participant/ServiceArguments.h"
#include "pres/psservice/PsService.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

const DDS_DataWriterQos DDS_DATAWRITER_QOS_DEFAULT = DDS_DataWriterQos_INITIALIZER;
const DDS_DataWriterQos DDS_DATAWRITER_QOS_USE_TOPIC_QOS = DDS_DataWriterQos_INITIALIZER;

namespace {

/* The low octet by {vendor-specific, builtin} and keyed-ness. */
DDS_UnsignedLong DDS_DataWriter_kindOctetI(bool vendor, bool builtin, bool keyed)
{
    if (vendor) {
        return builtin ? (keyed ? 0x82u : 0x83u) : (keyed ? 0x42u : 0x43u);
    }
    return builtin ? (keyed ? 0xc2u : 0xc3u) : (keyed ? 0x02u : 0x03u);
}

/* Releases the QoS the disabled create resolved or copied. */
struct DDS_DataWriterQosHolder {
    DDS_DataWriterQos qos;
    bool used = false;
    DDS_DataWriterQosHolder() { DDS_DataWriterQos_initialize(&qos); }
    ~DDS_DataWriterQosHolder() { DDS_DataWriterQos_finalize(&qos); }
};

/*
 * What the security plug-ins say of a new writer of the topic in the
 * publisher's partition: false when they refuse it. held tells whether the
 * attributes are the plug-in's to be given back.
 */
bool DDS_DataWriter_getSecurityStateI(DDS_DomainParticipant *participant, DDS_Publisher *publisher, DDS_Topic *topic,
                                      const DDS_DataWriterQos *qos, DDS_UnsignedLong objectId,
                                      const PRESSecurityPluginInterface *security,
                                      PRESEndpointSecurityAttributes *attributes, bool *held)
{
    DDS_PublisherQos publisherQos;
    DDS_PublisherQos_initialize(&publisherQos);
    bool ok = false;
    if (DDS_Publisher_get_qos(publisher, &publisherQos) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "publisher QoS");
    } else {
        ok = DDS_DomainParticipant_get_local_datawriter_security_stateI(
                 participant, attributes, security, DDS_TopicDescription_get_name(&topic->description),
                 &publisherQos.partition, qos, objectId) != 0;
        *held = ok;
    }
    DDS_PublisherQos_finalize(&publisherQos);
    return ok;
}

/*
 * Whether every channel's filter expression compiles against the topic's type with the policy's filter: a writer
 * whose channel could never judge a sample (a syntax error, a member the type lacks, a parameter no channel can be
 * given, a filter name nothing registered) is refused here, not found out by the first sample it writes.
 */
bool DDS_DataWriter_channelFiltersCompileI(DDS_DomainParticipant *participant, PRESParticipant *presentation,
                                           DDS_Topic *topic, const DDS_MultiChannelQosPolicy *policy,
                                           REDAWorker *worker)
{
    if (DDS_ChannelSettingsSeq_get_length(const_cast<DDS_ChannelSettingsSeq *>(&policy->channels)) == 0) {
        return true;
    }
    PRESTypePlugin *plugin = PRESParticipant_getTypePluginFromTopicType(
        presentation, static_cast<PRESTopic *>(topic->description.presentation_topic), worker);
    if (plugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "type plugin");
        return false;
    }
    DDS_TypeSupportRegistration type = {
        plugin->kind == PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA2 ? (DDS_TypeCode *)plugin->dynamicType : plugin->typeCode,
        DDS_TopicDescription_get_type_name(&topic->description)};
    PRESCompiledChannelFilters compiled;
    memset(&compiled, 0, sizeof(compiled));
    const DDS_ReturnCode_t result =
        DDS_MultiChannelQosPolicy_compile(participant, topic, &type, policy, &compiled, worker);
    /* The entries compiled before a failure are released as well; the heap gives the others cleared. */
    for (DDS_Long i = 0; compiled.entries != nullptr && i < compiled.length; ++i) {
        if (compiled.entries[i].compiledFilter != nullptr && compiled.finalize != nullptr) {
            compiled.finalize(compiled.filterData, compiled.entries[i].compiledFilter);
        }
    }
    if (compiled.entries != nullptr) {
        QELOsapiHeap_freeArray(compiled.entries);
    }
    return result == DDS_RETCODE_OK;
}

} // namespace

DDS_UnsignedLong DDS_DataWriter_generateUserObjectId(DDS_Topic *topic, const DDS_DataWriterProtocolQosPolicy *protocol)
{
    DDS_Long keyKind = 0;
    if (topic == nullptr || DDS_TopicDescription_get_key_kind(&topic->description, &keyKind) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "key kind");
        return 0;
    }
    DDS_UnsignedLong octet = 0;
    if (keyKind == 0 || keyKind == 1 || keyKind == 2) {
        octet = DDS_DataWriter_kindOctetI(protocol->vendor_specific_entity != 0,
                                          protocol->builtin_channel_endpoint != 0, keyKind != 0);
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "unknown key kind");
    }
    return (protocol->rtps_object_id << 8) | octet;
}

PRESLocalEndpoint *DDS_DataWriter_create_presentation_writerI(DDS_Topic *topic, DDS_Publisher *publisher,
                                                              DDS_Boolean *autoEnable, const DDS_DataWriterQos *qos,
                                                              const DDS_DataWriterListener *listener,
                                                              DDS_StatusMask mask)
{
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&publisher->entity);
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    PRESPsWriterProperty *property = nullptr;
    QELOsapiHeap_allocateStructure(&property, PRESPsWriterProperty);
    if (property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "writer property");
        return nullptr;
    }
    memset(property, 0, sizeof(*property));
    /*
     * The default property: a user endpoint whose blocking-thread pool grows without a fixed step (-1) and whose
     * unlimited reader-filter count stands for 128. The QoS carries none of these words.
     */
    property->qos.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
    property->qos.writer_resource_limits.reserved1 = -1;
    property->qos.writer_resource_limits.reserved2 = 128;
    /* The participant's own readers match this endpoint as remote ones do. */
    property->localAssert = 1;
    const DDS_UnsignedLong objectId = DDS_DataWriter_generateUserObjectId(topic, &qos->protocol);
    PRESLocalEndpoint *endpoint = nullptr;
    PRESSecurityPluginInterface security;
    PRESParticipant_getSecurityPlugins(presentation, &security);
    const bool secure = PRESSecurityPluginInterface_isEnabled(&security) != 0;
    PRESEndpointSecurityAttributes attributes = {0u, 0u, nullptr};
    bool attributesHeld = false;
    if (DDS_DataWriterQos_to_presentation_qosI(qos, &property->qos, participant, objectId, &topic->description) !=
        DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "writer QoS");
    } else if (!DDS_DataWriter_channelFiltersCompileI(participant, presentation, topic, &qos->multi_channel, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "writer channels");
    } else if (secure && !DDS_DataWriter_getSecurityStateI(participant, publisher, topic, qos, objectId, &security,
                                                           &attributes, &attributesHeld)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "local datawriter security state");
    } else {
        property->securityAttributes.securityAttributes = attributes.securityAttributes;
        property->securityAttributes.pluginSecurityAttributes = attributes.pluginSecurityAttributes;
        int32_t autoEnableWord = 0;
        PRESPsServiceLocalEndpointArguments arguments;
        memset(&arguments, 0, sizeof(arguments));
        arguments.topic = static_cast<PRESTopic *>(topic->description.presentation_topic)->self;
        arguments.property = property;
        arguments.listener = listener != nullptr ? DDS_DataWriter_get_forwardersI() : nullptr;
        arguments.listenerMask = DDS_StatusMask_to_presentation_maskI(mask);
        arguments.autoenable = &autoEnableWord;
        int32_t status = 0;
        endpoint = PRESParticipant_createLocalEndpoint(
            presentation, &status, (int32_t)objectId, &publisher->group->head,
            static_cast<PRESTopic *>(topic->description.presentation_topic), &arguments, worker);
        if (endpoint == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "LocalEndpoint");
        } else if (autoEnable != nullptr) {
            *autoEnable = autoEnableWord != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }
    }
    /* The endpoint keeps the two attribute words it was registered with; the plug-in gets the rest back now. */
    if (attributesHeld &&
        !DDS_DomainParticipant_returnEndpointSecAttributes(participant, &attributes, PRES_SECURITY_ENDPOINT_WRITER)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "return datawriter security attributes");
    }
    DDS_DataWriterQos_free_presentation_qos_arraysI(&property->qos);
    QELOsapiHeap_freeStructure(property);
    return endpoint;
}

DDS_DataWriter *DDS_DataWriter_from_presentation_writerI(PRESLocalEndpoint *endpoint)
{
    return endpoint == nullptr
               ? nullptr
               : static_cast<DDS_DataWriter *>(reinterpret_cast<PRESPsEndpointEntity *>(endpoint)->ddsObject);
}

DDS_DataWriter *DDS_DataWriter_createI(DDS_Boolean *needEnable, DDS_Publisher *publisher, DDS_Topic *topic,
                                       const DDS_DataWriterQos *qos, const DDS_DataWriterListener *listener,
                                       DDS_StatusMask mask, void *monitoring)
{
    DDS_Boolean autoEnable = DDS_BOOLEAN_FALSE;
    PRESLocalEndpoint *endpoint =
        DDS_DataWriter_create_presentation_writerI(topic, publisher, &autoEnable, qos, listener, mask);
    if (endpoint == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "PRESPsWriter");
        return nullptr;
    }
    DDS_DataWriter *writer = DDS_DataWriter_from_presentation_writerI(endpoint);
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&publisher->entity);
    if (writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "userdata");
        int32_t status = 0;
        PRESParticipant_destroyLocalEndpoint(DDS_DomainParticipant_get_presentation_participantI(participant), &status,
                                             &publisher->group->head, endpoint,
                                             DDS_DomainParticipant_get_worker_per_threadI(participant));
        return nullptr;
    }
    DDS_Entity_clear_record_but_markI(writer, sizeof(*writer), offsetof(DDS_DataWriter, created));
    DDS_UserObjectQosPolicy userObjects;
    memset(&userObjects, 0, sizeof(userObjects));
    DDS_DomainParticipant_get_user_object_qosI(participant, &userObjects);
    void *userObject =
        DDS_Entity_user_object_afterI(writer, sizeof(DDS_DataWriter), &userObjects.data_writer_user_object);
    PRESPsEndpointEntity *entity = reinterpret_cast<PRESPsEndpointEntity *>(endpoint);
    DDS_Entity_initialize_in_participantI(&writer->entity, participant, DDS_DataWriter_enableI,
                                          DDS_DataWriter_get_status_changesI, DDS_DataWriter_is_enabledI,
                                          DDS_DataWriter_get_instance_handleI, &entity->statusCondition, userObject,
                                          publisher->entity.exclusive_area);
    writer->publisher = publisher;
    writer->presentation_writer = endpoint;
    writer->topic = topic;
    /* The record's own copies start from empty policies, so that a failed copy leaves them releasable. */
    writer->transport_selection = DDS_DATAWRITER_QOS_DEFAULT.transport_selection;
    writer->unicast = DDS_DATAWRITER_QOS_DEFAULT.unicast;
    writer->encapsulation = DDS_DATAWRITER_QOS_DEFAULT.encapsulation;
    DDS_MultiChannelQosPolicy_initialize(&writer->multi_channel);
    const char *failed =
        DDS_TransportSelectionQosPolicy_copy(&writer->transport_selection, &qos->transport_selection) == nullptr
            ? "transport selection"
        : DDS_TransportUnicastQosPolicy_copy(&writer->unicast, &qos->unicast) == nullptr ? "unicast"
        : DDS_TransportEncapsulationQosPolicy_copy(&writer->encapsulation, &qos->encapsulation) == nullptr
            ? "encapsulation"
        : DDS_MultiChannelQosPolicy_copy(&writer->multi_channel, &qos->multi_channel) == nullptr ? "multi_channel"
                                                                                                 : nullptr;
    if (failed != nullptr) {
        /* Nothing half-built stays behind: the copies and the presentation writer go again. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, failed);
        DDS_DataWriter_release_policiesI(writer);
        DDS_Entity_clear_record_but_markI(writer, sizeof(*writer), offsetof(DDS_DataWriter, created));
        int32_t status = 0;
        PRESParticipant_destroyLocalEndpoint(DDS_DomainParticipant_get_presentation_participantI(participant), &status,
                                             &publisher->group->head, endpoint,
                                             DDS_DomainParticipant_get_worker_per_threadI(participant));
        return nullptr;
    }
    writer->vendor_specific = qos->protocol.vendor_specific_entity ? 1 : 0;
    writer->builtin_entity = qos->protocol.builtin_channel_endpoint ? 1 : 0;
    writer->special_object_id = DDS_DataWriterProtocolQosPolicy_is_special_object_idI(&qos->protocol) ? 1 : 0;
    if (listener != nullptr) {
        writer->listener = *listener;
    }
    writer->monitoring = monitoring;
    if (needEnable != nullptr) {
        *needEnable = autoEnable && DDS_Entity_is_enabledI(&publisher->entity) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    __atomic_store_n(&writer->created, (DDS_Octet)1, __ATOMIC_RELEASE);
    return writer;
}

DDS_DataWriter *DDS_Publisher_create_datawriter_disabledI(DDS_Publisher *self, DDS_Boolean *needEnable,
                                                          DDS_Topic *topic, const DDS_DataWriterQos *qos,
                                                          const DDS_DataWriterListener *listener, DDS_StatusMask mask)
{
    if (self == nullptr || topic == nullptr || qos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s,
                self == nullptr ? "self" : (topic == nullptr ? "topic" : "qos"));
        return nullptr;
    }
    if (!DDS_DataWriter_check_listener_maskI(listener, mask, DDS_BOOLEAN_TRUE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "listener (mask mismatch)");
        return nullptr;
    }
    const char *topicName = DDS_TopicDescription_get_name(&topic->description);
    DDS_DataWriterQosHolder resolved;
    if (qos == &DDS_DATAWRITER_QOS_DEFAULT || qos == &DDS_DATAWRITER_QOS_USE_TOPIC_QOS) {
        if (DDS_Publisher_get_default_datawriter_qos_w_topic_name(self, &resolved.qos, topicName) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "default writer qos");
            return nullptr;
        }
        if (qos == &DDS_DATAWRITER_QOS_USE_TOPIC_QOS) {
            DDS_TopicQos topicQos;
            DDS_TopicQos_initialize(&topicQos);
            const bool copied = DDS_Topic_get_qosI(topic, &topicQos, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK &&
                                DDS_Publisher_copy_from_topic_qos(self, &resolved.qos, &topicQos) == DDS_RETCODE_OK;
            DDS_TopicQos_finalize(&topicQos);
            if (!copied) {
                return nullptr;
            }
        }
        qos = &resolved.qos;
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&self->entity);
    if (!DDS_DataWriterQos_is_consistentI(qos, participant, nullptr, &topic->description)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_INCONSISTENT_QOS);
        return nullptr;
    }
    if (!DDS_DataWriterQos_is_supportedI(qos)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_ENDPOINT_UNSUPPORTED);
        return nullptr;
    }
    if (self->asynchronous_write_disabled && qos->publish_mode.kind == DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "publish_mode");
        return nullptr;
    }
    if (DDS_Entity_get_participantI(&topic->entity) != participant) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "topic (different participant)");
        return nullptr;
    }
    if (DDS_Entity_is_enabledI(&self->entity) && !DDS_Entity_is_enabledI(&topic->entity)) {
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
                                                          DDS_ENTITY_LISTENER_SLOT_BEFORE_CREATE_DATAWRITER);
    DDS_DataWriterQosHolder hookQos;
    DDS_DataWriterListener hookListener;
    memset(&hookListener, 0, sizeof(hookListener));
    DDS_Boolean skip = DDS_BOOLEAN_FALSE;
    void *cookie = nullptr;
    if (hooks.before != nullptr) {
        if (DDS_DataWriterQos_copy(&hookQos.qos, qos) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "qos");
            return nullptr;
        }
        if (listener != nullptr) {
            hookListener = *listener;
        }
        qos = &hookQos.qos;
        listener = &hookListener;
        cookie = reinterpret_cast<DDS_EndpointBeforeCreateHook>(hooks.before)(self, topic, &hookQos.qos, &hookListener,
                                                                              &mask, &skip, hooks.listenerData);
    }
    DDS_DataWriter *writer =
        skip ? nullptr : DDS_DataWriter_createI(needEnable, self, topic, qos, listener, mask, self->monitoring);
    if (hooks.after != nullptr) {
        reinterpret_cast<DDS_EndpointAfterCreateHook>(hooks.after)(writer, skip, cookie, hooks.listenerData);
    }
    if (writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "DataWriter");
        return nullptr;
    }
    DDS_MonitoringListener_call_slotI(self->monitoring, DDS_MONITORING_SLOT_DATAWRITER_CREATED, writer);
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_ENTITY_LOG_CREATED_WRITER_s, topicName);
    return writer;
}

DDS_DataWriter *DDS_Publisher_create_datawriter(DDS_Publisher *self, DDS_Topic *topic, const DDS_DataWriterQos *qos,
                                                const DDS_DataWriterListener *listener, DDS_StatusMask mask)
{
    if (self == nullptr || topic == nullptr || qos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s,
                self == nullptr ? "self" : (topic == nullptr ? "topic" : "qos"));
        return nullptr;
    }
    REDAWorker *worker = DDS_Entity_enter_contextI(&self->entity);
    DDS_TopicDescription_enter_contextI(&topic->description, worker);
    ADVLOGContext_enter(worker, &DDS_PARTICIPANT_ACTIVITY_CREATE_s, 6, "Writer");
    REDAExclusiveArea *area =
        DDS_DomainParticipant_enter_creation_areaI(DDS_Entity_get_participantI(&self->entity), worker);
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter_disabledI(self, &needEnable, topic, qos, listener, mask);
    if (writer != nullptr && needEnable && DDS_Entity_enable(&writer->entity) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_AUTO_ENABLE_FAILURE);
        DDS_Publisher_delete_datawriter(self, writer);
        writer = nullptr;
    }
    DDS_DomainParticipant_leave_creation_areaI(area, worker);
    ADVLOGContext_leave(worker, &DDS_PARTICIPANT_ACTIVITY_CREATE_s);
    DDS_TopicDescription_leave_contextI(worker);
    DDS_Entity_leave_contextI(&self->entity, worker);
    return writer;
}

DDS_ReturnCode_t DDS_DataWriter_destroyI(DDS_DataWriter *writer)
{
    if (writer == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&writer->entity);
    int32_t status = 0;
    if (!PRESParticipant_destroyLocalEndpoint(DDS_DomainParticipant_get_presentation_participantI(participant), &status,
                                              &writer->publisher->group->head, writer->presentation_writer,
                                              DDS_DomainParticipant_get_worker_per_threadI(participant))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "PRESPsWriter");
        return DDS_ReturnCode_from_presentation_retcode(status);
    }
    return DDS_RETCODE_OK;
}
