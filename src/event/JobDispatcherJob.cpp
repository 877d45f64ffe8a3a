#include <string.h>

#include "event/JobDispatcherI.h"

QEL_LOG_SITE(QELEventLog_g_masks, QEL_EVENT_SUBMODULE_MASK_JOB_DISPATCHER);

void QELEventJobDispatcher_dropScheduledJob(QELEventJobDispatcher *self, QELEventJobDispatcherScheduledJob *job,
                                            QELBool lowerDemand)
{
    QELEventJobDispatcherAgent *agent = job->agent;
    const QELBool wasFirst = (QELEventJobDispatcher_jobOf(REDASkiplist_getFirstNode(&agent->scheduledJobs)) == job);
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(&agent->scheduledJobs, job);
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "could not remove scheduled job");
        return;
    }
    REDASkiplist_deleteNode(&agent->scheduledJobs, node);
    if (lowerDemand && job->remainingBytes > 0) {
        agent->demand -= job->remainingBytes;
        if (agent->demand < 0) {
            agent->demand = 0;
        }
    }
    if (wasFirst) {
        QELEvent_store(&agent->needsResort, 1);
    }
    REDAFastBufferPool_returnBuffer(self->scheduledJobPool, job);
}

void QELEventJobDispatcher_giveJobCounts(QELEventJobDispatcher *self, QELEventJobDispatcherGroup *group)
{
    if (group->maxJobsSemaphore != nullptr) {
        QELOsapiSemaphore_give(group->maxJobsSemaphore);
    }
    if (self->jobsCountSemaphore != nullptr) {
        QELOsapiSemaphore_give(self->jobsCountSemaphore);
    }
}

static void QELEventJobDispatcher_notify(QELEventJobDispatcherGroup *group, void *jobStorage, int32_t code,
                                         REDAWorker *worker)
{
    if (group->notify != nullptr) {
        group->notify(group, group->storage, jobStorage, code, worker);
    }
}

QELBool QELEventJobDispatcher_destroyJob(QELEventJobDispatcher *self, QELEventJobDispatcherDefinedJob *definedJob,
                                         REDAWorker *worker)
{
    if (definedJob->scheduledCount != 0 || !definedJob->finalized) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "definedJob still executing");
        return QEL_FALSE;
    }
    QELEventJobDispatcherGroup *group = definedJob->group;
    const int32_t mask = group->property.notificationMask;
    const int32_t code = definedJob->cancelled ? QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_CANCELLED
                                               : QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_ENDED;
    if (mask & code) {
        QELEventJobDispatcher_notify(group, definedJob->storage, code, worker);
    }
    REDAInlineList_removeNodeEA(&definedJob->node);
    REDAFastBufferPool_returnBuffer(self->definedJobPool, definedJob);
    QELEventJobDispatcher_giveJobCounts(self, group);
    if (REDAInlineList_getSize(&group->definedJobs) == 0) {
        if (mask & QEL_EVENT_JOB_DISPATCHER_NOTIFY_GROUP_EMPTY) {
            QELEventJobDispatcher_notify(group, nullptr, QEL_EVENT_JOB_DISPATCHER_NOTIFY_GROUP_EMPTY, worker);
        } else if (group->pending && (mask & QEL_EVENT_JOB_DISPATCHER_NOTIFY_GROUP_EMPTY_PENDING)) {
            QELEventJobDispatcher_notify(group, nullptr, QEL_EVENT_JOB_DISPATCHER_NOTIFY_GROUP_EMPTY_PENDING, worker);
        }
    }
    return QEL_TRUE;
}

void QELEventJobDispatcher_findFinishedJobs(QELEventJobDispatcher *self, QELEventJobDispatcherAgent *agent,
                                            REDAWorker *worker)
{
    if (!QELEventJobDispatcher_lock(self->groupEA, "entering group EA")) {
        return;
    }
    int32_t demand = 0;
    REDASkiplistNode *node = REDASkiplist_getFirstNode(&agent->scheduledJobs);
    while (node != nullptr) {
        REDASkiplistNode *next = REDASkiplistNode_getNext(node);
        QELEventJobDispatcherScheduledJob *job = QELEventJobDispatcher_jobOf(node);
        QELEventJobDispatcherDefinedJob *definedJob = job->definedJob;
        if (job->remainingBytes != job->initialBytes) {
            definedJob->started = 1;
        }
        if (job->remainingBytes <= 0) {
            --definedJob->scheduledCount;
            QELEventJobDispatcher_dropScheduledJob(self, job, QEL_FALSE);
            if (definedJob->scheduledCount == 0 && definedJob->finalized &&
                !QELEventJobDispatcher_destroyJob(self, definedJob, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "could not destroy defined job");
            }
        } else {
            demand = QELEventJobDispatcher_addCounts(demand, job->remainingBytes);
        }
        node = next;
    }
    agent->demand = demand;
    QELEventJobDispatcher_unlock(self->groupEA);
}

QELBool QELEventJobDispatcher_finalizeJob(QELEventJobDispatcher *self, QELEventJobDispatcherDefinedJob *definedJob,
                                          REDAWorker *worker)
{
    if (!QELEventJobDispatcher_lock(self->groupEA, "entering group EA")) {
        return QEL_FALSE;
    }
    definedJob->finalized = 1;
    QELBool ok = QEL_TRUE;
    if (definedJob->scheduledCount == 0) {
        ok = QELEventJobDispatcher_destroyJob(self, definedJob, worker);
    }
    QELEventJobDispatcher_unlock(self->groupEA);
    return ok;
}

QELEventJobDispatcherDefinedJob *QELEventJobDispatcher_pruneJobTimeout(QELEventJobDispatcher *self,
                                                                       QELEventJobDispatcherGroup *group,
                                                                       const QELNtpTime *timeout, REDAWorker *)
{
    static const QELNtpTime ZERO = {0, 0};
    QELNtpTime wait = (timeout != nullptr) ? *timeout : ZERO;
    const QELBool positiveFinite =
        (wait.sec > 0 || (wait.sec == 0 && wait.frac > 0)) && wait.sec != QEL_NTP_TIME_SEC_MAX;
    QELNtpTime start = ZERO;
    if (positiveFinite && !self->clock->getTime(self->clock, &start)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "could not get time");
        return nullptr;
    }
    if (group->maxJobsSemaphore != nullptr &&
        QELOsapiSemaphore_take(group->maxJobsSemaphore, &wait) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        return nullptr;
    }
    if (positiveFinite) {
        QELNtpTime now;
        if (!self->clock->getTime(self->clock, &now)) {
            if (group->maxJobsSemaphore != nullptr) {
                QELOsapiSemaphore_give(group->maxJobsSemaphore);
            }
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "could not get time");
            return nullptr;
        }
        const QELNtpTime deadline = QELEvent_addTimeSaturated(&start, &wait);
        if (deadline.sec == QEL_NTP_TIME_SEC_MAX) {
            /* infinite stays infinite, and so does an end past the last representable second: wrapped, it had passed */
        } else if (now.sec == QEL_NTP_TIME_SEC_MAX || QELEvent_compareTime(&deadline, &now) <= 0) {
            wait = ZERO;
        } else {
            wait = QELEvent_subtractTime(&deadline, &now);
        }
    }
    if (self->jobsCountSemaphore != nullptr &&
        QELOsapiSemaphore_take(self->jobsCountSemaphore, &wait) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        if (group->maxJobsSemaphore != nullptr) {
            QELOsapiSemaphore_give(group->maxJobsSemaphore);
        }
        return nullptr;
    }
    QELEventJobDispatcherDefinedJob *record = nullptr;
    if (QELEventJobDispatcher_lock(self->groupEA, "entering group EA")) {
        record = (QELEventJobDispatcherDefinedJob *)REDAFastBufferPool_getBuffer(self->definedJobPool, -1);
        if (record == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "defined job get buffer from pool");
        }
        QELEventJobDispatcher_unlock(self->groupEA);
    }
    if (record == nullptr) {
        QELEventJobDispatcher_giveJobCounts(self, group);
    }
    return record;
}

/* Takes every lock from the dispatcher EA down to the group EA, or none. */
static QELBool QELEventJobDispatcher_lockEverything(QELEventJobDispatcher *self)
{
    if (!QELEventJobDispatcher_lock(self->dispatcherEA, nullptr)) {
        return QEL_FALSE;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->bucketList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        QELOsapiSemaphore_take(((QELEventJobDispatcherTokenBucket *)node)->bucketEA, nullptr);
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->threadList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        QELOsapiSemaphore_take(((QELEventJobDispatcherThread *)node)->threadEA, nullptr);
    }
    QELOsapiSemaphore_take(self->groupEA, nullptr);
    return QEL_TRUE;
}

static void QELEventJobDispatcher_unlockEverything(QELEventJobDispatcher *self)
{
    QELEventJobDispatcher_unlock(self->groupEA);
    for (REDAInlineListNode *node = REDAInlineList_getLast(&self->threadList); node != nullptr; node = node->prev) {
        if (node == &self->threadList.sentinel) {
            break;
        }
        QELEventJobDispatcher_unlock(((QELEventJobDispatcherThread *)node)->threadEA);
    }
    for (REDAInlineListNode *node = REDAInlineList_getLast(&self->bucketList); node != nullptr; node = node->prev) {
        if (node == &self->bucketList.sentinel) {
            break;
        }
        QELEventJobDispatcher_unlock(((QELEventJobDispatcherTokenBucket *)node)->bucketEA);
    }
    QELEventJobDispatcher_unlock(self->dispatcherEA);
}

QELEventJobDispatcherDefinedJob *QELEventJobDispatcher_pruneJobOldestUnstarted(QELEventJobDispatcher *self,
                                                                               QELEventJobDispatcherGroup *group,
                                                                               REDAWorker *worker)
{
    QELEventJobDispatcherDefinedJob *record = QELEventJobDispatcher_pruneJobTimeout(self, group, nullptr, worker);
    if (record != nullptr) {
        return record;
    }
    if (!QELEventJobDispatcher_lockEverything(self)) {
        return nullptr;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&group->definedJobs); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        QELEventJobDispatcherDefinedJob *definedJob = (QELEventJobDispatcherDefinedJob *)node;
        if (definedJob->finalized && !definedJob->started) {
            record = definedJob;
            break;
        }
    }
    if (record != nullptr) {
        for (REDAInlineListNode *bucketNode = REDAInlineList_getFirst(&self->bucketList); bucketNode != nullptr;
             bucketNode = REDAInlineListNode_getNext(bucketNode)) {
            QELEventJobDispatcherTokenBucket *bucket = (QELEventJobDispatcherTokenBucket *)bucketNode;
            for (REDASkiplistNode *agentNode = REDASkiplist_getFirstNode(&bucket->agents); agentNode != nullptr;
                 agentNode = REDASkiplistNode_getNext(agentNode)) {
                QELEventJobDispatcherAgent *agent = QELEventJobDispatcher_agentOf(agentNode);
                REDASkiplistNode *jobNode = REDASkiplist_getFirstNode(&agent->scheduledJobs);
                while (jobNode != nullptr) {
                    REDASkiplistNode *next = REDASkiplistNode_getNext(jobNode);
                    QELEventJobDispatcherScheduledJob *job = QELEventJobDispatcher_jobOf(jobNode);
                    if (job->definedJob == record) {
                        --record->scheduledCount;
                        QELEventJobDispatcher_dropScheduledJob(self, job, QEL_TRUE);
                    }
                    jobNode = next;
                }
                QELEventJobDispatcher_retireIdleAgent(agent);
            }
        }
        if (group->property.notificationMask & QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_PRUNED) {
            QELEventJobDispatcher_notify(group, record->storage, QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_PRUNED, worker);
        }
        REDAInlineList_removeNodeEA(&record->node);
    }
    QELEventJobDispatcher_unlockEverything(self);
    return record;
}

QELEventJobDispatcherDefinedJob *QELEventJobDispatcher_defineJob(QELEventJobDispatcher *self, int32_t *result,
                                                                 QELEventJobDispatcherGroup *group, int32_t size,
                                                                 const QELNtpTime *timeout, const void *storage,
                                                                 REDAWorker *worker)
{
    *result = QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE;
    QELEventJobDispatcherDefinedJob *record = nullptr;
    switch (group->property.pruningMode) {
    case QEL_EVENT_JOB_DISPATCHER_PRUNING_OLDEST_UNSTARTED:
        record = QELEventJobDispatcher_pruneJobOldestUnstarted(self, group, worker);
        break;
    case QEL_EVENT_JOB_DISPATCHER_PRUNING_TIMEOUT:
        record = QELEventJobDispatcher_pruneJobTimeout(self, group, timeout, worker);
        break;
    default:
        /* No pruning and no waiting: a group below its limit still takes jobs. */
        record = QELEventJobDispatcher_pruneJobTimeout(self, group, nullptr, worker);
        break;
    }
    if (record == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "defined job pruning");
        return nullptr;
    }
    if (!QELEventJobDispatcher_lock(self->groupEA, "entering group EA")) {
        REDAFastBufferPool_returnBuffer(self->definedJobPool, record);
        QELEventJobDispatcher_giveJobCounts(self, group);
        return nullptr;
    }
    if (group->jobCompare != nullptr && storage != nullptr) {
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&group->definedJobs); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            QELEventJobDispatcherDefinedJob *existing = (QELEventJobDispatcherDefinedJob *)node;
            if (group->jobCompare(existing->storage, storage) == 0) {
                existing->finalized = 0;
                REDAFastBufferPool_returnBuffer(self->definedJobPool, record);
                QELEventJobDispatcher_giveJobCounts(self, group);
                QELEventJobDispatcher_unlock(self->groupEA);
                *result = QEL_EVENT_JOB_DISPATCHER_RESULT_EXISTS;
                return existing;
            }
        }
    }
    memset(record, 0, sizeof(*record));
    if (storage != nullptr) {
        memcpy(record->storage, storage, QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE);
    }
    record->group = group;
    record->size = size;
    REDAInlineList_addNodeToBackEA(&group->definedJobs, &record->node);
    QELEventJobDispatcher_unlock(self->groupEA);
    *result = QEL_EVENT_JOB_DISPATCHER_RESULT_OK;
    return record;
}

void QELEventJobDispatcher_lookupJob(QELEventJobDispatcher *self, int32_t *found, int32_t *size, void *storage,
                                     QELEventJobDispatcherGroup *group, int32_t selector, int32_t groupLocked)
{
    if (found != nullptr) {
        *found = 0;
    }
    if (!groupLocked && !QELEventJobDispatcher_lock(self->groupEA, "entering group EA")) {
        return;
    }
    if (selector == 0) {
        QELEventJobDispatcherDefinedJob *oldest =
            (QELEventJobDispatcherDefinedJob *)REDAInlineList_getFirst(&group->definedJobs);
        if (oldest != nullptr) {
            if (found != nullptr) {
                *found = 1;
            }
            if (size != nullptr) {
                *size = oldest->size;
            }
            if (storage != nullptr) {
                memcpy(storage, oldest->storage, QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE);
            }
        }
    }
    if (!groupLocked) {
        QELEventJobDispatcher_unlock(self->groupEA);
    }
}

static QELBool QELEventJobDispatcher_samePriority(const QELEventJobDispatcherTokenBucket *bucket, const void *a,
                                                  const void *b)
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return bucket->jobPriorityCompare(a, b) == 0;
}

/* Later jobs of the new job's group take its priority (or none). */
static void QELEventJobDispatcher_reprioritize(QELEventJobDispatcherAgent *agent,
                                               QELEventJobDispatcherScheduledJob *newJob)
{
    enum { BATCH = 32 };
    const QELEventJobDispatcherTokenBucket *bucket = agent->bucket;
    QELEventJobDispatcherGroup *group = newJob->definedJob->group;
    for (;;) {
        QELEventJobDispatcherScheduledJob *batch[BATCH];
        int count = 0;
        REDASkiplistNode *node = REDASkiplist_getFirstNode(&agent->scheduledJobs);
        while (node != nullptr && QELEventJobDispatcher_jobOf(node) != newJob) {
            node = REDASkiplistNode_getNext(node);
        }
        for (node = (node != nullptr) ? REDASkiplistNode_getNext(node) : nullptr; node != nullptr && count < BATCH;
             node = REDASkiplistNode_getNext(node)) {
            QELEventJobDispatcherScheduledJob *job = QELEventJobDispatcher_jobOf(node);
            if (job->definedJob->group == group &&
                !QELEventJobDispatcher_samePriority(bucket, job->priority, newJob->priority)) {
                batch[count++] = job;
            }
        }
        if (count == 0) {
            return;
        }
        for (int i = 0; i < count; ++i) {
            QELEventJobDispatcherScheduledJob *job = batch[i];
            REDASkiplistNode *removed = REDASkiplist_removeNodeEA(&agent->scheduledJobs, job);
            if (removed == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "could not remove re-sorting scheduled job");
                return;
            }
            REDASkiplist_deleteNode(&agent->scheduledJobs, removed);
            if (newJob->priority != nullptr) {
                memcpy(job->priorityCopy, newJob->priority, QEL_EVENT_JOB_DISPATCHER_PRIORITY_SIZE);
                job->priority = job->priorityCopy;
            } else {
                job->priority = nullptr;
            }
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, QEL_EVENT_LOG_JOB_REPRIORITIZED_ppd, (void *)agent, (void *)job,
                    job->priority != nullptr ? *(const int32_t *)job->priority : -1);
            QELBool existed = QEL_FALSE;
            REDASkiplistNode *inserted = REDASkiplist_assertNodeEA(&agent->scheduledJobs, &existed, job, 0, 0);
            if (inserted == nullptr || existed) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s,
                        inserted == nullptr ? "re-sorted scheduled job failed assertion"
                                            : "re-sorted scheduled job already exists");
                return;
            }
        }
    }
}

void QELEventJobDispatcher_scheduleJob(QELEventJobDispatcher *self, int32_t *result, QELEventJobDispatcherAgent *agent,
                                       QELEventJobDispatcherDefinedJob *definedJob, const void *priority,
                                       int32_t allowDuplicate, int32_t size, const void *storage, REDAWorker *worker)
{
    *result = QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE;
    QELEventJobDispatcherTokenBucket *bucket = agent->bucket;
    QELEventJobDispatcherThread *thread = agent->thread;
    if (!QELEventJobDispatcher_lock(bucket->bucketEA, "entering bucket EA")) {
        return;
    }
    if (!QELEventJobDispatcher_lock(thread->threadEA, "entering thread EA")) {
        QELEventJobDispatcher_unlock(bucket->bucketEA);
        return;
    }
    if (!QELEventJobDispatcher_lock(self->groupEA, "entering group EA")) {
        QELEventJobDispatcher_unlock(thread->threadEA);
        QELEventJobDispatcher_unlock(bucket->bucketEA);
        return;
    }
    QELBool scheduled = QEL_FALSE;
    QELEventJobDispatcherScheduledJob *job = nullptr;
    /* A defined job counts its instances on every agent: with none anywhere, none is on this agent either, and the
     * newest job (the usual case) skips the walk over a queue that grows while a writer outruns its thread. */
    if (!allowDuplicate && definedJob->scheduledCount > 0) {
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&agent->scheduledJobs); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            if (QELEventJobDispatcher_jobOf(node)->definedJob == definedJob) {
                *result = QEL_EVENT_JOB_DISPATCHER_RESULT_EXISTS;
                goto release;
            }
        }
    }
    job = (QELEventJobDispatcherScheduledJob *)REDAFastBufferPool_getBuffer(self->scheduledJobPool, -1);
    if (job == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "scheduled job get buffer from pool");
        goto release;
    }
    ++definedJob->scheduledCount;
    job->agent = agent;
    job->definedJob = definedJob;
    job->initialBytes = (size > 0) ? size : definedJob->size;
    job->remainingBytes = job->initialBytes;
    job->groupStorage = definedJob->group->storage;
    job->definedJobStorage = definedJob->storage;
    job->ownStorage = job->storage;
    job->snHigh = agent->jobSnHigh;
    job->snLow = agent->jobSnLow;
    if (++agent->jobSnLow == 0) {
        ++agent->jobSnHigh;
    }
    if (storage != nullptr) {
        memcpy(job->storage, storage, QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE);
    } else {
        memset(job->storage, 0, QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE);
    }
    if (priority != nullptr) {
        memcpy(job->priorityCopy, priority, QEL_EVENT_JOB_DISPATCHER_PRIORITY_SIZE);
        job->priority = job->priorityCopy;
    } else {
        job->priority = nullptr;
    }
    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, QEL_EVENT_LOG_JOB_SCHEDULED_ppd, (void *)agent, (void *)job,
            job->priority != nullptr ? *(const int32_t *)job->priority : -1);
    {
        QELBool existed = QEL_FALSE;
        REDASkiplistNode *node = REDASkiplist_assertNodeEA(&agent->scheduledJobs, &existed, job, 0, 0);
        if (node == nullptr || existed) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s,
                    node == nullptr ? "new scheduled job failed assertion" : "new scheduled job already exists");
            /* Undo both the count and the record so that nothing leaks. */
            --definedJob->scheduledCount;
            REDAFastBufferPool_returnBuffer(self->scheduledJobPool, job);
            *result =
                (node == nullptr) ? QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE : QEL_EVENT_JOB_DISPATCHER_RESULT_EXISTS;
            goto release;
        }
    }
    /* A writer that outruns its bucket may queue more bytes than the count holds: the demand stops there. */
    agent->demand = QELEventJobDispatcher_addCounts(agent->demand, job->remainingBytes);
    if (!QELEvent_load(&agent->needsResort) &&
        QELEventJobDispatcher_jobOf(REDASkiplist_getFirstNode(&agent->scheduledJobs)) == job) {
        QELEvent_store(&agent->needsResort, 1);
    }
    if (bucket->jobPriorityCompare != nullptr) {
        QELEventJobDispatcher_reprioritize(agent, job);
    }
    scheduled = QEL_TRUE;

release:
    QELEventJobDispatcher_unlock(self->groupEA);
    QELEventJobDispatcher_unlock(thread->threadEA);
    if (scheduled) {
        if (bucket->tokens != 0) {
            QELEventJobDispatcher_distributeTokens(self, bucket, worker);
        }
        *result = QEL_EVENT_JOB_DISPATCHER_RESULT_OK;
    }
    QELEventJobDispatcher_unlock(bucket->bucketEA);
}
