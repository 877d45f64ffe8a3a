#include "JobDispatcherFixture.h"
#include "support/CalendarSeconds.h"

#include <chrono>
#include <thread>

namespace {

class JobDispatcherJobTest : public JobDispatcherFixture {};

int compareTag(const void *storage, const void *key)
{
    return memcmp(storage, key, sizeof(int32_t));
}

/* Sends from every granted byte, job after job. */
int32_t sendGranted(void *, void *, void *, int32_t granted, REDASkiplist *jobs, REDAWorker *)
{
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(jobs); node != nullptr && granted > 0;
         node = REDASkiplistNode_getNext(node)) {
        QELEventJobDispatcherScheduledJob *job = (QELEventJobDispatcherScheduledJob *)node->userData;
        const int32_t sent = job->remainingBytes < granted ? job->remainingBytes : granted;
        job->remainingBytes -= sent;
        granted -= sent;
    }
    return granted;
}

} // namespace

TEST_F(JobDispatcherJobTest, SchedulingTwiceWithoutDuplicatesKeepsOneInstance)
{
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1024, 10, 10, -1));
    QELEventJobDispatcherAgent *agent = newAgent(bucket);
    QELEventJobDispatcherDefinedJob *job = define(newGroup(), 100);
    EXPECT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_OK, schedule(agent, job));
    EXPECT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_EXISTS, schedule(agent, job));
    EXPECT_EQ(1, agent->scheduledJobs.nodeCount);
    EXPECT_EQ(1, job->scheduledCount);
    EXPECT_EQ(100, agent->demand);
    EXPECT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_OK, schedule(agent, job, nullptr, 1));
    EXPECT_EQ(2, agent->scheduledJobs.nodeCount);
    EXPECT_EQ(200, agent->demand);
}

TEST_F(JobDispatcherJobTest, AnInstanceOnAnotherAgentDoesNotStopScheduling)
{
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1024, 10, 10, -1));
    QELEventJobDispatcherAgent *first = newAgent(bucket);
    QELEventJobDispatcherAgent *second = newAgent(bucket);
    QELEventJobDispatcherGroup *group = newGroup();
    QELEventJobDispatcherDefinedJob *older = define(group, 100, 1);
    QELEventJobDispatcherDefinedJob *job = define(group, 100, 2);
    ASSERT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_OK, schedule(second, older));
    EXPECT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_OK, schedule(first, job));
    EXPECT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_OK, schedule(second, job));
    /* The second agent holds the job behind another one now: still found. */
    EXPECT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_EXISTS, schedule(second, job));
    EXPECT_EQ(2, job->scheduledCount);
    EXPECT_EQ(1, first->scheduledJobs.nodeCount);
    EXPECT_EQ(2, second->scheduledJobs.nodeCount);
}

TEST_F(JobDispatcherJobTest, FinalizingWithoutInstancesDestroysAtOnce)
{
    QELEventJobDispatcherGroup *group = newGroup();
    QELEventJobDispatcherDefinedJob *first = define(group, 10, 1);
    QELEventJobDispatcherDefinedJob *second = define(group, 10, 2);
    ASSERT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, first, worker));
    EXPECT_EQ((std::vector<Notification>{{1, 1}}), notifications);
    ASSERT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, second, worker));
    EXPECT_EQ((std::vector<Notification>{{1, 1}, {1, 2}, {8, -1}}), notifications);
    EXPECT_EQ(0, REDAInlineList_getSize(&group->definedJobs));
}

TEST_F(JobDispatcherJobTest, FinalizedJobEndsWithItsLastInstance)
{
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1024, 10, 10, -1));
    QELEventJobDispatcherAgent *agent = newAgent(bucket, sendGranted);
    QELEventJobDispatcherGroup *group = newGroup();
    QELEventJobDispatcherDefinedJob *job = define(group, 1500, 7);
    ASSERT_EQ(0, schedule(agent, job));
    ASSERT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, job, worker));
    EXPECT_TRUE(notifications.empty());
    refill(bucket);
    EXPECT_EQ(2048, agent->grantedBytes);
    /* What the thread does with its ready list, done here since the record runs no thread. */
    const int32_t unused = agent->function(bucket->storage, thread->storage, agent->storage, agent->grantedBytes,
                                           &agent->scheduledJobs, worker);
    EXPECT_EQ(548, unused);
    QELEventJobDispatcher_findFinishedJobs(dispatcher, agent, worker);
    EXPECT_EQ(0, agent->scheduledJobs.nodeCount);
    EXPECT_EQ(0, agent->demand);
    EXPECT_EQ(1, agent->needsResort);
    EXPECT_EQ((std::vector<Notification>{{1, 7}, {8, -1}}), notifications);
}

TEST_F(JobDispatcherJobTest, EqualStorageReturnsTheExistingJob)
{
    QELEventJobDispatcherGroup *group = newGroup(-1, 1, 0xF, compareTag);
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1024, 10, 10, -1));
    QELEventJobDispatcherAgent *agent = newAgent(bucket);
    QELEventJobDispatcherDefinedJob *job = define(group, 10, 5);
    ASSERT_EQ(0, schedule(agent, job));
    ASSERT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, job, worker));
    EXPECT_EQ(1, job->finalized);
    EXPECT_EQ(job, define(group, 99, 5, QEL_EVENT_JOB_DISPATCHER_RESULT_EXISTS));
    EXPECT_EQ(0, job->finalized);
    EXPECT_EQ(1, REDAInlineList_getSize(&group->definedJobs));
}

TEST_F(JobDispatcherJobTest, FullGroupPrunesItsOldestUnstartedJob)
{
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1024, 10, 10, -1));
    QELEventJobDispatcherAgent *agent = newAgent(bucket);
    QELEventJobDispatcherGroup *group = newGroup(1, QEL_EVENT_JOB_DISPATCHER_PRUNING_OLDEST_UNSTARTED);
    QELEventJobDispatcherDefinedJob *old = define(group, 100, 1);
    ASSERT_EQ(0, schedule(agent, old));
    ASSERT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, old, worker));

    QELEventJobDispatcherDefinedJob *reused = define(group, 200, 2);
    EXPECT_EQ(old, reused); /* the very record */
    EXPECT_EQ((std::vector<Notification>{{4, 1}}), notifications);
    EXPECT_EQ(0, agent->scheduledJobs.nodeCount);
    EXPECT_EQ(0, agent->demand);

    /* Once the only job has started, nothing can be pruned. */
    ASSERT_EQ(0, schedule(agent, reused));
    ASSERT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, reused, worker));
    QELEventJobDispatcherScheduledJob *instance =
        (QELEventJobDispatcherScheduledJob *)REDASkiplist_getFirstNode(&agent->scheduledJobs)->userData;
    instance->remainingBytes = 50;
    QELEventJobDispatcher_findFinishedJobs(dispatcher, agent, worker);
    EXPECT_EQ(1, reused->started);
    EventLogCapture log;
    EXPECT_EQ(nullptr, define(group, 10, 3, QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE));
    EXPECT_TRUE(log.contains("defined job pruning"));
}

TEST_F(JobDispatcherJobTest, FullGroupWithoutWaitingFailsAtOnce)
{
    struct Row {
        int32_t pruningMode;
    };
    const Row rows[] = {{QEL_EVENT_JOB_DISPATCHER_PRUNING_TIMEOUT}, {2}};
    for (const Row &row : rows) {
        QELEventJobDispatcherGroup *group = newGroup(1, row.pruningMode);
        ASSERT_NE(nullptr, define(group, 10, 1));
        EventLogCapture log;
        EXPECT_EQ(nullptr, define(group, 10, 2, QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE));
    }
}

TEST_F(JobDispatcherJobTest, LookupReportsTheOldestJob)
{
    QELEventJobDispatcherGroup *group = newGroup();
    define(group, 11, 1);
    define(group, 22, 2);
    int32_t found = 0, size = 0;
    unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE] = {};
    QELEventJobDispatcher_lookupJob(dispatcher, &found, &size, storage, group, 0, 0);
    EXPECT_EQ(1, found);
    EXPECT_EQ(11, size);
    EXPECT_EQ(1, storage[0]);
    QELEventJobDispatcher_lookupJob(dispatcher, &found, nullptr, nullptr, group, 1, 0);
    EXPECT_EQ(0, found);
}

TEST_F(JobDispatcherJobTest, RemovingTheAgentCancelsItsInstances)
{
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1024, 10, 10, -1));
    QELEventJobDispatcherAgent *agent = newAgent(bucket);
    QELEventJobDispatcherGroup *group = newGroup();
    QELEventJobDispatcherDefinedJob *job = define(group, 10, 3);
    ASSERT_EQ(0, schedule(agent, job));
    ASSERT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, job, worker));
    EXPECT_EQ(1, thread->agentCount);
    ASSERT_TRUE(QELEventJobDispatcher_removeAgent(dispatcher, agent, worker));
    agents.clear();
    EXPECT_EQ((std::vector<Notification>{{2, 3}, {8, -1}}), notifications);
    EXPECT_EQ(0, thread->agentCount);
}

TEST_F(JobDispatcherJobTest, ThreadWithAgentsIsNotDestroyed)
{
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1024, 10, 10, -1));
    newAgent(bucket);
    EventLogCapture log;
    EXPECT_FALSE(QELEventJobDispatcher_removeThread(dispatcher, thread, worker));
    EXPECT_TRUE(log.contains("thread must have no associated agents when deleting"));
    EXPECT_EQ(1, thread->refCount);
}

TEST_F(JobDispatcherJobTest, StepsInTheWrongStateAreRefused)
{
    EventLogCapture log;
    EXPECT_FALSE(QELEventJobDispatcher_shutdown(dispatcher, worker));
    EXPECT_FALSE(QELEventJobDispatcher_delete(dispatcher, worker));
    EXPECT_TRUE(log.contains("wrong state"));
    EXPECT_EQ(QEL_EVENT_JOB_DISPATCHER_STATE_RUNNING, dispatcher->state);
}

TEST_F(JobDispatcherJobTest, EmptiedGroupNotifiesByItsMaskAndPendingFlag)
{
    struct Row {
        int32_t mask;
        int32_t pending;
        std::vector<Notification> expected;
    };
    const Row rows[] = {
        {0x8, 1, {{8, -1}}},
        {0x18, 1, {{8, -1}}},  /* the plain code wins when both are asked for */
        {0x16, 1, {{0x16, -1}}},
        {0x4, 1, {{0x16, -1}}},  /* any bit of 0x16 asks for it */
        {0x16, 0, {}},
        {0x1, 1, {{1, 3}}},
    };
    for (const Row &row : rows) {
        notifications.clear();
        QELEventJobDispatcherGroup *group = newGroup(-1, 1, row.mask);
        group->pending = row.pending;
        QELEventJobDispatcherDefinedJob *job = define(group, 10, 3);
        ASSERT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, job, worker));
        EXPECT_EQ(row.expected, notifications) << "mask " << row.mask << " pending " << row.pending;
    }
}

TEST_F(JobDispatcherJobTest, PruningPassesOverAJobNotYetFinalized)
{
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1024, 10, 10, -1));
    QELEventJobDispatcherAgent *agent = newAgent(bucket);
    QELEventJobDispatcherGroup *group = newGroup(2, QEL_EVENT_JOB_DISPATCHER_PRUNING_OLDEST_UNSTARTED);
    /* Both unstarted; the older one is still being defined by its owner. */
    QELEventJobDispatcherDefinedJob *held = define(group, 100, 1);
    QELEventJobDispatcherDefinedJob *done = define(group, 30, 2);
    ASSERT_EQ(0, schedule(agent, held));
    ASSERT_EQ(0, schedule(agent, done));
    ASSERT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, done, worker));

    EXPECT_EQ(done, define(group, 10, 3));
    EXPECT_EQ((std::vector<Notification>{{4, 2}}), notifications);
    EXPECT_EQ(0, held->finalized);
    EXPECT_EQ(1, held->scheduledCount);
    EXPECT_EQ(1, agent->scheduledJobs.nodeCount);
    EXPECT_EQ(100, agent->demand);
}

namespace {

/* Larger first; a job without a priority counts as the lowest. */
int compareJobPriorityWord(const void *a, const void *b)
{
    const int32_t left = a != nullptr ? *(const int32_t *)a : INT32_MIN;
    const int32_t right = b != nullptr ? *(const int32_t *)b : INT32_MIN;
    return left < right ? -1 : (left > right ? 1 : 0);
}

/* Tag and priority word of each scheduled job of the agent, in the order they are served. */
std::vector<std::pair<int32_t, int32_t>> servingOrder(const QELEventJobDispatcherAgent *agent)
{
    std::vector<std::pair<int32_t, int32_t>> order;
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&agent->scheduledJobs); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        const QELEventJobDispatcherScheduledJob *job = (const QELEventJobDispatcherScheduledJob *)node->userData;
        int32_t tag = -1;
        memcpy(&tag, job->definedJob->storage, sizeof(tag));
        order.emplace_back(tag, job->priority != nullptr ? *(const int32_t *)job->priority : -1);
    }
    return order;
}

} // namespace

/* A higher priority for a later job of a group raises the group's earlier jobs to it: the group keeps its order. */
TEST_F(JobDispatcherJobTest, APriorityJobTakesItsGroupsEarlierJobsAlong)
{
    QELEventJobDispatcherTokenBucket *bucket =
        newBucket(bucketProperty(1024, 0, 0, -1), nullptr, &compareJobPriorityWord);
    QELEventJobDispatcherAgent *agent = newAgent(bucket);
    QELEventJobDispatcherGroup *group = newGroup();
    QELEventJobDispatcherGroup *other = newGroup();
    const int32_t low = 5, high = 9, middle = 7;
    ASSERT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_OK, schedule(agent, define(group, 10, 1), &low));
    ASSERT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_OK, schedule(agent, define(other, 10, 2), &middle));
    ASSERT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_OK, schedule(agent, define(group, 10, 3), &low));
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{2, 7}, {1, 5}, {3, 5}}), servingOrder(agent));

    ASSERT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_OK, schedule(agent, define(group, 10, 4), &high));
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{1, 9}, {3, 9}, {4, 9}, {2, 7}}), servingOrder(agent));

    /* A job without a priority is served last: no job follows it to change. */
    ASSERT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_OK, schedule(agent, define(group, 10, 5)));
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{1, 9}, {3, 9}, {4, 9}, {2, 7}, {5, -1}}), servingOrder(agent));
}

/* More later jobs than one pass re-sorts: every one of them takes the new priority, and the group keeps its order. */
TEST_F(JobDispatcherJobTest, EveryLaterJobOfTheGroupTakesTheNewPriority)
{
    QELEventJobDispatcherTokenBucket *bucket =
        newBucket(bucketProperty(1024, 0, 0, -1), nullptr, &compareJobPriorityWord);
    QELEventJobDispatcherAgent *agent = newAgent(bucket);
    QELEventJobDispatcherGroup *group = newGroup();
    const int32_t low = 5, high = 9;
    const int32_t count = 70; /* above two passes of re-sorting */
    for (int32_t tag = 0; tag < count; ++tag) {
        ASSERT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_OK, schedule(agent, define(group, 10, tag), &low));
    }
    ASSERT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_OK, schedule(agent, define(group, 10, count), &high));
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (int32_t tag = 0; tag <= count; ++tag) {
        expected.emplace_back(tag, high);
    }
    EXPECT_EQ(expected, servingOrder(agent));
}

namespace {

/* A dispatcher that bounds its defined jobs to one, over all groups. */
class JobDispatcherBoundedJobsTest : public JobDispatcherFixture {
protected:
    JobDispatcherBoundedJobsTest() { dispatcherProperty.definedJobsGrowth = {1, 1, -1}; }
};

} // namespace

/* A define refused for the dispatcher's bound gives its group's count back: the group is not left full. */
TEST_F(JobDispatcherBoundedJobsTest, RefusalForTheDispatcherBoundKeepsTheGroupCount)
{
    const QELNtpTime waits[] = {{0, 0}, {0, 1u << 22}}; /* none, and about a millisecond */
    for (const QELNtpTime &wait : waits) {
        SCOPED_TRACE(wait.frac);
        QELEventJobDispatcherGroup *first = newGroup();
        QELEventJobDispatcherGroup *second = newGroup(1);
        QELEventJobDispatcherDefinedJob *held = define(first, 10, 1);
        ASSERT_NE(nullptr, held);

        int32_t result = -1;
        EventLogCapture log;
        EXPECT_EQ(nullptr, QELEventJobDispatcher_defineJob(dispatcher, &result, second, 10, &wait, nullptr, worker));
        EXPECT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE, result);

        /* The only job ends: the dispatcher's count comes back, and the second group's was never kept. */
        ASSERT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, held, worker));
        QELEventJobDispatcherDefinedJob *job = nullptr;
        job = QELEventJobDispatcher_defineJob(dispatcher, &result, second, 10, &wait, nullptr, worker);
        ASSERT_NE(nullptr, job);
        EXPECT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_OK, result);
        ASSERT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, job, worker));
        EXPECT_TRUE(QELEventJobDispatcher_removeGroup(dispatcher, first, worker));
        EXPECT_TRUE(QELEventJobDispatcher_removeGroup(dispatcher, second, worker));
    }
}

/*
 * A calendar clock (January 2027) and a time-out of twenty years: what is left of it after the group's count reaches
 * past the last representable second. Wrapped, that end lay in the past, and the define gave up at once.
 */
TEST_F(JobDispatcherBoundedJobsTest, ATimeOutPastTheLastRepresentableSecondWaitsForTheDispatchersCount)
{
    clock.set(kTestJanuary2027Seconds);
    QELEventJobDispatcherGroup *first = newGroup();
    QELEventJobDispatcherGroup *second = newGroup(1);
    QELEventJobDispatcherDefinedJob *held = define(first, 10, 1);
    ASSERT_NE(nullptr, held);
    REDAWorker *other = REDAWorkerFactory_createWorker(factory, "finisher");
    std::thread finisher([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, held, other));
    });
    const QELNtpTime wait = {kTestTwentyYearsSeconds, 0};
    int32_t result = -1;
    QELEventJobDispatcherDefinedJob *job =
        QELEventJobDispatcher_defineJob(dispatcher, &result, second, 10, &wait, nullptr, worker);
    finisher.join();
    REDAWorkerFactory_destroyWorker(factory, other);
    ASSERT_NE(nullptr, job);
    EXPECT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_OK, result);
    ASSERT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, job, worker));
    EXPECT_TRUE(QELEventJobDispatcher_removeGroup(dispatcher, first, worker));
    EXPECT_TRUE(QELEventJobDispatcher_removeGroup(dispatcher, second, worker));
}
