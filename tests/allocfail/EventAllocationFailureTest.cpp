#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "event/ActiveDatabase.h"
#include "event/ActiveGenerator.h"
#include "event/JobDispatcherFixture.h"
#include "event/PassiveGenerator.h"
#include "event/Timer.h"
#include "support/FailingHeap.h"
#include "support/ManualClock.h"

namespace {

int EventAllocationFailureTest_dropLine(const char *)
{
    return 0;
}

class QuietLog {
public:
    QuietLog() { QELLog_setPrintFunction(EventAllocationFailureTest_dropLine); }
    ~QuietLog() { QELLog_setPrintFunction(nullptr); }
};

const bool kExhaustion[] = {false, true};

int32_t EventAllocationFailureTest_neverFires(const QELEventListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *,
                                              const QELNtpTime *, const QELNtpTime *, void *, REDAWorker *)
{
    return 0;
}

int32_t EventAllocationFailureTest_sendNothing(void *, void *, void *, int32_t granted, REDASkiplist *, REDAWorker *)
{
    return granted;
}

/* One buffer per growth step, so that every event posted past the first grows the pool. */
const REDAFastBufferPoolGrowthProperty kOneByOne = {1, -1, 1};

TEST(EventGeneratorAllocationFailure, PassiveGeneratorCreationAndPostingKeepTheEventsWhole)
{
    QuietLog quiet;
    ManualClock clock;
    for (bool exhausted : kExhaustion) {
        FailingHeap_sweep([&](uint64_t k) {
            QELEventPassiveGenerator *generator;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                generator = QELEventPassiveGenerator_new(&clock.parent, &kOneByOne);
                fired = scope.end();
            }
            EXPECT_EQ(generator == nullptr, fired) << "k " << k;
            QELEventPassiveGenerator_delete(generator);
            return fired;
        });
        QELEventPassiveGenerator *generator = QELEventPassiveGenerator_new(&clock.parent, &kOneByOne);
        ASSERT_NE(generator, nullptr);
        QELEventGenerator *base = &generator->parent;
        QELEventListener listener = {EventAllocationFailureTest_neverFires};
        for (int32_t id = 0; id < 8; ++id) {
            unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
            memcpy(storage, &id, sizeof(id));
            const QELNtpTime time = {10 + id, 0}, snooze = {0, 0};
            FailingHeap_sweep([&](uint64_t k) {
                QELBool posted;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    posted = base->postEvent(base, &time, &snooze, &listener, storage, 4);
                    fired = scope.end();
                }
                EXPECT_EQ(!posted, fired) << "k " << k;
                EXPECT_EQ(REDAInlineList_getSize(&generator->waitingList), id + (posted ? 1 : 0));
                if (posted) {
                    /* Taken back, so that the next attempt posts into the same generator. */
                    QELEventGeneratorEvent *event =
                        QELEventGenerator_findEvent(&generator->waitingList, &listener, storage, 4);
                    EXPECT_NE(event, nullptr);
                    REDAInlineList_removeNodeEA(&event->node);
                    QELEventGenerator_returnEvent(generator->eventPool, event);
                }
                return fired;
            });
            ASSERT_TRUE(base->postEvent(base, &time, &snooze, &listener, storage, 4));
        }
        /* Every event is there once, with its own storage. */
        std::vector<int32_t> ids;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&generator->waitingList); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            int32_t id = -1;
            memcpy(&id, ((QELEventGeneratorEvent *)node)->storage, sizeof(id));
            EXPECT_EQ(((QELEventGeneratorEvent *)node)->time.sec, 10 + id);
            ids.push_back(id);
        }
        EXPECT_EQ(ids.size(), 8u);
        QELEventPassiveGenerator_delete(generator);
    }
}

struct StartStop {
    Signal started;
    Signal stopped;
    static void onStarted(QELEventActiveGenerator *, void *param, REDAWorker *)
    {
        ((StartStop *)param)->started.give();
    }
    static void onStopped(QELEventActiveGenerator *, void *param, REDAWorker *)
    {
        ((StartStop *)param)->stopped.give();
    }
};

TEST(EventGeneratorAllocationFailure, ActiveGeneratorCreationFailsCleanly)
{
    QuietLog quiet;
    ManualClock clock;
    REDAWorkerFactory *factory = REDAWorkerFactory_new(4);
    ASSERT_NE(factory, nullptr);
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, "test");
    for (bool exhausted : kExhaustion) {
        FailingHeap_sweep([&](uint64_t k) {
            StartStop signals;
            QELEventThreadListener listener = {};
            listener.onStarted = StartStop::onStarted;
            listener.onStartedParam = &signals;
            listener.onStopped = StartStop::onStopped;
            listener.onStoppedParam = &signals;
            QELEventSmartTimer *timer;
            QELEventActiveGenerator *generator = nullptr;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                timer = QELEventSmartTimer_new();
                if (timer != nullptr) {
                    generator = QELEventActiveGenerator_new("afEvents", factory, &clock.parent, &timer->parent,
                                                            &listener, nullptr, nullptr, worker);
                }
                fired = scope.end();
            }
            if (!fired) {
                EXPECT_NE(generator, nullptr);
            }
            if (generator != nullptr) {
                /* Whole: its thread runs and takes events until it is shut down. */
                EXPECT_TRUE(signals.started.wait());
                QELEventListener never = {EventAllocationFailureTest_neverFires};
                unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
                const QELNtpTime time = {100, 0}, snooze = {0, 0};
                EXPECT_TRUE(generator->parent.postEvent(&generator->parent, &time, &snooze, &never, storage, 0));
                EXPECT_TRUE(QELEventActiveGenerator_shutdown(generator, worker));
                EXPECT_TRUE(signals.stopped.wait());
                QELEventActiveGenerator_delete(generator, worker);
            }
            QELEventSmartTimer_delete(timer);
            /* Only the test's worker is left: a failed creation gave its thread's worker back. */
            EXPECT_EQ(REDAInlineList_getSize(&factory->workers), 1) << "k " << k;
            return fired;
        });
    }
    REDAWorkerFactory_destroyWorker(factory, worker);
    REDAWorkerFactory_delete(factory);
}

struct DatabaseListener {
    QELEventActiveDatabaseListener parent;
    Signal started;
    Signal stopped;
    static void onStarted(QELEventActiveDatabase *, void *param, REDAWorker *)
    {
        ((DatabaseListener *)param)->started.give();
    }
    static void onStopped(QELEventActiveDatabase *, void *param, REDAWorker *)
    {
        ((DatabaseListener *)param)->stopped.give();
    }
    static void beforeCleanup(QELEventActiveDatabaseListener *, REDAWorker *) {}
};

/* The failure paths that made the thread's worker wait a tenth of a second in the deletion: single failures only. */
TEST(EventActiveDatabaseAllocationFailure, CreationFailsCleanly)
{
    QuietLog quiet;
    REDAWorkerFactory *factory = REDAWorkerFactory_new(8);
    ASSERT_NE(factory, nullptr);
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, "owner");
    REDAExclusiveArea *area = REDAWorkerFactory_createExclusiveArea(factory, 100);
    QELEventSmartTimer *timer = QELEventSmartTimer_new();
    ASSERT_NE(timer, nullptr);
    FailingHeap_sweep([&](uint64_t k) {
        DatabaseListener listener;
        listener.parent.onStarted = DatabaseListener::onStarted;
        listener.parent.onStartedParam = &listener;
        listener.parent.onStopped = DatabaseListener::onStopped;
        listener.parent.onStoppedParam = &listener;
        listener.parent.beforeCleanup = DatabaseListener::beforeCleanup;
        QELEventActiveDatabaseProperty property = QEL_EVENT_ACTIVE_DATABASE_PROPERTY_DEFAULT;
        property.cleanupPeriod = {3600, 0};
        QELEventActiveDatabase *database;
        bool fired;
        {
            FailingHeapScope scope(k);
            database =
                QELEventActiveDatabase_new(factory, area, &timer->parent, &listener.parent, &property, nullptr, worker);
            fired = scope.end();
        }
        EXPECT_EQ(database == nullptr, fired) << "k " << k;
        if (database != nullptr) {
            EXPECT_TRUE(listener.started.wait());
            EXPECT_TRUE(QELEventActiveDatabase_shutdown(database, worker));
            EXPECT_TRUE(listener.stopped.wait());
            EXPECT_TRUE(QELEventActiveDatabase_delete(database, worker));
        }
        /* Nothing left: only the owner's worker, and the area unreferenced. */
        EXPECT_EQ(REDAInlineList_getSize(&factory->workers), 1) << "k " << k;
        EXPECT_EQ(REDAExclusiveArea_getRefCount(area), 0) << "k " << k;
        return fired;
    });
    QELEventSmartTimer_delete(timer);
    REDAWorkerFactory_destroyExclusiveArea(factory, area);
    REDAWorkerFactory_destroyWorker(factory, worker);
    REDAWorkerFactory_delete(factory);
}

TEST(EventJobDispatcherCreationAllocationFailure, AFailedPartOfAPooledRecordIsMadeOnceTheHeapRecovers)
{
    QuietLog quiet;
    ManualClock clock;
    REDAWorkerFactory *factory = REDAWorkerFactory_new(4);
    ASSERT_NE(factory, nullptr);
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, "owner");
    QELEventPassiveGenerator *generator = QELEventPassiveGenerator_new(&clock.parent, nullptr);
    ASSERT_NE(generator, nullptr);
    const QELEventJobDispatcherProperty property = QEL_EVENT_JOB_DISPATCHER_PROPERTY_DEFAULT;
    for (bool exhausted : kExhaustion) {
        FailingHeap_sweep([&](uint64_t k) {
            QELEventJobDispatcher *dispatcher;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                dispatcher = QELEventJobDispatcher_new(&clock.parent, &generator->parent, factory, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr, &property, worker);
                fired = scope.end();
            }
            if (!fired) {
                EXPECT_NE(dispatcher, nullptr);
            }
            if (dispatcher != nullptr) {
                /*
                 * Made, even when a part of a pooled record could not be: once the heap recovers, every kind of
                 * record can be had.
                 */
                QELEventJobDispatcherThreadProperty threadProperty = QEL_EVENT_JOB_DISPATCHER_THREAD_PROPERTY_DEFAULT;
                threadProperty.noThread = 1;
                QELEventJobDispatcherThread *thread =
                    QELEventJobDispatcher_assertThread(dispatcher, nullptr, nullptr, &threadProperty, worker);
                EXPECT_NE(thread, nullptr) << "k " << k;
                const QELEventJobDispatcherTokenBucketProperty bucketProperty = {0, 100, 10, 1, 0, {1, 0}};
                QELEventJobDispatcherTokenBucket *bucket = QELEventJobDispatcher_assertTokenBucket(
                    dispatcher, nullptr, nullptr, nullptr, nullptr, nullptr, &bucketProperty, worker);
                EXPECT_NE(bucket, nullptr) << "k " << k;
                if (thread != nullptr && bucket != nullptr) {
                    const int32_t value = 0;
                    QELEventJobDispatcherAgent *agent = QELEventJobDispatcher_assertAgent(
                        dispatcher, bucket, thread, EventAllocationFailureTest_sendNothing, nullptr, &value, worker);
                    EXPECT_NE(agent, nullptr) << "k " << k;
                    if (agent != nullptr) {
                        EXPECT_TRUE(QELEventJobDispatcher_removeAgent(dispatcher, agent, worker));
                    }
                }
                EXPECT_TRUE(QELEventJobDispatcher_preShutdownWakeup(dispatcher, worker));
                EXPECT_TRUE(QELEventJobDispatcher_shutdown(dispatcher, worker));
                EXPECT_TRUE(QELEventJobDispatcher_delete(dispatcher, worker));
            }
            return fired;
        });
    }
    QELEventPassiveGenerator_delete(generator);
    REDAWorkerFactory_destroyWorker(factory, worker);
    REDAWorkerFactory_delete(factory);
}

/* Every pool of the dispatcher grows one record at a time: each new bucket, agent, group or job grows one. */
class EventJobDispatcherAllocationFailure : public JobDispatcherFixture {
protected:
    EventJobDispatcherAllocationFailure()
    {
        for (REDAFastBufferPoolGrowthProperty *growth :
             {&dispatcherProperty.definedJobsGrowth, &dispatcherProperty.scheduledJobsGrowth,
              &dispatcherProperty.agentsGrowth, &dispatcherProperty.groupsGrowth, &dispatcherProperty.threadsGrowth,
              &dispatcherProperty.tokenBucketsGrowth}) {
            *growth = kOneByOne;
        }
    }

    static int32_t countOf(const REDAInlineList *list) { return REDAInlineList_getSize(list); }

    /* A group with a bound on its jobs has a semaphore of its own to make. */
    QELEventJobDispatcherGroup *assertGroup(int32_t identity)
    {
        const QELEventJobDispatcherGroupProperty property = {identity % 2 == 0 ? -1 : 64, 1, 0xF};
        unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE] = {};
        JobDispatcherFixture *self = this;
        memcpy(storage, &self, sizeof(self));
        memcpy(storage + sizeof(self), &identity, sizeof(identity));
        return QELEventJobDispatcher_assertGroup(dispatcher, nullptr, &JobDispatcherFixture::notify, storage, &property,
                                                 worker);
    }
};

TEST_F(EventJobDispatcherAllocationFailure, BucketsAgentsGroupsAndJobsFailCleanly)
{
    QuietLog quiet;
    const QELEventJobDispatcherTokenBucketProperty property = bucketProperty(100, 10, 1, 0);
    std::vector<QELEventJobDispatcherTokenBucket *> buckets;
    std::vector<QELEventJobDispatcherGroup *> groups;
    for (bool exhausted : kExhaustion) {
        for (int round = 0; round < 3; ++round) {
            FailingHeap_sweep([&](uint64_t k) {
                const int32_t before = countOf(&dispatcher->bucketList);
                QELEventJobDispatcherTokenBucket *bucket;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    bucket = QELEventJobDispatcher_assertTokenBucket(dispatcher, nullptr, nullptr, nullptr, nullptr,
                                                                     nullptr, &property, worker);
                    fired = scope.end();
                }
                /* A part of a pooled record that failed is made again when the record is taken. */
                if (!fired) {
                    EXPECT_NE(bucket, nullptr);
                }
                if (bucket != nullptr) {
                    EXPECT_NE(bucket->bucketEA, nullptr);
                    EXPECT_EQ(bucket->agents.magic, REDA_SKIPLIST_MAGIC);
                }
                EXPECT_EQ(countOf(&dispatcher->bucketList), before + (bucket != nullptr ? 1 : 0)) << "k " << k;
                if (bucket != nullptr) {
                    EXPECT_TRUE(QELEventJobDispatcher_removeTokenBucket(dispatcher, bucket, worker));
                }
                return fired;
            });
            QELEventJobDispatcherTokenBucket *bucket = newBucket(property);
            ASSERT_NE(bucket, nullptr);
            buckets.push_back(bucket);

            FailingHeap_sweep([&](uint64_t k) {
                const int32_t value = 0;
                QELEventJobDispatcherAgent *agent;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    agent = QELEventJobDispatcher_assertAgent(
                        dispatcher, bucket, thread, &JobDispatcherFixture::sendNothing, nullptr, &value, worker);
                    fired = scope.end();
                }
                if (!fired) {
                    EXPECT_NE(agent, nullptr);
                }
                if (agent != nullptr) {
                    EXPECT_EQ(agent->scheduledJobs.magic, REDA_SKIPLIST_MAGIC);
                }
                EXPECT_EQ(bucket->agents.nodeCount, agent != nullptr ? 1 : 0) << "k " << k;
                if (agent != nullptr) {
                    EXPECT_TRUE(QELEventJobDispatcher_removeAgent(dispatcher, agent, worker));
                }
                return fired;
            });
            QELEventJobDispatcherAgent *agent = newAgent(bucket);
            ASSERT_NE(agent, nullptr);

            const int32_t identity = (exhausted ? 100 : 0) + round;
            FailingHeap_sweep([&](uint64_t k) {
                const int32_t before = countOf(&dispatcher->groupList);
                QELEventJobDispatcherGroup *group;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    group = assertGroup(identity);
                    fired = scope.end();
                }
                EXPECT_EQ(group == nullptr, fired) << "k " << k;
                EXPECT_EQ(countOf(&dispatcher->groupList), before + (group != nullptr ? 1 : 0)) << "k " << k;
                if (group != nullptr) {
                    EXPECT_TRUE(QELEventJobDispatcher_removeGroup(dispatcher, group, worker));
                }
                return fired;
            });
            QELEventJobDispatcherGroup *group = assertGroup(identity);
            ASSERT_NE(group, nullptr);
            groups.push_back(group);

            for (int32_t tag = 0; tag < 3; ++tag) {
                unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE] = {};
                memcpy(storage, &tag, sizeof(tag));
                FailingHeap_sweep([&](uint64_t k) {
                    const int32_t before = countOf(&group->definedJobs);
                    int32_t result = -1;
                    QELEventJobDispatcherDefinedJob *job;
                    bool fired;
                    {
                        FailingHeapScope scope(k, exhausted);
                        job = QELEventJobDispatcher_defineJob(dispatcher, &result, group, 10, nullptr, storage, worker);
                        fired = scope.end();
                    }
                    EXPECT_EQ(job == nullptr, fired) << "k " << k;
                    EXPECT_EQ(result, job != nullptr ? QEL_EVENT_JOB_DISPATCHER_RESULT_OK
                                                     : QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE)
                        << "k " << k;
                    EXPECT_EQ(countOf(&group->definedJobs), before + (job != nullptr ? 1 : 0)) << "k " << k;
                    if (job != nullptr) {
                        EXPECT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, job, worker));
                    }
                    return fired;
                });
                /* Each attempt schedules a job of its own; the jobs go with the agent at the end. */
                FailingHeap_sweep([&](uint64_t k) {
                    QELEventJobDispatcherDefinedJob *job = define(group, 10, tag);
                    if (job == nullptr) {
                        return false;
                    }
                    int32_t result = -1;
                    bool fired;
                    {
                        FailingHeapScope scope(k, exhausted);
                        QELEventJobDispatcher_scheduleJob(dispatcher, &result, agent, job, nullptr, 0, 0, nullptr,
                                                          worker);
                        fired = scope.end();
                    }
                    EXPECT_EQ(result != QEL_EVENT_JOB_DISPATCHER_RESULT_OK, fired) << "k " << k;
                    if (result != QEL_EVENT_JOB_DISPATCHER_RESULT_OK) {
                        /* Nothing half-scheduled: the next schedule is the first. */
                        EXPECT_EQ(job->scheduledCount, 0) << "k " << k;
                        EXPECT_EQ(schedule(agent, job), QEL_EVENT_JOB_DISPATCHER_RESULT_OK) << "k " << k;
                    }
                    EXPECT_EQ(job->scheduledCount, 1) << "k " << k;
                    EXPECT_EQ(schedule(agent, job), QEL_EVENT_JOB_DISPATCHER_RESULT_EXISTS) << "k " << k;
                    EXPECT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, job, worker));
                    return fired;
                });
                ASSERT_NE(define(group, 10, tag), nullptr);
            }
        }
    }
    for (QELEventJobDispatcherAgent *agent : agents) {
        EXPECT_TRUE(QELEventJobDispatcher_removeAgent(dispatcher, agent, worker));
    }
    agents.clear();
    for (QELEventJobDispatcherGroup *group : groups) {
        EXPECT_TRUE(QELEventJobDispatcher_removeGroup(dispatcher, group, worker));
    }
    for (QELEventJobDispatcherTokenBucket *bucket : buckets) {
        EXPECT_TRUE(QELEventJobDispatcher_removeTokenBucket(dispatcher, bucket, worker));
    }
}

/* Threads that run: a thread that could not be made leaves no record in the dispatcher's list. */
TEST_F(EventJobDispatcherAllocationFailure, RunningThreadsFailCleanly)
{
    QuietLog quiet;
    QELEventJobDispatcherThreadProperty property = QEL_EVENT_JOB_DISPATCHER_THREAD_PROPERTY_DEFAULT;
    for (bool exhausted : kExhaustion) {
        FailingHeap_sweep([&](uint64_t k) {
            const int32_t before = countOf(&dispatcher->threadList);
            QELEventJobDispatcherThread *made;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                made = QELEventJobDispatcher_assertThread(dispatcher, nullptr, nullptr, &property, worker);
                fired = scope.end();
            }
            if (!fired) {
                EXPECT_NE(made, nullptr);
            }
            EXPECT_EQ(countOf(&dispatcher->threadList), before + (made != nullptr ? 1 : 0)) << "k " << k;
            if (made != nullptr) {
                EXPECT_TRUE(QELEventJobDispatcher_removeThread(dispatcher, made, worker)) << "k " << k;
            }
            EXPECT_EQ(countOf(&dispatcher->threadList), before) << "k " << k;
            return fired;
        });
    }
}

} // namespace
