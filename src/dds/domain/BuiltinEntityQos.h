#ifndef QEL_DDS_DOMAIN_BUILTINENTITYQOS_H
#define QEL_DDS_DOMAIN_BUILTINENTITYQOS_H

#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"

/*
 * The QoS of a participant's builtin topics, subscribers and publisher: built
 * in code, never from profiles. Each fills a record that owns no memory yet.
 */
void DDS_Builtin_get_default_topic_qosI(DDS_TopicQos *qos);
void DDS_Builtin_get_default_subscriber_qosI(DDS_SubscriberQos *qos);
void DDS_Builtin_get_default_publisher_qosI(DDS_PublisherQos *qos);

/*
 * The properties through which the builtin discovery readers learn the
 * participant's resource limits, each printed as a decimal; the first failed
 * addition is logged and gives FALSE.
 */
DDS_Boolean DDS_Builtin_create_participant_propertiesI(DDS_PropertyQosPolicy *policy, DDS_Long userDataMaxLength,
                                                       DDS_Long propertyListMaxLength, DDS_Long propertyStringMaxLength,
                                                       DDS_Long transportInfoListMaxLength);
/* The limits in this order; the last three are added only when above 0. */
struct DDS_BuiltinEndpointPropertyLimits {
    DDS_Long userDataMaxLength;
    DDS_Long groupDataMaxLength;
    DDS_Long topicDataMaxLength;
    DDS_Long maxPartitions;
    DDS_Long partitionMaxLength;
    DDS_Long typeCodeMaxLength;
    DDS_Long typeObjectMaxSerializedLength;
    DDS_Long serializedTypeObjectDynamicAllocationThreshold;
    DDS_Long typeObjectMaxDeserializedLength;
    DDS_Long deserializedTypeObjectDynamicAllocationThreshold;
    DDS_Long propertyListMaxLength;
    DDS_Long propertyStringMaxLength;
    DDS_Long dataTagListMaxLength;
    DDS_Long dataTagStringMaxLength;
    DDS_Long contentFilterPropertyMaxLength;
    DDS_Long channelSeqMaxLength;
    DDS_Long channelFilterExpressionMaxLength;
};
DDS_Boolean DDS_Builtin_create_endpoint_propertiesI(DDS_PropertyQosPolicy *policy,
                                                    const DDS_BuiltinEndpointPropertyLimits *limits);
DDS_Boolean DDS_Builtin_create_topic_propertiesI(DDS_PropertyQosPolicy *policy, DDS_Long topicDataMaxLength);

/*
 * The "DDSServiceRequest" and "DCPSParticipantStatelessMessage" settings of a
 * builtin reader's QoS, over what it holds; FALSE after a failed property.
 */
DDS_Boolean DDS_Builtin_get_service_request_cache_datareader_qosI(const DDS_DomainParticipantQos *participantQos,
                                                                  DDS_DataReaderQos *qos);
DDS_Boolean DDS_Builtin_get_participant_stateless_message_cache_datareader_qosI(DDS_DataReaderQos *qos);

struct DDS_Builtin;
struct DDS_DomainParticipant;

/*
 * The base QoS of a builtin topic's reader and writer, from the library
 * defaults, the topic name and the participant's current QoS; a name without
 * settings gets the defaults (reader) or fails with "unexpected builtin topic
 * name" (writer). The record is not read. FALSE after logging; the caller
 * finalizes the partly filled QoS.
 */
DDS_Boolean DDS_Builtin_get_default_datareader_qosI(DDS_Builtin *record, DDS_DataReaderQos *qos,
                                                    DDS_DomainParticipant *participant, const char *topicName);
DDS_Boolean DDS_Builtin_get_default_datawriter_qosI(DDS_Builtin *record, DDS_DataWriterQos *qos,
                                                    DDS_DomainParticipant *participant, const char *topicName,
                                                    DDS_Boolean secure);

/* The final QoS of each builtin reader and writer the participant creates: its base, then its own settings. */
DDS_Boolean DDS_Builtin_get_service_request_datareader_qosI(DDS_Boolean secure, DDS_DomainParticipant *participant,
                                                            DDS_DataReaderQos *qos);
DDS_Boolean DDS_Builtin_get_service_request_datawriter_qosI(DDS_Builtin *record, DDS_DataWriterQos *qos,
                                                            DDS_DomainParticipant *participant, DDS_Boolean secure);
DDS_Boolean DDS_Builtin_get_participant_stateless_datareader_qosI(DDS_Builtin *record, DDS_DataReaderQos *qos,
                                                                  DDS_DomainParticipant *participant);
DDS_Boolean DDS_Builtin_get_participant_stateless_datawriter_qosI(DDS_Builtin *record, DDS_DataWriterQos *qos,
                                                                  DDS_DomainParticipant *participant);
DDS_Boolean DDS_Builtin_get_participant_secure_volatile_message_datareader_qosI(DDS_Builtin *record,
                                                                                DDS_DataReaderQos *qos,
                                                                                DDS_DomainParticipant *participant);
DDS_Boolean DDS_Builtin_get_participant_secure_volatile_message_datawriter_qosI(DDS_Builtin *record,
                                                                                DDS_DataWriterQos *qos,
                                                                                DDS_DomainParticipant *participant);

#endif
