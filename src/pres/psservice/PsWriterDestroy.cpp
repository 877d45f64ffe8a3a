#include <string.h>

#include "osapi/Heap.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsWriterBatch.h"
#include "pres/psservice/PsWriterI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/*
 * The instances of a keyed writer that disposes them when it goes: their handles, taken before any dispose so that
 * the history's instance iteration never sees the history change. Null when there are none (or no memory).
 */
HUVA_WriterHistory_InstanceHandle *psDestroyInstanceHandles(PRESWriterHistoryDriver *driver, int32_t *count)
{
    *count = 0;
    PRESWriterHistoryDriver_beginInstanceIteration(driver);
    while (PRESWriterHistoryDriver_getInstanceIteration(driver) != nullptr) {
        ++*count;
    }
    PRESWriterHistoryDriver_endInstanceIteration(driver);
    HUVA_WriterHistory_InstanceHandle *handles = nullptr;
    if (*count == 0 || QELOsapiHeap_allocateArray(&handles, *count, HUVA_WriterHistory_InstanceHandle) == nullptr) {
        *count = 0;
        return nullptr;
    }
    int32_t filled = 0;
    PRESWriterHistoryDriver_beginInstanceIteration(driver);
    HUVA_WriterHistory_Instance *instance = nullptr;
    while (filled < *count && (instance = PRESWriterHistoryDriver_getInstanceIteration(driver)) != nullptr) {
        handles[filled++] = instance->handle;
    }
    PRESWriterHistoryDriver_endInstanceIteration(driver);
    *count = filled;
    return handles;
}

} // namespace

QELBool PRESPsService_withdrawEnabledWriterI(PRESPsService *self, int32_t *failReason, PRESPsWriter *writer,
                                             REDACursor *cursor, REDAWorker *worker)
{
    const PRESPsEndpointEntity *entity = writer->head.entity;
    const uint32_t kind = entity->guid.objectId & 0x3Fu;
    const bool keyed = kind == 0x02u || kind == 0x07u || kind == 0x3Du;
    QELBool ok = QEL_TRUE;
    if (keyed && writer->historyDriver != nullptr &&
        writer->qos.writer_data_lifecycle.autodispose_unregistered_instances) {
        int32_t count = 0;
        HUVA_WriterHistory_InstanceHandle *handles = psDestroyInstanceHandles(writer->historyDriver, &count);
        /* A batching writer disposes into its batch and flushes it once all are in. */
        const bool batching = writer->effectiveBatch.enable != 0;
        const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
        QELNtpTime start = {0, 0};
        self->internalClock->getTime(self->internalClock, &start);
        for (int32_t i = 0; i < count; ++i) {
            PRESWriterHistoryDriver_setAutopurgeInstanceOnUnregisterDelay(writer->historyDriver, &infinite);
            PRESWriterHistoryDriver_setAutopurgeInstanceOnDisposeDelay(writer->historyDriver, &infinite);
            int32_t reason = PRES_PS_WRITE_RETCODE_ERROR;
            const QELBool disposed =
                batching ? PRESPsWriter_writeBatchWithCursor(&reason, self, PRES_PS_WRITER_BATCH_KIND_DISPOSE, -1,
                                                             nullptr, nullptr, nullptr, nullptr, &handles[i], nullptr,
                                                             cursor, writer, &start, 0, nullptr, worker)
                         : PRESPsWriter_disposeWithCursor(&reason, nullptr, self, writer, cursor, nullptr, nullptr,
                                                          nullptr, &handles[i], nullptr, &start, nullptr, QEL_TRUE, 0,
                                                          0, nullptr, worker);
            if (disposed) {
                continue;
            }
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_ADD_s, "dispose");
            if (reason == PRES_PS_WRITE_RETCODE_TIMEOUT) {
                /* A full history: the remaining instances go without their dispose. */
                break;
            }
            if (failReason != nullptr) {
                *failReason = reason;
            }
            ok = QEL_FALSE;
            break;
        }
        QELOsapiHeap_freeArray(handles);
        int32_t flushReason = PRES_PS_WRITE_RETCODE_ERROR;
        if (ok && batching &&
            !PRESPsWriter_flushBatchWithCursor(&flushReason, self, writer, cursor, QEL_FALSE, QEL_FALSE, &start,
                                               worker) &&
            flushReason != PRES_PS_WRITE_RETCODE_TIMEOUT) {
            if (failReason != nullptr) {
                *failReason = flushReason;
            }
            ok = QEL_FALSE;
        }
        /* A dispose that throttled let the area go: destruction goes on holding it. */
        if ((cursor->flags & REDA_CURSOR_FLAG_READ_WRITE_HELD) == 0 &&
            REDACursor_modifyReadWriteArea(cursor, nullptr) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, "pres psWriter");
            return QEL_FALSE;
        }
        if (!ok) {
            return QEL_FALSE;
        }
    }
    /*
     * Every matched reader lets go of the writer before its protocol writers and history go. Unmatching calls the
     * writer callbacks back on this thread: the cursor stops owning the writer's area, which stays entered, so that
     * they can reach the record.
     */
    REDACursor_clearReadWriteAreaOwner(cursor);
    if (!PRESPsService_unmatchDestroyedWriterI(self, writer, worker)) {
        return QEL_FALSE;
    }
    /* The protocol writers go before the history their samples live in. */
    const PRESPsWriterEnableState &state = writer->enabled;
    if ((writer->head.protocolFlags & 0x2u) != 0) {
        if (self->anonw != nullptr) {
            self->anonw->destroyWriter(self->anonw, entity->guid.objectId, worker);
        }
    } else {
        for (int32_t i = 0; i < state.channelEntryCount; ++i) {
            const uint32_t objectId = entity->guid.objectId + (uint32_t)i * 0x100u;
            if (writer->head.reliable && self->srw != nullptr) {
                self->srw->destroyWriter(self->srw, objectId, worker);
            }
            if (self->bew != nullptr) {
                self->bew->destroyWriter(self->bew, objectId, worker);
            }
        }
    }
    const uint32_t *key = (const uint32_t *)REDACursor_getKey(cursor);
    if (key != nullptr) {
        const uint32_t writerKey[2] = {key[0], key[1]};
        if (!PRESPsService_remoteAllFilteredwrrRecord(self, writerKey, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "remote filtered WRR record");
            return QEL_FALSE;
        }
        PRESPsService_removeWriterFilteredTypeRecords(self, writerKey, worker);
    }
    PRESPsService_deleteWriterHistoryI(writer);
    return QEL_TRUE;
}
