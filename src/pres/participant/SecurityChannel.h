#ifndef QEL_PRES_PARTICIPANT_SECURITYCHANNEL_H
#define QEL_PRES_PARTICIPANT_SECURITYCHANNEL_H

#include <stdint.h>

#include "osapi/Types.h"
#include "pres/participant/BuiltinChannelForwarder.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"

/*
 * The participant's security messages to remote participants: participant
 * generic message samples of the user layer, numbered per writer and sent
 * to one remote reader each.
 */
struct PRESParticipant;
struct QELOsapiSemaphore;
struct REDAFastBufferPool;
struct REDAWorker;

#define PRES_SECURITY_CHANNEL_TYPE_NAME "[ParticipantGenericMessage]"

/* Message kinds. */
#define PRES_SECURITY_MESSAGE_AUTH 1
#define PRES_SECURITY_MESSAGE_AUTH_REQUEST_LEGACY 2
#define PRES_SECURITY_MESSAGE_PARTICIPANT_CRYPTO_TOKENS 3
#define PRES_SECURITY_MESSAGE_WRITER_CRYPTO_TOKENS 4
#define PRES_SECURITY_MESSAGE_READER_CRYPTO_TOKENS 5
#define PRES_SECURITY_MESSAGE_AUTH_REQUEST 6

/* The service whose forwarder serves the channel, and the three words handed to every forwarder call. */
struct PRESSecurityChannelProperty {
    int32_t serviceClassId;
    int32_t forwarderUserData[3];
};

struct PRESSecurityChannel {
    int32_t serviceClassId;
    int32_t forwarderUserData[3];
    PRESParticipant *participant;
    PRESPsServiceBuiltinChannelForwarder *forwarder;
    REDASequenceNumber nextStatelessSn;
    REDASequenceNumber nextVolatileSn;
    void *statelessWriter;
    void *volatileWriter;
    QELOsapiSemaphore *trackedSampleMutex;
    REDAFastBufferPool *trackedSampleNodePool;
    REDAInlineList trackedSamples;
};

/* The message class of a kind, or "UNKNOWN". */
const char *PRESSecurityChannel_getMessageClass(int32_t kind);

/* A new sample of the kind, empty (data null) or a copy of data; null with "!get %s\n" logged. */
void *PRESSecurityChannel_getSample(PRESSecurityChannel *self, int32_t kind, const void *data);
/* Always true. */
QELBool PRESSecurityChannel_returnSample(PRESSecurityChannel *self, void *sample, int32_t kind);

#endif
