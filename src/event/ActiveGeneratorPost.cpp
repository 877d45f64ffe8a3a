#include "event/ActiveGenerator.h"
#include "event/EventLog.h"

QEL_LOG_SITE(QELEventLog_g_masks, QEL_EVENT_SUBMODULE_MASK_ACTIVE_GENERATOR);

QELBool QELEventActiveGenerator_postEvent(QELEventGenerator *generator, const QELNtpTime *time,
                                          const QELNtpTime *snooze, const QELEventListener *listener,
                                          const void *storage, int32_t compareSize)
{
    QELEventActiveGenerator *self = (QELEventActiveGenerator *)generator;
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return QEL_FALSE;
    }
    QELEventGeneratorEvent *event = QELEventGenerator_placeEvent(
        &self->waitingList, &self->firingList, self->eventPool, time, snooze, listener, storage, compareSize != 0,
        compareSize, self->property.repostMode == QEL_EVENT_REPOST_MODE_ONLY_EARLIER);
    if (event == nullptr) {
        QELOsapiSemaphore_give(self->mutex);
        return QEL_FALSE;
    }
    QELBool wake = QEL_FALSE;
    const QELNtpTime wakeupTime = QELEventGenerator_wakeupTime(event);
    if (QELEvent_compareTime(&wakeupTime, &self->nextWakeupTime) < 0) {
        self->nextWakeupTime = wakeupTime;
        /* While firing, the thread itself looks at the lowered wake-up time before it sleeps. */
        wake = (self->firing == 0) ? QEL_TRUE : QEL_FALSE;
    }
    if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
        return QEL_FALSE;
    }
    if (wake && !self->timer->wakeup(self->timer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "wakeup");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
