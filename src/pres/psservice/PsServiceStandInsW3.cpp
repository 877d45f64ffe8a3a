#include <string.h>

#include "osapi/Heap.h"
#include "osapi/Thread.h"
#include "pres/psservice/PsWriterBlockI.h"
#include "pres/psservice/PsWriterEventsI.h"
#include "pres/psservice/PsWriterListener.h"
#include "pres/psservice/PsWriterQueueStatus.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * Until the full status delivery lands: the reliable writer cache changed status (0x8000) by the delivery rule,
 * every other bit passed over.
 */
int32_t PRESPsService_onNotifyPsWriter(REDAWorker *worker, PRESPsWriter *writer, PRESPsService *service, uint32_t mask)
{
    if ((mask & 0x8000u) == 0) {
        return 1;
    }
    PRESReliableWriterCacheChangedStatus &status = writer->queueStatus.status;
    const PRESReliableWriterCacheChangedStatus copy = status;
    bool due = false;
    for (PRESReliableWriterCacheEventCount &event : status.events) {
        due = due || event.totalCountChange != 0;
        event.totalCountChange = 0;
    }
    if (!due) {
        return 1;
    }
    const PRESPsEndpointHead &head = writer->head;
    const PRESPsWriterListener *listener = nullptr;
    if ((head.listenerMask & 0x8000u) != 0) {
        listener = (const PRESPsWriterListener *)head.listener;
    } else if ((head.groupListenerMask & 0x8000u) != 0) {
        listener = (const PRESPsWriterListener *)head.groupListener;
    } else if ((service->serviceListenerMask & 0x8000u) != 0) {
        listener = PRESPsService_getServiceWriterListenerI(service);
    }
    const bool handled = listener != nullptr && listener->onReliableWriterCacheChanged != nullptr;
    if (handled) {
        listener->onReliableWriterCacheChanged(listener, &writer->endpointEntity.head, &copy, worker);
    }
    PRESStatusCondition_raise_statuses(&writer->endpointEntity.statusCondition, 0x8000u, handled ? QEL_TRUE : QEL_FALSE,
                                       worker);
    if (!handled) {
        for (int32_t i = 0; i < 4; ++i) {
            status.events[i].totalCountChange = copy.events[i].totalCountChange;
        }
    }
    return 1;
}

/* Until the write path's pooled views land: a heap view carrying the sample's sequence number and timestamp. */
MIGGeneratorSample *PRESPsWriter_lendGeneratorSampleI(PRESPsWriter *, HUVA_WriterHistory_Sample *sample)
{
    MIGGeneratorSample *view = nullptr;
    QELOsapiHeap_allocateStructure(&view, MIGGeneratorSample);
    if (view == nullptr) {
        return nullptr;
    }
    memset(view, 0, sizeof(*view));
    view->writerSn = sample->sn;
    view->secondSn = sample->sn;
    view->sourceTimestamp = sample->sourceTimestamp;
    return view;
}

void PRESPsWriter_returnGeneratorSampleI(PRESPsWriter *, MIGGeneratorSample *view)
{
    QELOsapiHeap_freeStructure(view);
}

/* Until the write path lands: returned sample `index` through the lent view to the session's protocol writers. */
QELBool PRESPsWriter_writeCommend(PRESPsWriter *writer, int32_t index, PRESPsService *service,
                                  REDASequenceNumber *firstUnackedSn, QELBool, const QELNtpTime *, const QELNtpTime *,
                                  REDAWorker *worker)
{
    PRESPsWriterAddOutputs &outputs = writer->addOutputs;
    firstUnackedSn->high = 0;
    firstUnackedSn->low = 0;
    if (index < 0 || index >= outputs.count || outputs.samples[index] == nullptr) {
        return QEL_FALSE;
    }
    const int32_t session = outputs.sessionIndexes[index];
    const PRESPsWriterEnableState &state = writer->enabled;
    if (state.channelEntries == nullptr || session < 0 || session >= state.channelEntryCount) {
        return QEL_FALSE;
    }
    MIGGeneratorSample *view = PRESPsWriter_lendGeneratorSampleI(writer, outputs.samples[index]);
    if (view == nullptr) {
        return QEL_FALSE;
    }
    const REDASequenceNumber *first = &outputs.firstAvailableSns[index];
    const REDASequenceNumber *second = &outputs.secondSns[index];
    REDASequenceNumber out = {0, 0};
    QELBool ok = QEL_TRUE;
    if ((writer->head.flags & 0x2u) != 0) {
        ok = service->anonw != nullptr && service->anonw->write(service->anonw, &out, &state.anonw, first, second, view,
                                                                0, nullptr, nullptr, worker);
    } else {
        ok = service->bew != nullptr && service->bew->write(service->bew, &out, &state.channelEntries[session].bew,
                                                            first, second, view, 0, nullptr, nullptr, worker);
        if (ok && writer->head.reliable) {
            ok = service->srw != nullptr &&
                 service->srw->write(service->srw, firstUnackedSn, &state.channelEntries[session].srw, first, second,
                                     view, 0, nullptr, nullptr, worker);
        }
    }
    PRESPsWriter_returnGeneratorSampleI(writer, view);
    return ok;
}

/* Until the acknowledgement path lands: the history's first unacknowledged sequence number of the session. */
QELBool PRESPsWriter_updateFirstUnackedSn(PRESPsService *service, int32_t, PRESPsWriter *writer,
                                          const REDASequenceNumber *firstUnackedSn, int32_t session, int32_t, int32_t,
                                          REDAWorker *worker)
{
    if (writer->historyDriver == nullptr) {
        return QEL_TRUE;
    }
    REDASequenceNumber changed = *firstUnackedSn;
    const QELNtpTime now = PRESPsService_nowI(service);
    return PRESWriterHistoryDriver_changeFirstUnackedSn(writer->historyDriver, &changed, firstUnackedSn, session,
                                                        nullptr, 0, &now, worker);
}

/*
 * Until the blocking writes land: no semaphore is waited on; the wait sleeps out the rest of max_blocking_time
 * with the writer's area released, so the caller's next try either finds room or ends with 0x20d100a.
 */
QELBool PRESPsReaderWriter_blockWriter(const QELNtpTime *nowIn, const QELNtpTime *start, PRESPsService *service,
                                       int32_t *failReason, REDACursor *cursor, PRESPsWriter *writer,
                                       QELOsapiSemaphore *, const REDAWeakReference *, REDAWorker *)
{
    *failReason = PRES_PS_SERVICE_RETCODE_ERROR;
    const QELNtpTime now = nowIn != nullptr ? *nowIn : PRESPsService_nowI(service);
    const QELNtpTime limit = writer->qos.reliability.max_blocking_time;
    QELNtpTime remaining = limit;
    if (limit.sec != QEL_NTP_TIME_SEC_MAX) {
        const QELNtpTime elapsed = start->sec == QEL_NTP_TIME_SEC_MAX ? QELNtpTime QEL_NTP_TIME_ZERO_INITIALIZER
                                                                      : PRESPsService_subtractTimeI(now, *start);
        if (QELEvent_compareTime(&elapsed, &limit) >= 0) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "max blocking time expired");
            *failReason = 0x20d100a;
            return QEL_FALSE;
        }
        remaining = PRESPsService_subtractTimeI(limit, elapsed);
    } else {
        remaining = {0, QEL_NTP_TIME_FRAC_PER_MILLISECOND};
    }
    REDACursor_finishReadWriteArea(cursor);
    QELOsapiThread_sleep(&remaining);
    if (REDACursor_modifyReadWriteArea(cursor, nullptr) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER]);
        return QEL_FALSE;
    }
    if (writer->endpointEntity.state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s,
                PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER]);
        return QEL_FALSE;
    }
    REDACursor_clearReadWriteAreaOwner(cursor);
    *failReason = PRES_PS_SERVICE_RETCODE_OK;
    return QEL_TRUE;
}

/* Until the blocking writes land: no record; a marker the stand-in wait never uses. */
QELOsapiSemaphore *PRESPsReaderWriter_obtainSemaphore(PRESPsService *service, REDAWorker *, REDACursor **, int32_t *,
                                                      REDACursor **cursor, REDAWeakReference *record)
{
    *cursor = nullptr;
    *record = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
    return (QELOsapiSemaphore *)service;
}

QELBool PRESPsReaderWriter_releaseSemaphore(REDACursor *)
{
    return QEL_TRUE;
}

/* Until the write path's group identity lands: the caller's identity unchanged. */
const HUVA_WriterHistory_SampleIdentity *PRESPsWriter_groupIdentityI(PRESPsWriter *,
                                                                     const HUVA_WriterHistory_SampleIdentity *caller,
                                                                     HUVA_WriterHistory_SampleIdentity *)
{
    return caller;
}
