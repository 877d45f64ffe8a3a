#ifndef QEL_PRES_PARTICIPANT_SECURITYCHANNEL_H
#define QEL_PRES_PARTICIPANT_SECURITYCHANNEL_H

#include <stddef.h>
#include <stdint.h>

#include "cdr/Guid.h"
#include "event/Generator.h"
#include "osapi/Types.h"
#include "pres/participant/BuiltinChannelForwarder.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"
#include "reda/WeakReference.h"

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

/* Not a message: the forwarder's samples of this kind are single tokens (DataHolders), made and given back as such. */
#define PRES_SECURITY_CHANNEL_DATA_HOLDER_KIND (-1)

/* The service whose forwarder serves the channel, and the three words handed to every forwarder call. */
struct PRESSecurityChannelProperty {
    int32_t serviceClassId;
    void *forwarderUserData[3]; /* handed back to the forwarder with every sample request */
};

struct PRESSecurityChannel {
    int32_t serviceClassId;
    void *forwarderUserData[3];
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

/* A message's identity: the source GUID as four words, then the sequence number. */
struct PRESSecurityMessageIdentity {
    uint32_t guid[4];
    REDASequenceNumber sequenceNumber;
};

/*
 * The presentation form of a generic message, both ways: what the channel hands the forwarder of a message it sends
 * (its identity and the related one; the three GUIDs stay zero) and what the forwarder makes of a received one.
 */
struct PRESSecurityMessageMetadata {
    PRESSecurityMessageIdentity identity;
    PRESSecurityMessageIdentity relatedIdentity;
    uint32_t sourceEndpointGuid[4];
    uint32_t destinationParticipantGuid[4];
    uint32_t destinationEndpointGuid[4];
};

/* The write event's data: the first 24 bytes identify the event (a repost replaces it). */
struct PRESSecurityChannelWriteEventData {
    REDAWeakReference remoteParticipant;
    int32_t kind;
    int32_t reauthentication; /* 1: the pending security state */
    int32_t periodSeconds;
    int32_t cancel;
};

#define PRES_SECURITY_CHANNEL_WRITE_EVENT_IDENTITY_SIZE 24
static_assert(sizeof(PRESSecurityChannelWriteEventData) == 32, "the event generator's storage");
static_assert(offsetof(PRESSecurityChannelWriteEventData, periodSeconds) ==
                  PRES_SECURITY_CHANNEL_WRITE_EVENT_IDENTITY_SIZE,
              "the identity is the weak reference, kind and flag");

/* The message class of a kind, or "UNKNOWN". */
const char *PRESSecurityChannel_getMessageClass(int32_t kind);

/* A new sample of the kind, empty (data null) or a copy of data; null with "!get %s\n" logged. */
void *PRESSecurityChannel_getSample(PRESSecurityChannel *self, int32_t kind, const void *data);
/* Always true. */
QELBool PRESSecurityChannel_returnSample(PRESSecurityChannel *self, void *sample, int32_t kind);

PRESSecurityChannel *PRESSecurityChannel_new(PRESParticipant *participant, const PRESSecurityChannelProperty *property,
                                             REDAWorker *worker);
/* Finds both writers and becomes the participant's security channel. */
QELBool PRESSecurityChannel_enable(PRESSecurityChannel *self, REDAWorker *worker);
/* Gives back every tracked sample; null is allowed. */
void PRESSecurityChannel_delete(PRESSecurityChannel *self, REDAWorker *worker);
/* A new sample also linked into the tracked list (for samples another thread gives back later). */
void *PRESSecurityChannel_getTrackedSample(PRESSecurityChannel *self, int32_t kind, const void *data);
/* Unlinks the sample if it was tracked, and gives it back either way; false only when the mutex fails. */
QELBool PRESSecurityChannel_returnTrackedSample(PRESSecurityChannel *self, void *sample, int32_t kind);
/* Numbers the message from its writer's counter (starting at 1) and hands the forwarder the identity. */
QELBool PRESSecurityChannel_generateSampleMetaData(PRESSecurityChannel *self, int32_t kind, void *sample,
                                                   const void *relatedHeader);
/* Writes to the one remote reader of the kind. */
QELBool PRESSecurityChannel_write(PRESSecurityChannel *self, int32_t kind, const MIGRtpsGuidPrefix *remotePrefix,
                                  void *sample, REDAWorker *worker);
/* Without a weak reference writes at once; with one posts (or replaces) the write event of that identity. */
QELBool PRESParticipant_writeOrChangeWriteEvent(PRESParticipant *participant, int32_t kind,
                                                const MIGRtpsGuidPrefix *remotePrefix,
                                                const REDAWeakReference *remoteParticipant, const void *relatedHeader,
                                                void *sample, QELBool reauthentication, QELBool generateMetadata,
                                                QELBool cancel, REDAWorker *worker);
int32_t PRESParticipant_onSecurityChannelWriteEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                    QELNtpTime *newSnooze, const QELNtpTime *now,
                                                    const QELNtpTime *time, const QELNtpTime *snooze, void *storage,
                                                    REDAWorker *worker);

#endif
