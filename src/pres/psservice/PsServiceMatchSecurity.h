#ifndef QEL_PRES_PSSERVICE_PSSERVICEMATCHSECURITY_H
#define QEL_PRES_PSSERVICE_PSSERVICEMATCHSECURITY_H

#include <stdint.h>

#include "pres/participant/SecurityChannel.h"
#include "pres/psservice/PsServiceRemote.h"

/*
 * Secure matches: a match registered with the crypto plug-in exchanges
 * endpoint tokens with its peer; tokens that arrive before the match exists
 * wait as pending records ("pres writer matching remote reader pending",
 * "pres reader matching remote writer pending") keyed like the match
 * {remote GUID, local object id}, whose read-write area holds the stored
 * message (a sample of the security channel).
 */
struct REDAExclusiveArea;
struct REDAWorker;

/* The remote crypto handle given to a pending record's removal, and the local endpoint it applies to. */
struct PRESPsServicePendingMatchHandles {
    int32_t localEndpointClass; /* PRES_PS_SERVICE_GROUP_KIND_WRITER or _READER */
    PRESSecurityHandle localCryptoHandle;
    PRESSecurityHandle remoteCryptoHandle;
};

/* Undoes the registration (a null remote handle: nothing registered); true unless a step failed. */
QELBool PRESPsService_removeMatchSecurity(PRESPsService *self, const MIGRtpsGuid *localGuid,
                                          const MIGRtpsGuid *remoteGuid, PRESPsServiceMatchRW *match, int32_t count,
                                          REDAWorker *worker);
/* Applies a received tokens message (source and destination endpoints in header) to its match, or keeps it. */
void PRESPsService_processEndpointCryptoTokens(PRESPsService *self, const PRESSecurityMessageMetadata *header,
                                               const void *message, REDAWorker *worker);
/* Stores a copy of message under key (a second one replaces the first); recordArea is the local endpoint's. */
QELBool PRESPsService_assertPendingMatch(PRESPsService *self, const PRESPsServiceMatchKey *key, const void *message,
                                         REDAExclusiveArea *recordArea, REDAWorker *worker);
/*
 * Applies the stored message with the handles and removes the record. No record: reason 0x20d1008; tokens refused:
 * the record stays; a null remote handle: the record goes, false.
 */
QELBool PRESPsService_removePendingMatch(PRESPsService *self, const PRESPsServiceMatchKey *key,
                                         const PRESPsServicePendingMatchHandles *handles, int32_t *failReason,
                                         REDAWorker *worker);
void PRESPsService_removeLocalEndpointPendingMatches(PRESPsService *self, uint32_t localObjectId, int32_t *failReason,
                                                     REDAWorker *worker);
/* The pending tables' finalize callback: gives the stored message back to the security channel. */
void PRESPsService_finalizePendingMatchRecord(void *service, void *key, void *readOnlyArea, void *readWriteArea,
                                              REDAWorker *worker);

#endif
