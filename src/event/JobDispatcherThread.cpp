#include <string.h>

#include "advlog/AdvLogger.h"
#include "event/JobDispatcherI.h"
#include "event/ThreadName.h"
#include "osapi/Thread.h"

QEL_LOG_SITE(QELEventLog_g_masks, QEL_EVENT_SUBMODULE_MASK_JOB_DISPATCHER);

/*
 * Makes the parts of a pooled thread record that it lacks; whether it has them all. A part the pool could not make
 * when it grew is made when the record is next taken, so that a passing shortage of memory does not spoil the
 * record for good.
 */
static QELBool QELEventJobDispatcherThread_makeParts(QELEventJobDispatcher *self, QELEventJobDispatcherThread *thread)
{
    if (thread->worker == nullptr) {
        thread->worker = REDAWorkerFactory_createWorker(self->workerFactory, "qDsp");
        if (thread->worker == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "worker");
        }
    }
    if (thread->unblockSemaphore == nullptr) {
        thread->unblockSemaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
        if (thread->unblockSemaphore == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "unblock sem");
        }
    }
    if (thread->threadEA == nullptr) {
        thread->threadEA = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        if (thread->threadEA == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "thread EA");
        }
    }
    return thread->worker != nullptr && thread->unblockSemaphore != nullptr && thread->threadEA != nullptr;
}

QELBool QELEventJobDispatcherThread_initBufferPoolBuffer(void *buffer, void *dispatcher)
{
    QELEventJobDispatcherThread *thread = (QELEventJobDispatcherThread *)buffer;
    memset(thread, 0, sizeof(*thread));
    QELEventJobDispatcherThread_makeParts((QELEventJobDispatcher *)dispatcher, thread);
    REDAInlineList_init(&thread->readyList);
    return QEL_TRUE;
}

void QELEventJobDispatcherThread_finalizeBufferPoolBuffer(void *buffer, void *dispatcher)
{
    QELEventJobDispatcher *self = (QELEventJobDispatcher *)dispatcher;
    QELEventJobDispatcherThread *thread = (QELEventJobDispatcherThread *)buffer;
    if (thread->worker != nullptr) {
        REDAWorkerFactory_destroyWorker(self->workerFactory, thread->worker);
    }
    if (thread->unblockSemaphore != nullptr) {
        QELOsapiSemaphore_delete(thread->unblockSemaphore);
    }
    if (thread->threadEA != nullptr) {
        QELOsapiSemaphore_delete(thread->threadEA);
    }
}

void QELEventJobDispatcherThread_releaseArea(QELEventJobDispatcherThread *thread)
{
    if (thread->eaBeforeAgentFncs != nullptr) {
        REDAExclusiveArea_release(thread->eaBeforeAgentFncs);
        thread->eaBeforeAgentFncs = nullptr;
    }
}

QELEventJobDispatcherThread *QELEventJobDispatcher_createThread(QELEventJobDispatcher *self,
                                                                const void *identityStorage,
                                                                REDAExclusiveArea *eaBeforeAgentFncs,
                                                                const QELEventJobDispatcherThreadProperty *property,
                                                                REDAWorker *)
{
    static const QELEventJobDispatcherThreadProperty DEFAULT_PROPERTY =
        QEL_EVENT_JOB_DISPATCHER_THREAD_PROPERTY_DEFAULT;
    QELEventJobDispatcherThread *thread =
        (QELEventJobDispatcherThread *)REDAFastBufferPool_getBuffer(self->threadPool, -1);
    if (thread == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "thread get buffer from pool");
        return nullptr;
    }
    if (!QELEventJobDispatcherThread_makeParts(self, thread)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "thread buffer badly initialized");
        REDAFastBufferPool_returnBuffer(self->threadPool, thread);
        return nullptr;
    }
    thread->property = (property != nullptr) ? *property : DEFAULT_PROPERTY;
    thread->refCount = 1;
    thread->attachCount = 1;
    QELEvent_store(&thread->valid, 1);
    thread->agentCount = 0;
    if (identityStorage != nullptr) {
        memcpy(thread->storage, identityStorage, QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE);
    } else {
        memset(thread->storage, 0, QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE);
    }
    /*
     * The thread enters this area whenever it is woken, and may be woken after the area's owner let go of it (a
     * publisher deleted while its thread finishes a send): its reference keeps the area until the thread is gone.
     */
    thread->eaBeforeAgentFncs = eaBeforeAgentFncs != nullptr ? REDAExclusiveArea_addRef(eaBeforeAgentFncs) : nullptr;
    thread->dispatcher = self;
    thread->thread = nullptr;
    QELEvent_store(&thread->finished, 0);
    if (!thread->property.noThread) {
        char name[QEL_EVENT_THREAD_NAME_SIZE];
        QELEvent_formatThreadName(name, sizeof(name), "qDsp", self->property.domainId, self->property.participantId,
                                  self->property.participantIdForm != 0,
                                  REDAInlineList_getSize(&self->threadList));
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_EVENT_LOG_DISPATCHER_THREAD_STARTING_sdd, name, (int)thread->property.priority,
                (int)thread->property.stackSize);
        thread->thread = QELOsapiThreadFactory_createThread(
            self->threadFactory, name, thread->property.priority, thread->property.options, thread->property.stackSize,
            &thread->property.cpuBitmap, QELEventJobDispatcherThread_spawnedFnc, thread);
        if (thread->thread == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, name);
            QELEventJobDispatcherThread_releaseArea(thread);
            REDAFastBufferPool_returnBuffer(self->threadPool, thread);
            return nullptr;
        }
    } else {
        QELEvent_store(&thread->finished, 1);
    }
    REDAInlineList_addNodeToFrontEA(&self->threadList, &thread->node);
    return thread;
}

QELEventJobDispatcherThread *QELEventJobDispatcher_assertThread(QELEventJobDispatcher *self,
                                                                const void *identityStorage,
                                                                REDAExclusiveArea *eaBeforeAgentFncs,
                                                                const QELEventJobDispatcherThreadProperty *property,
                                                                REDAWorker *worker)
{
    if (!QELEventJobDispatcher_lock(self->dispatcherEA, nullptr)) {
        return nullptr;
    }
    QELEventJobDispatcherThread *found = nullptr;
    if (self->threadCompare != nullptr && identityStorage != nullptr) {
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->threadList); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            QELEventJobDispatcherThread *thread = (QELEventJobDispatcherThread *)node;
            if (QELEvent_load(&thread->valid) && self->threadCompare(thread->storage, identityStorage) == 0) {
                found = thread;
                ++found->refCount;
                ++found->attachCount;
                break;
            }
        }
    }
    if (found == nullptr) {
        found = QELEventJobDispatcher_createThread(self, identityStorage, eaBeforeAgentFncs, property, worker);
    }
    QELEventJobDispatcher_unlock(self->dispatcherEA);
    return found;
}

QELBool QELEventJobDispatcher_invalidateThread(QELEventJobDispatcher *, QELEventJobDispatcherThread *thread)
{
    QELEvent_store(&thread->valid, 0);
    if (QELOsapiSemaphore_give(thread->unblockSemaphore) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "invalidate thread");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELEventJobDispatcher_destroyThread(QELEventJobDispatcher *self, QELEventJobDispatcherThread *thread,
                                            REDAWorker *)
{
    static const QELNtpTime LOOK_PERIOD = {0, 0x028F5C29u}; /* 10 ms */
    if (thread->agentCount > 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "thread must have no associated agents when deleting");
        return QEL_FALSE;
    }
    if (!QELEventJobDispatcher_invalidateThread(self, thread)) {
        return QEL_FALSE;
    }
    const int64_t looks = (int64_t)100 * (self->property.threadDestructionTimeoutSec > 0
                                              ? self->property.threadDestructionTimeoutSec
                                              : 0);
    QELBool finished = QEL_FALSE;
    for (int64_t i = 0; i < looks; ++i) {
        if (QELEvent_load(&thread->finished)) {
            finished = QEL_TRUE;
            break;
        }
        QELOsapiThread_sleep(&LOOK_PERIOD);
    }
    if (!finished) {
        /* Still running: the record stays allocated and listed. */
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_LOG_ANY_s, "thread destruction timeout expired");
        return QEL_TRUE;
    }
    if (!thread->property.noThread && thread->thread != nullptr) {
        QELOsapiThreadFactory_deleteThread(self->threadFactory, thread->thread);
    }
    thread->thread = nullptr;
    QELEventJobDispatcherThread_releaseArea(thread);
    REDAInlineList_removeNodeEA(&thread->node);
    thread->refCount = 0;
    thread->attachCount = 0;
    REDAFastBufferPool_returnBuffer(self->threadPool, thread);
    return QEL_TRUE;
}

static QELBool QELEventJobDispatcher_threadStepAllowed(const QELEventJobDispatcher *self)
{
    return self->state == QEL_EVENT_JOB_DISPATCHER_STATE_RUNNING || self->state == QEL_EVENT_JOB_DISPATCHER_STATE_WOKEN;
}

QELBool QELEventJobDispatcher_detachThread(QELEventJobDispatcher *self, QELEventJobDispatcherThread *thread,
                                           REDAWorker *)
{
    if (!QELEventJobDispatcher_lock(self->dispatcherEA, nullptr)) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    if (QELEventJobDispatcher_threadStepAllowed(self) && --thread->attachCount == 0) {
        ok = QELEventJobDispatcher_invalidateThread(self, thread);
    }
    QELEventJobDispatcher_unlock(self->dispatcherEA);
    return ok;
}

QELBool QELEventJobDispatcher_removeThread(QELEventJobDispatcher *self, QELEventJobDispatcherThread *thread,
                                           REDAWorker *worker)
{
    if (!QELEventJobDispatcher_lock(self->dispatcherEA, nullptr)) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    if (QELEventJobDispatcher_threadStepAllowed(self)) {
        ok = QELEventJobDispatcher_dropReference(self, thread, QELEventJobDispatcher_destroyThread, worker);
    }
    QELEventJobDispatcher_unlock(self->dispatcherEA);
    return ok;
}

void *QELEventJobDispatcherThread_spawnedFnc(void *threadRecord)
{
    QELEventJobDispatcherThread *thread = (QELEventJobDispatcherThread *)threadRecord;
    QELEventJobDispatcher *self = thread->dispatcher;
    REDAWorker *worker = thread->worker;
    QELEventJobDispatcherListener *listener = self->listener;

    ADVLOGLogger_setCurrentWorker(worker);
    if (listener != nullptr && listener->onStarted != nullptr) {
        listener->onStarted(self, listener->onStartedParam, worker);
    }
    for (;;) {
        if (QELOsapiSemaphore_take(thread->unblockSemaphore, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "taking unblock sem");
            break;
        }
        if (!QELEvent_load(&thread->valid)) {
            break;
        }
        if (thread->eaBeforeAgentFncs != nullptr &&
            !REDAWorker_enterExclusiveArea(worker, nullptr, thread->eaBeforeAgentFncs)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "entering eaBeforeAgentFncs EA");
            continue;
        }
        if (QELEvent_load(&thread->valid) && QELEventJobDispatcher_lock(thread->threadEA, "entering thread EA")) {
            /*
             * An agent function may schedule a further job on its own agent. Its grant is taken out of the agent
             * before the call, so that the distribution this schedule makes serves the new job rather than count
             * the bytes being sent as still to spend; and as the agent is still on the ready list, nobody puts it
             * there again: an agent granted bytes during its call is kept aside and goes back for the next
             * round, or the new job would wait for some later schedule.
             */
            REDAInlineList grantedWhileRunning;
            REDAInlineList_init(&grantedWhileRunning);
            REDAInlineListNode *node;
            while ((node = REDAInlineList_getFirst(&thread->readyList)) != nullptr) {
                QELEventJobDispatcherAgent *agent = (QELEventJobDispatcherAgent *)node;
                QELEventJobDispatcherTokenBucket *bucket = agent->bucket;
                const int32_t granted = agent->grantedBytes;
                agent->grantedBytes = 0;
                const int32_t unused = agent->function(bucket->storage, thread->storage, agent->storage, granted,
                                                       &agent->scheduledJobs, worker);
                const int32_t bytesPerToken = QELEvent_load(&bucket->property.bytes_per_token);
                if (bytesPerToken != -1 && bytesPerToken > 0 && unused > 0) {
                    const int32_t tokens = unused / bytesPerToken;
                    if (tokens != 0 && QELEventJobDispatcher_lock(self->groupEA, "entering group EA")) {
                        /* Saturated: a refill that sets the tokens to the maximum never takes these. */
                        bucket->leftoverTokens = QELEventJobDispatcher_addCounts(bucket->leftoverTokens, tokens);
                        QELEventJobDispatcher_unlock(self->groupEA);
                    }
                }
                QELEventJobDispatcher_findFinishedJobs(self, agent, worker);
                REDAInlineList_removeNodeEA(node);
                if (agent->grantedBytes > 0) {
                    REDAInlineList_addNodeToBackEA(&grantedWhileRunning, node);
                }
            }
            if (REDAInlineList_getFirst(&grantedWhileRunning) != nullptr) {
                while ((node = REDAInlineList_getFirst(&grantedWhileRunning)) != nullptr) {
                    REDAInlineList_removeNodeEA(node);
                    REDAInlineList_addNodeToBackEA(&thread->readyList, node);
                }
                QELOsapiSemaphore_give(thread->unblockSemaphore);
            }
            QELEventJobDispatcher_unlock(thread->threadEA);
        }
        if (thread->eaBeforeAgentFncs != nullptr &&
            !REDAWorker_leaveExclusiveArea(worker, nullptr, thread->eaBeforeAgentFncs)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "leaving eaBeforeAgentFncs EA");
        }
        if (listener != nullptr && listener->onAgentsRun != nullptr) {
            listener->onAgentsRun(self, listener->onAgentsRunParam, worker);
        }
    }
    if (listener != nullptr && listener->onStopped != nullptr) {
        listener->onStopped(self, listener->onStoppedParam, worker);
    }
    QELEvent_store(&thread->finished, 1);
    return threadRecord;
}
