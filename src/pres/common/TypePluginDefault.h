#ifndef QEL_PRES_PARTICIPANT_TYPEPLUGINDEFAULT_H
#define QEL_PRES_PARTICIPANT_TYPEPLUGINDEFAULT_H

#include <stdint.h>

#include "cdr/Stream.h"
#include "osapi/Types.h"
#include "pres/common/TypePlugin.h"
#include "reda/InlineList.h"

/*
 * The per-participant and per-endpoint machinery most type plug-ins share:
 * pools of ready-made samples and keys, per-encapsulation serialization
 * buffer pools for writers, a stream and a scratch sample for MD5 key hashes,
 * and the size limits of the four predefined builtin types. Plug-ins put the
 * operations below straight into their slots. No locks: an endpoint's data
 * is used under the exclusive area that guards its endpoint.
 */
struct REDABuffer;
struct REDAFastBufferPool;

/* Indexes of the predefined builtin types. */
#define PRES_TYPEPLUGIN_BUILTIN_STRING 0
#define PRES_TYPEPLUGIN_BUILTIN_OCTETS 1
#define PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING 2
#define PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS 3
#define PRES_TYPEPLUGIN_BUILTIN_TYPE_COUNT 4

struct PRESTypePluginDefaultParticipantBuiltinTypeConfigData {
    int32_t maxSize[PRES_TYPEPLUGIN_BUILTIN_TYPE_COUNT];
    int32_t maxKeySize[PRES_TYPEPLUGIN_BUILTIN_TYPE_COUNT];
    int32_t allocSize[PRES_TYPEPLUGIN_BUILTIN_TYPE_COUNT];
    int32_t allocKeySize[PRES_TYPEPLUGIN_BUILTIN_TYPE_COUNT];
    DDS_TypeCode *typeCode; /* null at initialisation */
};

struct PRESTypePluginDefaultEndpointBuiltinTypeConfigData {
    int32_t allocSize;
    int32_t allocKeySize;
    int32_t maxSize;
    int32_t maxKeySize;
};

/* Sample assignability: what a reader accepts that its type does not know. */
struct PRESTypePluginSampleAssignabilityProperty {
    QELBool acceptUnknownEnumValue;
    QELBool acceptUnknownUnionDiscriminator;
};

/* A size transform installed for secure participants: the encoded size of a serialized size. */
typedef uint32_t (*PRESTypePluginSerializedSizeTransformFunction)(void *context, uint32_t size);

struct PRESTypePluginSerializedSizeTransform {
    void *context;
    PRESTypePluginSerializedSizeTransformFunction function;
};

struct PRESTypePluginDefaultParticipantData {
    REDAFastBufferPool *bufferPool; /* a plug-in's; deleted with the data */
    intptr_t pluginWords[3];        /* the plug-ins' own; start at -2, 0, -2 */
    void *userData;                 /* a plug-in's per-participant data (dynamic data keeps its own here) */
    void *programSet;               /* the interpreter programs a plug-in built for the participant */
    QELBool databaseHistory;        /* "dds.data_writer.history.plugin_name" is the database plug-in */
    int32_t sampleCacheInitialSize; /* the database plug-in's sample cache initial size; 32 by default */
    PRESTypePluginDefaultParticipantBuiltinTypeConfigData *builtinTypeConfigData; /* the predefined types' */
    PRESTypePluginSampleAssignabilityProperty sampleAssignability;
    PRESTypePluginSerializedSizeTransform serializedSizeTransform;
    int32_t finalWord; /* 0 */
};

/* Sample and key functions without a parameter ... */
typedef void *(*PRESTypePluginDefaultCreateSampleFunction)(void);
typedef void (*PRESTypePluginDefaultDestroySampleFunction)(void *sample);
/* ... and with one: create stores the sample through *sample; destroy gets the slot holding it. */
typedef QELBool (*PRESTypePluginDefaultCreateSampleWithParamsFunction)(void **sample, void *parameter);
typedef void (*PRESTypePluginDefaultDestroySampleWithParamsFunction)(void **sample, void *parameter);

/* The endpoint's pools; the per-encapsulation arrays have encapsulationCount elements. */
struct PRESTypePluginPool {
    int32_t encapsulationCount;
    QELCdrEncapsulationId *encapsulationIds;
    REDAFastBufferPool *samplePool; /* buffers of one sample pointer each */
    REDAFastBufferPool *nodePool;   /* for the users' lists below; emptied and deleted with the data */
    REDAInlineList nodeList[2];
    REDAFastBufferPool *keyPool; /* made on the first get_key of a keyed reader */
    PRESTypePluginEndpointInfo endpointInfo;
    REDAFastBufferPool **serializationBufferPools; /* per encapsulation, or null */
    int32_t *poolBufferMaxSizes;                   /* -1 unlimited, 0 no pool */
    int32_t *dynamicMemoryMaxSizes;                /* -1 unlimited */
    int32_t *dynamicMemoryInUse;                   /* bytes */
    int32_t *batchBufferSizes;
    PRESTypePluginDefaultCreateSampleFunction createSampleFnc;
    PRESTypePluginDefaultDestroySampleFunction destroySampleFnc;
    PRESTypePluginDefaultCreateSampleFunction createKeyFnc;
    PRESTypePluginDefaultDestroySampleFunction destroyKeyFnc;
    PRESTypePluginGetSerializedSampleSizeFunction getSerializedSampleSizeFnc;
    void *getSerializedSampleSizeParam;
    PRESTypePluginDefaultCreateSampleWithParamsFunction createSampleWithParamsFnc;
    void *createSampleParam;
    PRESTypePluginDefaultDestroySampleWithParamsFunction destroySampleWithParamsFnc;
    void *destroySampleParam;
    PRESTypePluginDefaultCreateSampleWithParamsFunction createKeyWithParamsFnc;
    void *createKeyParam;
    PRESTypePluginDefaultDestroySampleWithParamsFunction destroyKeyWithParamsFnc;
    void *destroyKeyParam;
};

/* Words of the serialization context the interpreter-based plug-ins keep; word 1 refers back to the data. */
#define PRES_TYPEPLUGIN_SERIALIZATION_CONTEXT_WORDS 11

struct PRESTypePluginDefaultEndpointData {
    PRESTypePluginPool *pool;
    QELCdrStream keyStream; /* over a heap buffer once createMD5StreamWithInfo ran; big-endian key hashes */
    void *keyHashSample;    /* a sample for key-hash work */
    uint32_t serializedKeyMaxSize;
    uint32_t serializedSampleMaxSize;
    PRESTypePluginDefaultParticipantData *participantData;
    PRESTypePluginSampleAssignabilityProperty sampleAssignability;
    QELBool forceMd5KeyHash;
    PRESTypePlugin *typePlugin;
    void *userData; /* the endpoint information's endpointUserData; plug-ins keep their own endpoint data here */
    void *serializationContext[PRES_TYPEPLUGIN_SERIALIZATION_CONTEXT_WORDS];
};

/* Participant data. */
PRESTypePluginDefaultParticipantData *
PRESTypePluginDefaultParticipantData_new(const PRESTypePluginParticipantInfo *participantInfo);
void PRESTypePluginDefaultParticipantData_delete(PRESTypePluginDefaultParticipantData *self);

/* Endpoint data. Key functions may be null; the parameterless sample pair is preferred when both are given. */
PRESTypePluginDefaultEndpointData *PRESTypePluginDefaultEndpointData_newWithSampleFunctions(
    PRESTypePluginDefaultParticipantData *participantData, const PRESTypePluginEndpointInfo *endpointInfo,
    PRESTypePluginDefaultCreateSampleFunction createSample, PRESTypePluginDefaultDestroySampleFunction destroySample,
    PRESTypePluginDefaultCreateSampleFunction createKey, PRESTypePluginDefaultDestroySampleFunction destroyKey);
PRESTypePluginDefaultEndpointData *PRESTypePluginDefaultEndpointData_newWithSampleFunctionsAndParams(
    PRESTypePluginDefaultParticipantData *participantData, const PRESTypePluginEndpointInfo *endpointInfo,
    PRESTypePluginDefaultCreateSampleWithParamsFunction createSample, void *createSampleParam,
    PRESTypePluginDefaultDestroySampleWithParamsFunction destroySample, void *destroySampleParam,
    PRESTypePluginDefaultCreateSampleWithParamsFunction createKey, void *createKeyParam,
    PRESTypePluginDefaultDestroySampleWithParamsFunction destroyKey, void *destroyKeyParam);
/* Frees everything the data owns; 0 for a null argument, else 1. Handed-out samples and buffers first. */
QELBool PRESTypePluginDefaultEndpointData_delete(PRESTypePluginDefaultEndpointData *self);

/* The key stream over a heap buffer and the key-hash sample; true at once when both sizes are 0. */
QELBool PRESTypePluginDefaultEndpointData_createMD5StreamWithInfo(PRESTypePluginDefaultEndpointData *self,
                                                                  const PRESTypePluginEndpointInfo *endpointInfo,
                                                                  uint32_t serializedKeyMaxSize,
                                                                  uint32_t serializedSampleMaxSize);
QELBool PRESTypePluginDefaultEndpointData_createMD5Stream(PRESTypePluginDefaultEndpointData *self,
                                                          uint32_t serializedKeyMaxSize,
                                                          uint32_t serializedSampleMaxSize);

/* Samples and keys: these fit the slots create_sample, destroy_sample, get_sample, return_sample, get_key, return_key. */
void *PRESTypePluginDefaultEndpointData_createSample(PRESTypePluginEndpointData endpointData);
/* Always true: the destroy functions report nothing. */
QELBool PRESTypePluginDefaultEndpointData_deleteSample(PRESTypePluginEndpointData endpointData, void *sample);
/* A pooled sample (handle: its pool buffer), or null with a null handle when none is free. */
void *PRESTypePluginDefaultEndpointData_getSample(PRESTypePluginEndpointData endpointData, void **handle);
void PRESTypePluginDefaultEndpointData_returnSample(PRESTypePluginEndpointData endpointData, void *sample,
                                                    void *handle);
void *PRESTypePluginDefaultEndpointData_getKey(PRESTypePluginEndpointData endpointData, void **handle);
void PRESTypePluginDefaultEndpointData_returnKey(PRESTypePluginEndpointData endpointData, void *key, void *handle);

/* Builtin-type sizes. */
QELBool PRESTypePluginDefaultParticipantBuiltinTypeConfigData_initialize(
    PRESTypePluginDefaultParticipantBuiltinTypeConfigData *self, const PRESTypePluginPropertyList *property,
    int32_t builtinIndex);
QELBool PRESTypePluginDefaultEndpointBuiltinTypeConfigData_initialize(
    PRESTypePluginDefaultEndpointBuiltinTypeConfigData *self,
    const PRESTypePluginDefaultParticipantBuiltinTypeConfigData *participantConfig,
    const PRESTypePluginEndpointInfo *endpointInfo, int32_t builtinIndex);

/* Reads both settings from the property list; absent ones keep the defaults (both false without defaults). */
QELBool PRESTypePluginSampleAssignabilityProperty_initialize(const PRESTypePluginSampleAssignabilityProperty *defaults,
                                                             const PRESTypePluginPropertyList *property,
                                                             PRESTypePluginSampleAssignabilityProperty *out);

/* ---- Serialization buffers of writers ---- */

/* Every buffer getBuffer hands out follows one 32-bit word: -1 pool buffer, else the heap allocation's size. */
#define PRES_TYPEPLUGIN_BUFFER_HEADER_SIZE 4
#define PRES_TYPEPLUGIN_BUFFER_FROM_POOL (-1)
/* Largest serialized size once transformed. */
#define PRES_TYPEPLUGIN_SERIALIZED_SIZE_MAX 0x7FFFFBFFu

/* The size functions are called with their parameter in place of the endpoint data. */
QELBool PRESTypePluginDefaultEndpointData_createWriterPool(
    PRESTypePluginDefaultEndpointData *self, const PRESTypePluginEndpointInfo *endpointInfo,
    PRESTypePluginGetSerializedSampleMaxSizeFunction getSerializedSampleMaxSizeFnc,
    void *getSerializedSampleMaxSizeParam, PRESTypePluginGetSerializedSampleSizeFunction getSerializedSampleSizeFnc,
    void *getSerializedSampleSizeParam);
/* buffer->length: on entry the size wanted when no sample is given. {0, null} and true when none is to be had. */
QELBool PRESTypePluginDefaultEndpointData_getBuffer(PRESTypePluginEndpointData endpointData, REDABuffer *buffer,
                                                    QELCdrEncapsulationId encapsulationId, const void *sample);
void PRESTypePluginDefaultEndpointData_returnBuffer(PRESTypePluginEndpointData endpointData, REDABuffer *buffer,
                                                    QELCdrEncapsulationId encapsulationId);
/* False for an unknown encapsulation; {0, null} when it has no pool or the pool is exhausted. */
QELBool PRESTypePluginDefaultEndpointData_getPoolBuffer(PRESTypePluginEndpointData endpointData, REDABuffer *buffer,
                                                        QELCdrEncapsulationId encapsulationId);
void PRESTypePluginDefaultEndpointData_returnPoolBuffer(PRESTypePluginEndpointData endpointData, REDABuffer *buffer,
                                                        QELCdrEncapsulationId encapsulationId);

/*
 * Buffer sizes per encapsulation of the endpoint (or the single id 1). Every
 * output may be null except poolBufferMaxSizes, which grows by 4 where positive.
 */
QELBool PRESTypePlugin_configurePreallocatedBufferSizes(
    int32_t *largestBufferSize, int32_t *bufferSizes, int32_t *batchBufferSizes, int32_t *serializedSampleMaxSizes,
    int32_t *poolBufferMaxSizes, const PRESTypePluginDefaultParticipantData *participantData,
    const PRESTypePluginEndpointInfo *endpointInfo,
    PRESTypePluginGetSerializedSampleMaxSizeFunction getSerializedSampleMaxSizeFnc,
    void *getSerializedSampleMaxSizeParam);
/* Values per encapsulation id; every output starts at -1; an absent property succeeds with *found 0. */
QELBool PRESTypePlugin_getEncapsulationPropertyValueAsInt(int32_t *values, QELBool *found, const char *name,
                                                          const PRESTypePluginPropertyList *property, int32_t count,
                                                          const QELCdrEncapsulationId *encapsulationIds);
QELBool PRESTypePlugin_tokenToEncapsulationId(QELCdrEncapsulationId *encapsulationId, const char *token);
/* The smallest pool_buffer_max_size over ids 0, 1, 6, 7 that is not -1, plus 4 when positive; -1 otherwise. */
int32_t PRESTypePlugin_getPoolBufferMaxSize(const PRESTypePluginPropertyList *property, int32_t endpointKind);

#endif
