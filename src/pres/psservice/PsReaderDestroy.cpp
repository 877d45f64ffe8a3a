#include <string.h>

#include "commend/Commend.h"
#include "pres/psservice/PsReaderI.h"
#include "pres/psservice/PsReaderMatchI.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

bool psSameReference(const REDAWeakReference &a, const REDAWeakReference &b)
{
    return a.manager == b.manager && a.slot == b.slot && a.epoch == b.epoch;
}

/*
 * The remote writer no longer counts the reader's active match, neither as active nor as linked, as when the match
 * ends by a change; a writer already gone has nothing to count.
 */
void psUncountActiveWriter(PRESPsService *self, const REDAWeakReference &remoteWriter, REDAWorker *worker)
{
    const int32_t table = PRES_PS_SERVICE_TABLE_REMOTE_WRITER;
    REDACursor *cursor = PRESPsService_startFreeCursorI(self, table, 0, worker);
    if (cursor == nullptr) {
        return;
    }
    if (REDACursor_gotoWeakReference(cursor, nullptr, &remoteWriter)) {
        PRESPsServiceRemoteWriterRW *writer =
            (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (writer != nullptr) {
            PRESPsService_uncountActiveWriterI(writer);
            if (writer->matchedReaderCount > 0) {
                --writer->matchedReaderCount;
            }
            REDACursor_finishReadWriteArea(cursor);
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, PRESPsService_g_tableNames[table]);
        }
    }
    REDACursor_finish(cursor);
}

/*
 * One match of the reader out of the protocol services, the security plug-ins and the reader queue, then out of
 * the table. The cursor stands on the record; false (logged) for what the walk notes as a failure.
 */
bool psUnmatchRecord(PRESPsService *self, PRESPsReader *reader, REDACursor *cursor, const PRESPsServiceMatchKey *key,
                     const QELNtpTime *timestamp, const QELNtpTime *now, REDAWorker *worker)
{
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER_MATCHING];
    const PRESPsEndpointEntity *entity = reader->head.entity;
    const uint32_t readerId = entity->guid.objectId;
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
    const MIGRtpsGuid *remote = (const MIGRtpsGuid *)key->remoteGuid;
    const bool active = match->state == PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
    if (active) {
        struct {
            uint32_t flag;
            COMMENDReaderService *service;
        } const services[] = {{PRES_PS_SERVICE_MATCH_ANONYMOUS, self->anonr},
                              {PRES_PS_SERVICE_MATCH_BEST_EFFORT, self->ber},
                              {PRES_PS_SERVICE_MATCH_RELIABLE, self->srr}};
        for (const auto &s : services) {
            if ((match->serviceFlags & s.flag) != 0 && s.service != nullptr &&
                s.service->removeRemoteWriter != nullptr) {
                s.service->removeRemoteWriter(s.service, readerId, remote, worker);
            }
        }
        match->serviceFlags = 0;
    }
    if (!PRESPsService_removeMatchSecurity(self, &entity->guid, remote, match, 1, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "remove match reader security");
        ok = false;
    }
    PRESPsService_returnMatchFilterResultsI(self, &match->sessionFilters);
    /*
     * The remote writer's queues belong to the reader's queue: they go back before the record does. Their kind is the
     * reader's, not the writer's: a writer's entity kind need not say keyed exactly when the reader's does.
     */
    uint32_t readStateMask = 0;
    uint32_t queryConditionMasks[1 + PRES_PS_READER_QUERY_INDEX_COUNT] = {};
    QELBool anyChanged = QEL_FALSE;
    const bool keyed = !PRESPsService_isKeylessReaderI(reader);
    PRESPsService_returnMatchingRemoteWriterQueues(&readStateMask, queryConditionMasks, &anyChanged, match, timestamp,
                                                   now, keyed ? QEL_TRUE : QEL_FALSE, QEL_TRUE);
    const bool reportRemoval = active && match->counted != 0;
    const bool raisedServiceCount = match->raisedServiceCount != 0;
    const MIGRtpsGuid remoteWriter = match->remoteWriterGuid;
    match->state = PRES_PS_SERVICE_MATCH_STATE_REMOVING;
    match->counted = 0;
    match->raisedServiceCount = 0;
    REDACursor_finishReadWriteArea(cursor);
    const PRESPsServiceMatchRO *ro = (const PRESPsServiceMatchRO *)REDACursor_getReadOnlyArea(cursor);
    if (active && ro != nullptr) {
        psUncountActiveWriter(self, ro->remoteEndpoint, worker);
    }
    QELBool alreadyRemoved = QEL_FALSE;
    if (!REDACursor_removeRecord(cursor, nullptr, &alreadyRemoved)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_RECORD_s, table);
        return false;
    }
    if (!alreadyRemoved && reader->rrwRecordCount > 0) {
        --reader->rrwRecordCount;
    }
    /* Linking counts a remote writer once for all of its sessions; the record that counted it uncounts it. */
    if (raisedServiceCount && PRESPsService_isCountedKindI(readerId) && self->readerMatchCount > 0) {
        --self->readerMatchCount;
    }
    if (reportRemoval) {
        PRESPsService_updateSubscriptionMatchedStatus(self, reader, &remoteWriter, PRES_PS_SERVICE_MATCH_ACTIVE_DELETED,
                                                      worker);
    }
    return ok;
}

/* Every record of "pres reader matching remote writer" whose local reader is this one, under the table lock. */
bool psUnmatchReader(PRESPsService *self, PRESPsReader *reader, REDAWorker *worker)
{
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER_MATCHING];
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, PRES_PS_SERVICE_TABLE_READER_MATCHING, 0, worker);
    if (cursor == nullptr) {
        return false;
    }
    QELNtpTime now = QEL_NTP_TIME_ZERO_INITIALIZER;
    if (self->internalClock != nullptr) {
        self->internalClock->getTime(self->internalClock, &now);
    }
    QELNtpTime timestamp = now;
    PRESPsService_getSampleTimestampI(self, &timestamp, &now);
    bool ok = true;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        const PRESPsServiceMatchKey *key = (const PRESPsServiceMatchKey *)REDACursor_getKey(cursor);
        const PRESPsServiceMatchRO *ro = (const PRESPsServiceMatchRO *)REDACursor_getReadOnlyArea(cursor);
        if (key == nullptr || ro == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, table);
            ok = false;
            continue;
        }
        if (!psSameReference(ro->localEndpoint, reader->head.entity->self)) {
            continue;
        }
        if (!psUnmatchRecord(self, reader, cursor, key, &timestamp, &now, worker)) {
            ok = false;
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

} // namespace

QELBool PRESPsService_withdrawEnabledReaderI(PRESPsService *self, PRESPsReader *reader, REDAWorker *worker)
{
    const PRESPsEndpointEntity *entity = reader->head.entity;
    const uint32_t objectId = entity->guid.objectId;
    const uint32_t kind = objectId & 0x3Fu;
    /* An isolated reader was never matched nor given protocol readers: its queue is all it has. */
    if (kind == 0x3Cu || kind == 0x3Du) {
        return QEL_TRUE;
    }
    if (!psUnmatchReader(self, reader, worker)) {
        return QEL_FALSE;
    }
    PRESPsReaderEnableState &state = reader->enabled;
    if ((reader->head.protocolFlags & 0x2u) != 0 && self->anonr != nullptr && self->anonr->destroyReader != nullptr) {
        self->anonr->destroyReader(self->anonr, objectId, worker);
    }
    if ((reader->head.protocolFlags & 0x1u) != 0) {
        /* Exactly the services enabling registered the reader with: a delegating durable reader is in both. */
        const bool reliable = reader->head.reliable != 0;
        const int32_t durability = reader->qos.durability.kind;
        const bool alsoBestEffort = reliable && (durability == 2 || durability == 3) && reader->qos.service.kind != 1 &&
                                    PRESPsService_readerDelegatesReliabilityI(self, reader);
        if (reliable && self->srr != nullptr && self->srr->destroyReader != nullptr) {
            self->srr->destroyReader(self->srr, objectId, worker);
        }
        if ((!reliable || alsoBestEffort) && self->ber != nullptr && self->ber->destroyReader != nullptr) {
            self->ber->destroyReader(self->ber, objectId, worker);
        }
    }
    state.anonr = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
    state.ber = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
    state.srr = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
    return QEL_TRUE;
}
