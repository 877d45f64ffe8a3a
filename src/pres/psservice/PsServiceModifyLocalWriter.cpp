#include <string.h>

#include "pres/psservice/PsServiceModifyMatch.h"
#include "pres/psservice/PsServiceWriterMatchChangeI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * A local writer whose QoS or properties changed: every match of it with a
 * remote reader is evaluated anew; the matches whose compatibility changed
 * begin or end, the others are left as they are.
 */

namespace {

const char *psMlTable(int32_t table)
{
    return PRESPsService_g_tableNames[table];
}

/* One match of the writer; false after a logged failure. */
bool psMlModifyRecord(PRESPsServiceWriterMatchChange *change)
{
    change->match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(change->matchCursor, nullptr);
    const PRESPsServiceMatchRO *matchRO = (const PRESPsServiceMatchRO *)REDACursor_getReadOnlyArea(change->matchCursor);
    if (change->match == nullptr || matchRO == nullptr) {
        if (change->match != nullptr) {
            REDACursor_finishReadWriteArea(change->matchCursor);
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psMlTable(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
        return false;
    }
    if (change->match->state == PRES_PS_SERVICE_MATCH_STATE_REMOVING) {
        REDACursor_finishReadWriteArea(change->matchCursor);
        return true;
    }
    REDACursor *readers = change->readerCursor;
    if (!REDACursor_gotoWeakReference(readers, nullptr, &matchRO->remoteEndpoint)) {
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_GOTO_WR_s, psMlTable(PRES_PS_SERVICE_TABLE_REMOTE_READER));
        REDACursor_finishReadWriteArea(change->matchCursor);
        return true;
    }
    const MIGRtpsGuid *guid = (const MIGRtpsGuid *)REDACursor_getKey(readers);
    change->readerRO = (const PRESPsServiceRemoteReaderRO *)REDACursor_getReadOnlyArea(readers);
    PRESPsServiceRemoteReaderRW *readerRW =
        change->readerRO != nullptr ? (PRESPsServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(readers, nullptr)
                                    : nullptr;
    if (guid == nullptr || readerRW == nullptr) {
        if (readerRW != nullptr) {
            REDACursor_finishReadWriteArea(readers);
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psMlTable(PRES_PS_SERVICE_TABLE_REMOTE_READER));
        REDACursor_finishReadWriteArea(change->matchCursor);
        return false;
    }
    change->heldReaderCursor = readers;
    if (!readerRW->asserted) {
        PRESPsService_releaseWriterMatchAreasI(change);
        return true;
    }
    change->readerRW = readerRW;
    change->readerGuid = *guid;
    change->readerRef = matchRO->remoteEndpoint;
    PRESPsServiceWriterMatchEvaluation evaluation;
    PRESPsService_evaluateWriterMatchI(change, &evaluation);
    bool ok = true;
    if (evaluation.compatible == change->wasCompatible) {
        PRESPsService_releaseWriterMatchAreasI(change);
    } else if (evaluation.compatible) {
        PRESPsServiceMatchRW *match = change->match;
        match->reliableReaderState = 0;
        match->furtherWords[0] = -1;
        match->furtherWords[1] = 0;
        PRESPsService_takeReaderChannelValuesI(change);
        ok = PRESPsService_beginOrUpdateWriterMatchI(change);
    } else {
        ok = PRESPsService_endWriterMatchI(change, evaluation);
    }
    change->heldReaderCursor = nullptr;
    change->readerRW = nullptr;
    PRESPsService_returnPreviousMatchFiltersI(change);
    return ok;
}

} // namespace

QELBool PRESPsService_modifyLocalWriterInWrrTable(PRESPsService *self, const PRESPsServiceLinkEventData *event,
                                                  REDAWorker *worker)
{
    PRESPsServiceCursorStack cursors;
    PRESPsServiceWriterMatchChange change;
    if (!PRESPsService_startWriterMatchChangeI(&change, &cursors, self, false, worker)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(change.writerCursor, nullptr, &event->remoteEndpoint)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GOTO_WR_s, psMlTable(PRES_PS_SERVICE_TABLE_WRITER));
        return QEL_TRUE;
    }
    const uint32_t *writerKey = (const uint32_t *)REDACursor_getKey(change.writerCursor);
    change.writer =
        writerKey != nullptr ? (PRESPsWriter *)REDACursor_modifyReadWriteArea(change.writerCursor, nullptr) : nullptr;
    if (change.writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psMlTable(PRES_PS_SERVICE_TABLE_WRITER));
        return QEL_FALSE;
    }
    struct WriterRelease {
        REDACursor *cursor;
        ~WriterRelease() { REDACursor_finishReadWriteArea(cursor); }
    } release{change.writerCursor};
    PRESPsWriter *writer = change.writer;
    if (writer->head.entity == nullptr || writer->head.entity->state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, psMlTable(PRES_PS_SERVICE_TABLE_WRITER));
        return QEL_TRUE;
    }
    change.writerKey[0] = writerKey[0];
    change.writerKey[1] = writerKey[1];
    change.writerGuid = writer->head.entity->guid;
    REDACursor_clearReadWriteAreaOwner(change.writerCursor);
    if (writer->deadlineReschedule) {
        if (!PRESPsService_updateDeadline(self, writer, 2, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "updateDeadline");
            return QEL_FALSE;
        }
        writer->deadlineReschedule = 0;
    }
    REDACursor_gotoTop(change.matchCursor);
    while (REDACursor_gotoNext(change.matchCursor)) {
        const PRESPsServiceMatchKey *key = (const PRESPsServiceMatchKey *)REDACursor_getKey(change.matchCursor);
        if (key == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, psMlTable(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
            return QEL_FALSE;
        }
        if (key->localObjectId != change.writerKey[1]) {
            continue;
        }
        change.matchKey = *key;
        if (!psMlModifyRecord(&change)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

int32_t PRESPsService_onModifyLocalEndpointInMatchingTableEvent(const QELEventListener *listener, QELNtpTime *,
                                                                QELNtpTime *, const QELNtpTime *now, const QELNtpTime *,
                                                                const QELNtpTime *, void *storage, REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    if (self == nullptr || !self->enabled) {
        return 0;
    }
    const PRESPsServiceLinkEventData *event = (const PRESPsServiceLinkEventData *)storage;
    const int32_t kind = PRESPsService_getEndpointKindI(event->objectId & 0xFFu);
    if (kind == PRES_PS_SERVICE_GROUP_KIND_READER) {
        if (!PRESPsService_modifyLocalReaderInRrwTable(self, event, now, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "modifyLocalReaderInRrwTable");
        }
    } else if (kind == PRES_PS_SERVICE_GROUP_KIND_WRITER) {
        if (!PRESPsService_modifyLocalWriterInWrrTable(self, event, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "modifyLocalWriterInWrrTable");
        }
    }
    return 0;
}
