#include <string.h>

#include "osapi/Heap.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/psservice/PsReaderMatchI.h"
#include "pres/psservice/PsServiceMatchRemovalI.h"
#include "pres/psservice/PsServiceMatchedStatus.h"
#include "pres/readerqueue/VirtualWriterList.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * Matches of remote endpoints that went: a whole participant's (or every
 * participant's endpoints of one object id), or one endpoint's.
 */

namespace {

/* The discovery endpoints of a participant whose matches a removal keeps unless asked. */
const uint32_t kKeptRemoteReaders[2] = {0x000100C7u, 0x000201C4u};
const uint32_t kKeptRemoteWriters[2] = {0x000100C2u, 0x000201C3u};

const char *psRmTable(int32_t table)
{
    return PRESPsService_g_tableNames[table];
}

/* The walk's cursors, finished in reverse order on every exit. */
struct PsRmCursors {
    REDACursor *cursors[6] = {};
    int32_t count = 0;
    PsRmCursors() = default;
    PsRmCursors(const PsRmCursors &) = delete;
    PsRmCursors &operator=(const PsRmCursors &) = delete;
    ~PsRmCursors()
    {
        while (count > 0) {
            REDACursor_finish(cursors[--count]);
        }
    }
    REDACursor *start(PRESPsService *self, int32_t table, int32_t which, bool lock, REDAWorker *worker)
    {
        REDACursor *cursor = PRESPsService_startCursorI(self, table, which, worker);
        if (cursor == nullptr) {
            return nullptr;
        }
        cursors[count++] = cursor;
        if (lock && !REDACursor_lockTable(cursor, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_LOCK_s, psRmTable(table));
            return nullptr;
        }
        return cursor;
    }
};

/* Whether a record's remote endpoint belongs to the removal: the same participant, or the same object id. */
bool psRmBelongs(const PRESPsServiceMatchKey &key, const MIGRtpsGuid &removed, const uint32_t kept[2],
                 bool includeParticipantEndpoints)
{
    MIGRtpsGuid remote;
    memcpy(&remote, key.remoteGuid, sizeof(remote));
    if (memcmp(&remote.prefix, &removed.prefix, sizeof(remote.prefix)) != 0 && remote.objectId != removed.objectId) {
        return false;
    }
    return includeParticipantEndpoints || (remote.objectId != kept[0] && remote.objectId != kept[1]);
}

/*
 * The reader-side record under the cursor: out of the reader services, then (unless the reader is being deleted,
 * which keeps the record) out of the historical wait, security, the table and the reader's queues, reported when
 * it had been. A record whose reader is gone is passed over. False after a logged failure.
 */
bool psRmReaderRecord(PRESPsServiceMatchRemoval *r, const PRESPsServiceMatchKey &key, const QELNtpTime *now,
                      const QELNtpTime &timestamp)
{
    PRESPsService *self = r->self;
    const char *table = psRmTable(PRES_PS_SERVICE_TABLE_READER_MATCHING);
    const PRESPsServiceMatchRO *ro = (const PRESPsServiceMatchRO *)REDACursor_getReadOnlyArea(r->readerMatches);
    if (ro == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, table);
        return false;
    }
    PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(r->readerMatches, nullptr);
    if (match == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
        return false;
    }
    if (match->state == PRES_PS_SERVICE_MATCH_STATE_REMOVING) {
        REDACursor_finishReadWriteArea(r->readerMatches);
        return true;
    }
    const bool compatible = match->matched != 0;
    PRESPsService_removeWriterFromReaderServicesI(self, match, key.localObjectId, key.remoteGuid, r->worker);
    if (!REDACursor_gotoWeakReference(r->readers, nullptr, &ro->localEndpoint)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GOTO_WR_s, psRmTable(PRES_PS_SERVICE_TABLE_READER));
        REDACursor_finishReadWriteArea(r->readerMatches);
        return true;
    }
    PRESPsReader *reader = (PRESPsReader *)REDACursor_modifyReadWriteArea(r->readers, nullptr);
    if (reader == nullptr || reader->head.entity == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, psRmTable(PRES_PS_SERVICE_TABLE_READER));
        if (reader != nullptr) {
            REDACursor_finishReadWriteArea(r->readers);
        }
        REDACursor_finishReadWriteArea(r->readerMatches);
        return false;
    }
    const int32_t readerState = reader->head.entity->state;
    if (readerState == 2 || readerState == 3) {
        /* A reader being deleted removes its matches itself. */
        REDACursor_finishReadWriteArea(r->readerMatches);
        REDACursor_finishReadWriteArea(r->readers);
        return true;
    }
    PRESPsService_returnMatchFilterResultsI(self, &match->sessionFilters);
    const int32_t stateBefore = match->state;
    bool ok = true;
    if (match->waitsForHistoricalData && compatible && stateBefore == PRES_PS_SERVICE_MATCH_STATE_ACTIVE &&
        PRESPsService_isHistoricalDataIncompleteI(match) && !PRESPsService_completeHistoricalDataI(reader)) {
        ok = false;
    }
    MIGRtpsGuid channelGuid;
    memcpy(&channelGuid, key.remoteGuid, sizeof(channelGuid));
    if (ok && !PRESPsService_removeMatchSecurity(self, &reader->head.entity->guid, &channelGuid, match, 1, r->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "remove match security");
    }
    QELBool alreadyRemoved = QEL_FALSE;
    if (ok) {
        match->state = PRES_PS_SERVICE_MATCH_STATE_REMOVING;
        match->serviceFlags = 0;
        if (!REDACursor_removeRecord(r->readerMatches, nullptr, &alreadyRemoved)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_RECORD_s, table);
            ok = false;
        }
    }
    if (!ok) {
        REDACursor_finishReadWriteArea(r->readerMatches);
        REDACursor_finishReadWriteArea(r->readers);
        return false;
    }
    if (!alreadyRemoved) {
        --reader->rrwRecordCount;
    }
    /* Only the record that raised the service's count lowers it. */
    if (match->raisedServiceCount) {
        match->raisedServiceCount = 0;
        if (self->readerMatchCount > 0) {
            --self->readerMatchCount;
        }
    }
    const bool counted = match->counted != 0;
    match->counted = 0;
    if (compatible) {
        REDACursor_clearReadWriteAreaOwner(r->readerMatches);
        REDACursor_clearReadWriteAreaOwner(r->readers);
        uint32_t readMask = 0;
        uint32_t queryMasks[1 + PRES_PS_READER_QUERY_INDEX_COUNT] = {};
        QELBool changed = QEL_FALSE;
        PRESPsService_returnMatchingRemoteWriterQueues(&readMask, queryMasks, &changed, match, &timestamp, now,
                                                       PRESPsService_isKeylessReaderI(reader) ? QEL_FALSE : QEL_TRUE,
                                                       QEL_TRUE);
        PRESPsService_notifyReaderQueueChangeI(self, reader, changed, readMask, queryMasks, r->worker);
    }
    REDACursor_finishReadWriteArea(r->readerMatches);
    if (compatible && counted) {
        const int32_t transition = stateBefore == PRES_PS_SERVICE_MATCH_STATE_ACTIVE
                                       ? PRES_PS_SERVICE_MATCH_ACTIVE_DELETED
                                       : PRES_PS_SERVICE_MATCH_INACTIVE_DROPPED;
        PRESPsService_updateSubscriptionMatchedStatus(self, reader, &channelGuid, transition, r->worker);
        const char *name = PRESPsService_getMatchStateName(transition);
        QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_CONTENT, PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, "reader",
                name != nullptr ? name : "");
        if ((key.localObjectId & 0x80u) == 0 && self->statusListener.onDeletedMatchingPair != nullptr) {
            self->statusListener.onDeletedMatchingPair(self->statusListener.listenerData, &reader->head.entity->guid,
                                                       &channelGuid, r->worker);
        }
    }
    PRESPsService_firePendingReaderConditionsI(reader, r->worker);
    REDACursor_finishReadWriteArea(r->readers);
    return true;
}

/*
 * Every record of one locked match table that belongs to the removal. The tables hash by the remote GUID, and a
 * search from a key covers its own bucket only, so the whole table is walked first for the keys that belong; each
 * is then found again by its key, as a removal leaves the cursor nowhere to go on from.
 */
template <typename Remove>
bool psRmWalk(REDACursor *cursor, int32_t table, const MIGRtpsGuid &removed, const uint32_t kept[2],
              bool includeParticipantEndpoints, Remove remove)
{
    const int32_t capacity = REDACursor_getTableRecordCount(cursor);
    if (capacity <= 0) {
        return true;
    }
    PRESPsServiceMatchKey *belonging = nullptr;
    if (QELOsapiHeap_allocateArray(&belonging, capacity, PRESPsServiceMatchKey) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "removed match keys");
        return false;
    }
    int32_t count = 0;
    bool ok = true;
    REDACursor_gotoTop(cursor);
    while (count < capacity && REDACursor_gotoNext(cursor)) {
        const PRESPsServiceMatchKey *at = (const PRESPsServiceMatchKey *)REDACursor_getKey(cursor);
        if (at == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, psRmTable(table));
            ok = false;
            break;
        }
        if (psRmBelongs(*at, removed, kept, includeParticipantEndpoints)) {
            belonging[count++] = *at;
        }
    }
    for (int32_t i = 0; ok && i < count; ++i) {
        /* Gone meanwhile: a record's removal may take others with it. */
        if (REDACursor_gotoKeyEqual(cursor, nullptr, &belonging[i]) && !remove(belonging[i])) {
            ok = false;
        }
    }
    QELOsapiHeap_freeArray(belonging);
    return ok;
}

/* A GROUP-scope remote writer's channels leave every enabled subscriber's group-level virtual writer list. */
void psRmWithdrawFromGroups(PRESPsService *self, const PRESPsServiceRemoveEventData &event, REDAWorker *worker)
{
    REDACursor *groups = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER_GROUP, 0, worker);
    if (groups == nullptr) {
        return;
    }
    const char *table = psRmTable(PRES_PS_SERVICE_TABLE_READER_GROUP);
    const int32_t channelCount = event.sequenceNumberCount > 0 ? event.sequenceNumberCount : 1;
    REDACursor_gotoTop(groups);
    while (REDACursor_gotoNext(groups)) {
        PRESPsReaderGroup *group = (PRESPsReaderGroup *)REDACursor_modifyReadWriteArea(groups, nullptr);
        if (group == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, table);
            continue;
        }
        if (group->entity != nullptr && group->entity->state == 1) {
            if (group->property.presentation.access_scope >= 2 && group->virtualWriterList != nullptr) {
                for (int32_t i = 0; i < channelCount; ++i) {
                    MIGRtpsGuid channel = event.guid;
                    channel.objectId += 256u * (uint32_t)i;
                    PRESReaderQueueVirtualWriterList_removeRemoteWriter(
                        (PRESReaderQueueVirtualWriterList *)group->virtualWriterList, &channel);
                }
            }
        } else {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, table);
        }
        REDACursor_finishReadWriteArea(groups);
    }
    REDACursor_finish(groups);
}

} // namespace

QELBool PRESPsService_internalRemoveMatchingRemoteEndpoints(PRESPsService *self, const MIGRtpsGuid *guid,
                                                            int32_t includeParticipantEndpoints,
                                                            PRESRemoteParticipantInterceptorHandleNode *security,
                                                            const QELNtpTime *now, REDAWorker *worker)
{
    PsRmCursors cursors;
    PRESPsServiceMatchRemoval r = {};
    r.self = self;
    r.worker = worker;
    REDACursor *remoteReaders = nullptr;
    REDACursor *remoteWriters = nullptr;
    if ((r.writers = cursors.start(self, PRES_PS_SERVICE_TABLE_WRITER, 5, false, worker)) == nullptr ||
        (r.readers = cursors.start(self, PRES_PS_SERVICE_TABLE_READER, 6, false, worker)) == nullptr ||
        (r.writerMatches = cursors.start(self, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 0, true, worker)) == nullptr ||
        (r.readerMatches = cursors.start(self, PRES_PS_SERVICE_TABLE_READER_MATCHING, 0, true, worker)) == nullptr ||
        (remoteReaders = cursors.start(self, PRES_PS_SERVICE_TABLE_REMOTE_READER, 0, true, worker)) == nullptr ||
        (remoteWriters = cursors.start(self, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 0, true, worker)) == nullptr) {
        return QEL_FALSE;
    }
    const MIGRtpsGuidPrefix &prefix = guid->prefix;
    if (prefix.hostId == 0 && prefix.appId == 0 && prefix.instanceId == 0 && guid->objectId != 0 &&
        (!PRESPsService_removeRemoteEndpointsWithObjectIdI(self, remoteReaders, false, guid->objectId, worker) ||
         !PRESPsService_removeRemoteEndpointsWithObjectIdI(self, remoteWriters, true, guid->objectId, worker))) {
        return QEL_FALSE;
    }
    const bool include = includeParticipantEndpoints != 0;
    if (!psRmWalk(r.writerMatches, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, *guid, kKeptRemoteReaders, include,
                  [&](const PRESPsServiceMatchKey &key) { return PRESPsService_removeWriterMatchRecordI(&r, key); })) {
        return QEL_FALSE;
    }
    QELNtpTime timestamp = {0, 0};
    PRESPsService_getSampleTimestampI(self, &timestamp, now);
    if (!psRmWalk(r.readerMatches, PRES_PS_SERVICE_TABLE_READER_MATCHING, *guid, kKeptRemoteWriters, include,
                  [&](const PRESPsServiceMatchKey &key) { return psRmReaderRecord(&r, key, now, timestamp); })) {
        return QEL_FALSE;
    }
    if (security != nullptr &&
        !PRESParticipant_destroyRemoteParticipantInterceptorHandle(self->participant, security)) {
        const MIGRtpsGuidPrefix &local = self->participant->guid.prefix;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_SECURITY_PARTICIPANTS_FUNCTION_xxxxxxs, local.hostId,
                local.appId, local.instanceId, prefix.hostId, prefix.appId, prefix.instanceId,
                "destroy remote participant interceptor handle");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

int32_t PRESPsService_onRemoveMatchingRemoteEndpointsListener(const QELEventListener *listener, QELNtpTime *,
                                                              QELNtpTime *, const QELNtpTime *now, const QELNtpTime *,
                                                              const QELNtpTime *, void *storage, REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    const PRESPsServiceRemoveMatchingEventData *event = (const PRESPsServiceRemoveMatchingEventData *)storage;
    if (self->enabled && !PRESPsService_internalRemoveMatchingRemoteEndpoints(
                             self, &event->guid, event->includeBuiltins,
                             (PRESRemoteParticipantInterceptorHandleNode *)event->interceptorHandleNode, now, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                "PRESPsService_internalRemoveMatchingRemoteEndpoints");
    }
    return QEL_FALSE;
}

int32_t PRESPsService_onRemoveRemoteEndpointInMatchingTableEvent(const QELEventListener *listener, QELNtpTime *,
                                                                 QELNtpTime *, const QELNtpTime *now,
                                                                 const QELNtpTime *, const QELNtpTime *, void *storage,
                                                                 REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    const PRESPsServiceRemoveEventData *event = (const PRESPsServiceRemoveEventData *)storage;
    if (!self->enabled) {
        return QEL_FALSE;
    }
    switch (PRESPsService_getEndpointKindI(event->guid.objectId)) {
    case PRES_PS_SERVICE_GROUP_KIND_READER:
        if (!PRESPsService_removeRemoteReaderInWrrTable(self, &event->guid, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "removeRemoteReaderInWrrTable");
        }
        break;
    case PRES_PS_SERVICE_GROUP_KIND_WRITER:
        if (event->accessScope == 2) {
            psRmWithdrawFromGroups(self, *event, worker);
        }
        if (!PRESPsService_removeRemoteWriterInRrwTable(self, &event->guid, now, event->sequenceNumberCount, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "removeRemoteWriterInRrwTable");
        }
        break;
    default:
        break;
    }
    return QEL_FALSE;
}
