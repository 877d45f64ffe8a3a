#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Semaphore.h"
#include "osapi/Thread.h"
#include "osapi/Utility.h"

#define QEL_OSAPI_ERROR_TEXT_SIZE 128

/* What the creator hands to the new thread; the new thread frees it. */
struct QELOsapiThreadChild {
    QELOsapiSemaphore *startSemaphore;
    int32_t options;
    int32_t priority;
    QELOsapiThreadOnSpawnedMethod function;
    void *parameter;
    char *name;
};

/*
 * Middleware priority to the thread's nice value. Raising above the default
 * may need privileges the process lacks; the thread then keeps its default.
 */
struct QELOsapiThreadPriorityRow {
    int32_t priority;
    int niceValue;
};

static const QELOsapiThreadPriorityRow QELOsapiThread_g_priorities[] = {
    {1, -5}, {2, -10}, {3, -20}, {15, -20}, {-1, 5}, {-2, 10}, {-3, 19}, {-15, 19},
};

static QELOsapiThreadChild *QELOsapiThreadChild_new(const char *name, int32_t priority, int32_t options,
                                                    QELOsapiThreadOnSpawnedMethod function, void *parameter)
{
    QELOsapiThreadChild *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELOsapiThreadChild) == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_MALLOC_FAILURE_l, (unsigned long)sizeof(QELOsapiThreadChild));
        return nullptr;
    }
    self->startSemaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    if (self->startSemaphore == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_CREATION_FAILURE_s, "semaphore");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    self->options = options;
    self->priority = priority;
    self->function = function;
    self->parameter = parameter;
    if (name != nullptr && name[0] != '\0') {
        if (QELOsapiHeap_allocateString(&self->name, QEL_OSAPI_THREAD_NAME_MAX) == nullptr) {
            QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR,
                       QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, QEL_OSAPI_THREAD_NAME_MAX + 1);
            QELOsapiSemaphore_delete(self->startSemaphore);
            QELOsapiHeap_freeStructure(self);
            return nullptr;
        }
        /* Cut deterministically: the first 15 characters, as the system would keep them. */
        QELOsapiUtility_strncpy(self->name, QEL_OSAPI_THREAD_NAME_MAX, name, QEL_OSAPI_THREAD_NAME_MAX);
    }
    return self;
}

static void QELOsapiThreadChild_delete(QELOsapiThreadChild *self)
{
    QELOsapiSemaphore_delete(self->startSemaphore);
    QELOsapiHeap_freeString(self->name);
    QELOsapiHeap_freeStructure(self);
}

static void QELOsapiThreadChild_setPriority(int32_t priority)
{
    if (priority == QEL_OSAPI_THREAD_PRIORITY_DEFAULT) {
        return;
    }
    const QELOsapiThreadPriorityRow *found = nullptr;
    for (const QELOsapiThreadPriorityRow &row : QELOsapiThread_g_priorities) {
        if (row.priority == priority) {
            found = &row;
            break;
        }
    }
    if (found == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        return;
    }
    /* On this system the nice value belongs to the thread (its kernel task). */
    pid_t task = (pid_t)syscall(SYS_gettid);
    if (setpriority(PRIO_PROCESS, (id_t)task, found->niceValue) != 0) {
        int error = errno;
        char text[QEL_OSAPI_ERROR_TEXT_SIZE];
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_THREAD_PRIORITY_FAILURE_sXsd, "setpriority", (unsigned int)error,
                   QELOsapiUtility_getErrorString(text, sizeof(text), error), found->niceValue);
    }
}

static void QELOsapiThread_setName(const char *name)
{
    if (name != nullptr && name[0] != '\0') {
        pthread_setname_np(pthread_self(), name);
    }
}

static void *QELOsapiThreadChild_onSpawned(void *argument)
{
    QELOsapiThreadChild *child = (QELOsapiThreadChild *)argument;
    if (child == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        return nullptr;
    }
    if (QELOsapiSemaphore_take(child->startSemaphore, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_SEMAPHORE_TAKE_FAILURE);
        return nullptr;
    }
    QELOsapiUtility_seedRandom();
    QELOsapiThreadChild_setPriority(child->priority);
    QELOsapiThread_setName(child->name);
    QELOsapiThreadOnSpawnedMethod function = child->function;
    void *parameter = child->parameter;
    QELOsapiThreadChild_delete(child);
    return function != nullptr ? function(parameter) : nullptr;
}

QELBool QELOsapiThread_initializeWithStack(QELOsapiThread *self, const char *name, int32_t priority,
                                           int32_t options, int32_t stackSize, const QELOsapiCpuBitmap *cpuBitmap,
                                           QELOsapiThreadOnSpawnedMethod function, void *parameter)
{
    (void)cpuBitmap;
    if (self == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    QELOsapiThreadChild *child = QELOsapiThreadChild_new(name, priority, options, function, parameter);
    if (child == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_CREATION_FAILURE_s, "child");
        return QEL_FALSE;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    /* The record does not own the thread: nobody joins it. */
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    int error = 0;
    if (stackSize > 0) {
        size_t size = (size_t)stackSize < (size_t)PTHREAD_STACK_MIN ? (size_t)PTHREAD_STACK_MIN : (size_t)stackSize;
        error = pthread_attr_setstacksize(&attributes, size);
    }
    if (error == 0) {
        error = pthread_create(&self->handle, &attributes, QELOsapiThreadChild_onSpawned, child);
    }
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        char text[QEL_OSAPI_ERROR_TEXT_SIZE];
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_THREAD_START_FAILURE_sXsl, "pthread_create", (unsigned int)error,
                   QELOsapiUtility_getErrorString(text, sizeof(text), error), (long)stackSize);
        QELOsapiThreadChild_delete(child);
        return QEL_FALSE;
    }
    if (QELOsapiSemaphore_give(child->startSemaphore) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_SEMAPHORE_GIVE_FAILURE);
    }
    return QEL_TRUE;
}

QELOsapiThread *QELOsapiThread_allocate(void)
{
    QELOsapiThread *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELOsapiThread) == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_MALLOC_FAILURE_l, (unsigned long)sizeof(QELOsapiThread));
    }
    return self;
}

QELOsapiThread *QELOsapiThread_newWithStack(const char *name, int32_t priority, int32_t options, int32_t stackSize,
                                            const QELOsapiCpuBitmap *cpuBitmap,
                                            QELOsapiThreadOnSpawnedMethod function, void *parameter)
{
    QELOsapiThread *self = QELOsapiThread_allocate();
    if (self == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_CREATION_FAILURE_s, "");
        return nullptr;
    }
    if (!QELOsapiThread_initializeWithStack(self, name, priority, options, stackSize, cpuBitmap, function,
                                            parameter)) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_THREAD, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_CREATION_FAILURE_s, "initialize");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

QELOsapiThread *QELOsapiThread_new(const char *name, int32_t priority, int32_t options, int32_t stackSize,
                                   const QELOsapiCpuBitmap *cpuBitmap, QELOsapiThreadOnSpawnedMethod function,
                                   void *parameter)
{
    return QELOsapiThread_newWithStack(name, priority, options, stackSize, cpuBitmap, function, parameter);
}

void QELOsapiThread_delete(QELOsapiThread *self)
{
    QELOsapiHeap_freeStructure(self);
}
