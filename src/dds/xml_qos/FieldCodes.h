#ifndef QEL_DDS_XML_QOS_FIELDCODES_H
#define QEL_DDS_XML_QOS_FIELDCODES_H

/*
 * The elements inside a policy that handlers tell apart once the element has
 * ended: the start-tag handler keeps each one's code on the element stack,
 * and a handler reads its parent's code to know which field a <sec>,
 * <nanosec> or <element> belongs to. One list gives the code, the element
 * name and what the element's start does to a list value
 * (DDS_XMLQosFieldMode, without its DDS_XML_QOS_FIELD_ prefix).
 */
#define DDS_XML_QOS_FIELD_CODE_LIST(X) \
    X(ENCAPSULATIONS, 1, "encapsulations", PLAIN) \
    X(TRANSPORTS, 2, "transports", PLAIN) \
    X(HEARTBEAT_PERIOD, 3, "heartbeat_period", PLAIN) \
    X(FAST_HEARTBEAT_PERIOD, 4, "fast_heartbeat_period", PLAIN) \
    X(LATE_JOINER_HEARTBEAT_PERIOD, 5, "late_joiner_heartbeat_period", PLAIN) \
    X(VIRTUAL_HEARTBEAT_PERIOD, 6, "virtual_heartbeat_period", PLAIN) \
    X(MIN_NACK_RESPONSE_DELAY, 7, "min_nack_response_delay", PLAIN) \
    X(MAX_NACK_RESPONSE_DELAY, 8, "max_nack_response_delay", PLAIN) \
    X(DISABLE_POSITIVE_ACKS_MIN_SAMPLE_KEEP_DURATION, 9, "disable_positive_acks_min_sample_keep_duration", PLAIN) \
    X(DISABLE_POSITIVE_ACKS_MAX_SAMPLE_KEEP_DURATION, 10, "disable_positive_acks_max_sample_keep_duration", PLAIN) \
    X(DISABLE_POSITIVE_ACKS_SAMPLE_MIN_SEPARATION, 11, "disable_positive_acks_sample_min_separation", PLAIN) \
    X(SEND_WINDOW_UPDATE_PERIOD, 12, "send_window_update_period", PLAIN) \
    X(INITIAL_VIRTUAL_SEQUENCE_NUMBER, 13, "initial_virtual_sequence_number", PLAIN) \
    X(VIRTUAL_GUID, 14, "virtual_guid", PLAIN) \
    X(MIN_HEARTBEAT_RESPONSE_DELAY, 15, "min_heartbeat_response_delay", PLAIN) \
    X(MAX_HEARTBEAT_RESPONSE_DELAY, 16, "max_heartbeat_response_delay", PLAIN) \
    X(HEARTBEAT_SUPPRESSION_DURATION, 17, "heartbeat_suppression_duration", PLAIN) \
    X(NACK_SUPPRESSION_DURATION, 18, "nack_suppression_duration", PLAIN) \
    X(NACK_PERIOD, 19, "nack_period", PLAIN) \
    X(ROUND_TRIP_TIME, 20, "round_trip_time", PLAIN) \
    X(APP_ACK_PERIOD, 21, "app_ack_period", PLAIN) \
    X(MIN_APP_ACK_RESPONSE_KEEP_DURATION, 22, "min_app_ack_response_keep_duration", PLAIN) \
    X(AUTOPURGE_NOWRITER_SAMPLES_DELAY, 23, "autopurge_nowriter_samples_delay", PLAIN) \
    X(AUTOPURGE_DISPOSED_SAMPLES_DELAY, 24, "autopurge_disposed_samples_delay", PLAIN) \
    X(AUTOPURGE_DISPOSED_INSTANCES_DELAY, 25, "autopurge_disposed_instances_delay", PLAIN) \
    X(LOCAL_WRITER_ALLOCATION, 26, "local_writer_allocation", PLAIN) \
    X(LOCAL_READER_ALLOCATION, 27, "local_reader_allocation", PLAIN) \
    X(LOCAL_PUBLISHER_ALLOCATION, 28, "local_publisher_allocation", PLAIN) \
    X(LOCAL_SUBSCRIBER_ALLOCATION, 29, "local_subscriber_allocation", PLAIN) \
    X(LOCAL_TOPIC_ALLOCATION, 30, "local_topic_allocation", PLAIN) \
    X(LOCAL_TYPE_ALLOCATION, 31, "local_type_allocation", UNSUPPORTED) \
    X(REMOTE_WRITER_ALLOCATION, 32, "remote_writer_allocation", PLAIN) \
    X(REMOTE_READER_ALLOCATION, 33, "remote_reader_allocation", PLAIN) \
    X(REMOTE_TOPIC_QUERY_ALLOCATION, 34, "remote_topic_query_allocation", PLAIN) \
    X(REMOTE_PARTICIPANT_ALLOCATION, 35, "remote_participant_allocation", PLAIN) \
    X(MATCHING_WRITER_READER_PAIR_ALLOCATION, 36, "matching_writer_reader_pair_allocation", PLAIN) \
    X(MATCHING_READER_WRITER_PAIR_ALLOCATION, 37, "matching_reader_writer_pair_allocation", PLAIN) \
    X(IGNORED_ENTITY_ALLOCATION, 38, "ignored_entity_allocation", PLAIN) \
    X(CONTENT_FILTERED_TOPIC_ALLOCATION, 39, "content_filtered_topic_allocation", PLAIN) \
    X(CONTENT_FILTER_ALLOCATION, 40, "content_filter_allocation", PLAIN) \
    X(READ_CONDITION_ALLOCATION, 41, "read_condition_allocation", PLAIN) \
    X(QUERY_CONDITION_ALLOCATION, 42, "query_condition_allocation", PLAIN) \
    X(OUTSTANDING_ASYNCHRONOUS_SAMPLE_ALLOCATION, 43, "outstanding_asynchronous_sample_allocation", PLAIN) \
    X(FLOW_CONTROLLER_ALLOCATION, 44, "flow_controller_allocation", PLAIN) \
    X(WRITER_LOANED_SAMPLE_ALLOCATION, 45, "writer_loaned_sample_allocation", PLAIN) \
    X(SHMEM_REF_TRANSFER_MODE_ATTACHED_SEGMENT_ALLOCATION, 46, "shmem_ref_transfer_mode_attached_segment_allocation",   \
      PLAIN)                                                                                                          \
    X(SHUTDOWN_TIMEOUT, 47, "shutdown_timeout", PLAIN) \
    X(CLEANUP_PERIOD, 48, "cleanup_period", PLAIN) \
    X(SHUTDOWN_CLEANUP_PERIOD, 49, "shutdown_cleanup_period", PLAIN) \
    X(ENABLED_TRANSPORTS, 50, "enabled_transports", RESET) \
    X(INITIAL_PEERS, 51, "initial_peers", RESET) \
    X(MULTICAST_RECEIVE_ADDRESSES, 52, "multicast_receive_addresses", RESET) \
    X(SUBSCRIPTION_WRITER_PUBLISH_MODE, 53, "subscription_writer_publish_mode", PLAIN) \
    X(PUBLICATION_WRITER_PUBLISH_MODE, 54, "publication_writer_publish_mode", PLAIN) \
    X(SERVICE_REQUEST_WRITER_PUBLISH_MODE, 55, "service_request_writer_publish_mode", PLAIN) \
    X(SECURE_VOLATILE_WRITER_PUBLISH_MODE, 56, "secure_volatile_writer_publish_mode", PLAIN) \
    X(ASYNCHRONOUS_PUBLISHER, 57, "asynchronous_publisher", PLAIN) \
    X(PARTICIPANT_LIVELINESS_LEASE_DURATION, 58, "participant_liveliness_lease_duration", PLAIN) \
    X(PARTICIPANT_LIVELINESS_ASSERT_PERIOD, 59, "participant_liveliness_assert_period", PLAIN) \
    X(MAX_LIVELINESS_LOSS_DETECTION_PERIOD, 60, "max_liveliness_loss_detection_period", PLAIN) \
    X(MIN_INITIAL_PARTICIPANT_ANNOUNCEMENT_PERIOD, 61, "min_initial_participant_announcement_period", PLAIN) \
    X(MAX_INITIAL_PARTICIPANT_ANNOUNCEMENT_PERIOD, 62, "max_initial_participant_announcement_period", PLAIN) \
    X(DEFAULT_DOMAIN_ANNOUNCEMENT_PERIOD, 63, "default_domain_announcement_period", PLAIN) \
    X(LOCATOR_REACHABILITY_ASSERT_PERIOD, 64, "locator_reachability_assert_period", PLAIN) \
    X(LOCATOR_REACHABILITY_LEASE_DURATION, 65, "locator_reachability_lease_duration", PLAIN) \
    X(LOCATOR_REACHABILITY_CHANGE_DETECTION_PERIOD, 66, "locator_reachability_change_detection_period", PLAIN) \
    X(PARTICIPANT_READER_RESOURCE_LIMITS, 67, "participant_reader_resource_limits", PLAIN) \
    X(PUBLICATION_READER_RESOURCE_LIMITS, 68, "publication_reader_resource_limits", PLAIN) \
    X(SUBSCRIPTION_READER_RESOURCE_LIMITS, 69, "subscription_reader_resource_limits", PLAIN) \
    X(PUBLICATION_READER, 70, "publication_reader", PLAIN) \
    X(SUBSCRIPTION_READER, 71, "subscription_reader", PLAIN) \
    X(PARTICIPANT_MESSAGE_READER, 72, "participant_message_reader", PLAIN) \
    X(PARTICIPANT_PROXY_READER, 73, "participant_proxy_reader", PLAIN) \
    X(SERVICE_REQUEST_READER, 74, "service_request_reader", PLAIN) \
    X(PUBLICATION_WRITER, 75, "publication_writer", PLAIN) \
    X(PUBLICATION_WRITER_DATA_LIFECYCLE, 76, "publication_writer_data_lifecycle", PLAIN) \
    X(SUBSCRIPTION_WRITER, 77, "subscription_writer", PLAIN) \
    X(SUBSCRIPTION_WRITER_DATA_LIFECYCLE, 78, "subscription_writer_data_lifecycle", PLAIN) \
    X(PARTICIPANT_MESSAGE_WRITER, 79, "participant_message_writer", PLAIN) \
    X(PARTICIPANT_STATE_WRITER, 80, "participant_state_writer", PLAIN) \
    X(SERVICE_REQUEST_WRITER, 81, "service_request_writer", PLAIN) \
    X(SERVICE_REQUEST_WRITER_DATA_LIFECYCLE, 82, "service_request_writer_data_lifecycle", PLAIN) \
    X(THREAD, 83, "thread", PLAIN) \
    X(ASYNCHRONOUS_BATCH_THREAD, 84, "asynchronous_batch_thread", PLAIN) \
    X(TOPIC_QUERY_PUBLICATION_THREAD, 85, "topic_query_publication_thread", PLAIN) \
    X(MAX_FLUSH_DELAY, 86, "max_flush_delay", PLAIN) \
    X(SOURCE_TIMESTAMP_RESOLUTION, 87, "source_timestamp_resolution", PLAIN) \
    X(SOURCE_TIMESTAMP_TOLERANCE, 88, "source_timestamp_tolerance", PLAIN) \
    X(AUTOPURGE_UNREGISTERED_INSTANCES_DELAY, 89, "autopurge_unregistered_instances_delay", PLAIN) \
    X(MAX_DATA_AVAILABILITY_WAITING_TIME, 90, "max_data_availability_waiting_time", PLAIN) \
    X(MAX_ENDPOINT_AVAILABILITY_WAITING_TIME, 91, "max_endpoint_availability_waiting_time", PLAIN) \
    X(VALUE, 92, "value", RESET) \
    X(SHMEM, 93, "shmem", PLAIN) \
    X(UDPV4, 94, "udpv4", PLAIN) \
    X(ALLOW_INTERFACES_LIST, 95, "allow_interfaces_list", APPEND) \
    X(DENY_INTERFACES_LIST, 96, "deny_interfaces_list", APPEND) \
    X(ALLOW_MULTICAST_INTERFACES_LIST, 97, "allow_multicast_interfaces_list", APPEND) \
    X(DENY_MULTICAST_INTERFACES_LIST, 98, "deny_multicast_interfaces_list", APPEND) \
    X(INTERFACE_TABLE, 99, "interface_table", UNSUPPORTED) \
    X(UDPV6, 100, "udpv6", PLAIN) \
    X(CPU_LIST, 101, "cpu_list", RESET) \
    /* end of list */

enum DDS_XMLQosFieldCode {
    DDS_XML_QOS_CODE_NONE = 0, /* an element without a code */
#define DDS_XML_QOS_FIELD_CODE_ENUMERATOR(ID, CODE, NAME, MODE) DDS_XML_QOS_CODE_##ID = (CODE),
    DDS_XML_QOS_FIELD_CODE_LIST(DDS_XML_QOS_FIELD_CODE_ENUMERATOR)
#undef DDS_XML_QOS_FIELD_CODE_ENUMERATOR
};

#endif
