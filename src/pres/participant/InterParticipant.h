#ifndef QEL_PRES_PARTICIPANT_INTERPARTICIPANT_H
#define QEL_PRES_PARTICIPANT_INTERPARTICIPANT_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "dds/qos/DataPolicies.h"
#include "dds/qos/InterParticipantProperty.h"
#include "dds/qos/NetioLocator.h"
#include "event/Generator.h"
#include "osapi/NtpTime.h"
#include "pres/participant/Participant.h"
#include "pres/participant/ParticipantEndpointServices.h"

/*
 * The builtin channel over which participants say they are alive: one
 * participant-message writer and reader (and a secure pair with security),
 * periodic automatic liveliness, manual liveliness on demand, and the remote
 * participants' participant-message endpoints asserted into the service.
 */
struct PRESInterParticipantReader;
struct PRESInterParticipantWriter;
struct PRESRemoteParticipantProperty;
struct PRESTypePlugin;

#define PRES_INTER_PARTICIPANT_WRITER_OBJECT_ID 0x000200C2u
#define PRES_INTER_PARTICIPANT_READER_OBJECT_ID 0x000200C7u
#define PRES_INTER_PARTICIPANT_SECURE_WRITER_OBJECT_ID 0xFF0200C2u
#define PRES_INTER_PARTICIPANT_SECURE_READER_OBJECT_ID 0xFF0200C7u

/* The channel's writer: its group and endpoints (the secure one only with security). */
struct PRESInterParticipantWriter {
    PRESLocalEndpoint *nonSecureWriter;
    PRESLocalEndpoint *secureWriter;
    PRESParticipant *participant;
    PRESGroup *group;
    REDAExclusiveArea *groupExclusiveArea;
    int32_t serviceId;
};

/* The channel's reader: its group and endpoints. */
struct PRESInterParticipantReader {
    PRESLocalEndpoint *nonSecureReader;
    PRESLocalEndpoint *secureReader;
    PRESParticipant *participant;
    PRESGroup *group;
    PRESParticipantReaderListener readerListener; /* both readers' */
    REDAExclusiveArea *groupExclusiveArea;
};

/* How the channel asserts a remote participant-message endpoint into the service. */
struct PRESInterParticipantRemoteEndpoint {
    MIGRtpsGuid guid;
    const char *topicName;
    const char *typeName;
    int32_t reliable;               /* readers */
    int32_t samplesPerRemoteWriter; /* writers: at most 32 */
    const PRESLocatorQosPolicy *unicastLocators;
    const PRESLocatorQosPolicy *multicastLocators; /* readers */
    const PRESEndpointSecurityInfo *security;      /* the local secure endpoint's, for secure pairs */
};

/* The do-nothing listener both topics get, and its data word. */
struct PRESInterParticipantTopicListener {
    PRESTopicListener listener;
    void *userData;
};

/* The periodic event's listener and the channel it belongs to. */
struct PRESInterParticipantEventListener {
    QELEventListener listener;
    void *userData;
};

/* The periodic event's data: the epoch it was posted under, and which writer it feeds. */
struct PRESInterParticipantEventData {
    int32_t epoch;
    QELBool secure;
};

struct PRESInterParticipant {
    /* what the participant calls: manual liveliness and rate changes */
    PRESParticipantLivelinessChannel hooks;
    PRESParticipant *participant;
    PRESInterParticipantReader *reader;
    PRESInterParticipantWriter *writer;
    PRESTopic *topic;
    PRESTopic *secureTopic; /* only with security */
    PRESTypePlugin *typePlugin;
    PRESInterParticipantTopicListener topicListener;
    PRESInterParticipantProperty property;
    COMMENDFacade *facade;
    PRESInterParticipantEventListener eventListener;
    QELNtpTime automaticRate;
    QELNtpTime automaticRateSecure;
    int32_t epoch;
    int32_t epochSecure;
};

/*
 * The channel's writer and reader: a group of the channel's service and the
 * non-secure endpoint, plus the secure one when a secure topic is given; null
 * (nothing left behind) on failure. The writer stores the QoS it built back
 * into the property's writer part.
 */
PRESInterParticipantWriter *PRESInterParticipantWriter_new(PRESParticipant *participant,
                                                           REDAExclusiveArea *groupExclusiveArea, PRESTopic *topic,
                                                           PRESTopic *secureTopic,
                                                           PRESInterParticipantProperty *channelProperty,
                                                           REDAWorker *worker);
PRESInterParticipantReader *PRESInterParticipantReader_new(PRESParticipant *participant,
                                                           REDAExclusiveArea *groupExclusiveArea, PRESTopic *topic,
                                                           PRESTopic *secureTopic,
                                                           PRESInterParticipantProperty *channelProperty,
                                                           REDAWorker *worker);
/* The group, then the non-secure endpoint, then the secure one. */
QELBool PRESInterParticipantWriter_enable(PRESInterParticipantWriter *self, REDAWorker *worker);
QELBool PRESInterParticipantReader_enable(PRESInterParticipantReader *self, REDAWorker *worker);
/* Zero and free the record; its endpoints went with shutdown. Null is accepted. */
void PRESInterParticipantWriter_delete(PRESInterParticipantWriter *self);
void PRESInterParticipantReader_delete(PRESInterParticipantReader *self);

/* Type, topics (the secure one with security plug-ins), reader and writer; null, nothing left, on failure. */
PRESInterParticipant *PRESInterParticipant_new(PRESParticipant *participant, COMMENDFacade *facade,
                                               REDAExclusiveArea *readerGroupExclusiveArea,
                                               REDAExclusiveArea *writerGroupExclusiveArea,
                                               const PRESInterParticipantProperty *property, REDAWorker *worker);
/* Topics, reader, writer; then the endpoints are announced in the participant's masks and the channel installed. */
QELBool PRESInterParticipant_enable(PRESInterParticipant *self, REDAWorker *worker);
/* Frees the reader and writer records, the type plug-in and the channel; null returns false. */
QELBool PRESInterParticipant_delete(PRESInterParticipant *self, REDAWorker *worker);

/* Writes the sample on each selected endpoint there is; false when a selected write failed. */
QELBool PRESInterParticipantWriter_write(PRESInterParticipantWriter *self, QELBool writeNonSecure, QELBool writeSecure,
                                         const void *sample, REDAWorker *worker);
/* Builds {our prefix, kind, an empty data sequence of data's length} and writes it. */
QELBool PRESInterParticipant_write(PRESInterParticipant *self, QELBool writeNonSecure, QELBool writeSecure,
                                   uint32_t kind, const PRESSequenceOctet *data, REDAWorker *worker);
QELBool PRESInterParticipant_changeManualLivelinessAsserted(PRESInterParticipant *self, REDAWorker *worker);
/* Stores the rate of one flavour under a new epoch and posts its event, unless the rate is infinite. */
QELBool PRESInterParticipant_changeAutomaticLivelinessRate(PRESInterParticipant *self, const QELNtpTime *rate,
                                                           QELBool secure, REDAWorker *worker);
/* The periodic event: a stale epoch returns 0 (dropped), else one automatic sample and the next period. */
int32_t PRESInterParticipantEventGeneratorListener_onEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                           QELNtpTime *newSnooze, const QELNtpTime *now,
                                                           const QELNtpTime *time, const QELNtpTime *snooze,
                                                           void *storage, REDAWorker *worker);
/* Asserts the remote participant's participant-message writer and reader (and the secure pair for a secure peer). */
QELBool PRESInterParticipant_assertRemoteParticipant(PRESInterParticipant *self, int32_t *status,
                                                     const MIGRtpsGuid *remoteGuid,
                                                     const PRESRemoteParticipantProperty *remote, REDAWorker *worker);
/* Sets up the hooks the participant calls; the channel becomes the participant's once installed. */
void PRESInterParticipant_initializeHooks(PRESInterParticipant *self);

/* Destroy the endpoints, then the group; each pointer is cleared when done, so a second call does nothing. */
QELBool PRESInterParticipantWriter_shutdown(PRESInterParticipantWriter *self, REDAWorker *worker);
QELBool PRESInterParticipantReader_shutdown(PRESInterParticipantReader *self, REDAWorker *worker);
/* Out of the participant first, queued events stale, endpoints and topics gone, remote ones removed. */
QELBool PRESInterParticipant_shutdown(PRESInterParticipant *self, REDAWorker *worker);

/* Removes the remote participant's four participant-message endpoints; one not found is no failure. */
QELBool PRESInterParticipant_removeRemoteParticipant(PRESInterParticipant *self, const MIGRtpsGuid *remoteGuid,
                                                     REDAWorker *worker);

struct PRESInterParticipantData;

/* Takes every liveliness sample the reader holds; each one from its own sender refreshes that participant. */
void PRESInterParticipantReaderListener_onDataAvailable(const void *listener, PRESLocalEndpoint *reader,
                                                        REDAWorker *worker);

/*
 * One taken sample of the reader: a valid automatic or manual sample stamps
 * its sender's liveliness, provided its prefix is its writer's; others are
 * ignored. False only when the stamp failed.
 */
QELBool PRESInterParticipantReader_processSample(PRESParticipant *participant, const PRESInterParticipantData *sample,
                                                 QELBool validData, const MIGRtpsGuid *writerGuid, QELBool secure,
                                                 REDAWorker *worker);

#endif
