#ifndef QEL_DDS_DOMAIN_BUILTINTYPESPLUGIN_H
#define QEL_DDS_DOMAIN_BUILTINTYPESPLUGIN_H

#include "dds/domain/BuiltinTypes.h"

/*
 * The type plug-ins of the four predefined types: the tables, what they
 * attach to participants and endpoints, and the operations in their slots.
 * Registering a type hands a fresh table to the participant, which keeps its
 * own copy.
 */

/* One for all four types; both accept NULL. */
void DDS_BuiltinTypePlugin_on_participant_detached(PRESTypePluginParticipantData participantData);
void DDS_BuiltinTypePlugin_on_endpoint_detached(PRESTypePluginEndpointData endpointData);

/* The four types under their own names, in the order String, Octets, KeyedString, KeyedOctets; the first failure stops. */
DDS_ReturnCode_t DDS_BuiltinTypes_register_typesI(DDS_DomainParticipant *participant);

/*
 * Each type's slots, under DDS_<Type>Plugin_<slot>: on_participant_attached,
 * on_endpoint_attached, copy, serialize, deserialize,
 * get_serialized_sample_max_size, get_serialized_sample_min_size and
 * get_serialized_sample_size; the keyed types add
 * get_serialized_key_max_size, serialize_key, deserialize_key,
 * instance_to_keyhash, serialized_sample_to_keyhash, instance_to_key and
 * key_to_instance.
 */
#define DDS_BUILTIN_TYPE_PLUGIN_DECLARE(NAME)                                                                         \
    PRESTypePlugin *DDS_##NAME##Plugin_new(void);                                                                     \
    DDS_ReturnCode_t DDS_##NAME##TypeSupport_register_type(DDS_DomainParticipant *participant, const char *typeName); \
    PRESTypePluginParticipantData DDS_##NAME##Plugin_on_participant_attached(                                         \
        void *registrationData, const PRESTypePluginParticipantInfo *participantInfo, QELBool topLevelRegistration,   \
        void *containerPluginContext, DDS_TypeCode *typeCode);                                                        \
    PRESTypePluginEndpointData DDS_##NAME##Plugin_on_endpoint_attached(                                               \
        PRESTypePluginParticipantData participantData, const PRESTypePluginEndpointInfo *endpointInfo,                \
        QELBool topLevelRegistration, void *containerPluginContext);                                                  \
    QELBool DDS_##NAME##Plugin_copy(PRESTypePluginEndpointData endpointData, void *destination, const void *source);  \
    QELBool DDS_##NAME##Plugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,                 \
                                         QELCdrStream *stream, QELBool serializeEncapsulation,                        \
                                         QELCdrEncapsulationId encapsulationId, QELBool serializeSample,              \
                                         void *endpointPluginQos);                                                    \
    QELBool DDS_##NAME##Plugin_deserialize(                                                                           \
        PRESTypePluginEndpointData endpointData, void **sample, QELBool *dropSample, QELCdrStream *stream,            \
        QELBool deserializeEncapsulation, QELBool deserializeSample, void *endpointPluginQos);                        \
    uint32_t DDS_##NAME##Plugin_get_serialized_sample_max_size(                                                       \
        PRESTypePluginEndpointData endpointData, QELBool includeEncapsulation, QELCdrEncapsulationId encapsulationId, \
        uint32_t currentAlignment);                                                                                   \
    uint32_t DDS_##NAME##Plugin_get_serialized_sample_min_size(                                                       \
        PRESTypePluginEndpointData endpointData, QELBool includeEncapsulation, QELCdrEncapsulationId encapsulationId, \
        uint32_t currentAlignment);                                                                                   \
    uint32_t DDS_##NAME##Plugin_get_serialized_sample_size(                                                           \
        PRESTypePluginEndpointData endpointData, QELBool includeEncapsulation, QELCdrEncapsulationId encapsulationId, \
        uint32_t currentAlignment, const void *sample);

#define DDS_BUILTIN_TYPE_KEY_SLOTS_DECLARE(NAME)                                                                      \
    uint32_t DDS_##NAME##Plugin_get_serialized_key_max_size(                                                          \
        PRESTypePluginEndpointData endpointData, QELBool includeEncapsulation, QELCdrEncapsulationId encapsulationId, \
        uint32_t currentAlignment);                                                                                   \
    QELBool DDS_##NAME##Plugin_serialize_key(PRESTypePluginEndpointData endpointData, const void *sample,             \
                                             QELCdrStream *stream, QELBool serializeEncapsulation,                    \
                                             QELCdrEncapsulationId encapsulationId, QELBool serializeKey,             \
                                             void *endpointPluginQos);                                                \
    QELBool DDS_##NAME##Plugin_deserialize_key(                                                                       \
        PRESTypePluginEndpointData endpointData, void **keyHolder, QELBool *dropSample, QELCdrStream *stream,         \
        QELBool deserializeEncapsulation, QELBool deserializeKey, void *endpointPluginQos);                           \
    QELBool DDS_##NAME##Plugin_instance_to_keyhash(PRESTypePluginEndpointData endpointData, MIGRtpsKeyHash *keyHash,  \
                                                   const void *instance, QELCdrEncapsulationId encapsulationId);      \
    QELBool DDS_##NAME##Plugin_serialized_sample_to_keyhash(                                                          \
        PRESTypePluginEndpointData endpointData, QELCdrStream *stream, MIGRtpsKeyHash *keyHash,                       \
        QELBool deserializeEncapsulation, void *endpointPluginQos);                                                   \
    QELBool DDS_##NAME##Plugin_instance_to_key(PRESTypePluginEndpointData endpointData, void *keyHolder,              \
                                               const void *instance);                                                 \
    QELBool DDS_##NAME##Plugin_key_to_instance(PRESTypePluginEndpointData endpointData, void *instance,               \
                                               const void *keyHolder);

/* "DDS::String" */
DDS_BUILTIN_TYPE_PLUGIN_DECLARE(String)
/* "DDS::Octets" */
DDS_BUILTIN_TYPE_PLUGIN_DECLARE(Octets)
/* "DDS::KeyedString" */
DDS_BUILTIN_TYPE_PLUGIN_DECLARE(KeyedString)
DDS_BUILTIN_TYPE_KEY_SLOTS_DECLARE(KeyedString)
/* "DDS::KeyedOctets" */
DDS_BUILTIN_TYPE_PLUGIN_DECLARE(KeyedOctets)
DDS_BUILTIN_TYPE_KEY_SLOTS_DECLARE(KeyedOctets)

#undef DDS_BUILTIN_TYPE_KEY_SLOTS_DECLARE
#undef DDS_BUILTIN_TYPE_PLUGIN_DECLARE

#endif
