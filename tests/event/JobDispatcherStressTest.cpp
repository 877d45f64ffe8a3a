#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

#include "EventTestSupport.h"
#include "event/ActiveGenerator.h"
#include "event/JobDispatcher.h"
#include "osapi/MonotonicClock.h"
#include "osapi/Thread.h"

namespace job_dispatcher_stress_test {

namespace {

std::atomic<int64_t> g_bytesSent{0};
std::atomic<int32_t> g_jobsEnded{0};

int32_t sendGranted(void *, void *, void *, int32_t granted, REDASkiplist *jobs, REDAWorker *worker)
{
    EXPECT_NE(nullptr, worker);
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(jobs); node != nullptr && granted > 0;
         node = REDASkiplistNode_getNext(node)) {
        QELEventJobDispatcherScheduledJob *job = (QELEventJobDispatcherScheduledJob *)node->userData;
        const int32_t sent = job->remainingBytes < granted ? job->remainingBytes : granted;
        job->remainingBytes -= sent;
        granted -= sent;
        g_bytesSent += sent;
    }
    return granted;
}

void countEnded(QELEventJobDispatcherGroup *, void *, void *, int32_t code, REDAWorker *)
{
    if (code == QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_ENDED) {
        ++g_jobsEnded;
    }
}

void giveSignal(QELEventActiveGenerator *, void *param, REDAWorker *)
{
    ((Signal *)param)->give();
}

/*
 * Jobs of several agents on two dispatcher threads, fed by refills of a real event thread; with changeProperty, an
 * owner's thread meanwhile changes the bucket's bytes per token and period over and over, as an application setting
 * its flow controller's property does.
 */
void runJobsOnTwoThreads(bool changeProperty)
{
    enum { AGENTS = 6, JOBS_PER_AGENT = 150 };
    g_bytesSent = 0;
    g_jobsEnded = 0;
    REDAWorkerFactory *factory = REDAWorkerFactory_new(4);
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, "owner");
    QELClock *clock = QELMonotonicClock_new();
    ASSERT_NE(nullptr, clock);
    QELEventSmartTimer *timer = QELEventSmartTimer_new();
    Signal started, stopped;
    QELEventThreadListener threadListener = {giveSignal, &stopped, giveSignal, &started};
    QELEventActiveGenerator *generator = QELEventActiveGenerator_new(nullptr, factory, clock, &timer->parent,
                                                                     &threadListener, nullptr, nullptr, worker);
    ASSERT_NE(nullptr, generator);
    ASSERT_TRUE(started.wait());

    QELEventJobDispatcherProperty property = QEL_EVENT_JOB_DISPATCHER_PROPERTY_DEFAULT;
    QELEventJobDispatcher *dispatcher = QELEventJobDispatcher_new(clock, &generator->parent, factory, nullptr, nullptr,
                                                                  nullptr, nullptr, nullptr, &property, worker);
    ASSERT_NE(nullptr, dispatcher);
    QELEventJobDispatcherThread *threads[2];
    for (QELEventJobDispatcherThread *&thread : threads) {
        thread = QELEventJobDispatcher_assertThread(dispatcher, nullptr, nullptr, nullptr, worker);
        ASSERT_NE(nullptr, thread);
    }
    /* 64 tokens of 1 KiB every millisecond. */
    const QELEventJobDispatcherTokenBucketProperty bucketProperty = {0, 1024, 64, 64, 0, {0, 0x00418937u}};
    QELEventJobDispatcherTokenBucket *bucket = QELEventJobDispatcher_assertTokenBucket(
        dispatcher, nullptr, nullptr, nullptr, nullptr, nullptr, &bucketProperty, worker);
    ASSERT_NE(nullptr, bucket);
    const QELEventJobDispatcherGroupProperty groupProperty = {-1, QEL_EVENT_JOB_DISPATCHER_PRUNING_TIMEOUT,
                                                              QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_ENDED};
    QELEventJobDispatcherGroup *group =
        QELEventJobDispatcher_assertGroup(dispatcher, nullptr, countEnded, nullptr, &groupProperty, worker);
    ASSERT_NE(nullptr, group);
    std::vector<QELEventJobDispatcherAgent *> agents;
    for (int i = 0; i < AGENTS; ++i) {
        const int32_t value = i;
        agents.push_back(QELEventJobDispatcher_assertAgent(dispatcher, bucket, threads[i % 2], sendGranted, nullptr,
                                                           &value, worker));
        ASSERT_NE(nullptr, agents.back());
    }

    std::atomic<bool> changing{changeProperty};
    std::thread changer([&] {
        REDAWorker *changerWorker = REDAWorkerFactory_createWorker(factory, "changer");
        for (int32_t n = 0; changing.load(); ++n) {
            QELEventJobDispatcherTokenBucketProperty changed = bucketProperty;
            changed.bytes_per_token = (n % 2) ? 512 : 1024;
            changed.period.frac = (n % 2) ? 0x00200000u : 0x00418937u;
            EXPECT_TRUE(QELEventJobDispatcher_setTokenBucketProperty(dispatcher, bucket, &changed, changerWorker));
            std::this_thread::yield();
        }
        REDAWorkerFactory_destroyWorker(factory, changerWorker);
    });

    int64_t scheduledBytes = 0;
    for (int round = 0; round < JOBS_PER_AGENT; ++round) {
        for (int i = 0; i < AGENTS; ++i) {
            const int32_t size = 100 + ((round * 7919 + i * 104729) % 3000);
            int32_t result = -1;
            QELEventJobDispatcherDefinedJob *job =
                QELEventJobDispatcher_defineJob(dispatcher, &result, group, size, nullptr, nullptr, worker);
            ASSERT_NE(nullptr, job);
            QELEventJobDispatcher_scheduleJob(dispatcher, &result, agents[i], job, nullptr, 0, 0, nullptr, worker);
            ASSERT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_OK, result);
            ASSERT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, job, worker));
            scheduledBytes += size;
        }
    }

    /* Bounded wait for completion; how long it takes is not the point. */
    const QELNtpTime pause = {0, 0x00A3D70Au};
    for (int i = 0; i < 60000 && g_jobsEnded.load() < AGENTS * JOBS_PER_AGENT; ++i) {
        QELOsapiThread_sleep(&pause);
    }
    changing = false;
    changer.join();
    EXPECT_EQ(AGENTS * JOBS_PER_AGENT, g_jobsEnded.load());
    EXPECT_EQ(scheduledBytes, g_bytesSent.load());

    for (QELEventJobDispatcherAgent *agent : agents) {
        EXPECT_TRUE(QELEventJobDispatcher_removeAgent(dispatcher, agent, worker));
    }
    EXPECT_TRUE(QELEventJobDispatcher_removeGroup(dispatcher, group, worker));
    EXPECT_TRUE(QELEventJobDispatcher_preShutdownWakeup(dispatcher, worker));
    /* The refill events name the dispatcher: the event thread stops before the dispatcher goes. */
    ASSERT_TRUE(QELEventActiveGenerator_shutdown(generator, worker));
    ASSERT_TRUE(stopped.wait());
    EXPECT_TRUE(QELEventJobDispatcher_shutdown(dispatcher, worker));
    EXPECT_TRUE(QELEventJobDispatcher_delete(dispatcher, worker));
    QELEventActiveGenerator_delete(generator, worker);
    QELEventSmartTimer_delete(timer);
    QELMonotonicClock_delete(clock);
    REDAWorkerFactory_destroyWorker(factory, worker);
    REDAWorkerFactory_delete(factory);
}

} // namespace

TEST(JobDispatcherStressTest, EveryScheduledByteIsSentAndEveryJobEnds)
{
    runJobsOnTwoThreads(false);
}

/* The dispatcher's threads read the bytes per token the owner changes without a race. */
TEST(JobDispatcherStressTest, PropertyChangedWhileJobsRunLosesNoByte)
{
    runJobsOnTwoThreads(true);
}

} // namespace job_dispatcher_stress_test
