#include <errno.h>
#include <time.h>
#include <unistd.h>

#include "osapi/SharedMemoryI.h"

QEL_LOG_SITE(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_SHARED_MEMORY);

struct QELOsapiSharedMemorySemMutexKindRow {
    int32_t kind;
    const char *createName;
    const char *attachName;
    const char *takeName;
    const char *detachName;
    const char *deleteName;
};

static const QELOsapiSharedMemorySemMutexKindRow QELOsapiSharedMemorySemMutex_g_kinds[] = {
    {QEL_OSAPI_SHARED_MEMORY_KIND_SEMAPHORE, "QELOsapiSharedMemorySemaphore_create",
     "QELOsapiSharedMemorySemaphore_attach", "QELOsapiSharedMemorySemaphore_take",
     "QELOsapiSharedMemorySemaphore_detach", "QELOsapiSharedMemorySemaphore_delete"},
    {QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE, "QELOsapiSharedMemoryBinarySemaphore_create",
     "QELOsapiSharedMemoryBinarySemaphore_attach", "QELOsapiSharedMemoryBinarySemaphore_take",
     "QELOsapiSharedMemoryBinarySemaphore_detach", "QELOsapiSharedMemoryBinarySemaphore_delete"},
    {QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX, "QELOsapiSharedMemoryMutex_create", "QELOsapiSharedMemoryMutex_attach",
     "QELOsapiSharedMemoryMutex_lock", "QELOsapiSharedMemoryMutex_detach", "QELOsapiSharedMemoryMutex_delete"},
};

static const QELOsapiSharedMemorySemMutexKindRow *QELOsapiSharedMemorySemMutex_findKind(int32_t kind)
{
    for (const QELOsapiSharedMemorySemMutexKindRow &row : QELOsapiSharedMemorySemMutex_g_kinds) {
        if (row.kind == kind) {
            return &row;
        }
    }
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "QELOsapiSharedMemorySemMutex", QEL_LOG_PRECONDITION_s, "unknown kind");
    return nullptr;
}

/*
 * A create or attach that could not open the object: the expected error (the
 * key taken, or missing) has a status of its own; any other is logged as a
 * system error.
 */
static QELBool QELOsapiSharedMemorySemMutex_openFailed(uint32_t *status, int error, int expectedError,
                                                       uint32_t expectedStatus, const char *method,
                                                       const char *failed)
{
    if (error == expectedError) {
        QELOsapiSharedMemory_setStatus(status, expectedStatus);
    } else {
        QELOsapiSharedMemory_logOsFailure(method, failed, error);
        QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_SYSTEM_ERROR);
    }
    return QEL_FALSE;
}

/* Keeps the opened object in the record and reports how it was had. */
static QELBool QELOsapiSharedMemorySemMutex_keep(QELOsapiSharedMemorySemMutex *record, int fd, uint32_t key,
                                                 int32_t kind, void *mapped, const char *method,
                                                 const QELLogMessage &message, uint32_t *status, uint32_t had)
{
    record->handle = fd;
    record->key = (int32_t)key;
    record->kind = kind;
    record->object = mapped;
    QEL_LOG_NAMED(QEL_LOG_LEVEL_LOCAL, method, message, key);
    QELOsapiSharedMemory_setStatus(status, had);
    return QEL_TRUE;
}

static bool QELOsapiSharedMemorySemMutex_initRobustMutex(pthread_mutex_t *mutex, bool recursive)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    if (recursive) {
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    }
    int error = pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    return error == 0;
}

static QELBool QELOsapiSharedMemorySemMutex_initializeShared(void *mapped, void *parameter)
{
    QELOsapiSharedMemorySemMutexShared *shared = (QELOsapiSharedMemorySemMutexShared *)mapped;
    int32_t kind = *(const int32_t *)parameter;
    shared->kind = kind;
    if (!QELOsapiSharedMemorySemMutex_initRobustMutex(&shared->guard, false)) {
        return QEL_FALSE;
    }
    if (kind == QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX) {
        if (!QELOsapiSharedMemorySemMutex_initRobustMutex(&shared->mutex, true)) {
            return QEL_FALSE;
        }
    } else if (sem_init(&shared->semaphore, 1, 0) != 0) {
        return QEL_FALSE;
    }
    shared->magic = QEL_OSAPI_SHARED_MEMORY_SEM_MUTEX_MAGIC;
    return QEL_TRUE;
}

static bool QELOsapiSharedMemorySemMutex_check(QELOsapiSharedMemorySemMutex *record, int32_t kind)
{
    return record != nullptr && record->object != nullptr && record->kind == kind;
}

QELBool QELOsapiSharedMemorySemMutex_create(QELOsapiSharedMemorySemMutex *record, uint32_t *status, uint32_t key,
                                            int32_t kind)
{
    QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_FAILED);
    const QELOsapiSharedMemorySemMutexKindRow *row = QELOsapiSharedMemorySemMutex_findKind(kind);
    QELOsapiSharedMemorySecurityAttributes security;
    if (record == nullptr || row == nullptr || !QELOsapiSharedMemory_setSecurity(&security)) {
        return QEL_FALSE;
    }
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_semMutexName(name, sizeof(name), kind, key);
    void *mapped = nullptr;
    int error = 0;
    const char *failed = "";
    int fd = QELOsapiSharedMemory_createObject(name, sizeof(QELOsapiSharedMemorySemMutexShared),
                                               QELOsapiSharedMemorySemMutex_initializeShared, &kind, &mapped, &error,
                                               &failed);
    if (fd < 0) {
        return QELOsapiSharedMemorySemMutex_openFailed(status, error, EEXIST, QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE,
                                                       row->createName, failed);
    }
    return QELOsapiSharedMemorySemMutex_keep(record, fd, key, kind, mapped, row->createName,
                                             QEL_OSAPI_LOG_SHM_CREATED_X, status, QEL_OSAPI_SHARED_MEMORY_CREATED);
}

QELBool QELOsapiSharedMemorySemMutex_attach(QELOsapiSharedMemorySemMutex *record, uint32_t *status, uint32_t key,
                                            int32_t kind)
{
    QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_FAILED);
    const QELOsapiSharedMemorySemMutexKindRow *row = QELOsapiSharedMemorySemMutex_findKind(kind);
    if (record == nullptr || row == nullptr) {
        return QEL_FALSE;
    }
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_semMutexName(name, sizeof(name), kind, key);
    void *mapped = nullptr;
    size_t mappedSize = 0;
    int error = 0;
    const char *failed = "";
    int fd = QELOsapiSharedMemory_openObject(name, sizeof(QELOsapiSharedMemorySemMutexShared), &mapped, &mappedSize,
                                             &error, &failed);
    if (fd < 0) {
        /*
         * Another user's record holds the name (its owner is not ours, or its mode shuts us out): the key is in
         * use, as with another user's segment, not a failure of the system's shared memory as a whole.
         */
        if (error == EPERM || error == EACCES) {
            QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE);
            QEL_LOG_NAMED(QEL_LOG_LEVEL_LOCAL, row->attachName, QEL_OSAPI_LOG_SHM_KEY_IN_USE_X, key);
            return QEL_FALSE;
        }
        return QELOsapiSharedMemorySemMutex_openFailed(status, error, ENOENT,
                                                       QEL_OSAPI_SHARED_MEMORY_KEY_DOES_NOT_EXIST, row->attachName,
                                                       failed);
    }
    /* Another process made the record: it is used only when it says it is whole and of this kind. */
    const QELOsapiSharedMemorySemMutexShared *shared = (const QELOsapiSharedMemorySemMutexShared *)mapped;
    if (mappedSize != sizeof(QELOsapiSharedMemorySemMutexShared) ||
        __atomic_load_n(&shared->magic, __ATOMIC_ACQUIRE) != QEL_OSAPI_SHARED_MEMORY_SEM_MUTEX_MAGIC ||
        shared->kind != kind) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, row->attachName, QEL_LOG_INVALID_s, "shared semaphore record");
        int closeError = 0;
        QELOsapiSharedMemory_closeObject(name, fd, mapped, mappedSize, &closeError);
        return QEL_FALSE;
    }
    return QELOsapiSharedMemorySemMutex_keep(record, fd, key, kind, mapped, row->attachName,
                                             QEL_OSAPI_LOG_SHM_ATTACHED_X, status, QEL_OSAPI_SHARED_MEMORY_ATTACHED);
}

QELBool QELOsapiSharedMemorySemMutex_createOrAttach(QELOsapiSharedMemorySemMutex *record, uint32_t *status,
                                                    uint32_t key, int32_t kind)
{
    /* An attach that finds the name gone met its last user's close: the name is free to make again. */
    uint32_t outcome = QEL_OSAPI_SHARED_MEMORY_FAILED;
    for (int round = 0; round < QEL_OSAPI_SHARED_MEMORY_OPEN_ROUNDS; ++round) {
        if (QELOsapiSharedMemorySemMutex_create(record, &outcome, key, kind)) {
            break;
        }
        if (outcome != QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE ||
            QELOsapiSharedMemorySemMutex_attach(record, &outcome, key, kind) ||
            outcome != QEL_OSAPI_SHARED_MEMORY_KEY_DOES_NOT_EXIST) {
            break;
        }
    }
    QELOsapiSharedMemory_setStatus(status, outcome);
    return outcome == QEL_OSAPI_SHARED_MEMORY_CREATED || outcome == QEL_OSAPI_SHARED_MEMORY_ATTACHED ? QEL_TRUE
                                                                                                     : QEL_FALSE;
}

/* Locks a robust mutex; one left by a dead holder is taken and made consistent. */
static int QELOsapiSharedMemorySemMutex_lockRobust(pthread_mutex_t *mutex)
{
    int error = pthread_mutex_lock(mutex);
    if (error == EOWNERDEAD) {
        pthread_mutex_consistent(mutex);
        error = 0;
    }
    return error;
}

QELBool QELOsapiSharedMemorySemMutex_take(QELOsapiSharedMemorySemMutex *record, uint32_t *status, int32_t kind)
{
    QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_FAILED);
    const QELOsapiSharedMemorySemMutexKindRow *row = QELOsapiSharedMemorySemMutex_findKind(kind);
    if (row == nullptr || !QELOsapiSharedMemorySemMutex_check(record, kind)) {
        return QEL_FALSE;
    }
    QELOsapiSharedMemorySemMutexShared *shared = (QELOsapiSharedMemorySemMutexShared *)record->object;
    int error = 0;
    const char *function;
    if (kind == QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX) {
        function = "pthread_mutex_lock";
        error = QELOsapiSharedMemorySemMutex_lockRobust(&shared->mutex);
    } else {
        function = "sem_wait";
        while (sem_wait(&shared->semaphore) != 0) {
            if (errno != EINTR) {
                error = errno;
                break;
            }
        }
    }
    if (error != 0) {
        QELOsapiSharedMemory_logOsFailure(row->takeName, function, error);
        QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_SYSTEM_ERROR);
        return QEL_FALSE;
    }
    QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_TAKEN_OR_GIVEN);
    return QEL_TRUE;
}

QELBool QELOsapiSharedMemorySemMutex_takeWithin(QELOsapiSharedMemorySemMutex *record, uint32_t *status, int32_t kind,
                                                int64_t microseconds)
{
    QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_FAILED);
    const QELOsapiSharedMemorySemMutexKindRow *row = QELOsapiSharedMemorySemMutex_findKind(kind);
    if (row == nullptr || kind == QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX ||
        !QELOsapiSharedMemorySemMutex_check(record, kind)) {
        return QEL_FALSE;
    }
    QELOsapiSharedMemorySemMutexShared *shared = (QELOsapiSharedMemorySemMutexShared *)record->object;
    struct timespec deadline = {0, 0};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const int64_t wait = microseconds < 0 ? 0 : microseconds;
    deadline.tv_sec += (time_t)(wait / 1000000);
    deadline.tv_nsec += (long)(wait % 1000000) * 1000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        deadline.tv_sec += 1;
    }
    while (sem_clockwait(&shared->semaphore, CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno == ETIMEDOUT) {
            QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_TIMED_OUT);
            return QEL_FALSE;
        }
        if (errno != EINTR) {
            QELOsapiSharedMemory_logOsFailure(row->takeName, "sem_clockwait", errno);
            QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_SYSTEM_ERROR);
            return QEL_FALSE;
        }
    }
    QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_TAKEN_OR_GIVEN);
    return QEL_TRUE;
}

QELBool QELOsapiSharedMemorySemMutex_give(QELOsapiSharedMemorySemMutex *record, uint32_t *status, int32_t kind)
{
    QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_FAILED);
    if (!QELOsapiSharedMemorySemMutex_check(record, kind)) {
        return QEL_FALSE;
    }
    QELOsapiSharedMemorySemMutexShared *shared = (QELOsapiSharedMemorySemMutexShared *)record->object;
    bool given = false;
    if (kind == QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX) {
        given = pthread_mutex_unlock(&shared->mutex) == 0;
    } else if (kind == QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE) {
        /* A give beyond the maximum of one succeeds without counting. */
        if (QELOsapiSharedMemorySemMutex_lockRobust(&shared->guard) == 0) {
            int value = 0;
            given = sem_getvalue(&shared->semaphore, &value) == 0 && (value > 0 || sem_post(&shared->semaphore) == 0);
            pthread_mutex_unlock(&shared->guard);
        }
    } else {
        given = sem_post(&shared->semaphore) == 0 || errno == EOVERFLOW;
    }
    if (!given) {
        return QEL_FALSE;
    }
    QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_TAKEN_OR_GIVEN);
    return QEL_TRUE;
}

static QELBool QELOsapiSharedMemorySemMutex_close(QELOsapiSharedMemorySemMutex *record, int32_t kind, bool deleting)
{
    const QELOsapiSharedMemorySemMutexKindRow *row = QELOsapiSharedMemorySemMutex_findKind(kind);
    if (row == nullptr || !QELOsapiSharedMemorySemMutex_check(record, kind)) {
        return QEL_FALSE;
    }
    const char *method = deleting ? row->deleteName : row->detachName;
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_semMutexName(name, sizeof(name), kind, (uint32_t)record->key);
    int closeError = 0;
    QELOsapiSharedMemory_closeObject(name, record->handle, record->object,
                                     sizeof(QELOsapiSharedMemorySemMutexShared), &closeError);
    record->object = nullptr;
    record->handle = -1;
    if (closeError != 0) {
        QELOsapiSharedMemory_logOsFailure(method, "close", closeError);
        return QEL_FALSE;
    }
    QEL_LOG_NAMED(QEL_LOG_LEVEL_LOCAL, method, deleting ? QEL_OSAPI_LOG_SHM_DELETED_X : QEL_OSAPI_LOG_SHM_DETACHED_X,
                  (uint32_t)record->key);
    return QEL_TRUE;
}

QELBool QELOsapiSharedMemorySemMutex_detach(QELOsapiSharedMemorySemMutex *record, int32_t kind)
{
    return QELOsapiSharedMemorySemMutex_close(record, kind, false);
}

QELBool QELOsapiSharedMemorySemMutex_delete(QELOsapiSharedMemorySemMutex *record, int32_t kind)
{
    return QELOsapiSharedMemorySemMutex_close(record, kind, true);
}
