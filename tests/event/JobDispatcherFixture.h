#ifndef QEL_TESTS_EVENT_JOBDISPATCHERFIXTURE_H
#define QEL_TESTS_EVENT_JOBDISPATCHERFIXTURE_H

#include <gtest/gtest.h>

#include <string.h>

#include <ostream>
#include <vector>

#include "EventTestSupport.h"
#include "event/JobDispatcher.h"
#include "event/PassiveGenerator.h"

/* A group notification: its code and the tag in the job's storage (-1 without job storage). */
struct Notification {
    int32_t code;
    int32_t tag;
    bool operator==(const Notification &other) const { return code == other.code && tag == other.tag; }
};

inline void PrintTo(const Notification &value, std::ostream *out)
{
    *out << "{" << value.code << ", " << value.tag << "}";
}

/*
 * A dispatcher whose refill events wait on a passive generator, so that the
 * test fires them by hand, and whose thread record runs no thread, so that
 * granted bytes stay where the distribution put them.
 */
class JobDispatcherFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = REDAWorkerFactory_new(4);
        worker = REDAWorkerFactory_createWorker(factory, "owner");
        generator = QELEventPassiveGenerator_new(&clock.parent, nullptr);
        ASSERT_NE(nullptr, generator);
        dispatcher = QELEventJobDispatcher_new(&clock.parent, &generator->parent, factory, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, &dispatcherProperty, worker);
        ASSERT_NE(nullptr, dispatcher);
        QELEventJobDispatcherThreadProperty threadProperty = QEL_EVENT_JOB_DISPATCHER_THREAD_PROPERTY_DEFAULT;
        threadProperty.noThread = 1;
        thread = QELEventJobDispatcher_assertThread(dispatcher, nullptr, nullptr, &threadProperty, worker);
        ASSERT_NE(nullptr, thread);
    }
    void TearDown() override
    {
        for (QELEventJobDispatcherAgent *agent : agents) {
            EXPECT_TRUE(QELEventJobDispatcher_removeAgent(dispatcher, agent, worker));
        }
        EXPECT_TRUE(QELEventJobDispatcher_preShutdownWakeup(dispatcher, worker));
        EXPECT_TRUE(QELEventJobDispatcher_shutdown(dispatcher, worker));
        EXPECT_TRUE(QELEventJobDispatcher_delete(dispatcher, worker));
        QELEventPassiveGenerator_delete(generator);
        REDAWorkerFactory_destroyWorker(factory, worker);
        REDAWorkerFactory_delete(factory);
    }

    static QELEventJobDispatcherTokenBucketProperty bucketProperty(int32_t bytesPerToken, int32_t maxTokens,
                                                                   int32_t added, int32_t leaked)
    {
        QELEventJobDispatcherTokenBucketProperty property = {0, bytesPerToken, maxTokens, added, leaked, {1, 0}};
        return property;
    }
    QELEventJobDispatcherTokenBucket *newBucket(const QELEventJobDispatcherTokenBucketProperty &property,
                                                QELEventJobDispatcherPriorityCompareFunction agentPriority = nullptr,
                                                QELEventJobDispatcherPriorityCompareFunction jobPriority = nullptr)
    {
        QELEventJobDispatcherTokenBucket *bucket = QELEventJobDispatcher_assertTokenBucket(
            dispatcher, nullptr, agentPriority, jobPriority, nullptr, nullptr, &property, worker);
        EXPECT_NE(nullptr, bucket);
        return bucket;
    }
    /* Fires the bucket's refill event as the event thread would; the due time and snooze it asks for, when wanted. */
    int32_t refill(QELEventJobDispatcherTokenBucket *bucket, QELNtpTime *rearmedTime = nullptr,
                   QELNtpTime *rearmedSnooze = nullptr)
    {
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&generator->waitingList); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            QELEventGeneratorEvent *event = (QELEventGeneratorEvent *)node;
            void *named[2];
            memcpy(named, event->storage, sizeof(named));
            if (named[0] == dispatcher && named[1] == bucket) {
                QELNtpTime newTime = event->time, newSnooze = event->snooze, now = {0, 0};
                clock.getTime(&clock.parent, &now);
                const int32_t result = event->listener->onEvent(event->listener, &newTime, &newSnooze, &now,
                                                                &event->time, &event->snooze, event->storage, worker);
                if (rearmedTime != nullptr) {
                    *rearmedTime = newTime;
                }
                if (rearmedSnooze != nullptr) {
                    *rearmedSnooze = newSnooze;
                }
                return result;
            }
        }
        ADD_FAILURE() << "no refill event for the bucket";
        return 0;
    }
    QELEventJobDispatcherAgent *newAgent(QELEventJobDispatcherTokenBucket *bucket,
                                         QELEventJobDispatcherAgentFunction function = nullptr)
    {
        const int32_t value = 0;
        QELEventJobDispatcherAgent *agent = QELEventJobDispatcher_assertAgent(
            dispatcher, bucket, thread, function != nullptr ? function : &JobDispatcherFixture::sendNothing, nullptr,
            &value, worker);
        EXPECT_NE(nullptr, agent);
        agents.push_back(agent);
        return agent;
    }
    QELEventJobDispatcherGroup *newGroup(int32_t maxJobs = -1, int32_t pruningMode = 1, int32_t mask = 0xF,
                                         QELEventJobDispatcherCompareFunction jobCompare = nullptr)
    {
        const QELEventJobDispatcherGroupProperty property = {maxJobs, pruningMode, mask};
        unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE] = {};
        JobDispatcherFixture *self = this;
        memcpy(storage, &self, sizeof(self));
        QELEventJobDispatcherGroup *group = QELEventJobDispatcher_assertGroup(
            dispatcher, jobCompare, &JobDispatcherFixture::notify, storage, &property, worker);
        EXPECT_NE(nullptr, group);
        return group;
    }
    QELEventJobDispatcherDefinedJob *define(QELEventJobDispatcherGroup *group, int32_t size, int32_t tag = 0,
                                            int32_t expected = QEL_EVENT_JOB_DISPATCHER_RESULT_OK)
    {
        unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE] = {};
        memcpy(storage, &tag, sizeof(tag));
        int32_t result = -1;
        QELEventJobDispatcherDefinedJob *job =
            QELEventJobDispatcher_defineJob(dispatcher, &result, group, size, nullptr, storage, worker);
        EXPECT_EQ(expected, result);
        return job;
    }
    int32_t schedule(QELEventJobDispatcherAgent *agent, QELEventJobDispatcherDefinedJob *job,
                     const int32_t *priority = nullptr, int32_t allowDuplicate = 0)
    {
        unsigned char priorityBytes[QEL_EVENT_JOB_DISPATCHER_PRIORITY_SIZE] = {};
        if (priority != nullptr) {
            memcpy(priorityBytes, priority, sizeof(*priority));
        }
        int32_t result = -1;
        QELEventJobDispatcher_scheduleJob(dispatcher, &result, agent, job, priority != nullptr ? priorityBytes : nullptr,
                                          allowDuplicate, 0, nullptr, worker);
        return result;
    }
    std::vector<QELEventJobDispatcherAgent *> bucketOrder(QELEventJobDispatcherTokenBucket *bucket)
    {
        std::vector<QELEventJobDispatcherAgent *> order;
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&bucket->agents); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            order.push_back((QELEventJobDispatcherAgent *)node->userData);
        }
        return order;
    }

    /* Orders priorities by their first word: the greater word is the greater priority. */
    static int comparePriorityWord(const void *a, const void *b)
    {
        const int32_t left = *(const int32_t *)a, right = *(const int32_t *)b;
        return (left > right) - (left < right);
    }
    static int32_t sendNothing(void *, void *, void *, int32_t granted, REDASkiplist *, REDAWorker *)
    {
        return granted;
    }
    static void notify(QELEventJobDispatcherGroup *, void *groupStorage, void *jobStorage, int32_t code, REDAWorker *)
    {
        JobDispatcherFixture *self = nullptr;
        memcpy(&self, groupStorage, sizeof(self));
        int32_t tag = -1;
        if (jobStorage != nullptr) {
            memcpy(&tag, jobStorage, sizeof(tag));
        }
        self->notifications.push_back({code, tag});
    }

    /* What SetUp creates the dispatcher with: a derived fixture may change it in its constructor. */
    QELEventJobDispatcherProperty dispatcherProperty = QEL_EVENT_JOB_DISPATCHER_PROPERTY_DEFAULT;
    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
    ManualClock clock;
    QELEventPassiveGenerator *generator = nullptr;
    QELEventJobDispatcher *dispatcher = nullptr;
    QELEventJobDispatcherThread *thread = nullptr;
    std::vector<QELEventJobDispatcherAgent *> agents;
    std::vector<Notification> notifications;
};


#endif
