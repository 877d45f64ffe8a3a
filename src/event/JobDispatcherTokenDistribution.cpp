#include <limits.h>
#include <string.h>

#include "event/JobDispatcherI.h"

QEL_LOG_SITE(QELEventLog_g_masks, QEL_EVENT_SUBMODULE_MASK_JOB_DISPATCHER);

/* The thread whose EA the distribution holds while it touches that thread's agents. */
struct QELEventJobDispatcherThreadHold {
    QELEventJobDispatcherThread *thread;
    QELBool appended; /* an agent was newly put on its ready list */
};

static void QELEventJobDispatcherThreadHold_release(QELEventJobDispatcherThreadHold *hold, REDAWorker *worker)
{
    if (hold->thread == nullptr) {
        return;
    }
    QELEventJobDispatcherThread *thread = hold->thread;
    QELEventJobDispatcher_unlock(thread->threadEA);
    /*
     * The thread enters its area before it runs an agent. A writer scheduling a sample holds that area: the thread
     * is woken when the writer leaves it, not to sleep on it at once.
     */
    if (hold->appended && !REDAWorker_giveOnLeaving(worker, thread->eaBeforeAgentFncs, thread->unblockSemaphore)) {
        QELOsapiSemaphore_give(thread->unblockSemaphore);
    }
    hold->thread = nullptr;
    hold->appended = QEL_FALSE;
}

static QELBool QELEventJobDispatcherThreadHold_moveTo(QELEventJobDispatcherThreadHold *hold,
                                                      QELEventJobDispatcherThread *thread, REDAWorker *worker)
{
    if (hold->thread == thread) {
        return QEL_TRUE;
    }
    QELEventJobDispatcherThreadHold_release(hold, worker);
    if (!QELEventJobDispatcher_lock(thread->threadEA, "entering thread EA")) {
        return QEL_FALSE;
    }
    hold->thread = thread;
    return QEL_TRUE;
}

static int32_t QELEventJobDispatcher_firstPriorityWord(const QELEventJobDispatcherAgent *agent)
{
    return (agent->priority != nullptr) ? *(const int32_t *)agent->priority : -1;
}

static QELBool QELEventJobDispatcher_equalAgentPriority(const QELEventJobDispatcherTokenBucket *bucket,
                                                        const QELEventJobDispatcherAgent *a,
                                                        const QELEventJobDispatcherAgent *b)
{
    if (bucket->agentPriorityCompare == nullptr) {
        return QEL_TRUE;
    }
    if (a->priority == nullptr || b->priority == nullptr) {
        return a->priority == nullptr && b->priority == nullptr;
    }
    return bucket->agentPriorityCompare(a->priority, b->priority) == 0;
}

static QELBool QELEventJobDispatcher_moveBehindEquals(QELEventJobDispatcherTokenBucket *bucket,
                                                      QELEventJobDispatcherAgent *agent)
{
    REDASkiplistNode *removed = REDASkiplist_removeNodeEA(&bucket->agents, agent);
    if (removed == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_REMOVE_FAILURE_s, "agent");
        return QEL_FALSE;
    }
    REDASkiplist_deleteNode(&bucket->agents, removed);
    QELEventJobDispatcher_nextAgentSn(bucket, agent);
    QELBool existed = QEL_FALSE;
    REDASkiplistNode *node = REDASkiplist_assertNodeEA(&bucket->agents, &existed, agent, 0, 0);
    if (node == nullptr || existed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ALREADY_CREATED_s, "agent");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void QELEventJobDispatcher_updateAgentPriorities(QELEventJobDispatcher *, QELEventJobDispatcherTokenBucket *bucket,
                                                 QELBool force, REDAWorker *)
{
    if (bucket->agentPriorityCompare == nullptr) {
        return;
    }
    if (force) {
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&bucket->agents); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            QELEvent_store(&QELEventJobDispatcher_agentOf(node)->needsResort, 1);
        }
    }
    /* One agent at a time: a re-inserted agent may land further on and must not be visited twice. */
    for (;;) {
        QELEventJobDispatcherAgent *agent = nullptr;
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&bucket->agents); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            if (QELEvent_load(&QELEventJobDispatcher_agentOf(node)->needsResort)) {
                agent = QELEventJobDispatcher_agentOf(node);
                break;
            }
        }
        if (agent == nullptr) {
            return;
        }
        QELEvent_store(&agent->needsResort, 0);
        if (!QELEventJobDispatcher_lock(agent->thread->threadEA, "entering thread EA")) {
            continue;
        }
        REDASkiplistNode *removed = REDASkiplist_removeNodeEA(&bucket->agents, agent);
        if (removed == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "could not remove re-sorting agent");
            QELEventJobDispatcher_unlock(agent->thread->threadEA);
            continue;
        }
        REDASkiplist_deleteNode(&bucket->agents, removed);
        const QELEventJobDispatcherScheduledJob *first =
            QELEventJobDispatcher_jobOf(REDASkiplist_getFirstNode(&agent->scheduledJobs));
        if (first != nullptr && first->priority != nullptr) {
            memcpy(agent->priorityCopy, first->priority, QEL_EVENT_JOB_DISPATCHER_PRIORITY_SIZE);
            agent->priority = agent->priorityCopy;
        } else {
            agent->priority = nullptr;
        }
        QELEventJobDispatcher_nextAgentSn(bucket, agent);
        QELBool existed = QEL_FALSE;
        REDASkiplistNode *node = REDASkiplist_assertNodeEA(&bucket->agents, &existed, agent, 0, 0);
        if (node == nullptr || existed) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "re-sorted job agent already exists");
        }
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, QEL_EVENT_LOG_AGENT_PRIORITY_pd, (void *)agent,
                QELEventJobDispatcher_firstPriorityWord(agent));
        QELEventJobDispatcher_unlock(agent->thread->threadEA);
    }
}

/* Grants one agent its portion; stillNeeds tells whether it wants more in the next round. */
static void QELEventJobDispatcher_grant(QELEventJobDispatcherTokenBucket *bucket, QELEventJobDispatcherAgent *agent,
                                        int32_t portion, QELBool *stillNeeds)
{
    const int32_t bytesPerToken = bucket->property.bytes_per_token;
    const int64_t need = (int64_t)agent->demand - agent->grantedBytes;
    *stillNeeds = QEL_FALSE;
    if (bucket->tokens == -1) {
        int64_t grant = need;
        if (bytesPerToken > 0) {
            grant = (need + bytesPerToken - 1) / bytesPerToken * bytesPerToken;
        }
        agent->grantedBytes =
            (int32_t)((int64_t)agent->grantedBytes + grant > INT32_MAX ? INT32_MAX : agent->grantedBytes + grant);
        return;
    }
    if (bytesPerToken == -1 || bytesPerToken <= 0) {
        agent->grantedBytes += (int32_t)need;
        bucket->tokens -= 1;
        return;
    }
    if (need > (int64_t)portion * bytesPerToken) {
        agent->grantedBytes += portion * bytesPerToken;
        bucket->tokens -= portion;
        *stillNeeds = QEL_TRUE;
        return;
    }
    const int64_t tokens = (need + bytesPerToken - 1) / bytesPerToken;
    agent->grantedBytes = QELEventJobDispatcher_addCounts(agent->grantedBytes, tokens * bytesPerToken);
    bucket->tokens -= (int32_t)tokens;
}

void QELEventJobDispatcher_distributeTokens(QELEventJobDispatcher *self, QELEventJobDispatcherTokenBucket *bucket,
                                            REDAWorker *worker)
{
    QELEventJobDispatcher_updateAgentPriorities(self, bucket, QEL_FALSE, worker);
    if (bucket->tokens == 0) {
        return;
    }
    QELEventJobDispatcherThreadHold hold = {nullptr, QEL_FALSE};
    REDASkiplistNode *groupStart = REDASkiplist_getFirstNode(&bucket->agents);
    while (groupStart != nullptr && bucket->tokens != 0) {
        QELEventJobDispatcherAgent *first = QELEventJobDispatcher_agentOf(groupStart);
        int32_t groupSize = 1;
        REDASkiplistNode *nextGroup = REDASkiplistNode_getNext(groupStart);
        while (nextGroup != nullptr &&
               QELEventJobDispatcher_equalAgentPriority(bucket, first, QELEventJobDispatcher_agentOf(nextGroup))) {
            ++groupSize;
            nextGroup = REDASkiplistNode_getNext(nextGroup);
        }
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, QEL_EVENT_LOG_AGENTS_AT_PRIORITY_dd, (int)groupSize,
                QELEventJobDispatcher_firstPriorityWord(first));

        QELBool shortOfTokens = QEL_FALSE;
        int32_t needing = groupSize;
        while (needing > 0 && bucket->tokens != 0) {
            int32_t share = 0;
            int32_t extra = 0;
            if (bucket->tokens != -1) {
                share = bucket->tokens / needing;
                extra = bucket->tokens % needing;
                if (bucket->tokens < needing) {
                    shortOfTokens = QEL_TRUE;
                }
            }
            int32_t served = 0;
            int32_t stillNeeding = 0;
            REDASkiplistNode *node = groupStart;
            for (int32_t i = 0; i < groupSize && bucket->tokens != 0; ++i, node = REDASkiplistNode_getNext(node)) {
                QELEventJobDispatcherAgent *agent = QELEventJobDispatcher_agentOf(node);
                /* The agent's counts belong to its thread's EA. */
                if (!QELEventJobDispatcherThreadHold_moveTo(&hold, agent->thread, worker)) {
                    continue;
                }
                if (agent->grantedBytes >= agent->demand) {
                    continue;
                }
                QELBool stillNeeds = QEL_FALSE;
                QELEventJobDispatcher_grant(bucket, agent, share + (served < extra ? 1 : 0), &stillNeeds);
                if (stillNeeds) {
                    ++stillNeeding;
                }
                if (agent->node.list == nullptr) {
                    REDAInlineList_addNodeToBackEA(&agent->thread->readyList, &agent->node);
                    hold.appended = QEL_TRUE;
                }
                ++served;
            }
            if (served == 0) {
                break; /* nobody could be served: no progress is possible */
            }
            needing = stillNeeding;
        }
        if (shortOfTokens && groupSize > 1) {
            /* The first agent goes behind its equals, so that the next refill serves another first. */
            QELEventJobDispatcher_moveBehindEquals(bucket, first);
        }
        groupStart = nextGroup;
    }
    QELEventJobDispatcherThreadHold_release(&hold, worker);
}
