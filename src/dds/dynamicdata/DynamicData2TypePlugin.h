#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATA2TYPEPLUGIN_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATA2TYPEPLUGIN_H

#include <stdint.h>

#include "dds/dynamicdata/DynamicData2Interpreter.h"
#include "dds/dynamicdata/DynamicDataTypeSupport.h"
#include "pres/common/TypePlugin.h"
#include "pres/common/TypePluginDefault.h"
#include "reda/InlineMemory.h"
#include "xcdr/TypePlugin.h"

struct DDS_DynamicData;
struct REDAFastBufferPool;

/* The presentation-layer table of dynamic-data samples, second generation. */
#define DDS_DYNAMIC_DATA2_TYPE_PLUGIN_KIND 0x0044594Eu
#define DDS_DYNAMIC_DATA2_TYPE_PLUGIN_VERSION 2u
#define DDS_DYNAMIC_DATA2_TYPE_PLUGIN_ENDPOINT_TYPE_NAME "@DynamicData"
/* The default pool's sample: a placeholder, never a real sample. */
#define DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE ((void *)(uintptr_t)1)
/* The handle of a sample taken straight from the reader sample pool. */
#define DDS_DYNAMIC_DATA2_READER_POOL_HANDLE ((void *)(uintptr_t)3)
/* The name under which a zero-copy transfer library registers itself. */
#define DDS_DYNAMIC_DATA2_ZERO_COPY_LIBRARY_NAME "huvametp"
/* Largest serialized size of an unbounded type. */
#define DDS_DYNAMIC_DATA2_SERIALIZED_SIZE_UNBOUNDED 0x7FFFFBFFu

/* One per type support. */
struct DDS_DynamicData2PluginSupport {
    int32_t extensibility;
    DDS_TypeCodeFactoryTypeCodeData *givenType;
    DDS_TypeCodeFactoryTypeCodeData *optimizedType;
    DDS_Boolean zeroCopy;
    uint32_t serializedMaxSizeWithHeader;
    DDS_Boolean sampleUnbounded;
    DDS_Boolean keyed;
    DDS_Boolean keyUnbounded;
    DDS_DynamicDataTypeProperty property;
    DDS_TypeCodeFactoryTypeCodeProgramsData *programs;
    DDS_Boolean nonZeroDefaults; /* DDS_DynamicData2_hasNonZeroDefaults of the optimized type */
};

/*
 * The hooks of a zero-copy transfer library: the value of its record
 * "huvametp" in the participant factory's registry. The library is outside
 * this system; only where it is called is fixed. Its participant-attached
 * hook answers the participant data the plug-in goes on with (the default
 * data it was given, or null to refuse the participant).
 */
struct DDS_DynamicData2ZeroCopyHooks {
    PRESTypePluginParticipantData (*onParticipantAttached)(PRESTypePluginDefaultParticipantData *data,
                                                           DDS_DynamicData2PluginSupport *support,
                                                           const PRESTypePluginParticipantInfo *info, QELBool top,
                                                           void *container, DDS_TypeCode *type);
    void (*onParticipantDetached)(PRESTypePluginDefaultParticipantData *data);
    QELBool (*onEndpointAttached)(PRESTypePluginDefaultParticipantData *participantData,
                                  PRESTypePluginDefaultEndpointData *endpointData,
                                  const PRESTypePluginEndpointInfo *info, QELBool top, void *container,
                                  uint32_t serializedMaxSize, int32_t zero);
    void (*onEndpointDetached)(PRESTypePluginDefaultEndpointData *endpointData);
    QELBool (*returnSample)(PRESTypePluginDefaultEndpointData *endpointData, void *values, void *handle);
};

struct DDS_DynamicData2TypePluginParticipantData {
    DDS_DynamicData2PluginSupport *support;
    const DDS_DynamicData2ZeroCopyHooks *zeroCopy;
    void *participant;
};

struct DDS_DynamicData2TypePluginEndpointData {
    DDS_DynamicData2PluginSupport *support;
    int32_t endpointKind;
    REDAFastBufferPool *readerSamplePool;
    DDS_DynamicData *temporarySample;
    REDAInlineMemoryProperty memorySettings;
    const DDS_DynamicData2ZeroCopyHooks *zeroCopy;
    DDS_Boolean keepSerialized;
    /* The interpreter's record for this endpoint: programs of the type, the accessor context. */
    QELXCdrTypePlugin interpreter;
    DDS_DynamicData2InterpreterUserData interpreterUserData;
    DDS_Boolean interpreterContextSet;
};

/* Support. */
DDS_DynamicData2PluginSupport *DDS_DynamicData2PluginSupport_new(const DDS_TypeCode *type,
                                                                 const DDS_DynamicDataTypeProperty *property);
DDS_Boolean DDS_DynamicData2PluginSupport_initialize(DDS_DynamicData2PluginSupport *self, const DDS_TypeCode *type,
                                                     const DDS_DynamicDataTypeProperty *property);
void DDS_DynamicData2PluginSupport_delete(DDS_DynamicData2PluginSupport *self);
DDS_DynamicData *DDS_DynamicData2PluginSupport_create_data(DDS_DynamicData2PluginSupport *self,
                                                           const REDAInlineMemoryProperty *memorySettings);
DDS_Boolean DDS_DynamicData2PluginSupport_initialize_data(DDS_DynamicData2PluginSupport *self, DDS_DynamicData *sample,
                                                          const REDAInlineMemoryProperty *memorySettings);

/* The table. */
PRESTypePlugin *DDS_DynamicData2TypePlugin_new(const char *endpointTypeName, DDS_DynamicData2PluginSupport *support);
QELBool DDS_DynamicDataTypePlugin_copy_sample(PRESTypePluginEndpointData endpointData, void *destination,
                                              const void *source);

/* Participants and endpoints. */
PRESTypePluginParticipantData DDS_DynamicData2TypePlugin_on_participant_attached(
    void *registrationData, const PRESTypePluginParticipantInfo *participantInfo, QELBool topLevelRegistration,
    void *containerPluginContext, DDS_TypeCode *typeCode);
void DDS_DynamicData2TypePlugin_on_participant_detached(PRESTypePluginParticipantData participantData);
PRESTypePluginEndpointData
DDS_DynamicData2TypePlugin_on_endpoint_attached(PRESTypePluginParticipantData participantData,
                                                const PRESTypePluginEndpointInfo *endpointInfo,
                                                QELBool topLevelRegistration, void *containerPluginContext);
void DDS_DynamicData2TypePlugin_on_endpoint_detached(PRESTypePluginEndpointData endpointData);

/* Samples. */
void *DDS_DynamicData2TypePlugin_create_sample(PRESTypePluginEndpointData endpointData);
QELBool DDS_DynamicData2TypePlugin_destroy_sample(PRESTypePluginEndpointData endpointData, void *sample);
void *DDS_DynamicData2TypePlugin_get_sample(PRESTypePluginEndpointData endpointData, void **handle);
void DDS_DynamicData2TypePlugin_return_sample(PRESTypePluginEndpointData endpointData, void *sample, void *handle);
/* The reader sample pool's callbacks (endpoint data as parameter). */
QELBool DDS_DynamicData2TypePlugin_create_endpoint_sample(void *poolRecord, void *endpointData);
void DDS_DynamicData2TypePlugin_finalize_endpoint_sample(void *poolRecord, void *endpointData);

/* Serialization, keys and sizes. */
QELBool DDS_DynamicData2TypePlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,
                                             QELCdrStream *stream, QELBool serializeEncapsulation,
                                             QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                             void *endpointPluginQos);
QELBool DDS_DynamicData2TypePlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample,
                                               QELBool *dropSample, QELCdrStream *stream,
                                               QELBool deserializeEncapsulation, QELBool deserializeSample,
                                               void *endpointPluginQos);
uint32_t DDS_DynamicData2TypePlugin_get_serialized_sample_max_size(PRESTypePluginEndpointData endpointData,
                                                                   QELBool includeEncapsulation,
                                                                   QELCdrEncapsulationId encapsulationId,
                                                                   uint32_t currentAlignment);
uint32_t DDS_DynamicData2TypePlugin_get_serialized_sample_min_size(PRESTypePluginEndpointData endpointData,
                                                                   QELBool includeEncapsulation,
                                                                   QELCdrEncapsulationId encapsulationId,
                                                                   uint32_t currentAlignment);
uint32_t DDS_DynamicData2TypePlugin_get_serialized_sample_size(PRESTypePluginEndpointData endpointData,
                                                               QELBool includeEncapsulation,
                                                               QELCdrEncapsulationId encapsulationId,
                                                               uint32_t currentAlignment, const void *sample);
uint32_t DDS_DynamicData2TypePlugin_get_serialized_key_max_size(PRESTypePluginEndpointData endpointData,
                                                                QELBool includeEncapsulation,
                                                                QELCdrEncapsulationId encapsulationId,
                                                                uint32_t currentAlignment);
uint32_t DDS_DynamicData2TypePlugin_get_serialized_key_max_size_for_keyhash(PRESTypePluginEndpointData endpointData,
                                                                            QELCdrEncapsulationId encapsulationId,
                                                                            uint32_t currentAlignment);
QELBool DDS_DynamicData2TypePlugin_serialize_key(PRESTypePluginEndpointData endpointData, const void *sample,
                                                 QELCdrStream *stream, QELBool serializeEncapsulation,
                                                 QELCdrEncapsulationId encapsulationId, QELBool serializeKey,
                                                 void *endpointPluginQos);
QELBool DDS_DynamicData2TypePlugin_deserialize_key_sample(PRESTypePluginEndpointData endpointData, void *sample,
                                                          QELCdrStream *stream, QELBool deserializeEncapsulation,
                                                          QELBool deserializeKey, void *endpointPluginQos);
QELBool DDS_DynamicData2TypePlugin_deserialize_key(PRESTypePluginEndpointData endpointData, void **sample,
                                                   QELBool *dropSample, QELCdrStream *stream,
                                                   QELBool deserializeEncapsulation, QELBool deserializeKey,
                                                   void *endpointPluginQos);
QELBool DDS_DynamicData2TypePlugin_instance_to_keyhash(PRESTypePluginEndpointData endpointData, MIGRtpsKeyHash *keyHash,
                                                       const void *instance, QELCdrEncapsulationId encapsulationId);
QELBool DDS_DynamicData2TypePlugin_serialized_sample_to_keyhash(PRESTypePluginEndpointData endpointData,
                                                                QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                                                QELBool streamHasEncapsulation,
                                                                void *endpointPluginQos);

/* The plug-in's own endpoint data hung on the default endpoint data. */
DDS_DynamicData2TypePluginEndpointData *DDS_DynamicData2TypePlugin_getEndpointData(PRESTypePluginEndpointData data);

#endif
