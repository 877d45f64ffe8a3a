#include <string.h>

#include "commend/Commend.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsWriterI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* Session k of a writer serves the pair unless the pair's filter results rule it out. */
bool psSessionIncluded(const PRESPsServiceMatchRW *match, int32_t k)
{
    return match->sessionFilters.buffer == nullptr || k >= match->sessionFilters.length ||
           match->sessionFilters.buffer[k * PRES_PS_SERVICE_MATCH_FILTER_STRIDE] != 0;
}

/*
 * One match of the writer out of the writer services, the security plug-ins and the writer's filter state, then out
 * of the table. The cursor stands on the record; false (logged) for what the walk notes as a failure.
 */
bool psUnmatchWriterRecord(PRESPsService *self, PRESPsWriter *writer, REDACursor *cursor,
                           const PRESPsServiceMatchKey *key, int32_t sessionCount, REDAWorker *worker)
{
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER_MATCHING];
    const PRESPsEndpointEntity *entity = writer->head.entity;
    const uint32_t writerId = entity->guid.objectId;
    PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (match == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
        return false;
    }
    if (match->state == PRES_PS_SERVICE_MATCH_STATE_REMOVING) {
        REDACursor_finishReadWriteArea(cursor);
        return true;
    }
    bool ok = true;
    const MIGRtpsGuid remote = *(const MIGRtpsGuid *)key->remoteGuid;
    const bool active = match->state == PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
    bool reliableLast = false;
    if (active) {
        struct {
            uint32_t flag;
            COMMENDWriterService *service;
            const char *what;
        } const services[] = {{PRES_PS_SERVICE_MATCH_ANONYMOUS, self->anonw, "anon remote reader"},
                              {PRES_PS_SERVICE_MATCH_BEST_EFFORT, self->bew, "best effort remote reader"},
                              {PRES_PS_SERVICE_MATCH_RELIABLE, self->srw, "reliable remote reader"}};
        for (int32_t k = 0; k < sessionCount; ++k) {
            if (!psSessionIncluded(match, k)) {
                continue;
            }
            for (const auto &s : services) {
                if ((match->serviceFlags & s.flag) == 0 || s.service == nullptr ||
                    s.service->removeRemoteReader == nullptr) {
                    continue;
                }
                if (!s.service->removeRemoteReader(s.service, writerId + 256u * (uint32_t)k, &remote, worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_s, s.what);
                }
                reliableLast = s.flag == PRES_PS_SERVICE_MATCH_RELIABLE;
            }
        }
        match->serviceFlags = 0;
    }
    if (!PRESPsService_removeMatchSecurity(self, &entity->guid, &remote, match, sessionCount, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "remove match writer security");
        ok = false;
    }
    PRESPsService_returnMatchFilterResultsI(self, &match->sessionFilters);
    if (match->filterRecord != nullptr) {
        PRESContentFilterPolicy *policy = (PRESContentFilterPolicy *)match->filterRecord;
        PRESContentFilter_callFinalize(policy);
        REDAFastBufferPool_returnBuffer(self->pools[PRES_PS_SERVICE_POOL_READER_CONTENT_FILTER_POLICY], policy);
        match->filterRecord = nullptr;
    }
    if (match->filterIndex != PRES_PS_SERVICE_FILTER_INDEX_NONE) {
        PRESPsService_releaseWriterFilterIndex(writer, match->filterIndex);
        match->filterIndex = PRES_PS_SERVICE_FILTER_INDEX_NONE;
    }
    if (match->writerListNode.list != nullptr) {
        REDAInlineList_removeNodeEA(&match->writerListNode);
    }
    const bool reportRemoval = active && match->counted != 0;
    const bool raisedServiceCount = match->raisedServiceCount != 0;
    match->state = PRES_PS_SERVICE_MATCH_STATE_REMOVING;
    match->counted = 0;
    match->raisedServiceCount = 0;
    REDACursor_finishReadWriteArea(cursor);
    if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_RECORD_s, table);
        return false;
    }
    if (raisedServiceCount && self->writerMatchCount > 0) {
        --self->writerMatchCount;
    }
    if (reportRemoval) {
        PRESPsService_updatePublicationMatchedStatus(self, writer, &remote, reliableLast ? QEL_TRUE : QEL_FALSE,
                                                     PRES_PS_SERVICE_MATCH_ACTIVE_DELETED, worker);
    }
    return ok;
}

} // namespace

QELBool PRESPsService_unmatchDestroyedWriterI(PRESPsService *self, PRESPsWriter *writer, REDAWorker *worker)
{
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER_MATCHING];
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const int32_t sessionCount = writer->enabled.channelEntryCount > 0 ? writer->enabled.channelEntryCount : 1;
    bool ok = true;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        const PRESPsServiceMatchKey *key = (const PRESPsServiceMatchKey *)REDACursor_getKey(cursor);
        if (key == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, table);
            ok = false;
            continue;
        }
        if (key->localObjectId != writer->head.entity->guid.objectId) {
            continue;
        }
        if (!psUnmatchWriterRecord(self, writer, cursor, key, sessionCount, worker)) {
            ok = false;
        }
    }
    REDACursor_finish(cursor);
    return ok ? QEL_TRUE : QEL_FALSE;
}
