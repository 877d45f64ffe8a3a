/* The tables of the start-tag handler: policy elements by kind, and the codes of nested field elements. */

#include "dds/xml_qos/PolicyHandlers.h"
#include "dds/xml_qos/StartTagTables.h"
#include "reda/String.h"

/*
 * Handlers of policies whose element parsers live in other units of this
 * folder. They are referenced weakly: a unit not linked in leaves its
 * policy accepted but without effect. A unit that provides one must also be
 * referenced from elsewhere (or its declaration here made strong) so that
 * the static library hands it to the linker.
 */
void DDS_XMLQos_onEndLoggingElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndAvailabilityElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndParticipantResourceLimitsElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndDataWriterShmemRefTransferModeSettingsElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndDomainParticipantProtocolElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndTransportSelectionElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndTransportUnicastElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndPublishModeElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndTopicQueryElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndPropertyElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndDataTagElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndTransportMulticastElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndTransportBuiltinElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndTransportMulticastMappingElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndEventElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndReceiverPoolElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndDatabaseElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndDiscoveryConfigElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndAsynchronousPublisherElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndBatchElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndLocatorFilterElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));
void DDS_XMLQos_onEndTransportEncapsulationElement(DDS_XMLQos *, const char *, const char *, QELXMLContext *) __attribute__((weak));

static const DDS_XMLQosPolicyRow DDS_XML_QOS_POLICY_ROWS[] = {
    {"logging", DDS_XML_QOS_KIND_BIT(DDS_XML_PARTICIPANT_FACTORY_QOS), 1037, DDS_XMLQos_onEndLoggingElement, DDS_XML_QOS_LIST_KEEP},
    {"durability", DDS_XML_QOS_KIND_BIT(DDS_XML_TOPIC_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 2, DDS_XMLQos_onEndDurabilityElement, DDS_XML_QOS_LIST_KEEP},
    {"durability_service", DDS_XML_QOS_KIND_BIT(DDS_XML_TOPIC_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS), 22, DDS_XMLQos_onEndDurabilityServiceElement, DDS_XML_QOS_LIST_KEEP},
    {"deadline", DDS_XML_QOS_KIND_BIT(DDS_XML_TOPIC_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 4, DDS_XMLQos_onEndDeadlineElement, DDS_XML_QOS_LIST_KEEP},
    {"availability", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 1035, DDS_XMLQos_onEndAvailabilityElement, DDS_XML_QOS_LIST_RESET},
    {"latency_budget", DDS_XML_QOS_KIND_BIT(DDS_XML_TOPIC_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 5, DDS_XMLQos_onEndLatencyBudgetElement, DDS_XML_QOS_LIST_KEEP},
    {"liveliness", DDS_XML_QOS_KIND_BIT(DDS_XML_TOPIC_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 8, DDS_XMLQos_onEndLivelinessElement, DDS_XML_QOS_LIST_KEEP},
    {"reliability", DDS_XML_QOS_KIND_BIT(DDS_XML_TOPIC_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 11, DDS_XMLQos_onEndReliabilityElement, DDS_XML_QOS_LIST_KEEP},
    {"destination_order", DDS_XML_QOS_KIND_BIT(DDS_XML_TOPIC_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 12, DDS_XMLQos_onEndDestinationOrderElement, DDS_XML_QOS_LIST_KEEP},
    {"history", DDS_XML_QOS_KIND_BIT(DDS_XML_TOPIC_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 13, DDS_XMLQos_onEndHistoryElement, DDS_XML_QOS_LIST_KEEP},
    {"resource_limits", DDS_XML_QOS_KIND_BIT(DDS_XML_TOPIC_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 14, DDS_XMLQos_onEndResourceLimitsElement, DDS_XML_QOS_LIST_KEEP},
    {"resource_limits", DDS_XML_QOS_KIND_BIT(DDS_XML_PARTICIPANT_QOS), 1007, DDS_XMLQos_onEndParticipantResourceLimitsElement, DDS_XML_QOS_LIST_KEEP},
    {"transport_priority", DDS_XML_QOS_KIND_BIT(DDS_XML_TOPIC_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 20, DDS_XMLQos_onEndTransportPriorityElement, DDS_XML_QOS_LIST_KEEP},
    {"lifespan", DDS_XML_QOS_KIND_BIT(DDS_XML_TOPIC_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS), 21, DDS_XMLQos_onEndLifespanElement, DDS_XML_QOS_LIST_KEEP},
    {"user_data", DDS_XML_QOS_KIND_BIT(DDS_XML_PARTICIPANT_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 1, DDS_XMLQos_onEndUserDataElement, DDS_XML_QOS_LIST_KEEP},
    {"ownership", DDS_XML_QOS_KIND_BIT(DDS_XML_TOPIC_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 6, DDS_XMLQos_onEndOwnershipElement, DDS_XML_QOS_LIST_KEEP},
    {"ownership_strength", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS), 7, DDS_XMLQos_onEndOwnershipStrengthElement, DDS_XML_QOS_LIST_KEEP},
    {"writer_data_lifecycle", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS), 16, DDS_XMLQos_onEndDataWriterLifecyclePolicyElement, DDS_XML_QOS_LIST_KEEP},
    {"writer_resource_limits", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS), 1004, DDS_XMLQos_onEndDataWriterResourceLimitsElement, DDS_XML_QOS_LIST_KEEP},
    {"transfer_mode", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS), 1039, DDS_XMLQos_onEndDataWriterShmemRefTransferModeSettingsElement, DDS_XML_QOS_LIST_KEEP},
    {"protocol", DDS_XML_QOS_KIND_BIT(DDS_XML_PARTICIPANT_QOS), 1034, DDS_XMLQos_onEndDomainParticipantProtocolElement, DDS_XML_QOS_LIST_KEEP},
    {"protocol", DDS_XML_QOS_KIND_BIT(DDS_XML_TOPIC_QOS), 1033, DDS_XMLQos_onEndTopicProtocolElement, DDS_XML_QOS_LIST_KEEP},
    {"protocol", DDS_XML_QOS_KIND_BIT(DDS_XML_PUBLISHER_QOS), 1031, DDS_XMLQos_onEndPublisherProtocolElement, DDS_XML_QOS_LIST_KEEP},
    {"protocol", DDS_XML_QOS_KIND_BIT(DDS_XML_SUBSCRIBER_QOS), 1032, DDS_XMLQos_onEndSubscriberProtocolElement, DDS_XML_QOS_LIST_KEEP},
    {"protocol", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS), 1006, DDS_XMLQos_onEndDataWriterProtocolElement, DDS_XML_QOS_LIST_KEEP},
    {"protocol", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 1005, DDS_XMLQos_onEndDataReaderProtocolElement, DDS_XML_QOS_LIST_KEEP},
    {"transport_selection", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 1015, DDS_XMLQos_onEndTransportSelectionElement, DDS_XML_QOS_LIST_RESET},
    {"unicast", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 1016, DDS_XMLQos_onEndTransportUnicastElement, DDS_XML_QOS_LIST_RESET},
    {"default_unicast", DDS_XML_QOS_KIND_BIT(DDS_XML_PARTICIPANT_QOS), 1016, DDS_XMLQos_onEndTransportUnicastElement, DDS_XML_QOS_LIST_RESET},
    {"type_support", DDS_XML_QOS_KIND_BIT(DDS_XML_PARTICIPANT_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 1019, DDS_XMLQos_onEndTypeSupportElement, DDS_XML_QOS_LIST_KEEP},
    {"publish_mode", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS), 1021, DDS_XMLQos_onEndPublishModeElement, DDS_XML_QOS_LIST_KEEP},
    {"topic_query_dispatch", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS), 1038, DDS_XMLQos_onEndTopicQueryElement, DDS_XML_QOS_LIST_KEEP},
    {"property", DDS_XML_QOS_KIND_BIT(DDS_XML_PARTICIPANT_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 1020, DDS_XMLQos_onEndPropertyElement, DDS_XML_QOS_LIST_INHERIT},
    {"data_tags", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 25, DDS_XMLQos_onEndDataTagElement, DDS_XML_QOS_LIST_INHERIT},
    {"time_based_filter", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 9, DDS_XMLQos_onEndTimeBasedFilterElement, DDS_XML_QOS_LIST_KEEP},
    {"reader_data_lifecycle", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 17, DDS_XMLQos_onEndReaderDataLifecycleElement, DDS_XML_QOS_LIST_KEEP},
    {"reader_resource_limits", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 1003, DDS_XMLQos_onEndDataReaderResourceLimitsElement, DDS_XML_QOS_LIST_KEEP},
    {"multicast", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 1017, DDS_XMLQos_onEndTransportMulticastElement, DDS_XML_QOS_LIST_RESET},
    {"entity_factory", DDS_XML_QOS_KIND_BIT(DDS_XML_PARTICIPANT_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_PUBLISHER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_SUBSCRIBER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_PARTICIPANT_FACTORY_QOS), 15, DDS_XMLQos_onEndEntityFactoryElement, DDS_XML_QOS_LIST_KEEP},
    {"wire_protocol", DDS_XML_QOS_KIND_BIT(DDS_XML_PARTICIPANT_QOS), 1000, DDS_XMLQos_onEndWireProtocolElement, DDS_XML_QOS_LIST_KEEP},
    {"transport_builtin", DDS_XML_QOS_KIND_BIT(DDS_XML_PARTICIPANT_QOS), 1018, DDS_XMLQos_onEndTransportBuiltinElement, DDS_XML_QOS_LIST_KEEP},
    {"multicast_mapping", DDS_XML_QOS_KIND_BIT(DDS_XML_PARTICIPANT_QOS), 1036, DDS_XMLQos_onEndTransportMulticastMappingElement, DDS_XML_QOS_LIST_RESET},
    {"discovery", DDS_XML_QOS_KIND_BIT(DDS_XML_PARTICIPANT_QOS), 1001, DDS_XMLQos_onEndDiscoveryElement, DDS_XML_QOS_LIST_KEEP},
    {"representation", DDS_XML_QOS_KIND_BIT(DDS_XML_TOPIC_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 23, DDS_XMLQos_onEndDataRepresentationElement, DDS_XML_QOS_LIST_KEEP},
    {"event", DDS_XML_QOS_KIND_BIT(DDS_XML_PARTICIPANT_QOS), 1008, DDS_XMLQos_onEndEventElement, DDS_XML_QOS_LIST_KEEP},
    {"receiver_pool", DDS_XML_QOS_KIND_BIT(DDS_XML_PARTICIPANT_QOS), 1010, DDS_XMLQos_onEndReceiverPoolElement, DDS_XML_QOS_LIST_KEEP},
    {"database", DDS_XML_QOS_KIND_BIT(DDS_XML_PARTICIPANT_QOS), 1009, DDS_XMLQos_onEndDatabaseElement, DDS_XML_QOS_LIST_KEEP},
    {"discovery_config", DDS_XML_QOS_KIND_BIT(DDS_XML_PARTICIPANT_QOS), 1011, DDS_XMLQos_onEndDiscoveryConfigElement, DDS_XML_QOS_LIST_KEEP},
    {"participant_name", DDS_XML_QOS_KIND_BIT(DDS_XML_PARTICIPANT_QOS), 1023, DDS_XMLQos_onEndEntityNameElement, DDS_XML_QOS_LIST_KEEP},
    {"publisher_name", DDS_XML_QOS_KIND_BIT(DDS_XML_PUBLISHER_QOS), 1023, DDS_XMLQos_onEndEntityNameElement, DDS_XML_QOS_LIST_KEEP},
    {"subscriber_name", DDS_XML_QOS_KIND_BIT(DDS_XML_SUBSCRIBER_QOS), 1023, DDS_XMLQos_onEndEntityNameElement, DDS_XML_QOS_LIST_KEEP},
    {"publication_name", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS), 1023, DDS_XMLQos_onEndEntityNameElement, DDS_XML_QOS_LIST_KEEP},
    {"subscription_name", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 1023, DDS_XMLQos_onEndEntityNameElement, DDS_XML_QOS_LIST_KEEP},
    {"topic_data", DDS_XML_QOS_KIND_BIT(DDS_XML_TOPIC_QOS), 18, DDS_XMLQos_onEndTopicDataElement, DDS_XML_QOS_LIST_KEEP},
    {"presentation", DDS_XML_QOS_KIND_BIT(DDS_XML_PUBLISHER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_SUBSCRIBER_QOS), 3, DDS_XMLQos_onEndPresentationElement, DDS_XML_QOS_LIST_KEEP},
    {"partition", DDS_XML_QOS_KIND_BIT(DDS_XML_PUBLISHER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_SUBSCRIBER_QOS), 10, DDS_XMLQos_onEndPartitionElement, DDS_XML_QOS_LIST_RESET},
    {"group_data", DDS_XML_QOS_KIND_BIT(DDS_XML_PUBLISHER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_SUBSCRIBER_QOS), 19, DDS_XMLQos_onEndGroupDataElement, DDS_XML_QOS_LIST_KEEP},
    {"asynchronous_publisher", DDS_XML_QOS_KIND_BIT(DDS_XML_PUBLISHER_QOS), 1022, DDS_XMLQos_onEndAsynchronousPublisherElement, DDS_XML_QOS_LIST_KEEP},
    {"exclusive_area", DDS_XML_QOS_KIND_BIT(DDS_XML_PUBLISHER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_SUBSCRIBER_QOS), 1012, DDS_XMLQos_onEndExclusiveAreaElement, DDS_XML_QOS_LIST_KEEP},
    {"batch", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS), 1026, DDS_XMLQos_onEndBatchElement, DDS_XML_QOS_LIST_KEEP},
    {"multi_channel", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS), 1028, DDS_XMLQos_onEndLocatorFilterElement, DDS_XML_QOS_LIST_RESET},
    {"encapsulation", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 1030, DDS_XMLQos_onEndTransportEncapsulationElement, DDS_XML_QOS_LIST_RESET},
    {"type_consistency", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 24, DDS_XMLQos_onEndTypeConsistencyElement, DDS_XML_QOS_LIST_RESET},
    {"service", DDS_XML_QOS_KIND_BIT(DDS_XML_DATAWRITER_QOS) | DDS_XML_QOS_KIND_BIT(DDS_XML_DATAREADER_QOS), 1025, DDS_XMLQos_onEndServiceElement, DDS_XML_QOS_LIST_KEEP},
};

const DDS_XMLQosPolicyRow *DDS_XMLQos_policyRows(size_t *count)
{
    *count = sizeof(DDS_XML_QOS_POLICY_ROWS) / sizeof(DDS_XML_QOS_POLICY_ROWS[0]);
    return DDS_XML_QOS_POLICY_ROWS;
}

static const DDS_XMLQosFieldCodeRow DDS_XML_QOS_FIELD_CODES[] = {
    {1, "encapsulations", DDS_XML_QOS_FIELD_PLAIN},
    {2, "transports", DDS_XML_QOS_FIELD_PLAIN},
    {3, "heartbeat_period", DDS_XML_QOS_FIELD_PLAIN},
    {4, "fast_heartbeat_period", DDS_XML_QOS_FIELD_PLAIN},
    {5, "late_joiner_heartbeat_period", DDS_XML_QOS_FIELD_PLAIN},
    {6, "virtual_heartbeat_period", DDS_XML_QOS_FIELD_PLAIN},
    {7, "min_nack_response_delay", DDS_XML_QOS_FIELD_PLAIN},
    {8, "max_nack_response_delay", DDS_XML_QOS_FIELD_PLAIN},
    {9, "disable_positive_acks_min_sample_keep_duration", DDS_XML_QOS_FIELD_PLAIN},
    {10, "disable_positive_acks_max_sample_keep_duration", DDS_XML_QOS_FIELD_PLAIN},
    {11, "disable_positive_acks_sample_min_separation", DDS_XML_QOS_FIELD_PLAIN},
    {12, "send_window_update_period", DDS_XML_QOS_FIELD_PLAIN},
    {13, "initial_virtual_sequence_number", DDS_XML_QOS_FIELD_PLAIN},
    {14, "virtual_guid", DDS_XML_QOS_FIELD_PLAIN},
    {15, "min_heartbeat_response_delay", DDS_XML_QOS_FIELD_PLAIN},
    {16, "max_heartbeat_response_delay", DDS_XML_QOS_FIELD_PLAIN},
    {17, "heartbeat_suppression_duration", DDS_XML_QOS_FIELD_PLAIN},
    {18, "nack_suppression_duration", DDS_XML_QOS_FIELD_PLAIN},
    {19, "nack_period", DDS_XML_QOS_FIELD_PLAIN},
    {20, "round_trip_time", DDS_XML_QOS_FIELD_PLAIN},
    {21, "app_ack_period", DDS_XML_QOS_FIELD_PLAIN},
    {22, "min_app_ack_response_keep_duration", DDS_XML_QOS_FIELD_PLAIN},
    {23, "autopurge_nowriter_samples_delay", DDS_XML_QOS_FIELD_PLAIN},
    {24, "autopurge_disposed_samples_delay", DDS_XML_QOS_FIELD_PLAIN},
    {25, "autopurge_disposed_instances_delay", DDS_XML_QOS_FIELD_PLAIN},
    {26, "local_writer_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {27, "local_reader_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {28, "local_publisher_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {29, "local_subscriber_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {30, "local_topic_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {31, "local_type_allocation", DDS_XML_QOS_FIELD_UNSUPPORTED},
    {32, "remote_writer_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {33, "remote_reader_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {34, "remote_topic_query_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {35, "remote_participant_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {36, "matching_writer_reader_pair_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {37, "matching_reader_writer_pair_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {38, "ignored_entity_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {39, "content_filtered_topic_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {40, "content_filter_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {41, "read_condition_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {42, "query_condition_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {43, "outstanding_asynchronous_sample_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {44, "flow_controller_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {45, "writer_loaned_sample_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {46, "shmem_ref_transfer_mode_attached_segment_allocation", DDS_XML_QOS_FIELD_PLAIN},
    {47, "shutdown_timeout", DDS_XML_QOS_FIELD_PLAIN},
    {48, "cleanup_period", DDS_XML_QOS_FIELD_PLAIN},
    {49, "shutdown_cleanup_period", DDS_XML_QOS_FIELD_PLAIN},
    {50, "enabled_transports", DDS_XML_QOS_FIELD_RESET},
    {51, "initial_peers", DDS_XML_QOS_FIELD_RESET},
    {52, "multicast_receive_addresses", DDS_XML_QOS_FIELD_RESET},
    {53, "subscription_writer_publish_mode", DDS_XML_QOS_FIELD_PLAIN},
    {54, "publication_writer_publish_mode", DDS_XML_QOS_FIELD_PLAIN},
    {55, "service_request_writer_publish_mode", DDS_XML_QOS_FIELD_PLAIN},
    {56, "secure_volatile_writer_publish_mode", DDS_XML_QOS_FIELD_PLAIN},
    {57, "asynchronous_publisher", DDS_XML_QOS_FIELD_PLAIN},
    {58, "participant_liveliness_lease_duration", DDS_XML_QOS_FIELD_PLAIN},
    {59, "participant_liveliness_assert_period", DDS_XML_QOS_FIELD_PLAIN},
    {60, "max_liveliness_loss_detection_period", DDS_XML_QOS_FIELD_PLAIN},
    {61, "min_initial_participant_announcement_period", DDS_XML_QOS_FIELD_PLAIN},
    {62, "max_initial_participant_announcement_period", DDS_XML_QOS_FIELD_PLAIN},
    {63, "default_domain_announcement_period", DDS_XML_QOS_FIELD_PLAIN},
    {64, "locator_reachability_assert_period", DDS_XML_QOS_FIELD_PLAIN},
    {65, "locator_reachability_lease_duration", DDS_XML_QOS_FIELD_PLAIN},
    {66, "locator_reachability_change_detection_period", DDS_XML_QOS_FIELD_PLAIN},
    {67, "participant_reader_resource_limits", DDS_XML_QOS_FIELD_PLAIN},
    {68, "publication_reader_resource_limits", DDS_XML_QOS_FIELD_PLAIN},
    {69, "subscription_reader_resource_limits", DDS_XML_QOS_FIELD_PLAIN},
    {70, "publication_reader", DDS_XML_QOS_FIELD_PLAIN},
    {71, "subscription_reader", DDS_XML_QOS_FIELD_PLAIN},
    {72, "participant_message_reader", DDS_XML_QOS_FIELD_PLAIN},
    {73, "participant_proxy_reader", DDS_XML_QOS_FIELD_PLAIN},
    {74, "service_request_reader", DDS_XML_QOS_FIELD_PLAIN},
    {75, "publication_writer", DDS_XML_QOS_FIELD_PLAIN},
    {76, "publication_writer_data_lifecycle", DDS_XML_QOS_FIELD_PLAIN},
    {77, "subscription_writer", DDS_XML_QOS_FIELD_PLAIN},
    {78, "subscription_writer_data_lifecycle", DDS_XML_QOS_FIELD_PLAIN},
    {79, "participant_message_writer", DDS_XML_QOS_FIELD_PLAIN},
    {80, "participant_state_writer", DDS_XML_QOS_FIELD_PLAIN},
    {81, "service_request_writer", DDS_XML_QOS_FIELD_PLAIN},
    {82, "service_request_writer_data_lifecycle", DDS_XML_QOS_FIELD_PLAIN},
    {83, "thread", DDS_XML_QOS_FIELD_PLAIN},
    {84, "asynchronous_batch_thread", DDS_XML_QOS_FIELD_PLAIN},
    {85, "topic_query_publication_thread", DDS_XML_QOS_FIELD_PLAIN},
    {86, "max_flush_delay", DDS_XML_QOS_FIELD_PLAIN},
    {87, "source_timestamp_resolution", DDS_XML_QOS_FIELD_PLAIN},
    {88, "source_timestamp_tolerance", DDS_XML_QOS_FIELD_PLAIN},
    {89, "autopurge_unregistered_instances_delay", DDS_XML_QOS_FIELD_PLAIN},
    {90, "max_data_availability_waiting_time", DDS_XML_QOS_FIELD_PLAIN},
    {91, "max_endpoint_availability_waiting_time", DDS_XML_QOS_FIELD_PLAIN},
    {92, "value", DDS_XML_QOS_FIELD_RESET},
    {93, "shmem", DDS_XML_QOS_FIELD_PLAIN},
    {94, "udpv4", DDS_XML_QOS_FIELD_PLAIN},
    {95, "allow_interfaces_list", DDS_XML_QOS_FIELD_APPEND},
    {96, "deny_interfaces_list", DDS_XML_QOS_FIELD_APPEND},
    {97, "allow_multicast_interfaces_list", DDS_XML_QOS_FIELD_APPEND},
    {98, "deny_multicast_interfaces_list", DDS_XML_QOS_FIELD_APPEND},
    {99, "interface_table", DDS_XML_QOS_FIELD_UNSUPPORTED},
    {100, "udpv6", DDS_XML_QOS_FIELD_PLAIN},
};

const DDS_XMLQosFieldCodeRow *DDS_XMLQos_findFieldCode(const char *name)
{
    for (const DDS_XMLQosFieldCodeRow &row : DDS_XML_QOS_FIELD_CODES) {
        if (REDAString_compareIgnoreCase(name, row.name) == 0) {
            return &row;
        }
    }
    return nullptr;
}

/* availability, property, data_tags, multi_channel, encapsulation and service are absent: their handlers see their end. */
static const char *const DDS_XML_QOS_CLOSING_TAGS[] = {
    "durability",
    "durability_service",
    "deadline",
    "latency_budget",
    "liveliness",
    "reliability",
    "destination_order",
    "history",
    "resource_limits",
    "transport_priority",
    "lifespan",
    "user_data",
    "ownership",
    "ownership_strength",
    "writer_data_lifecycle",
    "writer_resource_limits",
    "transfer_mode",
    "protocol",
    "transport_selection",
    "unicast",
    "publish_mode",
    "batch",
    "publication_name",
    "type_support",
    "topic_query_dispatch",
    "representation",
    "time_based_filter",
    "reader_data_lifecycle",
    "reader_resource_limits",
    "multicast",
    "subscription_name",
    "type_consistency",
    "entity_factory",
    "wire_protocol",
    "transport_builtin",
    "default_unicast",
    "multicast_mapping",
    "discovery",
    "event",
    "receiver_pool",
    "database",
    "discovery_config",
    "participant_name",
    "topic_data",
    "presentation",
    "partition",
    "group_data",
    "logging",
    "asynchronous_publisher",
    "exclusive_area",
    "publisher_name",
    "subscriber_name",
};

DDS_Boolean DDS_XMLQos_isPolicyClosingTag(const char *name)
{
    for (const char *tag : DDS_XML_QOS_CLOSING_TAGS) {
        if (REDAString_compareIgnoreCase(name, tag) == 0) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}
