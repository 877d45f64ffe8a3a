#include <string.h>

#include "osapi/Clock.h"
#include "osapi/Heap.h"
#include "pres/psservice/PsWriterEventsI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

PRESPsWriter *psWriterOpen(PRESPsService *self, int32_t which, const REDAWeakReference *reference, uint32_t gotoLevel,
                           bool lockTable, REDACursor **cursor, REDAWorker *worker)
{
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER];
    *cursor = lockTable ? PRESPsService_startLockedCursorI(self, PRES_PS_SERVICE_TABLE_WRITER, which, worker)
                        : PRESPsService_startFreeCursorI(self, PRES_PS_SERVICE_TABLE_WRITER, which, worker);
    if (*cursor == nullptr) {
        return nullptr;
    }
    if (!REDACursor_gotoWeakReference(*cursor, nullptr, reference)) {
        QEL_LOG(gotoLevel, PRES_PS_SERVICE_LOG_GOTO_WR_s, table);
        REDACursor_finish(*cursor);
        *cursor = nullptr;
        return nullptr;
    }
    PRESPsWriter *writer = (PRESPsWriter *)REDACursor_modifyReadWriteArea(*cursor, nullptr);
    if (writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
        REDACursor_finish(*cursor);
        *cursor = nullptr;
    }
    return writer;
}

} // namespace

PRESPsWriter *PRESPsWriter_openByWeakReferenceI(PRESPsService *self, int32_t which, const REDAWeakReference *reference,
                                                uint32_t gotoLevel, REDACursor **cursor, REDAWorker *worker)
{
    /* Locked: an event thread opens the writer while the application may be removing it. */
    return psWriterOpen(self, which, reference, gotoLevel, true, cursor, worker);
}

PRESPsWriter *PRESPsWriter_openForWriteI(PRESPsService *self, const REDAWeakReference *reference, REDACursor **cursor,
                                         REDAWorker *worker)
{
    return psWriterOpen(self, 0, reference, QEL_LOG_LEVEL_ERROR, false, cursor, worker);
}

bool PRESPsService_postWriterEventI(PRESPsService *self, int32_t index, const QELNtpTime *time,
                                    const QELNtpTime *snooze, const void *data, int32_t dataSize,
                                    int32_t identityLength)
{
    const PRESPsServiceEventListener &record = self->eventListeners[index];
    QELEventGenerator *generator = self->facade != nullptr ? self->facade->eventGenerator : nullptr;
    /* The generator copies a whole storage block. */
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    memcpy(storage, data, (size_t)dataSize < sizeof(storage) ? (size_t)dataSize : sizeof(storage));
    if (generator == nullptr || record.listener.onEvent == nullptr ||
        !generator->postEvent(generator, time, snooze, &record.listener, storage, identityLength)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "event");
        return false;
    }
    return true;
}

QELNtpTime PRESPsService_addTimeI(const QELNtpTime &a, const QELNtpTime &b)
{
    return QELEvent_addTimeSaturated(&a, &b);
}

QELNtpTime PRESPsService_subtractTimeI(const QELNtpTime &a, const QELNtpTime &b)
{
    QELNtpTime difference;
    difference.sec = (int32_t)((uint32_t)a.sec - (uint32_t)b.sec - (a.frac < b.frac ? 1u : 0u));
    difference.frac = a.frac - b.frac;
    return difference;
}

QELNtpTime PRESPsService_nowI(PRESPsService *self)
{
    QELNtpTime now = QEL_NTP_TIME_ZERO_INITIALIZER;
    if (self->internalClock != nullptr) {
        self->internalClock->getTime(self->internalClock, &now);
    }
    return now;
}
