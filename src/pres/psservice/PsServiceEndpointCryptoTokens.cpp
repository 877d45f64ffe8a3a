#include <string.h>

#include "pres/psservice/PsServiceBuiltinChannel.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceMatchSecurity.h"
#include "pres/psservice/PsWriterListeners.h"
#include "reda/Cursor.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* Which side the tokens are for: a remote writer's tokens go to a local reader, a remote reader's to a writer. */
struct PsTokensSide {
    bool remoteWriter;
    int32_t remoteTable;
    int32_t localTable;
    int32_t matchTable;
    const char *tokensName;
};

PsTokensSide psTokensSide(uint32_t remoteObjectId)
{
    if (PRESPsService_getEndpointKindI(remoteObjectId) == PRES_PS_SERVICE_GROUP_KIND_WRITER) {
        return {true, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, PRES_PS_SERVICE_TABLE_READER,
                PRES_PS_SERVICE_TABLE_READER_MATCHING, "datawriter crypto tokens"};
    }
    return {false, PRES_PS_SERVICE_TABLE_REMOTE_READER, PRES_PS_SERVICE_TABLE_WRITER,
            PRES_PS_SERVICE_TABLE_WRITER_MATCHING, "datareader crypto tokens"};
}

MIGRtpsGuid psTokensGuid(const uint32_t words[4])
{
    const MIGRtpsGuid guid = {{words[0], words[1], words[2]}, words[3]};
    return guid;
}

void psTokensLog(uint32_t level, const MIGRtpsGuid &local, const MIGRtpsGuid &remote, const char *text)
{
    QEL_LOG(level, PRES_PS_SERVICE_LOG_SECURITY_REMOTE_xxxxxxxxs, local.prefix.hostId, local.prefix.appId,
            local.prefix.instanceId, local.objectId, remote.prefix.hostId, remote.prefix.appId,
            remote.prefix.instanceId, remote.objectId, text);
}

void psTokensLogFunction(const MIGRtpsGuid &local, const MIGRtpsGuid &remote, const char *text)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_SECURITY_ENDPOINT_FUNCTION_xxxxxxxxs, local.prefix.hostId,
            local.prefix.appId, local.prefix.instanceId, local.objectId, remote.prefix.hostId, remote.prefix.appId,
            remote.prefix.instanceId, remote.objectId, text);
}

/* The cursors of one application, finished in reverse order on every exit. */
struct PsTokensCursors {
    REDACursor *cursors[4] = {};
    int32_t count = 0;
    ~PsTokensCursors()
    {
        while (count > 0) {
            REDACursor_finish(cursors[--count]);
        }
    }
    REDACursor *start(PRESPsService *self, int32_t table, bool lock, REDAWorker *worker)
    {
        REDACursor *cursor = lock ? PRESPsService_startLockedCursorI(self, table, 0, worker)
                                  : PRESPsService_startCursorI(self, table, 0, worker);
        if (cursor != nullptr) {
            cursors[count++] = cursor;
        }
        return cursor;
    }
};

enum PsTokensLocal { PS_TOKENS_LOCAL_FOUND, PS_TOKENS_LOCAL_GONE, PS_TOKENS_LOCAL_FAILED };

/* The local endpoint's record by its object id, its read-write area open; its head in *head. */
PsTokensLocal psTokensFindLocal(REDACursor *cursor, int32_t table, uint32_t objectId, PRESPsEndpointHead **head)
{
    const char *name = PRESPsService_g_tableNames[table];
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        const uint32_t *key = (const uint32_t *)REDACursor_getKey(cursor);
        if (key == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, name);
            return PS_TOKENS_LOCAL_FAILED;
        }
        if (key[1] != objectId) {
            continue;
        }
        if (REDACursor_getRecordExclusiveArea(cursor) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "local endpoint record EA");
            return PS_TOKENS_LOCAL_FAILED;
        }
        *head = (PRESPsEndpointHead *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (*head == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, name);
            return PS_TOKENS_LOCAL_FAILED;
        }
        return PS_TOKENS_LOCAL_FOUND;
    }
    return PS_TOKENS_LOCAL_GONE;
}

/*
 * The local endpoint's record entered again for its statuses, which other matches change under the same area; the
 * owner mark is given up, as the listeners that hear of the statuses may reach the endpoint through cursors of their
 * own.
 */
bool psTokensReenterLocal(REDACursor *localCursor, const PsTokensSide &side)
{
    if (REDACursor_modifyReadWriteArea(localCursor, nullptr) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, PRESPsService_g_tableNames[side.localTable]);
        return false;
    }
    REDACursor_clearReadWriteAreaOwner(localCursor);
    return true;
}

/* Tokens complete an active match: the matched status, the log line and the status listener hear of it. */
void psTokensAnnounce(PRESPsService *self, const PsTokensSide &side, REDACursor *remoteCursor, REDACursor *localCursor,
                      REDACursor *matchCursor, PRESPsEndpointHead *head, PRESPsServiceMatchRW *match,
                      const MIGRtpsGuid &local, const MIGRtpsGuid &remote, bool wasCounted, REDAWorker *worker)
{
    if (side.remoteWriter) {
        const int32_t transition = wasCounted ? PRES_PS_SERVICE_MATCH_BECAME_ACTIVE : PRES_PS_SERVICE_MATCH_NEW_ACTIVE;
        const MIGRtpsGuid writerGuid = match->remoteWriterGuid;
        REDACursor_finishReadWriteArea(matchCursor);
        if (!psTokensReenterLocal(localCursor, side)) {
            return;
        }
        PRESPsService_updateSubscriptionMatchedStatus(self, (PRESPsReader *)head, &writerGuid, transition, worker);
        REDACursor_finishReadWriteArea(localCursor);
        QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_CONTENT, PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, "reader", "NEW_ACTIVE");
    } else {
        const bool reliableOnly = match->serviceFlags == PRES_PS_SERVICE_MATCH_RELIABLE;
        if (!REDACursor_gotoKeyEqual(remoteCursor, nullptr, &remote)) {
            REDACursor_finishReadWriteArea(matchCursor);
            psTokensLogFunction(local, remote, "get remote reader entry");
            return;
        }
        const PRESPsServiceRemoteReaderRW *reader =
            (const PRESPsServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(remoteCursor, nullptr);
        if (reader == nullptr) {
            REDACursor_finishReadWriteArea(matchCursor);
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, PRESPsService_g_tableNames[side.remoteTable]);
            return;
        }
        const uint32_t epoch[2] = {reader->topicQueryDispatchWords[0], reader->topicQueryDispatchWords[1]};
        REDACursor_finishReadWriteArea(remoteCursor);
        REDACursor_finishReadWriteArea(matchCursor);
        if (!psTokensReenterLocal(localCursor, side)) {
            return;
        }
        PRESPsWriter *writer = (PRESPsWriter *)head;
        PRESPsService_updatePublicationMatchedStatus(self, writer, &remote, reliableOnly ? QEL_TRUE : QEL_FALSE,
                                                     PRES_PS_SERVICE_MATCH_NEW_ACTIVE, worker);
        QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_CONTENT, PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, "writer", "NEW_ACTIVE");
        PRESPsService_dispatchMatchingTopicQueriesOnNewMatch(self, &remote, localCursor, writer, -1, epoch[0], epoch[1],
                                                             worker);
        REDACursor_finishReadWriteArea(localCursor);
    }
    if ((remote.objectId & 0x80u) == 0 && self->statusListener.onNewMatchingPair != nullptr) {
        self->statusListener.onNewMatchingPair(self->statusListener.listenerData, &local, &remote, worker);
    }
}

} // namespace

void PRESPsService_processEndpointCryptoTokens(PRESPsService *self, const PRESSecurityMessageMetadata *header,
                                               const void *message, REDAWorker *worker)
{
    PRESParticipant *participant = self->participant;
    const MIGRtpsGuid remote = psTokensGuid(header->sourceEndpointGuid);
    const MIGRtpsGuid local = {participant->guid.prefix, header->destinationEndpointGuid[3]};
    const PsTokensSide side = psTokensSide(remote.objectId);
    QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_SECURITY_ENDPOINT_RECEIVED_xxxxxxxxs, local.prefix.hostId,
            local.prefix.appId, local.prefix.instanceId, local.objectId, remote.prefix.hostId, remote.prefix.appId,
            remote.prefix.instanceId, remote.objectId, side.tokensName);

    PsTokensCursors scope;
    REDACursor *remoteCursor = scope.start(self, side.remoteTable, false, worker);
    REDACursor *localCursor = remoteCursor != nullptr ? scope.start(self, side.localTable, false, worker) : nullptr;
    REDACursor *matchCursor = localCursor != nullptr ? scope.start(self, side.matchTable, true, worker) : nullptr;
    if (matchCursor == nullptr) {
        return;
    }
    PRESPsEndpointHead *head = nullptr;
    const PsTokensLocal found = psTokensFindLocal(localCursor, side.localTable, local.objectId, &head);
    if (found != PS_TOKENS_LOCAL_FOUND) {
        if (found == PS_TOKENS_LOCAL_GONE) {
            psTokensLog(QEL_LOG_LEVEL_REMOTE, local, remote, "destination endpoint of crypto tokens no longer exists");
        }
        return;
    }
    REDAExclusiveArea *recordArea = REDACursor_getRecordExclusiveArea(localCursor);
    const PRESSecurityHandle localHandle = head->entity != nullptr ? head->entity->security.handle : nullptr;
    REDACursor_finishReadWriteArea(localCursor);

    PRESPsServiceMatchKey key = {};
    memcpy(key.remoteGuid, &remote, sizeof(key.remoteGuid));
    key.localObjectId = local.objectId;
    if (!REDACursor_gotoKeyEqual(matchCursor, nullptr, &key)) {
        psTokensLog(QEL_LOG_LEVEL_REMOTE, local, remote, "remote endpoint not discovered yet.");
        if (!PRESPsService_assertPendingMatch(self, &key, message, recordArea, worker)) {
            psTokensLogFunction(local, remote, "save crypto tokens from undiscovered endpoint");
        }
        return;
    }
    PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(matchCursor, nullptr);
    if (match == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, PRESPsService_g_tableNames[side.matchTable]);
        return;
    }
    const PRESSecurityHandle remoteHandle = match->security.remoteCryptoHandle;
    if (remoteHandle == nullptr) {
        REDACursor_finishReadWriteArea(matchCursor);
        if (match->state == PRES_PS_SERVICE_MATCH_STATE_UNLINKED) {
            /* Not registered yet: the registration applies them. */
            if (!PRESPsService_assertPendingMatch(self, &key, message, recordArea, worker)) {
                psTokensLogFunction(local, remote, "save crypto tokens from undiscovered endpoint");
            }
        } else {
            psTokensLog(QEL_LOG_LEVEL_REMOTE, local, remote,
                        "no remote crypto handle. Got crypto tokens from session writer that is not compatible with "
                        "this reader.");
        }
        return;
    }
    const PRESCryptoPlugin *crypto = participant->cryptoPlugin;
    auto apply = crypto == nullptr   ? nullptr
                 : side.remoteWriter ? crypto->setRemoteDataWriterTokens
                                     : crypto->setRemoteDataReaderTokens;
    if (apply == nullptr || !apply(participant, localHandle, remoteHandle, message)) {
        REDACursor_finishReadWriteArea(matchCursor);
        psTokensLogFunction(local, remote, "set remote endpoint crypto tokens");
        return;
    }
    if (match->tokensComplete || (side.remoteWriter && !match->primarySession && !match->newlyMatched)) {
        /* Complete already, or a further session of a writer whose first one reports the match. */
        match->tokensComplete = 1;
        REDACursor_finishReadWriteArea(matchCursor);
        return;
    }
    match->tokensComplete = 1;
    const bool wasCounted = match->counted != 0;
    match->counted = 1;
    if (match->state != PRES_PS_SERVICE_MATCH_STATE_ACTIVE) {
        REDACursor_finishReadWriteArea(matchCursor);
        return;
    }
    psTokensAnnounce(self, side, remoteCursor, localCursor, matchCursor, head, match, local, remote, wasCounted,
                     worker);
}

int32_t PRESPsService_onProcessEndpointCryptoTokens(const QELEventListener *listener, QELNtpTime *, QELNtpTime *,
                                                    const QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                                                    void *storage, REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    PRESPsServiceCryptoTokenEventData data;
    memcpy(&data, storage, sizeof(data));
    PRESSecurityChannel *channel = (PRESSecurityChannel *)self->participant->securityChannel;
    if (self->enabled) {
        PRESPsServiceBuiltinChannelForwarder *forwarder =
            (PRESPsServiceBuiltinChannelForwarder *)self->builtinChannelListener;
        PRESSecurityMessageMetadata message;
        memset(&message, 0, sizeof(message));
        message.identity.sequenceNumber = {-1, 0xFFFFFFFFu};
        message.relatedIdentity.sequenceNumber = {-1, 0xFFFFFFFFu};
        if (forwarder != nullptr && forwarder->transformSampleToPres != nullptr &&
            forwarder->transformSampleToPres(forwarder, PRES_SECURITY_CHANNEL_TYPE_NAME, data.kind, nullptr, &message,
                                             data.sample)) {
            PRESPsService_processEndpointCryptoTokens(self, &message, data.sample, worker);
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TRANSFORM_SAMPLE_s, PRES_SECURITY_CHANNEL_TYPE_NAME);
        }
    }
    /* The copy goes back even when the service no longer runs: nothing else would release it. */
    if (channel == nullptr || !PRESSecurityChannel_returnTrackedSample(channel, data.sample, data.kind)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "return crypto token message");
    }
    return 0;
}
