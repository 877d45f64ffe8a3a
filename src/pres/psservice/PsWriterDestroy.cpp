#include <string.h>

#include "event/Generator.h"
#include "mig/Rtps.h"
#include "osapi/Heap.h"
#include "osapi/OsapiTime.h"
#include "osapi/Semaphore.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsWriterBatch.h"
#include "pres/psservice/PsWriterI.h"
#include "pres/psservice/PsWriterListenersI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/*
 * The instances of a keyed writer that disposes them when it goes: their handles, taken before any dispose so that
 * the history's instance iteration never sees the history change. Null when there are none (or no memory).
 */
/* An instance the writer disposes as it goes, and the latest source timestamp its history took for it. */
struct PsDestroyInstance {
    HUVA_WriterHistory_InstanceHandle handle;
    QELNtpTime lastSourceTimestamp;
};

PsDestroyInstance *psDestroyInstances(PRESWriterHistoryDriver *driver, int32_t *count)
{
    *count = 0;
    PRESWriterHistoryDriver_beginInstanceIteration(driver);
    while (PRESWriterHistoryDriver_getInstanceIteration(driver) != nullptr) {
        ++*count;
    }
    PRESWriterHistoryDriver_endInstanceIteration(driver);
    PsDestroyInstance *instances = nullptr;
    if (*count == 0 || QELOsapiHeap_allocateArray(&instances, *count, PsDestroyInstance) == nullptr) {
        *count = 0;
        return nullptr;
    }
    int32_t filled = 0;
    PRESWriterHistoryDriver_beginInstanceIteration(driver);
    HUVA_WriterHistory_Instance *instance = nullptr;
    while (filled < *count && (instance = PRESWriterHistoryDriver_getInstanceIteration(driver)) != nullptr) {
        instances[filled].handle = instance->handle;
        instances[filled].lastSourceTimestamp = instance->lastSourceTimestamp;
        ++filled;
    }
    PRESWriterHistoryDriver_endInstanceIteration(driver);
    *count = filled;
    return instances;
}

/*
 * The stamp of a disposal as the writer goes, when its clock alone would not do: a history ordered by source
 * timestamp refuses a change older than its last one by more than the tolerance, and a sample the application
 * stamped ahead of the clock would then keep the writer from ever being deleted. The disposal takes the latest
 * stamp of the instance, or of all of them when the history orders across the topic; null when the clock is later.
 */
const QELNtpTime *psDestroyDisposalStamp(const PRESPsWriter *writer, const PsDestroyInstance &instance,
                                         const QELNtpTime &latest, const QELNtpTime &now, QELNtpTime *stamp)
{
    const PRESDestinationOrderQosPolicy &order = writer->qos.destination_order;
    if (order.kind == 0) {
        return nullptr;
    }
    *stamp = order.scope != 0 ? latest : instance.lastSourceTimestamp;
    return QELEvent_compareTime(stamp, &now) > 0 ? stamp : nullptr;
}

/*
 * Whether the disposals a writer sends as it goes must name the writer itself as their original writer: so for one
 * of redundant writers, whose virtual GUID is of its own choosing and whose samples a reader takes as that virtual
 * writer's. Numbered as the virtual writer's next samples, the disposals would take the numbers that a redundant writer
 * still running gives its next samples, and a reader that filters copies would drop those as seen. A writer that is
 * its own virtual writer, or writes under its group's identity, disposes as it writes.
 */
bool psDestroyDisposesAsItself(const PRESPsWriter *writer)
{
    const MIGRtpsGuid &own = writer->head.entity->guid;
    const MIGRtpsGuid &shared = writer->qos.virtual_guid;
    const bool sharesNone = MIGRtpsGuid_isZero(&shared) || MIGRtpsGuid_equals(&shared, &own);
    const bool groupIdentity = writer->presentation.access_scope == 2 && writer->qos.service.kind != 1 &&
                               writer->head.entity->group != nullptr;
    return !sharesNone && !groupIdentity;
}

/*
 * The longest a deleted writer waits for its last samples' acknowledgements, whatever its max blocking time, and the
 * period of the heartbeats that ask for them.
 */
const QELNtpTime kMaxLinger = {1, 0u};
/*
 * The least a deleted writer waits for the disposals of its instances, whatever its max blocking time, zero included:
 * a reader that drops them sees the instances merely without writers, a change of state that is lost, not delayed.
 * The default max blocking time.
 */
const QELNtpTime kMinDisposalLinger = {0, 100u * QEL_NTP_TIME_FRAC_PER_MILLISECOND};
const QELNtpTime kLingerHeartbeatPeriod = {0, 10u * QEL_NTP_TIME_FRAC_PER_MILLISECOND};

void psLingerWakeUp(void *, void *, void *arguments, int32_t, REDAWorker *)
{
    QELOsapiSemaphore_give((QELOsapiSemaphore *)arguments);
}

/*
 * Whether the worker holds the writer's group with the group table locked, as the destruction of all of a group's
 * endpoints does: that lock is one more entry of the service's table area, the destruction's own. The group shares
 * its record area with its writers, so a caller that held the group the same way before the destruction would have
 * entered that area once more.
 */
bool psHoldsWritersGroupLocked(const PRESPsService *self, const REDAExclusiveArea *record, REDAWorker *worker)
{
    for (REDACursorPerWorker *registration : self->cursors[PRES_PS_SERVICE_TABLE_WRITER_GROUP]) {
        const REDACursor *groups =
            registration != nullptr ? (const REDACursor *)REDAWorker_findObject(worker, registration->slot) : nullptr;
        const uint32_t holding =
            REDA_CURSOR_FLAG_TABLE_LOCKED | REDA_CURSOR_FLAG_POSITIONED | REDA_CURSOR_FLAG_READ_WRITE_HELD;
        if (groups != nullptr && REDACursor_isStarted(groups) && (groups->flags & holding) == holding &&
            groups->current != nullptr && REDACursor_getRecordExclusiveArea(groups) == record) {
            return true;
        }
    }
    return false;
}

/*
 * Whether every area the worker holds is one the destruction took: the service's table area (its own entry and the
 * writer table's lock, and the group table's lock when all of a group's endpoints go) and the writer's record area
 * (the publisher's cursor and the writer's). A writer deleted from inside a callback holds more, and what those guard
 * must not change under the callback's caller while it waits.
 */
bool psHoldsOnlyDestructionAreas(const PRESPsService *self, const REDACursor *cursor, REDAWorker *worker)
{
    const REDAExclusiveArea *record = REDACursor_getRecordExclusiveArea(cursor);
    const int32_t tableEntries = psHoldsWritersGroupLocked(self, record, worker) ? 3 : 2;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&worker->heldAreas); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        const REDAExclusiveArea *held = (const REDAExclusiveArea *)node;
        if (held == self->tableEA ? held->enterCount > tableEntries : held != record || held->enterCount > 2) {
            return false;
        }
    }
    return true;
}

/*
 * A reliable writer's last samples, its disposals among them, may still be on their way when it withdraws, and a
 * reader that hears of the withdrawal first (discovery reaches it through another of its receive threads) drops
 * them. So the writer asks for acknowledgements at once, with heartbeats at a short period, and waits until its
 * matched reliable readers have acknowledged every sample it holds, as a write would wait for room: for at most its
 * max blocking time, and never more than kMaxLinger; having disposed its instances, for at least kMinDisposalLinger.
 * Even a wait that ends unanswered puts its length between the last samples and the withdrawal, which is what a
 * reader's threads need to take them in order. Meanwhile the thread lets go of every area it holds, the writer's
 * cursor no longer owning its record: the acknowledgements and the heartbeats are handled by threads that need both.
 * The tables the destruction locked are open to others meanwhile; the destroyed writer's record stays where it is, so a
 * walk over a group's writers goes on from it. A thread that held areas of its own before the destruction does not
 * wait. False only when the areas cannot be had again.
 */
bool psLingerUntilAcknowledged(PRESPsService *self, PRESPsWriter *writer, bool disposed, REDACursor *cursor,
                               REDAWorker *worker)
{
    /* Anonymous writers have no reliable protocol writers to ask. */
    if (!writer->head.reliable || self->srw == nullptr || (writer->head.protocolFlags & 0x2u) != 0 ||
        !psHoldsOnlyDestructionAreas(self, cursor, worker)) {
        return true;
    }
    QELNtpTime linger = writer->qos.reliability.max_blocking_time;
    if (QELOsapiTime_isInfinite(&linger) || QELEvent_compareTime(&linger, &kMaxLinger) > 0) {
        linger = kMaxLinger;
    }
    if (disposed && (linger.sec < 0 || QELEvent_compareTime(&linger, &kMinDisposalLinger) < 0)) {
        linger = kMinDisposalLinger;
    }
    int32_t counts[2] = {0, 0};
    PRESPsWriter_getNonReclaimableCountsI(writer, counts);
    if (counts[0] <= 0 || linger.sec < 0 || (linger.sec == 0 && linger.frac == 0)) {
        return true;
    }
    /* On the heap: should the areas not come back, the waiter stays listed, and must stay valid. */
    PRESPsWriterAckWaiter *waiter = nullptr;
    if (QELOsapiHeap_allocateStructure(&waiter, PRESPsWriterAckWaiter) == nullptr) {
        return true;
    }
    QELOsapiSemaphore *woken = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    if (woken == nullptr) {
        QELOsapiHeap_freeStructure(waiter);
        return true;
    }
    /*
     * A reader is sent a heartbeat once a period has passed since its last one. The writer keeps this period to the
     * end: counted as at its fast period already, the queue's status events leave it, unless acknowledgements bring it
     * back to normal, when the wait is over.
     */
    PRESPsWriter_setHeartbeatI(self, writer, true, &kLingerHeartbeatPeriod, writer->enabled.channelEntryCount, worker);
    writer->queueStatus.fastHeartbeat = 1;
    memset(waiter, 0, sizeof(*waiter));
    waiter->arguments = woken;
    waiter->wakeUp = psLingerWakeUp;
    waiter->kind = 0; /* every sample of the history acknowledged */
    waiter->sn.high = -1;
    waiter->sn.low = 0xFFFFFFFFu;
    REDAInlineList_addNodeToBackEA(&writer->acknowledgementWaiters, &waiter->node);
    REDAWorkerSuspendedAreas suspended;
    if (REDAWorker_suspendExclusiveAreas(worker, &suspended)) {
        QELOsapiSemaphore_take(woken, &linger);
        if (!REDAWorker_resumeExclusiveAreas(worker, nullptr, &suspended)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, "pres psWriter");
            return false;
        }
    }
    /* Out of the list before the semaphore goes: no later acknowledgement can reach either. */
    REDAInlineList_removeNodeEA(&waiter->node);
    QELOsapiSemaphore_delete(woken);
    QELOsapiHeap_freeStructure(waiter);
    return true;
}

} // namespace

QELBool PRESPsService_withdrawEnabledWriterI(PRESPsService *self, int32_t *failReason, PRESPsWriter *writer,
                                             REDACursor *cursor, REDAWorker *worker)
{
    const PRESPsEndpointEntity *entity = writer->head.entity;
    const uint32_t kind = entity->guid.objectId & 0x3Fu;
    const bool keyed = kind == 0x02u || kind == 0x07u || kind == 0x3Du;
    QELBool ok = QEL_TRUE;
    bool anyDisposed = false;
    /* A batching writer disposes into its batch and flushes it once all are in. */
    const bool batching = writer->historyDriver != nullptr && writer->effectiveBatch.enable != 0;
    QELBool flushPending = QEL_FALSE;
    bool mustFlush =
        batching && PRESWriterHistoryDriver_getBatchInProgress(writer->historyDriver, &flushPending) != nullptr;
    QELNtpTime start = {0, 0};
    self->internalClock->getTime(self->internalClock, &start);
    if (keyed && writer->historyDriver != nullptr &&
        writer->qos.writer_data_lifecycle.autodispose_unregistered_instances) {
        mustFlush = batching;
        int32_t count = 0;
        PsDestroyInstance *instances = psDestroyInstances(writer->historyDriver, &count);
        QELNtpTime latest = {0, 0};
        for (int32_t i = 0; i < count; ++i) {
            if (QELEvent_compareTime(&instances[i].lastSourceTimestamp, &latest) > 0) {
                latest = instances[i].lastSourceTimestamp;
            }
        }
        const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
        const bool asItself = psDestroyDisposesAsItself(writer);
        PRESWriterHistoryDriver_setNamesOwnWriter(writer->historyDriver, asItself ? QEL_TRUE : QEL_FALSE);
        for (int32_t i = 0; i < count; ++i) {
            PRESWriterHistoryDriver_setAutopurgeInstanceOnUnregisterDelay(writer->historyDriver, &infinite);
            PRESWriterHistoryDriver_setAutopurgeInstanceOnDisposeDelay(writer->historyDriver, &infinite);
            QELNtpTime now = {0, 0};
            self->internalClock->getTime(self->internalClock, &now);
            QELNtpTime stamp = {0, 0};
            const QELNtpTime *stamped = psDestroyDisposalStamp(writer, instances[i], latest, now, &stamp);
            int32_t reason = PRES_PS_WRITE_RETCODE_ERROR;
            const QELBool disposed =
                batching ? PRESPsWriter_writeBatchWithCursor(&reason, self, PRES_PS_WRITER_BATCH_KIND_DISPOSE, -1,
                                                             nullptr, nullptr, nullptr, nullptr, &instances[i].handle,
                                                             stamped, cursor, writer, &start, 0, nullptr, worker)
                         : PRESPsWriter_disposeWithCursor(&reason, nullptr, self, writer, cursor, nullptr, nullptr,
                                                          nullptr, &instances[i].handle, nullptr, &start, stamped,
                                                          QEL_TRUE, 0, 0, nullptr, worker);
            if (disposed) {
                anyDisposed = true;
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
        PRESWriterHistoryDriver_setNamesOwnWriter(writer->historyDriver, QEL_FALSE);
        QELOsapiHeap_freeArray(instances);
    }
    /*
     * What the application wrote into the open batch was accepted: it goes to the history, whose samples the
     * writer lingers on below, and to the readers, with the disposals or without.
     */
    int32_t flushReason = PRES_PS_WRITE_RETCODE_ERROR;
    if (ok && mustFlush &&
        !PRESPsWriter_flushBatchWithCursor(&flushReason, self, writer, cursor, QEL_FALSE, QEL_FALSE, &start, worker) &&
        flushReason != PRES_PS_WRITE_RETCODE_TIMEOUT) {
        if (failReason != nullptr) {
            *failReason = flushReason;
        }
        ok = QEL_FALSE;
    }
    /* A dispose or a flush that throttled let the area go: destruction goes on holding it. */
    if ((cursor->flags & REDA_CURSOR_FLAG_READ_WRITE_HELD) == 0 &&
        REDACursor_modifyReadWriteArea(cursor, nullptr) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, "pres psWriter");
        return QEL_FALSE;
    }
    if (!ok) {
        return QEL_FALSE;
    }
    /*
     * Every matched reader lets go of the writer before its protocol writers and history go. Unmatching calls the
     * writer callbacks back on this thread, and the acknowledgements the writer waits for first come through other
     * threads: the cursor stops owning the writer's area, which stays entered, so that they can reach the record.
     */
    REDACursor_clearReadWriteAreaOwner(cursor);
    if (!psLingerUntilAcknowledged(self, writer, anyDisposed, cursor, worker)) {
        return QEL_FALSE;
    }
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
    /*
     * Writes blocked on the full history wait to be woken by it, with no end when their blocking time is infinite: they
     * are woken before it goes, and wait for the writer's area, which they find destroyed once the record is gone.
     */
    if (writer->historyDriver != nullptr) {
        PRESWriterHistoryDriver_serviceUnblockRequests(writer->historyDriver, worker);
    }
    PRESPsService_deleteWriterHistoryI(writer);
    return QEL_TRUE;
}
