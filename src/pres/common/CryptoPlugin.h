#ifndef QEL_PRES_COMMON_CRYPTOPLUGIN_H
#define QEL_PRES_COMMON_CRYPTOPLUGIN_H

#include "osapi/Types.h"
#include "pres/common/SecurityPlugin.h"

/*
 * The endpoint key-material operations of the cryptographic plug-in, as the
 * publish/subscribe service uses them once a local and a remote endpoint
 * match. The plug-in lies outside the system; the layer that loads it
 * installs this table in the participant. Each operation takes the
 * participant first and returns nonzero on success. A participant without
 * the table exchanges no endpoint tokens.
 */
struct MIGRtpsGuid;

struct PRESCryptoPlugin {
    QELBool (*unregisterRemoteDataReader)(PRESParticipant *participant, PRESSecurityHandle remoteHandle);
    QELBool (*unregisterRemoteDataWriter)(PRESParticipant *participant, PRESSecurityHandle remoteHandle);
    /* Applies a received tokens message (a generic-message sample of the security channel). */
    QELBool (*setRemoteDataWriterTokens)(PRESParticipant *participant, PRESSecurityHandle localHandle,
                                         PRESSecurityHandle remoteHandle, const void *tokensMessage);
    QELBool (*setRemoteDataReaderTokens)(PRESParticipant *participant, PRESSecurityHandle localHandle,
                                         PRESSecurityHandle remoteHandle, const void *tokensMessage);
    /* Fills message with the local endpoint's tokens for the remote one. */
    QELBool (*createLocalEndpointTokens)(PRESParticipant *participant, void *message, PRESSecurityHandle localHandle,
                                         PRESSecurityHandle remoteHandle, const MIGRtpsGuid *localGuid,
                                         const MIGRtpsGuid *remoteGuid);
};

#endif
