#include <stdio.h>
#include <string.h>

#include "pres/psservice/EventThread.h"
#include "pres/psservice/PsServiceI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

void PRESEventThread_formatName(char *name, int32_t kind, int32_t domainId, int32_t participantId,
                                QELBool hasParticipantIndex, uint32_t groupObjectId)
{
    const char *prefix = kind == PRES_EVENT_THREAD_KIND_BATCH ? "qBat" : "qTqd";
    if (hasParticipantIndex) {
        snprintf(name, PRES_EVENT_THREAD_NAME_MAX, "%s%03dp%di%u", prefix, domainId, participantId, groupObjectId);
    } else {
        snprintf(name, PRES_EVENT_THREAD_NAME_MAX, "%s%03d%xi%u", prefix, domainId, (unsigned int)participantId,
                 groupObjectId);
    }
}

void PRESEventThread_onStoppedEvent(QELEventActiveGenerator *, void *thread, REDAWorker *)
{
    PRESEventThread *self = (PRESEventThread *)thread;
    if (QELOsapiSemaphore_give(self->stopSemaphore) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GIVE_SEMAPHORE);
    }
}

QELBool PRESEventThread_initialize(PRESEventThread *self, const char *name,
                                   const QELEventActiveGeneratorProperty *property,
                                   QELOsapiThreadFactory *threadFactory, REDAWorkerFactory *workerFactory,
                                   QELClock *clock, QELEventListenerOnEventFunction handler, int32_t value,
                                   REDAWorker *worker)
{
    if (self->generator != nullptr) {
        return QEL_TRUE;
    }
    self->timer = QELEventSmartTimer_new();
    if (self->timer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "timer");
        return QEL_FALSE;
    }
    self->stopSemaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    if (self->stopSemaphore == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "binary semaphore");
        PRESEventThread_finalize(self, worker);
        return QEL_FALSE;
    }
    self->stopListener.onStopped = PRESEventThread_onStoppedEvent;
    self->stopListener.onStoppedParam = self;
    self->stopListener.onStarted = nullptr;
    self->stopListener.onStartedParam = nullptr;
    self->handler.onEvent = handler;
    self->generator = QELEventActiveGenerator_new(name, workerFactory, clock, &self->timer->parent, &self->stopListener,
                                                  property, threadFactory, worker);
    if (self->generator == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "event generator");
        PRESEventThread_finalize(self, worker);
        return QEL_FALSE;
    }
    self->useCount = 1;
    self->value = value;
    return QEL_TRUE;
}

QELBool PRESEventThread_shutdown(PRESEventThread *self, REDAWorker *worker)
{
    if (self->generator != nullptr && !QELEventActiveGenerator_shutdown(self->generator, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_DELETE_s, "event generator");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESEventThread_waitForShutdown(PRESEventThread *self, const QELNtpTime *timeout)
{
    if (self->generator == nullptr || self->stopSemaphore == nullptr || timeout == nullptr) {
        return QEL_TRUE;
    }
    const uint32_t result = QELOsapiSemaphore_take(self->stopSemaphore, timeout);
    if (result == QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        return QEL_TRUE;
    }
    if (result == QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "wait for shutdown timed out");
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TAKE_SEMAPHORE);
    }
    return QEL_FALSE;
}

QELBool PRESEventThread_finalize(PRESEventThread *self, REDAWorker *worker)
{
    if (self->generator != nullptr) {
        QELEventActiveGenerator_delete(self->generator, worker);
        self->generator = nullptr;
    }
    if (self->timer != nullptr) {
        QELEventSmartTimer_delete(self->timer);
        self->timer = nullptr;
    }
    if (self->stopSemaphore != nullptr) {
        QELOsapiSemaphore_delete(self->stopSemaphore);
        self->stopSemaphore = nullptr;
    }
    self->useCount = 0;
    return QEL_TRUE;
}
