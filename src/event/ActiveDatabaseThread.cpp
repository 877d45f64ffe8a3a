#include "advlog/AdvLogger.h"
#include "event/ActiveDatabase.h"
#include "event/EventLog.h"

QEL_LOG_SITE(QELEventLog_g_masks, QEL_EVENT_SUBMODULE_MASK_ACTIVE_DATABASE);

void *QELEventActiveDatabaseThread_loop(void *threadRecord)
{
    QELEventActiveDatabaseThread *thread = (QELEventActiveDatabaseThread *)threadRecord;
    QELEventActiveDatabase *self = thread->activeDatabase;
    REDAWorker *worker = thread->worker;
    QELEventActiveDatabaseListener *listener = self->listener;
    const char *name = REDAWorker_getName(worker);
    char text[QEL_EVENT_DURATION_TEXT_SIZE];

    ADVLOGLogger_setCurrentWorker(worker);
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_LOG_CREATED_s, name);
    if (!self->timer->start(self->timer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "start timer");
    } else {
        QELEvent_store(&self->state, QEL_EVENT_ACTIVE_DATABASE_STATE_RUNNING);
        if (listener->onStarted != nullptr) {
            listener->onStarted(self, listener->onStartedParam, worker);
        }
        QELBool empty = QEL_FALSE;
        for (;;) {
            if (empty && QELEvent_load(&self->state) != QEL_EVENT_ACTIVE_DATABASE_STATE_RUNNING) {
                break;
            }
            const QELNtpTime period = self->cleanupPeriod;
            QELEvent_formatDuration(text, &period);
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, QEL_EVENT_LOG_SLEEPING_ss, name, text);
            if (!self->timer->sleep(self->timer, &period)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SLEEP_FAILURE_s, text);
                break;
            }
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, QEL_EVENT_LOG_COLLECTING_GARBAGE_s, name);
            if (listener->beforeCleanup != nullptr) {
                listener->beforeCleanup(listener, worker);
            }
            if (!REDADatabase_cleanup(self->database, &empty, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "cleanup");
                break;
            }
        }
    }

    const QELBool entered = REDAWorker_enterExclusiveArea(worker, nullptr, self->exclusiveArea);
    if (!entered) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_EVENT_LOG_WORKER_EA_FAILURE_s, name);
    }
    if (listener->onStopped != nullptr) {
        listener->onStopped(self, listener->onStoppedParam, worker);
    }
    QELEvent_store(&self->state, QEL_EVENT_ACTIVE_DATABASE_STATE_STOPPED);
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_LOG_STOPPED_s, name);
    if (entered && !REDAWorker_leaveExclusiveArea(worker, nullptr, self->exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_EVENT_LOG_WORKER_EA_FAILURE_s, name);
    }
    QELEvent_store(&thread->finished, 1);
    return threadRecord;
}
