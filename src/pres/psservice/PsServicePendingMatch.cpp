#include <string.h>

#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatchSecurity.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"
#include "reda/Cursor.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

int32_t psPendingTableOfLocal(uint32_t localObjectId)
{
    return PRESPsService_getEndpointKindI(localObjectId) == PRES_PS_SERVICE_GROUP_KIND_WRITER
               ? PRES_PS_SERVICE_TABLE_WRITER_MATCHING_PENDING
               : PRES_PS_SERVICE_TABLE_READER_MATCHING_PENDING;
}

/* A participant without security keeps no pending tables: there is nothing to look at. */
bool psPendingTableExists(const PRESPsService *self, int32_t table)
{
    return self->cursors[table][0] != nullptr;
}

void psPendingSetReason(int32_t *failReason, int32_t reason)
{
    if (failReason != nullptr) {
        *failReason = reason;
    }
}

/* Removes the current record (its finalize callback gives the message back); false logged. */
bool psPendingRemoveCurrent(REDACursor *cursor, int32_t table)
{
    const char *name = PRESPsService_g_tableNames[table];
    if (REDACursor_modifyReadWriteArea(cursor, nullptr) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, name);
        return false;
    }
    const bool removed = REDACursor_removeRecord(cursor, nullptr, nullptr) != 0;
    if (!removed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_RECORD_s, name);
    }
    REDACursor_finishReadWriteArea(cursor);
    return removed;
}

} // namespace

void PRESPsService_finalizePendingMatchRecord(void *service, void *, void *, void *readWriteArea, REDAWorker *)
{
    void **stored = (void **)readWriteArea;
    if (stored == nullptr || *stored == nullptr) {
        return;
    }
    PRESPsService *self = (PRESPsService *)service;
    PRESSecurityChannel *channel = (PRESSecurityChannel *)self->participant->securityChannel;
    if (channel == nullptr || !PRESSecurityChannel_returnSample(channel, *stored, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "return generic message sample");
    }
    *stored = nullptr;
}

QELBool PRESPsService_assertPendingMatch(PRESPsService *self, const PRESPsServiceMatchKey *key, const void *message,
                                         REDAExclusiveArea *recordArea, REDAWorker *worker)
{
    const int32_t table = psPendingTableOfLocal(key->localObjectId);
    const char *name = PRESPsService_g_tableNames[table];
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool existed = QEL_FALSE;
    void **stored =
        (void **)REDACursor_assertAndModifyReadWriteArea(cursor, nullptr, &existed, nullptr, key, nullptr, recordArea);
    if (stored == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ASSERT_s, name);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    PRESSecurityChannel *channel = (PRESSecurityChannel *)self->participant->securityChannel;
    QELBool ok = QEL_TRUE;
    if (existed && *stored != nullptr) {
        /* A later message replaces an earlier one of the same pair. */
        if (channel == nullptr || !PRESSecurityChannel_returnSample(channel, *stored, 0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "return generic message sample");
            ok = QEL_FALSE;
        }
        *stored = nullptr;
    }
    if (ok) {
        const int32_t kind = PRESPsService_getEndpointKindI(key->localObjectId) == PRES_PS_SERVICE_GROUP_KIND_WRITER
                                 ? PRES_SECURITY_MESSAGE_READER_CRYPTO_TOKENS
                                 : PRES_SECURITY_MESSAGE_WRITER_CRYPTO_TOKENS;
        *stored = channel != nullptr ? PRESSecurityChannel_getSample(channel, kind, message) : nullptr;
        if (*stored == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copy crypto tokens sample");
            ok = QEL_FALSE;
        }
    }
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESPsService_removePendingMatch(PRESPsService *self, const PRESPsServiceMatchKey *key,
                                         const PRESPsServicePendingMatchHandles *handles, int32_t *failReason,
                                         REDAWorker *worker)
{
    psPendingSetReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
    const int32_t table = psPendingTableOfLocal(key->localObjectId);
    if (!psPendingTableExists(self, table)) {
        psPendingSetReason(failReason, PRES_PS_SERVICE_RETCODE_NOT_FOUND);
        return QEL_FALSE;
    }
    const char *name = PRESPsService_g_tableNames[table];
    const PRESCryptoPlugin *crypto = self->participant->cryptoPlugin;
    const bool writer = PRESPsService_getEndpointKindI(key->localObjectId) == PRES_PS_SERVICE_GROUP_KIND_WRITER;
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, key)) {
        psPendingSetReason(failReason, PRES_PS_SERVICE_RETCODE_NOT_FOUND);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    void **stored = (void **)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (stored == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, name);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    if (handles->remoteCryptoHandle != nullptr) {
        auto apply = crypto == nullptr ? nullptr
                     : writer          ? crypto->setRemoteDataReaderTokens
                                       : crypto->setRemoteDataWriterTokens;
        if (apply == nullptr ||
            !apply(self->participant, handles->localCryptoHandle, handles->remoteCryptoHandle, *stored)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "set remote endpoint crypto tokens");
            /* The tokens stay for a later registration. */
            REDACursor_finishReadWriteArea(cursor);
            REDACursor_finish(cursor);
            return QEL_FALSE;
        }
    } else {
        const MIGRtpsGuidPrefix &local = self->participant->guid.prefix;
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_SECURITY_REMOTE_xxxxxxxxs, local.hostId, local.appId,
                local.instanceId, key->localObjectId, key->remoteGuid[0], key->remoteGuid[1], key->remoteGuid[2],
                key->remoteGuid[3],
                "no remote crypto handle. Got crypto tokens from endpoint that is not compatible with local endpoint.");
        ok = QEL_FALSE;
    }
    if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_RECORD_s, name);
        ok = QEL_FALSE;
    }
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
    return ok;
}

void PRESPsService_removeRemoteEndpointPendingMatches(PRESPsService *self, const MIGRtpsGuid *guid, int32_t *failReason,
                                                      REDAWorker *worker)
{
    psPendingSetReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
    const int32_t table = PRESPsService_getEndpointKindI(guid->objectId) == PRES_PS_SERVICE_GROUP_KIND_READER
                              ? PRES_PS_SERVICE_TABLE_WRITER_MATCHING_PENDING
                              : PRES_PS_SERVICE_TABLE_READER_MATCHING_PENDING;
    if (!psPendingTableExists(self, table)) {
        psPendingSetReason(failReason, PRES_PS_SERVICE_RETCODE_NOT_FOUND);
        return;
    }
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 0, worker);
    if (cursor == nullptr) {
        return;
    }
    PRESPsServiceMatchKey first = {};
    memcpy(first.remoteGuid, guid, sizeof(first.remoteGuid));
    if (!REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &first)) {
        psPendingSetReason(failReason, PRES_PS_SERVICE_RETCODE_NOT_FOUND);
        REDACursor_finish(cursor);
        return;
    }
    for (;;) {
        const PRESPsServiceMatchKey *key = (const PRESPsServiceMatchKey *)REDACursor_getKey(cursor);
        if (key == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, PRESPsService_g_tableNames[table]);
            break;
        }
        if (memcmp(key->remoteGuid, first.remoteGuid, sizeof(first.remoteGuid)) != 0) {
            break;
        }
        /* After a removal the cursor stands before the next record. */
        if (!psPendingRemoveCurrent(cursor, table) || !REDACursor_gotoNext(cursor)) {
            break;
        }
    }
    REDACursor_finish(cursor);
}

void PRESPsService_removeLocalEndpointPendingMatches(PRESPsService *self, uint32_t localObjectId, int32_t *failReason,
                                                     REDAWorker *worker)
{
    psPendingSetReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
    const int32_t table = psPendingTableOfLocal(localObjectId);
    if (!psPendingTableExists(self, table)) {
        return;
    }
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 0, worker);
    if (cursor == nullptr) {
        return;
    }
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        const PRESPsServiceMatchKey *key = (const PRESPsServiceMatchKey *)REDACursor_getKey(cursor);
        if (key == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, PRESPsService_g_tableNames[table]);
            break;
        }
        if (key->localObjectId == localObjectId && !psPendingRemoveCurrent(cursor, table)) {
            break;
        }
    }
    REDACursor_finish(cursor);
}
