#include "osapi/Thread.h"
#include "pres/psservice/PsWriterI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * The least of the writer paths the write core calls until they arrive: blocking waits out the remaining time
 * without a semaphore (a timeout counts as a wake-up), acknowledgements and completions go straight to the history,
 * queue status and throttling do nothing, filtering passes every reader, the history listener reports nothing.
 */

namespace {

/* Any non-null address: the stand-in wait needs no semaphore. */
QELOsapiSemaphore *psStandInSemaphore()
{
    static int32_t word = 0;
    return (QELOsapiSemaphore *)(void *)&word;
}

} // namespace

QELBool PRESPsReaderWriter_blockWriter(const QELNtpTime *now, const QELNtpTime *startTime, PRESPsService *service,
                                       int32_t *failReason, REDACursor *cursor, PRESPsWriter *writer,
                                       QELOsapiSemaphore *, const REDAWeakReference *, REDAWorker *worker)
{
    if (failReason != nullptr) {
        *failReason = PRES_PS_WRITE_RETCODE_ERROR;
    }
    QELNtpTime current = {0, 0};
    if (now != nullptr) {
        current = *now;
    } else {
        service->internalClock->getTime(service->internalClock, &current);
    }
    QELNtpTime remaining = {0, 0};
    PRESPsWriter_remainingBlockingTimeI(&remaining, &writer->qos.reliability.max_blocking_time, startTime, &current);
    if (remaining.sec == 0 && remaining.frac == 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "max blocking time expired");
        if (failReason != nullptr) {
            *failReason = PRES_PS_WRITE_RETCODE_TIMEOUT;
        }
        return QEL_FALSE;
    }
    REDACursor_finishReadWriteArea(cursor);
    QELOsapiThread_sleep(&remaining);
    if (REDACursor_modifyReadWriteArea(cursor, nullptr) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, "pres psWriter");
        return QEL_FALSE;
    }
    if (writer->head.entity == nullptr || writer->head.entity->state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, "pres psWriter");
        return QEL_FALSE;
    }
    REDACursor_clearReadWriteAreaOwner(cursor);
    (void)worker;
    if (failReason != nullptr) {
        *failReason = PRES_PS_SERVICE_RETCODE_OK;
    }
    return QEL_TRUE;
}

QELOsapiSemaphore *PRESPsReaderWriter_obtainSemaphore(PRESPsService *, REDAWorker *, REDACursor **, int32_t *,
                                                      REDACursor **cursorOut, REDAWeakReference *)
{
    if (cursorOut != nullptr) {
        *cursorOut = nullptr;
    }
    return psStandInSemaphore();
}

QELBool PRESPsReaderWriter_releaseSemaphore(REDACursor *)
{
    return QEL_TRUE;
}

void PRESPsReaderWriter_logTrailingReader(REDAWorker *, PRESPsWriter *, PRESPsService *) {}

QELBool PRESPsWriter_updateFirstUnackedSn(PRESPsService *service, REDASequenceNumber *changeArgument1,
                                          PRESPsWriter *writer, const REDASequenceNumber *firstUnackedSn,
                                          int32_t sessionIndex, const MIGRtpsGuid *changeArgument2,
                                          int32_t changeArgument3, REDAWorker *worker)
{
    QELNtpTime now = {0, 0};
    service->internalClock->getTime(service->internalClock, &now);
    return PRESWriterHistoryDriver_changeFirstUnackedSn(writer->historyDriver, changeArgument1, firstUnackedSn,
                                                        sessionIndex, changeArgument2, changeArgument3, &now, worker);
}

QELBool PRESPsWriter_completeBeAsynchPub(PRESPsService *service, PRESPsWriter *writer,
                                         HUVA_WriterHistory_Sample *sample, int32_t sessionIndex, REDAWorker *worker)
{
    QELNtpTime now = {0, 0};
    service->internalClock->getTime(service->internalClock, &now);
    return PRESWriterHistoryDriver_completeBeAsynchPubBySample(writer->historyDriver, sample, sessionIndex, &now,
                                                               worker);
}

void PRESPsService_checkReliableQueueStatus(PRESPsService *, PRESPsWriter *writer, int32_t, int32_t afterAll, int32_t,
                                            int32_t, REDAWorker *)
{
    writer->write.unacknowledgedSampleCount = afterAll;
}

void PRESPsWriter_spin(PRESPsWriter *, int32_t, uint64_t, const QELNtpTime *) {}

QELBool PRESPsWriter_postTopicQueryPublicationEvent(PRESPsWriter *, const QELNtpTime *)
{
    return QEL_TRUE;
}

QELBool PRESPsService_filterRemoteReaders(REDACursor *, REDACursor *, PRESPsService *, const MIGRtpsGuid *, QELBool,
                                          const void *, QELCdrStream *, const PRESFilterSampleInfo *, PRESPsWriter *,
                                          HUVA_WriterHistory_Instance *, REDAWorker *)
{
    return QEL_TRUE;
}

int32_t PRESPsService_writerHistoryDriverListenerOnSampleRemoved(void *, void *, void *)
{
    return 1;
}

int32_t PRESPsService_writerHistoryDriverListenerOnInstanceReplaced(void *, HUVA_WriterHistory_Instance *, void *)
{
    return 0;
}

int32_t PRESPsService_writerHistoryDriverListenerOnApplicationAcknowledgement(
    void *, const MIGRtpsGuid *, const REDASequenceNumber *, const REDABuffer *, const REDABuffer *, int32_t, void *,
    int32_t, HUVA_WriterHistory_Sample *, void *, REDAWorker *)
{
    return 1;
}

const void *PRESPsService_writerHistoryDriverListenerOnDataRequest(void *, const REDABuffer *, void *)
{
    return nullptr;
}

void PRESPsService_writerHistoryDriverListenerOnDataReturn(void *, const void *, const REDABuffer *, void *) {}
