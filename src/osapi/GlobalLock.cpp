#include <pthread.h>
#include <time.h>

#include "log/CommonMessages.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Semaphore.h"

/* Zero at process start; the two counters change only by atomic increment. */
struct QELOsapiGlobalLock {
    int32_t initializationCounter;
    int32_t ready;
    pthread_mutex_t criticalSection;
};

static QELOsapiGlobalLock QELOsapi_g_globalLock;

static void QELOsapi_sleepOneMillisecond(void)
{
    struct timespec pause = {0, 1000000L};
    nanosleep(&pause, nullptr);
}

int QELOsapi_globalLock(QELOsapiGlobalLock *lock)
{
    if (__atomic_load_n(&lock->ready, __ATOMIC_ACQUIRE) == 0) {
        if (__atomic_add_fetch(&lock->initializationCounter, 1, __ATOMIC_ACQ_REL) == 1) {
            pthread_mutexattr_t attributes;
            pthread_mutexattr_init(&attributes);
            pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
            pthread_mutex_init(&lock->criticalSection, &attributes);
            pthread_mutexattr_destroy(&attributes);
            if (__atomic_add_fetch(&lock->ready, 1, __ATOMIC_ACQ_REL) != 1) {
                QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_SEMAPHORE, QEL_LOG_LEVEL_ERROR,
                           QEL_LOG_OS_FAILURE_sXs, "QELOsapi_global_lock", 1u, "");
            }
        } else {
            while (__atomic_load_n(&lock->ready, __ATOMIC_ACQUIRE) == 0) {
                QELOsapi_sleepOneMillisecond();
            }
        }
    }
    pthread_mutex_lock(&lock->criticalSection);
    return 0;
}

int QELOsapi_takeGlobalLock(void)
{
    return QELOsapi_globalLock(&QELOsapi_g_globalLock);
}

int QELOsapi_giveGlobalLock(void)
{
    pthread_mutex_unlock(&QELOsapi_g_globalLock.criticalSection);
    return 0;
}
