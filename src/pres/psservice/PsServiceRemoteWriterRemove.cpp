#include <string.h>

#include "pres/psservice/PsReaderMatchI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceMatchedStatus.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * A remote writer that went: every session record of every local reader is taken out of the reader services and
 * the reader's queues, reported and removed.
 */

namespace {

struct PsRemoveCursors {
    REDACursor *readers = nullptr;
    REDACursor *matches = nullptr;
    /* Cursors a caller lent stay started for it. */
    bool owned = true;
    ~PsRemoveCursors()
    {
        if (!owned) {
            return;
        }
        if (matches != nullptr) {
            REDACursor_finish(matches);
        }
        if (readers != nullptr) {
            REDACursor_finish(readers);
        }
    }
};

const char *psRemoveTable(int32_t table)
{
    return PRESPsService_g_tableNames[table];
}

/*
 * One record on which the match cursor stands: false ends the removal with failure. An active record removed is
 * counted in activeRemoved.
 */
bool psRemoveRecord(PRESPsService *self, PsRemoveCursors &c, const MIGRtpsGuid &guid, const QELNtpTime *now,
                    const QELNtpTime &timestamp, int32_t *activeRemoved, REDAWorker *worker)
{
    const PRESPsServiceMatchKey key = *(const PRESPsServiceMatchKey *)REDACursor_getKey(c.matches);
    const PRESPsServiceMatchRO *ro = (const PRESPsServiceMatchRO *)REDACursor_getReadOnlyArea(c.matches);
    if (ro == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, psRemoveTable(PRES_PS_SERVICE_TABLE_READER_MATCHING));
        return false;
    }
    PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(c.matches, nullptr);
    if (match == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                psRemoveTable(PRES_PS_SERVICE_TABLE_READER_MATCHING));
        return false;
    }
    if (match->state == PRES_PS_SERVICE_MATCH_STATE_REMOVING) {
        REDACursor_finishReadWriteArea(c.matches);
        return true;
    }
    if (!REDACursor_gotoWeakReference(c.readers, nullptr, &ro->localEndpoint)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GOTO_WR_s, psRemoveTable(PRES_PS_SERVICE_TABLE_READER));
        REDACursor_finishReadWriteArea(c.matches);
        return true;
    }
    PRESPsReader *reader = (PRESPsReader *)REDACursor_modifyReadWriteArea(c.readers, nullptr);
    if (reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, psRemoveTable(PRES_PS_SERVICE_TABLE_READER));
        REDACursor_finishReadWriteArea(c.matches);
        return false;
    }
    const uint32_t readerId = key.localObjectId;
    PRESPsService_removeWriterFromReaderServicesI(self, match, readerId, key.remoteGuid, worker);
    PRESPsService_returnMatchFilterResultsI(self, &match->sessionFilters);
    const int32_t stateBefore = match->state;
    bool ok = true;
    if (stateBefore == PRES_PS_SERVICE_MATCH_STATE_ACTIVE && match->waitsForHistoricalData && match->matched &&
        PRESPsService_isHistoricalDataIncompleteI(match) && !PRESPsService_completeHistoricalDataI(reader)) {
        ok = false;
    }
    MIGRtpsGuid sessionGuid;
    memcpy(&sessionGuid, key.remoteGuid, sizeof(sessionGuid));
    const bool enabled = reader->head.entity != nullptr && reader->head.entity->state == 1;
    if (ok && enabled &&
        !PRESPsService_removeMatchSecurity(self, &reader->head.entity->guid, &sessionGuid, match, 1, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "remove match security");
    }
    match->state = PRES_PS_SERVICE_MATCH_STATE_REMOVING;
    match->serviceFlags = 0;
    QELBool alreadyRemoved = QEL_FALSE;
    if (ok && !REDACursor_removeRecord(c.matches, nullptr, &alreadyRemoved)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_RECORD_s,
                psRemoveTable(PRES_PS_SERVICE_TABLE_READER_MATCHING));
        ok = false;
    }
    if (ok && !alreadyRemoved) {
        --reader->rrwRecordCount;
    }
    if (ok && stateBefore == PRES_PS_SERVICE_MATCH_STATE_ACTIVE) {
        ++*activeRemoved;
    }
    /* Only the record that raised the service's count lowers it. */
    if (ok && match->raisedServiceCount) {
        match->raisedServiceCount = 0;
        --self->readerMatchCount;
    }
    if (ok && match->matched && enabled) {
        REDACursor_clearReadWriteAreaOwner(c.matches);
        REDACursor_clearReadWriteAreaOwner(c.readers);
        uint32_t readMask = 0;
        uint32_t queryMasks[1 + PRES_PS_READER_QUERY_INDEX_COUNT] = {};
        QELBool changed = QEL_FALSE;
        PRESPsService_returnMatchingRemoteWriterQueues(&readMask, queryMasks, &changed, match, &timestamp, now,
                                                       PRESPsService_isKeylessReaderI(reader) ? QEL_FALSE : QEL_TRUE,
                                                       QEL_TRUE);
        PRESPsService_notifyReaderQueueChangeI(self, reader, changed, readMask, queryMasks, worker);
        const bool counted = match->counted != 0;
        match->counted = 0;
        REDACursor_finishReadWriteArea(c.matches);
        if (counted) {
            const int32_t transition = stateBefore == PRES_PS_SERVICE_MATCH_STATE_ACTIVE
                                           ? PRES_PS_SERVICE_MATCH_ACTIVE_DELETED
                                           : PRES_PS_SERVICE_MATCH_INACTIVE_DROPPED;
            PRESPsService_updateSubscriptionMatchedStatus(self, reader, &guid, transition, worker);
            const char *name = PRESPsService_getMatchStateName(transition);
            QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_CONTENT, PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, "reader",
                    name != nullptr ? name : "");
            if ((readerId & 0x80u) == 0 && self->statusListener.onDeletedMatchingPair != nullptr) {
                self->statusListener.onDeletedMatchingPair(self->statusListener.listenerData,
                                                           &reader->head.entity->guid, &guid, worker);
            }
        }
        /* Each reader's marks are fired before the walk leaves it. */
        PRESPsService_firePendingReaderConditionsI(reader, worker);
    } else {
        REDACursor_finishReadWriteArea(c.matches);
    }
    REDACursor_finishReadWriteArea(c.readers);
    return ok;
}

/* The sessions first to end - 1 of the writer; the match table is locked through the cursor. */
bool psRemoveSessions(PRESPsService *self, PsRemoveCursors &c, const MIGRtpsGuid &remoteWriter, const QELNtpTime *now,
                      int32_t first, int32_t end, int32_t *activeRemoved, REDAWorker *worker)
{
    QELNtpTime timestamp = {0, 0};
    PRESPsService_getSampleTimestampI(self, &timestamp, now);
    for (int32_t s = first; s < end; ++s) {
        PRESPsServiceMatchKey from = {};
        memcpy(from.remoteGuid, &remoteWriter, sizeof(from.remoteGuid));
        from.remoteGuid[3] += 256u * (uint32_t)s;
        /* Searched again after each record: a removal leaves the cursor nowhere to go on from. */
        while (REDACursor_gotoKeyLargerOrEqual(c.matches, nullptr, &from)) {
            const PRESPsServiceMatchKey *at = (const PRESPsServiceMatchKey *)REDACursor_getKey(c.matches);
            if (at == nullptr || memcmp(at->remoteGuid, from.remoteGuid, sizeof(from.remoteGuid)) != 0) {
                break;
            }
            const uint32_t readerId = at->localObjectId;
            if (!psRemoveRecord(self, c, remoteWriter, now, timestamp, activeRemoved, worker)) {
                return false;
            }
            if (readerId == 0xFFFFFFFFu) {
                break;
            }
            from.localObjectId = readerId + 1;
        }
    }
    return true;
}

} // namespace

QELBool PRESPsService_removeRemoteWriterInRrwTable(PRESPsService *self, const MIGRtpsGuid *remoteWriter,
                                                   const QELNtpTime *now, int32_t sessionCount, REDAWorker *worker)
{
    PsRemoveCursors c;
    c.readers = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER, 6, worker);
    c.matches = c.readers != nullptr
                    ? PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER_MATCHING, 0, worker)
                    : nullptr;
    if (c.matches == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_lockTable(c.matches, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_LOCK_s, psRemoveTable(PRES_PS_SERVICE_TABLE_READER_MATCHING));
        return QEL_FALSE;
    }
    int32_t activeRemoved = 0;
    return psRemoveSessions(self, c, *remoteWriter, now, 0, sessionCount > 0 ? sessionCount : 1, &activeRemoved, worker)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool PRESPsService_removeRemoteWriterSessionsI(PRESPsService *self, REDACursor *readers, REDACursor *matches,
                                                  const MIGRtpsGuid *remoteWriter, const QELNtpTime *now,
                                                  int32_t firstSession, int32_t sessionEnd, int32_t *activeRemoved,
                                                  REDAWorker *worker)
{
    *activeRemoved = 0;
    PsRemoveCursors c;
    c.readers = readers;
    c.matches = matches;
    c.owned = false;
    return psRemoveSessions(self, c, *remoteWriter, now, firstSession, sessionEnd, activeRemoved, worker) ? QEL_TRUE
                                                                                                          : QEL_FALSE;
}
