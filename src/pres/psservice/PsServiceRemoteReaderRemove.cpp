#include <string.h>

#include "pres/participant/Participant.h"
#include "pres/psservice/PsServiceMatchRemovalI.h"
#include "pres/psservice/PsServiceMatchedStatus.h"
#include "pres/psservice/PsServiceWriterMatchChangeI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * A remote reader that went: each local writer's match with it is taken out
 * of the writer services (per channel the pair takes) and the writer's filter
 * state, reported when it had been, and removed.
 */

namespace {

const char *psRrTable(int32_t table)
{
    return PRESPsService_g_tableNames[table];
}

bool psRrReferenceSet(const REDAWeakReference &reference)
{
    return reference.manager != nullptr && reference.slot != REDA_WEAK_REFERENCE_SLOT_NONE;
}

/* What a match keeps in the service beside its record: filter results and compiled policy. */
void psRrReturnMatchBuffers(PRESPsService *self, PRESPsServiceMatchRW *match)
{
    PRESPsService_returnMatchFilterResultsI(self, &match->sessionFilters);
    if (match->filterRecord != nullptr) {
        PRESContentFilterPolicy *policy = (PRESContentFilterPolicy *)match->filterRecord;
        PRESContentFilter_callFinalize(policy);
        REDAFastBufferPool_returnBuffer(self->pools[PRES_PS_SERVICE_POOL_READER_CONTENT_FILTER_POLICY], policy);
        match->filterRecord = nullptr;
    }
}

/* Removes the record under the cursor after marking it; the service's count falls once, for the record that rose it. */
bool psRrRemoveRecord(PRESPsService *self, REDACursor *cursor, PRESPsServiceMatchRW *match)
{
    match->state = PRES_PS_SERVICE_MATCH_STATE_REMOVING;
    match->serviceFlags = 0;
    if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_RECORD_s,
                psRrTable(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
        return false;
    }
    if (match->raisedServiceCount != 0) {
        match->raisedServiceCount = 0;
        if (self->writerMatchCount > 0) {
            --self->writerMatchCount;
        }
    }
    return true;
}

/* The filter type's registration of the match, when the record names its type writer. */
void psRrUnregisterFilterType(PRESPsServiceMatchRemoval *r, PRESPsServiceMatchRW *match)
{
    if (!psRrReferenceSet(match->filterTypeRecord)) {
        return;
    }
    REDAWeakReference self = REDA_WEAK_REFERENCE_INITIALIZER;
    REDACursor *types =
        REDACursor_getWeakReference(r->writerMatches, nullptr, &self)
            ? PRESPsService_startCursorI(r->self, PRES_PS_SERVICE_TABLE_FILTERED_TYPE_WRITER, 0, r->worker)
            : nullptr;
    if (types != nullptr && REDACursor_gotoWeakReference(types, nullptr, &match->filterTypeRecord)) {
        const PRESPsServiceFilteredTypeWriterRO *typeWriter =
            (const PRESPsServiceFilteredTypeWriterRO *)REDACursor_getReadOnlyArea(types);
        PRESContentFilterWriterFinalizeFunction unregister =
            typeWriter == nullptr ? nullptr
                                  : (PRESContentFilterWriterFinalizeFunction)typeWriter->type.operations7To10[0];
        if (unregister != nullptr) {
            unregister(typeWriter->type.filterData, typeWriter->writerFilterData, (DDS_Octet *)&self);
        }
    }
    if (types != nullptr) {
        REDACursor_finish(types);
    }
    const REDAWeakReference none = REDA_WEAK_REFERENCE_INITIALIZER;
    match->filterTypeRecord = none;
}

/* Whether channel c of the writer serves the pair: no result for it, or a non-zero one. */
bool psRrChannelTaken(const PRESPsServiceMatchRW *match, int32_t c)
{
    return match->sessionFilters.buffer == nullptr || c >= match->sessionFilters.length ||
           match->sessionFilters.buffer[c * PRES_PS_SERVICE_MATCH_FILTER_STRIDE] != 0;
}

void psRrReport(PRESPsServiceMatchRemoval *r, PRESPsWriter *writer, const MIGRtpsGuid &readerGuid, bool reliableLast,
                int32_t stateBefore)
{
    const int32_t transition = stateBefore == PRES_PS_SERVICE_MATCH_STATE_ACTIVE
                                   ? PRES_PS_SERVICE_MATCH_ACTIVE_DELETED
                                   : PRES_PS_SERVICE_MATCH_INACTIVE_DROPPED;
    PRESPsService_updatePublicationMatchedStatus(r->self, writer, &readerGuid, reliableLast ? QEL_TRUE : QEL_FALSE,
                                                 transition, r->worker);
    const char *name = PRESPsService_getMatchStateName(transition);
    QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_CONTENT, PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, "writer",
            name != nullptr ? name : "");
    const PRESPsServiceStatusListener &listener = r->self->statusListener;
    if ((writer->head.entity->guid.objectId & 0x80u) == 0 && listener.onDeletedMatchingPair != nullptr) {
        listener.onDeletedMatchingPair(listener.listenerData, &writer->head.entity->guid, &readerGuid, r->worker);
    }
}

} // namespace

bool PRESPsService_nextMatchKeyI(PRESPsServiceMatchKey *key)
{
    if (++key->localObjectId != 0) {
        return true;
    }
    for (int32_t i = 3; i >= 0; --i) {
        if (++key->remoteGuid[i] != 0) {
            return true;
        }
    }
    return false;
}

bool PRESPsService_removeWriterMatchRecordI(PRESPsServiceMatchRemoval *r, const PRESPsServiceMatchKey &key)
{
    PRESPsService *self = r->self;
    const char *table = psRrTable(PRES_PS_SERVICE_TABLE_WRITER_MATCHING);
    const PRESPsServiceMatchRO *ro = (const PRESPsServiceMatchRO *)REDACursor_getReadOnlyArea(r->writerMatches);
    if (ro == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, table);
        return false;
    }
    PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(r->writerMatches, nullptr);
    if (match == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
        return false;
    }
    if (match->state == PRES_PS_SERVICE_MATCH_STATE_REMOVING) {
        REDACursor_finishReadWriteArea(r->writerMatches);
        return true;
    }
    MIGRtpsGuid readerGuid;
    memcpy(&readerGuid, key.remoteGuid, sizeof(readerGuid));
    if (!REDACursor_gotoWeakReference(r->writers, nullptr, &ro->localEndpoint)) {
        /* Left behind, the record would keep the reader from linking again when it is rediscovered. */
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GOTO_WR_s, psRrTable(PRES_PS_SERVICE_TABLE_WRITER));
        psRrReturnMatchBuffers(self, match);
        match->counted = 0;
        const bool removed = psRrRemoveRecord(self, r->writerMatches, match);
        REDACursor_finishReadWriteArea(r->writerMatches);
        return removed;
    }
    PRESPsWriter *writer = (PRESPsWriter *)REDACursor_modifyReadWriteArea(r->writers, nullptr);
    const uint32_t *writerKey = (const uint32_t *)REDACursor_getKey(r->writers);
    if (writer == nullptr || writerKey == nullptr || writer->head.entity == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, psRrTable(PRES_PS_SERVICE_TABLE_WRITER));
        if (writer != nullptr) {
            REDACursor_finishReadWriteArea(r->writers);
        }
        REDACursor_finishReadWriteArea(r->writerMatches);
        return false;
    }
    const uint32_t writerKeyCopy[2] = {writerKey[0], writerKey[1]};
    const int32_t channelCount = writer->enabled.channelEntryCount > 0 ? writer->enabled.channelEntryCount : 1;
    const bool compatible = match->matched != 0;
    bool anyChannel = false;
    bool ok = true;
    /*
     * The writer services call the writer's callbacks back on this thread while they let the reader go (a reliable
     * writer reports the reader's acknowledgement mode leaving): the cursor stops owning the writer's area, which
     * stays entered, so that they can reach the record.
     */
    REDACursor_clearReadWriteAreaOwner(r->writers);
    for (int32_t c = 0; ok && c < channelCount; ++c) {
        if (!psRrChannelTaken(match, c)) {
            continue;
        }
        anyChannel = true;
        ok = PRESPsService_removeRemoteReaderChannelI(self, writer, match, &readerGuid, c, r->worker);
    }
    /* Within a channel the reliable service is told last. */
    const bool reliableLast = anyChannel && (match->serviceFlags & PRES_PS_SERVICE_MATCH_RELIABLE) != 0;
    const int32_t writerState = writer->head.entity->state;
    if (!ok || writerState == 2 || writerState == 3) {
        /* A writer being deleted removes its matches itself. */
        REDACursor_finishReadWriteArea(r->writerMatches);
        REDACursor_finishReadWriteArea(r->writers);
        return ok;
    }
    psRrReturnMatchBuffers(self, match);
    if ((writer->keyOnlyFilterOptimization || writer->filterOptimization) &&
        match->writerListNode.list == &writer->unfilteredUnicastMatches) {
        REDAInlineList_removeNodeEA(&match->writerListNode);
    }
    psRrUnregisterFilterType(r, match);
    if (!PRESPsService_removeMatchSecurity(self, &writer->head.entity->guid, &readerGuid, match, channelCount,
                                           r->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "remove match security");
    }
    const int32_t stateBefore = match->state;
    const bool counted = match->counted != 0;
    match->counted = 0;
    if (!psRrRemoveRecord(self, r->writerMatches, match)) {
        REDACursor_finishReadWriteArea(r->writerMatches);
        REDACursor_finishReadWriteArea(r->writers);
        return false;
    }
    uint32_t index = PRES_PS_SERVICE_FILTER_INDEX_NONE;
    PRESPsService_remoteFilteredwrrRecord(self, writerKeyCopy, &ro->remoteEndpoint, &index, r->worker);
    PRESPsService_releaseWriterFilterIndex(writer,
                                           index != PRES_PS_SERVICE_FILTER_INDEX_NONE ? index : match->filterIndex);
    match->filterIndex = PRES_PS_SERVICE_FILTER_INDEX_NONE;
    REDACursor_finishReadWriteArea(r->writerMatches);
    if (compatible && counted && writerState == 1) {
        psRrReport(r, writer, readerGuid, reliableLast, stateBefore);
    }
    REDACursor_finishReadWriteArea(r->writers);
    return true;
}

QELBool PRESPsService_removeRemoteReaderInWrrTable(PRESPsService *self, const MIGRtpsGuid *remoteReader,
                                                   REDAWorker *worker)
{
    PRESPsServiceCursorStack cursors;
    PRESPsServiceMatchRemoval r = {};
    r.self = self;
    r.worker = worker;
    r.writers = cursors.start(self, PRES_PS_SERVICE_TABLE_WRITER, 5, false, worker);
    r.writerMatches =
        r.writers != nullptr ? cursors.start(self, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 0, true, worker) : nullptr;
    if (r.writerMatches == nullptr) {
        return QEL_FALSE;
    }
    PRESPsServiceMatchKey from = {};
    memcpy(from.remoteGuid, remoteReader, sizeof(from.remoteGuid));
    /* Searched again after each record: a removal leaves the cursor nowhere to go on from. */
    while (REDACursor_gotoKeyLargerOrEqual(r.writerMatches, nullptr, &from)) {
        const PRESPsServiceMatchKey *at = (const PRESPsServiceMatchKey *)REDACursor_getKey(r.writerMatches);
        if (at == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, psRrTable(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
            return QEL_FALSE;
        }
        if (memcmp(at->remoteGuid, from.remoteGuid, sizeof(from.remoteGuid)) != 0) {
            break;
        }
        from = *at;
        if (!PRESPsService_removeWriterMatchRecordI(&r, from)) {
            return QEL_FALSE;
        }
        if (!PRESPsService_nextMatchKeyI(&from)) {
            break;
        }
    }
    return QEL_TRUE;
}
