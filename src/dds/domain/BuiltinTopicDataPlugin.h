#ifndef QEL_DDS_DOMAIN_BUILTINTOPICDATAPLUGIN_H
#define QEL_DDS_DOMAIN_BUILTINTOPICDATAPLUGIN_H

#include "dds/domain/BuiltinTopicData.h"
#include "pres/common/TypePluginDefault.h"
#include "reda/FastBufferPool.h"

/*
 * The type plug-ins of the four discovery topics' samples. They never
 * serialize a sample (the discovery layer has its own encoding); they pool
 * samples and, for participants, publications and subscriptions, lend the
 * variable-length members of a sample buffers from fixed-size pools, so a
 * builtin reader fills samples without heap allocation. Each pool record is
 * the endpoint data the plug-in hands the presentation layer; a pool is NULL
 * when it was not created. Limits and counts are signed 32-bit.
 */
struct DDS_DomainParticipant;
struct QELCdrTypeObjectFactory;

struct DDS_SubscriptionBuiltinTopicDataPool {
    PRESTypePluginDefaultEndpointData *endpointData;
    REDAFastBufferPool *userDataPool;
    REDAFastBufferPool *groupDataPool;
    REDAFastBufferPool *topicDataPool;
    REDAFastBufferPool *partitionPtrPool;
    REDAFastBufferPool *partitionPool;
    REDAFastBufferPool *typeCodePool;
    QELCdrTypeObjectFactory *typeObjectFactory;
    REDAFastBufferPool *propertyPool;
    REDAFastBufferPool *dataTagPool;
    REDAFastBufferPool *unicastLocatorsPool;
    REDAFastBufferPool *multicastLocatorsPool;
    REDAFastBufferPool *contentFilterTopicNamePool;
    REDAFastBufferPool *expressionParametersPtrPool;
    REDAFastBufferPool *subscriptionNamePool;
    REDAFastBufferPool *dataRepresentationPool;
    DDS_Long propertyListMaxLength;
    DDS_Long propertyStringMaxLength;
    DDS_Long dataTagListMaxLength;
    DDS_Long dataTagStringMaxLength;
    DDS_Long typeCodeMaxSerializedLength;
    DDS_Long typeObjectMaxSerializedLength;
    DDS_Long serializedTypeObjectDynamicAllocationThreshold;
    DDS_Long typeObjectMaxDeserializedLength;
    DDS_Long deserializedTypeObjectDynamicAllocationThreshold;
    DDS_Long userDataMaxLength;
    DDS_Long groupDataMaxLength;
    DDS_Long topicDataMaxLength;
    DDS_Long maxPartitions;
    DDS_Long partitionMaxCumulativeLength;
    DDS_Long contentFilterPropertyMaxLength;
    DDS_Boolean poolsEnabled;
};

struct DDS_PublicationBuiltinTopicDataPool {
    PRESTypePluginDefaultEndpointData *endpointData;
    REDAFastBufferPool *userDataPool;
    REDAFastBufferPool *groupDataPool;
    REDAFastBufferPool *topicDataPool;
    REDAFastBufferPool *partitionPtrPool;
    REDAFastBufferPool *partitionPool;
    REDAFastBufferPool *typeCodePool;
    QELCdrTypeObjectFactory *typeObjectFactory;
    REDAFastBufferPool *propertyPool;
    REDAFastBufferPool *dataTagPool;
    REDAFastBufferPool *unicastLocatorsPool;
    REDAFastBufferPool *locatorFilterPool;
    REDAFastBufferPool *locatorFilterLocatorsPool;
    REDAFastBufferPool *publicationNamePool;
    REDAFastBufferPool *dataRepresentationPool;
    DDS_Long userDataMaxLength;
    DDS_Long groupDataMaxLength;
    DDS_Long topicDataMaxLength;
    DDS_Long maxPartitions;
    DDS_Long partitionMaxCumulativeLength;
    DDS_Long typeCodeMaxSerializedLength;
    DDS_Long typeObjectMaxSerializedLength;
    DDS_Long serializedTypeObjectDynamicAllocationThreshold;
    DDS_Long typeObjectMaxDeserializedLength;
    DDS_Long deserializedTypeObjectDynamicAllocationThreshold;
    DDS_Long propertyListMaxLength;
    DDS_Long propertyStringMaxLength;
    DDS_Long dataTagListMaxLength;
    DDS_Long dataTagStringMaxLength;
    DDS_Long locatorFilterSeqMaxLength;
    DDS_Long locatorFilterExpressionMaxLength;
    DDS_Boolean poolsEnabled;
};

struct DDS_ParticipantBuiltinTopicDataPool {
    PRESTypePluginDefaultEndpointData *endpointData;
    REDAFastBufferPool *userDataPool;
    REDAFastBufferPool *propertyPool;
    REDAFastBufferPool *metatrafficUnicastLocatorsPool;
    REDAFastBufferPool *metatrafficMulticastLocatorsPool;
    REDAFastBufferPool *defaultUnicastLocatorsPool;
    REDAFastBufferPool *participantNamePool;
    REDAFastBufferPool *transportInfoPool;
    DDS_Long propertyListMaxLength;
    DDS_Long propertyStringMaxLength;
    DDS_Long userDataMaxLength;
    DDS_Long transportInfoListMaxLength;
    DDS_Boolean poolsEnabled;
};

struct DDS_TopicBuiltinTopicDataPool {
    PRESTypePluginDefaultEndpointData *endpointData;
    REDAFastBufferPool *topicDataPool;
    DDS_Long topicDataMaxLength;
};

/* Locators per buffer of a locator pool. */
#define DDS_BUILTIN_TOPIC_DATA_POOL_LOCATOR_COUNT 16
/* String pointers per buffer of the expression-parameter pool. */
#define DDS_BUILTIN_TOPIC_DATA_POOL_EXPRESSION_PARAMETER_COUNT 100

const char *DDS_ParticipantBuiltinTopicData_get_type_nameI(void);
const char *DDS_PublicationBuiltinTopicData_get_type_nameI(void);
const char *DDS_SubscriptionBuiltinTopicData_get_type_nameI(void);
const char *DDS_TopicBuiltinTopicData_get_type_nameI(void);

PRESTypePlugin *DDS_ParticipantBuiltinTopicDataPlugin_new(void);
PRESTypePlugin *DDS_PublicationBuiltinTopicDataPlugin_new(void);
PRESTypePlugin *DDS_SubscriptionBuiltinTopicDataPlugin_new(void);
PRESTypePlugin *DDS_TopicBuiltinTopicDataPlugin_new(void);

/* 1 for a NULL participant or a table that cannot be made; else what the registration returns. */
DDS_ReturnCode_t DDS_ParticipantBuiltinTopicData_register_typeI(DDS_DomainParticipant *participant,
                                                                const char *typeName);
DDS_ReturnCode_t DDS_PublicationBuiltinTopicData_register_typeI(DDS_DomainParticipant *participant,
                                                                const char *typeName);
DDS_ReturnCode_t DDS_SubscriptionBuiltinTopicData_register_typeI(DDS_DomainParticipant *participant,
                                                                 const char *typeName);
DDS_ReturnCode_t DDS_TopicBuiltinTopicData_register_typeI(DDS_DomainParticipant *participant, const char *typeName);

void DDS_BuiltinTopicDataPlugin_onParticipantDetached(PRESTypePluginParticipantData participantData);

PRESTypePluginEndpointData
DDS_ParticipantBuiltinTopicDataPlugin_onEndpointAttached(PRESTypePluginParticipantData participantData,
                                                         const PRESTypePluginEndpointInfo *endpointInfo,
                                                         QELBool topLevelRegistration, void *containerPluginContext);
PRESTypePluginEndpointData
DDS_PublicationBuiltinTopicDataPlugin_onEndpointAttached(PRESTypePluginParticipantData participantData,
                                                         const PRESTypePluginEndpointInfo *endpointInfo,
                                                         QELBool topLevelRegistration, void *containerPluginContext);
PRESTypePluginEndpointData
DDS_SubscriptionBuiltinTopicDataPlugin_onEndpointAttached(PRESTypePluginParticipantData participantData,
                                                          const PRESTypePluginEndpointInfo *endpointInfo,
                                                          QELBool topLevelRegistration, void *containerPluginContext);
PRESTypePluginEndpointData
DDS_TopicBuiltinTopicDataPlugin_onEndpointAttached(PRESTypePluginParticipantData participantData,
                                                   const PRESTypePluginEndpointInfo *endpointInfo,
                                                   QELBool topLevelRegistration, void *containerPluginContext);
/* NULL accepted. */
void DDS_ParticipantBuiltinTopicDataPlugin_onEndpointDetached(PRESTypePluginEndpointData poolRecord);
void DDS_PublicationBuiltinTopicDataPlugin_onEndpointDetached(PRESTypePluginEndpointData poolRecord);
void DDS_SubscriptionBuiltinTopicDataPlugin_onEndpointDetached(PRESTypePluginEndpointData poolRecord);
void DDS_TopicBuiltinTopicDataPlugin_onEndpointDetached(PRESTypePluginEndpointData poolRecord);

/* The pools from the limits already in the record; a maximal count of 0 creates none. */
DDS_Boolean DDS_ParticipantBuiltinTopicDataPlugin_initializePool(DDS_ParticipantBuiltinTopicDataPool *self,
                                                                 const REDAFastBufferPoolGrowthProperty *growth);
DDS_Boolean DDS_PublicationBuiltinTopicDataPlugin_initializePool(DDS_PublicationBuiltinTopicDataPool *self,
                                                                 const REDAFastBufferPoolGrowthProperty *growth);
DDS_Boolean DDS_SubscriptionBuiltinTopicDataPlugin_initializePool(DDS_SubscriptionBuiltinTopicDataPool *self,
                                                                  const REDAFastBufferPoolGrowthProperty *growth);
/* Deletes every pool there is; NULL and half-built records accepted. */
void DDS_ParticipantBuiltinTopicDataPlugin_finalizePool(DDS_ParticipantBuiltinTopicDataPool *self);
void DDS_PublicationBuiltinTopicDataPlugin_finalizePool(DDS_PublicationBuiltinTopicDataPool *self);
void DDS_SubscriptionBuiltinTopicDataPlugin_finalizePool(DDS_SubscriptionBuiltinTopicDataPool *self);

void *DDS_ParticipantBuiltinTopicDataPlugin_getSample(PRESTypePluginEndpointData poolRecord, void **handle);
void *DDS_PublicationBuiltinTopicDataDataPool_getSample(PRESTypePluginEndpointData poolRecord, void **handle);
void *DDS_SubscriptionBuiltinTopicDataPlugin_getSample(PRESTypePluginEndpointData poolRecord, void **handle);
void *DDS_TopicBuiltinTopicDataDataPool_getSample(PRESTypePluginEndpointData poolRecord, void **handle);
void DDS_ParticipantBuiltinTopicDataPlugin_returnSample(PRESTypePluginEndpointData poolRecord, void *sample,
                                                        void *handle);
void DDS_PublicationBuiltinTopicDataPlugin_returnSample(PRESTypePluginEndpointData poolRecord, void *sample,
                                                        void *handle);
void DDS_SubscriptionBuiltinTopicDataPlugin_returnSample(PRESTypePluginEndpointData poolRecord, void *sample,
                                                         void *handle);
void DDS_TopicBuiltinTopicDataPlugin_returnSample(PRESTypePluginEndpointData poolRecord, void *sample, void *handle);

/* Gives every pool-lent buffer of the sample back to the pool it came from. */
void DDS_ParticipantBuiltinTopicDataPlugin_returnSampleBuffersI(DDS_ParticipantBuiltinTopicData *sample,
                                                                DDS_ParticipantBuiltinTopicDataPool *pool);
void DDS_PublicationBuiltinTopicDataPlugin_returnSampleBuffersI(DDS_PublicationBuiltinTopicData *sample,
                                                                DDS_PublicationBuiltinTopicDataPool *pool);
void DDS_SubscriptionBuiltinTopicDataPlugin_returnSampleBuffersI(DDS_SubscriptionBuiltinTopicData *sample,
                                                                 DDS_SubscriptionBuiltinTopicDataPool *pool);

QELBool DDS_TopicBuiltinTopicDataPlugin_copy(PRESTypePluginEndpointData poolRecord, void *destination,
                                             const void *source);

/* The 16-octet builtin topic key of every sample, with or without the 4-octet encapsulation header. */
QELBool DDS_BuiltinTopicKeyPlugin_serializeKeyI(PRESTypePluginEndpointData endpointData, const void *key,
                                                QELCdrStream *stream, QELBool serializeEncapsulation,
                                                QELCdrEncapsulationId encapsulationId, QELBool serializeKey,
                                                void *endpointPluginQos);
QELBool DDS_BuiltinTopicKeyPlugin_deserializeKeyI(PRESTypePluginEndpointData endpointData, void *key,
                                                  QELCdrStream *stream, QELBool deserializeEncapsulation,
                                                  QELBool deserializeKey, void *endpointPluginQos);
uint32_t DDS_BuiltinTopicKeyPlugin_getSerializedKeyMaxSizeI(PRESTypePluginEndpointData endpointData,
                                                            QELBool includeEncapsulation,
                                                            QELCdrEncapsulationId encapsulationId,
                                                            uint32_t currentAlignment);

#endif
