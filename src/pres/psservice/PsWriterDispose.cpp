#include <string.h>

#include "pres/psservice/PsWriterI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

const char *const kPsDisposeWriterTable = "pres psWriter";

bool psDisposeIsZeroGuid(const MIGRtpsGuid &guid)
{
    return guid.prefix.hostId == 0 && guid.prefix.appId == 0 && guid.prefix.instanceId == 0 && guid.objectId == 0;
}

bool psDisposeIsZero(const QELNtpTime &time)
{
    return time.sec == 0 && time.frac == 0;
}

} // namespace

QELBool PRESPsWriter_disposeWithCursor(int32_t *failReason, HUVA_WriterHistory_SampleIdentity *writtenIdentity,
                                       PRESPsService *service, PRESPsWriter *writer, REDACursor *cursor,
                                       const unsigned char *keyHash,
                                       const HUVA_WriterHistory_OriginalWriterInfo *identity,
                                       const HUVA_WriterHistory_OriginalWriterInfo *relatedIdentity,
                                       const HUVA_WriterHistory_InstanceHandle *handle, const void *sample,
                                       const QELNtpTime *startTime, const QELNtpTime *sourceTimestamp,
                                       QELBool doNotBlock, int32_t flags, int32_t historyWord,
                                       PRESPsWriteParams *params, REDAWorker *worker)
{
    int32_t ignored = 0;
    int32_t *reason = failReason != nullptr ? failReason : &ignored;
    *reason = PRES_PS_WRITE_RETCODE_ERROR;
    (void)flags;
    (void)historyWord;
    const PRESPsEndpointEntity *entity = writer->head.entity;
    if (entity == nullptr || entity->state != 1 || writer->historyDriver == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, kPsDisposeWriterTable);
        return QEL_FALSE;
    }
    HUVA_WriterHistory_InstanceHandle keyHandle;
    PRESPsWriter_keyHashToHandleI(&keyHandle, keyHash);
    if (keyHash != nullptr) {
        const HUVA_WriterHistory_InstanceHandle raw = keyHandle;
        PRESWriterHistoryDriver_getInstanceHandle(writer->historyDriver, &keyHandle, &raw);
    }
    HUVA_WriterHistory_OriginalWriterInfo identityStorage;
    memset(&identityStorage, 0, sizeof(identityStorage));
    const HUVA_WriterHistory_OriginalWriterInfo *resolved =
        PRESPsWriter_resolveGroupIdentityI(writer, &identityStorage, identity);
    HUVA_WriterHistory_OriginalWriterInfo original;
    memset(&original, 0, sizeof(original));
    if (resolved != nullptr) {
        original = *resolved;
    }

    /* A keyless writer has no instance to dispose. */
    const uint32_t kind = entity->guid.objectId & 0x3Fu;
    if (kind == 0x03u || kind == 0x04u || kind == 0x3Cu) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_ADD_s, "dispose");
        return QEL_TRUE;
    }

    REDACursor_clearReadWriteAreaOwner(cursor);
    const QELNtpTime &maxBlocking = writer->qos.reliability.max_blocking_time;
    bool skipSendWindowCheck = writer->qos.history.kind == 0 && psDisposeIsZero(maxBlocking);
    PRESPsWriterWriteState &write = writer->write;
    QELOsapiSemaphore *semaphore = nullptr;
    REDACursor *semaphoreCursor = nullptr;
    REDAWeakReference semaphoreRecord = {};
    REDACursor *cursorStack[4] = {};
    int32_t cursorCount = 0;
    bool succeeded = false;
    bool areaReleased = false;
    int32_t count = 0;
    QELNtpTime now = {0, 0};
    HUVA_WriterHistory_RelatedIdentity related;
    memset(&related, 0, sizeof(related));
    if (params != nullptr) {
        related.relatedReaderGuid = params->guids[0];
        related.sourceGuid = params->guids[1];
        related.relatedSourceGuid = params->guids[2];
        related.topicQueryGuid = params->guids[3];
    }
    const HUVA_WriterHistory_InstanceHandle *given =
        keyHash != nullptr ? &keyHandle : (handle != nullptr ? handle : &keyHandle);

    /* A timestamp clock of its own is read once for the whole dispose; the internal clock's stamp follows now. */
    QELClock *timestampClock = PRESPsService_getTimestampClockI(service);
    QELNtpTime ownTimestamp = {0, 0};
    bool ownTimestampRead = false;
    /* The blocks' own copy of the start, which a block moves when the clock was set back (no start: infinite). */
    QELNtpTime blockStart = startTime != nullptr ? *startTime : QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    for (;;) {
        QELClock *clock = service->internalClock;
        clock->getTime(clock, &now);
        if (sourceTimestamp == nullptr && timestampClock != clock && !ownTimestampRead) {
            PRESPsService_getSampleTimestampI(service, &ownTimestamp, &now);
            ownTimestampRead = true;
        }
        const QELNtpTime timestamp =
            sourceTimestamp != nullptr ? *sourceTimestamp : (timestampClock != clock ? ownTimestamp : now);
        const bool reliable = writer->head.reliable != 0;
        int32_t before[2] = {0, 0};
        if (reliable) {
            PRESPsWriter_getUnackedCountsI(writer, before);
        }
        PRESWriterHistoryDriverWriteParams add;
        memset(&add, 0, sizeof(add));
        count = 0;
        add.sessionSampleCount = &count;
        add.sessionSamples = write.samples;
        add.sessionIndexes = write.sessionIndexes;
        add.firstAvailableSns = write.firstAvailableSns;
        add.secondSns = write.secondSns;
        add.handle = given;
        add.sourceTimestamp = &timestamp;
        add.endianness = 1;
        add.userSample = sample;
        add.originalWriterInfo = resolved != nullptr ? &original : nullptr;
        add.relatedSampleIdentity =
            relatedIdentity != nullptr && !psDisposeIsZeroGuid(relatedIdentity->guid) ? relatedIdentity : nullptr;
        add.now = &now;
        add.relatedIdentity = &related;
        add.skipSendWindowCheck = skipSendWindowCheck ? QEL_TRUE : QEL_FALSE;
        int32_t driverReason = 0;
        HUVA_WriterHistory_VirtualWriterInfo written;
        memset(&written, 0, sizeof(written));
        const bool added =
            PRESWriterHistoryDriver_addDispose(writer->historyDriver, &driverReason, &written, &add, worker) != 0;
        if (reliable) {
            int32_t after[2] = {0, 0};
            PRESPsWriter_getUnackedCountsI(writer, after);
            PRESPsService_checkReliableQueueStatus(service, writer, before[0], after[0], before[1], after[1], worker);
        }
        if (added) {
            if (writtenIdentity != nullptr) {
                writtenIdentity->guid = written.guid;
                writtenIdentity->sn = written.nextSn;
            }
            write.lastWriteTime = now;
            if ((entity->guid.objectId & 0x80u) == 0 && service->participant != nullptr) {
                PRESParticipant_updateLiveliness(service->participant, &now, worker);
            }
            const QELNtpTime noWait = {0, 0};
            bool handedOver = true;
            for (int32_t i = 0; i < count && handedOver; ++i) {
                HUVA_WriterHistory_Sample *stored = write.samples[i];
                if (stored == nullptr) {
                    continue;
                }
                const int32_t session = write.sessionIndexes[i];
                REDASequenceNumber firstUnacked = {0, 0};
                if (!PRESPsWriter_writeCommend(writer, i, service, &firstUnacked, QEL_FALSE, &noWait, &now, worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "failed to write sample in Commend");
                    handedOver = false;
                    break;
                }
                PRESPsWriter_advanceWrittenSnsI(writer, i);
                PRESWriterHistoryDriver_finish(writer->historyDriver, stored, &now, worker);
                write.samples[i] = nullptr;
                if (reliable && (writer->head.protocolFlags & 0x2u) == 0 &&
                    (firstUnacked.high != 0 || firstUnacked.low != 0) &&
                    !PRESPsWriter_updateFirstUnackedSn(service, nullptr, writer, &firstUnacked, session, nullptr, 0,
                                                       worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "srw update first uancked sn");
                    handedOver = false;
                }
            }
            if (handedOver) {
                if (PRESPsService_writerTakesTopicQueriesI(writer) && write.continuousTopicQueries &&
                    !PRESPsWriter_postTopicQueryPublicationEvent(writer, &now)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "post event for continuous TopicQuery");
                }
                succeeded = true;
            }
            break;
        }
        bool again = false;
        switch (driverReason) {
        case PRES_WRITER_HISTORY_DRIVER_REASON_INSTANCE_NOT_FOUND:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FAILURE_s, "collator dispose no instance");
            *reason = PRES_PS_WRITE_RETCODE_NO_INSTANCE;
            break;
        case PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_ORDER_SN:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FAILURE_s, "sequence number order");
            *reason = resolved != nullptr ? PRES_PS_WRITE_RETCODE_BAD_PARAMETER : PRES_PS_WRITE_RETCODE_SN_ORDER;
            break;
        case PRES_WRITER_HISTORY_DRIVER_REASON_TIMESTAMP_ORDER:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FAILURE_s, "timestamp order");
            *reason = sourceTimestamp != nullptr ? PRES_PS_WRITE_RETCODE_BAD_PARAMETER
                                                 : PRES_PS_WRITE_RETCODE_TIMESTAMP_ORDER;
            break;
        case PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_RESOURCES:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "collator out of resources");
            *reason = PRES_PS_WRITE_RETCODE_OUT_OF_RESOURCES;
            break;
        case PRES_WRITER_HISTORY_DRIVER_REASON_RESOURCE_CONTENTION:
        case PRES_WRITER_HISTORY_DRIVER_REASON_HISTORY_FULL:
        case PRES_WRITER_HISTORY_DRIVER_REASON_INSTANCE_HISTORY_FULL:
        case PRES_WRITER_HISTORY_DRIVER_REASON_SEND_WINDOW_FULL: {
            if (driverReason == PRES_WRITER_HISTORY_DRIVER_REASON_RESOURCE_CONTENTION) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "outstanding loans");
            }
            if (doNotBlock || psDisposeIsZero(maxBlocking)) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s,
                        doNotBlock ? "would have blocked" : "max blocking time expired");
                *reason = PRES_PS_WRITE_RETCODE_TIMEOUT;
                if ((QELLogModuleMasks_getVerbosity(PRESLog_g_masks) & QEL_LOG_LEVEL_REMOTE) != 0) {
                    PRESPsReaderWriter_logTrailingReader(worker, writer, service);
                }
                break;
            }
            if (semaphore == nullptr) {
                semaphore = PRESPsReaderWriter_obtainSemaphore(service, worker, cursorStack, &cursorCount,
                                                               &semaphoreCursor, &semaphoreRecord);
                if (semaphore == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "semaphore");
                    break;
                }
            }
            const bool windowWait =
                writer->qos.history.kind == 0 && driverReason == PRES_WRITER_HISTORY_DRIVER_REASON_SEND_WINDOW_FULL;
            if (windowWait) {
                skipSendWindowCheck = true;
            }
            int32_t blockReason = PRES_PS_WRITE_RETCODE_ERROR;
            if (PRESPsReaderWriter_blockWriter(&now, &blockStart, service, &blockReason, cursor, writer, semaphore,
                                               &semaphoreRecord, worker)) {
                again = true;
            } else {
                /* A failed block ends the dispose with its reason; a send-window timeout retries without the check. */
                *reason = blockReason;
                again = blockReason == PRES_PS_WRITE_RETCODE_TIMEOUT && windowWait;
            }
            break;
        }
        default:
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "dispose");
            break;
        }
        if (!again) {
            break;
        }
    }

    for (int32_t i = 0; i < count; ++i) {
        if (write.samples[i] != nullptr) {
            PRESWriterHistoryDriver_finish(writer->historyDriver, write.samples[i], &now, worker);
            write.samples[i] = nullptr;
        }
    }
    const PRESReliableWriterProtocol &protocol = writer->qos.reliable_writer;
    if (succeeded && writer->qos.disable_positive_acks && protocol.disable_positive_acks_enable_spin_wait &&
        writer->enabled.sampleKeepThreshold != -1 &&
        writer->queueStatus.unacknowledgedSampleCount >= writer->enabled.sampleKeepThreshold) {
        PRESPsWriter_throttleI(service, writer, cursor);
        areaReleased = true;
    }
    (void)areaReleased;
    QELBool result = succeeded ? QEL_TRUE : QEL_FALSE;
    if (semaphore != nullptr && !PRESPsReaderWriter_releaseSemaphore(semaphoreCursor)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "return semaphore");
        result = QEL_FALSE;
    }
    for (int32_t i = cursorCount - 1; i >= 0; --i) {
        REDACursor_finish(cursorStack[i]);
    }
    return result;
}

QELBool PRESPsWriter_disposeInternal(PRESLocalEndpoint *endpoint, int32_t *failReason, const unsigned char *keyHash,
                                     const HUVA_WriterHistory_OriginalWriterInfo *identity, const void *sample,
                                     PRESPsWriteParams *params, REDAWorker *worker)
{
    int32_t ignored = 0;
    int32_t *reason = failReason != nullptr ? failReason : &ignored;
    *reason = PRES_PS_WRITE_RETCODE_ERROR;
    PRESPsService *self = (PRESPsService *)endpoint->service;
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)endpoint;
    QELNtpTime start = {0, 0};
    self->internalClock->getTime(self->internalClock, &start);
    REDACursor *cursor = PRESPsService_startFreeCursorI(self, PRES_PS_SERVICE_TABLE_WRITER, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    PRESPsWriter *writer = nullptr;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &entity->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, kPsDisposeWriterTable);
    } else if ((writer = (PRESPsWriter *)REDACursor_modifyReadWriteArea(cursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, kPsDisposeWriterTable);
    } else if (!PRESPsWriter_refuseInsideHistoryCallbackI(writer, worker, reason)) {
        if (writer->write.loanState == 0) {
            writer->write.loanState = 2;
        }
        if (sample != nullptr && writer->write.loanState == 1) {
            /* No type here offers the loan operations a writer with a loaned-sample pool needs. */
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TEXT_s, "writer loaned sample pool not supported");
            *reason = PRES_PS_WRITE_RETCODE_UNSUPPORTED;
        } else {
            PRESPsWriteParams defaults;
            memset(&defaults, 0, sizeof(defaults));
            PRESPsWriteParams *p = params != nullptr ? params : &defaults;
            ok = PRESPsWriter_disposeWithCursor(reason, &p->writtenIdentity, self, writer, cursor, keyHash, identity,
                                                &p->relatedSampleIdentity, p->instanceHandle, sample, &start,
                                                p->sourceTimestamp, QEL_FALSE, p->flags, p->historyWord, p, worker);
        }
    }
    REDACursor_finish(cursor);
    return ok;
}
