#include <string.h>

#include "event/JobDispatcherI.h"
#include "event/ThreadResources.h"

QEL_LOG_SITE(QELEventLog_g_masks, QEL_EVENT_SUBMODULE_MASK_JOB_DISPATCHER);

REDAFastBufferPool *QELEventJobDispatcher_newPool(int32_t size, int32_t alignment,
                                                 const REDAFastBufferPoolGrowthProperty *growth,
                                                 REDAFastBufferPoolBufferInitializeFunction initialize,
                                                 REDAFastBufferPoolBufferFinalizeFunction finalize, void *parameter)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth = *growth;
    property.multiThreadedAccess = QEL_TRUE;
    return REDAFastBufferPool_newWithNotification(size, alignment, initialize, parameter, finalize, parameter,
                                                  &property);
}

static QELBool QELEventJobDispatcher_initZeroed(void *buffer, void *size)
{
    memset(buffer, 0, (size_t)(uintptr_t)size);
    return QEL_TRUE;
}

static QELBool QELEventJobDispatcherScheduledJob_initBufferPoolBuffer(void *buffer, void *)
{
    QELEventJobDispatcherScheduledJob *job = (QELEventJobDispatcherScheduledJob *)buffer;
    memset(job, 0, sizeof(*job));
    job->ownStorage = job->storage;
    return QEL_TRUE;
}

/* Releases whatever creation made, whatever the state. */
static void QELEventJobDispatcher_release(QELEventJobDispatcher *self)
{
    REDAFastBufferPool **pools[] = {&self->definedJobPool, &self->scheduledJobPool, &self->groupPool,
                                    &self->agentPool,      &self->threadPool,       &self->bucketPool};
    for (REDAFastBufferPool **pool : pools) {
        if (*pool != nullptr) {
            REDAFastBufferPool_delete(*pool);
            *pool = nullptr;
        }
    }
    if (self->agentsDescription.createNode != nullptr) {
        REDASkiplist_deleteDefaultAllocatorSafe(&self->agentsDescription);
    }
    if (self->scheduledJobsDescription.createNode != nullptr) {
        REDASkiplist_deleteDefaultAllocatorSafe(&self->scheduledJobsDescription);
    }
    QELOsapiSemaphore **semaphores[] = {&self->jobsCountSemaphore, &self->dispatcherEA, &self->groupEA};
    for (QELOsapiSemaphore **semaphore : semaphores) {
        if (*semaphore != nullptr) {
            QELOsapiSemaphore_delete(*semaphore);
            *semaphore = nullptr;
        }
    }
    QELEvent_releaseThreadFactory(&self->threadFactory, &self->ownsThreadFactory);
    QELOsapiHeap_freeStructure(self);
}

QELEventJobDispatcher *QELEventJobDispatcher_new(QELClock *clock, QELEventGenerator *eventGenerator,
                                                 REDAWorkerFactory *workerFactory,
                                                 QELOsapiThreadFactory *threadFactory,
                                                 QELEventJobDispatcherCompareFunction bucketCompare,
                                                 QELEventJobDispatcherCompareFunction threadCompare,
                                                 QELEventJobDispatcherCompareFunction groupCompare,
                                                 QELEventJobDispatcherListener *listener,
                                                 const QELEventJobDispatcherProperty *property, REDAWorker *)
{
    static const QELEventJobDispatcherProperty DEFAULT_PROPERTY = QEL_EVENT_JOB_DISPATCHER_PROPERTY_DEFAULT;
    QELEventJobDispatcher *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELEventJobDispatcher) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(QELEventJobDispatcher));
        return nullptr;
    }
    self->property = (property != nullptr) ? *property : DEFAULT_PROPERTY;
    self->tokenListener.onEvent = QELEventJobDispatcher_onAddTokens;
    self->eventGenerator = eventGenerator;
    self->clock = clock;
    self->workerFactory = workerFactory;
    self->bucketCompare = bucketCompare;
    self->threadCompare = threadCompare;
    self->groupCompare = groupCompare;
    self->state = QEL_EVENT_JOB_DISPATCHER_STATE_RUNNING;
    self->listener = listener;
    REDAInlineList_init(&self->threadList);
    REDAInlineList_init(&self->bucketList);
    REDAInlineList_init(&self->groupList);

    self->threadFactory = QELEvent_takeThreadFactory(threadFactory, &self->ownsThreadFactory);
    if (self->threadFactory == nullptr) {
        QELEventJobDispatcher_release(self);
        return nullptr;
    }

    const char *failed = nullptr;
    const QELEventJobDispatcherProperty *p = &self->property;
    if ((self->dispatcherEA = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr)) == nullptr) {
        failed = "dispatcher EA";
    } else if ((self->groupEA = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr)) == nullptr) {
        failed = "group EA";
    } else if (p->definedJobsGrowth.maximal != -1) {
        QELOsapiSemaphoreProperty count = {0, p->definedJobsGrowth.maximal};
        if ((self->jobsCountSemaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_COUNTING, &count)) == nullptr) {
            failed = "jobs count sem";
        }
    }
    /*
     * Both node allocators are the thread-safe kind: agent records, whose job
     * lists draw from the job allocator, are made under other locks than the
     * ones that guard the job lists.
     */
    if (failed == nullptr &&
        !REDASkiplist_newDefaultAllocatorSafe(&self->agentsDescription, REDA_SKIPLIST_MAX_LEVEL,
                                              p->agentsGrowth.initial)) {
        failed = "agents skiplist description";
    }
    if (failed == nullptr &&
        !REDASkiplist_newDefaultAllocatorSafe(&self->scheduledJobsDescription, REDA_SKIPLIST_MAX_LEVEL,
                                              p->scheduledJobsGrowth.initial)) {
        failed = "scheduled jobs skiplist description";
    }
    if (failed == nullptr) {
        struct PoolRow {
            REDAFastBufferPool **pool;
            int32_t size;
            int32_t alignment;
            const REDAFastBufferPoolGrowthProperty *growth;
            REDAFastBufferPoolBufferInitializeFunction initialize;
            REDAFastBufferPoolBufferFinalizeFunction finalize;
            void *parameter;
            const char *name;
        };
        const PoolRow rows[] = {
            {&self->definedJobPool, (int32_t)sizeof(QELEventJobDispatcherDefinedJob),
             (int32_t)alignof(QELEventJobDispatcherDefinedJob), &p->definedJobsGrowth, QELEventJobDispatcher_initZeroed,
             nullptr, (void *)(uintptr_t)sizeof(QELEventJobDispatcherDefinedJob), "defined jobs pool"},
            {&self->scheduledJobPool, (int32_t)sizeof(QELEventJobDispatcherScheduledJob),
             (int32_t)alignof(QELEventJobDispatcherScheduledJob), &p->scheduledJobsGrowth,
             QELEventJobDispatcherScheduledJob_initBufferPoolBuffer, nullptr, self, "scheduled jobs pool"},
            {&self->groupPool, (int32_t)sizeof(QELEventJobDispatcherGroup), (int32_t)alignof(QELEventJobDispatcherGroup),
             &p->groupsGrowth, QELEventJobDispatcher_initZeroed, nullptr,
             (void *)(uintptr_t)sizeof(QELEventJobDispatcherGroup), "definedJob groups pool"},
            {&self->agentPool, (int32_t)sizeof(QELEventJobDispatcherAgent), (int32_t)alignof(QELEventJobDispatcherAgent),
             &p->agentsGrowth, QELEventJobDispatcherAgent_initBufferPoolBuffer,
             QELEventJobDispatcherAgent_finalizeBufferPoolBuffer, self, "agents pool"},
            {&self->threadPool, (int32_t)sizeof(QELEventJobDispatcherThread),
             (int32_t)alignof(QELEventJobDispatcherThread), &p->threadsGrowth,
             QELEventJobDispatcherThread_initBufferPoolBuffer, QELEventJobDispatcherThread_finalizeBufferPoolBuffer, self,
             "execution threads pool"},
            {&self->bucketPool, (int32_t)sizeof(QELEventJobDispatcherTokenBucket),
             (int32_t)alignof(QELEventJobDispatcherTokenBucket), &p->tokenBucketsGrowth,
             QELEventJobDispatcherTokenBucket_initBufferPoolBuffer,
             QELEventJobDispatcherTokenBucket_finalizeBufferPoolBuffer, self, "token buckets pool"},
        };
        for (const PoolRow &row : rows) {
            *row.pool = QELEventJobDispatcher_newPool(row.size, row.alignment, row.growth, row.initialize,
                                                      row.finalize, row.parameter);
            if (*row.pool == nullptr) {
                failed = row.name;
                break;
            }
        }
    }
    if (failed != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, failed);
        QELEventJobDispatcher_release(self);
        return nullptr;
    }
    return self;
}

static QELBool QELEventJobDispatcher_checkState(const QELEventJobDispatcher *self, int32_t expected)
{
    if (self == nullptr || self->state != expected) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "wrong state");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELEventJobDispatcher_preShutdownWakeup(QELEventJobDispatcher *self, REDAWorker *)
{
    if (!QELEventJobDispatcher_checkState(self, QEL_EVENT_JOB_DISPATCHER_STATE_RUNNING)) {
        return QEL_FALSE;
    }
    if (!QELEventJobDispatcher_lock(self->dispatcherEA, nullptr)) {
        return QEL_FALSE;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->bucketList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        ((QELEventJobDispatcherTokenBucket *)node)->alive = 0;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->threadList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        QELEventJobDispatcher_invalidateThread(self, (QELEventJobDispatcherThread *)node);
    }
    self->state = QEL_EVENT_JOB_DISPATCHER_STATE_WOKEN;
    QELEventJobDispatcher_unlock(self->dispatcherEA);
    return QEL_TRUE;
}

QELBool QELEventJobDispatcher_shutdown(QELEventJobDispatcher *self, REDAWorker *worker)
{
    if (!QELEventJobDispatcher_checkState(self, QEL_EVENT_JOB_DISPATCHER_STATE_WOKEN)) {
        return QEL_FALSE;
    }
    if (!QELEventJobDispatcher_lock(self->dispatcherEA, nullptr)) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    REDAInlineListNode *node;
    while (ok && (node = REDAInlineList_getFirst(&self->groupList)) != nullptr) {
        if (!QELEventJobDispatcher_destroyGroup(self, (QELEventJobDispatcherGroup *)node, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "destroy group");
            ok = QEL_FALSE;
        }
    }
    while (ok && (node = REDAInlineList_getFirst(&self->bucketList)) != nullptr) {
        QELEventJobDispatcherTokenBucket *bucket = (QELEventJobDispatcherTokenBucket *)node;
        bucket->property.isPassive = 1; /* given back at once, not by a later refill */
        if (!QELEventJobDispatcher_destroyTokenBucket(self, bucket, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "destroy token bucket");
            ok = QEL_FALSE;
        }
    }
    node = REDAInlineList_getFirst(&self->threadList);
    while (ok && node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        if (!QELEventJobDispatcher_destroyThread(self, (QELEventJobDispatcherThread *)node, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "destroy thread");
            ok = QEL_FALSE;
        }
        node = next;
    }
    if (ok) {
        self->state = QEL_EVENT_JOB_DISPATCHER_STATE_SHUT_DOWN;
    }
    QELEventJobDispatcher_unlock(self->dispatcherEA);
    return ok;
}

QELBool QELEventJobDispatcher_delete(QELEventJobDispatcher *self, REDAWorker *)
{
    if (!QELEventJobDispatcher_checkState(self, QEL_EVENT_JOB_DISPATCHER_STATE_SHUT_DOWN)) {
        return QEL_FALSE;
    }
    /* Threads that outlived their destruction time-out keep their records until they have finished. */
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->threadList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        if (!QELEvent_load(&((QELEventJobDispatcherThread *)node)->finished)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "thread destruction timeout expired");
            return QEL_FALSE;
        }
    }
    REDAInlineListNode *node;
    while ((node = REDAInlineList_getFirst(&self->threadList)) != nullptr) {
        QELEventJobDispatcherThread *thread = (QELEventJobDispatcherThread *)node;
        if (!thread->property.noThread && thread->thread != nullptr) {
            QELOsapiThreadFactory_deleteThread(self->threadFactory, thread->thread);
        }
        QELEventJobDispatcherThread_releaseArea(thread);
        REDAInlineList_removeNodeEA(node);
        REDAFastBufferPool_returnBuffer(self->threadPool, thread);
    }
    QELEventJobDispatcher_release(self);
    return QEL_TRUE;
}
