#ifndef QEL_EVENT_JOBDISPATCHER_H
#define QEL_EVENT_JOBDISPATCHER_H

#include <stdint.h>

#include "event/Generator.h"
#include "osapi/Clock.h"
#include "osapi/CpuBitmap.h"
#include "osapi/NtpTime.h"
#include "osapi/Semaphore.h"
#include "osapi/ThreadFactory.h"
#include "reda/ExclusiveArea.h"
#include "reda/FastBufferPool.h"
#include "reda/InlineList.h"
#include "reda/Skiplist.h"
#include "reda/Worker.h"

/*
 * Asynchronous sending under flow control: agents of token buckets run on
 * dispatcher threads and send the jobs scheduled on them as the buckets
 * grant bytes. Every record carries 32 bytes of its owner's storage.
 */
#define QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE 32
#define QEL_EVENT_JOB_DISPATCHER_PRIORITY_SIZE 16

struct QELEventJobDispatcher;
struct QELEventJobDispatcherThread;
struct QELEventJobDispatcherTokenBucket;
struct QELEventJobDispatcherAgent;
struct QELEventJobDispatcherGroup;
struct QELEventJobDispatcherDefinedJob;
struct QELEventJobDispatcherScheduledJob;

/* Identity compares: 0 when the record's storage matches the key. */
typedef int (*QELEventJobDispatcherCompareFunction)(const void *recordStorage, const void *key);
/* Priority compares over 16-byte priorities (job compares are also called with null ones). */
typedef int (*QELEventJobDispatcherPriorityCompareFunction)(const void *priorityA, const void *priorityB);
/* Sends from the scheduled jobs; returns the granted bytes it did not use. */
typedef int32_t (*QELEventJobDispatcherAgentFunction)(void *bucketStorage, void *threadStorage, void *agentStorage,
                                                      int32_t grantedBytes, REDASkiplist *scheduledJobs,
                                                      REDAWorker *worker);
typedef void *(*QELEventJobDispatcherBucketCallback)(void *argument, REDAWorker *worker);
typedef void (*QELEventJobDispatcherNotifyFunction)(QELEventJobDispatcherGroup *group, void *groupStorage,
                                                    void *jobStorage, int32_t code, REDAWorker *worker);
typedef void (*QELEventJobDispatcherListenerFunction)(QELEventJobDispatcher *dispatcher, void *param,
                                                      REDAWorker *worker);

struct QELEventJobDispatcherProperty {
    int32_t flags;                                      /* the creator's own; not read here */
    REDAFastBufferPoolGrowthProperty definedJobsGrowth; /* a maximal count also bounds the defined jobs */
    REDAFastBufferPoolGrowthProperty scheduledJobsGrowth;
    REDAFastBufferPoolGrowthProperty agentsGrowth;
    REDAFastBufferPoolGrowthProperty groupsGrowth;
    REDAFastBufferPoolGrowthProperty threadsGrowth;
    REDAFastBufferPoolGrowthProperty tokenBucketsGrowth;
    int32_t domainId;
    int32_t participantId;
    int32_t threadDestructionTimeoutSec;
    int32_t participantIdForm; /* nonzero: a participant index printed in decimal */
};

#define QEL_EVENT_JOB_DISPATCHER_PROPERTY_DEFAULT                                                      \
    {                                                                                                  \
        0, {16, -1, -1}, {16, -1, -1}, {4, -1, -1}, {4, -1, -1}, {2, -1, -1}, {2, -1, -1}, 0, 0, 10, 0 \
    }

struct QELEventJobDispatcherListener {
    QELEventJobDispatcherListenerFunction onStarted; /* on each worker thread as it begins */
    void *onStartedParam;
    QELEventJobDispatcherListenerFunction onStopped; /* on each worker thread as it ends */
    void *onStoppedParam;
    /* On each worker thread after each pass over its ready agents, once it has left its area again; may be null. */
    QELEventJobDispatcherListenerFunction onAgentsRun;
    void *onAgentsRunParam;
};

struct QELEventJobDispatcherThreadProperty {
    int32_t noThread; /* nonzero: no operating-system thread is started for the record */
    int32_t priority;
    int32_t stackSize;
    int32_t options;
    QELOsapiCpuBitmap cpuBitmap;
};

#define QEL_EVENT_JOB_DISPATCHER_THREAD_PROPERTY_DEFAULT \
    {                                                    \
        0, 0, -1, 0x12,                                  \
        {                                                \
            {0}, 0, 0                                    \
        }                                                \
    }

struct QELEventJobDispatcherThread {
    REDAInlineListNode node;
    QELEventJobDispatcherThreadProperty property;
    int32_t refCount;
    int32_t attachCount;
    int32_t valid;
    int32_t agentCount;
    alignas(8) unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE];
    REDAWorker *worker;
    REDAExclusiveArea *eaBeforeAgentFncs; /* entered around every batch of agent calls; may be null */
    QELOsapiThread *thread;
    QELOsapiSemaphore *unblockSemaphore;
    REDAInlineList readyList; /* agents holding granted bytes, in grant order */
    QELEventJobDispatcher *dispatcher;
    QELOsapiSemaphore *threadEA;
    int32_t finished;
};

struct QELEventJobDispatcherTokenBucketProperty {
    int32_t isPassive;
    int32_t bytes_per_token;          /* -1: one token pays for any amount */
    int32_t max_tokens;               /* -1: unbounded */
    int32_t tokens_added_per_period;  /* -1: each refill sets the tokens to max_tokens */
    int32_t tokens_leaked_per_period; /* -1: drop all that are left */
    QELNtpTime period;
};

struct QELEventJobDispatcherTokenBucket {
    REDAInlineListNode node;
    QELEventJobDispatcherTokenBucketProperty property;
    int32_t refCount;
    int32_t alive; /* 0 once destroyed, while a refill event may still name it */
    alignas(8) unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE];
    QELEventJobDispatcherCompareFunction agentCompare;
    QELEventJobDispatcherPriorityCompareFunction agentPriorityCompare;
    QELEventJobDispatcherPriorityCompareFunction jobPriorityCompare;
    QELEventJobDispatcherBucketCallback callback;
    int32_t tokens; /* -1: unlimited */
    int32_t leftoverTokens;
    REDASkiplist agents;
    QELOsapiSemaphore *bucketEA;
    uint32_t agentSnLow;
    uint32_t agentSnHigh;
};

struct QELEventJobDispatcherAgent {
    REDAInlineListNode node; /* on its thread's ready list */
    int32_t value;
    int32_t refCount;
    alignas(8) unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE];
    const void *priority; /* null or priorityCopy */
    alignas(8) unsigned char priorityCopy[QEL_EVENT_JOB_DISPATCHER_PRIORITY_SIZE];
    QELEventJobDispatcherThread *thread;
    QELEventJobDispatcherTokenBucket *bucket;
    int32_t demand;
    int32_t grantedBytes;
    int32_t jobSnHigh;
    uint32_t jobSnLow;
    int32_t needsResort; /* set under the thread's area, read under the bucket's: atomic */
    REDASkiplist scheduledJobs;
    QELEventJobDispatcherAgentFunction function;
    uint32_t snLow;
    uint32_t snHigh;
};

#define QEL_EVENT_JOB_DISPATCHER_PRUNING_OLDEST_UNSTARTED 0
#define QEL_EVENT_JOB_DISPATCHER_PRUNING_TIMEOUT 1

struct QELEventJobDispatcherGroupProperty {
    int32_t maxJobs; /* -1: unlimited */
    int32_t pruningMode;
    int32_t notificationMask;
};

/* Notification codes; the mask bits that enable them are the codes themselves. */
#define QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_ENDED 1
#define QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_CANCELLED 2
#define QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_PRUNED 4
#define QEL_EVENT_JOB_DISPATCHER_NOTIFY_GROUP_EMPTY 8
#define QEL_EVENT_JOB_DISPATCHER_NOTIFY_GROUP_EMPTY_PENDING 0x16

struct QELEventJobDispatcherGroup {
    REDAInlineListNode node;
    int32_t refCount;
    alignas(8) unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE];
    QELEventJobDispatcherGroupProperty property;
    QELEventJobDispatcherCompareFunction jobCompare;
    REDAInlineList definedJobs; /* oldest first */
    int32_t pending;            /* set by the owner */
    QELEventJobDispatcherNotifyFunction notify;
    QELOsapiSemaphore *maxJobsSemaphore; /* null when max jobs is -1 */
};

struct QELEventJobDispatcherDefinedJob {
    REDAInlineListNode node;
    int32_t scheduledCount;
    alignas(8) unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE];
    QELEventJobDispatcherGroup *group;
    int32_t size;
    int32_t started;
    int32_t finalized;
    int32_t cancelled;
};

struct QELEventJobDispatcherScheduledJob {
    void *groupStorage;
    void *definedJobStorage;
    void *ownStorage;
    int32_t remainingBytes; /* the agent function lowers it as it sends */
    alignas(8) unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE];
    QELEventJobDispatcherAgent *agent;
    QELEventJobDispatcherDefinedJob *definedJob;
    const void *priority; /* null or priorityCopy */
    alignas(8) unsigned char priorityCopy[QEL_EVENT_JOB_DISPATCHER_PRIORITY_SIZE];
    int32_t snHigh;
    uint32_t snLow;
    int32_t initialBytes;
};

#define QEL_EVENT_JOB_DISPATCHER_STATE_RUNNING 1
#define QEL_EVENT_JOB_DISPATCHER_STATE_WOKEN 2
#define QEL_EVENT_JOB_DISPATCHER_STATE_SHUT_DOWN 4

struct QELEventJobDispatcher {
    QELEventJobDispatcherProperty property;
    QELEventListener tokenListener; /* the listener of every refill event */
    QELEventGenerator *eventGenerator;
    QELOsapiThreadFactory *threadFactory;
    QELBool ownsThreadFactory;
    REDAWorkerFactory *workerFactory;
    QELClock *clock;
    QELEventJobDispatcherCompareFunction bucketCompare;
    QELEventJobDispatcherCompareFunction threadCompare;
    QELEventJobDispatcherCompareFunction groupCompare;
    int32_t state;
    QELEventJobDispatcherListener *listener;
    REDAInlineList threadList;
    REDAInlineList bucketList;
    REDAInlineList groupList;
    REDAFastBufferPool *threadPool;
    REDAFastBufferPool *bucketPool;
    REDAFastBufferPool *groupPool;
    REDAFastBufferPool *agentPool;
    REDAFastBufferPool *definedJobPool;
    REDAFastBufferPool *scheduledJobPool;
    REDASkiplistDescription agentsDescription;
    REDASkiplistDescription scheduledJobsDescription;
    QELOsapiSemaphore *jobsCountSemaphore; /* null when the defined jobs are not bounded */
    QELOsapiSemaphore *dispatcherEA;
    QELOsapiSemaphore *groupEA;
};

QELEventJobDispatcher *QELEventJobDispatcher_new(QELClock *clock, QELEventGenerator *eventGenerator,
                                                 REDAWorkerFactory *workerFactory, QELOsapiThreadFactory *threadFactory,
                                                 QELEventJobDispatcherCompareFunction bucketCompare,
                                                 QELEventJobDispatcherCompareFunction threadCompare,
                                                 QELEventJobDispatcherCompareFunction groupCompare,
                                                 QELEventJobDispatcherListener *listener,
                                                 const QELEventJobDispatcherProperty *property, REDAWorker *worker);
QELBool QELEventJobDispatcher_preShutdownWakeup(QELEventJobDispatcher *self, REDAWorker *worker);
QELBool QELEventJobDispatcher_shutdown(QELEventJobDispatcher *self, REDAWorker *worker);
QELBool QELEventJobDispatcher_delete(QELEventJobDispatcher *self, REDAWorker *worker);

/* Threads. */
QELEventJobDispatcherThread *QELEventJobDispatcher_assertThread(QELEventJobDispatcher *self,
                                                                const void *identityStorage,
                                                                REDAExclusiveArea *eaBeforeAgentFncs,
                                                                const QELEventJobDispatcherThreadProperty *property,
                                                                REDAWorker *worker);
QELBool QELEventJobDispatcher_detachThread(QELEventJobDispatcher *self, QELEventJobDispatcherThread *thread,
                                           REDAWorker *worker);
QELBool QELEventJobDispatcher_removeThread(QELEventJobDispatcher *self, QELEventJobDispatcherThread *thread,
                                           REDAWorker *worker);
QELEventJobDispatcherThread *QELEventJobDispatcher_createThread(QELEventJobDispatcher *self,
                                                                const void *identityStorage,
                                                                REDAExclusiveArea *eaBeforeAgentFncs,
                                                                const QELEventJobDispatcherThreadProperty *property,
                                                                REDAWorker *worker);
QELBool QELEventJobDispatcher_invalidateThread(QELEventJobDispatcher *self, QELEventJobDispatcherThread *thread);
QELBool QELEventJobDispatcher_destroyThread(QELEventJobDispatcher *self, QELEventJobDispatcherThread *thread,
                                            REDAWorker *worker);
void *QELEventJobDispatcherThread_spawnedFnc(void *thread);
/* Gives back the thread's reference to the area it enters before its agents, once it no longer runs. */
void QELEventJobDispatcherThread_releaseArea(QELEventJobDispatcherThread *thread);
QELBool QELEventJobDispatcherThread_initBufferPoolBuffer(void *buffer, void *dispatcher);
void QELEventJobDispatcherThread_finalizeBufferPoolBuffer(void *buffer, void *dispatcher);

/* Token buckets. */
QELEventJobDispatcherTokenBucket *
QELEventJobDispatcher_assertTokenBucket(QELEventJobDispatcher *self, QELEventJobDispatcherCompareFunction agentCompare,
                                        QELEventJobDispatcherPriorityCompareFunction agentPriorityCompare,
                                        QELEventJobDispatcherPriorityCompareFunction jobPriorityCompare,
                                        QELEventJobDispatcherBucketCallback callback, const void *identityStorage,
                                        const QELEventJobDispatcherTokenBucketProperty *property, REDAWorker *worker);
QELBool QELEventJobDispatcher_removeTokenBucket(QELEventJobDispatcher *self, QELEventJobDispatcherTokenBucket *bucket,
                                                REDAWorker *worker);
QELBool QELEventJobDispatcher_setTokenBucketProperty(QELEventJobDispatcher *self,
                                                     QELEventJobDispatcherTokenBucket *bucket,
                                                     const QELEventJobDispatcherTokenBucketProperty *property,
                                                     REDAWorker *worker);
QELEventJobDispatcherTokenBucket *
QELEventJobDispatcher_createTokenBucket(QELEventJobDispatcher *self, QELEventJobDispatcherCompareFunction agentCompare,
                                        QELEventJobDispatcherPriorityCompareFunction agentPriorityCompare,
                                        QELEventJobDispatcherPriorityCompareFunction jobPriorityCompare,
                                        QELEventJobDispatcherBucketCallback callback, const void *identityStorage,
                                        const QELEventJobDispatcherTokenBucketProperty *property, REDAWorker *worker);
QELBool QELEventJobDispatcher_destroyTokenBucket(QELEventJobDispatcher *self, QELEventJobDispatcherTokenBucket *bucket,
                                                 REDAWorker *worker);
QELBool QELEventJobDispatcher_postTokenEvent(QELEventJobDispatcher *self, QELEventJobDispatcherTokenBucket *bucket);
int32_t QELEventJobDispatcher_onAddTokens(const QELEventListener *listener, QELNtpTime *newTime, QELNtpTime *newSnooze,
                                          const QELNtpTime *now, const QELNtpTime *time, const QELNtpTime *snooze,
                                          void *storage, REDAWorker *worker);
void QELEventJobDispatcher_distributeTokens(QELEventJobDispatcher *self, QELEventJobDispatcherTokenBucket *bucket,
                                            REDAWorker *worker);
void QELEventJobDispatcher_updateAgentPriorities(QELEventJobDispatcher *self, QELEventJobDispatcherTokenBucket *bucket,
                                                 QELBool force, REDAWorker *worker);
QELBool QELEventJobDispatcherTokenBucket_initBufferPoolBuffer(void *buffer, void *dispatcher);
void QELEventJobDispatcherTokenBucket_finalizeBufferPoolBuffer(void *buffer, void *dispatcher);

/* Agents. */
QELEventJobDispatcherAgent *
QELEventJobDispatcher_assertAgent(QELEventJobDispatcher *self, QELEventJobDispatcherTokenBucket *bucket,
                                  QELEventJobDispatcherThread *thread, QELEventJobDispatcherAgentFunction function,
                                  const void *identityStorage, const int32_t *value, REDAWorker *worker);
QELBool QELEventJobDispatcher_removeAgent(QELEventJobDispatcher *self, QELEventJobDispatcherAgent *agent,
                                          REDAWorker *worker);
void *QELEventJobDispatcher_invokeAgentBucketCallback(QELEventJobDispatcher *self, QELEventJobDispatcherAgent *agent,
                                                      void *argument, REDAWorker *worker);
QELEventJobDispatcherAgent *
QELEventJobDispatcher_createAgent(QELEventJobDispatcher *self, QELEventJobDispatcherTokenBucket *bucket,
                                  QELEventJobDispatcherThread *thread, QELEventJobDispatcherAgentFunction function,
                                  const void *identityStorage, const int32_t *value, REDAWorker *worker);
QELBool QELEventJobDispatcher_destroyAgent(QELEventJobDispatcher *self, QELEventJobDispatcherAgent *agent,
                                           REDAWorker *worker);
QELBool QELEventJobDispatcherAgent_initBufferPoolBuffer(void *buffer, void *dispatcher);
void QELEventJobDispatcherAgent_finalizeBufferPoolBuffer(void *buffer, void *dispatcher);
int QELEventJobDispatcher_compareBucketAgents(const void *agentA, const void *agentB);
int QELEventJobDispatcher_compareScheduledJobs(const void *jobA, const void *jobB);

/* Groups. */
QELEventJobDispatcherGroup *
QELEventJobDispatcher_assertGroup(QELEventJobDispatcher *self, QELEventJobDispatcherCompareFunction jobCompare,
                                  QELEventJobDispatcherNotifyFunction notify, const void *identityStorage,
                                  const QELEventJobDispatcherGroupProperty *property, REDAWorker *worker);
QELBool QELEventJobDispatcher_removeGroup(QELEventJobDispatcher *self, QELEventJobDispatcherGroup *group,
                                          REDAWorker *worker);
QELEventJobDispatcherGroup *
QELEventJobDispatcher_createGroup(QELEventJobDispatcher *self, QELEventJobDispatcherCompareFunction jobCompare,
                                  QELEventJobDispatcherNotifyFunction notify, const void *identityStorage,
                                  const QELEventJobDispatcherGroupProperty *property, REDAWorker *worker);
QELBool QELEventJobDispatcher_destroyGroup(QELEventJobDispatcher *self, QELEventJobDispatcherGroup *group,
                                           REDAWorker *worker);

/* Jobs. Results: 0 done, 1 failure, 2 an equal job or instance already existed. */
#define QEL_EVENT_JOB_DISPATCHER_RESULT_OK 0
#define QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE 1
#define QEL_EVENT_JOB_DISPATCHER_RESULT_EXISTS 2

QELEventJobDispatcherDefinedJob *QELEventJobDispatcher_defineJob(QELEventJobDispatcher *self, int32_t *result,
                                                                 QELEventJobDispatcherGroup *group, int32_t size,
                                                                 const QELNtpTime *timeout, const void *storage,
                                                                 REDAWorker *worker);
void QELEventJobDispatcher_lookupJob(QELEventJobDispatcher *self, int32_t *found, int32_t *size, void *storage,
                                     QELEventJobDispatcherGroup *group, int32_t selector, int32_t groupLocked);
void QELEventJobDispatcher_scheduleJob(QELEventJobDispatcher *self, int32_t *result, QELEventJobDispatcherAgent *agent,
                                       QELEventJobDispatcherDefinedJob *definedJob, const void *priority,
                                       int32_t allowDuplicate, int32_t size, const void *storage, REDAWorker *worker);
QELBool QELEventJobDispatcher_finalizeJob(QELEventJobDispatcher *self, QELEventJobDispatcherDefinedJob *definedJob,
                                          REDAWorker *worker);
QELEventJobDispatcherDefinedJob *QELEventJobDispatcher_pruneJobTimeout(QELEventJobDispatcher *self,
                                                                       QELEventJobDispatcherGroup *group,
                                                                       const QELNtpTime *timeout, REDAWorker *worker);
QELEventJobDispatcherDefinedJob *QELEventJobDispatcher_pruneJobOldestUnstarted(QELEventJobDispatcher *self,
                                                                               QELEventJobDispatcherGroup *group,
                                                                               REDAWorker *worker);
QELBool QELEventJobDispatcher_destroyJob(QELEventJobDispatcher *self, QELEventJobDispatcherDefinedJob *definedJob,
                                         REDAWorker *worker);
void QELEventJobDispatcher_findFinishedJobs(QELEventJobDispatcher *self, QELEventJobDispatcherAgent *agent,
                                            REDAWorker *worker);

#endif
