#ifndef QEL_OSAPI_THREADFACTORY_H
#define QEL_OSAPI_THREADFACTORY_H

#include "osapi/Thread.h"

struct QELOsapiThreadFactory;

typedef QELOsapiThread *(*QELOsapiThreadFactoryCreateThreadFunction)(
    QELOsapiThreadFactory *factory, const char *name, int32_t priority, int32_t options, int32_t stackSize,
    const QELOsapiCpuBitmap *cpuBitmap, QELOsapiThreadOnSpawnedMethod function, void *parameter);
typedef void (*QELOsapiThreadFactoryDeleteThreadFunction)(QELOsapiThreadFactory *factory, QELOsapiThread *thread);

/* Every middleware thread is made through one of these; the DDS layer may supply its own. */
struct QELOsapiThreadFactory {
    QELOsapiThreadFactoryCreateThreadFunction createThread;
    QELOsapiThreadFactoryDeleteThreadFunction deleteThread;
    void *userData;
};

QELOsapiThreadFactory *QELOsapiThreadFactory_new(QELOsapiThreadFactoryCreateThreadFunction createThread,
                                                 QELOsapiThreadFactoryDeleteThreadFunction deleteThread,
                                                 void *userData);
/* Clears and frees the factory; 0 for null, else 1. */
int QELOsapiThreadFactory_delete(QELOsapiThreadFactory *self);
QELOsapiThread *QELOsapiThreadFactory_createThread(QELOsapiThreadFactory *self, const char *name, int32_t priority,
                                                   int32_t options, int32_t stackSize,
                                                   const QELOsapiCpuBitmap *cpuBitmap,
                                                   QELOsapiThreadOnSpawnedMethod function, void *parameter);
void QELOsapiThreadFactory_deleteThread(QELOsapiThreadFactory *self, QELOsapiThread *thread);

/* A factory over QELOsapiThread_new whose delete frees the thread record. */
QELOsapiThreadFactory *QELOsapiThreadFactory_newDefault(void);
QELOsapiThread *QELOsapiThreadFactory_defaultCreateThread(QELOsapiThreadFactory *self, const char *name,
                                                          int32_t priority, int32_t options, int32_t stackSize,
                                                          const QELOsapiCpuBitmap *cpuBitmap,
                                                          QELOsapiThreadOnSpawnedMethod function, void *parameter);
void QELOsapiThreadFactory_defaultDeleteThread(QELOsapiThreadFactory *self, QELOsapiThread *thread);

#endif
