#ifndef QEL_PRES_PARTICIPANT_INTERPARTICIPANTDATA_H
#define QEL_PRES_PARTICIPANT_INTERPARTICIPANTDATA_H

#include <stdint.h>

#include "cdr/KeyHash.h"
#include "cdr/Stream.h"
#include "dds/qos/DataPolicies.h"
#include "pres/common/TypePlugin.h"
#include "pres/common/TypePluginDefault.h"

/*
 * The inter-participant (liveliness) sample: the sender's GUID prefix and a
 * kind, written most significant byte first whatever the encapsulation, then
 * an octet sequence that follows the encapsulation's byte order.
 */
struct REDAFastBufferPool;

#define PRES_INTER_PARTICIPANT_KIND_AUTOMATIC 1u
#define PRES_INTER_PARTICIPANT_KIND_MANUAL 2u
#define PRES_INTER_PARTICIPANT_DATA_MAX_LENGTH_PROPERTY "PRESInterParticipantDataMaxLength"
#define PRES_INTER_PARTICIPANT_KEY_SIZE 16

/* The instance key: the sender's prefix and the kind. */
struct PRESInterParticipantKey {
    uint32_t hostId;
    uint32_t appId;
    uint32_t instanceId;
    uint32_t kind;
};

struct PRESInterParticipantData {
    uint32_t hostId;
    uint32_t appId;
    uint32_t instanceId;
    uint32_t kind;
    PRESSequenceOctet data;
};

/* The data buffers of one endpoint: maxLength-byte buffers, none when maxLength is 0 or less. */
struct PRESInterParticipantDataPool {
    void *defaultEndpointWord;
    int32_t maxLength;
    REDAFastBufferPool *bufferPool;
};

struct PRESInterParticipantDataTypePluginEndpointData {
    PRESTypePluginDefaultEndpointData *defaultEndpointData;
    PRESInterParticipantDataPool *dataPool;
};

/* Fills the type plug-in of the channel ("PRESInterParticipant", kind 0x561234, version 2); false on null. */
QELBool PRESInterParticipantDataTypePlugin_new(PRESTypePlugin *plugin);

PRESTypePluginEndpointData
PRESInterParticipantDataTypePlugin_onEndpointAttached(PRESTypePluginParticipantData participantData,
                                                      const PRESTypePluginEndpointInfo *endpointInfo,
                                                      QELBool topLevelRegistration, void *containerPluginContext);
void PRESInterParticipantDataTypePlugin_onEndpointDetached(PRESTypePluginEndpointData endpointData);
QELBool PRESInterParticipantDataTypePlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,
                                                     QELCdrStream *stream, QELBool serializeEncapsulation,
                                                     QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                                     void *endpointPluginQos);
/* Data longer than the endpoint's buffers (any data when it has none of its own room) fails. */
QELBool PRESInterParticipantDataTypePlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample,
                                                       QELBool *dropSample, QELCdrStream *stream,
                                                       QELBool deserializeEncapsulation, QELBool deserializeSample,
                                                       void *endpointPluginQos);
QELBool PRESInterParticipantDataTypePlugin_serializeKey(PRESTypePluginEndpointData endpointData, const void *sample,
                                                        QELCdrStream *stream, QELBool serializeEncapsulation,
                                                        QELCdrEncapsulationId encapsulationId, QELBool serializeKey,
                                                        void *endpointPluginQos);
QELBool PRESInterParticipantDataTypePlugin_deserializeKey(PRESTypePluginEndpointData endpointData, void **sample,
                                                          QELBool *dropSample, QELCdrStream *stream,
                                                          QELBool deserializeEncapsulation, QELBool deserializeKey,
                                                          void *endpointPluginQos);
QELBool PRESInterParticipantDataTypePlugin_instanceToKeyHash(PRESTypePluginEndpointData endpointData,
                                                             MIGRtpsKeyHash *keyHash, const void *instance,
                                                             QELCdrEncapsulationId encapsulationId);
QELBool PRESInterParticipantDataTypePlugin_serializedSampleToKeyHash(PRESTypePluginEndpointData endpointData,
                                                                     QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                                                     QELBool streamHasEncapsulation,
                                                                     void *endpointPluginQos);
uint32_t PRESInterParticipantDataTypePlugin_getSerializedSampleMaxSize(PRESTypePluginEndpointData endpointData,
                                                                       QELBool includeEncapsulation,
                                                                       QELCdrEncapsulationId encapsulationId,
                                                                       uint32_t currentAlignment);
uint32_t PRESInterParticipantDataTypePlugin_getSerializedKeyMaxSize(PRESTypePluginEndpointData endpointData,
                                                                    QELBool includeEncapsulation,
                                                                    QELCdrEncapsulationId encapsulationId,
                                                                    uint32_t currentAlignment);
/* The key, then the data into the destination's own buffer; false when that buffer is smaller than the data. */
QELBool PRESInterParticipantDataTypePlugin_copySample(PRESTypePluginEndpointData endpointData, void *destination,
                                                      const void *source);
void PRESInterParticipantDataTypePlugin_returnSample(PRESTypePluginEndpointData endpointData, void *sample,
                                                     void *handle);

#endif
