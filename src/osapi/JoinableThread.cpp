#include "osapi/JoinableThread.h"

#include <string.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Semaphore.h"

static void *QELOsapiJoinableThread_spawnMethodWithTermination(void *parameter)
{
    QELOsapiJoinableThread *self = (QELOsapiJoinableThread *)parameter;
    void *result = self->function != nullptr ? self->function(self->parameter) : nullptr;
    if (QELOsapiSemaphore_give(self->exitSemaphore) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_MUTEX_GIVE_FAILURE);
    }
    return result;
}

void QELOsapiJoinableThread_finalize(QELOsapiJoinableThread *self)
{
    if (self == nullptr || self->exitSemaphore == nullptr) {
        return;
    }
    const QELNtpTime forever = QEL_NTP_TIME_INFINITE_INITIALIZER;
    if (QELOsapiSemaphore_take(self->exitSemaphore, &forever) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_MUTEX_TAKE_FAILURE);
    }
    QELOsapiSemaphore_delete(self->exitSemaphore);
    self->exitSemaphore = nullptr;
}

QELBool QELOsapiJoinableThread_initialize(QELOsapiJoinableThread *self, const char *name, int32_t priority,
                                          int32_t options, int32_t stackSize, const QELOsapiCpuBitmap *cpuBitmap,
                                          QELOsapiThreadOnSpawnedMethod function, void *parameter)
{
    if (self == nullptr) {
        return QEL_FALSE;
    }
    memset(self, 0, sizeof(*self));
    self->exitSemaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    if (self->exitSemaphore == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_CREATION_FAILURE_s, "exit semaphore");
        return QEL_FALSE;
    }
    self->function = function;
    self->parameter = parameter;
    if (!QELOsapiThread_initializeWithStack(&self->thread, name, priority, options, stackSize, cpuBitmap,
                                            QELOsapiJoinableThread_spawnMethodWithTermination, self)) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_CREATION_FAILURE_s, "init _thread");
        /* No thread will give the exit semaphore: drop it without waiting. */
        QELOsapiSemaphore_delete(self->exitSemaphore);
        self->exitSemaphore = nullptr;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELOsapiJoinableThread *QELOsapiJoinableThread_new(const char *name, int32_t priority, int32_t options,
                                                   int32_t stackSize, const QELOsapiCpuBitmap *cpuBitmap,
                                                   QELOsapiThreadOnSpawnedMethod function, void *parameter)
{
    QELOsapiJoinableThread *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELOsapiJoinableThread) == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_MALLOC_FAILURE_l, (unsigned long)sizeof(QELOsapiJoinableThread));
        return nullptr;
    }
    if (!QELOsapiJoinableThread_initialize(self, name, priority, options, stackSize, cpuBitmap, function,
                                           parameter)) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_CREATION_FAILURE_s, "init failure");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

void QELOsapiJoinableThread_delete(QELOsapiJoinableThread *self)
{
    if (self == nullptr) {
        return;
    }
    QELOsapiJoinableThread_finalize(self);
    QELOsapiHeap_freeStructure(self);
}
