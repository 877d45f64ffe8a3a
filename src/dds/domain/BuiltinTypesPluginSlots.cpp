#include "dds/domain/BuiltinTypesI.h"
#include "dds/domain/BuiltinTypesPlugin.h"

PRESTypePluginParticipantData
DDS_StringPlugin_on_participant_attached(void *registrationData, const PRESTypePluginParticipantInfo *participantInfo,
                                         QELBool topLevelRegistration, void *containerPluginContext,
                                         DDS_TypeCode *typeCode)
{
    (void)registrationData;
    (void)topLevelRegistration;
    (void)containerPluginContext;
    return DDS_BuiltinTypes_on_participant_attachedI(__func__, PRES_TYPEPLUGIN_BUILTIN_STRING, participantInfo,
                                                     typeCode);
}

PRESTypePluginEndpointData DDS_StringPlugin_on_endpoint_attached(PRESTypePluginParticipantData participantData,
                                                                 const PRESTypePluginEndpointInfo *endpointInfo,
                                                                 QELBool topLevelRegistration,
                                                                 void *containerPluginContext)
{
    (void)topLevelRegistration;
    (void)containerPluginContext;
    return DDS_BuiltinTypes_on_endpoint_attachedI(__func__, PRES_TYPEPLUGIN_BUILTIN_STRING, participantData,
                                                  endpointInfo);
}

QELBool DDS_StringPlugin_copy(PRESTypePluginEndpointData endpointData, void *destination, const void *source)
{
    return DDS_BuiltinTypes_copyI(__func__, PRES_TYPEPLUGIN_BUILTIN_STRING, endpointData, destination, source);
}

QELBool DDS_StringPlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample, QELCdrStream *stream,
                                   QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                   QELBool serializeSample, void *endpointPluginQos)
{
    (void)endpointPluginQos;
    return DDS_BuiltinTypes_serializeI(__func__, PRES_TYPEPLUGIN_BUILTIN_STRING, endpointData, sample, stream,
                                       serializeEncapsulation, encapsulationId, serializeSample);
}

QELBool DDS_StringPlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample, QELBool *dropSample,
                                     QELCdrStream *stream, QELBool deserializeEncapsulation, QELBool deserializeSample,
                                     void *endpointPluginQos)
{
    (void)dropSample;
    (void)endpointPluginQos;
    return DDS_BuiltinTypes_deserializeI(__func__, PRES_TYPEPLUGIN_BUILTIN_STRING, endpointData, sample, stream,
                                         deserializeEncapsulation, deserializeSample);
}

uint32_t DDS_StringPlugin_get_serialized_sample_max_size(PRESTypePluginEndpointData endpointData,
                                                         QELBool includeEncapsulation,
                                                         QELCdrEncapsulationId encapsulationId,
                                                         uint32_t currentAlignment)
{
    return DDS_BuiltinTypes_get_serialized_sizeI(__func__, PRES_TYPEPLUGIN_BUILTIN_STRING,
                                                 DDS_BUILTIN_TYPES_SIZE_MAXIMUM, endpointData, includeEncapsulation,
                                                 encapsulationId, currentAlignment, nullptr);
}

uint32_t DDS_StringPlugin_get_serialized_sample_min_size(PRESTypePluginEndpointData endpointData,
                                                         QELBool includeEncapsulation,
                                                         QELCdrEncapsulationId encapsulationId,
                                                         uint32_t currentAlignment)
{
    return DDS_BuiltinTypes_get_serialized_sizeI(__func__, PRES_TYPEPLUGIN_BUILTIN_STRING,
                                                 DDS_BUILTIN_TYPES_SIZE_MINIMUM, endpointData, includeEncapsulation,
                                                 encapsulationId, currentAlignment, nullptr);
}

uint32_t DDS_StringPlugin_get_serialized_sample_size(PRESTypePluginEndpointData endpointData,
                                                     QELBool includeEncapsulation,
                                                     QELCdrEncapsulationId encapsulationId, uint32_t currentAlignment,
                                                     const void *sample)
{
    return DDS_BuiltinTypes_get_serialized_sizeI(__func__, PRES_TYPEPLUGIN_BUILTIN_STRING, DDS_BUILTIN_TYPES_SIZE_EXACT,
                                                 endpointData, includeEncapsulation, encapsulationId, currentAlignment,
                                                 sample);
}

PRESTypePlugin *DDS_StringPlugin_new(void)
{
    static const DDS_BuiltinTypePluginSlots kSlots = {
        PRES_TYPEPLUGIN_STRING_TYPE_NAME,
        DDS_StringPlugin_on_participant_attached,
        DDS_StringPlugin_on_endpoint_attached,
        DDS_StringPlugin_copy,
        DDS_StringPlugin_serialize,
        DDS_StringPlugin_deserialize,
        DDS_StringPlugin_get_serialized_sample_max_size,
        DDS_StringPlugin_get_serialized_sample_min_size,
        DDS_StringPlugin_get_serialized_sample_size,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return DDS_BuiltinTypes_new_pluginI(PRES_TYPEPLUGIN_BUILTIN_STRING, &kSlots);
}

DDS_ReturnCode_t DDS_StringTypeSupport_register_type(DDS_DomainParticipant *participant, const char *typeName)
{
    return DDS_BuiltinTypes_register_typeI(DDS_StringPlugin_new, participant, typeName);
}

PRESTypePluginParticipantData
DDS_OctetsPlugin_on_participant_attached(void *registrationData, const PRESTypePluginParticipantInfo *participantInfo,
                                         QELBool topLevelRegistration, void *containerPluginContext,
                                         DDS_TypeCode *typeCode)
{
    (void)registrationData;
    (void)topLevelRegistration;
    (void)containerPluginContext;
    return DDS_BuiltinTypes_on_participant_attachedI(__func__, PRES_TYPEPLUGIN_BUILTIN_OCTETS, participantInfo,
                                                     typeCode);
}

PRESTypePluginEndpointData DDS_OctetsPlugin_on_endpoint_attached(PRESTypePluginParticipantData participantData,
                                                                 const PRESTypePluginEndpointInfo *endpointInfo,
                                                                 QELBool topLevelRegistration,
                                                                 void *containerPluginContext)
{
    (void)topLevelRegistration;
    (void)containerPluginContext;
    return DDS_BuiltinTypes_on_endpoint_attachedI(__func__, PRES_TYPEPLUGIN_BUILTIN_OCTETS, participantData,
                                                  endpointInfo);
}

QELBool DDS_OctetsPlugin_copy(PRESTypePluginEndpointData endpointData, void *destination, const void *source)
{
    return DDS_BuiltinTypes_copyI(__func__, PRES_TYPEPLUGIN_BUILTIN_OCTETS, endpointData, destination, source);
}

QELBool DDS_OctetsPlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample, QELCdrStream *stream,
                                   QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                   QELBool serializeSample, void *endpointPluginQos)
{
    (void)endpointPluginQos;
    return DDS_BuiltinTypes_serializeI(__func__, PRES_TYPEPLUGIN_BUILTIN_OCTETS, endpointData, sample, stream,
                                       serializeEncapsulation, encapsulationId, serializeSample);
}

QELBool DDS_OctetsPlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample, QELBool *dropSample,
                                     QELCdrStream *stream, QELBool deserializeEncapsulation, QELBool deserializeSample,
                                     void *endpointPluginQos)
{
    (void)dropSample;
    (void)endpointPluginQos;
    return DDS_BuiltinTypes_deserializeI(__func__, PRES_TYPEPLUGIN_BUILTIN_OCTETS, endpointData, sample, stream,
                                         deserializeEncapsulation, deserializeSample);
}

uint32_t DDS_OctetsPlugin_get_serialized_sample_max_size(PRESTypePluginEndpointData endpointData,
                                                         QELBool includeEncapsulation,
                                                         QELCdrEncapsulationId encapsulationId,
                                                         uint32_t currentAlignment)
{
    return DDS_BuiltinTypes_get_serialized_sizeI(__func__, PRES_TYPEPLUGIN_BUILTIN_OCTETS,
                                                 DDS_BUILTIN_TYPES_SIZE_MAXIMUM, endpointData, includeEncapsulation,
                                                 encapsulationId, currentAlignment, nullptr);
}

uint32_t DDS_OctetsPlugin_get_serialized_sample_min_size(PRESTypePluginEndpointData endpointData,
                                                         QELBool includeEncapsulation,
                                                         QELCdrEncapsulationId encapsulationId,
                                                         uint32_t currentAlignment)
{
    return DDS_BuiltinTypes_get_serialized_sizeI(__func__, PRES_TYPEPLUGIN_BUILTIN_OCTETS,
                                                 DDS_BUILTIN_TYPES_SIZE_MINIMUM, endpointData, includeEncapsulation,
                                                 encapsulationId, currentAlignment, nullptr);
}

uint32_t DDS_OctetsPlugin_get_serialized_sample_size(PRESTypePluginEndpointData endpointData,
                                                     QELBool includeEncapsulation,
                                                     QELCdrEncapsulationId encapsulationId, uint32_t currentAlignment,
                                                     const void *sample)
{
    return DDS_BuiltinTypes_get_serialized_sizeI(__func__, PRES_TYPEPLUGIN_BUILTIN_OCTETS, DDS_BUILTIN_TYPES_SIZE_EXACT,
                                                 endpointData, includeEncapsulation, encapsulationId, currentAlignment,
                                                 sample);
}

PRESTypePlugin *DDS_OctetsPlugin_new(void)
{
    static const DDS_BuiltinTypePluginSlots kSlots = {
        PRES_TYPEPLUGIN_OCTETS_TYPE_NAME,
        DDS_OctetsPlugin_on_participant_attached,
        DDS_OctetsPlugin_on_endpoint_attached,
        DDS_OctetsPlugin_copy,
        DDS_OctetsPlugin_serialize,
        DDS_OctetsPlugin_deserialize,
        DDS_OctetsPlugin_get_serialized_sample_max_size,
        DDS_OctetsPlugin_get_serialized_sample_min_size,
        DDS_OctetsPlugin_get_serialized_sample_size,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return DDS_BuiltinTypes_new_pluginI(PRES_TYPEPLUGIN_BUILTIN_OCTETS, &kSlots);
}

DDS_ReturnCode_t DDS_OctetsTypeSupport_register_type(DDS_DomainParticipant *participant, const char *typeName)
{
    return DDS_BuiltinTypes_register_typeI(DDS_OctetsPlugin_new, participant, typeName);
}

PRESTypePluginParticipantData DDS_KeyedStringPlugin_on_participant_attached(
    void *registrationData, const PRESTypePluginParticipantInfo *participantInfo, QELBool topLevelRegistration,
    void *containerPluginContext, DDS_TypeCode *typeCode)
{
    (void)registrationData;
    (void)topLevelRegistration;
    (void)containerPluginContext;
    return DDS_BuiltinTypes_on_participant_attachedI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING, participantInfo,
                                                     typeCode);
}

PRESTypePluginEndpointData DDS_KeyedStringPlugin_on_endpoint_attached(PRESTypePluginParticipantData participantData,
                                                                      const PRESTypePluginEndpointInfo *endpointInfo,
                                                                      QELBool topLevelRegistration,
                                                                      void *containerPluginContext)
{
    (void)topLevelRegistration;
    (void)containerPluginContext;
    return DDS_BuiltinTypes_on_endpoint_attachedI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING, participantData,
                                                  endpointInfo);
}

QELBool DDS_KeyedStringPlugin_copy(PRESTypePluginEndpointData endpointData, void *destination, const void *source)
{
    return DDS_BuiltinTypes_copyI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING, endpointData, destination, source);
}

QELBool DDS_KeyedStringPlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,
                                        QELCdrStream *stream, QELBool serializeEncapsulation,
                                        QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                        void *endpointPluginQos)
{
    (void)endpointPluginQos;
    return DDS_BuiltinTypes_serializeI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING, endpointData, sample, stream,
                                       serializeEncapsulation, encapsulationId, serializeSample);
}

QELBool DDS_KeyedStringPlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample, QELBool *dropSample,
                                          QELCdrStream *stream, QELBool deserializeEncapsulation,
                                          QELBool deserializeSample, void *endpointPluginQos)
{
    (void)dropSample;
    (void)endpointPluginQos;
    return DDS_BuiltinTypes_deserializeI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING, endpointData, sample, stream,
                                         deserializeEncapsulation, deserializeSample);
}

uint32_t DDS_KeyedStringPlugin_get_serialized_sample_max_size(PRESTypePluginEndpointData endpointData,
                                                              QELBool includeEncapsulation,
                                                              QELCdrEncapsulationId encapsulationId,
                                                              uint32_t currentAlignment)
{
    return DDS_BuiltinTypes_get_serialized_sizeI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING,
                                                 DDS_BUILTIN_TYPES_SIZE_MAXIMUM, endpointData, includeEncapsulation,
                                                 encapsulationId, currentAlignment, nullptr);
}

uint32_t DDS_KeyedStringPlugin_get_serialized_sample_min_size(PRESTypePluginEndpointData endpointData,
                                                              QELBool includeEncapsulation,
                                                              QELCdrEncapsulationId encapsulationId,
                                                              uint32_t currentAlignment)
{
    return DDS_BuiltinTypes_get_serialized_sizeI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING,
                                                 DDS_BUILTIN_TYPES_SIZE_MINIMUM, endpointData, includeEncapsulation,
                                                 encapsulationId, currentAlignment, nullptr);
}

uint32_t DDS_KeyedStringPlugin_get_serialized_sample_size(PRESTypePluginEndpointData endpointData,
                                                          QELBool includeEncapsulation,
                                                          QELCdrEncapsulationId encapsulationId,
                                                          uint32_t currentAlignment, const void *sample)
{
    return DDS_BuiltinTypes_get_serialized_sizeI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING,
                                                 DDS_BUILTIN_TYPES_SIZE_EXACT, endpointData, includeEncapsulation,
                                                 encapsulationId, currentAlignment, sample);
}

uint32_t DDS_KeyedStringPlugin_get_serialized_key_max_size(PRESTypePluginEndpointData endpointData,
                                                           QELBool includeEncapsulation,
                                                           QELCdrEncapsulationId encapsulationId,
                                                           uint32_t currentAlignment)
{
    return DDS_BuiltinTypes_get_serialized_key_max_sizeI(__func__, endpointData, includeEncapsulation, encapsulationId,
                                                         currentAlignment);
}

QELBool DDS_KeyedStringPlugin_serialize_key(PRESTypePluginEndpointData endpointData, const void *sample,
                                            QELCdrStream *stream, QELBool serializeEncapsulation,
                                            QELCdrEncapsulationId encapsulationId, QELBool serializeKey,
                                            void *endpointPluginQos)
{
    (void)endpointPluginQos;
    return DDS_BuiltinTypes_serialize_keyI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING, endpointData, sample, stream,
                                           serializeEncapsulation, encapsulationId, serializeKey);
}

QELBool DDS_KeyedStringPlugin_deserialize_key(PRESTypePluginEndpointData endpointData, void **keyHolder,
                                              QELBool *dropSample, QELCdrStream *stream,
                                              QELBool deserializeEncapsulation, QELBool deserializeKey,
                                              void *endpointPluginQos)
{
    (void)dropSample;
    (void)endpointPluginQos;
    return DDS_BuiltinTypes_deserialize_keyI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING, endpointData, keyHolder,
                                             stream, deserializeEncapsulation, deserializeKey);
}

QELBool DDS_KeyedStringPlugin_instance_to_keyhash(PRESTypePluginEndpointData endpointData, MIGRtpsKeyHash *keyHash,
                                                  const void *instance, QELCdrEncapsulationId encapsulationId)
{
    (void)encapsulationId;
    return DDS_BuiltinTypes_instance_to_keyhashI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING, endpointData, keyHash,
                                                 instance);
}

QELBool DDS_KeyedStringPlugin_serialized_sample_to_keyhash(PRESTypePluginEndpointData endpointData,
                                                           QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                                           QELBool deserializeEncapsulation, void *endpointPluginQos)
{
    (void)endpointPluginQos;
    return DDS_BuiltinTypes_serialized_sample_to_keyhashI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING, endpointData,
                                                          stream, keyHash, deserializeEncapsulation);
}

QELBool DDS_KeyedStringPlugin_instance_to_key(PRESTypePluginEndpointData endpointData, void *keyHolder,
                                              const void *instance)
{
    return DDS_BuiltinTypes_instance_to_keyI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING, endpointData, keyHolder,
                                             instance);
}

QELBool DDS_KeyedStringPlugin_key_to_instance(PRESTypePluginEndpointData endpointData, void *instance,
                                              const void *keyHolder)
{
    return DDS_BuiltinTypes_key_to_instanceI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING, endpointData, instance,
                                             keyHolder);
}

PRESTypePlugin *DDS_KeyedStringPlugin_new(void)
{
    static const DDS_BuiltinTypePluginSlots kSlots = {
        PRES_TYPEPLUGIN_KEYED_STRING_TYPE_NAME,
        DDS_KeyedStringPlugin_on_participant_attached,
        DDS_KeyedStringPlugin_on_endpoint_attached,
        DDS_KeyedStringPlugin_copy,
        DDS_KeyedStringPlugin_serialize,
        DDS_KeyedStringPlugin_deserialize,
        DDS_KeyedStringPlugin_get_serialized_sample_max_size,
        DDS_KeyedStringPlugin_get_serialized_sample_min_size,
        DDS_KeyedStringPlugin_get_serialized_sample_size,
        DDS_KeyedStringPlugin_instance_to_keyhash,
        DDS_KeyedStringPlugin_serialized_sample_to_keyhash,
        DDS_KeyedStringPlugin_get_serialized_key_max_size,
        DDS_KeyedStringPlugin_instance_to_key,
        DDS_KeyedStringPlugin_key_to_instance,
        DDS_KeyedStringPlugin_serialize_key,
        DDS_KeyedStringPlugin_deserialize_key,
    };
    return DDS_BuiltinTypes_new_pluginI(PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING, &kSlots);
}

DDS_ReturnCode_t DDS_KeyedStringTypeSupport_register_type(DDS_DomainParticipant *participant, const char *typeName)
{
    return DDS_BuiltinTypes_register_typeI(DDS_KeyedStringPlugin_new, participant, typeName);
}

PRESTypePluginParticipantData DDS_KeyedOctetsPlugin_on_participant_attached(
    void *registrationData, const PRESTypePluginParticipantInfo *participantInfo, QELBool topLevelRegistration,
    void *containerPluginContext, DDS_TypeCode *typeCode)
{
    (void)registrationData;
    (void)topLevelRegistration;
    (void)containerPluginContext;
    return DDS_BuiltinTypes_on_participant_attachedI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS, participantInfo,
                                                     typeCode);
}

PRESTypePluginEndpointData DDS_KeyedOctetsPlugin_on_endpoint_attached(PRESTypePluginParticipantData participantData,
                                                                      const PRESTypePluginEndpointInfo *endpointInfo,
                                                                      QELBool topLevelRegistration,
                                                                      void *containerPluginContext)
{
    (void)topLevelRegistration;
    (void)containerPluginContext;
    return DDS_BuiltinTypes_on_endpoint_attachedI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS, participantData,
                                                  endpointInfo);
}

QELBool DDS_KeyedOctetsPlugin_copy(PRESTypePluginEndpointData endpointData, void *destination, const void *source)
{
    return DDS_BuiltinTypes_copyI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS, endpointData, destination, source);
}

QELBool DDS_KeyedOctetsPlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,
                                        QELCdrStream *stream, QELBool serializeEncapsulation,
                                        QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                        void *endpointPluginQos)
{
    (void)endpointPluginQos;
    return DDS_BuiltinTypes_serializeI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS, endpointData, sample, stream,
                                       serializeEncapsulation, encapsulationId, serializeSample);
}

QELBool DDS_KeyedOctetsPlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample, QELBool *dropSample,
                                          QELCdrStream *stream, QELBool deserializeEncapsulation,
                                          QELBool deserializeSample, void *endpointPluginQos)
{
    (void)dropSample;
    (void)endpointPluginQos;
    return DDS_BuiltinTypes_deserializeI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS, endpointData, sample, stream,
                                         deserializeEncapsulation, deserializeSample);
}

uint32_t DDS_KeyedOctetsPlugin_get_serialized_sample_max_size(PRESTypePluginEndpointData endpointData,
                                                              QELBool includeEncapsulation,
                                                              QELCdrEncapsulationId encapsulationId,
                                                              uint32_t currentAlignment)
{
    return DDS_BuiltinTypes_get_serialized_sizeI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS,
                                                 DDS_BUILTIN_TYPES_SIZE_MAXIMUM, endpointData, includeEncapsulation,
                                                 encapsulationId, currentAlignment, nullptr);
}

uint32_t DDS_KeyedOctetsPlugin_get_serialized_sample_min_size(PRESTypePluginEndpointData endpointData,
                                                              QELBool includeEncapsulation,
                                                              QELCdrEncapsulationId encapsulationId,
                                                              uint32_t currentAlignment)
{
    return DDS_BuiltinTypes_get_serialized_sizeI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS,
                                                 DDS_BUILTIN_TYPES_SIZE_MINIMUM, endpointData, includeEncapsulation,
                                                 encapsulationId, currentAlignment, nullptr);
}

uint32_t DDS_KeyedOctetsPlugin_get_serialized_sample_size(PRESTypePluginEndpointData endpointData,
                                                          QELBool includeEncapsulation,
                                                          QELCdrEncapsulationId encapsulationId,
                                                          uint32_t currentAlignment, const void *sample)
{
    return DDS_BuiltinTypes_get_serialized_sizeI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS,
                                                 DDS_BUILTIN_TYPES_SIZE_EXACT, endpointData, includeEncapsulation,
                                                 encapsulationId, currentAlignment, sample);
}

uint32_t DDS_KeyedOctetsPlugin_get_serialized_key_max_size(PRESTypePluginEndpointData endpointData,
                                                           QELBool includeEncapsulation,
                                                           QELCdrEncapsulationId encapsulationId,
                                                           uint32_t currentAlignment)
{
    return DDS_BuiltinTypes_get_serialized_key_max_sizeI(__func__, endpointData, includeEncapsulation, encapsulationId,
                                                         currentAlignment);
}

QELBool DDS_KeyedOctetsPlugin_serialize_key(PRESTypePluginEndpointData endpointData, const void *sample,
                                            QELCdrStream *stream, QELBool serializeEncapsulation,
                                            QELCdrEncapsulationId encapsulationId, QELBool serializeKey,
                                            void *endpointPluginQos)
{
    (void)endpointPluginQos;
    return DDS_BuiltinTypes_serialize_keyI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS, endpointData, sample, stream,
                                           serializeEncapsulation, encapsulationId, serializeKey);
}

QELBool DDS_KeyedOctetsPlugin_deserialize_key(PRESTypePluginEndpointData endpointData, void **keyHolder,
                                              QELBool *dropSample, QELCdrStream *stream,
                                              QELBool deserializeEncapsulation, QELBool deserializeKey,
                                              void *endpointPluginQos)
{
    (void)dropSample;
    (void)endpointPluginQos;
    return DDS_BuiltinTypes_deserialize_keyI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS, endpointData, keyHolder,
                                             stream, deserializeEncapsulation, deserializeKey);
}

QELBool DDS_KeyedOctetsPlugin_instance_to_keyhash(PRESTypePluginEndpointData endpointData, MIGRtpsKeyHash *keyHash,
                                                  const void *instance, QELCdrEncapsulationId encapsulationId)
{
    (void)encapsulationId;
    return DDS_BuiltinTypes_instance_to_keyhashI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS, endpointData, keyHash,
                                                 instance);
}

QELBool DDS_KeyedOctetsPlugin_serialized_sample_to_keyhash(PRESTypePluginEndpointData endpointData,
                                                           QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                                           QELBool deserializeEncapsulation, void *endpointPluginQos)
{
    (void)endpointPluginQos;
    return DDS_BuiltinTypes_serialized_sample_to_keyhashI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS, endpointData,
                                                          stream, keyHash, deserializeEncapsulation);
}

QELBool DDS_KeyedOctetsPlugin_instance_to_key(PRESTypePluginEndpointData endpointData, void *keyHolder,
                                              const void *instance)
{
    return DDS_BuiltinTypes_instance_to_keyI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS, endpointData, keyHolder,
                                             instance);
}

QELBool DDS_KeyedOctetsPlugin_key_to_instance(PRESTypePluginEndpointData endpointData, void *instance,
                                              const void *keyHolder)
{
    return DDS_BuiltinTypes_key_to_instanceI(__func__, PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS, endpointData, instance,
                                             keyHolder);
}

PRESTypePlugin *DDS_KeyedOctetsPlugin_new(void)
{
    static const DDS_BuiltinTypePluginSlots kSlots = {
        PRES_TYPEPLUGIN_KEYED_OCTETS_TYPE_NAME,
        DDS_KeyedOctetsPlugin_on_participant_attached,
        DDS_KeyedOctetsPlugin_on_endpoint_attached,
        DDS_KeyedOctetsPlugin_copy,
        DDS_KeyedOctetsPlugin_serialize,
        DDS_KeyedOctetsPlugin_deserialize,
        DDS_KeyedOctetsPlugin_get_serialized_sample_max_size,
        DDS_KeyedOctetsPlugin_get_serialized_sample_min_size,
        DDS_KeyedOctetsPlugin_get_serialized_sample_size,
        DDS_KeyedOctetsPlugin_instance_to_keyhash,
        DDS_KeyedOctetsPlugin_serialized_sample_to_keyhash,
        DDS_KeyedOctetsPlugin_get_serialized_key_max_size,
        DDS_KeyedOctetsPlugin_instance_to_key,
        DDS_KeyedOctetsPlugin_key_to_instance,
        DDS_KeyedOctetsPlugin_serialize_key,
        DDS_KeyedOctetsPlugin_deserialize_key,
    };
    return DDS_BuiltinTypes_new_pluginI(PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS, &kSlots);
}

DDS_ReturnCode_t DDS_KeyedOctetsTypeSupport_register_type(DDS_DomainParticipant *participant, const char *typeName)
{
    return DDS_BuiltinTypes_register_typeI(DDS_KeyedOctetsPlugin_new, participant, typeName);
}
