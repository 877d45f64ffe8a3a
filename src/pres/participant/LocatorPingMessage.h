#ifndef QEL_PRES_PARTICIPANT_LOCATORPINGMESSAGE_H
#define QEL_PRES_PARTICIPANT_LOCATORPINGMESSAGE_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "cdr/KeyHash.h"
#include "cdr/Stream.h"
#include "netio/Locator.h"
#include "pres/common/TypePlugin.h"

/*
 * A ping: the sender's GUID (most significant byte first whatever the
 * encapsulation) and the locator it was sent to (kind and port in the
 * body's byte order, the address as stored).
 */
struct PRESParticipant;
struct REDAWorker;

#define PRES_LOCATOR_PING_MESSAGE_SIZE 40
#define PRES_LOCATOR_PING_KEY_SIZE 16

struct PRESLocatorPingMessage {
    MIGRtpsGuid guid;
    QELNetioLocator locator;
};

/* A zero GUID and the invalid locator (kind -1). */
void PRESLocatorPingMessage_initialize(PRESLocatorPingMessage *self);

/* Fills the plug-in ("PRESLocatorPingMessage", kind 0x561234, version 2); false on null. */
QELBool PRESLocatorPingMessageTypePlugin_new(PRESTypePlugin *plugin);
QELBool PRESLocatorPingMessageTypePlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,
                                                   QELCdrStream *stream, QELBool serializeEncapsulation,
                                                   QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                                   void *endpointPluginQos);
/* A payload that ends inside the message keeps what was read and the new-message values for the rest. */
QELBool PRESLocatorPingMessageTypePlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample,
                                                     QELBool *dropSample, QELCdrStream *stream,
                                                     QELBool deserializeEncapsulation, QELBool deserializeSample,
                                                     void *endpointPluginQos);
QELBool PRESLocatorPingMessageTypePlugin_instanceToKeyHash(PRESTypePluginEndpointData endpointData,
                                                           MIGRtpsKeyHash *keyHash, const void *instance,
                                                           QELCdrEncapsulationId encapsulationId);
QELBool PRESLocatorPingMessageTypePlugin_serializedSampleToKeyHash(PRESTypePluginEndpointData endpointData,
                                                                   QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                                                   QELBool streamHasEncapsulation,
                                                                   void *endpointPluginQos);
uint32_t PRESLocatorPingMessageTypePlugin_getSerializedSampleMaxSize(PRESTypePluginEndpointData endpointData,
                                                                     QELBool includeEncapsulation,
                                                                     QELCdrEncapsulationId encapsulationId,
                                                                     uint32_t currentAlignment);
uint32_t PRESLocatorPingMessageTypePlugin_getSerializedKeyMaxSize(PRESTypePluginEndpointData endpointData,
                                                                  QELBool includeEncapsulation,
                                                                  QELCdrEncapsulationId encapsulationId,
                                                                  uint32_t currentAlignment);

/*
 * One taken ping: marks {sender, local locator} reachable for a sender the
 * table knows. Ignored: our own pings, pings whose GUID prefix is not their
 * writer's, an invalid locator, and a locator that is not this participant's.
 */
QELBool PRESLocatorPingReader_processSample(PRESParticipant *participant, const PRESLocatorPingMessage *message,
                                            QELBool validData, const MIGRtpsGuid *writerGuid, REDAWorker *worker);

#endif
