#include "osapi/Semaphore.h"

#include <errno.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/OsapiTime.h"
#include "osapi/Utility.h"

#define QEL_OSAPI_ERROR_TEXT_SIZE 128
#define QEL_OSAPI_SEMAPHORE_COUNTING_MAXIMUM 0x7FFFFFFF

/*
 * A counting semaphore with a ceiling, waited on against the monotonic clock. One word holds the count (low half,
 * the futex) and the number of threads waiting (high half): a give learns in the same atomic step whether anyone
 * needs waking, and never touches the semaphore after that step but for the wake itself, which the kernel makes
 * harmless once the semaphore is gone. A give to nobody is one atomic operation; a take of a given one another.
 */
struct QELOsapiSemaphoreHandle {
    uint64_t word;
    int32_t maximum;
};

static const uint64_t QEL_OSAPI_SEMAPHORE_ONE_WAITER = (uint64_t)1 << 32;

static uint32_t QELOsapiSemaphore_countOf(uint64_t word)
{
    return (uint32_t)word;
}

/* Takes one of the count seen in *word (refreshed on a lost race), with the given waiters' share; false at 0. */
static bool QELOsapiSemaphore_takeOne(QELOsapiSemaphoreHandle *handle, uint64_t *word, uint64_t waiters)
{
    while (QELOsapiSemaphore_countOf(*word) > 0) {
        if (__atomic_compare_exchange_n(&handle->word, word, *word - 1 - waiters, true, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED)) {
            return true;
        }
    }
    return false;
}

/* The count's half of the word, the one the kernel compares and waits on. */
static uint32_t *QELOsapiSemaphore_futexOf(QELOsapiSemaphoreHandle *handle)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return (uint32_t *)&handle->word + 1;
#else
    return (uint32_t *)&handle->word;
#endif
}

/*
 * The mutex kind: re-entrant, taken and given without a system call while nobody waits. state is 0 free, 1 held, 2
 * held with a thread (perhaps) asleep on it in the kernel; owner (0 when free) and depth are the holder's and only
 * the holder writes them, so a thread that reads itself as the owner holds the mutex.
 */
struct QELOsapiSemaphoreMutex {
    uint32_t state;
    uintptr_t owner;
    int32_t depth;
};

struct QELOsapiSemaphore {
    uint32_t kind;
    QELOsapiSemaphoreHandle *handle; /* binary and counting kinds */
    QELOsapiSemaphoreMutex *mutex;   /* mutex kind */
};

/* The calling thread, as every module loaded in the process sees it (a plug-in's copy of this file included). */
static uintptr_t QELOsapiSemaphore_thisThread()
{
    return (uintptr_t)pthread_self();
}

static void QELOsapiSemaphore_lockMutex(QELOsapiSemaphoreMutex *mutex)
{
    const uintptr_t self = QELOsapiSemaphore_thisThread();
    if (__atomic_load_n(&mutex->owner, __ATOMIC_RELAXED) == self) {
        ++mutex->depth;
        return;
    }
    uint32_t seen = 0;
    if (!__atomic_compare_exchange_n(&mutex->state, &seen, 1u, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
        /* Held: mark it as waited on, and sleep while it stays so; whoever takes it after a sleep keeps the mark. */
        if (seen != 2u) {
            seen = __atomic_exchange_n(&mutex->state, 2u, __ATOMIC_ACQUIRE);
        }
        while (seen != 0u) {
            syscall(SYS_futex, &mutex->state, FUTEX_WAIT | FUTEX_PRIVATE_FLAG, 2u, nullptr, nullptr, 0);
            seen = __atomic_exchange_n(&mutex->state, 2u, __ATOMIC_ACQUIRE);
        }
    }
    __atomic_store_n(&mutex->owner, self, __ATOMIC_RELAXED);
    mutex->depth = 1;
}

/* False (nothing changed) when the calling thread does not hold the mutex. */
static bool QELOsapiSemaphore_unlockMutex(QELOsapiSemaphoreMutex *mutex)
{
    if (__atomic_load_n(&mutex->owner, __ATOMIC_RELAXED) != QELOsapiSemaphore_thisThread()) {
        return false;
    }
    if (--mutex->depth > 0) {
        return true;
    }
    __atomic_store_n(&mutex->owner, (uintptr_t)0, __ATOMIC_RELAXED);
    if (__atomic_exchange_n(&mutex->state, 0u, __ATOMIC_RELEASE) == 2u) {
        syscall(SYS_futex, &mutex->state, FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr, nullptr, 0);
    }
    return true;
}

static void QELOsapiSemaphore_logOsFailure(const char *methodName, const char *operation, int error)
{
    char text[QEL_OSAPI_ERROR_TEXT_SIZE];
    QELLog_logWithName(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_SEMAPHORE, QEL_LOG_LEVEL_ERROR, methodName,
                       QEL_LOG_OS_FAILURE_sXs, operation, (unsigned int)error,
                       QELOsapiUtility_getErrorString(text, sizeof(text), error));
}

static QELOsapiSemaphoreHandle *QELOsapiSemaphore_newHandle(int32_t initialCount, int32_t maximum)
{
    QELOsapiSemaphoreHandle *handle = nullptr;
    if (QELOsapiHeap_allocateStructure(&handle, struct QELOsapiSemaphoreHandle) == nullptr) {
        return nullptr;
    }
    if (initialCount < 0) {
        initialCount = 0;
    }
    handle->word = (uint64_t)(uint32_t)(initialCount > maximum ? maximum : initialCount);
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
        if (QELOsapiHeap_allocateStructure(&self->mutex, QELOsapiSemaphoreMutex) == nullptr) {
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
        if (__atomic_load_n(&self->mutex->state, __ATOMIC_ACQUIRE) != 0u) {
            /* Still held: freeing it would leave its holder with a dangling lock. */
            QELOsapiSemaphore_logOsFailure(__func__, "delete", EBUSY);
            return;
        }
        QELOsapiHeap_freeStructure(self->mutex);
    } else if (self->handle != nullptr) {
        if ((__atomic_load_n(&self->handle->word, __ATOMIC_ACQUIRE) >> 32) != 0) {
            /* Still waited on: freeing it would leave its waiters on freed memory. */
            QELOsapiSemaphore_logOsFailure(__func__, "delete", EBUSY);
            return;
        }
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
        QELOsapiSemaphore_lockMutex(self->mutex);
        return QEL_OSAPI_SEMAPHORE_STATUS_OK;
    }
    if (self->kind != QEL_OSAPI_SEMAPHORE_KIND_BINARY && self->kind != QEL_OSAPI_SEMAPHORE_KIND_COUNTING) {
        return QEL_OSAPI_SEMAPHORE_STATUS_ERROR;
    }
    QELOsapiSemaphoreHandle *handle = self->handle;
    uint64_t word = __atomic_load_n(&handle->word, __ATOMIC_RELAXED);
    if (QELOsapiSemaphore_takeOne(handle, &word, 0)) {
        return QEL_OSAPI_SEMAPHORE_STATUS_OK;
    }
    const bool forever = QELOsapiTime_isInfinite(timeout);
    struct timespec deadline = {0, 0};
    if (!forever) {
        /* Even a zero time-out waits one millisecond. */
        int64_t milliseconds = QELOsapiTime_toMilliseconds(timeout);
        QELOsapiSemaphore_deadlineAfter(&deadline, milliseconds <= 1 ? 1 : milliseconds);
    }
    /* Counted as waiting before looking again: a give from now on sees this thread and wakes it. */
    word = __atomic_add_fetch(&handle->word, QEL_OSAPI_SEMAPHORE_ONE_WAITER, __ATOMIC_SEQ_CST);
    uint32_t ended = QEL_OSAPI_SEMAPHORE_STATUS_OK;
    for (;;) {
        /* Also after the deadline: a give that came with it still counts. */
        if (QELOsapiSemaphore_takeOne(handle, &word, QEL_OSAPI_SEMAPHORE_ONE_WAITER)) {
            return QEL_OSAPI_SEMAPHORE_STATUS_OK;
        }
        if (ended != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
            __atomic_sub_fetch(&handle->word, QEL_OSAPI_SEMAPHORE_ONE_WAITER, __ATOMIC_RELAXED);
            return ended;
        }
        /* The kernel sleeps only while the count is still 0: a give in between makes this return at once. */
        long waited = syscall(SYS_futex, QELOsapiSemaphore_futexOf(handle), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, 0,
                              forever ? nullptr : &deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
        int error = waited == 0 ? 0 : errno;
        word = __atomic_load_n(&handle->word, __ATOMIC_RELAXED);
        if (error == ETIMEDOUT) {
            ended = QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT;
        } else if (error != 0 && error != EAGAIN && error != EINTR) {
            QELOsapiSemaphore_logOsFailure(__func__, "futex wait", error);
            ended = QEL_OSAPI_SEMAPHORE_STATUS_ERROR;
        }
    }
}

uint32_t QELOsapiSemaphore_give(QELOsapiSemaphore *self)
{
    if (self == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_SEMAPHORE, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_PRECONDITION_s, "self == NULL");
        return QEL_OSAPI_SEMAPHORE_STATUS_ERROR;
    }
    if (self->kind == QEL_OSAPI_SEMAPHORE_KIND_MUTEX) {
        if (!QELOsapiSemaphore_unlockMutex(self->mutex)) {
            QELOsapiSemaphore_logOsFailure(__func__, "give", EPERM);
            return QEL_OSAPI_SEMAPHORE_STATUS_ERROR;
        }
        return QEL_OSAPI_SEMAPHORE_STATUS_OK;
    }
    if (self->kind != QEL_OSAPI_SEMAPHORE_KIND_BINARY && self->kind != QEL_OSAPI_SEMAPHORE_KIND_COUNTING) {
        return QEL_OSAPI_SEMAPHORE_STATUS_ERROR;
    }
    QELOsapiSemaphoreHandle *handle = self->handle;
    const uint32_t maximum = (uint32_t)handle->maximum;
    uint64_t word = __atomic_load_n(&handle->word, __ATOMIC_RELAXED);
    do {
        /* A semaphore already at its ceiling stays there: that is no failure. */
        if (QELOsapiSemaphore_countOf(word) >= maximum) {
            return QEL_OSAPI_SEMAPHORE_STATUS_OK;
        }
    } while (!__atomic_compare_exchange_n(&handle->word, &word, word + 1, true, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED));
    if ((word >> 32) != 0) {
        syscall(SYS_futex, QELOsapiSemaphore_futexOf(handle), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr, nullptr, 0);
    }
    return QEL_OSAPI_SEMAPHORE_STATUS_OK;
}
