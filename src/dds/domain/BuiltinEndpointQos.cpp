#include <string.h>

#include "dds/domain/BuiltinEntityQos.h"
#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/DomainParticipant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

const char *const kServiceRequestTopic = "DDSServiceRequest";
const char *const kStatelessMessageTopic = "DCPSParticipantStatelessMessage";
const char *const kIsolatedProperty = "dds.data_reader.is_isolated";
const char *const kWriterFastPoolProperty = "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size";

const DDS_UnsignedLong kServiceRequestObjectId = 0x000200u;
const DDS_UnsignedLong kSecureServiceRequestObjectId = 0xFF0200u;
const DDS_UnsignedLong kStatelessMessageObjectId = 0x000201u;
const DDS_UnsignedLong kSecureVolatileMessageObjectId = 0xFF0202u;

/* The participant's current QoS, copied out and released when it leaves scope. */
struct BuiltinParticipantQos {
    DDS_DomainParticipantQos qos;
    bool ok;
    explicit BuiltinParticipantQos(DDS_DomainParticipant *participant)
    {
        DDS_DomainParticipantQos_initialize(&qos);
        ok = DDS_DomainParticipant_get_qosI(participant, &qos, DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK;
    }
    ~BuiltinParticipantQos() { DDS_DomainParticipantQos_finalize(&qos); }
    BuiltinParticipantQos(const BuiltinParticipantQos &) = delete;
    BuiltinParticipantQos &operator=(const BuiltinParticipantQos &) = delete;
};

/* Discovery traffic's transports and priority on a builtin endpoint: the participant's discovery QoS. */
template <typename EndpointQos>
bool builtinDiscoveryTransports(EndpointQos *qos, DDS_DomainParticipant *participant)
{
    const DDS_DiscoveryQosPolicy *discovery = DDS_DomainParticipant_get_discovery_qosI(participant);
    if (discovery == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_GET_s, "participant discovery configuration");
        return false;
    }
    if (DDS_StringSeq_copy(&qos->transport_selection.enabled_transports, &discovery->enabled_transports) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "enabled transports");
        return false;
    }
    qos->transport_priority.value = discovery->metatraffic_transport_priority;
    return true;
}

bool builtinRemoveIsolated(DDS_DataReaderQos *qos)
{
    if (DDS_PropertyQosPolicyHelper_remove_property(&qos->property, kIsolatedProperty) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_REMOVE_s, "data reader is_isolated property");
        return false;
    }
    return true;
}

/* What the three discovery readers take from the participant: limits from one of the builtin-topic reader records. */
void builtinDiscoveryReaderLimits(DDS_DataReaderQos *qos, const DDS_BuiltinTopicReaderResourceLimits_t *limits,
                                  DDS_Long initialInstances, DDS_Long maxRemoteWriters, DDS_Long initialRemoteWriters)
{
    qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos->history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    qos->history.depth = 1;
    qos->resource_limits.initial_samples = limits->initial_samples;
    qos->resource_limits.initial_instances = initialInstances;
    DDS_DataReaderResourceLimitsQosPolicy *reader = &qos->reader_resource_limits;
    reader->max_remote_writers = maxRemoteWriters;
    reader->initial_remote_writers = initialRemoteWriters;
    reader->max_remote_writers_per_instance = 1;
    reader->initial_remote_writers_per_instance = 1;
    reader->max_samples_per_remote_writer = 1;
    reader->initial_infos = limits->initial_infos;
    reader->max_infos = limits->max_infos;
    reader->initial_outstanding_reads = limits->initial_outstanding_reads;
    reader->max_outstanding_reads = limits->max_outstanding_reads;
    reader->max_samples_per_read = limits->max_samples_per_read;
}

DDS_BuiltinEndpointPropertyLimits builtinEndpointLimits(const DDS_DomainParticipantResourceLimitsQosPolicy *rl,
                                                        bool publication)
{
    DDS_BuiltinEndpointPropertyLimits limits;
    limits.userDataMaxLength = publication ? rl->writer_user_data_max_length : rl->reader_user_data_max_length;
    limits.groupDataMaxLength =
        publication ? rl->publisher_group_data_max_length : rl->subscriber_group_data_max_length;
    limits.topicDataMaxLength = rl->topic_data_max_length;
    limits.maxPartitions = rl->max_partitions;
    limits.partitionMaxLength = rl->max_partition_cumulative_characters;
    limits.typeCodeMaxLength = rl->type_code_max_serialized_length;
    limits.typeObjectMaxSerializedLength = rl->type_object_max_serialized_length;
    limits.serializedTypeObjectDynamicAllocationThreshold = rl->serialized_type_object_dynamic_allocation_threshold;
    limits.typeObjectMaxDeserializedLength = rl->type_object_max_deserialized_length;
    limits.deserializedTypeObjectDynamicAllocationThreshold = rl->deserialized_type_object_dynamic_allocation_threshold;
    limits.propertyListMaxLength =
        publication ? rl->writer_property_list_max_length : rl->reader_property_list_max_length;
    limits.propertyStringMaxLength =
        publication ? rl->writer_property_string_max_length : rl->reader_property_string_max_length;
    limits.dataTagListMaxLength =
        publication ? rl->writer_data_tag_list_max_length : rl->reader_data_tag_list_max_length;
    limits.dataTagStringMaxLength =
        publication ? rl->writer_data_tag_string_max_length : rl->reader_data_tag_string_max_length;
    /* The content-filter property belongs to subscriptions, the locator filters to publications: 0 leaves them out. */
    limits.contentFilterPropertyMaxLength = publication ? 0 : rl->contentfilter_property_max_length;
    limits.channelSeqMaxLength = publication ? rl->channel_seq_max_length : 0;
    limits.channelFilterExpressionMaxLength = publication ? rl->channel_filter_expression_max_length : 0;
    return limits;
}

bool builtinReaderTopicSettings(DDS_DataReaderQos *qos, const DDS_DomainParticipantQos *participantQos,
                                const char *topicName)
{
    const DDS_DomainParticipantResourceLimitsQosPolicy *rl = &participantQos->resource_limits;
    const DDS_DiscoveryConfigQosPolicy *dc = &participantQos->discovery_config;
    const DDS_AllocationSettings_t &participants = rl->remote_participant_allocation;
    if (strcmp(topicName, "DCPSParticipant") == 0) {
        builtinDiscoveryReaderLimits(qos, &dc->participant_reader_resource_limits, participants.initial_count,
                                     participants.max_count, participants.initial_count + 1);
        qos->reader_resource_limits.max_query_condition_filters = 0;
        const DDS_RtpsReliableReaderProtocol_t reliable = DDS_RTPS_RELIABLE_READER_PROTOCOL_DEFAULT;
        qos->protocol.rtps_reliable_reader = reliable;
        qos->protocol.rtps_reliable_reader.max_heartbeat_response_delay = DDS_DURATION_ZERO_VALUE;
        if (!DDS_Builtin_create_participant_propertiesI(
                &qos->property, rl->participant_user_data_max_length, rl->participant_property_list_max_length,
                rl->participant_property_string_max_length, rl->transport_info_list_max_length)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_CREATE_s, "participant built-in propertie");
            return false;
        }
        return true;
    }
    const bool publication = strcmp(topicName, "DCPSPublication") == 0;
    if (publication || strcmp(topicName, "DCPSSubscription") == 0) {
        builtinDiscoveryReaderLimits(
            qos, publication ? &dc->publication_reader_resource_limits : &dc->subscription_reader_resource_limits,
            publication ? rl->remote_writer_allocation.initial_count : rl->remote_reader_allocation.initial_count,
            participants.max_count, participants.initial_count);
        const DDS_BuiltinEndpointPropertyLimits limits = builtinEndpointLimits(rl, publication);
        if (!DDS_Builtin_create_endpoint_propertiesI(&qos->property, &limits)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_CREATE_s,
                    publication ? "publication built-in properties" : "subscription properties");
            return false;
        }
        return true;
    }
    if (strcmp(topicName, "DCPSTopic") == 0) {
        if (!DDS_Builtin_create_topic_propertiesI(&qos->property, rl->topic_data_max_length)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_CREATE_s, "topic properties");
            return false;
        }
        return true;
    }
    if (strcmp(topicName, kServiceRequestTopic) == 0) {
        if (!DDS_Builtin_get_service_request_cache_datareader_qosI(participantQos, qos)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_GET_s, "service request datareader qos");
            return false;
        }
        return true;
    }
    if (strcmp(topicName, kStatelessMessageTopic) == 0) {
        if (!DDS_Builtin_get_participant_stateless_message_cache_datareader_qosI(qos)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_GET_s, "participant stateless message datareader qos");
            return false;
        }
        return true;
    }
    return true;
}

} // namespace

DDS_Boolean DDS_Builtin_get_default_datareader_qosI(DDS_Builtin *, DDS_DataReaderQos *qos,
                                                    DDS_DomainParticipant *participant, const char *topicName)
{
    DDS_DataReaderQos_get_defaultI(qos);
    BuiltinParticipantQos participantQos(participant);
    if (!participantQos.ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "participant QoS");
        return DDS_BOOLEAN_FALSE;
    }
    if (!builtinReaderTopicSettings(qos, &participantQos.qos, topicName)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_DataRepresentationQosPolicy_set_xcdr_onlyI(&qos->representation)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_SET_XCDR);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Builtin_get_default_datawriter_qosI(DDS_Builtin *, DDS_DataWriterQos *qos, DDS_DomainParticipant *,
                                                    const char *topicName, DDS_Boolean secure)
{
    DDS_DataWriterQos_get_defaultI(qos);
    if (strcmp(topicName, kServiceRequestTopic) == 0) {
        qos->protocol.rtps_object_id = secure ? kSecureServiceRequestObjectId : kServiceRequestObjectId;
        qos->protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
        qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos->history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        qos->history.depth = 1;
    } else if (strcmp(topicName, kStatelessMessageTopic) == 0) {
        qos->protocol.rtps_object_id = kStatelessMessageObjectId;
        qos->protocol.vendor_specific_entity = DDS_BOOLEAN_FALSE;
        qos->reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
        qos->durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        qos->resource_limits.max_samples = 1;
        qos->resource_limits.max_instances = 1;
        qos->resource_limits.max_samples_per_instance = 1;
        qos->resource_limits.initial_samples = 1;
        qos->resource_limits.initial_instances = 1;
        qos->protocol.rtps_reliable_writer.heartbeats_per_max_samples = 1;
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "unexpected builtin topic name");
        return DDS_BOOLEAN_FALSE;
    }
    qos->protocol.builtin_channel_endpoint = DDS_BOOLEAN_TRUE;
    if (!DDS_DataRepresentationQosPolicy_set_xcdr_onlyI(&qos->representation)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_SET_XCDR);
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_PropertyQosPolicyHelper_add_property(&qos->property, kWriterFastPoolProperty, "512", DDS_BOOLEAN_FALSE) !=
        DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_CREATE_s,
                "memory manager fast pool, pool buffer max size property");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Builtin_get_service_request_datareader_qosI(DDS_Boolean secure, DDS_DomainParticipant *participant,
                                                            DDS_DataReaderQos *qos)
{
    if (!DDS_Builtin_get_default_datareader_qosI(nullptr, qos, participant, kServiceRequestTopic)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_GET_s, "default_datareader_qos");
        return DDS_BOOLEAN_FALSE;
    }
    qos->protocol.rtps_object_id = secure ? kSecureServiceRequestObjectId : kServiceRequestObjectId;
    qos->protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    qos->protocol.builtin_channel_endpoint = DDS_BOOLEAN_TRUE;
    if (!builtinDiscoveryTransports(qos, participant) || !builtinRemoveIsolated(qos)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Builtin_get_service_request_datawriter_qosI(DDS_Builtin *record, DDS_DataWriterQos *qos,
                                                            DDS_DomainParticipant *participant, DDS_Boolean secure)
{
    if (!DDS_Builtin_get_default_datawriter_qosI(record, qos, participant, kServiceRequestTopic, secure)) {
        return DDS_BOOLEAN_FALSE;
    }
    BuiltinParticipantQos participantQos(participant);
    if (!participantQos.ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_GET_s, "participant QoS");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_DomainParticipantQos *pq = &participantQos.qos;
    if (DDS_StringSeq_copy(&qos->transport_selection.enabled_transports, &pq->discovery.enabled_transports) ==
        nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "enabled transports");
        return DDS_BOOLEAN_FALSE;
    }
    qos->transport_priority.value = pq->discovery.metatraffic_transport_priority;
    qos->writer_data_lifecycle = pq->discovery_config.service_request_writer_data_lifecycle;
    qos->protocol.rtps_reliable_writer = pq->discovery_config.service_request_writer;
    if (DDS_PublishModeQosPolicy_copy(&qos->publish_mode, &pq->discovery_config.service_request_writer_publish_mode) ==
        nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "service request writer publish mode");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Builtin_get_participant_stateless_datareader_qosI(DDS_Builtin *record, DDS_DataReaderQos *qos,
                                                                  DDS_DomainParticipant *participant)
{
    if (!DDS_Builtin_get_default_datareader_qosI(record, qos, participant, kStatelessMessageTopic)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_GET_s, "default_datareader_qos");
        return DDS_BOOLEAN_FALSE;
    }
    qos->protocol.rtps_object_id = kStatelessMessageObjectId;
    qos->protocol.vendor_specific_entity = DDS_BOOLEAN_FALSE;
    qos->protocol.builtin_channel_endpoint = DDS_BOOLEAN_TRUE;
    if (!builtinRemoveIsolated(qos)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_PropertyQosPolicyHelper_add_property(&qos->property, "dds.data_reader.compute_sample_hash", "true",
                                                 DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_ADD_s, "data reader compute_sample_hash property");
        return DDS_BOOLEAN_FALSE;
    }
    if (!builtinDiscoveryTransports(qos, participant)) {
        return DDS_BOOLEAN_FALSE;
    }
    qos->multicast.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Builtin_get_participant_stateless_datawriter_qosI(DDS_Builtin *record, DDS_DataWriterQos *qos,
                                                                  DDS_DomainParticipant *participant)
{
    if (!DDS_Builtin_get_default_datawriter_qosI(record, qos, participant, kStatelessMessageTopic, DDS_BOOLEAN_FALSE)) {
        return DDS_BOOLEAN_FALSE;
    }
    qos->type_support.cdr_padding_kind = DDS_ZERO_CDR_PADDING;
    return builtinDiscoveryTransports(qos, participant) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_Builtin_get_participant_secure_volatile_message_datareader_qosI(DDS_Builtin *record,
                                                                                DDS_DataReaderQos *qos,
                                                                                DDS_DomainParticipant *participant)
{
    if (!DDS_Builtin_get_participant_stateless_datareader_qosI(record, qos, participant)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_GET_s, "participant stateless datareader qos");
        return DDS_BOOLEAN_FALSE;
    }
    qos->protocol.rtps_object_id = kSecureVolatileMessageObjectId;
    qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos->resource_limits.max_samples_per_instance = -1;
    qos->reader_resource_limits.max_samples_per_remote_writer = -1;
    qos->reader_resource_limits.max_outstanding_reads = -1;
    qos->reader_resource_limits.initial_infos = 32;
    qos->reader_resource_limits.max_fragments_per_sample = 512;
    qos->availability.max_data_availability_waiting_time = DDS_DURATION_ZERO_VALUE;
    qos->availability.max_endpoint_availability_waiting_time = DDS_DURATION_ZERO_VALUE;
    qos->protocol.rtps_reliable_reader.max_heartbeat_response_delay = DDS_DURATION_ZERO_VALUE;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Builtin_get_participant_secure_volatile_message_datawriter_qosI(DDS_Builtin *record,
                                                                                DDS_DataWriterQos *qos,
                                                                                DDS_DomainParticipant *participant)
{
    if (!DDS_Builtin_get_participant_stateless_datawriter_qosI(record, qos, participant)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_GET_s, "participant stateless datawriter qos");
        return DDS_BOOLEAN_FALSE;
    }
    BuiltinParticipantQos participantQos(participant);
    if (!participantQos.ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_GET_s, "participant QoS");
        return DDS_BOOLEAN_FALSE;
    }
    qos->protocol.rtps_object_id = kSecureVolatileMessageObjectId;
    qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos->reliability.max_blocking_time = {5, 0u};
    qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos->resource_limits.max_samples = -1;
    qos->resource_limits.max_instances = 1;
    qos->resource_limits.max_samples_per_instance = -1;
    qos->writer_resource_limits.max_concurrent_blocking_threads = 1;
    if (DDS_PublishModeQosPolicy_copy(
            &qos->publish_mode, &participantQos.qos.discovery_config.secure_volatile_writer_publish_mode) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "secure volatile writer publish mode");
        return DDS_BOOLEAN_FALSE;
    }
    qos->availability.max_data_availability_waiting_time = DDS_DURATION_ZERO_VALUE;
    qos->availability.max_endpoint_availability_waiting_time = DDS_DURATION_ZERO_VALUE;
    DDS_RtpsReliableWriterProtocol_t *writer = &qos->protocol.rtps_reliable_writer;
    writer->heartbeat_period = {1, 0u};
    writer->fast_heartbeat_period = {0, 8000000u};
    writer->late_joiner_heartbeat_period = {1, 0u};
    writer->virtual_heartbeat_period = DDS_Duration_t DDS_DURATION_INFINITE;
    writer->max_heartbeat_retries = 25000;
    writer->max_nack_response_delay = DDS_DURATION_ZERO_VALUE;
    writer->max_bytes_per_nack_response = 9216;
    writer->send_window_update_period = {1, 0u};
    writer->send_window_decrease_factor = 50;
    return DDS_BOOLEAN_TRUE;
}
