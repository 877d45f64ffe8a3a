#include <string.h>

#include "event/ActiveGenerator.h"
#include "event/EventLog.h"
#include "event/ThreadName.h"
#include "event/ThreadResources.h"

QEL_LOG_SITE(QELEventLog_g_masks, QEL_EVENT_SUBMODULE_MASK_ACTIVE_GENERATOR);

/* Releases what creation made; only called while no event thread runs. */
static void QELEventActiveGenerator_release(QELEventActiveGenerator *self)
{
    if (self->thread != nullptr) {
        QELEvent_releaseThread(self->workerFactory, self->threadFactory, &self->thread->worker,
                               &self->thread->thread);
        QELOsapiHeap_freeStructure(self->thread);
        self->thread = nullptr;
    }
    QELEvent_releaseThreadFactory(&self->threadFactory, &self->ownsThreadFactory);
    if (self->mutex != nullptr) {
        QELOsapiSemaphore_delete(self->mutex);
    }
    QELEventGenerator_deleteEventPool(self->eventPool, &self->waitingList, &self->firingList);
    if (self->startupSemaphore != nullptr) {
        QELOsapiSemaphore_delete(self->startupSemaphore);
    }
    QELOsapiHeap_freeStructure(self);
}

QELEventActiveGenerator *QELEventActiveGenerator_new(const char *name, REDAWorkerFactory *workerFactory,
                                                     QELClock *clock, QELEventTimer *timer,
                                                     QELEventThreadListener *threadListener,
                                                     const QELEventActiveGeneratorProperty *property,
                                                     QELOsapiThreadFactory *threadFactory, REDAWorker *)
{
    static const QELEventActiveGeneratorProperty DEFAULT_PROPERTY = QEL_EVENT_ACTIVE_GENERATOR_PROPERTY_DEFAULT;
    if (workerFactory == nullptr || clock == nullptr || timer == nullptr || threadListener == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        return nullptr;
    }
    QELEventActiveGenerator *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELEventActiveGenerator) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(QELEventActiveGenerator));
        return nullptr;
    }
    char threadName[QEL_EVENT_ACTIVE_GENERATOR_NAME_MAX + 1] = "";
    self->workerFactory = workerFactory;
    self->threadListener = threadListener;
    self->threadFactory = QELEvent_takeThreadFactory(threadFactory, &self->ownsThreadFactory);
    if (self->threadFactory == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "thread factory");
        goto failed;
    }
    self->property = (property != nullptr) ? *property : DEFAULT_PROPERTY;
    self->eventPool = QELEventGenerator_newEventPool(&self->property.eventPoolGrowth);
    if (self->eventPool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "fast buffer pool");
        goto failed;
    }
    REDAInlineList_init(&self->waitingList);
    REDAInlineList_init(&self->firingList);
    self->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->mutex == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "mutex");
        goto failed;
    }
    self->nextWakeupTime.sec = 0;
    self->nextWakeupTime.frac = 0;
    self->firing = 0;
    self->clock = clock;
    self->timer = timer;
    self->startupSemaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    if (self->startupSemaphore == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "synchronization semaphore");
        goto failed;
    }
    if (QELOsapiHeap_allocateStructure(&self->thread, struct QELEventActiveGeneratorThread) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(QELEventActiveGeneratorThread));
        goto failed;
    }
    self->thread->generator = self;
    if (name != nullptr) {
        if (strlen(name) > QEL_EVENT_ACTIVE_GENERATOR_NAME_MAX) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "active generator name too long");
            goto failed;
        }
        strcpy(threadName, name);
    } else {
        QELEvent_formatThreadName(threadName, QEL_EVENT_THREAD_NAME_SIZE, "qEvt", self->property.domainId,
                                  self->property.participantId, self->property.participantIdForm == 1, -1);
    }
    self->thread->worker = REDAWorkerFactory_createWorker(workerFactory, threadName);
    if (self->thread->worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, threadName);
        goto failed;
    }
    self->state = QEL_EVENT_ACTIVE_GENERATOR_STATE_CREATED;
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_EVENT_LOG_EVENT_THREAD_STARTING_sdd, threadName,
            (int)self->property.threadPriority, (int)self->property.threadStackSize);
    self->thread->thread = QELOsapiThreadFactory_createThread(
        self->threadFactory, threadName, self->property.threadPriority, self->property.threadOptions,
        self->property.threadStackSize, &self->property.threadCpuBitmap, QELEventActiveGeneratorThread_loop,
        self->thread);
    if (self->thread->thread == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, threadName);
        goto failed;
    }
    if (QELOsapiSemaphore_take(self->startupSemaphore, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        /* The thread may be running and uses the generator: nothing is released. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_TAKE_FAILURE);
        QELEvent_store(&self->state, QEL_EVENT_ACTIVE_GENERATOR_STATE_STOPPED);
        return nullptr;
    }
    self->parent.postEvent = QELEventActiveGenerator_postEvent;
    return self;

failed:
    self->state = QEL_EVENT_ACTIVE_GENERATOR_STATE_STOPPED;
    QELEventActiveGenerator_release(self);
    return nullptr;
}

QELBool QELEventActiveGenerator_shutdown(QELEventActiveGenerator *self, REDAWorker *worker)
{
    const int32_t state = (self != nullptr) ? QELEvent_load(&self->state) : -1;
    if (state == QEL_EVENT_ACTIVE_GENERATOR_STATE_STOPPED) {
        return QEL_TRUE;
    }
    if (state != QEL_EVENT_ACTIVE_GENERATOR_STATE_RUNNING) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    if (worker != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_EVENT_LOG_SHUTTING_DOWN_s, REDAWorker_getName(worker));
    }
    QELEvent_store(&self->state, QEL_EVENT_ACTIVE_GENERATOR_STATE_SHUTTING_DOWN);
    if (!self->timer->wakeup(self->timer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "wakeup");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void QELEventActiveGenerator_delete(QELEventActiveGenerator *self, REDAWorker *)
{
    if (self == nullptr) {
        return;
    }
    const int32_t state = QELEvent_load(&self->state);
    if (state == QEL_EVENT_ACTIVE_GENERATOR_STATE_RUNNING || state == QEL_EVENT_ACTIVE_GENERATOR_STATE_SHUTTING_DOWN) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        return;
    }
    QELEventActiveGenerator_release(self);
}
