#ifndef QEL_EVENT_JOBDISPATCHERI_H
#define QEL_EVENT_JOBDISPATCHERI_H

#include "event/EventLog.h"
#include "event/JobDispatcher.h"

/* Takes one of the dispatcher's mutexes; a failure logs "!take mutex", or "!<what>" when named. */
inline QELBool QELEventJobDispatcher_lock(QELOsapiSemaphore *mutex, const char *what)
{
    if (QELOsapiSemaphore_take(mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        if (what != nullptr) {
            QELLog_log(QELEventLog_g_masks, QEL_EVENT_SUBMODULE_MASK_JOB_DISPATCHER, QEL_LOG_LEVEL_ERROR,
                       QEL_LOG_ANY_FAILURE_s, what);
        } else {
            QELLog_log(QELEventLog_g_masks, QEL_EVENT_SUBMODULE_MASK_JOB_DISPATCHER, QEL_LOG_LEVEL_ERROR,
                       QEL_LOG_MUTEX_TAKE_FAILURE);
        }
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* A lock that cannot be released is logged and the operation goes on. */
inline void QELEventJobDispatcher_unlock(QELOsapiSemaphore *mutex)
{
    if (QELOsapiSemaphore_give(mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QELLog_log(QELEventLog_g_masks, QEL_EVENT_SUBMODULE_MASK_JOB_DISPATCHER, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_MUTEX_GIVE_FAILURE);
    }
}

inline QELEventJobDispatcherScheduledJob *QELEventJobDispatcher_jobOf(const REDASkiplistNode *node)
{
    return (node == nullptr) ? nullptr : (QELEventJobDispatcherScheduledJob *)node->userData;
}

inline QELEventJobDispatcherAgent *QELEventJobDispatcher_agentOf(const REDASkiplistNode *node)
{
    return (node == nullptr) ? nullptr : (QELEventJobDispatcherAgent *)node->userData;
}

/*
 * Takes a scheduled job off its agent (the group EA is held): the agent's
 * demand falls by the bytes it still had, and losing the first job asks for
 * a resort. The record goes back to the pool.
 */
void QELEventJobDispatcher_dropScheduledJob(QELEventJobDispatcher *self, QELEventJobDispatcherScheduledJob *job,
                                            QELBool lowerDemand);
/*
 * Drops one reference of a thread, bucket, agent or group; the last one
 * destroys the record, and a destroy that fails keeps that reference (the
 * record stays usable). The caller holds the locks the destroy needs.
 */
template <typename Record>
inline QELBool QELEventJobDispatcher_dropReference(QELEventJobDispatcher *self, Record *record,
                                                   QELBool (*destroy)(QELEventJobDispatcher *, Record *, REDAWorker *),
                                                   REDAWorker *worker)
{
    if (--record->refCount != 0) {
        return QEL_TRUE;
    }
    QELBool ok = destroy(self, record, worker);
    if (!ok) {
        ++record->refCount;
    }
    return ok;
}

/* count + added, stopping at the largest count: tokens, and the bytes an agent's jobs need or were granted. */
inline int32_t QELEventJobDispatcher_addCounts(int32_t count, int64_t added)
{
    const int64_t sum = (int64_t)count + added;
    return (sum > INT32_MAX) ? INT32_MAX : (int32_t)sum;
}

/* Gives the agent the bucket's next sequence number, which orders agents of equal priority. */
void QELEventJobDispatcher_nextAgentSn(QELEventJobDispatcherTokenBucket *bucket, QELEventJobDispatcherAgent *agent);
/*
 * Unlinks an agent from its thread's ready list once it has no job left, giving its grant back to the bucket in
 * whole tokens as the thread does with bytes it did not use; called with the group EA held.
 */
void QELEventJobDispatcher_retireIdleAgent(QELEventJobDispatcherAgent *agent);
/* Gives back one count to the group's and the dispatcher's job-count semaphores. */
void QELEventJobDispatcher_giveJobCounts(QELEventJobDispatcher *self, QELEventJobDispatcherGroup *group);
/* Creates a dispatcher-owned pool with the growth of the property. */
REDAFastBufferPool *QELEventJobDispatcher_newPool(int32_t size, int32_t alignment,
                                                 const REDAFastBufferPoolGrowthProperty *growth,
                                                 REDAFastBufferPoolBufferInitializeFunction initialize,
                                                 REDAFastBufferPoolBufferFinalizeFunction finalize, void *parameter);

#endif
