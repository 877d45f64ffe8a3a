#include <string.h>

#include "commend/Statistics.h"
#include "event/Generator.h"
#include "osapi/Heap.h"
#include "osapi/OsapiTime.h"
#include "osapi/Semaphore.h"
#include "pres/psservice/PsServiceRemote.h"
#include "pres/psservice/PsWriterI.h"
#include "pres/psservice/PsWriterListenersI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

QELNtpTime psSubtract(const QELNtpTime &a, const QELNtpTime &b)
{
    QELNtpTime d;
    d.sec = (int32_t)((uint32_t)a.sec - (uint32_t)b.sec - (a.frac < b.frac ? 1u : 0u));
    d.frac = a.frac - b.frac;
    return d;
}

QELNtpTime psReadClock(PRESPsService *service)
{
    QELNtpTime now = {0, 0};
    if (service->internalClock != nullptr) {
        service->internalClock->getTime(service->internalClock, &now);
    }
    return now;
}

/* The unblock request's owner: the service's record whose first word is PRESService_unblockWriter. */
void *psUnblockOwner(PRESPsService *service)
{
    return &service->eventListeners[PRES_PS_SERVICE_EVENT_UNBLOCK_WRITER];
}

/* Takes the writer's area back after a wait; false (logged) when it cannot be, or the writer is no longer enabled. */
bool psRetakeWriter(REDACursor *cursor, const char *table)
{
    PRESPsWriter *writer = (PRESPsWriter *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
        return false;
    }
    if (writer->endpointEntity.state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, table);
        return false;
    }
    REDACursor_clearReadWriteAreaOwner(cursor);
    return true;
}

} // namespace

QELBool PRESPsReaderWriter_blockWriter(const QELNtpTime *nowIn, QELNtpTime *start, PRESPsService *service,
                                       int32_t *failReason, REDACursor *writerCursor, PRESPsWriter *writer,
                                       QELOsapiSemaphore *semaphore, const REDAWeakReference *semaphoreRecord,
                                       REDAWorker *worker)
{
    const char *writerTable = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER];
    *failReason = PRES_PS_SERVICE_RETCODE_ERROR;
    QELNtpTime now = nowIn != nullptr ? *nowIn : psReadClock(service);
    const QELNtpTime maxBlocking = writer->qos.reliability.max_blocking_time;
    QELNtpTime remaining = maxBlocking;
    if (!QELOsapiTime_isInfinite(&maxBlocking)) {
        /*
         * A now before the start: the clock was set back since the write began, by how much is unknown. Counted
         * from the old start the elapsed time is negative and the wait grows by the whole step (an hour's step
         * held the write an hour); the write's time is counted from now instead.
         */
        if (!QELOsapiTime_isInfinite(start) && QELEvent_compareTime(&now, start) < 0) {
            *start = now;
        }
        const QELNtpTime elapsed = QELOsapiTime_isInfinite(start) ? QELNtpTime{0, 0} : psSubtract(now, *start);
        if (QELEvent_compareTime(&elapsed, &maxBlocking) >= 0) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "max blocking time expired");
            *failReason = PRES_PS_SERVICE_RETCODE_TIMEOUT;
            if ((QELLogModuleMasks_getVerbosity(PRESLog_g_masks) & QEL_LOG_LEVEL_REMOTE) != 0) {
                PRESPsReaderWriter_logTrailingReader(worker, writer, service);
            }
            return QEL_FALSE;
        }
        remaining = psSubtract(maxBlocking, elapsed);
    }
    PRESWriterHistoryDriver *driver = writer->historyDriver;
    if (writer->qos.disable_positive_acks) {
        REDASequenceNumber sn = {0, 0};
        QELNtpTime keepUntil = {0, 0};
        const int32_t slot = -1;
        if (!PRESWriterHistoryDriver_getFirstNonReclaimableSn(driver, &sn, &keepUntil, 1, &slot)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "get first non reclaimable sn");
            return QEL_FALSE;
        }
        if (!QELOsapiTime_isInfinite(&keepUntil)) {
            if (!writer->qos.reliable_writer.disable_positive_acks_enable_spin_wait) {
                const QELNtpTime untilKept = psSubtract(keepUntil, now);
                if (untilKept.sec >= 0 && QELEvent_compareTime(&untilKept, &remaining) < 0) {
                    remaining = untilKept;
                }
            } else {
                /* Spin until the oldest kept sample may go; the writer's area is free meanwhile. */
                REDACursor_finishReadWriteArea(writerCursor);
                now = PRESPsWriter_spinUntilI(service, &now, &keepUntil);
                if (!psRetakeWriter(writerCursor, writerTable)) {
                    return QEL_FALSE;
                }
                *failReason = PRES_PS_SERVICE_RETCODE_OK;
                return QEL_TRUE;
            }
        }
    }
    void *owner = psUnblockOwner(service);
    const unsigned char *id = (const unsigned char *)semaphoreRecord;
    if (!PRESWriterHistoryDriver_addUnblockRequest(driver, owner, id, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ASSERT_s, "unblock request");
        return QEL_FALSE;
    }
    REDACursor_finishReadWriteArea(writerCursor);
    const uint32_t taken =
        QELOsapiSemaphore_take(semaphore, QELOsapiTime_isInfinite(&remaining) ? nullptr : &remaining);
    if (taken == QEL_OSAPI_SEMAPHORE_STATUS_ERROR) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TAKE_SEMAPHORE);
        /* The request stays with the history; a later wake-up finds no waiter on the record's semaphore. */
        if (REDACursor_modifyReadWriteArea(writerCursor, nullptr) != nullptr) {
            REDACursor_clearReadWriteAreaOwner(writerCursor);
            PRESWriterHistoryDriver_removeUnblockRequest(driver, owner, id, worker);
        }
        return QEL_FALSE;
    }
    if (!psRetakeWriter(writerCursor, writerTable)) {
        return QEL_FALSE;
    }
    PRESWriterHistoryDriver_removeUnblockRequest(driver, owner, id, worker);
    *failReason = PRES_PS_SERVICE_RETCODE_OK;
    return QEL_TRUE;
}

QELOsapiSemaphore *PRESPsReaderWriter_obtainSemaphore(PRESPsService *service, REDAWorker *worker,
                                                      REDACursor **cursorStack, int32_t *cursorCount,
                                                      REDACursor **cursorOut, REDAWeakReference *recordOut)
{
    const char *method = "PRESPsReaderWriter_obtainSemaphore";
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_SEMAPHORE];
    REDACursorPerWorker *registration = service->cursors[PRES_PS_SERVICE_TABLE_SEMAPHORE][0];
    REDACursor *cursor = registration != nullptr ? REDACursorPerWorker_assertCursor(registration, worker) : nullptr;
    if (cursor == nullptr || !REDACursor_startAndResetFlags(cursor, nullptr)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, PRES_PS_SERVICE_LOG_START_s, table);
        return nullptr;
    }
    cursorStack[(*cursorCount)++] = cursor;
    *cursorOut = cursor;
    if (!REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, PRES_PS_SERVICE_LOG_LOCK_s, table);
        return nullptr;
    }
    QELOsapiSemaphore *semaphore =
        service->semaphorePerWorker != nullptr
            ? (QELOsapiSemaphore *)REDAWorker_assertObject(worker, service->semaphorePerWorker)
            : nullptr;
    if (semaphore == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, PRES_PS_SERVICE_LOG_GET_WORKER_OBJECT);
        REDACursor_unlockTable(cursor);
        return nullptr;
    }
    QELOsapiSemaphore *key = semaphore;
    if (!REDACursor_assertRecordWithReadWriteArea(cursor, nullptr, nullptr, recordOut, &key, nullptr, &key,
                                                  service->blockingEA)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, PRES_PS_SERVICE_LOG_ASSERT_s, table);
        REDACursor_unlockTable(cursor);
        return nullptr;
    }
    REDACursor_unlockTable(cursor);
    return semaphore;
}

QELBool PRESPsReaderWriter_releaseSemaphore(REDACursor *cursor)
{
    const char *method = "PRESPsReaderWriter_obtainSemaphore";
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_SEMAPHORE];
    if (!REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, PRES_PS_SERVICE_LOG_REMOVE_RECORD_s, table);
        return QEL_FALSE;
    }
    QELOsapiSemaphore **stored = (QELOsapiSemaphore **)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (stored == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, PRES_PS_SERVICE_LOG_MODIFY_s, table);
        REDACursor_unlockTable(cursor);
        return QEL_FALSE;
    }
    *stored = nullptr;
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_removeRecord(cursor, nullptr, nullptr);
    REDACursor_unlockTable(cursor);
    return QEL_TRUE;
}

void PRESService_unblockWriter(void *listener, const unsigned char *requestId, REDAWorker *worker)
{
    PRESPsService *service = ((PRESPsServiceEventListener *)listener)->service;
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_SEMAPHORE];
    REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_SEMAPHORE, 0, worker);
    if (cursor == nullptr) {
        return;
    }
    REDAWeakReference record;
    memcpy(&record, requestId, sizeof(record));
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &record)) {
        /* The write is over already. */
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_GOTO_WR_s, table);
        REDACursor_finish(cursor);
        return;
    }
    QELOsapiSemaphore **stored = (QELOsapiSemaphore **)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (stored == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, table);
        REDACursor_finish(cursor);
        return;
    }
    if (*stored != nullptr && QELOsapiSemaphore_give(*stored) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GIVE_SEMAPHORE);
    }
    REDACursor_finish(cursor);
}

REDACursor *PRESPsWriter_getMatchingPsReaderIterator(PRESLocalEndpoint *writer, int32_t *recordCount,
                                                     REDAWorker *worker)
{
    PRESPsService *service = (PRESPsService *)writer->service;
    REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 1, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    REDACursor_gotoTop(cursor);
    if (recordCount != nullptr) {
        *recordCount = REDACursor_getTableRecordCount(cursor);
    }
    return cursor;
}

QELBool PRESPsWriter_getNextMatchingPsReader(PRESLocalEndpoint *writer, int32_t *failReason, REDACursor *cursor,
                                             PRESPsInstanceHandle *handle, REDAWorker *)
{
    if (failReason != nullptr) {
        *failReason = PRES_PS_SERVICE_RETCODE_ERROR;
    }
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)writer;
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER_MATCHING];
    while (REDACursor_gotoNext(cursor)) {
        const PRESPsServiceMatchKey *key = (const PRESPsServiceMatchKey *)REDACursor_getKey(cursor);
        if (key == nullptr || key->localObjectId != entity->guid.objectId) {
            continue;
        }
        const PRESPsServiceMatchRW *match =
            (const PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (match == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
            return QEL_FALSE;
        }
        if (match->state == PRES_PS_SERVICE_MATCH_STATE_ACTIVE && match->matched) {
            memset(handle, 0, sizeof(*handle));
            for (int32_t i = 0; i < 4; ++i) {
                const uint32_t word = key->remoteGuid[i];
                handle->value[4 * i] = (uint8_t)(word >> 24);
                handle->value[4 * i + 1] = (uint8_t)(word >> 16);
                handle->value[4 * i + 2] = (uint8_t)(word >> 8);
                handle->value[4 * i + 3] = (uint8_t)word;
            }
            handle->length = 16;
            handle->isValid = 1;
            REDACursor_finishReadWriteArea(cursor);
            if (failReason != nullptr) {
                *failReason = PRES_PS_SERVICE_RETCODE_OK;
            }
            return QEL_TRUE;
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    return QEL_FALSE;
}

void PRESPsReaderWriter_logTrailingReader(REDAWorker *worker, PRESPsWriter *writer, PRESPsService *service)
{
    const int32_t sessions = writer->enabled.channelEntryCount > 0 ? writer->enabled.channelEntryCount : 1;
    REDASequenceNumber single = writer->enabled.channelEntries != nullptr
                                    ? writer->enabled.channelEntries[0].firstAvailableSn
                                    : REDASequenceNumber{0, 0};
    REDASequenceNumber *firsts = &single;
    if (sessions > 1) {
        firsts = nullptr;
        QELOsapiHeap_allocateArray(&firsts, sessions, REDASequenceNumber);
        if (firsts == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_ARRAY_dd, sessions, 8);
            return;
        }
        for (int32_t i = 0; i < sessions; ++i) {
            const PRESPsWriterChannelEntry &entry = writer->enabled.channelEntries[i];
            const int32_t at = entry.channelIndex >= 0 && entry.channelIndex < sessions ? entry.channelIndex : i;
            firsts[at] = entry.firstAvailableSn;
        }
    }
    PRESLocalEndpoint *endpoint = &writer->endpointEntity.head;
    REDACursor *cursor = PRESPsWriter_getMatchingPsReaderIterator(endpoint, nullptr, worker);
    if (cursor == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "PRESPsWriter_getMatchingPsReaderIterator");
    } else {
        int32_t readers = 0;
        int32_t logged = 0;
        bool ended = false;
        PRESPsInstanceHandle handle;
        while (!ended && PRESPsWriter_getNextMatchingPsReader(endpoint, nullptr, cursor, &handle, worker)) {
            ++readers;
            const PRESPsServiceMatchKey *key = (const PRESPsServiceMatchKey *)REDACursor_getKey(cursor);
            MIGRtpsGuid guid;
            memcpy(&guid, key->remoteGuid, sizeof(guid));
            for (int32_t i = 0; i < sessions; ++i) {
                COMMENDMatchedSubscriptionStatistics statistics;
                memset(&statistics, 0, sizeof(statistics));
                COMMENDWriterService *srw = service->srw;
                if (srw == nullptr || srw->getMatchedSubscriptionStatistics == nullptr ||
                    !srw->getMatchedSubscriptionStatistics(srw, &statistics, &guid,
                                                           &writer->enabled.channelEntries[i].srw, QEL_FALSE, worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "srw getMatchedSubscriptionStatistics");
                    ended = true;
                    break;
                }
                REDASequenceNumber lowest = {0, 0};
                memcpy(&lowest, &statistics.further[2], sizeof(lowest));
                const bool holds =
                    (lowest.high != 0 || lowest.low != 0) && REDASequenceNumber_compare(&lowest, &firsts[i]) == 0;
                if (!holds) {
                    continue;
                }
                const PRESPsServiceMatchRW *match =
                    (const PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
                if (match == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s,
                            PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER_MATCHING]);
                    ended = true;
                    break;
                }
                PRESPsService_logWriterStatusInfo(service, writer, match, &guid, 1, worker);
                REDACursor_finishReadWriteArea(cursor);
                ++logged;
                break;
            }
        }
        if (!ended && readers == 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "no matched readers found");
        } else if (!ended && logged == 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                    "unable to find trailing reader causing writer timeout");
        }
        REDACursor_finish(cursor);
    }
    if (sessions > 1) {
        QELOsapiHeap_freeArray(firsts);
    }
}
