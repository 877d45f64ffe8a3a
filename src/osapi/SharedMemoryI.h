#ifndef QEL_OSAPI_SHAREDMEMORYI_H
#define QEL_OSAPI_SHAREDMEMORYI_H

#include <pthread.h>
#include <semaphore.h>

#include "log/CommonMessages.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/SharedMemory.h"

#define QEL_OSAPI_SHARED_MEMORY_NAME_SIZE 128

/* Rounds of making or opening a name whose object went away meanwhile, before giving up. */
#define QEL_OSAPI_SHARED_MEMORY_OPEN_ROUNDS 16

/* Marks a shared record that its creator finished making. */
#define QEL_OSAPI_SHARED_MEMORY_SEM_MUTEX_MAGIC 0x514C534Du

/*
 * The record the processes share for one named semaphore or mutex. The
 * mutex is robust: a holder that dies leaves it abandoned, and the next
 * taker gets it. The guard serialises gives of the binary kind so that its
 * count never exceeds one.
 */
struct QELOsapiSharedMemorySemMutexShared {
    uint32_t magic;
    int32_t kind;
    pthread_mutex_t guard;
    sem_t semaphore;
    pthread_mutex_t mutex;
};

static const QELLogMessage QEL_OSAPI_LOG_SHM_CREATED_X = {0x2027000u, "created key %#X\n"};
static const QELLogMessage QEL_OSAPI_LOG_SHM_ATTACHED_X = {0x2027001u, "attached key %#X\n"};
static const QELLogMessage QEL_OSAPI_LOG_SHM_DETACHED_X = {0x2027002u, "detached key %#X\n"};
static const QELLogMessage QEL_OSAPI_LOG_SHM_DELETED_X = {0x2027003u, "deleted key %#X\n"};
static const QELLogMessage QEL_OSAPI_LOG_SHM_KEY_IN_USE_X = {
    0x2027004u, "key %#X in use; you need to manually remove the shmem segment\n"};
static const QELLogMessage QEL_OSAPI_LOG_SHM_KEY_DOES_NOT_EXIST_X = {0x2027005u, "key %#X does not exist\n"};

void QELOsapiSharedMemory_logOsFailure(const char *method, const char *function, int error);
/* Writes the status when the caller asked for one. */
void QELOsapiSharedMemory_setStatus(uint32_t *status, uint32_t value);

typedef QELBool (*QELOsapiSharedMemoryInitializeFunction)(void *mapped, void *parameter);

/*
 * A named object of `size` bytes, made whole before any other process can
 * open it: built as a file without a name (or, where that cannot be, under a
 * private name), then linked to its own name. The creator holds a shared use
 * lock on it. Gives the descriptor, or -1 with
 * *error set (EEXIST when the name exists).
 */
int QELOsapiSharedMemory_createObject(const char *name, size_t size, QELOsapiSharedMemoryInitializeFunction init,
                                      void *parameter, void **mapped, int *error, const char **failedFunction);
/* Opens and maps an existing object of at least minSize bytes under a shared use lock. */
int QELOsapiSharedMemory_openObject(const char *name, size_t minSize, void **mapped, size_t *mappedSize,
                                    int *error, const char **failedFunction);
/*
 * Unmaps and closes; the last user anywhere also removes the name. Gives
 * true when this was the last user. *closeError is set when close failed.
 */
QELBool QELOsapiSharedMemory_closeObject(const char *name, int fd, void *mapped, size_t size, int *closeError);

#endif
