#include <string.h>

#include <initializer_list>

#include "pres/participant/LocatorPingChannel.h"
#include "pres/participant/ParticipantSecurity.h"
#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatchRemovalI.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The discovery endpoints a participant's removal keeps unless asked: announcement and stateless message. */
const uint32_t kKeptReaders[2] = {0x000100C7u, 0x000201C4u};
const uint32_t kKeptWriters[2] = {0x000100C2u, 0x000201C3u};

bool psRemoveReferenceSet(const REDAWeakReference &reference)
{
    return reference.manager != nullptr && reference.slot != REDA_WEAK_REFERENCE_SLOT_NONE;
}

/* What a removed record leaves to release once it is out of the table. */
struct PsRemoved {
    MIGRtpsGuid guid;
    bool writer;
    REDAWeakReference topicType;
    REDAWeakReference typeObject;
    int32_t sequenceNumberCount;
    int32_t accessScope;
    /*
     * For the locator ping channel: the endpoint's own lists (a reader's multicast one too), not those it took from
     * its participant.
     */
    PRESLocatorQosPolicy unicast;
    PRESLocatorQosPolicy multicast;
};

/*
 * The cursor stands on the record: its read-only buffers go back, its read-write area is cleared of what it holds
 * in the service (partition, count), and the record leaves the table. partitionMessage names the partition failure.
 */
bool psRemoveRecord(PRESPsService *self, REDACursor *cursor, bool writer, PsRemoved *removed,
                    const char *partitionMessage, REDAWorker *worker)
{
    const int32_t table = writer ? PRES_PS_SERVICE_TABLE_REMOTE_WRITER : PRES_PS_SERVICE_TABLE_REMOTE_READER;
    const char *name = PRESPsService_g_tableNames[table];
    void *ro = REDACursor_getReadOnlyArea(cursor);
    if (ro == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_READ_ONLY_AREA_s, name);
        return false;
    }
    removed->writer = writer;
    if (writer) {
        PRESPsServiceRemoteWriterRO *w = (PRESPsServiceRemoteWriterRO *)ro;
        PRESPsServiceRemoteWriterRO_returnBuffers(w, self);
        removed->topicType = w->topicType;
        /* A persistence service's GROUP scope reaches the readers as TOPIC. */
        removed->accessScope =
            w->serviceKind == 1 && w->presentation.access_scope == 2 ? 1 : w->presentation.access_scope;
    } else {
        PRESPsServiceRemoteReaderRO *r = (PRESPsServiceRemoteReaderRO *)ro;
        PRESPsServiceRemoteReaderRO_returnBuffers(r, self);
        removed->topicType = r->topicType;
        removed->accessScope = 0;
    }
    void *rw = REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, name);
        return false;
    }
    REDAWeakReference *partition = nullptr;
    const PRESPsServiceTypeObjectReference *typeObject = nullptr;
    const PRESPsServiceRemoteLocatorSeq *unicast = nullptr;
    const PRESPsServiceRemoteLocatorSeq *multicast = nullptr;
    if (writer) {
        PRESPsServiceRemoteWriterRW *w = (PRESPsServiceRemoteWriterRW *)rw;
        /*
         * Every session the writer ever announced: one dropped by a later announcement may still be matched when
         * the modification that would take it apart finds the record gone.
         */
        removed->sequenceNumberCount =
            w->sequenceNumberCapacity > w->sequenceNumberCount ? w->sequenceNumberCapacity : w->sequenceNumberCount;
        /* A record never asserted never gave the ping channel its locators. */
        unicast = w->unicastFromParticipant || w->asserted == 0 ? nullptr : &w->unicastLocators;
        w->asserted = 0;
        partition = &w->partition;
        typeObject = &w->typeObject;
    } else {
        PRESPsServiceRemoteReaderRW *r = (PRESPsServiceRemoteReaderRW *)rw;
        removed->sequenceNumberCount = 0;
        unicast = r->unicastFromParticipant || r->asserted == 0 ? nullptr : &r->unicastLocators;
        multicast = r->multicastFromParticipant || r->asserted == 0 ? nullptr : &r->multicastLocators;
        r->asserted = 0;
        partition = &r->partition;
        typeObject = &r->typeObject;
    }
    removed->typeObject = {(REDAWeakReferenceManager *)typeObject->record, typeObject->slot, typeObject->epoch};
    PRESPsServiceRemoteLocatorSeq_copyToPolicy(&removed->unicast, unicast);
    PRESPsServiceRemoteLocatorSeq_copyToPolicy(&removed->multicast, multicast);
    if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_RECORD_s, name);
        REDACursor_finishReadWriteArea(cursor);
        return false;
    }
    if (psRemoveReferenceSet(*partition)) {
        if (!PRESPsQosTable_removePartition(self, partition, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, partitionMessage);
        }
        *partition = {nullptr, REDA_WEAK_REFERENCE_SLOT_NONE, 0};
    }
    if (PRESPsService_isCountedKindI(removed->guid.objectId)) {
        int32_t *count = writer ? &self->remoteWriterCount : &self->remoteReaderCount;
        if (*count > 0) {
            --*count;
        }
    }
    REDACursor_finishReadWriteArea(cursor);
    return true;
}

/* The locator ping channel forgets the endpoint's destinations; false when it could not. */
bool psRemovePingDestinations(PRESPsService *self, const PsRemoved &removed, REDAWorker *worker)
{
    PRESLocatorPingChannel *channel = (PRESLocatorPingChannel *)self->participant->locatorPingChannel;
    if (channel == nullptr ||
        (PRESLocatorPingChannel_removeDestinations(channel, removed.unicast.locator, removed.unicast.count, worker) &&
         PRESLocatorPingChannel_removeDestinations(channel, removed.multicast.locator, removed.multicast.count,
                                                   worker))) {
        return true;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_DESTINATION_LOCATOR);
    return false;
}

void psRemoveReleaseTypeObject(PRESPsService *self, const PsRemoved &removed, REDAWorker *worker)
{
    if (psRemoveReferenceSet(removed.typeObject) &&
        !PRESParticipant_removeTypeObject(self->participant, &removed.typeObject, QEL_FALSE, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_s, "TypeObject from table");
    }
}

void psRemovePostEvent(PRESPsService *self, const PsRemoved &removed)
{
    PRESPsServiceRemoveEventData event = {};
    event.guid = removed.guid;
    event.entityKind = removed.guid.objectId & 0xFFu;
    event.sequenceNumberCount = removed.sequenceNumberCount;
    event.accessScope = removed.accessScope;
    PRESPsService_postEventI(self, PRES_PS_SERVICE_EVENT_REMOVE_REMOTE_ENDPOINT, &event, (int32_t)sizeof(event));
}

void psRemoveNotify(PRESPsService *self, const MIGRtpsGuid &guid, REDAWorker *worker)
{
    const PRESPsServiceRemoteEndpointConfigListener *listener =
        (const PRESPsServiceRemoteEndpointConfigListener *)self->remoteEndpointConfigListener;
    if ((guid.objectId & 0x80u) == 0 && listener != nullptr && listener->onRemoteEndpointRemoved != nullptr) {
        listener->onRemoteEndpointRemoved(listener, &guid, worker);
    }
}

/* Every record of the prefix in one locked table, but the kept built-ins unless asked. */
bool psRemoveParticipantEndpoints(PRESPsService *self, REDACursor *cursor, bool writer, const MIGRtpsGuid &pattern,
                                  bool includeBuiltins, REDAWorker *worker)
{
    const uint32_t *kept = writer ? kKeptWriters : kKeptReaders;
    const char *name =
        PRESPsService_g_tableNames[writer ? PRES_PS_SERVICE_TABLE_REMOTE_WRITER : PRES_PS_SERVICE_TABLE_REMOTE_READER];
    const MIGRtpsGuid first = {pattern.prefix, 0};
    if (!REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &first)) {
        return true;
    }
    do {
        const MIGRtpsGuid *key = (const MIGRtpsGuid *)REDACursor_getKey(cursor);
        if (key == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, name);
            return false;
        }
        if (memcmp(&key->prefix, &pattern.prefix, sizeof(key->prefix)) != 0) {
            break;
        }
        if (!includeBuiltins && (key->objectId == kept[0] || key->objectId == kept[1])) {
            continue;
        }
        PsRemoved removed = {};
        removed.guid = *key;
        if (!psRemoveRecord(self, cursor, writer, &removed, writer ? "removePartition" : "partition", worker) ||
            !psRemovePingDestinations(self, removed, worker)) {
            return false;
        }
        psRemoveReleaseTypeObject(self, removed, worker);
        psRemoveNotify(self, removed.guid, worker);
        if (!PRESParticipant_removeRemoteTopicType(self->participant, &removed.topicType, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, writer ? PRES_PS_SERVICE_LOG_FAILURE_s : PRES_PS_SERVICE_LOG_REMOVE_s,
                    writer ? "removeRemoteTopicType" : "RemoteTopicType");
        }
    } while (REDACursor_gotoNext(cursor));
    return true;
}

} // namespace

bool PRESPsService_removeRemoteEndpointsWithObjectIdI(PRESPsService *self, REDACursor *cursor, bool writer,
                                                      uint32_t objectId, REDAWorker *worker)
{
    const char *name =
        PRESPsService_g_tableNames[writer ? PRES_PS_SERVICE_TABLE_REMOTE_WRITER : PRES_PS_SERVICE_TABLE_REMOTE_READER];
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        const MIGRtpsGuid *key = (const MIGRtpsGuid *)REDACursor_getKey(cursor);
        if (key == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, name);
            return false;
        }
        if (key->objectId != objectId) {
            continue;
        }
        PsRemoved removed = {};
        removed.guid = *key;
        if (!psRemoveRecord(self, cursor, writer, &removed, writer ? "removePartition" : "partition", worker) ||
            !psRemovePingDestinations(self, removed, worker)) {
            return false;
        }
        psRemoveReleaseTypeObject(self, removed, worker);
        psRemoveNotify(self, removed.guid, worker);
        if (!PRESParticipant_removeRemoteTopicType(self->participant, &removed.topicType, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, writer ? PRES_PS_SERVICE_LOG_FAILURE_s : PRES_PS_SERVICE_LOG_REMOVE_s,
                    writer ? "removeRemoteTopicType" : "RemoteTopicType");
        }
    }
    return true;
}

QELBool PRESPsService_removeRemoteEndpoint(PRESService *service, int32_t *failReason, const MIGRtpsGuid *guid,
                                           REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    if (failReason != nullptr) {
        *failReason = PRES_PS_SERVICE_RETCODE_ERROR;
    }
    if (PRESParticipant_isSecurityEnabled(self->participant)) {
        PRESPsService_removeRemoteEndpointPendingMatches(self, guid, nullptr, worker);
    }
    const int32_t kind = PRESPsService_getEndpointKindI(guid->objectId);
    if (kind == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    const bool writer = kind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
    const int32_t table = writer ? PRES_PS_SERVICE_TABLE_REMOTE_WRITER : PRES_PS_SERVICE_TABLE_REMOTE_READER;
    /*
     * A cursor no one on this worker has started: the removal also runs inside walks that hold the table through
     * the first one (a participant's removal calls the readers' listeners, and discovery's drop endpoints), and
     * starting that again would take the walk's lock from it, which then stays held for good.
     */
    REDACursor *cursor = PRESPsService_startFreeCursorI(self, table, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_LOCK_s, PRESPsService_g_tableNames[table]);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, guid)) {
        REDACursor_finish(cursor);
        if (failReason != nullptr) {
            *failReason = PRES_PS_SERVICE_RETCODE_NOT_FOUND;
        }
        return QEL_FALSE;
    }
    PsRemoved removed = {};
    removed.guid = *guid;
    const bool gone = psRemoveRecord(self, cursor, writer, &removed, "removePartition", worker);
    REDACursor_finish(cursor);
    if (!gone || !psRemovePingDestinations(self, removed, worker)) {
        return QEL_FALSE;
    }
    psRemovePostEvent(self, removed);
    if (!PRESParticipant_removeRemoteTopicType(self->participant, &removed.topicType, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_s, "remoteTopicType");
    }
    psRemoveReleaseTypeObject(self, removed, worker);
    psRemoveNotify(self, *guid, worker);
    return QEL_TRUE;
}

QELBool PRESPsService_removeRemoteEndpointsByTopic(PRESService *service, int32_t *failReason, int32_t *removedCount,
                                                   const char *topicName, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    if (failReason != nullptr) {
        *failReason = PRES_PS_SERVICE_RETCODE_ERROR;
    }
    int32_t removedHere = 0;
    for (int32_t table : {PRES_PS_SERVICE_TABLE_REMOTE_WRITER, PRES_PS_SERVICE_TABLE_REMOTE_READER}) {
        const bool writer = table == PRES_PS_SERVICE_TABLE_REMOTE_WRITER;
        const char *name = PRESPsService_g_tableNames[table];
        REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 0, worker);
        if (cursor == nullptr) {
            return QEL_FALSE;
        }
        REDACursor_gotoTop(cursor);
        while (REDACursor_gotoNext(cursor)) {
            const REDAWeakReference *topicType = (const REDAWeakReference *)REDACursor_getReadOnlyArea(cursor);
            if (topicType == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_READ_ONLY_AREA_s, name);
                REDACursor_finish(cursor);
                return QEL_FALSE;
            }
            char recorded[PRES_PS_SERVICE_NAME_BUFFER_SIZE] = "";
            if (!PRESParticipant_copyStringsFromTopicType(self->participant, recorded, (int32_t)sizeof(recorded),
                                                          nullptr, 0, nullptr, topicType, nullptr, worker) ||
                topicName == nullptr || strcmp(recorded, topicName) != 0) {
                continue;
            }
            const MIGRtpsGuid *key = (const MIGRtpsGuid *)REDACursor_getKey(cursor);
            if (key == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_KEY_s, name);
                REDACursor_finish(cursor);
                return QEL_FALSE;
            }
            PsRemoved removed = {};
            removed.guid = *key;
            if (!psRemoveRecord(self, cursor, writer, &removed, "removePartition", worker)) {
                REDACursor_finish(cursor);
                return QEL_FALSE;
            }
            ++removedHere;
            if (!psRemovePingDestinations(self, removed, worker)) {
                REDACursor_finish(cursor);
                return QEL_FALSE;
            }
            psRemoveReleaseTypeObject(self, removed, worker);
            psRemovePostEvent(self, removed);
            psRemoveNotify(self, removed.guid, worker);
        }
        REDACursor_finish(cursor);
    }
    if (removedCount != nullptr) {
        *removedCount = removedHere;
    }
    return QEL_TRUE;
}

QELBool PRESPsService_removeMatchingRemoteEndpoints(PRESService *service, const MIGRtpsGuid *pattern, int32_t flag,
                                                    REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    /*
     * Cursors no one on this worker has started: discovery removes a participant's endpoints from inside the walk
     * of another participant's removal, which holds both tables through the first cursors (a discovery reader's
     * listener hears that a participant lost its writers); restarting those would take the walk's locks from it.
     */
    REDACursor *cursors[2] = {};
    int32_t started = 0;
    for (int32_t table : {PRES_PS_SERVICE_TABLE_REMOTE_READER, PRES_PS_SERVICE_TABLE_REMOTE_WRITER}) {
        REDACursor *cursor = PRESPsService_startFreeCursorI(self, table, 0, worker);
        if (cursor != nullptr && !REDACursor_lockTable(cursor, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_LOCK_s, PRESPsService_g_tableNames[table]);
            REDACursor_finish(cursor);
            cursor = nullptr;
        }
        if (cursor == nullptr) {
            while (started > 0) {
                REDACursor_finish(cursors[--started]);
            }
            return QEL_FALSE;
        }
        cursors[started++] = cursor;
    }
    REDACursor *readers = cursors[0];
    REDACursor *writers = cursors[1];
    const MIGRtpsGuidPrefix &prefix = pattern->prefix;
    const bool wholePrefix = prefix.hostId != 0 && prefix.appId != 0 && prefix.instanceId != 0;
    QELBool ok = QEL_TRUE;
    if (wholePrefix && (!psRemoveParticipantEndpoints(self, readers, false, *pattern, flag != 0, worker) ||
                        !psRemoveParticipantEndpoints(self, writers, true, *pattern, flag != 0, worker))) {
        ok = QEL_FALSE;
    }
    PRESPsServiceRemoveMatchingEventData event = {};
    event.guid = *pattern;
    event.includeBuiltins = flag;
    const bool anyZero = prefix.hostId == 0 || prefix.appId == 0 || prefix.instanceId == 0;
    if (ok && PRESParticipant_isSecurityEnabled(self->participant) && !anyZero) {
        PRESRemoteParticipantInterceptorHandleNode *node = nullptr;
        if (PRESParticipant_getRemoteParticipantInterceptorHandleNodePt(self->participant, &node, &prefix, worker)) {
            event.interceptorHandleNode = node;
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "remote participant interceptor handle");
            ok = QEL_FALSE;
        }
    }
    if (ok && !PRESPsService_postEventI(self, PRES_PS_SERVICE_EVENT_REMOVE_MATCHING_REMOTE_ENDPOINTS, &event,
                                        (int32_t)sizeof(event))) {
        ok = QEL_FALSE;
    }
    REDACursor_finish(writers);
    REDACursor_finish(readers);
    return ok;
}

QELBool PRESPsService_ignoreRemoteEndpoint(PRESPsService *self, const MIGRtpsGuid *guid, REDAWorker *worker)
{
    /*
     * Refused before the table: a participant's GUID there would ignore the whole participant from then on, and one
     * of our own endpoints would lose its local matches for good.
     */
    if (PRESPsService_getEndpointKindI(guid->objectId) == 0 ||
        memcmp(&guid->prefix, &self->participant->guid.prefix, sizeof(guid->prefix)) == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION_s, "ignore a remote writer or reader only");
        return QEL_FALSE;
    }
    if (!PRESParticipant_assertEntityToIgnoreTable(self->participant, guid, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "assert entity to ignore table");
        return QEL_FALSE;
    }
    int32_t reason = PRES_PS_SERVICE_RETCODE_ERROR;
    if (PRESPsService_removeRemoteEndpoint(&self->table, &reason, guid, worker) ||
        reason == PRES_PS_SERVICE_RETCODE_NOT_FOUND) {
        return QEL_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "remove remote endpoint");
    return QEL_FALSE;
}
