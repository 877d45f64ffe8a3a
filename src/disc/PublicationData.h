#ifndef QEL_DISC_PUBLICATIONDATA_H
#define QEL_DISC_PUBLICATIONDATA_H

#include "disc/BuiltinFilterCodec.h"
#include "disc/BuiltinTypeObjectLb.h"
#include "disc/ParticipantData.h"

/* A writer's announcement: its participant's GUID, its own GUID (the key) and a parameter record. */

struct DISCBuiltinTopicPublicationParameterData {
    int32_t unicast_locators_unset; /* 1 while the writer announced no unicast locator of its own */
    PRESLocatorQosPolicy unicast_locators;
    char *topic_name; /* 256-octet pool buffers */
    char *type_name;
    uint32_t publisher_entity_id;
    DDS_TypeCode *type_code; /* kept serialized, in a type code pool buffer */
    QELCdrTypeObject *type_object;
    QELCdrTypeObjectTypeIdKey type_object_root_id;
    PRESReliabilityQosPolicy reliability;
    int32_t expects_ack;
    int32_t send_queue_size;
    int32_t type_max_size_serialized;
    int32_t ownership_strength;
    QELNtpTime persistence;
    PRESLivelinessQosPolicy liveliness;
    PRESDurabilityQosPolicy durability;
    PRESDurabilityServiceQosPolicy durability_service;
    PRESOwnershipQosPolicy ownership;
    PRESPresentationQosPolicy presentation;
    PRESDestinationOrderQosPolicy destination_order;
    QELNtpTime deadline;
    QELNtpTime latency_budget;
    QELNtpTime lifespan;
    PRESSequenceOctet user_data;
    PRESSequenceOctet group_data;
    PRESSequenceOctet topic_data;
    PRESPartitionQosPolicy partition;
    PRESLocatorFilterQosPolicy locator_filter;
    PRESPropertyQosPolicy property;
    PRESDataTagQosPolicy data_tags;
    PRESDataRepresentationQosPolicy representation;
    MIGRtpsGuid virtual_guid;
    MIGRtpsGuid group_virtual_guid;
    PRESServiceQosPolicy service_kind;
    uint16_t protocol_version;
    uint16_t vendor_id;
    PRESProductVersion product_version;
    int32_t has_unknown_must_understand;
    int32_t disable_positive_acks;
    PRESEntityNameQosPolicy publication_name;
    DISCBuiltinFlagAndLong vendor_option;
    DISCBuiltinSecurityInfo security_info;
    /* Bit 31: no value; bit 30: not announced; bit 29: security_info not announced. */
    uint32_t vendor_security_attributes;
};

struct DISCBuiltinTopicPublicationData {
    MIGRtpsGuid participant_key;
    MIGRtpsGuid key;
    DISCBuiltinTopicPublicationParameterData *parameters;
};

/* The pools and limits of one publication-data endpoint. */
struct DISCBuiltinTopicPublicationDataPool {
    PRESTypePluginPool *samplePool;
    REDAFastBufferPool *parameterDataPool;
    REDAFastBufferPool *topicNamePool;
    REDAFastBufferPool *typeNamePool;
    REDAFastBufferPool *userDataPool;
    REDAFastBufferPool *groupDataPool;
    REDAFastBufferPool *topicDataPool;
    REDAFastBufferPool *partitionPool;
    REDAFastBufferPool *typeCodePool;
    QELCdrTypeObjectFactory *typeObjectFactory;
    REDAFastBufferPool *propertyListPool;
    REDAFastBufferPool *dataTagListPool;
    REDAFastBufferPool *locatorFilterPool;
    REDAFastBufferPool *publicationNamePool;
    int32_t compressionClassId;
    int32_t propertyListMaxLength;
    int32_t propertyStringMaxLength;
    int32_t dataTagListMaxLength;
    int32_t dataTagStringMaxLength;
    int32_t userDataMaxLength;
    int32_t groupDataMaxLength;
    int32_t topicDataMaxLength;
    int32_t maxPartitions;
    int32_t partitionMaxLength;
    int32_t propertyListSerializedMaximum;
    int32_t dataTagListSerializedMaximum;
    int32_t typeCodeMaxLength;
    int32_t typeObjectMaxSerializedLength;
    int32_t serializedTypeObjectDynamicAllocationThreshold;
    int32_t typeObjectMaxDeserializedLength;
    int32_t deserializedTypeObjectDynamicAllocationThreshold;
    int32_t typeObjectCompressionThreshold; /* -1: never compressed */
    int32_t locatorFilterSeqMaxLength;
    int32_t locatorFilterExpMaxLength;
};

struct DISCBuiltinTopicPublicationDataPluginEndpointData {
    PRESTypePluginDefaultEndpointData *defaultEndpointData;
    DISCBuiltinTopicPublicationDataPool *pools;
};

/* The keys become zero; a present parameter record gets every default. Needs both name buffers; allocates nothing. */
void DISCBuiltinTopicPublicationData_initializeDefaults(void *sample);

/* The parameter writer (endpoint data: DISCBuiltinTopicPublicationDataPluginEndpointData). */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltinTopicPublicationDataPlugin_serializeParameters);
/*
 * The parameter reader: vendor parameters count while the vendor id is
 * 0x0101; an unknown must-understand parameter marks the sample, never
 * rejects it.
 */
QELBool DISCBuiltinTopicPublicationDataPlugin_deserializeParameterValue(
    void *endpointData, QELBool *accepted, void *sample, QELCdrStream *stream, uint32_t parameterId,
    uint32_t valueLength, QELBool deserializeEncapsulation, QELBool deserializeSample, void *endpointPluginQos);

/* ---- The publication type plug-in (endpoint data: DISCBuiltinTopicPublicationDataPluginEndpointData) ---- */

/* The process-wide table ("DISCBuiltinTopicPublication"), built once under a lock; null when that fails, retried next call. */
PRESTypePlugin *DISCBuiltinTopicPublicationDataPlugin_get(void);
/*
 * The endpoint's default endpoint data, its limits from the "Disc..."
 * properties, the pools sized by them (none when it keeps no samples) and,
 * for a writer, the serialization buffers; null, all undone, on failure.
 */
PRESTypePluginEndpointData
DISCBuiltinTopicPublicationDataPlugin_onEndpointAttached(PRESTypePluginParticipantData participantData,
                                                         const PRESTypePluginEndpointInfo *endpointInfo,
                                                         QELBool topLevelRegistration, void *containerPluginContext);
void DISCBuiltinTopicPublicationDataPlugin_onEndpointDetached(PRESTypePluginEndpointData endpointData);
/* A zeroed bare sample without parameter record. */
void *DISCBuiltinTopicPublicationDataPlugin_createSample(void);
/* A bare sample with a clean parameter record and two empty name buffers; null, nothing kept, when one lacks. */
void *DISCBuiltinTopicPublicationDataPool_getSample(PRESTypePluginEndpointData endpointData, void **handle);
/* Every pooled buffer and object back, then the record and the bare sample. */
void DISCBuiltinTopicPublicationDataPool_returnSample(PRESTypePluginEndpointData endpointData, void *sample,
                                                      void *handle);
/*
 * Copies into a destination whose buffers have room; false at the first
 * mismatch. Type code, TypeObject and the marks stay as they were.
 */
QELBool DISCBuiltinTopicPublicationDataPlugin_copySample(PRESTypePluginEndpointData endpointData, void *destination,
                                                         const void *source);
/* The encapsulation header (kind after the stream's order) and the parameter list. */
QELBool DISCBuiltinTopicPublicationDataPlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,
                                                        QELCdrStream *stream, QELBool serializeEncapsulation,
                                                        QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                                        void *endpointPluginQos);
/* Kinds 2 and 3 only; warns of a peer that cannot read compressed TypeObjects while ours compress them all. */
QELBool DISCBuiltinTopicPublicationDataPlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample,
                                                          QELBool *dropSample, QELCdrStream *stream,
                                                          QELBool deserializeEncapsulation, QELBool deserializeSample,
                                                          void *endpointPluginQos);
/* The key list holds the endpoint GUID parameter (exactly 0x005a) alone. */
QELBool DISCBuiltinTopicPublicationDataPlugin_deserializeKey(PRESTypePluginEndpointData endpointData, void **sample,
                                                             QELBool *dropSample, QELCdrStream *stream,
                                                             QELBool deserializeEncapsulation,
                                                             QELBool deserializeSample, void *endpointPluginQos);
/* Bounds every parameter the writer can emit under the endpoint's limits. */
uint32_t DISCBuiltinTopicPublicationDataPlugin_getSerializedSampleMaxSize(PRESTypePluginEndpointData endpointData,
                                                                          QELBool includeEncapsulation,
                                                                          QELCdrEncapsulationId encapsulationId,
                                                                          uint32_t currentAlignment);
/* The parameters' part of the bound from offset currentAlignment, without the sentinel. */
uint32_t DISCBuiltinTopicPublicationDataPlugin_getParametersMaxSizeI(uint32_t currentAlignment,
                                                                     const DISCBuiltinTopicPublicationDataPool *pools);

/* ---- Shared by the publication and subscription plug-ins ---- */

/* The key it is given is the endpoint GUID (its first 16 octets): parameter 0x005a and the sentinel. */
QELBool DISCBuiltinTopicPublicationDataPlugin_serializeKey(PRESTypePluginEndpointData endpointData, const void *key,
                                                           QELCdrStream *stream, QELBool serializeEncapsulation,
                                                           QELCdrEncapsulationId encapsulationId,
                                                           QELBool serializeSample, void *endpointPluginQos);
/* The key field's four words, each most significant octet first. */
QELBool DISCBuiltinTopicPublicationDataPlugin_instanceToKeyHash(PRESTypePluginEndpointData endpointData,
                                                                MIGRtpsKeyHash *keyHash, const void *instance,
                                                                QELCdrEncapsulationId encapsulationId);
/* Finds parameter 0x005a exactly (short headers only) in a serialized sample. */
QELBool DISCBuiltinTopicPublicationDataPlugin_serializedSampleToKeyHash(PRESTypePluginEndpointData endpointData,
                                                                        QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                                                        QELBool streamHasEncapsulation,
                                                                        void *endpointPluginQos);

#endif
