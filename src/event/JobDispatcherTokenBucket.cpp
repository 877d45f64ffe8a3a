#include <limits.h>
#include <string.h>

#include "event/JobDispatcherI.h"

QEL_LOG_SITE(QELEventLog_g_masks, QEL_EVENT_SUBMODULE_MASK_JOB_DISPATCHER);

/* Makes the parts the bucket record lacks (the pool could not when it grew); whether it has them all. */
static QELBool QELEventJobDispatcherTokenBucket_makeParts(QELEventJobDispatcher *self,
                                                          QELEventJobDispatcherTokenBucket *bucket)
{
    if (bucket->agents.magic != REDA_SKIPLIST_MAGIC &&
        !REDASkiplist_init(&bucket->agents, &self->agentsDescription, QELEventJobDispatcher_compareBucketAgents,
                           nullptr, 0, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "agents list");
    }
    if (bucket->bucketEA == nullptr) {
        bucket->bucketEA = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        if (bucket->bucketEA == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "bucket EA");
        }
    }
    return bucket->agents.magic == REDA_SKIPLIST_MAGIC && bucket->bucketEA != nullptr;
}

QELBool QELEventJobDispatcherTokenBucket_initBufferPoolBuffer(void *buffer, void *dispatcher)
{
    QELEventJobDispatcherTokenBucket *bucket = (QELEventJobDispatcherTokenBucket *)buffer;
    memset(bucket, 0, sizeof(*bucket));
    QELEventJobDispatcherTokenBucket_makeParts((QELEventJobDispatcher *)dispatcher, bucket);
    return QEL_TRUE;
}

void QELEventJobDispatcherTokenBucket_finalizeBufferPoolBuffer(void *buffer, void *)
{
    QELEventJobDispatcherTokenBucket *bucket = (QELEventJobDispatcherTokenBucket *)buffer;
    REDASkiplist_finalize(&bucket->agents);
    if (bucket->bucketEA != nullptr) {
        QELOsapiSemaphore_delete(bucket->bucketEA);
    }
}

/* The refill event's storage: the dispatcher and the bucket, which identify it. */
struct QELEventJobDispatcherTokenEventStorage {
    QELEventJobDispatcher *dispatcher;
    QELEventJobDispatcherTokenBucket *bucket;
    unsigned char unused[QEL_EVENT_LISTENER_STORAGE_SIZE - 2 * sizeof(void *)];
};

/* How late a refill may come: one eighth of the period, shifting the 64-bit sec:frac value with the seconds signed. */
static QELNtpTime QELEventJobDispatcher_refillSnooze(const QELNtpTime *period)
{
    const int64_t value = (int64_t)(((uint64_t)(uint32_t)period->sec << 32) | (uint64_t)period->frac);
    const int64_t eighth = value >> 3;
    const QELNtpTime snooze = {(int32_t)(eighth >> 32), (uint32_t)eighth};
    return snooze;
}

QELBool QELEventJobDispatcher_postTokenEvent(QELEventJobDispatcher *self, QELEventJobDispatcherTokenBucket *bucket)
{
    static const QELNtpTime DUE_AT_ONCE = {0, 0};
    QELEventJobDispatcherTokenEventStorage storage = {self, bucket, {0}};
    const QELNtpTime snooze = QELEventJobDispatcher_refillSnooze(&bucket->property.period);
    if (self->eventGenerator == nullptr) {
        return QEL_FALSE;
    }
    return self->eventGenerator->postEvent(self->eventGenerator, &DUE_AT_ONCE, &snooze, &self->tokenListener,
                                           &storage, (int32_t)(2 * sizeof(void *)));
}

QELEventJobDispatcherTokenBucket *QELEventJobDispatcher_createTokenBucket(
    QELEventJobDispatcher *self, QELEventJobDispatcherCompareFunction agentCompare,
    QELEventJobDispatcherPriorityCompareFunction agentPriorityCompare,
    QELEventJobDispatcherPriorityCompareFunction jobPriorityCompare, QELEventJobDispatcherBucketCallback callback,
    const void *identityStorage, const QELEventJobDispatcherTokenBucketProperty *property, REDAWorker *)
{
    QELEventJobDispatcherTokenBucket *bucket =
        (QELEventJobDispatcherTokenBucket *)REDAFastBufferPool_getBuffer(self->bucketPool, -1);
    if (bucket == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "bucket get buffer from pool");
        return nullptr;
    }
    if (!QELEventJobDispatcherTokenBucket_makeParts(self, bucket)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "bucket buffer badly initialized");
        REDAFastBufferPool_returnBuffer(self->bucketPool, bucket);
        return nullptr;
    }
    bucket->property = *property;
    bucket->refCount = 1;
    bucket->alive = 1;
    bucket->tokens = 0;
    bucket->leftoverTokens = 0;
    bucket->agentSnLow = 0;
    bucket->agentSnHigh = 0;
    if (identityStorage != nullptr) {
        memcpy(bucket->storage, identityStorage, QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE);
    } else {
        memset(bucket->storage, 0, QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE);
    }
    bucket->agentCompare = agentCompare;
    bucket->agentPriorityCompare = agentPriorityCompare;
    bucket->jobPriorityCompare = jobPriorityCompare;
    bucket->callback = callback;
    if (!bucket->property.isPassive && !QELEventJobDispatcher_postTokenEvent(self, bucket)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "update token event");
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "post token event");
        REDAFastBufferPool_returnBuffer(self->bucketPool, bucket);
        return nullptr;
    }
    REDAInlineList_addNodeToFrontEA(&self->bucketList, &bucket->node);
    return bucket;
}

QELEventJobDispatcherTokenBucket *QELEventJobDispatcher_assertTokenBucket(
    QELEventJobDispatcher *self, QELEventJobDispatcherCompareFunction agentCompare,
    QELEventJobDispatcherPriorityCompareFunction agentPriorityCompare,
    QELEventJobDispatcherPriorityCompareFunction jobPriorityCompare, QELEventJobDispatcherBucketCallback callback,
    const void *identityStorage, const QELEventJobDispatcherTokenBucketProperty *property, REDAWorker *worker)
{
    if (property == nullptr || !QELEventJobDispatcher_lock(self->dispatcherEA, nullptr)) {
        return nullptr;
    }
    QELEventJobDispatcherTokenBucket *found = nullptr;
    if (self->bucketCompare != nullptr && identityStorage != nullptr) {
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->bucketList); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            QELEventJobDispatcherTokenBucket *bucket = (QELEventJobDispatcherTokenBucket *)node;
            if (bucket->alive && self->bucketCompare(bucket->storage, identityStorage) == 0) {
                found = bucket;
                ++found->refCount;
                break;
            }
        }
    }
    if (found == nullptr) {
        found = QELEventJobDispatcher_createTokenBucket(self, agentCompare, agentPriorityCompare, jobPriorityCompare,
                                                        callback, identityStorage, property, worker);
    }
    QELEventJobDispatcher_unlock(self->dispatcherEA);
    return found;
}

QELBool QELEventJobDispatcher_destroyTokenBucket(QELEventJobDispatcher *self, QELEventJobDispatcherTokenBucket *bucket,
                                                 REDAWorker *)
{
    if (!QELEventJobDispatcher_lock(bucket->bucketEA, "entering bucket EA")) {
        return QEL_FALSE;
    }
    if (bucket->agents.nodeCount > 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "token bucket must contain no agents when deleting");
        QELEventJobDispatcher_unlock(bucket->bucketEA);
        return QEL_FALSE;
    }
    bucket->alive = 0;
    const QELBool passive = bucket->property.isPassive ? QEL_TRUE : QEL_FALSE;
    QELEventJobDispatcher_unlock(bucket->bucketEA);
    if (passive) {
        REDAInlineList_removeNodeEA(&bucket->node);
        REDAFastBufferPool_returnBuffer(self->bucketPool, bucket);
    }
    return QEL_TRUE;
}

QELBool QELEventJobDispatcher_removeTokenBucket(QELEventJobDispatcher *self, QELEventJobDispatcherTokenBucket *bucket,
                                                REDAWorker *worker)
{
    if (!QELEventJobDispatcher_lock(self->dispatcherEA, nullptr)) {
        return QEL_FALSE;
    }
    QELBool ok = QELEventJobDispatcher_dropReference(self, bucket, QELEventJobDispatcher_destroyTokenBucket, worker);
    QELEventJobDispatcher_unlock(self->dispatcherEA);
    return ok;
}

QELBool QELEventJobDispatcher_setTokenBucketProperty(QELEventJobDispatcher *, QELEventJobDispatcherTokenBucket *bucket,
                                                     const QELEventJobDispatcherTokenBucketProperty *property,
                                                     REDAWorker *)
{
    if (!QELEventJobDispatcher_lock(bucket->bucketEA, "entering bucket EA")) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    if ((property->isPassive != 0) != (bucket->property.isPassive != 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "isPassive is immutable");
        ok = QEL_FALSE;
    } else {
        /*
         * The dispatcher's threads read the bytes per token without the bucket EA (they hold their thread EA, which
         * comes after it), to turn the bytes an agent did not use back into tokens: that one word is stored
         * atomically, and the rest, read only under the bucket EA, field by field around it.
         */
        bucket->property.isPassive = property->isPassive;
        bucket->property.max_tokens = property->max_tokens;
        bucket->property.tokens_added_per_period = property->tokens_added_per_period;
        bucket->property.tokens_leaked_per_period = property->tokens_leaked_per_period;
        bucket->property.period = property->period;
        QELEvent_store(&bucket->property.bytes_per_token, property->bytes_per_token);
    }
    QELEventJobDispatcher_unlock(bucket->bucketEA);
    return ok;
}

int32_t QELEventJobDispatcher_onAddTokens(const QELEventListener *, QELNtpTime *newTime, QELNtpTime *newSnooze,
                                          const QELNtpTime *now, const QELNtpTime *, const QELNtpTime *, void *storage,
                                          REDAWorker *worker)
{
    const QELEventJobDispatcherTokenEventStorage *event = (const QELEventJobDispatcherTokenEventStorage *)storage;
    QELEventJobDispatcher *self = event->dispatcher;
    QELEventJobDispatcherTokenBucket *bucket = event->bucket;

    if (!QELEventJobDispatcher_lock(self->dispatcherEA, nullptr)) {
        return 0;
    }
    if (!bucket->alive) {
        REDAInlineList_removeNodeEA(&bucket->node);
        REDAFastBufferPool_returnBuffer(self->bucketPool, bucket);
        QELEventJobDispatcher_unlock(self->dispatcherEA);
        return 0;
    }
    QELEventJobDispatcher_unlock(self->dispatcherEA);

    if (!QELEventJobDispatcher_lock(bucket->bucketEA, "entering bucket EA")) {
        /* Skipped: try again one period later. */
        *newTime = QELEvent_addTimeSaturated(now, &bucket->property.period);
        return 1;
    }
    const QELEventJobDispatcherTokenBucketProperty *property = &bucket->property;
    if (property->tokens_added_per_period == -1) {
        bucket->tokens = property->max_tokens;
    } else {
        /* Unlimited tokens left from an unlimited property would never run out under the finite one now set. */
        if (bucket->tokens == -1)
            bucket->tokens = 0;
        bucket->tokens = QELEventJobDispatcher_addCounts(bucket->tokens, property->tokens_added_per_period);
        if (QELEventJobDispatcher_lock(self->groupEA, "entering group EA")) {
            bucket->tokens = QELEventJobDispatcher_addCounts(bucket->tokens, bucket->leftoverTokens);
            bucket->leftoverTokens = 0;
            QELEventJobDispatcher_unlock(self->groupEA);
        }
        if (property->max_tokens != -1 && (bucket->tokens == -1 || bucket->tokens > property->max_tokens)) {
            bucket->tokens = property->max_tokens;
        }
    }
    QELEventJobDispatcher_distributeTokens(self, bucket, worker);
    if (property->tokens_leaked_per_period == -1) {
        bucket->tokens = 0;
    } else if (bucket->tokens != -1) {
        bucket->tokens -= property->tokens_leaked_per_period;
        if (bucket->tokens < 0) {
            bucket->tokens = 0;
        }
    }
    *newTime = QELEvent_addTimeSaturated(now, &property->period);
    /*
     * The lateness goes with the period now set: the event thread may sleep that long past the due time, so the
     * eighth of a period that was shortened would hold every refill back by the old period's measure, and the
     * bucket would meter at a small part of its new rate for good.
     */
    *newSnooze = QELEventJobDispatcher_refillSnooze(&property->period);
    QELEventJobDispatcher_unlock(bucket->bucketEA);
    return 1;
}
