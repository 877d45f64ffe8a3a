#ifndef QEL_DDS_DOMAIN_BUILTINTYPESI_H
#define QEL_DDS_DOMAIN_BUILTINTYPESI_H

#include "dds/domain/BuiltinTypes.h"

/*
 * What the four predefined types share: each type's operations are thin
 * fronts over one implementation that takes the builtin type index
 * (PRES_TYPEPLUGIN_BUILTIN_*) and the front's own name for its log lines.
 */

/* Stores the member types into the type's static description, once. */
void DDS_BuiltinTypes_link_typecodeI(int32_t builtinIndex);
DDS_TypeCode *DDS_BuiltinTypes_get_typecodeI(int32_t builtinIndex);

/* The endpoint's size record (the user data of its default endpoint data). */
inline const DDS_BuiltinTypeSizes *DDS_BuiltinTypes_get_sizesI(PRESTypePluginEndpointData endpointData)
{
    return (const DDS_BuiltinTypeSizes *)((PRESTypePluginDefaultEndpointData *)endpointData)->userData;
}

inline bool DDS_BuiltinTypes_is_keyedI(int32_t builtinIndex)
{
    return builtinIndex == PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING || builtinIndex == PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS;
}

/* The members of a sample of any of the four types; a member the type does not have is NULL. */
struct DDS_BuiltinSampleView {
    char **key;
    char **stringValue;
    DDS_Long *length;
    DDS_Octet **octets;
};

DDS_BuiltinSampleView DDS_BuiltinTypes_viewI(int32_t builtinIndex, const void *sample);

/* Encoding (one implementation behind each type's slots). */
QELBool DDS_BuiltinTypes_serializeI(const char *method, int32_t builtinIndex, PRESTypePluginEndpointData endpointData,
                                    const void *sample, QELCdrStream *stream, QELBool serializeEncapsulation,
                                    QELCdrEncapsulationId encapsulationId, QELBool serializeSample);
QELBool DDS_BuiltinTypes_deserializeI(const char *method, int32_t builtinIndex, PRESTypePluginEndpointData endpointData,
                                      void **sample, QELCdrStream *stream, QELBool deserializeEncapsulation,
                                      QELBool deserializeSample);
/* kind: 0 maximum, 1 minimum, 2 exact (sample given). */
uint32_t DDS_BuiltinTypes_get_serialized_sizeI(const char *method, int32_t builtinIndex, int kind,
                                               PRESTypePluginEndpointData endpointData, QELBool includeEncapsulation,
                                               QELCdrEncapsulationId encapsulationId, uint32_t currentAlignment,
                                               const void *sample);
uint32_t DDS_BuiltinTypes_get_serialized_key_max_sizeI(const char *method, PRESTypePluginEndpointData endpointData,
                                                       QELBool includeEncapsulation,
                                                       QELCdrEncapsulationId encapsulationId,
                                                       uint32_t currentAlignment);
QELBool DDS_BuiltinTypes_serialize_keyI(const char *method, int32_t builtinIndex,
                                        PRESTypePluginEndpointData endpointData, const void *sample,
                                        QELCdrStream *stream, QELBool serializeEncapsulation,
                                        QELCdrEncapsulationId encapsulationId, QELBool serializeKey);
QELBool DDS_BuiltinTypes_deserialize_keyI(const char *method, int32_t builtinIndex,
                                          PRESTypePluginEndpointData endpointData, void **keyHolder,
                                          QELCdrStream *stream, QELBool deserializeEncapsulation,
                                          QELBool deserializeKey);
QELBool DDS_BuiltinTypes_instance_to_keyhashI(const char *method, int32_t builtinIndex,
                                              PRESTypePluginEndpointData endpointData, MIGRtpsKeyHash *keyHash,
                                              const void *instance);
QELBool DDS_BuiltinTypes_serialized_sample_to_keyhashI(const char *method, int32_t builtinIndex,
                                                       PRESTypePluginEndpointData endpointData, QELCdrStream *stream,
                                                       MIGRtpsKeyHash *keyHash, QELBool deserializeEncapsulation);

/* Plug-in tables, attach and detach, copy and key conversions. */
struct DDS_BuiltinTypePluginSlots {
    const char *typeName;
    PRESTypePluginOnParticipantAttachedFunction onParticipantAttached;
    PRESTypePluginOnEndpointAttachedFunction onEndpointAttached;
    PRESTypePluginCopySampleFunction copySample;
    PRESTypePluginSerializeFunction serialize;
    PRESTypePluginDeserializeFunction deserialize;
    PRESTypePluginGetSerializedSampleMaxSizeFunction getSerializedSampleMaxSize;
    PRESTypePluginGetSerializedSampleMaxSizeFunction getSerializedSampleMinSize;
    PRESTypePluginGetSerializedSampleSizeFunction getSerializedSampleSize;
    /* Keyed types only. */
    PRESTypePluginInstanceToKeyHashFunction instanceToKeyHash;
    PRESTypePluginSerializedSampleToKeyHashFunction serializedSampleToKeyHash;
    PRESTypePluginGetSerializedSampleMaxSizeFunction getSerializedKeyMaxSize;
    PRESTypePluginInstanceToKeyFunction instanceToKey;
    PRESTypePluginKeyToInstanceFunction keyToInstance;
    PRESTypePluginSerializeFunction serializeKey;
    PRESTypePluginDeserializeFunction deserializeKey;
};

PRESTypePlugin *DDS_BuiltinTypes_new_pluginI(int32_t builtinIndex, const DDS_BuiltinTypePluginSlots *slots);
PRESTypePluginParticipantData
DDS_BuiltinTypes_on_participant_attachedI(const char *method, int32_t builtinIndex,
                                          const PRESTypePluginParticipantInfo *participantInfo, DDS_TypeCode *typeCode);
PRESTypePluginEndpointData DDS_BuiltinTypes_on_endpoint_attachedI(const char *method, int32_t builtinIndex,
                                                                  PRESTypePluginParticipantData participantData,
                                                                  const PRESTypePluginEndpointInfo *endpointInfo);
QELBool DDS_BuiltinTypes_copyI(const char *method, int32_t builtinIndex, PRESTypePluginEndpointData endpointData,
                               void *destination, const void *source);
QELBool DDS_BuiltinTypes_instance_to_keyI(const char *method, int32_t builtinIndex,
                                          PRESTypePluginEndpointData endpointData, void *keyHolder,
                                          const void *instance);
QELBool DDS_BuiltinTypes_key_to_instanceI(const char *method, int32_t builtinIndex,
                                          PRESTypePluginEndpointData endpointData, void *instance,
                                          const void *keyHolder);
DDS_ReturnCode_t DDS_BuiltinTypes_register_typeI(PRESTypePlugin *(*newPlugin)(void), DDS_DomainParticipant *participant,
                                                 const char *typeName);

#define DDS_BUILTIN_TYPES_SIZE_MAXIMUM 0
#define DDS_BUILTIN_TYPES_SIZE_MINIMUM 1
#define DDS_BUILTIN_TYPES_SIZE_EXACT 2

#endif
