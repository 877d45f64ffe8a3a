#include <mutex>
#include <string>

#include "JobDispatcherFixture.h"
#include "reda/ExclusiveArea.h"

namespace job_dispatcher_agents_run_test {

namespace {

/* What the dispatcher's thread did, in order: "agent" or "after", each with whether it held an area. */
struct Steps {
    std::mutex lock;
    std::vector<std::string> list;
    REDAExclusiveArea *area = nullptr;
    Signal afterRun;

    void add(const std::string &step)
    {
        std::lock_guard<std::mutex> guard(lock);
        list.push_back(step);
    }
};

Steps *g_steps = nullptr;

int32_t sendAll(void *, void *, void *, int32_t granted, REDASkiplist *jobs, REDAWorker *worker)
{
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(jobs); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        ((QELEventJobDispatcherScheduledJob *)node->userData)->remainingBytes = 0;
    }
    g_steps->add(REDAWorker_holdsExclusiveArea(worker, g_steps->area) ? "agent inside" : "agent outside");
    return granted;
}

void afterAgents(QELEventJobDispatcher *, void *param, REDAWorker *worker)
{
    Steps *steps = (Steps *)param;
    steps->add(REDAInlineList_getSize(&worker->heldAreas) == 0 ? "after outside" : "after inside");
    steps->afterRun.give();
}

/* The fixture's dispatcher, made again with a listener and a thread that runs, entering an area first. */
class JobDispatcherAgentsRunTest : public JobDispatcherFixture {
protected:
    void SetUp() override
    {
        JobDispatcherFixture::SetUp();
        ASSERT_TRUE(QELEventJobDispatcher_preShutdownWakeup(dispatcher, worker));
        ASSERT_TRUE(QELEventJobDispatcher_shutdown(dispatcher, worker));
        ASSERT_TRUE(QELEventJobDispatcher_delete(dispatcher, worker));
        steps.area = REDAWorkerFactory_createExclusiveArea(factory, 30);
        g_steps = &steps;
        listener.onAgentsRun = afterAgents;
        listener.onAgentsRunParam = &steps;
        QELEventJobDispatcherProperty property = QEL_EVENT_JOB_DISPATCHER_PROPERTY_DEFAULT;
        dispatcher = QELEventJobDispatcher_new(&clock.parent, &generator->parent, factory, nullptr, nullptr, nullptr,
                                               nullptr, &listener, &property, worker);
        ASSERT_NE(nullptr, dispatcher);
        thread = QELEventJobDispatcher_assertThread(dispatcher, nullptr, steps.area, nullptr, worker);
        ASSERT_NE(nullptr, thread);
    }
    void TearDown() override
    {
        JobDispatcherFixture::TearDown();
        REDAWorkerFactory_destroyExclusiveArea(factory, steps.area);
        g_steps = nullptr;
    }

    Steps steps;
    QELEventJobDispatcherListener listener = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
};

} // namespace

TEST_F(JobDispatcherAgentsRunTest, AfterEachPassTheListenerRunsOnceTheThreadHasLeftItsArea)
{
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1000, -1, -1, 0));
    QELEventJobDispatcherAgent *agent = newAgent(bucket, sendAll);
    /* Unlimited from the first refill on: a scheduled job is granted at once and the thread woken. */
    refill(bucket);
    QELEventJobDispatcherGroup *group = newGroup();
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_OK, schedule(agent, define(group, 100)));
        ASSERT_TRUE(steps.afterRun.wait());
    }
    std::lock_guard<std::mutex> guard(steps.lock);
    EXPECT_EQ((std::vector<std::string>{"agent inside", "after outside", "agent inside", "after outside"}), steps.list);
}

namespace {

/* An agent that, on its first call, schedules a further job on itself, as a sender that queues a follow-up does. */
struct Follower {
    JobDispatcherFixture *fixture = nullptr;
    QELEventJobDispatcherAgent *agent = nullptr;
    QELEventJobDispatcherGroup *group = nullptr;
    int calls = 0;
    int32_t followUpResult = -1;
    Signal secondCall;
};

Follower *g_follower = nullptr;

} // namespace

class JobDispatcherFollowUpTest : public JobDispatcherAgentsRunTest {
protected:
    static int32_t sendAllAndFollowUp(void *, void *, void *, int32_t granted, REDASkiplist *jobs, REDAWorker *)
    {
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(jobs); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            ((QELEventJobDispatcherScheduledJob *)node->userData)->remainingBytes = 0;
        }
        Follower *follower = g_follower;
        if (++follower->calls == 1) {
            JobDispatcherFollowUpTest *self = (JobDispatcherFollowUpTest *)follower->fixture;
            follower->followUpResult = self->schedule(follower->agent, self->define(follower->group, 100));
        } else if (follower->calls == 2) {
            follower->secondCall.give();
        }
        return granted;
    }
};

TEST_F(JobDispatcherFollowUpTest, AJobScheduledByItsOwnAgentWhileItRunsIsRunToo)
{
    /* An unlimited bucket, and one whose tokens last for both jobs. */
    const QELEventJobDispatcherTokenBucketProperty buckets[] = {bucketProperty(1000, -1, -1, 0),
                                                                bucketProperty(1000, 10, 10, 0)};
    for (const QELEventJobDispatcherTokenBucketProperty &property : buckets) {
        SCOPED_TRACE(property.max_tokens);
        Follower follower;
        follower.fixture = this;
        g_follower = &follower;
        QELEventJobDispatcherTokenBucket *bucket = newBucket(property);
        follower.agent = newAgent(bucket, sendAllAndFollowUp);
        follower.group = newGroup();
        refill(bucket);
        ASSERT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_OK, schedule(follower.agent, define(follower.group, 100)));
        /* The follow-up was granted while its agent ran: that grant must bring the agent round again. */
        EXPECT_TRUE(follower.secondCall.wait());
        EXPECT_EQ(QEL_EVENT_JOB_DISPATCHER_RESULT_OK, follower.followUpResult);
        /* The second call was made under the thread EA: once it is free, that pass has retired both jobs. */
        ASSERT_EQ(QEL_OSAPI_SEMAPHORE_STATUS_OK, QELOsapiSemaphore_take(thread->threadEA, nullptr));
        EXPECT_EQ(0, follower.agent->demand);
        EXPECT_EQ(0u, (unsigned)follower.agent->scheduledJobs.nodeCount);
        QELOsapiSemaphore_give(thread->threadEA);
        g_follower = nullptr;
    }
}

} // namespace job_dispatcher_agents_run_test
