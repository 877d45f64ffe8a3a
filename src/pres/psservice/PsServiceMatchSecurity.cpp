#include <string.h>

#include "osapi/Heap.h"
#include "pres/participant/ParticipantSecurity.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceMatchSecurity.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The level of the lines that trace the exchange of endpoint tokens. */
const uint32_t kPsSecTraceLevel = QEL_LOG_LEVEL_REMOTE;

void psSecLogFailure(const MIGRtpsGuid &local, const MIGRtpsGuid &remote, const char *text)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_SECURITY_ENDPOINT_FUNCTION_xxxxxxxxs, local.prefix.hostId,
            local.prefix.appId, local.prefix.instanceId, local.objectId, remote.prefix.hostId, remote.prefix.appId,
            remote.prefix.instanceId, remote.objectId, text);
}

void psSecTrace(const MIGRtpsGuid &local, const MIGRtpsGuid &remote, const char *text)
{
    QEL_LOG(kPsSecTraceLevel, PRES_PS_SERVICE_LOG_SECURITY_ENDPOINT_xxxxxxxxs, local.prefix.hostId, local.prefix.appId,
            local.prefix.instanceId, local.objectId, remote.prefix.hostId, remote.prefix.appId,
            remote.prefix.instanceId, remote.objectId, text);
}

/* The readers of the state keep reading security: it mirrors the registration's handle and node arrays. */
void psSecMirror(PRESPsServiceMatchRW *match)
{
    const PRESInterceptorHandleState &state = match->securityState;
    match->security.remoteCryptoHandle = state.endpointCryptoHandle;
    match->security.sessionNodes[0] = state.matchedEndpoint.nodes;
    match->security.sessionNodes[1] = state.matchedParticipant.nodes;
    match->security.sessionNodes[2] = state.directedEndpoint.nodes;
    match->security.sessionNodes[3] = state.directedParticipant.nodes;
}

/* Takes the count nodes of an array off the plug-in's lists and releases a heap array. */
void psSecUnlink(PRESInterceptorHandleNodeArray *array, int32_t count)
{
    if (array->nodes == nullptr) {
        return;
    }
    const int32_t n = array->nodes == array->room && count > 2 ? 2 : count;
    for (int32_t i = 0; i < n; ++i) {
        if (array->nodes[i].node.list != nullptr) {
            REDAInlineList_removeNodeEA(&array->nodes[i].node);
        }
    }
    if (array->nodes != array->room) {
        QELOsapiHeap_freeArray(array->nodes);
    }
    array->nodes = nullptr;
}

bool psSecIsWriter(uint32_t objectId)
{
    return PRESPsService_getEndpointKindI(objectId) == PRES_PS_SERVICE_GROUP_KIND_WRITER;
}

/* Fills the match's tokens message for one local GUID and sends it; false logged. */
bool psSecSendTokens(PRESPsService *self, const PRESCryptoPlugin *crypto, PRESSecurityHandle localHandle,
                     PRESPsServiceMatchRW *match, const MIGRtpsGuid &localGuid, const MIGRtpsGuid &remoteGuid,
                     bool writer, REDAWorker *worker)
{
    const int32_t kind =
        writer ? PRES_SECURITY_MESSAGE_WRITER_CRYPTO_TOKENS : PRES_SECURITY_MESSAGE_READER_CRYPTO_TOKENS;
    if (crypto->createLocalEndpointTokens == nullptr ||
        !crypto->createLocalEndpointTokens(self->participant, match->securityMessage, localHandle,
                                           match->security.remoteCryptoHandle, &localGuid, &remoteGuid)) {
        psSecLogFailure(localGuid, remoteGuid,
                        writer ? "assert local datawriter crypto tokens" : "assert local datareader crypto tokens");
        return false;
    }
    psSecTrace(localGuid, remoteGuid, writer ? "sending datawriter crypto tokens" : "sending datareader crypto tokens");
    if (!PRESParticipant_writeOrChangeWriteEvent(self->participant, kind, &remoteGuid.prefix, nullptr, nullptr,
                                                 match->securityMessage, QEL_FALSE, QEL_TRUE, QEL_FALSE, worker)) {
        psSecLogFailure(localGuid, remoteGuid,
                        writer ? "send datawriter crypto tokens" : "send datareader crypto tokens");
        return false;
    }
    return true;
}

} // namespace

QELBool PRESPsService_assertMatchSecurity(PRESPsService *self, const PRESPsEndpointSecurity *local, QELBool protect,
                                          const PRESPsServiceMatchKey *key, int32_t count, PRESPsServiceMatchRW *match,
                                          REDAWorker *worker)
{
    PRESParticipant *participant = self->participant;
    const PRESCryptoPlugin *crypto = participant->cryptoPlugin;
    if (crypto == nullptr) {
        return QEL_TRUE;
    }
    const uint32_t localId = key->localObjectId;
    const bool writer = psSecIsWriter(localId);
    const MIGRtpsGuid localGuid = {participant->guid.prefix, localId};
    MIGRtpsGuid remoteGuid = {{0, 0, 0}, 0};
    memcpy(&remoteGuid, key->remoteGuid, sizeof(remoteGuid));
    /* A writer registers one node per session; a reader's match is one session of the remote writer. */
    const int32_t nodeCount = writer ? count : 1;
    const PRESLocalEndpointSecurity localSecurity = {local->attributes, local->pluginAttributes, local->handle};
    int32_t reason = 0;
    bool ok = true;
    const QELBool registered = PRESParticipant_processMatchedRemoteEndpointSecurity(
        participant, &reason, &match->securityState, localId, &remoteGuid, &localSecurity, protect, nodeCount, worker);
    psSecMirror(match);
    if (!registered) {
        if (reason != PRES_PS_SERVICE_RETCODE_NOT_FOUND) {
            psSecLogFailure(localGuid, remoteGuid, "process matched remote endpoint security");
        }
        ok = false;
    } else if (localId == PRES_PS_SERVICE_VOLATILE_SECURE_READER_ID ||
               localId == PRES_PS_SERVICE_VOLATILE_SECURE_WRITER_ID) {
        /* The endpoints that carry the tokens are protected by the participant's own key material. */
        match->tokensComplete = 1;
        return QEL_TRUE;
    } else {
        const PRESPsServicePendingMatchHandles handles = {writer ? PRES_PS_SERVICE_GROUP_KIND_WRITER
                                                                 : PRES_PS_SERVICE_GROUP_KIND_READER,
                                                          local->handle, match->security.remoteCryptoHandle};
        if (PRESPsService_removePendingMatch(self, key, &handles, &reason, worker)) {
            match->tokensComplete = 1;
        } else if (reason != PRES_PS_SERVICE_RETCODE_NOT_FOUND) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "removePendingMatch");
            ok = false;
        }
    }
    if (ok && local->handle == nullptr) {
        return QEL_TRUE;
    }
    PRESSecurityChannel *channel = (PRESSecurityChannel *)participant->securityChannel;
    const int32_t kind =
        writer ? PRES_SECURITY_MESSAGE_WRITER_CRYPTO_TOKENS : PRES_SECURITY_MESSAGE_READER_CRYPTO_TOKENS;
    if (ok && match->securityMessage == nullptr) {
        match->securityMessage = channel != nullptr ? PRESSecurityChannel_getSample(channel, kind, nullptr) : nullptr;
        if (match->securityMessage == nullptr) {
            psSecLogFailure(localGuid, remoteGuid, "get crypto tokens sample for security channel");
            ok = false;
        }
    }
    if (ok && writer) {
        for (int32_t k = 0; ok && k < count; ++k) {
            const MIGRtpsGuid sessionGuid = {localGuid.prefix, localId + 256u * (uint32_t)k};
            ok = psSecSendTokens(self, crypto, local->handle, match, sessionGuid, remoteGuid, true, worker);
        }
    } else if (ok) {
        /* The peer knows its writer by its own entity id, not by the session's key. */
        MIGRtpsGuid peerWriter = remoteGuid;
        peerWriter.objectId -= 256u * (uint32_t)count;
        ok = psSecSendTokens(self, crypto, local->handle, match, localGuid, peerWriter, false, worker);
    }
    if (ok) {
        return QEL_TRUE;
    }
    PRESPsService_removeMatchSecurity(self, &localGuid, &remoteGuid, match, nodeCount, worker);
    return QEL_FALSE;
}

QELBool PRESPsService_removeMatchSecurity(PRESPsService *self, const MIGRtpsGuid *localGuid,
                                          const MIGRtpsGuid *remoteGuid, PRESPsServiceMatchRW *match, int32_t count,
                                          REDAWorker *)
{
    PRESParticipant *participant = self->participant;
    const PRESCryptoPlugin *crypto = participant->cryptoPlugin;
    if (crypto == nullptr) {
        return QEL_TRUE;
    }
    const bool writer = psSecIsWriter(localGuid->objectId);
    const int32_t kind =
        writer ? PRES_SECURITY_MESSAGE_WRITER_CRYPTO_TOKENS : PRES_SECURITY_MESSAGE_READER_CRYPTO_TOKENS;
    QELBool ok = QEL_TRUE;
    if (match->securityMessage != nullptr) {
        PRESSecurityChannel *channel = (PRESSecurityChannel *)participant->securityChannel;
        if (channel == nullptr || !PRESSecurityChannel_returnSample(channel, match->securityMessage, kind)) {
            psSecLogFailure(*localGuid, *remoteGuid, "return crypto token message");
            ok = QEL_FALSE;
        }
        match->securityMessage = nullptr;
    }
    PRESInterceptorHandleState &state = match->securityState;
    psSecUnlink(&state.matchedParticipant, count);
    psSecUnlink(&state.directedParticipant, count);
    if (state.endpointCryptoHandle != nullptr) {
        psSecUnlink(&state.matchedEndpoint, count);
        psSecUnlink(&state.directedEndpoint, count);
        auto unregister = writer ? crypto->unregisterRemoteDataReader : crypto->unregisterRemoteDataWriter;
        if (unregister == nullptr || !unregister(participant, state.endpointCryptoHandle)) {
            psSecLogFailure(*localGuid, *remoteGuid, "unregister endpoint");
            ok = QEL_FALSE;
        }
        state.endpointCryptoHandle = nullptr;
    }
    psSecMirror(match);
    return ok;
}
