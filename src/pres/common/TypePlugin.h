#ifndef QEL_PRES_PARTICIPANT_TYPEPLUGIN_H
#define QEL_PRES_PARTICIPANT_TYPEPLUGIN_H

#include <stddef.h>
#include <stdint.h>

#include "cdr/KeyHash.h"
#include "cdr/Stream.h"
#include "osapi/Types.h"

/*
 * The table of per-type operations and type facts through which the
 * presentation layer, the reader queues, the writer-history driver and the
 * protocol services handle samples of a type they know nothing about. The
 * participant keeps a byte copy of the record, so no slot may rely on the
 * record's own address (except through selfReference). Allocate it zero-filled
 * ("struct PRESTypePlugin") before setting its slots: registrations are
 * compared bytewise. Slots left null are not called.
 */
struct DDS_TypeCode;
struct REDABuffer;
struct PRESTypePlugin;

typedef void *PRESTypePluginParticipantData;
typedef void *PRESTypePluginEndpointData;

/* The property list handed to type plug-ins: {count, entries of {name, value, propagate}}. */
struct PRESTypePluginProperty {
    const char *name;
    const char *value;
    QELBool propagate;
};

struct PRESTypePluginPropertyList {
    int32_t count;
    const PRESTypePluginProperty *entries;
};

/* What on_participant_attached receives. */
struct PRESTypePluginParticipantInfo {
    PRESTypePluginPropertyList property;
    void *participantWord;
    void *participantUserObject;
};

/* Endpoint kinds of the endpoint information. */
#define PRES_TYPEPLUGIN_ENDPOINT_READER 1
#define PRES_TYPEPLUGIN_ENDPOINT_WRITER 2

/* One entry of the endpoint's encapsulation list: 16 bytes beginning with the id. */
struct PRESTypePluginEncapsulationInfo {
    QELCdrEncapsulationId encapsulationId;
    uint16_t reserved1;
    uint32_t reserved2[3];
};

/* What on_endpoint_attached receives (28 words). */
struct PRESTypePluginEndpointInfo {
    int32_t endpointKind;   /* 1 reader, 2 writer */
    unsigned char guid[16]; /* network order */
    int32_t guidLength;     /* always 16 */
    int32_t reservedOne;    /* always 1 */
    int32_t initialSampleCount;
    int32_t maxSampleCount; /* -1 unlimited */
    QELBool keyed;          /* the topic's instances have keys */
    int32_t initialInstanceCount;
    int32_t maxInstanceCount;
    QELBool batchingEnabled;
    QELBool enforceMaxDataBytes; /* "dds.data_writer.history.memory_manager.batch.enforce_max_data_bytes" */
    int32_t maxSamplesPerBatch;
    int32_t maxDataBytesPerBatch; /* -1 unlimited */
    int32_t initialBatchCount;
    int32_t maxBatchCount;
    QELBool forceMd5KeyHash; /* "dds.type_plugin.force_md5_keyhash", or required by security */
    PRESTypePluginPropertyList property;
    void *endpointUserData; /* kept by the default endpoint data as its user data */
    int32_t encapsulationCount;
    const PRESTypePluginEncapsulationInfo *encapsulations;
    PRESTypePlugin *typePlugin;
    void *participantUserObject;
    int32_t reservedZero;
    QELBool serializedSizeTransform; /* sizes pass through the participant data's transform (security) */
};

/* Key kinds of get_key_kind. */
#define PRES_TYPEPLUGIN_NO_KEY 0
#define PRES_TYPEPLUGIN_USER_KEY 1
#define PRES_TYPEPLUGIN_GET_KEY 2

/* Plug-in kinds. */
#define PRES_TYPEPLUGIN_KIND_BUILTIN 0x561234u
#define PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA2 0x44594Eu
#define PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA1 0x982467u
#define PRES_TYPEPLUGIN_KIND_SERIALIZED 0x4644u
#define PRES_TYPEPLUGIN_KIND_INHERITANCE_FILTERED 0x432B2Bu
#define PRES_TYPEPLUGIN_KIND_ALL_FILTERED 0x341D1Du
#define PRES_TYPEPLUGIN_VERSION 2u

/* Slot signatures, in slot order. */
typedef PRESTypePluginParticipantData (*PRESTypePluginOnParticipantAttachedFunction)(
    void *registrationData, const PRESTypePluginParticipantInfo *participantInfo, QELBool topLevelRegistration,
    void *containerPluginContext, DDS_TypeCode *typeCode);
typedef void (*PRESTypePluginOnParticipantDetachedFunction)(PRESTypePluginParticipantData participantData);
typedef PRESTypePluginEndpointData (*PRESTypePluginOnEndpointAttachedFunction)(
    PRESTypePluginParticipantData participantData, const PRESTypePluginEndpointInfo *endpointInfo,
    QELBool topLevelRegistration, void *containerPluginContext);
typedef void (*PRESTypePluginOnEndpointDetachedFunction)(PRESTypePluginEndpointData endpointData);
typedef QELBool (*PRESTypePluginCopySampleFunction)(PRESTypePluginEndpointData endpointData, void *destination,
                                                    const void *source);
typedef void *(*PRESTypePluginCreateSampleFunction)(PRESTypePluginEndpointData endpointData);
typedef QELBool (*PRESTypePluginDestroySampleFunction)(PRESTypePluginEndpointData endpointData, void *sample);
typedef QELBool (*PRESTypePluginInstanceToKeyHashFunction)(PRESTypePluginEndpointData endpointData,
                                                           MIGRtpsKeyHash *keyHash, const void *instance,
                                                           QELCdrEncapsulationId encapsulationId);
typedef QELBool (*PRESTypePluginSerializedSampleToKeyHashFunction)(PRESTypePluginEndpointData endpointData,
                                                                   QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                                                   QELBool streamHasEncapsulation,
                                                                   void *endpointPluginQos);
typedef QELBool (*PRESTypePluginSerializeFunction)(PRESTypePluginEndpointData endpointData, const void *sample,
                                                   QELCdrStream *stream, QELBool serializeEncapsulation,
                                                   QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                                   void *endpointPluginQos);
typedef QELBool (*PRESTypePluginDeserializeFunction)(PRESTypePluginEndpointData endpointData, void **sample,
                                                     QELBool *dropSample, QELCdrStream *stream,
                                                     QELBool deserializeEncapsulation, QELBool deserializeSample,
                                                     void *endpointPluginQos);
typedef void *(*PRESTypePluginGetSampleFunction)(PRESTypePluginEndpointData endpointData, void **handle);
typedef void (*PRESTypePluginReturnSampleFunction)(PRESTypePluginEndpointData endpointData, void *sample, void *handle);
typedef uint32_t (*PRESTypePluginGetSerializedSampleMaxSizeFunction)(PRESTypePluginEndpointData endpointData,
                                                                     QELBool includeEncapsulation,
                                                                     QELCdrEncapsulationId encapsulationId,
                                                                     uint32_t currentAlignment);
typedef uint32_t (*PRESTypePluginGetSerializedSampleSizeFunction)(PRESTypePluginEndpointData endpointData,
                                                                  QELBool includeEncapsulation,
                                                                  QELCdrEncapsulationId encapsulationId,
                                                                  uint32_t currentAlignment, const void *sample);
typedef int32_t (*PRESTypePluginGetKeyKindFunction)(void);
typedef void *(*PRESTypePluginGetKeyFunction)(PRESTypePluginEndpointData endpointData, void **handle);
typedef void (*PRESTypePluginReturnKeyFunction)(PRESTypePluginEndpointData endpointData, void *key, void *handle);
typedef QELBool (*PRESTypePluginInstanceToKeyFunction)(PRESTypePluginEndpointData endpointData, void *key,
                                                       const void *instance);
typedef QELBool (*PRESTypePluginKeyToInstanceFunction)(PRESTypePluginEndpointData endpointData, void *instance,
                                                       const void *key);
typedef QELBool (*PRESTypePluginDeserializeKeySampleFunction)(PRESTypePluginEndpointData endpointData, void *sample,
                                                              QELCdrStream *stream, QELBool deserializeEncapsulation,
                                                              QELBool deserializeKey, void *endpointPluginQos);
typedef QELBool (*PRESTypePluginGetBufferFunction)(PRESTypePluginEndpointData endpointData, REDABuffer *buffer,
                                                   QELCdrEncapsulationId encapsulationId, const void *sample);
typedef void (*PRESTypePluginReturnBufferFunction)(PRESTypePluginEndpointData endpointData, REDABuffer *buffer,
                                                   QELCdrEncapsulationId encapsulationId);
typedef QELBool (*PRESTypePluginGetBufferWithParamsFunction)(PRESTypePluginEndpointData endpointData,
                                                             REDABuffer *buffer, QELCdrEncapsulationId encapsulationId,
                                                             const void *sample, void *parameter);
typedef void (*PRESTypePluginReturnBufferWithParamsFunction)(PRESTypePluginEndpointData endpointData,
                                                             REDABuffer *buffer, QELCdrEncapsulationId encapsulationId,
                                                             void *parameter);
/* Clean-up of a sample before it is deserialized again (sample, 1). */
typedef QELBool (*PRESTypePluginFinalizeSampleFunction)(void *sample, QELBool deletePointers);
/* Told when the writer history drops a sample. */
typedef void (*PRESTypePluginOnSampleRemovedFunction)(PRESTypePluginEndpointData endpointData, void *removedSample);
/* A slot no operation of this system calls. */
typedef void (*PRESTypePluginReservedFunction)(void);

struct PRESTypePlugin {
    /* 1 */ PRESTypePluginOnParticipantAttachedFunction on_participant_attached;
    /* 2 */ PRESTypePluginOnParticipantDetachedFunction on_participant_detached;
    /* 3 */ PRESTypePluginOnEndpointAttachedFunction on_endpoint_attached;
    /* 4 */ PRESTypePluginOnEndpointDetachedFunction on_endpoint_detached;
    /* 5 */ PRESTypePluginCopySampleFunction copy_sample;
    /* 6 */ PRESTypePluginCreateSampleFunction create_sample;
    /* 7 */ PRESTypePluginDestroySampleFunction destroy_sample;
    /* 8 */ PRESTypePluginReservedFunction unused8;
    /* 9 */ PRESTypePluginInstanceToKeyHashFunction instance_to_keyhash;
    /* 10 */ PRESTypePluginSerializedSampleToKeyHashFunction serialized_sample_to_keyhash;
    /* 11 */ PRESTypePluginSerializeFunction serialize;
    /* 12 */ PRESTypePluginDeserializeFunction deserialize;
    /* 13 */ PRESTypePluginGetSampleFunction get_sample;
    /* 14 */ PRESTypePluginReturnSampleFunction return_sample;
    /* 15 */ PRESTypePluginGetSerializedSampleMaxSizeFunction get_serialized_sample_max_size;
    /* 16 */ PRESTypePluginGetSerializedSampleMaxSizeFunction get_serialized_sample_min_size;
    /* 17 */ PRESTypePluginGetSerializedSampleSizeFunction get_serialized_sample_size;
    /* 18 */ PRESTypePluginReservedFunction unused18;
    /* 19 */ PRESTypePluginGetKeyKindFunction get_key_kind;
    /* 20 */ PRESTypePluginGetKeyFunction get_key;
    /* 21 */ PRESTypePluginReturnKeyFunction return_key;
    /* 22 */ PRESTypePluginGetSerializedSampleMaxSizeFunction get_serialized_key_max_size;
    /* 23 */ PRESTypePluginInstanceToKeyFunction instance_to_key;
    /* 24 */ PRESTypePluginKeyToInstanceFunction key_to_instance;
    /* 25 */ PRESTypePluginSerializeFunction serialize_key;
    /* 26 */ PRESTypePluginDeserializeFunction deserialize_key;
    /* 27 */ PRESTypePluginDeserializeKeySampleFunction deserialize_key_sample;
    /* 28 */ PRESTypePluginReservedFunction reserved28;
    /* 29 */ DDS_TypeCode *typeCode; /* null for types that carry none */
    /* 30 */ void *dynamicType;      /* second-generation dynamic data: used in place of the type code */
    /* 31 */ void *reserved31;       /* ignored when registrations are compared */
    /* 32 */ uint32_t kind;          /* PRES_TYPEPLUGIN_KIND_* */
    /* 33 */ uint32_t version;       /* PRES_TYPEPLUGIN_VERSION */
    /* 34 */ PRESTypePluginGetBufferFunction get_buffer;
    /* 35 */ PRESTypePluginGetBufferWithParamsFunction get_buffer_with_params;
    /* 36 */ PRESTypePluginReturnBufferFunction return_buffer;
    /* 37 */ PRESTypePluginReturnBufferWithParamsFunction return_buffer_with_params;
    /* 38 */ PRESTypePluginFinalizeSampleFunction finalize_sample;
    /* 39 */ PRESTypePluginOnSampleRemovedFunction on_sample_removed;
    /* 40 */ PRESTypePluginReservedFunction reserved40;
    /* 41 */ PRESTypePluginReservedFunction reserved41;
    /* 42 */ PRESTypePluginReservedFunction reserved42;
    /* 43 */ const char *endpointTypeName;
    /* 44 */ void *reserved44;
    /* 45 */ PRESTypePlugin *selfReference; /* ignored when registrations are compared */
    /* 46 */ uint32_t dynamicDataOption;
};

/* Type names of the four predefined types (the builtin-type table's rows). */
#define PRES_TYPEPLUGIN_STRING_TYPE_NAME "DDS::String"
#define PRES_TYPEPLUGIN_OCTETS_TYPE_NAME "DDS::Octets"
#define PRES_TYPEPLUGIN_KEYED_STRING_TYPE_NAME "DDS::KeyedString"
#define PRES_TYPEPLUGIN_KEYED_OCTETS_TYPE_NAME "DDS::KeyedOctets"

const char *PRESTypePlugin_getEndpointTypeName(const PRESTypePlugin *self);
/* Copies every word of the record. */
void PRESTypePlugin_copy(PRESTypePlugin *destination, const PRESTypePlugin *source);
/* True when the endpoint type name is one of the four predefined type names, ignoring case. */
QELBool PRESTypePlugin_isBuiltinType(const PRESTypePlugin *self);
/* The value of the first entry named exactly name, or null. */
const char *PRESTypePlugin_getPropertyValue(const PRESTypePluginPropertyList *property, const char *name);
/*
 * -1: absent (value unchanged); 0: read ("true", "yes", "1" give 1; "false",
 * "no", "0" give 0; ignoring case); 1: any other text (value unchanged).
 */
int PRESTypePlugin_getBooleanPropertyValue(QELBool *value, const PRESTypePluginPropertyList *property,
                                           const char *name);

#endif
