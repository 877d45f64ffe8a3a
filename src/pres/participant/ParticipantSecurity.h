#ifndef QEL_PRES_PARTICIPANT_PARTICIPANTSECURITY_H
#define QEL_PRES_PARTICIPANT_PARTICIPANTSECURITY_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "cdr/KeyHash.h"
#include "event/Generator.h"
#include "mig/Generator.h"
#include "osapi/Types.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/participant/SecurityChannel.h"
#include "reda/WeakReference.h"

/*
 * Authentication, authorization and message protection of remote
 * participants: the security state a peer goes through, the handshake
 * messages that move it, the checks on its discovery samples and the
 * crypto handles its endpoints are matched with. Everything received here
 * comes from peers and is checked before it is trusted.
 */
struct PRESParticipant;
struct PRESSampleSignature;
struct REDABuffer;
struct REDAWorker;

/* Values of PRESRemoteParticipantSecurityState.state. */
#define PRES_REMOTE_SECURITY_NONE 0
#define PRES_REMOTE_SECURITY_COMPUTING 1
#define PRES_REMOTE_SECURITY_HANDSHAKE 2
#define PRES_REMOTE_SECURITY_AUTHORIZING 3
#define PRES_REMOTE_SECURITY_AUTHENTICATED 4
#define PRES_REMOTE_SECURITY_UNAUTHENTICATED_ALLOWED 5
#define PRES_REMOTE_SECURITY_NOT_AUTHORIZED 6
#define PRES_REMOTE_SECURITY_AUTHORIZED 7

/* The timeout event's data; the weak reference and the existing flag identify it, so a repost replaces it. */
struct PRESCheckAuthenticationEventData {
    REDAWeakReference remoteParticipant;
    int32_t existing;
    int32_t allowUnauthenticated;
};
#define PRES_CHECK_AUTHENTICATION_EVENT_IDENTITY_SIZE 20

/* ---- Security state of a remote participant ---- */

/*
 * Fills state (existing: the current state when re-authenticating, else null). The peer's identity token and
 * compatibility version come from property; receivedAuthRequest is the auth request that started a
 * re-authentication, or null.
 */
void PRESParticipant_getRemoteParticipantInitialSecurityState(
    PRESParticipant *self, PRESRemoteParticipantSecurityState *state,
    const PRESRemoteParticipantSecurityState *existing, const REDAWeakReference *weakReference,
    const PRESRemoteParticipantProperty *property, const PRESRemoteParticipantDiscoveryInfo *trustedState,
    const MIGRtpsGuidPrefix *remotePrefix, const void *receivedAuthRequest, REDAWorker *worker);
void PRESParticipant_allowUnauthenticatedRemoteParticipant(PRESParticipant *self,
                                                           PRESRemoteParticipantSecurityState *state,
                                                           const MIGRtpsGuidPrefix *remotePrefix);
/* Ends in state 7 (authorized), 6 (refused) or 3 (trusted state mismatch or no interceptor node). */
void PRESParticipant_authorizeRemoteParticipant(PRESParticipant *self, PRESRemoteParticipantSecurityState *state,
                                                const PRESRemoteParticipantProperty *property,
                                                const PRESRemoteParticipantDiscoveryInfo *trustedState,
                                                const MIGRtpsGuidPrefix *remotePrefix);
QELBool PRESParticipant_postCheckAuthenticationTimeoutEvent(PRESParticipant *self,
                                                            const REDAWeakReference *weakReference,
                                                            QELBool allowUnauthenticated, QELBool existing,
                                                            REDAWorker *worker);
/* Never reschedules. */
int32_t PRESParticipant_onCheckAuthenticationInProgressListenerEvent(const QELEventListener *listener,
                                                                     QELNtpTime *newTime, QELNtpTime *newSnooze,
                                                                     const QELNtpTime *now, const QELNtpTime *time,
                                                                     const QELNtpTime *snooze, void *storage,
                                                                     REDAWorker *worker);
/* Status 0x20d1001 on failure, 0x20d1008 when discovery refused the peer (which is then removed). */
QELBool PRESParticipant_onAfterExistingRemoteParticipantAuthorized(
    PRESParticipant *self, int32_t *status, const MIGRtpsGuidPrefix *localPrefix, const MIGRtpsGuidPrefix *remotePrefix,
    const REDAWeakReference *weakReference, const PRESRemoteParticipantProperty *property, QELBool sendTokens,
    QELBool reauthentication, REDAWorker *worker);

/* ---- Signatures of discovery samples ---- */

/* True to apply the sample; signature and keyHash may be null. */
QELBool PRESParticipant_verifyRemoteParticipantDiscoverySampleSignatureI(
    PRESParticipant *self, const MIGRtpsGuidPrefix *remotePrefix, const PRESSampleSignature *signature,
    uint32_t statusInfo, const MIGRtpsKeyHash *keyHash, REDAWorker *worker);
QELBool PRESParticipant_verifySignedDataWithRemoteSecurity(const PRESRemoteParticipantSecurityState *state,
                                                           PRESParticipant *self, const MIGRtpsGuidPrefix *remotePrefix,
                                                           const REDABuffer *signedData, const REDABuffer *signature);

/* ---- Messages of the security channel ---- */

/* What the channel's reader knows of a received message besides its contents. */
struct PRESSecurityReceivedSample {
    MIGRtpsKeyHash sampleHash;
    MIGRtpsGuid writerGuid;  /* the writer that sent it */
    uint32_t readerObjectId; /* the local reader that received it */
};

/*
 * The handlers of kinds 1, 2 and 6, and of kind 3. header is the message's metadata: its identity's first
 * three words are the source GUID prefix. A message whose source is not its writer's participant, or that
 * came through a reader other than its kind's, is dropped.
 */
void PRESParticipant_processHandshake(PRESParticipant *self, const PRESSecurityReceivedSample *received,
                                      const PRESSecurityMessageMetadata *header, const void *message,
                                      REDAWorker *worker);
void PRESParticipant_processAuthRequest(PRESParticipant *self, const PRESSecurityReceivedSample *received,
                                        const PRESSecurityMessageMetadata *header, const void *message,
                                        REDAWorker *worker);
void PRESParticipant_processParticipantCryptoTokens(PRESParticipant *self, const PRESSecurityReceivedSample *received,
                                                    const PRESSecurityMessageMetadata *header, const void *message,
                                                    REDAWorker *worker);

/* ---- Interceptor handles and endpoint security ---- */

/* A node array: nodes points at room while count is two or less, else at a heap array. */
struct PRESInterceptorHandleNodeArray {
    MIGInterceptorHandleNode *nodes;
    MIGInterceptorHandleNode room[2];
};

/* The security of one local-remote endpoint match. */
struct PRESInterceptorHandleState {
    PRESSecurityHandle endpointCryptoHandle; /* null while none */
    PRESInterceptorHandleNodeArray matchedEndpoint;
    PRESInterceptorHandleNodeArray matchedParticipant;
    PRESInterceptorHandleNodeArray directedEndpoint;
    PRESInterceptorHandleNodeArray directedParticipant;
};

/* The security words of a local endpoint as matching reads them. */
struct PRESLocalEndpointSecurity {
    uint32_t securityAttributes;
    uint32_t pluginSecurityAttributes;
    PRESSecurityHandle cryptoHandle;
};

/* True unless the cursor could not start; *node is null for an unknown peer. */
QELBool PRESParticipant_getRemoteParticipantInterceptorHandleNodePt(PRESParticipant *self,
                                                                    PRESRemoteParticipantInterceptorHandleNode **node,
                                                                    const MIGRtpsGuidPrefix *remotePrefix,
                                                                    REDAWorker *worker);
/* True when *array exists afterwards; an existing array is kept. */
QELBool PRESInterceptorHandleState_assertNodeArray(MIGInterceptorHandleNode *room, MIGInterceptorHandleNode **array,
                                                   int32_t count);
/* Gives back a heap array; the state's arrays point nowhere afterwards. */
void PRESInterceptorHandleState_finalize(PRESInterceptorHandleState *self);
QELBool PRESParticipant_processMatchedRemoteEndpointSecurity(PRESParticipant *self, int32_t *status,
                                                             PRESInterceptorHandleState *state, uint32_t localObjectId,
                                                             const MIGRtpsGuid *remoteGuid,
                                                             const PRESLocalEndpointSecurity *local,
                                                             QELBool remoteProtects, int32_t nodeCount,
                                                             REDAWorker *worker);
/* Writers are checked with their publication data, every other endpoint with its subscription data. */
QELBool PRESParticipant_checkRemoteEndpoint(PRESParticipant *self, const MIGRtpsGuid *remoteGuid,
                                            const void *remoteData, QELBool topicKnown, REDAWorker *worker);
/*
 * Decodes a protected message (whole: the RTPS message, else one submessage) from the peer of sourcePrefix
 * into decoded, which the plug-in fills; it is empty on entry and after a failure. Peers not authorized yet
 * are refused.
 */
QELBool PRESParticipant_decode(PRESParticipant *self, REDABuffer *decoded, const REDABuffer *encoded,
                               QELBool wholeMessage, const MIGRtpsGuidPrefix *sourcePrefix, REDAWorker *worker);

/* 2 for writers, 1 for readers, 0 for anything else, from the low six bits of the object id. */
int32_t PRESParticipant_getEndpointKindI(uint32_t objectId);

#endif
