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

/* Each type's slots; their bodies are written once for all four in BuiltinTypesPluginSlots.cpp. */

/* "DDS::String" */
PRESTypePlugin *DDS_StringPlugin_new(void);
DDS_ReturnCode_t DDS_StringTypeSupport_register_type(DDS_DomainParticipant *participant, const char *typeName);
PRESTypePluginParticipantData
DDS_StringPlugin_on_participant_attached(void *registrationData, const PRESTypePluginParticipantInfo *participantInfo,
                                         QELBool topLevelRegistration, void *containerPluginContext,
                                         DDS_TypeCode *typeCode);
PRESTypePluginEndpointData DDS_StringPlugin_on_endpoint_attached(PRESTypePluginParticipantData participantData,
                                                                 const PRESTypePluginEndpointInfo *endpointInfo,
                                                                 QELBool topLevelRegistration,
                                                                 void *containerPluginContext);
QELBool DDS_StringPlugin_copy(PRESTypePluginEndpointData endpointData, void *destination, const void *source);
QELBool DDS_StringPlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample, QELCdrStream *stream,
                                   QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                   QELBool serializeSample, void *endpointPluginQos);
QELBool DDS_StringPlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample, QELBool *dropSample,
                                     QELCdrStream *stream, QELBool deserializeEncapsulation, QELBool deserializeSample,
                                     void *endpointPluginQos);
uint32_t DDS_StringPlugin_get_serialized_sample_max_size(PRESTypePluginEndpointData endpointData,
                                                         QELBool includeEncapsulation,
                                                         QELCdrEncapsulationId encapsulationId,
                                                         uint32_t currentAlignment);
uint32_t DDS_StringPlugin_get_serialized_sample_min_size(PRESTypePluginEndpointData endpointData,
                                                         QELBool includeEncapsulation,
                                                         QELCdrEncapsulationId encapsulationId,
                                                         uint32_t currentAlignment);
uint32_t DDS_StringPlugin_get_serialized_sample_size(PRESTypePluginEndpointData endpointData,
                                                     QELBool includeEncapsulation,
                                                     QELCdrEncapsulationId encapsulationId, uint32_t currentAlignment,
                                                     const void *sample);

/* "DDS::Octets" */
PRESTypePlugin *DDS_OctetsPlugin_new(void);
DDS_ReturnCode_t DDS_OctetsTypeSupport_register_type(DDS_DomainParticipant *participant, const char *typeName);
PRESTypePluginParticipantData
DDS_OctetsPlugin_on_participant_attached(void *registrationData, const PRESTypePluginParticipantInfo *participantInfo,
                                         QELBool topLevelRegistration, void *containerPluginContext,
                                         DDS_TypeCode *typeCode);
PRESTypePluginEndpointData DDS_OctetsPlugin_on_endpoint_attached(PRESTypePluginParticipantData participantData,
                                                                 const PRESTypePluginEndpointInfo *endpointInfo,
                                                                 QELBool topLevelRegistration,
                                                                 void *containerPluginContext);
QELBool DDS_OctetsPlugin_copy(PRESTypePluginEndpointData endpointData, void *destination, const void *source);
QELBool DDS_OctetsPlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample, QELCdrStream *stream,
                                   QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                   QELBool serializeSample, void *endpointPluginQos);
QELBool DDS_OctetsPlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample, QELBool *dropSample,
                                     QELCdrStream *stream, QELBool deserializeEncapsulation, QELBool deserializeSample,
                                     void *endpointPluginQos);
uint32_t DDS_OctetsPlugin_get_serialized_sample_max_size(PRESTypePluginEndpointData endpointData,
                                                         QELBool includeEncapsulation,
                                                         QELCdrEncapsulationId encapsulationId,
                                                         uint32_t currentAlignment);
uint32_t DDS_OctetsPlugin_get_serialized_sample_min_size(PRESTypePluginEndpointData endpointData,
                                                         QELBool includeEncapsulation,
                                                         QELCdrEncapsulationId encapsulationId,
                                                         uint32_t currentAlignment);
uint32_t DDS_OctetsPlugin_get_serialized_sample_size(PRESTypePluginEndpointData endpointData,
                                                     QELBool includeEncapsulation,
                                                     QELCdrEncapsulationId encapsulationId, uint32_t currentAlignment,
                                                     const void *sample);

/* "DDS::KeyedString" */
PRESTypePlugin *DDS_KeyedStringPlugin_new(void);
DDS_ReturnCode_t DDS_KeyedStringTypeSupport_register_type(DDS_DomainParticipant *participant, const char *typeName);
PRESTypePluginParticipantData DDS_KeyedStringPlugin_on_participant_attached(
    void *registrationData, const PRESTypePluginParticipantInfo *participantInfo, QELBool topLevelRegistration,
    void *containerPluginContext, DDS_TypeCode *typeCode);
PRESTypePluginEndpointData DDS_KeyedStringPlugin_on_endpoint_attached(PRESTypePluginParticipantData participantData,
                                                                      const PRESTypePluginEndpointInfo *endpointInfo,
                                                                      QELBool topLevelRegistration,
                                                                      void *containerPluginContext);
QELBool DDS_KeyedStringPlugin_copy(PRESTypePluginEndpointData endpointData, void *destination, const void *source);
QELBool DDS_KeyedStringPlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,
                                        QELCdrStream *stream, QELBool serializeEncapsulation,
                                        QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                        void *endpointPluginQos);
QELBool DDS_KeyedStringPlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample, QELBool *dropSample,
                                          QELCdrStream *stream, QELBool deserializeEncapsulation,
                                          QELBool deserializeSample, void *endpointPluginQos);
uint32_t DDS_KeyedStringPlugin_get_serialized_sample_max_size(PRESTypePluginEndpointData endpointData,
                                                              QELBool includeEncapsulation,
                                                              QELCdrEncapsulationId encapsulationId,
                                                              uint32_t currentAlignment);
uint32_t DDS_KeyedStringPlugin_get_serialized_sample_min_size(PRESTypePluginEndpointData endpointData,
                                                              QELBool includeEncapsulation,
                                                              QELCdrEncapsulationId encapsulationId,
                                                              uint32_t currentAlignment);
uint32_t DDS_KeyedStringPlugin_get_serialized_sample_size(PRESTypePluginEndpointData endpointData,
                                                          QELBool includeEncapsulation,
                                                          QELCdrEncapsulationId encapsulationId,
                                                          uint32_t currentAlignment, const void *sample);
uint32_t DDS_KeyedStringPlugin_get_serialized_key_max_size(PRESTypePluginEndpointData endpointData,
                                                           QELBool includeEncapsulation,
                                                           QELCdrEncapsulationId encapsulationId,
                                                           uint32_t currentAlignment);
QELBool DDS_KeyedStringPlugin_serialize_key(PRESTypePluginEndpointData endpointData, const void *sample,
                                            QELCdrStream *stream, QELBool serializeEncapsulation,
                                            QELCdrEncapsulationId encapsulationId, QELBool serializeKey,
                                            void *endpointPluginQos);
QELBool DDS_KeyedStringPlugin_deserialize_key(PRESTypePluginEndpointData endpointData, void **keyHolder,
                                              QELBool *dropSample, QELCdrStream *stream,
                                              QELBool deserializeEncapsulation, QELBool deserializeKey,
                                              void *endpointPluginQos);
QELBool DDS_KeyedStringPlugin_instance_to_keyhash(PRESTypePluginEndpointData endpointData, MIGRtpsKeyHash *keyHash,
                                                  const void *instance, QELCdrEncapsulationId encapsulationId);
QELBool DDS_KeyedStringPlugin_serialized_sample_to_keyhash(PRESTypePluginEndpointData endpointData,
                                                           QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                                           QELBool deserializeEncapsulation, void *endpointPluginQos);
QELBool DDS_KeyedStringPlugin_instance_to_key(PRESTypePluginEndpointData endpointData, void *keyHolder,
                                              const void *instance);
QELBool DDS_KeyedStringPlugin_key_to_instance(PRESTypePluginEndpointData endpointData, void *instance,
                                              const void *keyHolder);

/* "DDS::KeyedOctets" */
PRESTypePlugin *DDS_KeyedOctetsPlugin_new(void);
DDS_ReturnCode_t DDS_KeyedOctetsTypeSupport_register_type(DDS_DomainParticipant *participant, const char *typeName);
PRESTypePluginParticipantData DDS_KeyedOctetsPlugin_on_participant_attached(
    void *registrationData, const PRESTypePluginParticipantInfo *participantInfo, QELBool topLevelRegistration,
    void *containerPluginContext, DDS_TypeCode *typeCode);
PRESTypePluginEndpointData DDS_KeyedOctetsPlugin_on_endpoint_attached(PRESTypePluginParticipantData participantData,
                                                                      const PRESTypePluginEndpointInfo *endpointInfo,
                                                                      QELBool topLevelRegistration,
                                                                      void *containerPluginContext);
QELBool DDS_KeyedOctetsPlugin_copy(PRESTypePluginEndpointData endpointData, void *destination, const void *source);
QELBool DDS_KeyedOctetsPlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,
                                        QELCdrStream *stream, QELBool serializeEncapsulation,
                                        QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                        void *endpointPluginQos);
QELBool DDS_KeyedOctetsPlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample, QELBool *dropSample,
                                          QELCdrStream *stream, QELBool deserializeEncapsulation,
                                          QELBool deserializeSample, void *endpointPluginQos);
uint32_t DDS_KeyedOctetsPlugin_get_serialized_sample_max_size(PRESTypePluginEndpointData endpointData,
                                                              QELBool includeEncapsulation,
                                                              QELCdrEncapsulationId encapsulationId,
                                                              uint32_t currentAlignment);
uint32_t DDS_KeyedOctetsPlugin_get_serialized_sample_min_size(PRESTypePluginEndpointData endpointData,
                                                              QELBool includeEncapsulation,
                                                              QELCdrEncapsulationId encapsulationId,
                                                              uint32_t currentAlignment);
uint32_t DDS_KeyedOctetsPlugin_get_serialized_sample_size(PRESTypePluginEndpointData endpointData,
                                                          QELBool includeEncapsulation,
                                                          QELCdrEncapsulationId encapsulationId,
                                                          uint32_t currentAlignment, const void *sample);
uint32_t DDS_KeyedOctetsPlugin_get_serialized_key_max_size(PRESTypePluginEndpointData endpointData,
                                                           QELBool includeEncapsulation,
                                                           QELCdrEncapsulationId encapsulationId,
                                                           uint32_t currentAlignment);
QELBool DDS_KeyedOctetsPlugin_serialize_key(PRESTypePluginEndpointData endpointData, const void *sample,
                                            QELCdrStream *stream, QELBool serializeEncapsulation,
                                            QELCdrEncapsulationId encapsulationId, QELBool serializeKey,
                                            void *endpointPluginQos);
QELBool DDS_KeyedOctetsPlugin_deserialize_key(PRESTypePluginEndpointData endpointData, void **keyHolder,
                                              QELBool *dropSample, QELCdrStream *stream,
                                              QELBool deserializeEncapsulation, QELBool deserializeKey,
                                              void *endpointPluginQos);
QELBool DDS_KeyedOctetsPlugin_instance_to_keyhash(PRESTypePluginEndpointData endpointData, MIGRtpsKeyHash *keyHash,
                                                  const void *instance, QELCdrEncapsulationId encapsulationId);
QELBool DDS_KeyedOctetsPlugin_serialized_sample_to_keyhash(PRESTypePluginEndpointData endpointData,
                                                           QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                                           QELBool deserializeEncapsulation, void *endpointPluginQos);
QELBool DDS_KeyedOctetsPlugin_instance_to_key(PRESTypePluginEndpointData endpointData, void *keyHolder,
                                              const void *instance);
QELBool DDS_KeyedOctetsPlugin_key_to_instance(PRESTypePluginEndpointData endpointData, void *instance,
                                              const void *keyHolder);

#endif
