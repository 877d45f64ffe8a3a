#include <string.h>

#include "event/JobDispatcherI.h"

QEL_LOG_SITE(QELEventLog_g_masks, QEL_EVENT_SUBMODULE_MASK_JOB_DISPATCHER);

int QELEventJobDispatcher_compareBucketAgents(const void *agentA, const void *agentB)
{
    const QELEventJobDispatcherAgent *a = (const QELEventJobDispatcherAgent *)agentA;
    const QELEventJobDispatcherAgent *b = (const QELEventJobDispatcherAgent *)agentB;
    if (a == b) {
        return 0;
    }
    const QELEventJobDispatcherTokenBucket *bucket = a->bucket;
    if (bucket != nullptr && bucket->agentPriorityCompare != nullptr) {
        if (a->priority != nullptr && b->priority != nullptr) {
            const int result = bucket->agentPriorityCompare(a->priority, b->priority);
            if (result != 0) {
                return (result > 0) ? -1 : 1; /* the greater priority comes first */
            }
        } else if (a->priority == nullptr && b->priority != nullptr) {
            return -1;
        } else if (a->priority != nullptr && b->priority == nullptr) {
            return 1;
        }
    }
    if (a->snHigh != b->snHigh) {
        return (a->snHigh < b->snHigh) ? -1 : 1;
    }
    if (a->snLow != b->snLow) {
        return (a->snLow < b->snLow) ? -1 : 1;
    }
    return 0;
}

int QELEventJobDispatcher_compareScheduledJobs(const void *jobA, const void *jobB)
{
    const QELEventJobDispatcherScheduledJob *a = (const QELEventJobDispatcherScheduledJob *)jobA;
    const QELEventJobDispatcherScheduledJob *b = (const QELEventJobDispatcherScheduledJob *)jobB;
    if (a == b) {
        return 0;
    }
    const QELEventJobDispatcherTokenBucket *bucket = (a->agent != nullptr) ? a->agent->bucket : nullptr;
    if (bucket != nullptr && bucket->jobPriorityCompare != nullptr) {
        const int result = bucket->jobPriorityCompare(a->priority, b->priority);
        if (result != 0) {
            return (result > 0) ? -1 : 1;
        }
    }
    if (a->snHigh != b->snHigh) {
        return (a->snHigh < b->snHigh) ? -1 : 1;
    }
    if (a->snLow != b->snLow) {
        return (a->snLow < b->snLow) ? -1 : 1;
    }
    return 0;
}

/* Makes the agent record's job list when it lacks it (the pool could not when it grew); whether it has one. */
static QELBool QELEventJobDispatcherAgent_makeParts(QELEventJobDispatcher *self, QELEventJobDispatcherAgent *agent)
{
    if (agent->scheduledJobs.magic != REDA_SKIPLIST_MAGIC &&
        !REDASkiplist_init(&agent->scheduledJobs, &self->scheduledJobsDescription,
                           QELEventJobDispatcher_compareScheduledJobs, nullptr, 0, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "scheduled jobs list");
    }
    return agent->scheduledJobs.magic == REDA_SKIPLIST_MAGIC;
}

QELBool QELEventJobDispatcherAgent_initBufferPoolBuffer(void *buffer, void *dispatcher)
{
    QELEventJobDispatcherAgent *agent = (QELEventJobDispatcherAgent *)buffer;
    memset(agent, 0, sizeof(*agent));
    QELEventJobDispatcherAgent_makeParts((QELEventJobDispatcher *)dispatcher, agent);
    return QEL_TRUE;
}

void QELEventJobDispatcherAgent_finalizeBufferPoolBuffer(void *buffer, void *)
{
    REDASkiplist_finalize(&((QELEventJobDispatcherAgent *)buffer)->scheduledJobs);
}

void QELEventJobDispatcher_retireIdleAgent(QELEventJobDispatcherAgent *agent)
{
    if (agent->scheduledJobs.nodeCount == 0 && agent->node.list != nullptr) {
        REDAInlineList_removeNodeEA(&agent->node);
        /*
         * Off the ready list nothing spends the grant. Kept, it would cover the agent's next job, which every
         * distribution then passes over, so that the job never reaches the thread.
         */
        const int32_t bytesPerToken = agent->bucket->property.bytes_per_token;
        if (bytesPerToken > 0 && agent->grantedBytes > 0) {
            /* Saturated: a refill that sets the tokens to the maximum never takes these, and they add up. */
            agent->bucket->leftoverTokens =
                QELEventJobDispatcher_addCounts(agent->bucket->leftoverTokens, agent->grantedBytes / bytesPerToken);
        }
        agent->grantedBytes = 0;
    }
}

void QELEventJobDispatcher_nextAgentSn(QELEventJobDispatcherTokenBucket *bucket, QELEventJobDispatcherAgent *agent)
{
    agent->snLow = bucket->agentSnLow;
    agent->snHigh = bucket->agentSnHigh;
    if (++bucket->agentSnLow == 0) {
        ++bucket->agentSnHigh;
    }
}

QELEventJobDispatcherAgent *QELEventJobDispatcher_createAgent(QELEventJobDispatcher *self,
                                                              QELEventJobDispatcherTokenBucket *bucket,
                                                              QELEventJobDispatcherThread *thread,
                                                              QELEventJobDispatcherAgentFunction function,
                                                              const void *identityStorage, const int32_t *value,
                                                              REDAWorker *worker)
{
    QELEventJobDispatcher_updateAgentPriorities(self, bucket, QEL_FALSE, worker);
    QELEventJobDispatcherAgent *agent = (QELEventJobDispatcherAgent *)REDAFastBufferPool_getBuffer(self->agentPool, -1);
    if (agent == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "agent get buffer from pool");
        return nullptr;
    }
    if (!QELEventJobDispatcherAgent_makeParts(self, agent)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "agent buffer badly initialized");
        REDAFastBufferPool_returnBuffer(self->agentPool, agent);
        return nullptr;
    }
    agent->value = (value != nullptr) ? *value : 0;
    agent->function = function;
    agent->thread = thread;
    agent->bucket = bucket;
    agent->refCount = 1;
    agent->priority = nullptr;
    agent->demand = 0;
    agent->grantedBytes = 0;
    agent->jobSnHigh = 0;
    agent->jobSnLow = 0;
    agent->needsResort = 0;
    if (identityStorage != nullptr) {
        memcpy(agent->storage, identityStorage, QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE);
    } else {
        memset(agent->storage, 0, QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE);
    }
    QELEventJobDispatcher_nextAgentSn(bucket, agent);
    QELBool existed = QEL_FALSE;
    REDASkiplistNode *node = REDASkiplist_assertNodeEA(&bucket->agents, &existed, agent, 0, 0);
    if (node == nullptr || existed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ALREADY_CREATED_s, "agent");
        REDAFastBufferPool_returnBuffer(self->agentPool, agent);
        return nullptr;
    }
    ++thread->agentCount;
    return agent;
}

QELEventJobDispatcherAgent *QELEventJobDispatcher_assertAgent(QELEventJobDispatcher *self,
                                                              QELEventJobDispatcherTokenBucket *bucket,
                                                              QELEventJobDispatcherThread *thread,
                                                              QELEventJobDispatcherAgentFunction function,
                                                              const void *identityStorage, const int32_t *value,
                                                              REDAWorker *worker)
{
    if (!QELEventJobDispatcher_lock(self->dispatcherEA, nullptr)) {
        return nullptr;
    }
    if (!QELEventJobDispatcher_lock(bucket->bucketEA, "entering bucket EA")) {
        QELEventJobDispatcher_unlock(self->dispatcherEA);
        return nullptr;
    }
    QELEventJobDispatcherAgent *found = nullptr;
    if (bucket->agentCompare != nullptr && identityStorage != nullptr) {
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&bucket->agents); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            QELEventJobDispatcherAgent *agent = QELEventJobDispatcher_agentOf(node);
            if (bucket->agentCompare(agent->storage, identityStorage) == 0) {
                found = agent;
                ++found->refCount;
                break;
            }
        }
    }
    if (found == nullptr) {
        found = QELEventJobDispatcher_createAgent(self, bucket, thread, function, identityStorage, value, worker);
    }
    QELEventJobDispatcher_unlock(bucket->bucketEA);
    QELEventJobDispatcher_unlock(self->dispatcherEA);
    return found;
}

QELBool QELEventJobDispatcher_destroyAgent(QELEventJobDispatcher *self, QELEventJobDispatcherAgent *agent,
                                           REDAWorker *worker)
{
    QELEventJobDispatcherTokenBucket *bucket = agent->bucket;
    QELEventJobDispatcherThread *thread = agent->thread;
    QELEventJobDispatcher_updateAgentPriorities(self, bucket, QEL_FALSE, worker);
    if (!QELEventJobDispatcher_lock(thread->threadEA, "entering thread EA")) {
        return QEL_FALSE;
    }
    if (QELEventJobDispatcher_lock(self->groupEA, "entering group EA")) {
        REDASkiplistNode *node;
        while ((node = REDASkiplist_getFirstNode(&agent->scheduledJobs)) != nullptr) {
            QELEventJobDispatcherScheduledJob *job = QELEventJobDispatcher_jobOf(node);
            QELEventJobDispatcherDefinedJob *definedJob = job->definedJob;
            definedJob->cancelled = 1;
            --definedJob->scheduledCount;
            QELEventJobDispatcher_dropScheduledJob(self, job, QEL_TRUE);
            if (definedJob->scheduledCount == 0 && definedJob->finalized) {
                QELEventJobDispatcher_destroyJob(self, definedJob, worker);
            }
        }
        QELEventJobDispatcher_unlock(self->groupEA);
    }
    QELBool ok = QEL_TRUE;
    REDASkiplistNode *removed = REDASkiplist_removeNodeEA(&bucket->agents, agent);
    if (removed == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "could not remove job agent");
        ok = QEL_FALSE;
    } else {
        REDASkiplist_deleteNode(&bucket->agents, removed);
    }
    if (agent->node.list != nullptr) {
        REDAInlineList_removeNodeEA(&agent->node);
    }
    QELEventJobDispatcher_unlock(thread->threadEA);
    if (ok) {
        agent->refCount = 0;
        REDAFastBufferPool_returnBuffer(self->agentPool, agent);
        --thread->agentCount;
    }
    return ok;
}

QELBool QELEventJobDispatcher_removeAgent(QELEventJobDispatcher *self, QELEventJobDispatcherAgent *agent,
                                          REDAWorker *worker)
{
    QELEventJobDispatcherTokenBucket *bucket = agent->bucket;
    if (!QELEventJobDispatcher_lock(self->dispatcherEA, nullptr)) {
        return QEL_FALSE;
    }
    if (!QELEventJobDispatcher_lock(bucket->bucketEA, "entering bucket EA")) {
        QELEventJobDispatcher_unlock(self->dispatcherEA);
        return QEL_FALSE;
    }
    QELBool ok = QELEventJobDispatcher_dropReference(self, agent, QELEventJobDispatcher_destroyAgent, worker);
    QELEventJobDispatcher_unlock(bucket->bucketEA);
    QELEventJobDispatcher_unlock(self->dispatcherEA);
    return ok;
}

void *QELEventJobDispatcher_invokeAgentBucketCallback(QELEventJobDispatcher *, QELEventJobDispatcherAgent *agent,
                                                      void *argument, REDAWorker *worker)
{
    QELEventJobDispatcherBucketCallback callback = agent->bucket->callback;
    return (callback == nullptr) ? nullptr : callback(argument, worker);
}
