#include <string.h>

#include "osapi/Clock.h"
#include "osapi/Heap.h"
#include "pres/psservice/PsWriterEventsI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

PRESPsWriter *PRESPsWriter_openByWeakReferenceI(PRESPsService *self, int32_t which, const REDAWeakReference *reference,
                                                uint32_t gotoLevel, REDACursor **cursor, REDAWorker *worker)
{
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER];
    *cursor = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_WRITER, which, worker);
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
    return QELEvent_addTime(&a, &b);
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

bool PRESPsWriterAddOutputs_ensureI(PRESPsWriterAddOutputs *self, int32_t entries)
{
    if (self->capacity >= entries && self->capacity > 0) {
        return true;
    }
    PRESPsWriterAddOutputs_finalizeI(self);
    self->count = 0;
    if (entries <= 1) {
        self->capacity = 1;
        self->firstAvailableSns = &self->inlineFirstAvailableSn;
        self->secondSns = &self->inlineSecondSn;
        self->samples = &self->inlineSample;
        self->sessionIndexes = &self->inlineSessionIndex;
        return true;
    }
    if (QELOsapiHeap_allocateArray(&self->firstAvailableSns, entries, REDASequenceNumber) == nullptr ||
        QELOsapiHeap_allocateArray(&self->secondSns, entries, REDASequenceNumber) == nullptr ||
        QELOsapiHeap_allocateArray(&self->samples, entries, HUVA_WriterHistory_Sample *) == nullptr ||
        QELOsapiHeap_allocateArray(&self->sessionIndexes, entries, int32_t) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_ARRAY_dd, (int)entries,
                (int)sizeof(REDASequenceNumber));
        self->capacity = entries;
        PRESPsWriterAddOutputs_finalizeI(self);
        return false;
    }
    for (int32_t i = 0; i < entries; ++i) {
        self->samples[i] = nullptr;
    }
    self->capacity = entries;
    return true;
}

void PRESPsWriterAddOutputs_finalizeI(PRESPsWriterAddOutputs *self)
{
    if (self->capacity > 1) {
        if (self->firstAvailableSns != nullptr) {
            QELOsapiHeap_freeArray(self->firstAvailableSns);
        }
        if (self->secondSns != nullptr) {
            QELOsapiHeap_freeArray(self->secondSns);
        }
        if (self->samples != nullptr) {
            QELOsapiHeap_freeArray(self->samples);
        }
        if (self->sessionIndexes != nullptr) {
            QELOsapiHeap_freeArray(self->sessionIndexes);
        }
    }
    self->capacity = 0;
    self->firstAvailableSns = nullptr;
    self->secondSns = nullptr;
    self->samples = nullptr;
    self->sessionIndexes = nullptr;
}

void PRESPsWriter_recordHandedOverI(PRESPsWriter *writer, int32_t index)
{
    const PRESPsWriterAddOutputs &outputs = writer->addOutputs;
    const HUVA_WriterHistory_Sample *sample = outputs.samples[index];
    const int32_t session = outputs.sessionIndexes[index];
    PRESPsWriterEnableState &state = writer->enabled;
    if (sample != nullptr && state.channelEntries != nullptr && session >= 0 && session < state.channelEntryCount) {
        REDASequenceNumber &last = state.channelEntries[session].lastAvailableSn;
        if (REDASequenceNumber_compare(&sample->sn, &last) > 0) {
            last = sample->sn;
        }
    }
    if (REDASequenceNumber_compare(&outputs.secondSns[index], &writer->highestWrittenSn) > 0) {
        writer->highestWrittenSn = outputs.secondSns[index];
    }
}
