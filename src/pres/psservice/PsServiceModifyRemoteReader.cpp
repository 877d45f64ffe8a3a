#include <string.h>

#include "osapi/Heap.h"
#include "pres/psservice/PsServiceMatchedStatus.h"
#include "pres/psservice/PsServiceModifyMatch.h"
#include "pres/psservice/PsServiceTopicQuery.h"
#include "pres/psservice/PsServiceWriterMatchChangeI.h"
#include "pres/psservice/PsWriterListeners.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * A known remote reader was asserted again: every match of it with a local
 * writer is evaluated anew against the reader's current state, and begins,
 * is re-asserted with the reader's current locators, or ends.
 */

namespace {

const char *psMrTable(int32_t table)
{
    return PRESPsService_g_tableNames[table];
}

enum PsMrRecordResult { PS_RECORD_NEXT, PS_RECORD_FAIL };

/* One record of the reader: its writer, the evaluation, the transition. */
PsMrRecordResult psMrModifyRecord(PRESPsServiceWriterMatchChange *change)
{
    change->match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(change->matchCursor, nullptr);
    const PRESPsServiceMatchRO *matchRO = (const PRESPsServiceMatchRO *)REDACursor_getReadOnlyArea(change->matchCursor);
    if (change->match == nullptr || matchRO == nullptr) {
        if (change->match != nullptr) {
            REDACursor_finishReadWriteArea(change->matchCursor);
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psMrTable(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
        return PS_RECORD_FAIL;
    }
    if (change->match->state == PRES_PS_SERVICE_MATCH_STATE_REMOVING) {
        REDACursor_finishReadWriteArea(change->matchCursor);
        return PS_RECORD_NEXT;
    }
    if (!REDACursor_gotoWeakReference(change->writerCursor, nullptr, &matchRO->localEndpoint)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GOTO_WR_s, psMrTable(PRES_PS_SERVICE_TABLE_WRITER));
        REDACursor_finishReadWriteArea(change->matchCursor);
        return PS_RECORD_NEXT;
    }
    const uint32_t *writerKey = (const uint32_t *)REDACursor_getKey(change->writerCursor);
    change->writer = (PRESPsWriter *)REDACursor_modifyReadWriteArea(change->writerCursor, nullptr);
    if (change->writer == nullptr || writerKey == nullptr) {
        if (change->writer != nullptr) {
            REDACursor_finishReadWriteArea(change->writerCursor);
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, psMrTable(PRES_PS_SERVICE_TABLE_WRITER));
        REDACursor_finishReadWriteArea(change->matchCursor);
        return PS_RECORD_FAIL;
    }
    if (change->writer->head.entity == nullptr || change->writer->head.entity->state != 1) {
        REDACursor_finishReadWriteArea(change->matchCursor);
        REDACursor_finishReadWriteArea(change->writerCursor);
        return PS_RECORD_NEXT;
    }
    change->writerKey[0] = writerKey[0];
    change->writerKey[1] = writerKey[1];
    change->writerGuid = change->writer->head.entity->guid;

    PRESPsServiceWriterMatchEvaluation evaluation;
    PRESPsService_evaluateWriterMatchI(change, &evaluation);
    REDACursor_clearReadWriteAreaOwner(change->writerCursor);
    PsMrRecordResult result = PS_RECORD_NEXT;
    if (evaluation.compatible) {
        result = PRESPsService_beginOrUpdateWriterMatchI(change) ? PS_RECORD_NEXT : PS_RECORD_FAIL;
    } else if (change->wasCompatible) {
        result = PRESPsService_endWriterMatchI(change, evaluation) ? PS_RECORD_NEXT : PS_RECORD_FAIL;
    } else {
        REDACursor_finishReadWriteArea(change->matchCursor);
    }
    REDACursor_finishReadWriteArea(change->writerCursor);
    PRESPsService_returnPreviousMatchFiltersI(change);
    return result;
}

} // namespace

void PRESPsService_returnPreviousMatchFiltersI(PRESPsServiceWriterMatchChange *change)
{
    if (change->previousFilters.buffer != nullptr) {
        PRESPsService_returnMatchFilterResultsI(change->self, &change->previousFilters);
    }
    memset(&change->previousFilters, 0, sizeof(change->previousFilters));
}

void PRESPsService_releaseWriterMatchAreasI(PRESPsServiceWriterMatchChange *change)
{
    if (change->heldReaderCursor != nullptr) {
        REDACursor_finishReadWriteArea(change->heldReaderCursor);
        change->heldReaderCursor = nullptr;
    }
    REDACursor_finishReadWriteArea(change->matchCursor);
}

void PRESPsService_evaluateWriterMatchI(PRESPsServiceWriterMatchChange *change,
                                        PRESPsServiceWriterMatchEvaluation *evaluation)
{
    PRESPsService *self = change->self;
    PRESPsWriter *writer = change->writer;
    PRESPsServiceMatchRW *match = change->match;
    const PRESPsServiceRemoteReaderRW *rw = change->readerRW;
    evaluation->partitions =
        PRESPsService_hasMatchingPartitions(&writer->head.partition, &rw->partition, self, change->worker) != 0;
    evaluation->direct = PRESPsService_isDirectMatchAllowedForRemoteReader(change->readerRO, writer) != 0;
    evaluation->status = writer->offeredIncompatibleQos;
    evaluation->compatible =
        evaluation->partitions && evaluation->direct &&
        PRESPsService_isLocalWriterRemoteReaderCompatible(&evaluation->status, self, writer, &change->readerGuid,
                                                          change->readerRO, rw, change->worker) != 0;
    memset(&change->previousFilters, 0, sizeof(change->previousFilters));
    if (match->sessionFilters.buffer != nullptr) {
        change->previousFilters = match->sessionFilters;
        memset(&match->sessionFilters, 0, sizeof(match->sessionFilters));
    }
    /*
     * The channels are tested whenever the match is compatible, also for a record that never held results: a
     * match first refused on its partitions must not begin on channels its reader's filter excludes.
     */
    change->channelFilterResult = 1;
    if (evaluation->compatible) {
        change->channelFilterResult = PRESPsService_hasMatchingFilter(
            self, &writer->qos.channels, &rw->contentFilterProperty, &match->sessionFilters);
        evaluation->compatible = change->channelFilterResult != 0;
    }
    change->wasCompatible = match->matched != 0;
    match->matched = evaluation->compatible ? QEL_TRUE : QEL_FALSE;
    match->acknowledgmentKind = change->readerRO->acknowledgmentKind;
    memcpy(&match->virtualGuid, change->readerRO->virtualGuid, sizeof(match->virtualGuid));
}

bool PRESPsService_writerMatchWaitsForTokensI(const PRESPsServiceWriterMatchChange *change)
{
    const PRESPsServiceMatchRW *match = change->match;
    const bool protectedPair = (change->readerRO->securityInfo.endpointAttributes & 0x18u) != 0;
    return match->security.remoteCryptoHandle != nullptr && !match->tokensComplete && protectedPair;
}

void PRESPsService_reportNewWriterMatchI(PRESPsServiceWriterMatchChange *change)
{
    PRESPsService *self = change->self;
    PRESPsService_updatePublicationMatchedStatus(self, change->writer, &change->readerGuid,
                                                 change->reliablyServed ? QEL_TRUE : QEL_FALSE,
                                                 PRES_PS_SERVICE_MATCH_NEW_ACTIVE, change->worker);
    QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_CONTENT, PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, "writer", "NEW_ACTIVE");
    if ((change->writerGuid.objectId & 0x80u) == 0 && self->statusListener.onNewMatchingPair != nullptr) {
        self->statusListener.onNewMatchingPair(self->statusListener.listenerData, &change->writerGuid,
                                               &change->readerGuid, change->worker);
    }
    PRESPsService_dispatchMatchingTopicQueriesOnNewMatch(self, &change->readerGuid, change->writerCursor,
                                                         change->writer, -1, change->topicQueryWords[0],
                                                         change->topicQueryWords[1], change->worker);
}

bool PRESPsService_endWriterMatchI(PRESPsServiceWriterMatchChange *change,
                                   const PRESPsServiceWriterMatchEvaluation &evaluation)
{
    PRESPsService *self = change->self;
    PRESPsWriter *writer = change->writer;
    PRESPsServiceMatchRW *match = change->match;
    if (!PRESPsService_endWriterMatchFilterI(change) || !PRESPsService_removeWriterMatchChannelsI(change)) {
        PRESPsService_releaseWriterMatchAreasI(change);
        return false;
    }
    if (writer->keyOnlyFilterOptimization || writer->filterOptimization) {
        PRESPsService_unlinkFilteredReaderI(change);
    }
    const int32_t state = match->state;
    const bool reported = match->counted != 0;
    const bool reliablyServed = (match->serviceFlags & PRES_PS_SERVICE_MATCH_RELIABLE) != 0;
    match->state = PRES_PS_SERVICE_MATCH_STATE_UNLINKED;
    match->serviceFlags = 0;
    /* A later begin reports the pair again. */
    match->counted = 0;
    PRESPsService_releaseWriterMatchAreasI(change);
    if (evaluation.partitions && evaluation.direct && change->channelFilterResult != 0) {
        PRESPsService_deliverIncompatibleQosI(self, &writer->head, &writer->offeredIncompatibleQos, evaluation.status,
                                              0x400u, 13, true, change->worker);
    }
    if (!reported) {
        return true;
    }
    const bool active = state == PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
    PRESPsService_updatePublicationMatchedStatus(
        self, writer, &change->readerGuid, reliablyServed ? QEL_TRUE : QEL_FALSE,
        active ? PRES_PS_SERVICE_MATCH_ACTIVE_DELETED : PRES_PS_SERVICE_MATCH_INACTIVE_DROPPED, change->worker);
    QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_CONTENT, PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, "writer",
            active ? "ACTIVE_DELETED" : "INACTIVE_DROPPED");
    if ((change->writerGuid.objectId & 0x80u) == 0 && self->statusListener.onDeletedMatchingPair != nullptr) {
        self->statusListener.onDeletedMatchingPair(self->statusListener.listenerData, &change->writerGuid,
                                                   &change->readerGuid, change->worker);
    }
    return true;
}

bool PRESPsService_beginOrUpdateWriterMatchI(PRESPsServiceWriterMatchChange *change)
{
    PRESPsServiceMatchRW *match = change->match;
    if (!REDACursor_getWeakReference(change->matchCursor, nullptr, &change->matchRef)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psMrTable(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
        PRESPsService_releaseWriterMatchAreasI(change);
        return false;
    }
    PRESPsService_getWriterFilterTypeI(change);
    if (!PRESPsService_assertWriterMatchFilterI(change)) {
        PRESPsService_releaseWriterMatchAreasI(change);
        return false;
    }
    if (change->heldReaderCursor != nullptr) {
        /* Its locators and properties are taken: the reader's area goes before the protocol services are called. */
        REDACursor_finishReadWriteArea(change->heldReaderCursor);
        change->heldReaderCursor = nullptr;
        REDACursor_clearReadWriteAreaOwner(change->writerCursor);
    }
    if (match->security.remoteCryptoHandle == nullptr) {
        const bool protectedPair = (change->readerRO->securityInfo.endpointAttributes & 0x18u) != 0;
        const int32_t channelCount =
            change->writer->enabled.channelEntryCount > 0 ? change->writer->enabled.channelEntryCount : 1;
        if (!PRESPsService_assertMatchSecurity(change->self, &change->writer->head.entity->security,
                                               protectedPair ? QEL_TRUE : QEL_FALSE, &change->matchKey, channelCount,
                                               match, change->worker)) {
            /*
             * The match did not begin: left marked compatible, the next change would take it for an update, assert
             * its channels and never set it active nor report it.
             */
            match->matched = change->wasCompatible ? QEL_TRUE : QEL_FALSE;
            PRESPsService_releaseWriterMatchAreasI(change);
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "process match security");
            return true;
        }
    }
    if (!PRESPsService_assertWriterMatchChannelsI(change)) {
        PRESPsService_releaseWriterMatchAreasI(change);
        return false;
    }
    PRESPsService_updateWriterMatchFilterListI(change);
    const bool begin = !change->wasCompatible;
    bool reported = false;
    if (begin) {
        match->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
        reported = !PRESPsService_writerMatchWaitsForTokensI(change);
        match->counted = reported ? 1 : 0;
    }
    change->reliablyServed = (match->serviceFlags & PRES_PS_SERVICE_MATCH_RELIABLE) != 0;
    PRESPsService_releaseWriterMatchAreasI(change);
    if (!begin) {
        PRESPsService_dispatchMatchingTopicQueriesOnModifiedMatch(
            change->self, &change->readerGuid, change->writerCursor, change->writer, -1, change->topicQueryWords[0],
            change->topicQueryWords[1], change->worker);
    } else if (reported) {
        PRESPsService_reportNewWriterMatchI(change);
    }
    return true;
}

QELBool PRESPsService_modifyRemoteReaderInWrrTable(PRESPsService *self, const PRESPsServiceLinkEventData *event,
                                                   REDAWorker *worker)
{
    PRESPsServiceCursorStack cursors;
    PRESPsServiceWriterMatchChange change;
    if (!PRESPsService_startWriterMatchChangeI(&change, &cursors, self, true, worker)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(change.readerCursor, nullptr, &event->remoteEndpoint)) {
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_GOTO_WR_s, psMrTable(PRES_PS_SERVICE_TABLE_REMOTE_READER));
        return QEL_TRUE;
    }
    const MIGRtpsGuid *guid = (const MIGRtpsGuid *)REDACursor_getKey(change.readerCursor);
    change.readerRO = (const PRESPsServiceRemoteReaderRO *)REDACursor_getReadOnlyArea(change.readerCursor);
    if (guid == nullptr || change.readerRO == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psMrTable(PRES_PS_SERVICE_TABLE_REMOTE_READER));
        return QEL_FALSE;
    }
    PRESPsServiceRemoteReaderRW *copy = nullptr;
    QELOsapiHeap_allocateStructure(&copy, PRESPsServiceRemoteReaderRW);
    if (copy == nullptr ||
        !REDACursor_copyReadWriteArea(change.readerCursor, nullptr, copy, (int32_t)sizeof(*copy), 0, QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_IN_TABLE_s,
                psMrTable(PRES_PS_SERVICE_TABLE_REMOTE_READER));
        if (copy != nullptr) {
            QELOsapiHeap_freeStructure(copy);
        }
        return QEL_FALSE;
    }
    struct CopyRelease {
        PRESPsServiceRemoteReaderRW *copy;
        ~CopyRelease() { QELOsapiHeap_freeStructure(copy); }
    } release{copy};
    /* The locator sequences point into the record's own room: let the copy's point into the copy. */
    if (copy->multicastLocators.buffer != nullptr) {
        copy->multicastLocators.buffer = copy->multicastLocatorStorage;
    }
    if (copy->unicastLocators.buffer != nullptr) {
        copy->unicastLocators.buffer = copy->unicastLocatorStorage;
    }
    if (!copy->asserted) {
        return QEL_TRUE;
    }
    change.readerGuid = *guid;
    change.readerRef = event->remoteEndpoint;
    change.readerRW = copy;
    PRESPsService_takeReaderChannelValuesI(&change);

    PRESPsServiceMatchKey first;
    memset(&first, 0, sizeof(first));
    memcpy(first.remoteGuid, guid, sizeof(first.remoteGuid));
    if (!REDACursor_gotoKeyLargerOrEqual(change.matchCursor, nullptr, &first)) {
        return QEL_TRUE;
    }
    do {
        const PRESPsServiceMatchKey *key = (const PRESPsServiceMatchKey *)REDACursor_getKey(change.matchCursor);
        if (key == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, psMrTable(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
            return QEL_FALSE;
        }
        if (memcmp(key->remoteGuid, first.remoteGuid, sizeof(first.remoteGuid)) != 0) {
            return QEL_TRUE;
        }
        change.matchKey = *key;
        if (psMrModifyRecord(&change) == PS_RECORD_FAIL) {
            return QEL_FALSE;
        }
    } while (REDACursor_gotoNext(change.matchCursor));
    return QEL_TRUE;
}

int32_t PRESPsService_onModifyRemoteEndpointInMatchingTableEvent(const QELEventListener *listener, QELNtpTime *,
                                                                 QELNtpTime *, const QELNtpTime *now,
                                                                 const QELNtpTime *, const QELNtpTime *, void *storage,
                                                                 REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    if (self == nullptr || !self->enabled) {
        return 0;
    }
    const PRESPsServiceLinkEventData *event = (const PRESPsServiceLinkEventData *)storage;
    const int32_t kind = PRESPsService_getEndpointKindI(event->objectId);
    if (kind == PRES_PS_SERVICE_GROUP_KIND_READER) {
        if (!PRESPsService_modifyRemoteReaderInWrrTable(self, event, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "modifyRemoteReaderInWrrTable");
        }
    } else if (kind == PRES_PS_SERVICE_GROUP_KIND_WRITER) {
        if (!PRESPsService_modifyRemoteWriterInRrwTable(self, &event->remoteEndpoint, now, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "modifyRemoteWriterInRrwTable");
        }
    }
    return 0;
}

bool PRESPsService_startWriterMatchChangeI(PRESPsServiceWriterMatchChange *change, PRESPsServiceCursorStack *cursors,
                                           PRESPsService *self, bool byRemoteReader, REDAWorker *worker)
{
    memset(change, 0, sizeof(*change));
    change->self = self;
    change->worker = worker;
    change->byRemoteReader = byRemoteReader;
    change->writerCursor = cursors->start(self, PRES_PS_SERVICE_TABLE_WRITER, 5, false, worker);
    change->matchCursor = change->writerCursor != nullptr
                              ? cursors->start(self, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 0, true, worker)
                              : nullptr;
    change->readerCursor = change->matchCursor != nullptr
                               ? cursors->start(self, PRES_PS_SERVICE_TABLE_REMOTE_READER,
                                                PRES_PS_SERVICE_LINK_REMOTE_CURSOR, false, worker)
                               : nullptr;
    change->filteredCursor =
        change->readerCursor != nullptr
            ? cursors->start(self, PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER, 0, false, worker)
            : nullptr;
    return change->filteredCursor != nullptr;
}
