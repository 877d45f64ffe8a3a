#include <string.h>

#include "commend/SrWriterServiceI.h"

using namespace commendsrw;

namespace commendsrw {

QELBool postHeartbeatEvent(COMMENDSrWriterService *self, const QELNtpTime *time, const REDAWeakReference *writer,
                           int32_t eventEpoch)
{
    COMMENDSrWriterHeartbeatEventData data;
    memset(&data, 0, sizeof(data));
    data.writer = *writer;
    data.eventEpoch = eventEpoch;
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
    static_assert(sizeof(data) <= sizeof(storage), "the heartbeat event's data fits its storage");
    memset(storage, 0, sizeof(storage));
    memcpy(storage, &data, sizeof(data));
    const QELNtpTime snooze = QEL_NTP_TIME_ZERO_INITIALIZER;
    QELEventGenerator *events = self->facade->eventGenerator;
    return events->postEvent(events, time, &snooze, &self->sendHeartbeatListener.base, storage, (int32_t)sizeof(data));
}

QELBool postWriterEvent(COMMENDSrWriterService *self, const QELNtpTime *time,
                        const COMMENDSrWriterServiceEventListener *listener, const REDAWeakReference *writer)
{
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
    memset(storage, 0, sizeof(storage));
    memcpy(storage, writer, sizeof(*writer));
    const QELNtpTime snooze = QEL_NTP_TIME_ZERO_INITIALIZER;
    QELEventGenerator *events = self->facade->eventGenerator;
    return events->postEvent(events, time, &snooze, &listener->base, storage, (int32_t)sizeof(*writer));
}

} // namespace commendsrw

int32_t COMMENDSrWriterService_onSendHeartbeatEvent(const QELEventListener *listener, QELNtpTime *newTime, QELNtpTime *,
                                                    const QELNtpTime *now, const QELNtpTime *, const QELNtpTime *,
                                                    void *storage, REDAWorker *worker)
{
    COMMENDSrWriterService *self = ((const COMMENDSrWriterServiceEventListener *)listener)->service;
    COMMENDSrWriterHeartbeatEventData data;
    memcpy(&data, storage, sizeof(data));
    TableCursor writers;
    if (!writers.start(self->writerCursor[2], COMMEND_SR_WRITER_TABLE_NAME, worker)) {
        return 0;
    }
    /* A destroyed writer's record is gone, or its epoch moved on: the event ends. */
    if (!REDACursor_gotoWeakReference(writers.cursor, nullptr, &data.writer)) {
        return 0;
    }
    COMMENDSrLocalWriterRW *rw = (COMMENDSrLocalWriterRW *)writers.modify();
    if (rw == nullptr || rw->eventEpoch != data.eventEpoch) {
        return 0;
    }
    /* The heartbeat itself is not sent yet; the event keeps the writer's period. */
    *newTime = QELEvent_addTime(now, &rw->currentHeartbeatPeriod);
    return 1;
}

namespace {

/* Re-arms an event keyed by the writer's weak reference one period on while the writer exists. */
int32_t rearmWhileWriterExists(const QELEventListener *listener, QELNtpTime *newTime, const QELNtpTime *now,
                               void *storage, QELNtpTime COMMENDSrLocalWriterRW::*period, REDAWorker *worker)
{
    COMMENDSrWriterService *self = ((const COMMENDSrWriterServiceEventListener *)listener)->service;
    REDAWeakReference writer;
    memcpy(&writer, storage, sizeof(writer));
    TableCursor writers;
    if (!writers.start(self->writerCursor[2], COMMEND_SR_WRITER_TABLE_NAME, worker) ||
        !REDACursor_gotoWeakReference(writers.cursor, nullptr, &writer)) {
        return 0;
    }
    COMMENDSrLocalWriterRW *rw = (COMMENDSrLocalWriterRW *)writers.modify();
    if (rw == nullptr || isInfinite(&(rw->*period))) {
        return 0;
    }
    *newTime = QELEvent_addTime(now, &(rw->*period));
    return 1;
}

} // namespace

int32_t COMMENDSrWriterService_onSendHeartbeatVirtualEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                           QELNtpTime *, const QELNtpTime *now, const QELNtpTime *,
                                                           const QELNtpTime *, void *storage, REDAWorker *worker)
{
    /* The virtual heartbeat itself is not sent yet; the event keeps the writer's period. */
    return rearmWhileWriterExists(listener, newTime, now, storage, &COMMENDSrLocalWriterRW::virtualHeartbeatPeriod,
                                  worker);
}
