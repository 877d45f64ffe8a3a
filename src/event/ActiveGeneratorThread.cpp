#include "advlog/AdvLogger.h"
#include "event/ActiveGenerator.h"
#include "event/EventLog.h"

QEL_LOG_SITE(QELEventLog_g_masks, QEL_EVENT_SUBMODULE_MASK_ACTIVE_GENERATOR);

static QELBool QELEventActiveGenerator_take(QELEventActiveGenerator *self)
{
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

static QELBool QELEventActiveGenerator_give(QELEventActiveGenerator *self)
{
    if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* One pass: gather the due events, fire them, put them back; false when the thread must end. */
static QELBool QELEventActiveGenerator_pass(QELEventActiveGenerator *self, REDAWorker *worker)
{
    static const QELNtpTime INFINITE_TIME = QEL_NTP_TIME_INFINITE_INITIALIZER;
    const char *name = REDAWorker_getName(worker);
    QELNtpTime passMinimum = INFINITE_TIME;
    QELNtpTime now;
    if (!self->clock->getTime(self->clock, &now)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_EVENT_LOG_GET_TIME_FAILURE);
        return QEL_FALSE;
    }

    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, QEL_EVENT_LOG_GATHERING_s, name);
    if (!QELEventActiveGenerator_take(self)) {
        return QEL_FALSE;
    }
    REDAInlineListNode *node = REDAInlineList_getFirst(&self->waitingList);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        QELEventGeneratorEvent *event = (QELEventGeneratorEvent *)node;
        if (QELEvent_compareTime(&event->time, &now) <= 0) {
            REDAInlineList_removeNodeEA(node);
            REDAInlineList_addNodeToFrontEA(&self->firingList, node);
        } else {
            const QELNtpTime wakeupTime = QELEventGenerator_wakeupTime(event);
            if (QELEvent_compareTime(&wakeupTime, &passMinimum) < 0) {
                passMinimum = wakeupTime;
            }
        }
        node = next;
    }
    self->nextWakeupTime = passMinimum;
    self->firing = 1;
    if (!QELEventActiveGenerator_give(self)) {
        return QEL_FALSE;
    }

    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, QEL_EVENT_LOG_FIRING_s, name);
    for (node = REDAInlineList_getFirst(&self->firingList); node != nullptr; node = REDAInlineListNode_getNext(node)) {
        QELEventGeneratorEvent *event = (QELEventGeneratorEvent *)node;
        QELNtpTime newTime = event->time;
        QELNtpTime newSnooze = event->snooze;
        const int32_t result = event->listener->onEvent(event->listener, &newTime, &newSnooze, &now, &event->time,
                                                        &event->snooze, event->storage, worker);
        if (result == 0) {
            QELEvent_store(&event->active, 0);
        } else if (QELEvent_load(&event->active) == 1) {
            QELEventGenerator_setEventTime(event, &newTime, &newSnooze);
            const QELNtpTime wakeupTime = QELEventGenerator_wakeupTime(event);
            if (QELEvent_compareTime(&wakeupTime, &passMinimum) < 0) {
                passMinimum = wakeupTime;
            }
        }
    }

    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, QEL_EVENT_LOG_RESCHEDULING_s, name);
    if (!QELEventActiveGenerator_take(self)) {
        return QEL_FALSE;
    }
    while ((node = REDAInlineList_getFirst(&self->firingList)) != nullptr) {
        QELEventGeneratorEvent *event = (QELEventGeneratorEvent *)node;
        REDAInlineList_removeNodeEA(node);
        if (QELEvent_load(&event->active) == 0) {
            QELEventGenerator_returnEvent(self->eventPool, event);
        } else {
            REDAInlineList_addNodeToFrontEA(&self->waitingList, node);
        }
    }
    QELNtpTime wakeup;
    if (QELEvent_compareTime(&passMinimum, &self->nextWakeupTime) < 0) {
        self->nextWakeupTime = passMinimum;
        wakeup = passMinimum;
    } else {
        wakeup = self->nextWakeupTime;
        if (QELEvent_compareTime(&wakeup, &now) < 0) {
            wakeup = now;
            self->nextWakeupTime = now;
        }
    }
    self->firing = 0;
    if (!QELEventActiveGenerator_give(self)) {
        return QEL_FALSE;
    }

    QELNtpTime duration = {0, 0};
    if (wakeup.sec == QEL_NTP_TIME_SEC_MAX) {
        duration = INFINITE_TIME; /* nothing is pending: sleep until woken */
    } else if (now.sec != QEL_NTP_TIME_SEC_MAX) {
        duration = QELEvent_subtractTime(&wakeup, &now);
    }
    if (duration.sec > 0 || (duration.sec == 0 && duration.frac > 0)) {
        char text[QEL_EVENT_DURATION_TEXT_SIZE];
        QELEvent_formatDuration(text, &duration);
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, QEL_EVENT_LOG_SLEEPING_ss, name, text);
        if (!self->timer->sleep(self->timer, &duration)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SLEEP_FAILURE_s, text);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

void *QELEventActiveGeneratorThread_loop(void *threadRecord)
{
    QELEventActiveGeneratorThread *thread = (QELEventActiveGeneratorThread *)threadRecord;
    QELEventActiveGenerator *self = thread->generator;
    REDAWorker *worker = thread->worker;
    /* Read before the stopped state lets the owner free the generator. */
    QELEventThreadListenerFunction onStopped = self->threadListener->onStopped;
    void *onStoppedParam = self->threadListener->onStoppedParam;

    QELEvent_store(&self->state, QEL_EVENT_ACTIVE_GENERATOR_STATE_RUNNING);
    if (QELOsapiSemaphore_give(self->startupSemaphore) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_GIVE_FAILURE);
    } else {
        ADVLOGLogger_setCurrentWorker(worker);
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_LOG_CREATED_s, REDAWorker_getName(worker));
        if (self->threadListener->onStarted != nullptr) {
            self->threadListener->onStarted(self, self->threadListener->onStartedParam, worker);
        }
        if (!self->timer->start(self->timer)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "start timer");
        } else {
            while (QELEvent_load(&self->state) == QEL_EVENT_ACTIVE_GENERATOR_STATE_RUNNING) {
                if (!QELEventActiveGenerator_pass(self, worker)) {
                    break;
                }
            }
        }
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_LOG_STOPPED_s, REDAWorker_getName(worker));
    QELEvent_store(&self->state, QEL_EVENT_ACTIVE_GENERATOR_STATE_STOPPED);
    if (onStopped != nullptr) {
        onStopped(self, onStoppedParam, worker);
    }
    return threadRecord;
}
