#ifndef QEL_PRES_PARTICIPANT_PARTICIPANTSECURITYI_H
#define QEL_PRES_PARTICIPANT_PARTICIPANTSECURITYI_H

#include "pres/participant/ParticipantI.h"
#include "pres/participant/ParticipantSecurity.h"

/* What the security sources of the participant folder share. */

/*
 * A line through the plug-ins' log (level 3 error, 4 warning), category "Authentication", formatted into 256
 * bytes; nothing without a plug-in log.
 */
void PRESParticipant_logSecurityI(PRESParticipant *self, int32_t level, const char *function, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

/* The two prefixes of a remote-security line: the local participant's, then the peer's. */
#define PRES_PARTICIPANT_PREFIXES(SELF, REMOTE)                                                              \
    (SELF)->guid.prefix.hostId, (SELF)->guid.prefix.appId, (SELF)->guid.prefix.instanceId, (REMOTE)->hostId, \
        (REMOTE)->appId, (REMOTE)->instanceId

/* The remote participant record of a prefix or weak reference, its RW area taken; null (logged) otherwise. */
REDACursor *PRESParticipant_modifyRemoteParticipantByKeyI(PRESParticipant *self, int32_t slot,
                                                          const MIGRtpsGuidPrefix *prefix, PRESRemoteParticipantRW **rw,
                                                          int32_t missingLevel, REDAWorker *worker);
REDACursor *PRESParticipant_modifyRemoteParticipantByReferenceI(PRESParticipant *self, int32_t slot,
                                                                const REDAWeakReference *reference,
                                                                PRESRemoteParticipantRW **rw, REDAWorker *worker);
/* Leaves the RW area and the cursor. */
void PRESParticipant_finishRemoteParticipantI(REDACursor *cursor);

/*
 * The record as a property, sharing its buffers: valid while the caller holds the participant's table area
 * (removal takes it too). False without a read-only area.
 */
QELBool PRESParticipant_shareRemoteParticipantPropertyI(PRESParticipant *self, PRESRemoteParticipantProperty *property,
                                                        REDACursor *cursor, const PRESRemoteParticipantRW *rw);

/*
 * The switch-over after a re-authentication: the peer's builtin endpoints are made as for a new peer, while the
 * locator-ping channel keeps the destinations it already counts for the peer.
 */
QELBool PRESParticipant_assertReauthenticatedRemoteParticipantToBuiltinChannelsI(
    PRESParticipant *self, int32_t *status, const MIGRtpsGuid *remoteGuid, const PRESRemoteParticipantProperty *current,
    REDAWorker *worker);

/*
 * Whether a received security message of the kind may be taken: its source prefix must be its writer's and it
 * must have come through its kind's reader. A refusal is logged.
 */
QELBool PRESParticipant_acceptSecurityMessageI(PRESParticipant *self, const PRESSecurityReceivedSample *received,
                                               const PRESSecurityMessageMetadata *header, int32_t kind);
/* The source GUID prefix in a message header. */
MIGRtpsGuidPrefix PRESParticipant_getMessageSourcePrefixI(const PRESSecurityMessageMetadata *header);

/*
 * Warns when a peer on this host can be reached neither by shared memory (only one side has it) nor by UDP
 * (the UDP plug-in ignores the loopback interface).
 */
void PRESParticipant_warnSameHostUnreachableI(PRESParticipant *self, const PRESRemoteParticipantProperty *remote,
                                              REDAWorker *worker);

#endif
