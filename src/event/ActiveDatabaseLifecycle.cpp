#include <string.h>

#include "event/ActiveDatabase.h"
#include "event/EventLog.h"
#include "event/ThreadName.h"
#include "event/ThreadResources.h"
#include "osapi/Thread.h"

QEL_LOG_SITE(QELEventLog_g_masks, QEL_EVENT_SUBMODULE_MASK_ACTIVE_DATABASE);

/* How long delete waits for the thread: 50 looks 100 ms apart, then 100 ms more. */
#define QEL_EVENT_ACTIVE_DATABASE_DELETE_LOOKS 50
static const QELNtpTime QEL_EVENT_ACTIVE_DATABASE_DELETE_PAUSE = {0, 0x19998400u};

QELEventActiveDatabase *QELEventActiveDatabase_new(REDAWorkerFactory *workerFactory, REDAExclusiveArea *exclusiveArea,
                                                   QELEventTimer *timer, QELEventActiveDatabaseListener *listener,
                                                   const QELEventActiveDatabaseProperty *property,
                                                   QELOsapiThreadFactory *threadFactory, REDAWorker *worker)
{
    static const QELEventActiveDatabaseProperty DEFAULT_PROPERTY = QEL_EVENT_ACTIVE_DATABASE_PROPERTY_DEFAULT;
    if (workerFactory == nullptr || exclusiveArea == nullptr || listener == nullptr || timer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        return nullptr;
    }
    QELEventActiveDatabase *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELEventActiveDatabase) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(QELEventActiveDatabase));
        return nullptr;
    }
    self->listener = listener;
    self->workerFactory = workerFactory;
    self->exclusiveArea = exclusiveArea;
    self->timer = timer;
    char name[QEL_EVENT_THREAD_NAME_SIZE] = "";
    const QELEventActiveDatabaseProperty *used = (property != nullptr) ? property : &DEFAULT_PROPERTY;

    self->threadFactory = QELEvent_takeThreadFactory(threadFactory, &self->ownsThreadFactory);
    if (self->threadFactory == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "thread factory");
        goto failed;
    }
    self->threadPriority = used->threadPriority;
    self->threadStackSize = used->threadStackSize;
    self->threadOptions = used->threadOptions;
    self->threadCpuBitmap = used->threadCpuBitmap;
    self->cleanupPeriod = used->cleanupPeriod;

    self->database = REDADatabase_new(workerFactory, exclusiveArea, &used->database, worker);
    if (self->database == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "parent");
        goto failed;
    }
    if (QELOsapiHeap_allocateStructure(&self->thread, struct QELEventActiveDatabaseThread) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(QELEventActiveDatabaseThread));
        goto failed;
    }
    self->thread->activeDatabase = self;
    QELEvent_formatThreadName(name, sizeof(name), "qDtb", used->domainId, used->participantId,
                              used->participantIdForm == 1, -1);
    self->thread->worker = REDAWorkerFactory_createWorker(workerFactory, name);
    if (self->thread->worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, name);
        self->thread->finished = 1;
        goto failed;
    }
    self->state = QEL_EVENT_ACTIVE_DATABASE_STATE_CREATED;
    self->thread->finished = 0;
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_EVENT_LOG_DATABASE_THREAD_STARTING_sdd, name, (int)self->threadPriority,
            (int)self->threadStackSize);
    self->thread->thread = QELOsapiThreadFactory_createThread(
        self->threadFactory, name, self->threadPriority, self->threadOptions, self->threadStackSize,
        &self->threadCpuBitmap, QELEventActiveDatabaseThread_loop, self->thread);
    if (self->thread->thread == nullptr) {
        QELEvent_store(&self->thread->finished, 1);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, name);
        goto failed;
    }
    return self;

failed:
    if (self->thread != nullptr && self->thread->thread == nullptr) {
        QELEvent_store(&self->thread->finished, 1);
    }
    QELEvent_store(&self->state, QEL_EVENT_ACTIVE_DATABASE_STATE_STOPPED);
    QELEventActiveDatabase_delete(self, worker);
    return nullptr;
}

QELBool QELEventActiveDatabase_shutdown(QELEventActiveDatabase *self, REDAWorker *worker)
{
    if (self == nullptr || QELEvent_load(&self->state) != QEL_EVENT_ACTIVE_DATABASE_STATE_RUNNING) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_EVENT_LOG_SHUTTING_DOWN_s, worker != nullptr ? REDAWorker_getName(worker) : "");
    QELEvent_store(&self->state, QEL_EVENT_ACTIVE_DATABASE_STATE_SHUTTING_DOWN);
    if (!self->timer->wakeup(self->timer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "wake up for garbage collection");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELEventActiveDatabase_delete(QELEventActiveDatabase *self, REDAWorker *worker)
{
    if (self == nullptr) {
        return QEL_TRUE;
    }
    const char *workerName = (worker != nullptr) ? REDAWorker_getName(worker) : "";
    if (self->exclusiveArea != nullptr) {
        if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->exclusiveArea)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_EVENT_LOG_WORKER_EA_FAILURE_s, workerName);
            return QEL_FALSE;
        }
        const int32_t state = QELEvent_load(&self->state);
        const QELBool busy = (state == QEL_EVENT_ACTIVE_DATABASE_STATE_RUNNING ||
                              state == QEL_EVENT_ACTIVE_DATABASE_STATE_SHUTTING_DOWN);
        if (busy) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        }
        if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->exclusiveArea)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_EVENT_LOG_WORKER_EA_FAILURE_s, workerName);
            return QEL_FALSE;
        }
        if (busy) {
            return QEL_FALSE;
        }
    }
    if (self->thread != nullptr) {
        for (int i = 0; i < QEL_EVENT_ACTIVE_DATABASE_DELETE_LOOKS && !QELEvent_load(&self->thread->finished); ++i) {
            QELOsapiThread_sleep(&QEL_EVENT_ACTIVE_DATABASE_DELETE_PAUSE);
        }
        QELOsapiThread_sleep(&QEL_EVENT_ACTIVE_DATABASE_DELETE_PAUSE);
        if (!QELEvent_load(&self->thread->finished)) {
            /* The thread still runs: its worker and record must outlive it. */
            return QEL_FALSE;
        }
        QELEvent_releaseThread(self->workerFactory, self->threadFactory, &self->thread->worker,
                               &self->thread->thread);
        QELOsapiHeap_freeStructure(self->thread);
        self->thread = nullptr;
    }
    QELEvent_releaseThreadFactory(&self->threadFactory, &self->ownsThreadFactory);
    if (self->database != nullptr) {
        if (!REDADatabase_delete(self->database, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "parent");
            return QEL_FALSE;
        }
        self->database = nullptr;
    }
    QELOsapiHeap_freeStructure(self);
    return QEL_TRUE;
}

void QELEventActiveDatabase_getProperty(const QELEventActiveDatabase *self, QELEventActiveDatabaseProperty *property,
                                        REDAWorker *)
{
    REDADatabase_getProperty(self->database, &property->database);
    property->threadPriority = self->threadPriority;
    property->threadStackSize = self->threadStackSize;
    property->threadOptions = self->threadOptions;
    property->threadCpuBitmap = self->threadCpuBitmap;
    property->cleanupPeriod = self->cleanupPeriod;
}
