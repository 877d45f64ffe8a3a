#include <string.h>

#include "pres/psservice/PsWriterEventsI.h"
#include "pres/psservice/PsWriterHistorical.h"
#include "pres/psservice/PsWriterI.h"
#include "pres/psservice/PsWriterQueueStatus.h"
#include "pres/psservice/PsWriterThrottle.h"
#include "writer_history/WriterHistorySample.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

QELBool PRESPsWriter_writeHistoricalWithCursor(PRESLocalEndpoint *endpoint, int32_t *failReason, PRESPsWriter *writer,
                                               REDACursor *cursor, int32_t, const MIGRtpsGuid *topicQueryGuid,
                                               const uint8_t *secondGuid, QELBool, HUVA_WriterHistory_Sample *sample,
                                               REDAWorker *worker)
{
    if (failReason != nullptr) {
        *failReason = PRES_PS_SERVICE_RETCODE_ERROR;
    }
    PRESPsService *self = (PRESPsService *)endpoint->service;
    /* The second GUID arrives in network order. */
    MIGRtpsGuid second = {};
    if (secondGuid != nullptr) {
        uint32_t words[4];
        for (int32_t i = 0; i < 4; ++i) {
            words[i] = ((uint32_t)secondGuid[4 * i] << 24) | ((uint32_t)secondGuid[4 * i + 1] << 16) |
                       ((uint32_t)secondGuid[4 * i + 2] << 8) | (uint32_t)secondGuid[4 * i + 3];
        }
        memcpy(&second, words, sizeof(second));
    }
    (void)second;
    const QELNtpTime start = PRESPsService_nowI(self);
    if (writer->endpointEntity.state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s,
                PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER]);
        return QEL_FALSE;
    }
    REDACursor_clearReadWriteAreaOwner(cursor);
    const QELBool skipSendWindowCheck = writer->qos.history.kind == 0 &&
                                                writer->qos.reliability.max_blocking_time.sec == 0 &&
                                                writer->qos.reliability.max_blocking_time.frac == 0
                                            ? QEL_TRUE
                                            : QEL_FALSE;
    const QELNtpTime now = PRESPsService_nowI(self);
    (void)start;
    const bool reliable = writer->head.reliable != 0;
    int32_t before[2] = {0, 0};
    if (reliable) {
        PRESPsWriter_getUnackedCountsI(writer, before);
    }
    if (writer->autoThrottle.settings.enable && self->spinsPerMicrosecond != 0) {
        PRESPsWriter_spin(writer, reliable ? before[1] : 0, self->spinsPerMicrosecond, &now);
    }
    PRESPsWriterWriteState &outputs = writer->write;
    if (!PRESPsWriter_hasAddOutputsI(writer, 1)) {
        return QEL_FALSE;
    }
    outputs.returnedCount = 0;
    outputs.samples[0] = nullptr;
    int32_t reason = PRES_WRITER_HISTORY_DRIVER_REASON_ERROR;
    /*
     * The copy keeps the stored sample's byte order: the writer's fixed inline QoS, sent with it, was written in that
     * order, and a copy in the other order would be sent with an end flag the parameters do not follow.
     */
    const int32_t endianness = (sample->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN) != 0 ? 1 : 0;
    const QELBool added = writer->historyDriver != nullptr &&
                          PRESWriterHistoryDriver_addHistorical(
                              writer->historyDriver, &reason, &outputs.samples[0], &outputs.sessionIndexes[0],
                              &outputs.firstAvailableSns[0], &outputs.secondSns[0], sample, &sample->sourceTimestamp,
                              endianness, (void *)topicQueryGuid, &now, QEL_FALSE, skipSendWindowCheck, worker);
    if (reliable) {
        int32_t after[2] = {0, 0};
        PRESPsWriter_getUnackedCountsI(writer, after);
        PRESPsService_checkReliableQueueStatus(self, writer, before[0], after[0], before[1], after[1], worker);
    }
    if (!added) {
        switch (reason) {
        case PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_ORDER_SN:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FAILURE_s, "sequence number order");
            if (failReason != nullptr) {
                *failReason = 0x20d1016;
            }
            return QEL_FALSE;
        case PRES_WRITER_HISTORY_DRIVER_REASON_TIMESTAMP_ORDER:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FAILURE_s, "timestamp order");
            if (failReason != nullptr) {
                *failReason = 0x20d100c;
            }
            return QEL_FALSE;
        case PRES_WRITER_HISTORY_DRIVER_REASON_LIFESPAN_EXPIRED:
            return QEL_TRUE;
        case PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_RESOURCES:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "collator out of resources");
            if (failReason != nullptr) {
                *failReason = 0x20d1003;
            }
            return QEL_FALSE;
        case PRES_WRITER_HISTORY_DRIVER_REASON_INSTANCE_NOT_FOUND:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FAILURE_s, "collator write no instance");
            if (failReason != nullptr) {
                *failReason = 0x20d1009;
            }
            return QEL_FALSE;
        case PRES_WRITER_HISTORY_DRIVER_REASON_RESOURCE_CONTENTION:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "unexpected outstanding loans");
            /* As a full history. */
            [[fallthrough]];
        case PRES_WRITER_HISTORY_DRIVER_REASON_HISTORY_FULL:
        case PRES_WRITER_HISTORY_DRIVER_REASON_INSTANCE_HISTORY_FULL:
        case PRES_WRITER_HISTORY_DRIVER_REASON_SEND_WINDOW_FULL:
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_TEXT_s, "collator full");
            if (failReason != nullptr) {
                *failReason = 0x20d100a;
            }
            return QEL_FALSE;
        default:
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "collator addHistorical");
            return QEL_FALSE;
        }
    }
    if (outputs.samples[0] == nullptr) {
        /* No session took the sample: nothing to hand over. */
        return QEL_TRUE;
    }
    outputs.returnedCount = 1;
    writer->write.lastWriteTime = now;
    if ((writer->endpointEntity.guid.objectId & 0x80u) == 0 && self->participant != nullptr) {
        PRESParticipant_updateLiveliness(self->participant, &now, worker);
    }
    /* A historical sample never waits, so none of the blocking time is left for the hand-over. */
    const QELNtpTime remaining = QEL_NTP_TIME_ZERO_INITIALIZER;
    REDASequenceNumber firstUnacked = {0, 0};
    QELBool ok = QEL_TRUE;
    const int32_t session = outputs.sessionIndexes[0];
    if (!PRESPsWriter_writeCommend(writer, 0, self, &firstUnacked, QEL_FALSE, &remaining, &now, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "failed to write sample in Commend");
        ok = QEL_FALSE;
    } else if (reliable && (writer->head.protocolFlags & 0x2u) == 0 &&
               (firstUnacked.high != 0 || firstUnacked.low != 0)) {
        if (!PRESPsWriter_updateFirstUnackedSn(self, nullptr, writer, &firstUnacked, session, nullptr, 0, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "srw update first unacked sn");
            ok = QEL_FALSE;
        }
    }
    if (ok) {
        PRESPsWriter_advanceWrittenSnsI(writer, 0);
    }
    PRESWriterHistoryDriver_finish(writer->historyDriver, outputs.samples[0], &now, worker);
    outputs.samples[0] = nullptr;
    outputs.returnedCount = 0;
    return ok;
}
