#include <string.h>

#include "commend/SrWriterService.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceStatusDelivery.h"
#include "pres/psservice/PsWriterEventsI.h"
#include "pres/psservice/PsWriterListenersI.h"
#include "pres/psservice/PsWriterQueueStatus.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

static_assert(sizeof(PRESPsWriterQueueStatusEvent) <= QEL_EVENT_LISTENER_STORAGE_SIZE, "status event data");

namespace {

void psQueueCount(PRESPsReliableWriterCacheChangedStatus &status, int32_t event)
{
    ++status.events[event].totalCount;
    ++status.events[event].totalCountChange;
}

} // namespace

void PRESPsWriter_setHeartbeatI(PRESPsService *self, PRESPsWriter *writer, bool fast, const QELNtpTime *fastPeriod,
                                int32_t sessions, REDAWorker *worker)
{
    COMMENDSrWriterServiceWriterProperty property;
    COMMENDSrWriterServiceWriterProperty_default(&property);
    PRESPsService_fillReliableWriterPropertyI(&property, writer, self->participant);
    property.transportPriority = writer->qos.transport_priority;
    property.useFastHeartbeat = fast ? QEL_TRUE : QEL_FALSE;
    if (fastPeriod != nullptr) {
        property.fastHeartbeatPeriod = *fastPeriod;
    }
    /* Only the heartbeat settings change: the entry ports and the acknowledgement mode stay. */
    property.unicastLocatorCount = -1;
    property.suppressAppAck = 2;
    COMMENDWriterService *srw = self->srw;
    const PRESPsWriterEnableState &state = writer->enabled;
    for (int32_t i = 0; i < sessions; ++i) {
        if (srw == nullptr || srw->setWriterProperty == nullptr || state.channelEntries == nullptr ||
            !srw->setWriterProperty(srw, &state.channelEntries[i].srw, &property, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "srw->setWriterProperty");
            return;
        }
    }
}

void PRESPsService_checkReliableQueueStatus(PRESPsService *self, PRESPsWriter *writer, int32_t beforeWriter,
                                            int32_t afterWriter, int32_t beforeSession, int32_t afterSession,
                                            REDAWorker *)
{
    PRESPsWriterQueueStatus &queue = writer->queueStatus;
    PRESPsReliableWriterCacheChangedStatus &status = writer->statuses.reliableWriterCacheChanged;
    queue.unacknowledgedSampleCount = afterWriter;

    int32_t queueEvent = -1;
    if (writer->effectiveBatch.enable) {
        if (queue.flushFoundHistoryFull == 1 && queue.previousFlushFoundHistoryFull == 0) {
            queueEvent = PRES_PS_CACHE_EVENT_FULL;
        }
    } else if (afterWriter > beforeWriter && afterWriter == writer->currentSendWindow) {
        queueEvent = PRES_PS_CACHE_EVENT_FULL;
    }
    if (queueEvent < 0 && afterWriter < beforeWriter && afterWriter == 0) {
        queueEvent = PRES_PS_CACHE_EVENT_EMPTY;
    }
    if (queueEvent >= 0) {
        psQueueCount(status, queueEvent);
    }

    /* The watermarks as scaled to the current send window. */
    const int32_t high = writer->highWatermark;
    const int32_t low = writer->lowWatermark;
    int32_t watermarkEvent = -1;
    if (beforeSession < afterSession && afterSession >= high && beforeSession < high) {
        watermarkEvent = PRES_PS_CACHE_EVENT_HIGH_WATERMARK;
        queue.queueLevel = 2;
    } else if (afterSession < beforeSession && afterSession <= low && beforeSession > low) {
        watermarkEvent = PRES_PS_CACHE_EVENT_LOW_WATERMARK;
        queue.queueLevel = 1;
    }
    if (watermarkEvent >= 0) {
        psQueueCount(status, watermarkEvent);
    }

    status.unacknowledgedSampleCount = afterWriter;
    if (afterWriter > status.unacknowledgedSampleCountPeak) {
        status.unacknowledgedSampleCountPeak = afterWriter;
    }
    if (queueEvent < 0 && watermarkEvent < 0) {
        return;
    }
    status.lastEvent = queueEvent >= 0 ? queueEvent : watermarkEvent;
    PRESPsWriterQueueStatusEvent data;
    memset(&data, 0, sizeof(data));
    data.writer = writer->endpointEntity.self;
    data.queueLevel = queue.queueLevel;
    const QELNtpTime zero = QEL_NTP_TIME_ZERO_INITIALIZER;
    PRESPsService_postWriterEventI(self, PRES_PS_SERVICE_EVENT_WRITER_RELIABLE_QUEUE_STATUS, &zero, &zero, &data,
                                   (int32_t)sizeof(data), (int32_t)sizeof(data.writer));
}

int32_t PRESPsService_onWriterCallReliableQueueStatusEvent(const QELEventListener *listener, QELNtpTime *, QELNtpTime *,
                                                           const QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                                                           void *storage, REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    if (!self->enabled) {
        return 0;
    }
    PRESPsWriterQueueStatusEvent data;
    memcpy(&data, storage, sizeof(data));
    REDACursor *cursor = nullptr;
    /* Not cursor 0: the listener called below may write or ask for its statuses, which restart that one. */
    PRESPsWriter *writer = PRESPsWriter_openByWeakReferenceI(self, PRES_PS_WRITER_CALLBACK_CURSOR_FIRST, &data.writer,
                                                             QEL_LOG_LEVEL_LOCAL, &cursor, worker);
    if (writer == nullptr) {
        return 0;
    }
    if (writer->endpointEntity.state == 1) {
        PRESPsWriterQueueStatus &queue = writer->queueStatus;
        const bool toNormal = data.queueLevel == 1 && queue.fastHeartbeat;
        const bool toFast = data.queueLevel == 2 && !queue.fastHeartbeat;
        if (toNormal || toFast) {
            PRESPsWriter_setHeartbeatI(self, writer, toFast, nullptr, 1, worker);
            queue.fastHeartbeat = toFast ? 1 : 0;
            queue.queueLevel = data.queueLevel;
        }
        REDACursor_clearReadWriteAreaOwner(cursor);
        PRESPsService_onNotifyPsWriter(worker, writer, self, 0x8000u);
    }
    REDACursor_finish(cursor);
    return 0;
}
