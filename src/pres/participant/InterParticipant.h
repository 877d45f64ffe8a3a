#ifndef QEL_PRES_PARTICIPANT_INTERPARTICIPANT_H
#define QEL_PRES_PARTICIPANT_INTERPARTICIPANT_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "dds/qos/InterParticipantProperty.h"
#include "event/Generator.h"
#include "osapi/NtpTime.h"
#include "pres/participant/Participant.h"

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

/* Removes the remote participant's four participant-message endpoints; one not found is no failure. */
QELBool PRESInterParticipant_removeRemoteParticipant(PRESInterParticipant *self, const MIGRtpsGuid *remoteGuid,
                                                     REDAWorker *worker);

struct PRESInterParticipantData;

/*
 * One taken sample of the reader: a valid automatic or manual sample stamps
 * its sender's liveliness, provided its prefix is its writer's; others are
 * ignored. False only when the stamp failed.
 */
QELBool PRESInterParticipantReader_processSample(PRESParticipant *participant, const PRESInterParticipantData *sample,
                                                 QELBool validData, const MIGRtpsGuid *writerGuid, QELBool secure,
                                                 REDAWorker *worker);

#endif
