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
