#ifndef QEL_DDS_QOS_PRESENTATIONENDPOINTQOS_H
#define QEL_DDS_QOS_PRESENTATIONENDPOINTQOS_H

#include "dds/infrastructure/Guid.h"
#include "dds/qos/DataPolicies.h"
#include "dds/qos/EndpointResourceLimits.h"
#include "dds/qos/ReliableProtocol.h"
#include "dds/qos/StandardPolicies.h"

/*
 * The core writer and reader QoS, reduced to the fields the policy
 * conversions of this folder fill: one core field per policy.
 */
struct PRESPsWriterQos {
    PRESReliabilityQosPolicy reliability;
    PRESDurabilityQosPolicy durability;
    PRESDurabilityServiceQosPolicy durability_service;
    QELNtpTime deadline;
    QELNtpTime latency_budget;
    PRESLivelinessQosPolicy liveliness;
    PRESDestinationOrderQosPolicy destination_order;
    PRESHistoryQosPolicy history;
    PRESResourceLimitsQosPolicy resource_limits;
    PRESOwnershipQosPolicy ownership;
    int32_t ownership_strength;
    QELNtpTime lifespan;
    int32_t transport_priority;
    PRESWriterDataLifecycleQosPolicy writer_data_lifecycle;
    PRESSequenceOctet user_data;
    PRESWriterResourceLimits writer_resource_limits;
    MIGRtpsGuid virtual_guid;
    int32_t disable_positive_acks;
    int32_t disable_inline_keyhash;
    int32_t serialize_key_with_dispose;
    int32_t push_on_write;
    int32_t propagate_app_ack_with_no_response;
    DDS_SequenceNumber_t initial_virtual_sequence_number;
    PRESReliableWriterProtocol reliable_writer;
};

struct PRESPsReaderQos {
    PRESReliabilityQosPolicy reliability;
    PRESDurabilityQosPolicy durability;
    QELNtpTime deadline;
    QELNtpTime latency_budget;
    PRESLivelinessQosPolicy liveliness;
    PRESDestinationOrderQosPolicy destination_order;
    PRESHistoryQosPolicy history;
    PRESResourceLimitsQosPolicy resource_limits;
    PRESOwnershipQosPolicy ownership;
    PRESTimeBasedFilterQosPolicy time_based_filter;
    PRESReaderDataLifecycleQosPolicy reader_data_lifecycle;
    PRESTypeConsistencyEnforcementQosPolicy type_consistency;
    PRESSequenceOctet user_data;
    PRESReaderResourceLimits reader_resource_limits;
    MIGRtpsGuid virtual_guid;
    int32_t expects_inline_qos;
    int32_t propagate_dispose_of_unregistered_instances;
    int32_t propagate_unregister_of_disposed_instances;
    int32_t disable_positive_acks;
    PRESReliableReaderProtocol reliable_reader;
};

#endif
