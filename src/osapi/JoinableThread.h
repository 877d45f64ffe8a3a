#ifndef QEL_OSAPI_JOINABLETHREAD_H
#define QEL_OSAPI_JOINABLETHREAD_H

#include "osapi/Thread.h"

struct QELOsapiSemaphore;

/* A thread whose creator can wait for its function to return. */
struct QELOsapiJoinableThread {
    QELOsapiThread thread;
    QELOsapiSemaphore *exitSemaphore;
    QELOsapiThreadOnSpawnedMethod function;
    void *parameter;
};

QELOsapiJoinableThread *QELOsapiJoinableThread_new(const char *name, int32_t priority, int32_t options,
                                                   int32_t stackSize, const QELOsapiCpuBitmap *cpuBitmap,
                                                   QELOsapiThreadOnSpawnedMethod function, void *parameter);
/* Waits until the thread's function has returned, then frees the record. */
void QELOsapiJoinableThread_delete(QELOsapiJoinableThread *self);

QELBool QELOsapiJoinableThread_initialize(QELOsapiJoinableThread *self, const char *name, int32_t priority,
                                          int32_t options, int32_t stackSize, const QELOsapiCpuBitmap *cpuBitmap,
                                          QELOsapiThreadOnSpawnedMethod function, void *parameter);
void QELOsapiJoinableThread_finalize(QELOsapiJoinableThread *self);

#endif
