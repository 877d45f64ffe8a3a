#include "osapi/Semaphore.h"

#include <errno.h>
#include <pthread.h>
#include <time.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/OsapiTime.h"
#include "osapi/Utility.h"

#define QEL_OSAPI_ERROR_TEXT_SIZE 128
#define QEL_OSAPI_SEMAPHORE_COUNTING_MAXIMUM 0x7FFFFFFF

/* A counting semaphore with a ceiling, waited on against the monotonic clock. */
struct QELOsapiSemaphoreHandle {
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    int32_t count;
    int32_t maximum;
};

struct QELOsapiSemaphore {
    uint32_t kind;
    QELOsapiSemaphoreHandle *handle;  /* binary and counting kinds */
    pthread_mutex_t *criticalSection; /* mutex kind: recursive */
};

static void QELOsapiSemaphore_logOsFailure(const char *methodName, const char *operation, int error)
{
    char text[QEL_OSAPI_ERROR_TEXT_SIZE];
    QELLog_logWithName(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_SEMAPHORE, QEL_LOG_LEVEL_ERROR, methodName,
                       QEL_LOG_OS_FAILURE_sXs, operation, (unsigned int)error,
                       QELOsapiUtility_getErrorString(text, sizeof(text), error));
}

static pthread_mutex_t *QELOsapiSemaphore_newRecursiveMutex(const char *methodName)
{
    pthread_mutex_t *mutex = nullptr;
    if (QELOsapiHeap_allocateStructure(&mutex, pthread_mutex_t) == nullptr) {
        return nullptr;
    }
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    int error = pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (error != 0) {
        QELOsapiSemaphore_logOsFailure(methodName, "pthread_mutex_init", error);
        QELOsapiHeap_freeStructure(mutex);
        return nullptr;
    }
    return mutex;
}

static QELOsapiSemaphoreHandle *QELOsapiSemaphore_newHandle(int32_t initialCount, int32_t maximum)
{
    QELOsapiSemaphoreHandle *handle = nullptr;
    if (QELOsapiHeap_allocateStructure(&handle, struct QELOsapiSemaphoreHandle) == nullptr) {
        return nullptr;
    }
    int error = pthread_mutex_init(&handle->mutex, nullptr);
    if (error != 0) {
        QELOsapiSemaphore_logOsFailure("QELOsapiSemaphore_new", "handle", error);
        QELOsapiHeap_freeStructure(handle);
        return nullptr;
    }
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    error = pthread_cond_init(&handle->condition, &attributes);
    pthread_condattr_destroy(&attributes);
    if (error != 0) {
        QELOsapiSemaphore_logOsFailure("QELOsapiSemaphore_new", "handle", error);
        pthread_mutex_destroy(&handle->mutex);
        QELOsapiHeap_freeStructure(handle);
        return nullptr;
    }
    if (initialCount < 0) {
        initialCount = 0;
    }
    handle->count = initialCount > maximum ? maximum : initialCount;
    handle->maximum = maximum;
    return handle;
}

QELOsapiSemaphore *QELOsapiSemaphore_new(uint32_t kind, const QELOsapiSemaphoreProperty *property)
{
    if (kind != QEL_OSAPI_SEMAPHORE_KIND_BINARY && kind != QEL_OSAPI_SEMAPHORE_KIND_COUNTING &&
        kind != QEL_OSAPI_SEMAPHORE_KIND_MUTEX) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_SEMAPHORE, QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        return nullptr;
    }
    QELOsapiSemaphore *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELOsapiSemaphore) == nullptr) {
        return nullptr;
    }
    self->kind = kind;
    int32_t initialCount = property != nullptr ? property->initialCount : 0;
    switch (kind) {
    case QEL_OSAPI_SEMAPHORE_KIND_MUTEX:
        self->criticalSection = QELOsapiSemaphore_newRecursiveMutex(__func__);
        if (self->criticalSection == nullptr) {
            QELOsapiHeap_freeStructure(self);
            return nullptr;
        }
        break;
    case QEL_OSAPI_SEMAPHORE_KIND_BINARY:
        self->handle = QELOsapiSemaphore_newHandle(initialCount != 0 ? 1 : 0, 1);
        break;
    default:
        self->handle = QELOsapiSemaphore_newHandle(initialCount, QEL_OSAPI_SEMAPHORE_COUNTING_MAXIMUM);
        break;
    }
    if (kind != QEL_OSAPI_SEMAPHORE_KIND_MUTEX && self->handle == nullptr) {
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

void QELOsapiSemaphore_delete(QELOsapiSemaphore *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->kind == QEL_OSAPI_SEMAPHORE_KIND_MUTEX) {
        int error = pthread_mutex_destroy(self->criticalSection);
        if (error != 0) {
            /* Still held: freeing it would leave its holder with a dangling lock. */
            QELOsapiSemaphore_logOsFailure(__func__, "pthread_mutex_destroy", error);
            return;
        }
        QELOsapiHeap_freeStructure(self->criticalSection);
    } else if (self->handle != nullptr) {
        int error = pthread_cond_destroy(&self->handle->condition);
        if (error != 0) {
            QELOsapiSemaphore_logOsFailure(__func__, "pthread_cond_destroy", error);
            return;
        }
        pthread_mutex_destroy(&self->handle->mutex);
        QELOsapiHeap_freeStructure(self->handle);
    }
    QELOsapiHeap_freeStructure(self);
}

static void QELOsapiSemaphore_deadlineAfter(struct timespec *deadline, int64_t milliseconds)
{
    clock_gettime(CLOCK_MONOTONIC, deadline);
    deadline->tv_sec += (time_t)(milliseconds / 1000);
    deadline->tv_nsec += (long)(milliseconds % 1000) * 1000000L;
    if (deadline->tv_nsec >= 1000000000L) {
        deadline->tv_nsec -= 1000000000L;
        deadline->tv_sec += 1;
    }
}

uint32_t QELOsapiSemaphore_take(QELOsapiSemaphore *self, const QELNtpTime *timeout)
{
    if (self == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_SEMAPHORE, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_PRECONDITION_s, "self == NULL");
        return QEL_OSAPI_SEMAPHORE_STATUS_ERROR;
    }
    if (self->kind == QEL_OSAPI_SEMAPHORE_KIND_MUTEX) {
        int error = pthread_mutex_lock(self->criticalSection);
        if (error != 0) {
            QELOsapiSemaphore_logOsFailure(__func__, "pthread_mutex_lock", error);
            return QEL_OSAPI_SEMAPHORE_STATUS_ERROR;
        }
        return QEL_OSAPI_SEMAPHORE_STATUS_OK;
    }
    if (self->kind != QEL_OSAPI_SEMAPHORE_KIND_BINARY && self->kind != QEL_OSAPI_SEMAPHORE_KIND_COUNTING) {
        return QEL_OSAPI_SEMAPHORE_STATUS_ERROR;
    }
    bool forever = QELOsapiTime_isInfinite(timeout);
    struct timespec deadline = {0, 0};
    if (!forever) {
        /* Even a zero time-out waits one millisecond. */
        int64_t milliseconds = QELOsapiTime_toMilliseconds(timeout);
        QELOsapiSemaphore_deadlineAfter(&deadline, milliseconds <= 1 ? 1 : milliseconds);
    }
    QELOsapiSemaphoreHandle *handle = self->handle;
    uint32_t result = QEL_OSAPI_SEMAPHORE_STATUS_OK;
    pthread_mutex_lock(&handle->mutex);
    while (handle->count == 0) {
        int error = forever ? pthread_cond_wait(&handle->condition, &handle->mutex)
                            : pthread_cond_timedwait(&handle->condition, &handle->mutex, &deadline);
        if (error == ETIMEDOUT) {
            if (handle->count == 0) {
                result = QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT;
            }
            break;
        }
        if (error != 0) {
            QELOsapiSemaphore_logOsFailure(__func__, "pthread_cond_timedwait", error);
            result = QEL_OSAPI_SEMAPHORE_STATUS_ERROR;
            break;
        }
    }
    if (result == QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        --handle->count;
    }
    pthread_mutex_unlock(&handle->mutex);
    return result;
}

uint32_t QELOsapiSemaphore_give(QELOsapiSemaphore *self)
{
    if (self == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_SEMAPHORE, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_PRECONDITION_s, "self == NULL");
        return QEL_OSAPI_SEMAPHORE_STATUS_ERROR;
    }
    if (self->kind == QEL_OSAPI_SEMAPHORE_KIND_MUTEX) {
        int error = pthread_mutex_unlock(self->criticalSection);
        if (error != 0) {
            QELOsapiSemaphore_logOsFailure(__func__, "pthread_mutex_unlock", error);
            return QEL_OSAPI_SEMAPHORE_STATUS_ERROR;
        }
        return QEL_OSAPI_SEMAPHORE_STATUS_OK;
    }
    if (self->kind != QEL_OSAPI_SEMAPHORE_KIND_BINARY && self->kind != QEL_OSAPI_SEMAPHORE_KIND_COUNTING) {
        return QEL_OSAPI_SEMAPHORE_STATUS_ERROR;
    }
    QELOsapiSemaphoreHandle *handle = self->handle;
    pthread_mutex_lock(&handle->mutex);
    /* A semaphore already at its ceiling stays there: that is no failure. */
    if (handle->count < handle->maximum) {
        ++handle->count;
        pthread_cond_signal(&handle->condition);
    }
    pthread_mutex_unlock(&handle->mutex);
    return QEL_OSAPI_SEMAPHORE_STATUS_OK;
}
