#include "dds/domain/BuiltinTypesI.h"
#include "dds/domain/BuiltinTypesPlugin.h"

/*
 * The four types' slots differ only in their prefix and their builtin index:
 * each one forwards to the shared operation, naming itself (__func__) for the
 * log. One expansion per type keeps the public names while the bodies stand
 * once.
 */

#define DDS_BUILTIN_TYPE_SAMPLE_SLOTS(NAME, INDEX)                                                                     \
    PRESTypePluginParticipantData DDS_##NAME##Plugin_on_participant_attached(                                          \
        void *registrationData, const PRESTypePluginParticipantInfo *participantInfo, QELBool topLevelRegistration,    \
        void *containerPluginContext, DDS_TypeCode *typeCode)                                                          \
    {                                                                                                                  \
        (void)registrationData;                                                                                        \
        (void)topLevelRegistration;                                                                                    \
        (void)containerPluginContext;                                                                                  \
        return DDS_BuiltinTypes_on_participant_attachedI(__func__, INDEX, participantInfo, typeCode);                  \
    }                                                                                                                  \
                                                                                                                       \
    PRESTypePluginEndpointData DDS_##NAME##Plugin_on_endpoint_attached(                                                \
        PRESTypePluginParticipantData participantData, const PRESTypePluginEndpointInfo *endpointInfo,                 \
        QELBool topLevelRegistration, void *containerPluginContext)                                                    \
    {                                                                                                                  \
        (void)topLevelRegistration;                                                                                    \
        (void)containerPluginContext;                                                                                  \
        return DDS_BuiltinTypes_on_endpoint_attachedI(__func__, INDEX, participantData, endpointInfo);                 \
    }                                                                                                                  \
                                                                                                                       \
    QELBool DDS_##NAME##Plugin_copy(PRESTypePluginEndpointData endpointData, void *destination, const void *source)    \
    {                                                                                                                  \
        return DDS_BuiltinTypes_copyI(__func__, INDEX, endpointData, destination, source);                             \
    }                                                                                                                  \
                                                                                                                       \
    QELBool DDS_##NAME##Plugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,                  \
                                         QELCdrStream *stream, QELBool serializeEncapsulation,                         \
                                         QELCdrEncapsulationId encapsulationId, QELBool serializeSample,               \
                                         void *endpointPluginQos)                                                      \
    {                                                                                                                  \
        (void)endpointPluginQos;                                                                                       \
        return DDS_BuiltinTypes_serializeI(__func__, INDEX, endpointData, sample, stream, serializeEncapsulation,      \
                                           encapsulationId, serializeSample);                                          \
    }                                                                                                                  \
                                                                                                                       \
    QELBool DDS_##NAME##Plugin_deserialize(                                                                            \
        PRESTypePluginEndpointData endpointData, void **sample, QELBool *dropSample, QELCdrStream *stream,             \
        QELBool deserializeEncapsulation, QELBool deserializeSample, void *endpointPluginQos)                          \
    {                                                                                                                  \
        (void)dropSample;                                                                                              \
        (void)endpointPluginQos;                                                                                       \
        return DDS_BuiltinTypes_deserializeI(__func__, INDEX, endpointData, sample, stream, deserializeEncapsulation,  \
                                             deserializeSample);                                                       \
    }                                                                                                                  \
                                                                                                                       \
    uint32_t DDS_##NAME##Plugin_get_serialized_sample_max_size(                                                        \
        PRESTypePluginEndpointData endpointData, QELBool includeEncapsulation, QELCdrEncapsulationId encapsulationId,  \
        uint32_t currentAlignment)                                                                                     \
    {                                                                                                                  \
        return DDS_BuiltinTypes_get_serialized_sizeI(__func__, INDEX, DDS_BUILTIN_TYPES_SIZE_MAXIMUM, endpointData,    \
                                                     includeEncapsulation, encapsulationId, currentAlignment,          \
                                                     nullptr);                                                         \
    }                                                                                                                  \
                                                                                                                       \
    uint32_t DDS_##NAME##Plugin_get_serialized_sample_min_size(                                                        \
        PRESTypePluginEndpointData endpointData, QELBool includeEncapsulation, QELCdrEncapsulationId encapsulationId,  \
        uint32_t currentAlignment)                                                                                     \
    {                                                                                                                  \
        return DDS_BuiltinTypes_get_serialized_sizeI(__func__, INDEX, DDS_BUILTIN_TYPES_SIZE_MINIMUM, endpointData,    \
                                                     includeEncapsulation, encapsulationId, currentAlignment,          \
                                                     nullptr);                                                         \
    }                                                                                                                  \
                                                                                                                       \
    uint32_t DDS_##NAME##Plugin_get_serialized_sample_size(                                                            \
        PRESTypePluginEndpointData endpointData, QELBool includeEncapsulation, QELCdrEncapsulationId encapsulationId,  \
        uint32_t currentAlignment, const void *sample)                                                                 \
    {                                                                                                                  \
        return DDS_BuiltinTypes_get_serialized_sizeI(__func__, INDEX, DDS_BUILTIN_TYPES_SIZE_EXACT, endpointData,      \
                                                     includeEncapsulation, encapsulationId, currentAlignment, sample); \
    }

#define DDS_BUILTIN_TYPE_KEY_SLOTS(NAME, INDEX)                                                                        \
    uint32_t DDS_##NAME##Plugin_get_serialized_key_max_size(                                                           \
        PRESTypePluginEndpointData endpointData, QELBool includeEncapsulation, QELCdrEncapsulationId encapsulationId,  \
        uint32_t currentAlignment)                                                                                     \
    {                                                                                                                  \
        return DDS_BuiltinTypes_get_serialized_key_max_sizeI(__func__, endpointData, includeEncapsulation,             \
                                                             encapsulationId, currentAlignment);                       \
    }                                                                                                                  \
                                                                                                                       \
    QELBool DDS_##NAME##Plugin_serialize_key(PRESTypePluginEndpointData endpointData, const void *sample,              \
                                             QELCdrStream *stream, QELBool serializeEncapsulation,                     \
                                             QELCdrEncapsulationId encapsulationId, QELBool serializeKey,              \
                                             void *endpointPluginQos)                                                  \
    {                                                                                                                  \
        (void)endpointPluginQos;                                                                                       \
        return DDS_BuiltinTypes_serialize_keyI(__func__, INDEX, endpointData, sample, stream, serializeEncapsulation,  \
                                               encapsulationId, serializeKey);                                         \
    }                                                                                                                  \
                                                                                                                       \
    QELBool DDS_##NAME##Plugin_deserialize_key(                                                                        \
        PRESTypePluginEndpointData endpointData, void **keyHolder, QELBool *dropSample, QELCdrStream *stream,          \
        QELBool deserializeEncapsulation, QELBool deserializeKey, void *endpointPluginQos)                             \
    {                                                                                                                  \
        (void)dropSample;                                                                                              \
        (void)endpointPluginQos;                                                                                       \
        return DDS_BuiltinTypes_deserialize_keyI(__func__, INDEX, endpointData, keyHolder, stream,                     \
                                                 deserializeEncapsulation, deserializeKey);                            \
    }                                                                                                                  \
                                                                                                                       \
    QELBool DDS_##NAME##Plugin_instance_to_keyhash(PRESTypePluginEndpointData endpointData, MIGRtpsKeyHash *keyHash,   \
                                                   const void *instance, QELCdrEncapsulationId encapsulationId)        \
    {                                                                                                                  \
        (void)encapsulationId;                                                                                         \
        return DDS_BuiltinTypes_instance_to_keyhashI(__func__, INDEX, endpointData, keyHash, instance);                \
    }                                                                                                                  \
                                                                                                                       \
    QELBool DDS_##NAME##Plugin_serialized_sample_to_keyhash(PRESTypePluginEndpointData endpointData,                   \
                                                            QELCdrStream *stream, MIGRtpsKeyHash *keyHash,             \
                                                            QELBool deserializeEncapsulation, void *endpointPluginQos) \
    {                                                                                                                  \
        (void)endpointPluginQos;                                                                                       \
        return DDS_BuiltinTypes_serialized_sample_to_keyhashI(__func__, INDEX, endpointData, stream, keyHash,          \
                                                              deserializeEncapsulation);                               \
    }                                                                                                                  \
                                                                                                                       \
    QELBool DDS_##NAME##Plugin_instance_to_key(PRESTypePluginEndpointData endpointData, void *keyHolder,               \
                                               const void *instance)                                                   \
    {                                                                                                                  \
        return DDS_BuiltinTypes_instance_to_keyI(__func__, INDEX, endpointData, keyHolder, instance);                  \
    }                                                                                                                  \
                                                                                                                       \
    QELBool DDS_##NAME##Plugin_key_to_instance(PRESTypePluginEndpointData endpointData, void *instance,                \
                                               const void *keyHolder)                                                  \
    {                                                                                                                  \
        return DDS_BuiltinTypes_key_to_instanceI(__func__, INDEX, endpointData, instance, keyHolder);                  \
    }

/* The key entries of a table, in the table's order; an unkeyed type leaves them empty. */
#define DDS_BUILTIN_TYPE_KEY_ENTRIES(NAME)                                                   \
    DDS_##NAME##Plugin_instance_to_keyhash, DDS_##NAME##Plugin_serialized_sample_to_keyhash, \
        DDS_##NAME##Plugin_get_serialized_key_max_size, DDS_##NAME##Plugin_instance_to_key,  \
        DDS_##NAME##Plugin_key_to_instance, DDS_##NAME##Plugin_serialize_key, DDS_##NAME##Plugin_deserialize_key
#define DDS_BUILTIN_TYPE_NO_KEY_ENTRIES(NAME) nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr

#define DDS_BUILTIN_TYPE_PLUGIN(NAME, INDEX, TYPE_NAME, KEY_ENTRIES)                                                 \
    DDS_BUILTIN_TYPE_SAMPLE_SLOTS(NAME, INDEX)                                                                       \
                                                                                                                     \
    PRESTypePlugin *DDS_##NAME##Plugin_new(void)                                                                     \
    {                                                                                                                \
        static const DDS_BuiltinTypePluginSlots kSlots = {                                                           \
            TYPE_NAME,                                                                                               \
            DDS_##NAME##Plugin_on_participant_attached,                                                              \
            DDS_##NAME##Plugin_on_endpoint_attached,                                                                 \
            DDS_##NAME##Plugin_copy,                                                                                 \
            DDS_##NAME##Plugin_serialize,                                                                            \
            DDS_##NAME##Plugin_deserialize,                                                                          \
            DDS_##NAME##Plugin_get_serialized_sample_max_size,                                                       \
            DDS_##NAME##Plugin_get_serialized_sample_min_size,                                                       \
            DDS_##NAME##Plugin_get_serialized_sample_size,                                                           \
            KEY_ENTRIES(NAME),                                                                                       \
        };                                                                                                           \
        return DDS_BuiltinTypes_new_pluginI(INDEX, &kSlots);                                                         \
    }                                                                                                                \
                                                                                                                     \
    DDS_ReturnCode_t DDS_##NAME##TypeSupport_register_type(DDS_DomainParticipant *participant, const char *typeName) \
    {                                                                                                                \
        return DDS_BuiltinTypes_register_typeI(DDS_##NAME##Plugin_new, participant, typeName);                       \
    }

DDS_BUILTIN_TYPE_PLUGIN(String, PRES_TYPEPLUGIN_BUILTIN_STRING, PRES_TYPEPLUGIN_STRING_TYPE_NAME,
                        DDS_BUILTIN_TYPE_NO_KEY_ENTRIES)
DDS_BUILTIN_TYPE_PLUGIN(Octets, PRES_TYPEPLUGIN_BUILTIN_OCTETS, PRES_TYPEPLUGIN_OCTETS_TYPE_NAME,
                        DDS_BUILTIN_TYPE_NO_KEY_ENTRIES)
DDS_BUILTIN_TYPE_KEY_SLOTS(KeyedString, PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING)
DDS_BUILTIN_TYPE_PLUGIN(KeyedString, PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING, PRES_TYPEPLUGIN_KEYED_STRING_TYPE_NAME,
                        DDS_BUILTIN_TYPE_KEY_ENTRIES)
DDS_BUILTIN_TYPE_KEY_SLOTS(KeyedOctets, PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS)
DDS_BUILTIN_TYPE_PLUGIN(KeyedOctets, PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS, PRES_TYPEPLUGIN_KEYED_OCTETS_TYPE_NAME,
                        DDS_BUILTIN_TYPE_KEY_ENTRIES)

#undef DDS_BUILTIN_TYPE_PLUGIN
#undef DDS_BUILTIN_TYPE_NO_KEY_ENTRIES
#undef DDS_BUILTIN_TYPE_KEY_ENTRIES
#undef DDS_BUILTIN_TYPE_KEY_SLOTS
#undef DDS_BUILTIN_TYPE_SAMPLE_SLOTS
