#include "JobDispatcherFixture.h"

#include "reda/ExclusiveArea.h"

namespace {

const QELNtpTime kNoWait = {0, 0u};

/*
 * A thread record that enters an area before it runs its agents, as a publisher's does. Its record runs no thread,
 * so the wake-ups given to it stay in its semaphore for the test to count.
 */
class JobDispatcherWakeTest : public JobDispatcherFixture {
protected:
    void SetUp() override
    {
        JobDispatcherFixture::SetUp();
        publisherArea = REDAWorkerFactory_createExclusiveArea(factory, 30);
        otherArea = REDAWorkerFactory_createExclusiveArea(factory, 40);
        QELEventJobDispatcherThreadProperty property = QEL_EVENT_JOB_DISPATCHER_THREAD_PROPERTY_DEFAULT;
        property.noThread = 1;
        publisherThread = QELEventJobDispatcher_assertThread(dispatcher, nullptr, publisherArea, &property, worker);
        ASSERT_NE(nullptr, publisherThread);
        const int32_t value = 0;
        QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1000, -1, -1, 0));
        agent = QELEventJobDispatcher_assertAgent(dispatcher, bucket, publisherThread,
                                                  &JobDispatcherFixture::sendNothing, nullptr, &value, worker);
        ASSERT_NE(nullptr, agent);
        agents.push_back(agent);
        /* Unlimited from the first refill on: a scheduled job is granted at once, on the scheduling thread. */
        refill(bucket);
        ASSERT_EQ(-1, bucket->tokens);
    }
    void TearDown() override
    {
        JobDispatcherFixture::TearDown();
        REDAWorkerFactory_destroyExclusiveArea(factory, publisherArea);
        REDAWorkerFactory_destroyExclusiveArea(factory, otherArea);
    }
    bool woken() const
    {
        return QELOsapiSemaphore_take(publisherThread->unblockSemaphore, &kNoWait) == QEL_OSAPI_SEMAPHORE_STATUS_OK;
    }

    REDAExclusiveArea *publisherArea = nullptr;
    REDAExclusiveArea *otherArea = nullptr;
    QELEventJobDispatcherThread *publisherThread = nullptr;
    QELEventJobDispatcherAgent *agent = nullptr;
};

} // namespace

/* A scheduling writer holds the area the thread enters first: the thread is woken once the writer left it. */
TEST_F(JobDispatcherWakeTest, TheThreadIsWokenWhenItsAreaIsFree)
{
    struct Row {
        const char *held;
        std::vector<REDAExclusiveArea *> areas; /* entered in this order, left in the reverse one */
        bool wokenWhileHeld;
    };
    const std::vector<Row> rows = {
        {"nothing", {}, true},
        {"another area", {nullptr}, true},
        {"the thread's area", {publisherArea}, false},
        {"the thread's area twice", {publisherArea, publisherArea}, false},
        {"the thread's area and a later one", {publisherArea, nullptr}, false},
    };
    QELEventJobDispatcherGroup *group = newGroup();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.held);
        std::vector<REDAExclusiveArea *> areas = row.areas;
        for (REDAExclusiveArea *&area : areas) {
            area = area != nullptr ? area : otherArea;
            ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, area));
        }
        ASSERT_EQ(0, schedule(agent, define(group, 1500)));
        EXPECT_EQ(1, REDAInlineList_getSize(&publisherThread->readyList));
        EXPECT_EQ(row.wokenWhileHeld, woken());
        for (auto area = areas.rbegin(); area != areas.rend(); ++area) {
            ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, *area));
        }
        /* Woken exactly once in every case. */
        EXPECT_EQ(!row.wokenWhileHeld, woken());
        EXPECT_FALSE(woken());
        /* The thread's run, as far as the next row needs it: the agent off the ready list, its grant spent. */
        agent->grantedBytes = 0;
        REDAInlineList_removeNodeEA(&agent->node);
    }
}
