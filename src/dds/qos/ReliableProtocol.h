#ifndef QEL_DDS_QOS_RELIABLEPROTOCOL_H
#define QEL_DDS_QOS_RELIABLEPROTOCOL_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/SaveContext.h"
#include "osapi/NtpTime.h"

/*
 * Tuning of the reliable protocol for one reader or writer, and the two
 * endpoint protocol policies that hold them.
 */
struct DDS_RtpsReliableReaderProtocol_t {
    DDS_Duration_t min_heartbeat_response_delay;
    DDS_Duration_t max_heartbeat_response_delay;
    DDS_Duration_t heartbeat_suppression_duration;
    DDS_Duration_t nack_period;
    DDS_Long receive_window_size;
    DDS_Duration_t round_trip_time;
    DDS_Duration_t app_ack_period;
    DDS_Duration_t min_app_ack_response_keep_duration;
    DDS_Long samples_per_app_ack;
};

#define DDS_RTPS_RELIABLE_READER_PROTOCOL_DEFAULT                                                  \
    {{0, 0u}, {0, 500000000u}, {0, 62500000u}, {5, 0u}, 256, {0, 0u}, {5, 0u}, {0, 0u}, 1}

struct DDS_RtpsReliableWriterProtocol_t {
    DDS_Long low_watermark;
    DDS_Long high_watermark;
    DDS_Duration_t heartbeat_period;
    DDS_Duration_t fast_heartbeat_period;
    DDS_Duration_t late_joiner_heartbeat_period;
    DDS_Duration_t virtual_heartbeat_period;
    DDS_Long samples_per_virtual_heartbeat;
    DDS_Long max_heartbeat_retries;
    DDS_Boolean inactivate_nonprogressing_readers;
    DDS_Long heartbeats_per_max_samples;
    DDS_Duration_t min_nack_response_delay;
    DDS_Duration_t max_nack_response_delay;
    DDS_Duration_t nack_suppression_duration;
    DDS_Long max_bytes_per_nack_response;
    DDS_Duration_t disable_positive_acks_min_sample_keep_duration;
    DDS_Duration_t disable_positive_acks_max_sample_keep_duration;
    DDS_Duration_t disable_positive_acks_sample_min_separation;
    DDS_Boolean disable_positive_acks_enable_adaptive_sample_keep_duration;
    DDS_Boolean disable_positive_acks_enable_spin_wait;
    DDS_Long disable_positive_acks_decrease_sample_keep_duration_factor;
    DDS_Long disable_positive_acks_increase_sample_keep_duration_factor;
    DDS_Long min_send_window_size;
    DDS_Long max_send_window_size;
    DDS_Duration_t send_window_update_period;
    DDS_Long send_window_increase_factor;
    DDS_Long send_window_decrease_factor;
    DDS_Boolean enable_multicast_periodic_heartbeat;
    DDS_Long multicast_resend_threshold;
};

/* The DataWriter QoS defaults (the discovery configuration has its own). */
#define DDS_RTPS_RELIABLE_WRITER_PROTOCOL_DEFAULT                                                             \
    {0, 1, {3, 0u}, {3, 0u}, {3, 0u}, DDS_DURATION_AUTO, -1, 10, DDS_BOOLEAN_FALSE, 8, {0, 0u}, {0, 200000000u}, \
     {0, 0u}, 131072, {0, 1000000u}, {1, 0u}, {0, 100000u}, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, 95, 150, -1, -1, \
     {3, 0u}, 105, 70, DDS_BOOLEAN_FALSE, 2}

/* The object id of an endpoint whose RTPS id is chosen automatically. */
#define DDS_RTPS_AUTO_ID 0u

struct DDS_DataWriterProtocolQosPolicy {
    DDS_GUID_t virtual_guid;
    DDS_UnsignedLong rtps_object_id;
    DDS_Boolean push_on_write;
    DDS_Boolean disable_positive_acks;
    DDS_Boolean disable_inline_keyhash;
    DDS_Boolean serialize_key_with_dispose;
    DDS_Boolean propagate_app_ack_with_no_response;
    DDS_RtpsReliableWriterProtocol_t rtps_reliable_writer;
    DDS_SequenceNumber_t initial_virtual_sequence_number;
    DDS_Boolean vendor_specific_entity;
    DDS_Boolean builtin_channel_endpoint;
};

#define DDS_DATA_WRITER_PROTOCOL_QOS_POLICY_DEFAULT                                                    \
    {{{0}}, DDS_RTPS_AUTO_ID, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, \
     DDS_BOOLEAN_TRUE, DDS_RTPS_RELIABLE_WRITER_PROTOCOL_DEFAULT, {-1, 0xFFFFFFFFu}, DDS_BOOLEAN_FALSE,  \
     DDS_BOOLEAN_FALSE}

struct DDS_DataReaderProtocolQosPolicy {
    DDS_GUID_t virtual_guid;
    DDS_UnsignedLong rtps_object_id;
    DDS_Boolean expects_inline_qos;
    DDS_Boolean disable_positive_acks;
    DDS_Boolean propagate_dispose_of_unregistered_instances;
    DDS_Boolean propagate_unregister_of_disposed_instances;
    DDS_RtpsReliableReaderProtocol_t rtps_reliable_reader;
    DDS_Boolean vendor_specific_entity;
    DDS_Boolean builtin_channel_endpoint;
};

#define DDS_DATA_READER_PROTOCOL_QOS_POLICY_DEFAULT                                                     \
    {{{0}}, DDS_RTPS_AUTO_ID, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, \
     DDS_RTPS_RELIABLE_READER_PROTOCOL_DEFAULT, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE}

/* The core forms of the reliable settings: durations as core times, booleans as words. */
struct PRESReliableReaderProtocol {
    QELNtpTime min_heartbeat_response_delay;
    QELNtpTime max_heartbeat_response_delay;
    QELNtpTime heartbeat_suppression_duration;
    QELNtpTime nack_period;
    int32_t receive_window_size;
    QELNtpTime round_trip_time;
    QELNtpTime app_ack_period;
    QELNtpTime min_app_ack_response_keep_duration;
    int32_t samples_per_app_ack;
};

struct PRESReliableWriterProtocol {
    int32_t low_watermark;
    int32_t high_watermark;
    QELNtpTime heartbeat_period;
    QELNtpTime fast_heartbeat_period;
    QELNtpTime late_joiner_heartbeat_period;
    QELNtpTime virtual_heartbeat_period;
    int32_t samples_per_virtual_heartbeat;
    int32_t max_heartbeat_retries;
    int32_t inactivate_nonprogressing_readers;
    int32_t heartbeats_per_max_samples;
    QELNtpTime min_nack_response_delay;
    QELNtpTime max_nack_response_delay;
    QELNtpTime nack_suppression_duration;
    int32_t max_bytes_per_nack_response;
    QELNtpTime disable_positive_acks_min_sample_keep_duration;
    QELNtpTime disable_positive_acks_max_sample_keep_duration;
    QELNtpTime disable_positive_acks_sample_min_separation;
    int32_t disable_positive_acks_enable_adaptive_sample_keep_duration;
    int32_t disable_positive_acks_enable_spin_wait;
    int32_t disable_positive_acks_decrease_sample_keep_duration_factor;
    int32_t disable_positive_acks_increase_sample_keep_duration_factor;
    int32_t min_send_window_size;
    int32_t max_send_window_size;
    QELNtpTime send_window_update_period;
    int32_t send_window_increase_factor;
    int32_t send_window_decrease_factor;
    int32_t enable_multicast_periodic_heartbeat;
    int32_t multicast_resend_threshold;
};

/* Core endpoint QoS records (dds/qos/PresentationEndpointQos.h). */
struct PRESPsWriterQos;
struct PRESPsReaderQos;

void DDS_RtpsReliableReaderProtocol_t_get_default(DDS_RtpsReliableReaderProtocol_t *self);
void DDS_RtpsReliableReaderProtocol_t_copy(DDS_RtpsReliableReaderProtocol_t *self,
                                           const DDS_RtpsReliableReaderProtocol_t *source);
DDS_Boolean DDS_RtpsReliableReaderProtocol_is_consistentI(const DDS_RtpsReliableReaderProtocol_t *self);
/* With report set, the first differing field is logged as "!equal <field>". */
DDS_Boolean DDS_RtpsReliableReaderProtocol_equalI(const DDS_RtpsReliableReaderProtocol_t *left,
                                                  const DDS_RtpsReliableReaderProtocol_t *right, DDS_Boolean report);
void DDS_RtpsReliableReaderProtocol_to_presentation_qos_policy(const DDS_RtpsReliableReaderProtocol_t *self,
                                                               PRESPsReaderQos *core);
void DDS_RtpsReliableReaderProtocol_save(const char *elementName, const DDS_RtpsReliableReaderProtocol_t *self,
                                         const DDS_RtpsReliableReaderProtocol_t *base, QELXMLSaveContext *context);

void DDS_RtpsReliableWriterProtocol_t_copy(DDS_RtpsReliableWriterProtocol_t *self,
                                           const DDS_RtpsReliableWriterProtocol_t *source);
DDS_Boolean DDS_RtpsReliableWriterProtocol_is_consistentI(const DDS_RtpsReliableWriterProtocol_t *self);
DDS_Boolean DDS_RtpsReliableWriterProtocol_is_equalI(const DDS_RtpsReliableWriterProtocol_t *left,
                                                     const DDS_RtpsReliableWriterProtocol_t *right, DDS_Boolean report);
void DDS_RtpsReliableWriterProtocol_to_presentation_qos_policy(const DDS_RtpsReliableWriterProtocol_t *self,
                                                               PRESPsWriterQos *core);
void DDS_RtpsReliableWriterProtocol_save(const char *elementName, const DDS_RtpsReliableWriterProtocol_t *self,
                                         const DDS_RtpsReliableWriterProtocol_t *base, QELXMLSaveContext *context);

/* The same conversions into a bare core settings record (the endpoint QoS conversions use them). */
void DDS_RtpsReliableReaderProtocol_to_presentation_settingsI(const DDS_RtpsReliableReaderProtocol_t *self,
                                                              PRESReliableReaderProtocol *core);
void DDS_RtpsReliableWriterProtocol_to_presentation_settingsI(const DDS_RtpsReliableWriterProtocol_t *self,
                                                              PRESReliableWriterProtocol *core);

DDS_Boolean DDS_DataWriterProtocolQosPolicy_is_consistentI(const DDS_DataWriterProtocolQosPolicy *self);
DDS_Boolean DDS_DataWriterProtocolQosPolicy_equals(const DDS_DataWriterProtocolQosPolicy *left,
                                                   const DDS_DataWriterProtocolQosPolicy *right);
DDS_Boolean DDS_DataWriterProtocolQosPolicy_is_special_object_idI(const DDS_DataWriterProtocolQosPolicy *self);
void DDS_DataWriterProtocolQosPolicy_to_presentation_qos_policy(const DDS_DataWriterProtocolQosPolicy *self,
                                                                PRESPsWriterQos *core);
void DDS_DataWriterProtocolQosPolicy_save(const DDS_DataWriterProtocolQosPolicy *self,
                                          const DDS_DataWriterProtocolQosPolicy *base, QELXMLSaveContext *context);

DDS_Boolean DDS_DataReaderProtocolQosPolicy_is_consistentI(const DDS_DataReaderProtocolQosPolicy *self);
DDS_Boolean DDS_DataReaderProtocolQosPolicy_equals(const DDS_DataReaderProtocolQosPolicy *left,
                                                   const DDS_DataReaderProtocolQosPolicy *right);
DDS_Boolean DDS_DataReaderProtocolQosPolicy_is_special_object_idI(const DDS_DataReaderProtocolQosPolicy *self);
void DDS_DataReaderProtocolQosPolicy_to_presentation_qos_policy(const DDS_DataReaderProtocolQosPolicy *self,
                                                                PRESPsReaderQos *core);
void DDS_DataReaderProtocolQosPolicy_save(const DDS_DataReaderProtocolQosPolicy *self,
                                          const DDS_DataReaderProtocolQosPolicy *base, QELXMLSaveContext *context);

/* An element holding <value>: GUID_AUTO for sixteen zero octets, else the octets. */
void DDS_GUID_save(const char *elementName, const DDS_GUID_t *guid, QELXMLSaveContext *context);

#endif
