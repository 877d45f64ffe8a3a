#include "osapi/ThreadFactory.h"

#include "osapi/Heap.h"
#include "osapi/OsapiLogMessages.h"

QELOsapiThreadFactory *QELOsapiThreadFactory_new(QELOsapiThreadFactoryCreateThreadFunction createThread,
                                                 QELOsapiThreadFactoryDeleteThreadFunction deleteThread,
                                                 void *userData)
{
    QELOsapiThreadFactory *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELOsapiThreadFactory) == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD_FACTORY, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(QELOsapiThreadFactory));
        return nullptr;
    }
    self->createThread = createThread;
    self->deleteThread = deleteThread;
    self->userData = userData;
    return self;
}

int QELOsapiThreadFactory_delete(QELOsapiThreadFactory *self)
{
    if (self == nullptr) {
        return 0;
    }
    self->createThread = nullptr;
    self->deleteThread = nullptr;
    self->userData = nullptr;
    QELOsapiHeap_freeStructure(self);
    return 1;
}

QELOsapiThread *QELOsapiThreadFactory_createThread(QELOsapiThreadFactory *self, const char *name, int32_t priority,
                                                   int32_t options, int32_t stackSize,
                                                   const QELOsapiCpuBitmap *cpuBitmap,
                                                   QELOsapiThreadOnSpawnedMethod function, void *parameter)
{
    if (self == nullptr || self->createThread == nullptr) {
        return nullptr;
    }
    return self->createThread(self, name, priority, options, stackSize, cpuBitmap, function, parameter);
}

void QELOsapiThreadFactory_deleteThread(QELOsapiThreadFactory *self, QELOsapiThread *thread)
{
    if (self == nullptr || self->deleteThread == nullptr || thread == nullptr) {
        return;
    }
    self->deleteThread(self, thread);
}

QELOsapiThread *QELOsapiThreadFactory_defaultCreateThread(QELOsapiThreadFactory *self, const char *name,
                                                          int32_t priority, int32_t options, int32_t stackSize,
                                                          const QELOsapiCpuBitmap *cpuBitmap,
                                                          QELOsapiThreadOnSpawnedMethod function, void *parameter)
{
    (void)self;
    return QELOsapiThread_new(name, priority, options, stackSize, cpuBitmap, function, parameter);
}

void QELOsapiThreadFactory_defaultDeleteThread(QELOsapiThreadFactory *self, QELOsapiThread *thread)
{
    (void)self;
    QELOsapiThread_delete(thread);
}

QELOsapiThreadFactory *QELOsapiThreadFactory_newDefault(void)
{
    return QELOsapiThreadFactory_new(QELOsapiThreadFactory_defaultCreateThread,
                                     QELOsapiThreadFactory_defaultDeleteThread, nullptr);
}
