#ifndef QEL_DDS_DOMAIN_BUILTINCHANNELPLUGIN_H
#define QEL_DDS_DOMAIN_BUILTINCHANNELPLUGIN_H

#include "cdr/Stream.h"
#include "dds/domain/BuiltinChannelTypes.h"
#include "pres/common/TypePlugin.h"

/*
 * Wire encodings of the channel types. The service request and the generic
 * message are extensible (members in order, no headers); the topic-query and
 * locator-reachability data are mutable (a member header before each member,
 * a sentinel after the last) and travel inside a service request's body.
 */

/* The largest size of any channel sample or key: 1024 below the largest signed 32-bit value. */
#define DDS_CHANNEL_TYPE_UNBOUNDED_SIZE 0x7FFFFBFFu

/* The type plug-ins; registering a type hands the table to the participant, which keeps its own copy. */
PRESTypePlugin *DDS_ServiceRequestPlugin_new(void);
PRESTypePlugin *DDS_ParticipantGenericMessagePlugin_new(void);
PRESTypePluginEndpointData DDS_ServiceRequestPlugin_on_endpoint_attached(PRESTypePluginParticipantData participantData,
                                                                         const PRESTypePluginEndpointInfo *endpointInfo,
                                                                         QELBool topLevelRegistration,
                                                                         void *containerPluginContext);
PRESTypePluginEndpointData
DDS_ParticipantGenericMessagePlugin_on_endpoint_attached(PRESTypePluginParticipantData participantData,
                                                         const PRESTypePluginEndpointInfo *endpointInfo,
                                                         QELBool topLevelRegistration, void *containerPluginContext);
void DDS_ChannelTypePlugin_on_endpoint_detached(PRESTypePluginEndpointData endpointData);
void DDS_ServiceRequestPlugin_return_sample(PRESTypePluginEndpointData endpointData, void *sample, void *handle);
void DDS_ParticipantGenericMessagePlugin_return_sample(PRESTypePluginEndpointData endpointData, void *sample,
                                                       void *handle);
/* The service request's key kind: 2, a key the type itself defines. */
int32_t DDS_return_unsupportedI(void);

/* Heap samples for the default endpoint data; each is stored through the slot when one is given. */
DDS_ServiceRequest *DDS_ServiceRequestPluginSupport_create_data(void **sample);
void DDS_ServiceRequestPluginSupport_destroy_data(DDS_ServiceRequest *sample);
DDS_ServiceRequestKeyHolder *DDS_ServiceRequestPluginSupport_create_key(void **key);
DDS_ParticipantGenericMessage *DDS_ParticipantGenericMessagePluginSupport_create_data(void **sample);
void DDS_ParticipantGenericMessagePluginSupport_destroy_data(DDS_ParticipantGenericMessage *sample);

/* The MD5 digest of the big-endian service id and GUID. */
QELBool DDS_ServiceRequestPlugin_instance_to_keyhash(PRESTypePluginEndpointData endpointData, MIGRtpsKeyHash *keyHash,
                                                     const void *instance, QELCdrEncapsulationId encapsulationId);
/* True for a NULL stream; fails for endpoint data without a key-hash sample. */
QELBool DDS_ServiceRequestPlugin_serialized_sample_to_keyhash(PRESTypePluginEndpointData endpointData,
                                                              QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                                              QELBool streamHasEncapsulation, void *endpointPluginQos);

uint32_t DDS_ChannelTypePlugin_get_unbounded_size(PRESTypePluginEndpointData endpointData, QELBool includeEncapsulation,
                                                  QELCdrEncapsulationId encapsulationId, uint32_t currentAlignment);

QELBool DDS_ServiceRequestPlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,
                                           QELCdrStream *stream, QELBool serializeEncapsulation,
                                           QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                           void *endpointPluginQos);
QELBool DDS_ServiceRequestPlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample,
                                             QELBool *dropSample, QELCdrStream *stream,
                                             QELBool deserializeEncapsulation, QELBool deserializeSample,
                                             void *endpointPluginQos);
/* The key's bound: service_id and instance_id. */
uint32_t DDS_ServiceRequestPlugin_get_serialized_key_max_size(PRESTypePluginEndpointData endpointData,
                                                              QELBool includeEncapsulation,
                                                              QELCdrEncapsulationId encapsulationId,
                                                              uint32_t currentAlignment);
uint32_t DDS_ServiceRequestPlugin_get_serialized_sample_min_size(PRESTypePluginEndpointData endpointData,
                                                                 QELBool includeEncapsulation,
                                                                 QELCdrEncapsulationId encapsulationId,
                                                                 uint32_t currentAlignment);
uint32_t DDS_ServiceRequestPlugin_get_serialized_sample_size(PRESTypePluginEndpointData endpointData,
                                                             QELBool includeEncapsulation,
                                                             QELCdrEncapsulationId encapsulationId,
                                                             uint32_t currentAlignment, const void *sample);
QELBool DDS_ServiceRequestPlugin_instance_to_key(PRESTypePluginEndpointData endpointData, void *key,
                                                 const void *instance);
QELBool DDS_ServiceRequestPlugin_serialize_key(PRESTypePluginEndpointData endpointData, const void *sample,
                                               QELCdrStream *stream, QELBool serializeEncapsulation,
                                               QELCdrEncapsulationId encapsulationId, QELBool serializeKey,
                                               void *endpointPluginQos);
QELBool DDS_ServiceRequestPlugin_deserialize_key_sample(PRESTypePluginEndpointData endpointData, void *sample,
                                                        QELCdrStream *stream, QELBool deserializeEncapsulation,
                                                        QELBool deserializeKey, void *endpointPluginQos);
QELBool DDS_ServiceRequestPlugin_deserialize_key(PRESTypePluginEndpointData endpointData, void **sample,
                                                 QELBool *dropSample, QELCdrStream *stream,
                                                 QELBool deserializeEncapsulation, QELBool deserializeKey,
                                                 void *endpointPluginQos);

QELBool DDS_ParticipantGenericMessagePlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,
                                                      QELCdrStream *stream, QELBool serializeEncapsulation,
                                                      QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                                      void *endpointPluginQos);
QELBool DDS_ParticipantGenericMessagePlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample,
                                                        QELBool *dropSample, QELCdrStream *stream,
                                                        QELBool deserializeEncapsulation, QELBool deserializeSample,
                                                        void *endpointPluginQos);
uint32_t DDS_ParticipantGenericMessagePlugin_get_serialized_sample_min_size(PRESTypePluginEndpointData endpointData,
                                                                            QELBool includeEncapsulation,
                                                                            QELCdrEncapsulationId encapsulationId,
                                                                            uint32_t currentAlignment);
uint32_t DDS_ParticipantGenericMessagePlugin_get_serialized_sample_size(PRESTypePluginEndpointData endpointData,
                                                                        QELBool includeEncapsulation,
                                                                        QELCdrEncapsulationId encapsulationId,
                                                                        uint32_t currentAlignment, const void *sample);

/* A value other than 0 or 1 is refused. */
QELBool DDS_TopicQuerySelectionKindPlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,
                                                    QELCdrStream *stream, QELBool serializeEncapsulation,
                                                    QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                                    void *endpointPluginQos);
/* Without endpoint data that allows unknown enumerators, a value other than 0 or 1 is refused. */
QELBool DDS_TopicQuerySelectionKindPlugin_deserialize_sample(PRESTypePluginEndpointData endpointData, void *sample,
                                                             QELCdrStream *stream, QELBool deserializeEncapsulation,
                                                             QELBool deserializeSample, void *endpointPluginQos);

/*
 * The request-body codecs. With a NULL buffer the first stores the encoded
 * size (header included) in *length; otherwise it encodes little-endian with
 * a parameter-list header and stores the octets written.
 */
QELBool DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(char *buffer, uint32_t *length,
                                                         const DDS_TopicQueryData *data);
QELBool DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(DDS_TopicQueryData *data, const char *buffer,
                                                             uint32_t length);
QELBool DDS_LocatorReachabilityDataPlugin_serialize_to_cdr_buffer(char *buffer, uint32_t *length,
                                                                  const DDS_LocatorReachabilityData *data);
QELBool DDS_LocatorReachabilityDataPlugin_deserialize_from_cdr_buffer(DDS_LocatorReachabilityData *data,
                                                                      const char *buffer, uint32_t length);

#endif
