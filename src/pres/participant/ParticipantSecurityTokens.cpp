#include <string.h>

#include "log/Log.h"
#include "osapi/Heap.h"
#include "pres/participant/ParticipantSecurityI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * The crypto handles of authorized peers at work: the participant tokens a
 * peer sends, the permissions of its endpoints, and the handles a matched
 * pair of endpoints protects its messages with.
 */

namespace {

const uint32_t kStatelessReaderId = 0x000201C4u;
const uint32_t kVolatileSecureReaderId = 0xFF0202C4u;

bool isOwnPrefix(const PRESParticipant *self, const MIGRtpsGuidPrefix &prefix)
{
    return memcmp(&self->guid.prefix, &prefix, sizeof(prefix)) == 0;
}

void logMatchFailure(PRESParticipant *self, uint32_t localObjectId, const MIGRtpsGuid *remoteGuid, const char *text)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MATCH_SECURITY_FUNCTION_xxxxxxxxs, self->guid.prefix.hostId,
            self->guid.prefix.appId, self->guid.prefix.instanceId, localObjectId, remoteGuid->prefix.hostId,
            remoteGuid->prefix.appId, remoteGuid->prefix.instanceId, remoteGuid->objectId, text);
}

/* The first three words of the peer's current security state. */
struct PeerHandles {
    PRESRemoteParticipantInterceptorHandleNode *node;
    PRESSecurityHandle permissionsHandle;
    PRESSecurityHandle sharedSecretHandle;
};

bool readPeerHandles(PRESParticipant *self, int32_t *status, const MIGRtpsGuidPrefix &prefix, PeerHandles *handles,
                     REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
    if (cursor == nullptr) {
        return false;
    }
    bool ok = false;
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, &prefix)) {
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PARTICIPANT_LOG_GOTO_KEY_s, "remoteParticipant");
        *status = PRES_PARTICIPANT_RETCODE_NOT_FOUND;
    } else if (!REDACursor_copyReadWriteArea(cursor, nullptr, handles, (int32_t)sizeof(*handles),
                                             (int32_t)offsetof(PRESRemoteParticipantRW, security), QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_IN_TABLE_s, "remoteParticipant");
    } else {
        ok = true;
    }
    REDACursor_finish(cursor);
    return ok;
}

bool fillNodeArray(MIGInterceptorHandleNode *room, MIGInterceptorHandleNode **array, int32_t count,
                   PRESSecurityHandle handle, const char *name)
{
    if (!PRESInterceptorHandleState_assertNodeArray(room, array, count)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ASSERT_s, name);
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        (*array)[i].handle = handle;
    }
    return true;
}

void releaseNodeArray(PRESInterceptorHandleNodeArray *array)
{
    if (array->nodes != nullptr && array->nodes != array->room) {
        QELOsapiHeap_freeArray(array->nodes);
    }
    array->nodes = nullptr;
}

} // namespace

MIGRtpsGuidPrefix PRESParticipant_getMessageSourcePrefixI(const PRESSecurityMessageMetadata *header)
{
    const MIGRtpsGuidPrefix prefix = {header->identity.guid[0], header->identity.guid[1], header->identity.guid[2]};
    return prefix;
}

QELBool PRESParticipant_acceptSecurityMessageI(PRESParticipant *self, const PRESSecurityReceivedSample *received,
                                               const PRESSecurityMessageMetadata *header, int32_t kind)
{
    const MIGRtpsGuidPrefix source = PRESParticipant_getMessageSourcePrefixI(header);
    /* a peer could otherwise advance, cancel or remove another peer's authentication */
    if (memcmp(&source, &received->writerGuid.prefix, sizeof(source)) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_REMOTE_SECURITY_xxxxxxs,
                PRES_PARTICIPANT_PREFIXES(self, &received->writerGuid.prefix),
                "ignoring message whose source does not match its sender");
        return QEL_FALSE;
    }
    uint32_t reader = 0;
    switch (kind) {
    case PRES_SECURITY_MESSAGE_AUTH:
    case PRES_SECURITY_MESSAGE_AUTH_REQUEST_LEGACY:
    case PRES_SECURITY_MESSAGE_AUTH_REQUEST:
        reader = kStatelessReaderId;
        break;
    case PRES_SECURITY_MESSAGE_PARTICIPANT_CRYPTO_TOKENS:
    case PRES_SECURITY_MESSAGE_WRITER_CRYPTO_TOKENS:
    case PRES_SECURITY_MESSAGE_READER_CRYPTO_TOKENS:
        reader = kVolatileSecureReaderId;
        break;
    default:
        break;
    }
    if (reader == 0 || received->readerObjectId != reader) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_REMOTE_SECURITY_xxxxxxs,
                PRES_PARTICIPANT_PREFIXES(self, &source), "ignoring message received through another channel");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void PRESParticipant_processParticipantCryptoTokens(PRESParticipant *self, const PRESSecurityReceivedSample *received,
                                                    const PRESSecurityMessageMetadata *header, const void *message,
                                                    REDAWorker *worker)
{
    if (!PRESParticipant_acceptSecurityMessageI(self, received, header,
                                                PRES_SECURITY_MESSAGE_PARTICIPANT_CRYPTO_TOKENS)) {
        return;
    }
    const MIGRtpsGuidPrefix source = PRESParticipant_getMessageSourcePrefixI(header);
    PRESRemoteParticipantRW *rw = nullptr;
    REDACursor *cursor = PRESParticipant_modifyRemoteParticipantByKeyI(self, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT,
                                                                       &source, &rw, QEL_LOG_LEVEL_ERROR, worker);
    if (cursor == nullptr) {
        return;
    }
    const PRESRemoteParticipantInterceptorHandleNode *node = rw->security.interceptorNode;
    const PRESSecurityPlugin *plugin = self->security.plugin;
    if (node == nullptr || node->base.handle == nullptr || plugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOTE_SECURITY_FUNCTION_xxxxxxs,
                PRES_PARTICIPANT_PREFIXES(self, &source), "received crypto tokens from unregistered participant");
    } else if (plugin->setRemoteParticipantInterceptorState == nullptr ||
               !plugin->setRemoteParticipantInterceptorState(self, self->security.localCryptoHandle, node->base.handle,
                                                             message)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOTE_SECURITY_FUNCTION_xxxxxxs,
                PRES_PARTICIPANT_PREFIXES(self, &source), "set remote participant crypto tokens");
    }
    PRESParticipant_finishRemoteParticipantI(cursor);
}

QELBool PRESParticipant_getRemoteParticipantInterceptorHandleNodePt(PRESParticipant *self,
                                                                    PRESRemoteParticipantInterceptorHandleNode **node,
                                                                    const MIGRtpsGuidPrefix *remotePrefix,
                                                                    REDAWorker *worker)
{
    *node = nullptr;
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    if (REDACursor_gotoKeyEqual(cursor, nullptr, remotePrefix) &&
        !REDACursor_copyReadWriteArea(cursor, nullptr, node, (int32_t)sizeof(*node),
                                      (int32_t)offsetof(PRESRemoteParticipantRW, security), QEL_FALSE)) {
        *node = nullptr;
    }
    REDACursor_finish(cursor);
    return QEL_TRUE;
}

QELBool PRESInterceptorHandleState_assertNodeArray(MIGInterceptorHandleNode *room, MIGInterceptorHandleNode **array,
                                                   int32_t count)
{
    if (*array != nullptr) {
        return QEL_TRUE;
    }
    if (count <= 2) {
        memset(room, 0, 2 * sizeof(*room));
        *array = room;
        return QEL_TRUE;
    }
    MIGInterceptorHandleNode *nodes = nullptr;
    if (QELOsapiHeap_allocateArray(&nodes, count, MIGInterceptorHandleNode) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_NO_HEAP_ARRAY_dd, count,
                (int32_t)sizeof(MIGInterceptorHandleNode));
        return QEL_FALSE;
    }
    memset(nodes, 0, sizeof(*nodes) * (size_t)count);
    *array = nodes;
    return QEL_TRUE;
}

void PRESInterceptorHandleState_finalize(PRESInterceptorHandleState *self)
{
    releaseNodeArray(&self->matchedEndpoint);
    releaseNodeArray(&self->matchedParticipant);
    releaseNodeArray(&self->directedEndpoint);
    releaseNodeArray(&self->directedParticipant);
}

int32_t PRESParticipant_getEndpointKindI(uint32_t objectId)
{
    switch (objectId & 0x3Fu) {
    case 0x02u:
    case 0x03u:
        return PRES_SECURITY_ENDPOINT_WRITER;
    case 0x04u:
    case 0x07u:
    case 0x3Cu:
    case 0x3Du:
        return PRES_SECURITY_ENDPOINT_READER;
    default:
        return 0;
    }
}

QELBool PRESParticipant_processMatchedRemoteEndpointSecurity(PRESParticipant *self, int32_t *status,
                                                             PRESInterceptorHandleState *state, uint32_t localObjectId,
                                                             const MIGRtpsGuid *remoteGuid,
                                                             const PRESLocalEndpointSecurity *local,
                                                             QELBool remoteProtects, int32_t nodeCount,
                                                             REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    if (!PRESParticipant_isSecurityEnabled(self)) {
        return QEL_FALSE;
    }
    const PRESSecurityPlugin *plugin = self->security.plugin;
    PeerHandles peer = {nullptr, nullptr, nullptr};
    PRESRemoteParticipantInterceptorHandleNode localNode;
    memset(&localNode, 0, sizeof(localNode));
    if (isOwnPrefix(self, remoteGuid->prefix)) {
        localNode.base.handle = self->security.localCryptoHandle;
        peer.node = &localNode;
        peer.permissionsHandle = self->security.localPermissionsHandle;
    } else if (!readPeerHandles(self, status, remoteGuid->prefix, &peer, worker)) {
        return QEL_FALSE;
    }
    const int32_t kind = PRESParticipant_getEndpointKindI(remoteGuid->objectId);
    const bool checked = (kind == PRES_SECURITY_ENDPOINT_READER && (local->securityAttributes & 0x1u) != 0) ||
                         (kind == PRES_SECURITY_ENDPOINT_WRITER && (local->securityAttributes & 0x2u) != 0);
    const PRESSecurityHandle peerHandle = peer.node == nullptr ? nullptr : peer.node->base.handle;
    bool ok = true;
    if (checked) {
        if (peer.permissionsHandle == nullptr) {
            logMatchFailure(self, localObjectId, remoteGuid,
                            "missing remote participant permissions handle for check_local_endpoint_match");
            ok = false;
        } else if (plugin->checkMatchPermissions == nullptr ||
                   !plugin->checkMatchPermissions(self, self->security.localPermissionsHandle, peer.permissionsHandle,
                                                  kind)) {
            logMatchFailure(self, localObjectId, remoteGuid, "check local endpoint match failed");
            ok = false;
        }
    }
    if (ok && (local->cryptoHandle != nullptr || remoteProtects) && state->endpointCryptoHandle == nullptr) {
        if (peerHandle == nullptr) {
            logMatchFailure(self, localObjectId, remoteGuid,
                            "missing remote participant interceptor handle for register_matched_remote_endpoint");
            ok = false;
        } else {
            state->endpointCryptoHandle =
                plugin->registerMatchedRemoteEndpoint == nullptr
                    ? nullptr
                    : plugin->registerMatchedRemoteEndpoint(self, local->cryptoHandle, peerHandle,
                                                            peer.sharedSecretHandle, kind);
            if (state->endpointCryptoHandle == nullptr) {
                logMatchFailure(self, localObjectId, remoteGuid, "register matched remote endpoint");
                ok = false;
            } else {
                ok = fillNodeArray(state->matchedEndpoint.room, &state->matchedEndpoint.nodes, nodeCount,
                                   state->endpointCryptoHandle, "matchedEndpointNodes") &&
                     fillNodeArray(state->directedEndpoint.room, &state->directedEndpoint.nodes, nodeCount,
                                   state->endpointCryptoHandle, "directedEndpointNodes");
            }
        }
    }
    if (ok && peerHandle != nullptr) {
        ok = fillNodeArray(state->matchedParticipant.room, &state->matchedParticipant.nodes, nodeCount, peerHandle,
                           "matchedParticipantNodes") &&
             fillNodeArray(state->directedParticipant.room, &state->directedParticipant.nodes, nodeCount, peerHandle,
                           "directedParticipantNodes");
    }
    if (!ok) {
        if (state->endpointCryptoHandle != nullptr) {
            PRESSecurityPlugin_ReturnFunction unregister =
                kind == PRES_SECURITY_ENDPOINT_WRITER ? plugin->unregisterDataWriter : plugin->unregisterDataReader;
            if (unregister != nullptr) {
                unregister(self, state->endpointCryptoHandle);
            }
            state->endpointCryptoHandle = nullptr;
        }
        return QEL_FALSE;
    }
    *status = PRES_PARTICIPANT_RETCODE_OK;
    return QEL_TRUE;
}

QELBool PRESParticipant_checkRemoteEndpoint(PRESParticipant *self, const MIGRtpsGuid *remoteGuid,
                                            const void *remoteData, QELBool topicKnown, REDAWorker *worker)
{
    const PRESSecurityPlugin *plugin = self->security.plugin;
    if (!PRESParticipant_isSecurityEnabled(self)) {
        return QEL_TRUE;
    }
    PeerHandles peer = {nullptr, self->security.localPermissionsHandle, nullptr};
    int32_t status = 0;
    if (!isOwnPrefix(self, remoteGuid->prefix) && !readPeerHandles(self, &status, remoteGuid->prefix, &peer, worker)) {
        return QEL_FALSE;
    }
    const bool writer = PRESParticipant_getEndpointKindI(remoteGuid->objectId) == PRES_SECURITY_ENDPOINT_WRITER;
    const auto check = writer ? plugin->checkRemoteDataWriter : plugin->checkRemoteDataReader;
    if (check == nullptr || !check(self, peer.permissionsHandle, remoteGuid, remoteData, topicKnown)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ENDPOINT_SECURITY_FUNCTION_xxxxxxxs, self->guid.prefix.hostId,
                self->guid.prefix.appId, self->guid.prefix.instanceId, remoteGuid->prefix.hostId,
                remoteGuid->prefix.appId, remoteGuid->prefix.instanceId, remoteGuid->objectId,
                writer ? "check remote datawriter" : "check remote datareader");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
