#include <string.h>

#include "pres/psservice/PsWriterBatch.h"
#include "pres/psservice/PsWriterEventsI.h"
#include "pres/psservice/PsWriterHistorical.h"
#include "pres/psservice/PsWriterListeners.h"
#include "pres/psservice/PsWriterSampleView.h"
#include "writer_history/WriterHistoryDriverBatchWrite.h"
#include "writer_history/WriterHistorySample.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

static_assert(sizeof(PRESPsWriterFlushEvent) <= QEL_EVENT_LISTENER_STORAGE_SIZE, "flush event data");

namespace {

/* The write path's group identity, in the form the history's batch takes. */
const HUVA_WriterHistory_SampleIdentity *psBatchGroupIdentity(PRESPsWriter *writer,
                                                              const HUVA_WriterHistory_SampleIdentity *identity,
                                                              HUVA_WriterHistory_SampleIdentity *storage)
{
    HUVA_WriterHistory_OriginalWriterInfo caller = {};
    if (identity != nullptr) {
        caller.guid = identity->guid;
        caller.sn = identity->sn;
    }
    HUVA_WriterHistory_OriginalWriterInfo resolved = {};
    const HUVA_WriterHistory_OriginalWriterInfo *used =
        PRESPsWriter_resolveGroupIdentityI(writer, &resolved, identity != nullptr ? &caller : nullptr);
    if (used == nullptr) {
        return nullptr;
    }
    storage->guid = used->guid;
    storage->sn = used->sn;
    return storage;
}

const int32_t kPsBatchTimeout = 0x20d100a;

const char *psBatchTable()
{
    return PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER];
}

PRESPsWriter *psBatchWriterOf(PRESLocalEndpoint *endpoint)
{
    return (PRESPsWriter *)((char *)endpoint - offsetof(PRESPsWriter, endpointEntity));
}

void psBatchSetReason(int32_t *failReason, int32_t reason)
{
    if (failReason != nullptr) {
        *failReason = reason;
    }
}

bool psBatchIsInfinite(const QELNtpTime &time)
{
    return time.sec == QEL_NTP_TIME_SEC_MAX;
}

/* Posts (or moves) the writer's flush event on its publisher's batch thread; false (logged) when refused. */
bool psBatchPostFlush(PRESPsService *self, PRESPsWriter *writer, const QELNtpTime &time)
{
    PRESPsGroupEntity *group = writer->endpointEntity.group;
    QELEventActiveGenerator *generator = group != nullptr ? group->batchThread.generator : nullptr;
    PRESPsWriterFlushEvent data;
    memset(&data, 0, sizeof(data));
    data.writer = writer->endpointEntity.self;
    data.service = self;
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    memcpy(storage, &data, sizeof(data));
    const QELNtpTime snooze = QEL_NTP_TIME_ZERO_INITIALIZER;
    if (generator == nullptr || generator->parent.postEvent == nullptr ||
        !generator->parent.postEvent(&generator->parent, &time, &snooze, &group->batchThread.handler, storage,
                                     (int32_t)sizeof(data.writer))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "event");
        return false;
    }
    return true;
}

bool psBatchKeyless(const PRESPsWriter *writer)
{
    const uint32_t kind = writer->endpointEntity.guid.objectId & 0x3Fu;
    return kind == 0x03u || kind == 0x04u || kind == 0x3Cu;
}

bool psBatchHandleValid(const HUVA_WriterHistory_InstanceHandle *handle)
{
    return handle != nullptr && handle->kind != 0;
}

/* The instance the driver files the sample under: the caller's key hash (network order) or else its handle. */
const HUVA_WriterHistory_InstanceHandle *psBatchInstance(const uint8_t *keyHash,
                                                         const HUVA_WriterHistory_InstanceHandle *handle,
                                                         HUVA_WriterHistory_InstanceHandle *storage)
{
    if (keyHash == nullptr) {
        if (handle != nullptr) {
            return handle;
        }
        memset(storage, 0, sizeof(*storage));
        storage->length = HUVA_WRITER_HISTORY_KEY_HASH_LENGTH;
        return storage;
    }
    memset(storage, 0, sizeof(*storage));
    memcpy(storage->keyHash, keyHash, HUVA_WRITER_HISTORY_KEY_HASH_LENGTH);
    storage->length = HUVA_WRITER_HISTORY_KEY_HASH_LENGTH;
    storage->kind = 1;
    return storage;
}

/* The identities of the parameters the history keeps with a sample. */
void psBatchRelated(const PRESPsWriteParams *params, HUVA_WriterHistory_RelatedIdentity *related)
{
    memset(related, 0, sizeof(*related));
    if (params != nullptr) {
        related->relatedReaderGuid = params->guids[0];
        related->sourceGuid = params->guids[1];
        related->relatedSourceGuid = params->guids[2];
        related->topicQueryGuid = params->guids[3];
    }
}

bool psBatchGuidIsZero(const MIGRtpsGuid &guid)
{
    static const MIGRtpsGuid zero = {};
    return memcmp(&guid, &zero, sizeof(zero)) == 0;
}

/* One serialization into the open batch; flushNeeded tells whether the driver wants the batch flushed. */
QELBool psBatchSerialize(PRESWriterHistoryDriver *driver, int32_t *reason, PRESPsWriteParams *params,
                         QELBool *flushNeeded, int32_t kind, const HUVA_WriterHistory_SampleIdentity *identity,
                         const HUVA_WriterHistory_SampleIdentity *related, const void *sample,
                         const HUVA_WriterHistory_InstanceHandle *instance, const QELNtpTime *timestamp,
                         bool withOutputs, REDAWorker *worker)
{
    HUVA_WriterHistory_OriginalWriterInfo original;
    HUVA_WriterHistory_OriginalWriterInfo relatedOriginal;
    if (identity != nullptr) {
        original.guid = identity->guid;
        original.sn = identity->sn;
    }
    if (related != nullptr) {
        relatedOriginal.guid = related->guid;
        relatedOriginal.sn = related->sn;
    }
    HUVA_WriterHistory_RelatedIdentity relatedIdentity;
    psBatchRelated(params, &relatedIdentity);
    *flushNeeded = QEL_FALSE;
    *reason = PRES_WRITER_HISTORY_DRIVER_REASON_ERROR;
    return PRESWriterHistoryDriver_serializeSampleInBatch(
        driver, reason, withOutputs && params != nullptr ? &params->writtenIdentity : nullptr, flushNeeded, kind,
        nullptr, nullptr, identity != nullptr ? &original : nullptr, related != nullptr ? &relatedOriginal : nullptr,
        sample, instance, timestamp, 0, withOutputs && params != nullptr ? (int32_t)params->flags : 0, &relatedIdentity,
        worker);
}

/* A refused serialization: true when the sample may be retried after a flush (reasons 9 and 10). */
bool psBatchRefused(int32_t reason, bool callerTimestamp, int32_t *failReason)
{
    switch (reason) {
    case PRES_WRITER_HISTORY_DRIVER_REASON_TIMESTAMP_ORDER:
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FAILURE_s, "timestamp order");
        psBatchSetReason(failReason, callerTimestamp ? 0x20d100d : 0x20d100c);
        return false;
    case PRES_WRITER_HISTORY_DRIVER_REASON_FLUSH_NEEDED:
    case PRES_WRITER_HISTORY_DRIVER_REASON_BATCH_FULL:
        return true;
    case PRES_WRITER_HISTORY_DRIVER_REASON_INSTANCE_NOT_FOUND:
        /* A handle of no instance of the writer: refused as a write or dispose outside a batch refuses it. */
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FAILURE_s, "batch sample no instance");
        psBatchSetReason(failReason, PRES_PS_WRITE_RETCODE_NO_INSTANCE);
        return false;
    default:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "error serializing batch sample");
        psBatchSetReason(failReason, reason == PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_ORDER_SN    ? 0x20d100d
                                     : reason == PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_RESOURCES ? 0x20d1003
                                     : reason == PRES_WRITER_HISTORY_DRIVER_REASON_HISTORY_FULL
                                         ? 0x20d1015
                                         : PRES_PS_SERVICE_RETCODE_ERROR);
        return false;
    }
}

/* One flushed batch to the protocol writers of its session; false (logged) when a send fails. */
bool psBatchSend(PRESPsService *self, PRESPsWriter *writer, int32_t index, const QELNtpTime &now, REDAWorker *worker)
{
    PRESPsWriterWriteState &outputs = writer->write;
    const int32_t session = outputs.sessionIndexes[index];
    const PRESPsWriterEnableState &state = writer->enabled;
    if (state.channelEntries == nullptr || session < 0 || session >= state.channelEntryCount) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "bew->write");
        return false;
    }
    const PRESPsWriterChannelEntry &entry = state.channelEntries[session];
    PRESPsWriterSampleView *lent = PRESPsWriterSampleView_lend(self, writer, outputs.samples[index]);
    MIGGeneratorSample *view = lent != nullptr ? &lent->sample : nullptr;
    if (view == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "bew->write");
        return false;
    }
    bool ok = true;
    const REDASequenceNumber *first = &outputs.firstAvailableSns[index];
    const REDASequenceNumber *second = &outputs.secondSns[index];
    REDASequenceNumber noReaderSn = {0, 0};
    COMMENDWriterService *bew = self->bew;
    if (bew == nullptr || !bew->write(bew, &noReaderSn, &entry.bew, first, second, view, 0, nullptr, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "bew->write");
        ok = false;
    }
    if (ok && writer->enabled.asynchronousThread != nullptr && (noReaderSn.high != 0 || noReaderSn.low != 0) &&
        !PRESWriterHistoryDriver_completeBeAsynchPub(writer->historyDriver, &noReaderSn, session, &now, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "bew remove no reader sn");
        ok = false;
    }
    if (ok && writer->head.reliable) {
        REDASequenceNumber firstUnacked = {0, 0};
        COMMENDWriterService *srw = self->srw;
        if (srw == nullptr ||
            !srw->write(srw, &firstUnacked, &entry.srw, first, second, view, 0, nullptr, nullptr, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "srw->write");
            ok = false;
        } else if ((firstUnacked.high != 0 || firstUnacked.low != 0) &&
                   !PRESPsWriter_updateFirstUnackedSn(self, nullptr, writer, &firstUnacked, session, nullptr, 0,
                                                      worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "srw update first unacked sn");
            ok = false;
        }
    }
    PRESPsWriterSampleView_finishHandOver(lent);
    PRESPsWriterSampleView_return(self, lent);
    if (ok) {
        PRESPsWriter_advanceWrittenSnsI(writer, index);
    }
    return ok;
}

int64_t psBatchTicks(const QELNtpTime &span)
{
    return (int64_t)(((uint64_t)(uint32_t)span.sec << 32) | span.frac);
}

/* A cursor of the worker on "pres psWriter" opened on the endpoint's record, the writer enabled; null when not. */
PRESPsWriter *psBatchOpen(PRESPsService *self, PRESPsWriter *target, REDACursor **cursor, REDAWorker *worker)
{
    PRESPsWriter *writer = PRESPsWriter_openForWriteI(self, &target->endpointEntity.self, cursor, worker);
    if (writer != nullptr && writer->endpointEntity.state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, psBatchTable());
        REDACursor_finish(*cursor);
        *cursor = nullptr;
        return nullptr;
    }
    return writer;
}

/*
 * A writer without positive acknowledgements that spin-waits and keeps at least its throttle threshold of samples
 * waits one throttle interval after each add, its area released meanwhile. False (logged) when the area cannot be
 * taken again.
 */
bool psBatchEndOfWriteThrottle(PRESPsService *self, PRESPsWriter *writer, REDACursor *cursor)
{
    const PRESPsWriterEnableState &state = writer->enabled;
    if (!writer->qos.disable_positive_acks || !writer->qos.reliable_writer.disable_positive_acks_enable_spin_wait ||
        state.sampleKeepThreshold == -1 || writer->queueStatus.unacknowledgedSampleCount < state.sampleKeepThreshold) {
        return true;
    }
    PRESPsWriter_throttleI(self, writer, cursor);
    if (REDACursor_modifyReadWriteArea(cursor, nullptr) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psBatchTable());
        return false;
    }
    REDACursor_clearReadWriteAreaOwner(cursor);
    return true;
}

} // namespace

QELBool PRESPsWriter_flushBatchWithCursor(int32_t *failReason, PRESPsService *self, PRESPsWriter *writer,
                                          REDACursor *cursor, QELBool mayBlock, QELBool rearm, const QELNtpTime *start,
                                          REDAWorker *worker)
{
    psBatchSetReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
    if (writer->endpointEntity.state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, psBatchTable());
        return QEL_FALSE;
    }
    PRESWriterHistoryDriver *driver = writer->historyDriver;
    PRESPsWriterWriteState &outputs = writer->write;
    if (driver == nullptr || !PRESPsWriter_hasAddOutputsI(writer, writer->enabled.channelEntryCount)) {
        return QEL_FALSE;
    }
    const bool turbo = PRESWriterHistoryDriver_isTurboModeEnabled(driver) != 0;
    REDACursor_clearReadWriteAreaOwner(cursor);
    const QELNtpTime maxBlocking = writer->qos.reliability.max_blocking_time;
    const bool zeroBlocking = maxBlocking.sec == 0 && maxBlocking.frac == 0;
    const bool keepLast = writer->qos.history.kind == 0;
    QELBool skipSendWindowCheck = keepLast && zeroBlocking ? QEL_TRUE : QEL_FALSE;
    QELNtpTime begin = start != nullptr ? *start : PRESPsService_nowI(self);
    const bool reliable = writer->head.reliable != 0;
    bool spun = false;
    bool ok = false;
    int64_t blockedTicks = 0;
    QELOsapiSemaphore *semaphore = nullptr;
    REDACursor *semaphoreCursor = nullptr;
    REDAWeakReference semaphoreRecord = REDA_WEAK_REFERENCE_INITIALIZER;
    outputs.returnedCount = 0;
    for (;;) {
        const QELNtpTime now = PRESPsService_nowI(self);
        int32_t before[2] = {0, 0};
        if (reliable) {
            PRESPsWriter_getUnackedCountsI(writer, before);
        }
        if (!spun && writer->autoThrottle.settings.enable && self->spinsPerMicrosecond != 0) {
            spun = true;
            PRESPsWriter_spin(writer, reliable ? before[1] : 0, self->spinsPerMicrosecond, &now);
        }
        int32_t reason = PRES_WRITER_HISTORY_DRIVER_REASON_ERROR;
        int32_t count = 0;
        const QELBool flushed = PRESWriterHistoryDriver_flush(driver, &reason, outputs.samples, outputs.sessionIndexes,
                                                              outputs.firstAvailableSns, outputs.secondSns, &count,
                                                              skipSendWindowCheck, worker);
        outputs.returnedCount = flushed ? count : 0;
        if (reliable) {
            int32_t after[2] = {0, 0};
            PRESPsWriter_getUnackedCountsI(writer, after);
            PRESPsWriterQueueStatus &queue = writer->queueStatus;
            queue.flushFoundHistoryFull = !flushed && reason == PRES_WRITER_HISTORY_DRIVER_REASON_HISTORY_FULL ? 1 : 0;
            PRESPsService_checkReliableQueueStatus(self, writer, before[0], after[0], before[1], after[1], worker);
            queue.previousFlushFoundHistoryFull = queue.flushFoundHistoryFull;
        }
        if (flushed) {
            writer->write.lastWriteTime = now;
            if (rearm && !psBatchIsInfinite(writer->effectiveBatch.maxFlushDelay) &&
                !psBatchPostFlush(self, writer, QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER)) {
                break;
            }
            if (self->participant != nullptr) {
                PRESParticipant_updateLiveliness(self->participant, &now, worker);
            }
            if (count == 0) {
                ok = true;
                break;
            }
            if (!PRESWriterHistoryDriver_updateTurboModeCurrentBlockingTime(driver, blockedTicks)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "updateTurboModeCurrentBlockingTime");
                break;
            }
            ok = true;
            for (int32_t i = 0; i < count && ok; ++i) {
                ok = psBatchSend(self, writer, i, now, worker);
                PRESWriterHistoryDriver_finish(driver, outputs.samples[i], &now, worker);
                outputs.samples[i] = nullptr;
            }
            break;
        }
        bool block = false;
        switch (reason) {
        case PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_ORDER_SN:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FAILURE_s, "sequence number order");
            psBatchSetReason(failReason, 0x20d1016);
            break;
        case PRES_WRITER_HISTORY_DRIVER_REASON_TIMESTAMP_ORDER:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FAILURE_s, "timestamp order");
            psBatchSetReason(failReason, 0x20d100c);
            break;
        case PRES_WRITER_HISTORY_DRIVER_REASON_LIFESPAN_EXPIRED:
            ok = true;
            break;
        case PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_RESOURCES:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "collator out of resources");
            psBatchSetReason(failReason, 0x20d1003);
            break;
        case PRES_WRITER_HISTORY_DRIVER_REASON_INSTANCE_NOT_FOUND:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FAILURE_s, "collator write no instance");
            psBatchSetReason(failReason, 0x20d1009);
            break;
        case PRES_WRITER_HISTORY_DRIVER_REASON_RESOURCE_CONTENTION:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "unexpected outstanding loans");
            block = true;
            break;
        case PRES_WRITER_HISTORY_DRIVER_REASON_HISTORY_FULL:
        case PRES_WRITER_HISTORY_DRIVER_REASON_INSTANCE_HISTORY_FULL:
        case PRES_WRITER_HISTORY_DRIVER_REASON_SEND_WINDOW_FULL:
            block = true;
            break;
        default:
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "collator addWrite");
            break;
        }
        if (!block) {
            break;
        }
        if (!mayBlock) {
            psBatchSetReason(failReason, kPsBatchTimeout);
            if ((QELLogModuleMasks_getVerbosity(PRESLog_g_masks) & QEL_LOG_LEVEL_REMOTE) != 0) {
                PRESPsReaderWriter_logTrailingReader(worker, writer, self);
            }
            break;
        }
        if (zeroBlocking) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "max blocking time expired");
            psBatchSetReason(failReason, kPsBatchTimeout);
            break;
        }
        if (semaphore == nullptr) {
            REDACursor *stack[1] = {nullptr};
            int32_t stackCount = 0;
            semaphore = PRESPsReaderWriter_obtainSemaphore(self, worker, stack, &stackCount, &semaphoreCursor,
                                                           &semaphoreRecord);
            if (semaphore == nullptr) {
                break;
            }
        }
        const QELNtpTime waitStart = PRESPsService_nowI(self);
        int32_t blockReason = PRES_PS_SERVICE_RETCODE_ERROR;
        if (!PRESPsReaderWriter_blockWriter(&waitStart, &begin, self, &blockReason, cursor, writer, semaphore,
                                            &semaphoreRecord, worker)) {
            psBatchSetReason(failReason, blockReason);
            break;
        }
        if (turbo) {
            const QELNtpTime waitEnd = PRESPsService_nowI(self);
            blockedTicks += psBatchTicks(PRESPsService_subtractTimeI(waitEnd, waitStart));
        }
        skipSendWindowCheck =
            keepLast && reason == PRES_WRITER_HISTORY_DRIVER_REASON_SEND_WINDOW_FULL ? QEL_TRUE : QEL_FALSE;
    }
    for (int32_t i = 0; i < outputs.returnedCount; ++i) {
        if (outputs.samples[i] != nullptr) {
            const QELNtpTime now = PRESPsService_nowI(self);
            PRESWriterHistoryDriver_finish(driver, outputs.samples[i], &now, worker);
            outputs.samples[i] = nullptr;
        }
    }
    outputs.returnedCount = 0;
    if (ok && !psBatchEndOfWriteThrottle(self, writer, cursor)) {
        ok = false;
    }
    if (semaphoreCursor != nullptr) {
        if (!PRESPsReaderWriter_releaseSemaphore(semaphoreCursor)) {
            ok = false;
        }
        REDACursor_finish(semaphoreCursor);
    }
    return ok ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsWriter_flushBatchInternal(PRESLocalEndpoint *endpoint, int32_t *failReason, QELBool mayBlock,
                                        REDAWorker *worker)
{
    psBatchSetReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
    if (PRESPsWriter_refuseInsideHistoryCallbackI(psBatchWriterOf(endpoint), worker, failReason)) {
        return QEL_FALSE;
    }
    PRESPsService *self = (PRESPsService *)endpoint->service;
    const QELNtpTime now = PRESPsService_nowI(self);
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsWriter_openForWriteI(self, &psBatchWriterOf(endpoint)->endpointEntity.self, &cursor, worker);
    if (writer == nullptr) {
        return QEL_FALSE;
    }
    int32_t reason = PRES_PS_SERVICE_RETCODE_ERROR;
    const QELBool ok =
        PRESPsWriter_flushBatchWithCursor(&reason, self, writer, cursor, mayBlock, QEL_TRUE, &now, worker);
    if (ok) {
        reason = PRES_PS_SERVICE_RETCODE_OK;
    } else if (reason != kPsBatchTimeout) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "error flushing batch");
    }
    psBatchSetReason(failReason, reason);
    REDACursor_finish(cursor);
    return ok;
}

int32_t PRESPsWriter_onFlushBatch(const QELEventListener *, QELNtpTime *newTime, QELNtpTime *newSnooze,
                                  const QELNtpTime *now, const QELNtpTime *, const QELNtpTime *, void *storage,
                                  REDAWorker *worker)
{
    PRESPsWriterFlushEvent data;
    memcpy(&data, storage, sizeof(data));
    PRESPsService *self = data.service;
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsWriter_openByWeakReferenceI(self, 0, &data.writer, QEL_LOG_LEVEL_LOCAL, &cursor, worker);
    if (writer == nullptr) {
        return 0;
    }
    if (writer->endpointEntity.state != 1) {
        REDACursor_finish(cursor);
        return 0;
    }
    int32_t reason = PRES_PS_SERVICE_RETCODE_ERROR;
    const QELBool ok =
        PRESPsWriter_flushBatchWithCursor(&reason, self, writer, cursor, QEL_FALSE, QEL_FALSE, nullptr, worker);
    const QELNtpTime delay = writer->effectiveBatch.maxFlushDelay;
    REDACursor_finish(cursor);
    *newSnooze = QELNtpTime QEL_NTP_TIME_ZERO_INITIALIZER;
    *newTime = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    if (!ok) {
        if (reason == kPsBatchTimeout) {
            /* The history was full: the batch waits for another delay. */
            *newTime = PRESPsService_addTimeI(*now, delay);
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "error flushing batch");
        }
    }
    return 1;
}

QELBool PRESPsWriter_writeBatchWithCursor(int32_t *failReason, PRESPsService *self, int32_t kind, int32_t,
                                          const uint8_t *keyHash, const HUVA_WriterHistory_SampleIdentity *identity,
                                          const HUVA_WriterHistory_SampleIdentity *relatedIdentity, const void *sample,
                                          const HUVA_WriterHistory_InstanceHandle *handle, const QELNtpTime *timestamp,
                                          REDACursor *cursor, PRESPsWriter *writer, const QELNtpTime *start, uint32_t,
                                          PRESPsWriteParams *params, REDAWorker *worker)
{
    psBatchSetReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
    PRESWriterHistoryDriver *driver = writer->historyDriver;
    if (driver == nullptr) {
        return QEL_FALSE;
    }
    int32_t reason = PRES_PS_SERVICE_RETCODE_ERROR;
    if (PRESWriterHistoryDriver_isFlushPending(driver) &&
        !PRESPsWriter_flushBatchWithCursor(&reason, self, writer, cursor, QEL_FALSE, QEL_TRUE, start, worker)) {
        if (reason != kPsBatchTimeout && failReason != nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "error flushing batch");
        }
        psBatchSetReason(failReason, reason);
        return QEL_FALSE;
    }
    if (kind == PRES_PS_WRITER_BATCH_KIND_UNREGISTER &&
        writer->qos.writer_data_lifecycle.autodispose_unregistered_instances) {
        kind = PRES_PS_WRITER_BATCH_KIND_DISPOSE_UNREGISTER;
    }
    HUVA_WriterHistory_InstanceHandle instanceStorage;
    const HUVA_WriterHistory_InstanceHandle *instance = psBatchInstance(keyHash, handle, &instanceStorage);
    HUVA_WriterHistory_SampleIdentity identityStorage;
    const HUVA_WriterHistory_SampleIdentity *used = psBatchGroupIdentity(writer, identity, &identityStorage);
    QELBool flushNeeded = QEL_FALSE;
    QELBool ok = psBatchSerialize(driver, &reason, params, &flushNeeded, kind, used, relatedIdentity, sample, instance,
                                  timestamp, false, worker);
    bool retry = false;
    if (!ok && !(retry = psBatchRefused(reason, timestamp != nullptr, failReason))) {
        return QEL_FALSE;
    }
    if (flushNeeded || retry) {
        int32_t flushReason = PRES_PS_SERVICE_RETCODE_ERROR;
        if (!PRESPsWriter_flushBatchWithCursor(&flushReason, self, writer, cursor, QEL_FALSE, QEL_TRUE, start,
                                               worker)) {
            if (flushReason != kPsBatchTimeout) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "error flushing batch");
            }
            if (retry || flushReason != kPsBatchTimeout) {
                psBatchSetReason(failReason, flushReason);
                return QEL_FALSE;
            }
        }
    }
    if (retry) {
        ok = psBatchSerialize(driver, &reason, params, &flushNeeded, kind, used, relatedIdentity, sample, instance,
                              timestamp, false, worker);
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "error serializing batch sample");
            return QEL_FALSE;
        }
    }
    psBatchSetReason(failReason, PRES_PS_SERVICE_RETCODE_OK);
    return QEL_TRUE;
}

QELBool PRESPsWriter_isBatchingI(PRESLocalEndpoint *endpoint)
{
    return endpoint != nullptr && psBatchWriterOf(endpoint)->effectiveBatch.enable != 0 ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsWriter_writeBatchInternal(PRESLocalEndpoint *endpoint, int32_t *failReason, int32_t kind, int32_t,
                                        const uint8_t *keyHash, const HUVA_WriterHistory_SampleIdentity *identity,
                                        const void *sample, PRESWriterHistoryDriver *driver, PRESPsWriteParams *params,
                                        REDAWorker *worker)
{
    psBatchSetReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
    PRESPsService *self = (PRESPsService *)endpoint->service;
    PRESPsWriter *target = psBatchWriterOf(endpoint);
    if (PRESPsWriter_refuseInsideHistoryCallbackI(target, worker, failReason)) {
        return QEL_FALSE;
    }
    const HUVA_WriterHistory_InstanceHandle *handle = params != nullptr ? params->instanceHandle : nullptr;
    const QELNtpTime *timestamp = params != nullptr ? params->sourceTimestamp : nullptr;
    HUVA_WriterHistory_SampleIdentity relatedStorage = {};
    const HUVA_WriterHistory_SampleIdentity *related = nullptr;
    if (params != nullptr && !psBatchGuidIsZero(params->relatedSampleIdentity.guid)) {
        relatedStorage.guid = params->relatedSampleIdentity.guid;
        relatedStorage.sn = params->relatedSampleIdentity.sn;
        related = &relatedStorage;
    }
    QELBool flushPending = QEL_FALSE;
    const bool lockFree = driver != nullptr && kind != PRES_PS_WRITER_BATCH_KIND_UNREGISTER &&
                          PRESWriterHistoryDriver_getBatchInProgress(driver, &flushPending) != nullptr &&
                          !flushPending && (psBatchKeyless(target) || psBatchHandleValid(handle));
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer = nullptr;
    QELNtpTime start = QEL_NTP_TIME_ZERO_INITIALIZER;
    QELBool ok = QEL_FALSE;
    HUVA_WriterHistory_InstanceHandle instanceStorage;
    const HUVA_WriterHistory_InstanceHandle *instance = psBatchInstance(keyHash, handle, &instanceStorage);
    HUVA_WriterHistory_SampleIdentity identityStorage;
    const HUVA_WriterHistory_SampleIdentity *used = identity;
    do {
        if (!lockFree) {
            start = PRESPsService_nowI(self);
            writer = psBatchOpen(self, target, &cursor, worker);
            if (writer == nullptr) {
                break;
            }
            driver = writer->historyDriver;
            if (driver == nullptr) {
                break;
            }
            used = psBatchGroupIdentity(writer, identity, &identityStorage);
            int32_t flushReason = PRES_PS_SERVICE_RETCODE_ERROR;
            if (PRESWriterHistoryDriver_isFlushPending(driver) &&
                !PRESPsWriter_flushBatchWithCursor(&flushReason, self, writer, cursor, QEL_TRUE, QEL_TRUE, &start,
                                                   worker)) {
                if (flushReason != kPsBatchTimeout && failReason != nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "error flushing batch");
                }
                psBatchSetReason(failReason, flushReason);
                break;
            }
            if (kind == PRES_PS_WRITER_BATCH_KIND_UNREGISTER &&
                writer->qos.writer_data_lifecycle.autodispose_unregistered_instances) {
                kind = PRES_PS_WRITER_BATCH_KIND_DISPOSE_UNREGISTER;
            }
            QELBool pending = QEL_FALSE;
            if (PRESWriterHistoryDriver_getBatchInProgress(driver, &pending) == nullptr &&
                !psBatchIsInfinite(writer->effectiveBatch.maxFlushDelay) &&
                !psBatchPostFlush(self, writer, PRESPsService_addTimeI(start, writer->effectiveBatch.maxFlushDelay))) {
                break;
            }
            REDACursor_clearReadWriteAreaOwner(cursor);
        } else {
            used = psBatchGroupIdentity(target, identity, &identityStorage);
        }
        int32_t reason = PRES_PS_SERVICE_RETCODE_ERROR;
        QELBool flushNeeded = QEL_FALSE;
        ok = psBatchSerialize(driver, &reason, params, &flushNeeded, kind, used, related, sample, instance, timestamp,
                              true, worker);
        bool retry = false;
        if (!ok && !(retry = psBatchRefused(reason, timestamp != nullptr, failReason))) {
            break;
        }
        if (flushNeeded || retry) {
            int32_t flushReason = PRES_PS_SERVICE_RETCODE_ERROR;
            const QELBool flushed =
                lockFree ? PRESPsWriter_flushBatchInternal(endpoint, &flushReason, retry ? QEL_TRUE : QEL_FALSE, worker)
                         : PRESPsWriter_flushBatchWithCursor(&flushReason, self, writer, cursor,
                                                             retry ? QEL_TRUE : QEL_FALSE, QEL_TRUE, &start, worker);
            if (!flushed) {
                if (flushReason == kPsBatchTimeout || failReason == nullptr) {
                    /* A sample already in the batch waits there for the next flush. */
                    if (retry) {
                        psBatchSetReason(failReason, flushReason);
                        ok = QEL_FALSE;
                        break;
                    }
                } else {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "error flushing batch");
                    psBatchSetReason(failReason, flushReason);
                    ok = QEL_FALSE;
                    break;
                }
            }
        }
        if (retry) {
            QELNtpTime opened = start;
            if (lockFree) {
                opened = PRESPsService_nowI(self);
                writer = psBatchOpen(self, target, &cursor, worker);
                if (writer == nullptr) {
                    ok = QEL_FALSE;
                    break;
                }
                REDACursor_clearReadWriteAreaOwner(cursor);
            }
            ok = psBatchSerialize(driver, &reason, params, &flushNeeded, kind, used, related, sample, instance,
                                  timestamp, true, worker);
            /*
             * The sample opened a new batch: its flush is due a delay after it. A sample refused there leaves the
             * batch open and empty, and the next sample that joins it is due from then just the same.
             */
            QELBool pending = QEL_FALSE;
            if (!psBatchIsInfinite(writer->effectiveBatch.maxFlushDelay) &&
                PRESWriterHistoryDriver_getBatchInProgress(driver, &pending) != nullptr &&
                !psBatchPostFlush(self, writer, PRESPsService_addTimeI(opened, writer->effectiveBatch.maxFlushDelay))) {
                ok = QEL_FALSE;
                break;
            }
            if (!ok) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "error serializing batch sample");
                break;
            }
            /*
             * A sample that alone brings its new batch to the batch's limits leaves that batch full: it goes now, as
             * after a first serialization, not a max_flush_delay later (never, with an infinite one, until the
             * application writes again). The sample is in the batch: a flush that finds the history full leaves it
             * waiting there.
             */
            int32_t flushReason = PRES_PS_SERVICE_RETCODE_ERROR;
            if (flushNeeded &&
                !PRESPsWriter_flushBatchWithCursor(&flushReason, self, writer, cursor, QEL_FALSE, QEL_TRUE, &opened,
                                                   worker) &&
                flushReason != kPsBatchTimeout && failReason != nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "error flushing batch");
                psBatchSetReason(failReason, flushReason);
                ok = QEL_FALSE;
                break;
            }
        }
        psBatchSetReason(failReason, PRES_PS_SERVICE_RETCODE_OK);
    } while (false);
    if (cursor != nullptr) {
        REDACursor_finish(cursor);
    }
    return ok;
}
