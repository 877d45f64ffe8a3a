#ifndef QEL_DDS_QOS_PRESENTATIONENDPOINTQOS_H
#define QEL_DDS_QOS_PRESENTATIONENDPOINTQOS_H

#include <stdint.h>

#include "dds/infrastructure/Guid.h"
#include "dds/qos/AvailabilityPolicy.h"
#include "dds/qos/DataPolicies.h"
#include "dds/qos/DataRepresentation.h"
#include "dds/qos/EndpointResourceLimits.h"
#include "dds/qos/EntityNamePolicy.h"
#include "dds/qos/MultiChannel.h"
#include "dds/qos/NetioLocator.h"
#include "dds/qos/Property.h"
#include "dds/qos/Publishing.h"
#include "dds/qos/ReliableProtocol.h"
#include "dds/qos/StandardPolicies.h"
#include "dds/qos/Transport.h"
#include "dds/qos/TransportEncapsulation.h"
#include "dds/qos/TypeSupport.h"

/*
 * The core writer and reader QoS as the writer and reader QoS conversions
 * fill them, in the order the conversions write them. The variable-length
 * members (property, data-tag, channel and endpoint-group lists, the
 * encapsulation list) are heap arrays the conversion makes and the entity
 * QoS's free-arrays operation releases; the entity names are buffers the
 * setup allocates.
 */

/* Bits of the endpoint-kind flag word. */
#define PRES_ENDPOINT_KIND_FLAG_USER 0x1u
#define PRES_ENDPOINT_KIND_FLAG_BUILTIN 0x2u
/* The participant stateless message writer, which sends without keeping state per reader. */
#define PRES_ENDPOINT_KIND_FLAG_STATELESS 0x20u

struct PRESPsWriterQos {
    int32_t serviceId;
    uint32_t endpointKindFlags;
    int32_t builtinMarker;
    uint32_t peerEntityId; /* the stateless message reader, for the stateless message writer */
    PRESDurabilityQosPolicy durability;
    PRESDurabilityServiceQosPolicy durability_service;
    QELNtpTime deadline;
    QELNtpTime latency_budget;
    PRESLivelinessQosPolicy liveliness;
    PRESReliabilityQosPolicy reliability;
    PRESDestinationOrderQosPolicy destination_order;
    PRESHistoryQosPolicy history;
    int32_t maxSamples; /* resource_limits.max_samples, kept apart for the writer history */
    PRESResourceLimitsQosPolicy resource_limits;
    QELNtpTime lifespan;
    PRESSequenceOctet user_data;
    PRESOwnershipQosPolicy ownership;
    int32_t ownership_strength;
    PRESWriterDataLifecycleQosPolicy writer_data_lifecycle;
    PRESWriterResourceLimits writer_resource_limits;
    MIGRtpsGuid virtual_guid;
    int32_t disable_positive_acks;
    int32_t disable_inline_keyhash;
    int32_t serialize_key_with_dispose;
    int32_t push_on_write;
    int32_t propagate_app_ack_with_no_response;
    DDS_SequenceNumber_t initial_virtual_sequence_number;
    PRESReliableWriterProtocol reliable_writer;
    int32_t transport_priority;
    char enabledTransports[DDS_TRANSPORT_ALIAS_LIST_SIZE];
    PRESLocatorQosPolicy unicastLocators;
    PRESLocatorQosPolicy multicastLocators;
    PRESTransportEncapsulationQosPolicy encapsulation;
    PRESTypeSupportQosPolicy type_support;
    PRESPublishModeQosPolicy publish_mode;
    PRESPropertyQosPolicy property;
    PRESPropertyQosPolicy data_tags;
    PRESServiceQosPolicy service;
    PRESBatchQosPolicy batch;
    PRESChannelQosPolicy channels;
    PRESAvailabilityQosPolicy availability;
    PRESEntityNameQosPolicy publication_name;
    PRESTopicQueryDispatchQosPolicy topic_query_dispatch;
    PRESDataRepresentationQosPolicy representation;
    /* An anonymous writer's: how often it sends its samples by itself; zero leaves the protocol's default. */
    QELNtpTime announcement_period;
};

struct PRESPsReaderQos {
    int32_t serviceId;
    uint32_t endpointKindFlags;
    int32_t builtinMarker;
    uint32_t peerEntityId; /* the stateless message writer, for the stateless message reader */
    PRESDurabilityQosPolicy durability;
    QELNtpTime deadline;
    QELNtpTime latency_budget;
    PRESLivelinessQosPolicy liveliness;
    PRESReliabilityQosPolicy reliability;
    PRESDestinationOrderQosPolicy destination_order;
    PRESHistoryQosPolicy history;
    PRESResourceLimitsQosPolicy resource_limits;
    PRESSequenceOctet user_data;
    PRESOwnershipQosPolicy ownership;
    PRESTimeBasedFilterQosPolicy time_based_filter;
    PRESReaderDataLifecycleQosPolicy reader_data_lifecycle;
    int32_t maxSamplesPerRemoteWriter; /* kept apart for the reader queue */
    PRESReaderResourceLimits reader_resource_limits;
    MIGRtpsGuid virtual_guid;
    int32_t expects_inline_qos;
    int32_t propagate_dispose_of_unregistered_instances;
    int32_t propagate_unregister_of_disposed_instances;
    int32_t disable_positive_acks;
    PRESReliableReaderProtocol reliable_reader;
    char enabledTransports[DDS_TRANSPORT_ALIAS_LIST_SIZE];
    PRESLocatorQosPolicy unicastLocators;
    PRESLocatorQosPolicy multicastLocators;
    PRESTypeSupportQosPolicy type_support;
    PRESPropertyQosPolicy property;
    PRESPropertyQosPolicy data_tags;
    PRESServiceQosPolicy service;
    PRESAvailabilityQosPolicy availability;
    PRESEntityNameQosPolicy subscription_name;
    PRESTypeConsistencyEnforcementQosPolicy type_consistency;
    PRESDataRepresentationQosPolicy representation;
};

/*
 * How much room the setup of a core writer or reader QoS gives each
 * variable-length part before the presentation layer fills it from an
 * existing endpoint: the participant's limits for such endpoints.
 */
struct DDS_EntityQosPresentationCapacity {
    DDS_Long userDataMaxLength;
    DDS_Long propertyListMaxLength;
    DDS_Long propertyStringMaxLength;
    DDS_Long dataTagListMaxLength;
    DDS_Long dataTagStringMaxLength;
    DDS_Long endpointGroupMaxCount;
    DDS_Long endpointGroupMaxCharacters;
};

#endif
