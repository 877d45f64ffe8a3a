#include <string.h>

#include "event/Generator.h"
#include "pres/psservice/PsWriterListenersI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

PRESPsWriter *PRESPsService_openWriterI(PRESPsService *self, int32_t which, const REDAWeakReference *writer,
                                        REDACursor **cursorOut, REDAWorker *worker)
{
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER];
    *cursorOut = nullptr;
    /*
     * The first of the cursors from `which` on that no one on this worker has started: the protocol calls the
     * writer's callbacks inside walks that stand on the writer with one of them (linking the writer to a remote
     * reader, a remote reader's removal), and restarting it would take the walk's hold on the writer's area.
     */
    REDACursor *cursor = PRESPsService_startFreeCursorI(self, PRES_PS_SERVICE_TABLE_WRITER, which, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    if (!REDACursor_gotoWeakReference(cursor, nullptr, writer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, table);
        REDACursor_finish(cursor);
        return nullptr;
    }
    PRESPsWriter *area = (PRESPsWriter *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, table);
        REDACursor_finish(cursor);
        return nullptr;
    }
    if (area->endpointEntity.state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, table);
        REDACursor_finish(cursor);
        return nullptr;
    }
    *cursorOut = cursor;
    return area;
}

void PRESPsWriter_getNonReclaimableCountsI(PRESPsWriter *writer, int32_t counts[2])
{
    static const int32_t kMarkers[2] = {-1, PRES_WRITER_HISTORY_DRIVER_SESSION_MAX};
    counts[0] = 0;
    counts[1] = 0;
    if (writer->historyDriver != nullptr &&
        !PRESWriterHistoryDriver_getNonReclaimableCount(writer->historyDriver, counts, 2, kMarkers)) {
        counts[0] = 0;
        counts[1] = 0;
    }
}

PRESPsWriterListener *PRESPsService_getServiceWriterListenerI(const PRESPsService *self)
{
    /* The participant's listener starts with the nine reader operations. */
    if (self->serviceListener == nullptr) {
        return nullptr;
    }
    return (PRESPsWriterListener *)((char *)self->serviceListener + 9 * sizeof(void (*)()));
}

bool PRESPsService_deliverWriterEventI(PRESPsService *self, const PRESPsWriter *writer, uint32_t bit,
                                       void (*call)(PRESPsWriterListener *listener, void *argument), void *argument)
{
    const PRESPsEndpointHead &head = writer->head;
    if ((head.listenerMask & bit) != 0) {
        if (head.listener == nullptr) {
            return false;
        }
        call((PRESPsWriterListener *)head.listener, argument);
        return true;
    }
    if ((head.groupListenerMask & bit) != 0) {
        if (head.groupListener == nullptr) {
            return false;
        }
        call((PRESPsWriterListener *)head.groupListener, argument);
        return true;
    }
    if (self->serviceListener != nullptr && (self->serviceListenerMask & bit) != 0) {
        call(PRESPsService_getServiceWriterListenerI(self), argument);
        return true;
    }
    return false;
}

bool PRESPsService_postReliableQueueStatusEventI(PRESPsService *self, const PRESPsWriter *writer, int32_t level)
{
    PRESPsServiceEventListener *record = &self->eventListeners[PRES_PS_SERVICE_EVENT_WRITER_RELIABLE_QUEUE_STATUS];
    QELEventGenerator *generator = self->facade != nullptr ? self->facade->eventGenerator : nullptr;
    /* The generator copies a whole storage's worth of event data. */
    alignas(8) unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    PRESPsWriterQueueStatusEvent data;
    memset(&data, 0, sizeof(data));
    data.writer = writer->endpointEntity.self;
    data.queueLevel = level;
    static_assert(sizeof(data) <= sizeof(storage), "the event data fits the event's storage");
    memcpy(storage, &data, sizeof(data));
    const QELNtpTime zero = {0, 0};
    /* The weak reference names the event: a pending one of the same writer is replaced, not doubled. */
    if (generator == nullptr || !generator->postEvent(generator, &zero, &zero, &record->listener, storage,
                                                      (int32_t)sizeof(REDAWeakReference))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "event");
        return false;
    }
    return true;
}
