#include <string.h>

#include "event/JobDispatcherI.h"

QEL_LOG_SITE(QELEventLog_g_masks, QEL_EVENT_SUBMODULE_MASK_JOB_DISPATCHER);

QELEventJobDispatcherGroup *QELEventJobDispatcher_createGroup(QELEventJobDispatcher *self,
                                                              QELEventJobDispatcherCompareFunction jobCompare,
                                                              QELEventJobDispatcherNotifyFunction notify,
                                                              const void *identityStorage,
                                                              const QELEventJobDispatcherGroupProperty *property,
                                                              REDAWorker *)
{
    static const QELEventJobDispatcherGroupProperty DEFAULT_PROPERTY = {-1, QEL_EVENT_JOB_DISPATCHER_PRUNING_TIMEOUT,
                                                                        0};
    QELEventJobDispatcherGroup *group = (QELEventJobDispatcherGroup *)REDAFastBufferPool_getBuffer(self->groupPool, -1);
    if (group == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "group get buffer from pool");
        return nullptr;
    }
    memset(group, 0, sizeof(*group));
    group->property = (property != nullptr) ? *property : DEFAULT_PROPERTY;
    group->jobCompare = jobCompare;
    group->notify = notify;
    group->refCount = 1;
    group->pending = 0;
    if (identityStorage != nullptr) {
        memcpy(group->storage, identityStorage, QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE);
    }
    if (group->property.maxJobs != -1) {
        QELOsapiSemaphoreProperty count = {0, group->property.maxJobs};
        group->maxJobsSemaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_COUNTING, &count);
        if (group->maxJobsSemaphore == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "max jobs count sem");
            REDAFastBufferPool_returnBuffer(self->groupPool, group);
            return nullptr;
        }
    }
    REDAInlineList_init(&group->definedJobs);
    REDAInlineList_addNodeToFrontEA(&self->groupList, &group->node);
    return group;
}

QELEventJobDispatcherGroup *QELEventJobDispatcher_assertGroup(QELEventJobDispatcher *self,
                                                              QELEventJobDispatcherCompareFunction jobCompare,
                                                              QELEventJobDispatcherNotifyFunction notify,
                                                              const void *identityStorage,
                                                              const QELEventJobDispatcherGroupProperty *property,
                                                              REDAWorker *worker)
{
    if (!QELEventJobDispatcher_lock(self->dispatcherEA, nullptr)) {
        return nullptr;
    }
    QELEventJobDispatcherGroup *found = nullptr;
    if (self->groupCompare != nullptr && identityStorage != nullptr) {
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->groupList); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            QELEventJobDispatcherGroup *group = (QELEventJobDispatcherGroup *)node;
            if (self->groupCompare(group->storage, identityStorage) == 0) {
                found = group;
                ++found->refCount;
                break;
            }
        }
    }
    if (found == nullptr) {
        found = QELEventJobDispatcher_createGroup(self, jobCompare, notify, identityStorage, property, worker);
    }
    QELEventJobDispatcher_unlock(self->dispatcherEA);
    return found;
}

QELBool QELEventJobDispatcher_destroyGroup(QELEventJobDispatcher *self, QELEventJobDispatcherGroup *group,
                                           REDAWorker *worker)
{
    /* Cancel the group's scheduled instances on every agent. */
    for (REDAInlineListNode *bucketNode = REDAInlineList_getFirst(&self->bucketList); bucketNode != nullptr;
         bucketNode = REDAInlineListNode_getNext(bucketNode)) {
        QELEventJobDispatcherTokenBucket *bucket = (QELEventJobDispatcherTokenBucket *)bucketNode;
        if (!QELEventJobDispatcher_lock(bucket->bucketEA, "entering bucket EA")) {
            return QEL_FALSE;
        }
        for (REDASkiplistNode *agentNode = REDASkiplist_getFirstNode(&bucket->agents); agentNode != nullptr;
             agentNode = REDASkiplistNode_getNext(agentNode)) {
            QELEventJobDispatcherAgent *agent = QELEventJobDispatcher_agentOf(agentNode);
            if (!QELEventJobDispatcher_lock(agent->thread->threadEA, "entering thread EA")) {
                continue;
            }
            if (QELEventJobDispatcher_lock(self->groupEA, "entering group EA")) {
                REDASkiplistNode *jobNode = REDASkiplist_getFirstNode(&agent->scheduledJobs);
                while (jobNode != nullptr) {
                    REDASkiplistNode *next = REDASkiplistNode_getNext(jobNode);
                    QELEventJobDispatcherScheduledJob *job = QELEventJobDispatcher_jobOf(jobNode);
                    if (job->definedJob->group == group) {
                        job->definedJob->cancelled = 1;
                        --job->definedJob->scheduledCount;
                        QELEventJobDispatcher_dropScheduledJob(self, job, QEL_TRUE);
                    }
                    jobNode = next;
                }
                QELEventJobDispatcher_retireIdleAgent(agent);
                QELEventJobDispatcher_unlock(self->groupEA);
            }
            QELEventJobDispatcher_unlock(agent->thread->threadEA);
        }
        QELEventJobDispatcher_unlock(bucket->bucketEA);
    }
    if (!QELEventJobDispatcher_lock(self->groupEA, "entering group EA")) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    REDAInlineListNode *node;
    while ((node = REDAInlineList_getFirst(&group->definedJobs)) != nullptr) {
        QELEventJobDispatcherDefinedJob *definedJob = (QELEventJobDispatcherDefinedJob *)node;
        definedJob->finalized = 1;
        if (!QELEventJobDispatcher_destroyJob(self, definedJob, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "could not destroy definedJob");
            ok = QEL_FALSE;
            break;
        }
    }
    QELEventJobDispatcher_unlock(self->groupEA);
    if (!ok) {
        return QEL_FALSE;
    }
    if (group->maxJobsSemaphore != nullptr) {
        QELOsapiSemaphore_delete(group->maxJobsSemaphore);
        group->maxJobsSemaphore = nullptr;
    }
    REDAInlineList_removeNodeEA(&group->node);
    group->refCount = 0;
    REDAFastBufferPool_returnBuffer(self->groupPool, group);
    return QEL_TRUE;
}

QELBool QELEventJobDispatcher_removeGroup(QELEventJobDispatcher *self, QELEventJobDispatcherGroup *group,
                                          REDAWorker *worker)
{
    if (!QELEventJobDispatcher_lock(self->dispatcherEA, nullptr)) {
        return QEL_FALSE;
    }
    QELBool ok = QELEventJobDispatcher_dropReference(self, group, QELEventJobDispatcher_destroyGroup, worker);
    QELEventJobDispatcher_unlock(self->dispatcherEA);
    return ok;
}
