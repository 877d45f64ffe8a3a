#ifndef QEL_DISC_SUBSCRIPTIONDATA_H
#define QEL_DISC_SUBSCRIPTIONDATA_H

#include "disc/PublicationData.h"

/* A reader's announcement: its participant's GUID, its own GUID (the key) and a parameter record. */

struct DISCBuiltinTopicSubscriptionParameterData {
    int32_t unicast_locators_unset; /* 1 while the reader announced no unicast locator of its own */
    PRESLocatorQosPolicy unicast_locators;
    DISCBuiltinMulticastLocators multicast_locators;
    char *topic_name; /* 256-octet pool buffers */
    char *type_name;
    uint32_t subscriber_entity_id;
    int32_t expects_inline_qos;
    DDS_TypeCode *type_code;
    QELCdrTypeObject *type_object;
    QELCdrTypeObjectTypeIdKey type_object_root_id;
    PRESDurabilityQosPolicy durability;
    PRESReliabilityQosPolicy reliability;
    int32_t receive_queue_size;
    PRESTimeBasedFilterQosPolicy time_based_filter;
    PRESLivelinessQosPolicy liveliness;
    PRESOwnershipQosPolicy ownership;
    PRESPresentationQosPolicy presentation;
    PRESDestinationOrderQosPolicy destination_order;
    QELNtpTime deadline;
    QELNtpTime latency_budget;
    PRESSequenceOctet user_data;
    PRESSequenceOctet group_data;
    PRESSequenceOctet topic_data;
    PRESPartitionQosPolicy partition;
    PRESContentFilterProperty content_filter_property;
    PRESPropertyQosPolicy property;
    PRESDataTagQosPolicy data_tags;
    PRESDataRepresentationQosPolicy representation;
    MIGRtpsGuid virtual_guid;
    PRESServiceQosPolicy service_kind;
    uint16_t protocol_version;
    uint16_t vendor_id;
    PRESProductVersion product_version;
    int32_t has_unknown_must_understand;
    int32_t disable_positive_acks;
    int32_t vendor_flag;
    PRESEntityNameQosPolicy subscription_name;
    PRESTypeConsistencyEnforcementQosPolicy type_consistency;
    DISCBuiltinSecurityInfo security_info;
    /* Bit 31: no value; bit 30: not announced; bit 29: security_info not announced. */
    uint32_t vendor_security_attributes;
    uint64_t vendor_number64;
};

struct DISCBuiltinTopicSubscriptionData {
    MIGRtpsGuid participant_key;
    MIGRtpsGuid key;
    DISCBuiltinTopicSubscriptionParameterData *parameters;
};

/* The pools and limits of one subscription-data endpoint. */
struct DISCBuiltinTopicSubscriptionDataPool {
    PRESTypePluginPool *samplePool;
    REDAFastBufferPool *parameterDataPool;
    REDAFastBufferPool *topicNamePool;
    REDAFastBufferPool *typeNamePool;
    REDAFastBufferPool *userDataPool;
    REDAFastBufferPool *groupDataPool;
    REDAFastBufferPool *topicDataPool;
    REDAFastBufferPool *partitionPool;
    REDAFastBufferPool *contentFilterPropertyPool;
    REDAFastBufferPool *typeCodePool;
    QELCdrTypeObjectFactory *typeObjectFactory;
    REDAFastBufferPool *propertyListPool;
    REDAFastBufferPool *dataTagListPool;
    REDAFastBufferPool *subscriptionNamePool;
    int32_t compressionClassId;
    int32_t propertyListMaxLength;
    int32_t propertyStringMaxLength;
    int32_t propertyListSerializedMaximum;
    int32_t dataTagListMaxLength;
    int32_t dataTagStringMaxLength;
    int32_t dataTagListSerializedMaximum;
    int32_t typeCodeMaxLength;
    int32_t typeObjectMaxSerializedLength;
    int32_t serializedTypeObjectDynamicAllocationThreshold;
    int32_t typeObjectMaxDeserializedLength;
    int32_t deserializedTypeObjectDynamicAllocationThreshold;
    int32_t typeObjectCompressionThreshold; /* -1: never compressed */
    int32_t userDataMaxLength;
    int32_t groupDataMaxLength;
    int32_t topicDataMaxLength;
    int32_t maxPartitions;
    int32_t partitionMaxLength;
    int32_t contentFilterPropertyMaxLength;
};

struct DISCBuiltinTopicSubscriptionDataPluginEndpointData {
    PRESTypePluginDefaultEndpointData *defaultEndpointData;
    DISCBuiltinTopicSubscriptionDataPool *pools;
};

/* As the publication one, with the reader's defaults. */
void DISCBuiltinTopicSubscriptionData_initializeDefaults(void *sample);

/* The parameter writer (endpoint data: DISCBuiltinTopicSubscriptionDataPluginEndpointData). */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltinTopicSubscriptionDataPlugin_serializeParameters);
/*
 * The parameter reader: every vendor parameter counts only while the vendor
 * id is 0x0101; a content filter that cannot be read leaves the reader
 * without one instead of refusing it.
 */
QELBool DISCBuiltinTopicSubscriptionDataPlugin_deserializeParameterValue(
    void *endpointData, QELBool *accepted, void *sample, QELCdrStream *stream, uint32_t parameterId,
    uint32_t valueLength, QELBool deserializeEncapsulation, QELBool deserializeSample, void *endpointPluginQos);

/* ---- The subscription type plug-in (endpoint data: DISCBuiltinTopicSubscriptionDataPluginEndpointData) ---- */

/* The process-wide table ("DISCBuiltinTopicSubscription"), built once under a lock; null when that fails, retried next call. */
PRESTypePlugin *DISCBuiltinTopicSubscriptionDataPlugin_get(void);
/*
 * The endpoint's default endpoint data, its limits from the "Disc..."
 * properties, the pools sized by them (none when it keeps no samples) and,
 * for a writer, the serialization buffers; null, all undone, on failure.
 */
PRESTypePluginEndpointData
DISCBuiltinTopicSubscriptionDataPlugin_onEndpointAttached(PRESTypePluginParticipantData participantData,
                                                          const PRESTypePluginEndpointInfo *endpointInfo,
                                                          QELBool topLevelRegistration, void *containerPluginContext);
void DISCBuiltinTopicSubscriptionDataPlugin_onEndpointDetached(PRESTypePluginEndpointData endpointData);
/* A zeroed bare sample without parameter record. */
void *DISCBuiltinTopicSubscriptionDataPlugin_createSample(void);
/* A bare sample with a clean parameter record and two empty name buffers; null, nothing kept, when one lacks. */
void *DISCBuiltinTopicSubscriptionDataPool_getSample(PRESTypePluginEndpointData endpointData, void **handle);
/* Every pooled buffer and object back, then the record and the bare sample. */
void DISCBuiltinTopicSubscriptionDataPool_returnSample(PRESTypePluginEndpointData endpointData, void *sample,
                                                       void *handle);
/*
 * Copies into a destination whose buffers have room; false at the first
 * mismatch. Type code, TypeObject and the marks stay as they were.
 */
QELBool DISCBuiltinTopicSubscriptionDataPlugin_copySample(PRESTypePluginEndpointData endpointData, void *destination,
                                                          const void *source);
/* The encapsulation header (kind after the stream's order) and the parameter list. */
QELBool DISCBuiltinTopicSubscriptionDataPlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,
                                                         QELCdrStream *stream, QELBool serializeEncapsulation,
                                                         QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                                         void *endpointPluginQos);
/* Kinds 2 and 3 only; warns of a peer that cannot read compressed TypeObjects while ours compress them all. */
QELBool DISCBuiltinTopicSubscriptionDataPlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample,
                                                           QELBool *dropSample, QELCdrStream *stream,
                                                           QELBool deserializeEncapsulation, QELBool deserializeSample,
                                                           void *endpointPluginQos);
/* The key list holds the endpoint GUID parameter (exactly 0x005a) alone. */
QELBool DISCBuiltinTopicSubscriptionDataPlugin_deserializeKey(PRESTypePluginEndpointData endpointData, void **sample,
                                                              QELBool *dropSample, QELCdrStream *stream,
                                                              QELBool deserializeEncapsulation,
                                                              QELBool deserializeSample, void *endpointPluginQos);
/* Bounds every parameter the writer can emit under the endpoint's limits. */
uint32_t DISCBuiltinTopicSubscriptionDataPlugin_getSerializedSampleMaxSize(PRESTypePluginEndpointData endpointData,
                                                                           QELBool includeEncapsulation,
                                                                           QELCdrEncapsulationId encapsulationId,
                                                                           uint32_t currentAlignment);
/* The parameters' part of the bound from offset currentAlignment, without the sentinel. */
uint32_t
DISCBuiltinTopicSubscriptionDataPlugin_getParametersMaxSizeI(uint32_t currentAlignment,
                                                             const DISCBuiltinTopicSubscriptionDataPool *pools);

#endif
