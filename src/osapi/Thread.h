#ifndef QEL_OSAPI_THREAD_H
#define QEL_OSAPI_THREAD_H

#include <pthread.h>
#include <stdint.h>

#include "osapi/CpuBitmap.h"
#include "osapi/NtpTime.h"
#include "osapi/Types.h"

/* Middleware thread priorities; 0 leaves the system's default alone. */
#define QEL_OSAPI_THREAD_PRIORITY_DEFAULT 0
#define QEL_OSAPI_THREAD_PRIORITY_ABOVE_NORMAL 1
#define QEL_OSAPI_THREAD_PRIORITY_HIGHEST 2
#define QEL_OSAPI_THREAD_PRIORITY_TIME_CRITICAL 3
#define QEL_OSAPI_THREAD_PRIORITY_BELOW_NORMAL (-1)
#define QEL_OSAPI_THREAD_PRIORITY_LOWEST (-2)
#define QEL_OSAPI_THREAD_PRIORITY_IDLE (-3)

/* The system keeps at most this many characters of a thread's name. */
#define QEL_OSAPI_THREAD_NAME_MAX 15

typedef void *(*QELOsapiThreadOnSpawnedMethod)(void *parameter);
typedef uint64_t QELOsapiThreadId;
typedef pthread_key_t QELOsapiThreadTssKey;

/* A started thread. It does not own the thread: deleting the record leaves it running. */
struct QELOsapiThread {
    pthread_t handle;
};

/*
 * Starts a thread running function(parameter). The name is cut to 15
 * characters; options and CPU set are accepted and not used; a stack size of
 * 0 or less means the default.
 */
QELOsapiThread *QELOsapiThread_new(const char *name, int32_t priority, int32_t options, int32_t stackSize,
                                   const QELOsapiCpuBitmap *cpuBitmap, QELOsapiThreadOnSpawnedMethod function,
                                   void *parameter);
QELOsapiThread *QELOsapiThread_newWithStack(const char *name, int32_t priority, int32_t options, int32_t stackSize,
                                            const QELOsapiCpuBitmap *cpuBitmap,
                                            QELOsapiThreadOnSpawnedMethod function, void *parameter);
QELOsapiThread *QELOsapiThread_allocate(void);
QELBool QELOsapiThread_initializeWithStack(QELOsapiThread *self, const char *name, int32_t priority,
                                           int32_t options, int32_t stackSize, const QELOsapiCpuBitmap *cpuBitmap,
                                           QELOsapiThreadOnSpawnedMethod function, void *parameter);
/* Frees the record (null is ignored); the thread runs on. */
void QELOsapiThread_delete(QELOsapiThread *self);

/* Null or seconds 0x7FFFFFFF sleeps forever; a positive duration sleeps at least 10 ms. Returns 1. */
QELBool QELOsapiThread_sleep(const QELNtpTime *duration);
QELOsapiThreadId QELOsapiThread_getCurrentId(void);

/* Thread-specific values. The factory token is handed to the key operations, which ignore it. */
void *QELOsapiThread_getTssFactory(void);
QELBool QELOsapiThread_createTssKey(QELOsapiThreadTssKey *key, void *tssFactory);
void QELOsapiThread_deleteTssKey(void *tssFactory, QELOsapiThreadTssKey key);
QELBool QELOsapiThread_setTssValue(QELOsapiThreadTssKey key, void *value);
void *QELOsapiThread_getTssValue(QELOsapiThreadTssKey key);

/* Back-traces of the calling thread, and of a thread that takes a fatal access fault. */
QELBool QELOsapiThread_enableBacktrace(void);
void QELOsapiThread_printBacktrace(uint32_t logLevel);
QELBool QELOsapiThread_installExceptionFilter(void);
void QELOsapiThread_disableBacktrace(void);

#endif
