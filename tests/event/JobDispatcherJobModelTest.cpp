#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <list>
#include <map>
#include <random>
#include <vector>

#include "JobDispatcherFixture.h"

/*
 * Seeded random runs of the job life cycle against a model, without tokens:
 * groups of every pruning mode, with and without a limit, a job compare and
 * the pending flag; defining, scheduling (with and without duplicates),
 * finalizing and looking up jobs; agents that send part or all of their jobs'
 * bytes (the test plays the thread: it lowers the remaining bytes as an agent
 * function would and retires the finished jobs); agents and groups removed
 * and made anew. After every step each group's defined jobs (order, storage,
 * size, flags, instance count), each agent's scheduled jobs (order, bytes)
 * and demand, and the notifications so far equal the model's.
 */

namespace {

constexpr int kJobModelGroups = 3;
constexpr int kJobModelAgents = 3;

int jobModelCompareTags(const void *storage, const void *key)
{
    return memcmp(storage, key, sizeof(int32_t));
}

struct JobModelJob {
    int32_t tag;
    int32_t size;
    bool started = false;
    bool finalized = false;
    bool cancelled = false;
    int32_t scheduledCount = 0;
    QELEventJobDispatcherDefinedJob *record = nullptr;
};

struct JobModelInstance {
    int job; /* key of the job in the model */
    int32_t remaining;
    int32_t initial;
};

struct JobModelGroup {
    QELEventJobDispatcherGroup *group = nullptr;
    int32_t maxJobs;
    int32_t mode;
    int32_t mask;
    bool compare;
    bool pending = false;
    std::list<int> jobs; /* oldest first */
};

struct JobModelAgent {
    QELEventJobDispatcherAgent *agent = nullptr;
    std::list<JobModelInstance> instances;
    int32_t demand = 0;
};

class JobDispatcherJobModelTest : public JobDispatcherFixture {
protected:
    void run(uint32_t seed, int steps)
    {
        rng_.seed(seed);
        if (bucket_ == nullptr) {
            bucket_ = newBucket(bucketProperty(1, 0, 0, 0)); /* it never holds a token */
        }
        for (JobModelGroup &group : groups_) {
            makeGroup(group);
        }
        for (JobModelAgent &agent : agents_) {
            agent.agent = newAgent(bucket_);
        }
        for (int step = 0; step < steps && !HasFailure(); ++step) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " step " << step);
            this->step();
            check();
        }
    }

    /* What a run left goes with its groups and agents. */
    void startOver()
    {
        for (JobModelAgent &agent : agents_) {
            agents.erase(std::find(agents.begin(), agents.end(), agent.agent));
            EXPECT_TRUE(QELEventJobDispatcher_removeAgent(dispatcher, agent.agent, worker));
            agent = JobModelAgent();
        }
        for (JobModelGroup &group : groups_) {
            EXPECT_TRUE(QELEventJobDispatcher_removeGroup(dispatcher, group.group, worker));
        }
        jobs_.clear();
        notifications.clear();
        expected_.clear();
    }

private:
    int pick(int n) { return (int)(rng_() % (uint32_t)n); }

    void makeGroup(JobModelGroup &group)
    {
        static const int32_t limits[] = {-1, 1, 2, 3};
        static const int32_t masks[] = {0xF, 0x7, 0x16, 0x3, 0};
        group = JobModelGroup();
        group.maxJobs = limits[pick(4)];
        group.mode = pick(3);
        group.mask = masks[pick(5)];
        group.compare = pick(2) == 0;
        group.group = newGroup(group.maxJobs, group.mode, group.mask, group.compare ? jobModelCompareTags : nullptr);
    }

    void step()
    {
        JobModelGroup &group = groups_[pick(kJobModelGroups)];
        JobModelAgent &agent = agents_[pick(kJobModelAgents)];
        const int op = pick(20);
        if (op < 5) {
            define(group);
        } else if (op < 10) {
            schedule(agent);
        } else if (op < 13) {
            finalize();
        } else if (op < 16) {
            send(agent);
        } else if (op == 16) {
            lookup(group);
        } else if (op == 17) {
            group.pending = !group.pending;
            group.group->pending = group.pending ? 1 : 0;
        } else if (op == 18) {
            replaceAgent(agent);
        } else {
            replaceGroup(group);
        }
    }

    /* Jobs the owner still holds: defined and not yet finalized. */
    std::vector<int> heldJobs() const
    {
        std::vector<int> held;
        for (const auto &entry : jobs_) {
            if (!entry.second.finalized) {
                held.push_back(entry.first);
            }
        }
        return held;
    }

    JobModelGroup &groupOf(int key)
    {
        for (JobModelGroup &group : groups_) {
            if (std::find(group.jobs.begin(), group.jobs.end(), key) != group.jobs.end()) {
                return group;
            }
        }
        ADD_FAILURE() << "job " << key << " in no group";
        return groups_[0];
    }

    void destroyJob(JobModelGroup &group, int key)
    {
        const JobModelJob &job = jobs_.at(key);
        const int32_t code =
            job.cancelled ? QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_CANCELLED : QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_ENDED;
        if (group.mask & code) {
            expected_.push_back({code, job.tag});
        }
        group.jobs.remove(key);
        jobs_.erase(key);
        if (group.jobs.empty()) {
            if (group.mask & QEL_EVENT_JOB_DISPATCHER_NOTIFY_GROUP_EMPTY) {
                expected_.push_back({QEL_EVENT_JOB_DISPATCHER_NOTIFY_GROUP_EMPTY, -1});
            } else if (group.pending && (group.mask & QEL_EVENT_JOB_DISPATCHER_NOTIFY_GROUP_EMPTY_PENDING)) {
                expected_.push_back({QEL_EVENT_JOB_DISPATCHER_NOTIFY_GROUP_EMPTY_PENDING, -1});
            }
        }
    }

    /* Removes the instances that match from every agent, lowering the demand by their bytes. */
    template <typename Match>
    void dropInstances(Match match, bool cancel)
    {
        for (JobModelAgent &agent : agents_) {
            for (auto it = agent.instances.begin(); it != agent.instances.end();) {
                if (!match(*it)) {
                    ++it;
                    continue;
                }
                JobModelJob &job = jobs_.at(it->job);
                job.cancelled = job.cancelled || cancel;
                --job.scheduledCount;
                agent.demand = std::max(0, agent.demand - std::max(0, it->remaining));
                it = agent.instances.erase(it);
            }
        }
    }

    void define(JobModelGroup &group)
    {
        const int32_t tag = (int32_t)((&group - groups_) * 100 + pick(5));
        const int32_t size = 1 + pick(100);
        SCOPED_TRACE(::testing::Message() << "define tag " << tag);
        /* The record (and the group's count) comes first, the look-up for an equal job after it. */
        int32_t expectedResult = QEL_EVENT_JOB_DISPATCHER_RESULT_OK;
        bool haveRecord = group.maxJobs == -1 || (int32_t)group.jobs.size() < group.maxJobs;
        if (!haveRecord && group.mode == QEL_EVENT_JOB_DISPATCHER_PRUNING_OLDEST_UNSTARTED) {
            for (int key : group.jobs) {
                const JobModelJob &job = jobs_.at(key);
                if (job.finalized && !job.started) {
                    dropInstances([key](const JobModelInstance &instance) { return instance.job == key; }, false);
                    if (group.mask & QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_PRUNED) {
                        expected_.push_back({QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_PRUNED, job.tag});
                    }
                    group.jobs.remove(key);
                    jobs_.erase(key);
                    haveRecord = true;
                    break;
                }
            }
        }
        int existing = -1;
        if (!haveRecord) {
            expectedResult = QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE;
        } else if (group.compare) {
            for (int key : group.jobs) {
                if (jobs_.at(key).tag == tag) {
                    existing = key;
                    jobs_.at(key).finalized = false;
                    expectedResult = QEL_EVENT_JOB_DISPATCHER_RESULT_EXISTS;
                    break;
                }
            }
        }

        unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE] = {};
        memcpy(storage, &tag, sizeof(tag));
        int32_t result = -1;
        const QELNtpTime zero = {0, 0};
        QELEventJobDispatcherDefinedJob *record = QELEventJobDispatcher_defineJob(
            dispatcher, &result, group.group, size, pick(2) ? &zero : nullptr, storage, worker);
        ASSERT_EQ(result, expectedResult);
        if (expectedResult == QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE) {
            EXPECT_EQ(record, nullptr);
        } else if (expectedResult == QEL_EVENT_JOB_DISPATCHER_RESULT_EXISTS) {
            EXPECT_EQ(record, jobs_.at(existing).record);
        } else {
            ASSERT_NE(record, nullptr);
            JobModelJob job;
            job.tag = tag;
            job.size = size;
            job.record = record;
            jobs_[nextKey_] = job;
            group.jobs.push_back(nextKey_++);
        }
    }

    void schedule(JobModelAgent &agent)
    {
        const std::vector<int> held = heldJobs();
        if (held.empty()) {
            return;
        }
        const int key = held[(size_t)pick((int)held.size())];
        JobModelJob &job = jobs_.at(key);
        const int32_t allowDuplicate = pick(4) == 0;
        const int32_t size = pick(2) ? 0 : 1 + pick(50);
        SCOPED_TRACE(::testing::Message() << "schedule tag " << job.tag);
        int32_t expectedResult = QEL_EVENT_JOB_DISPATCHER_RESULT_OK;
        if (!allowDuplicate && std::any_of(agent.instances.begin(), agent.instances.end(),
                                           [key](const JobModelInstance &instance) { return instance.job == key; })) {
            expectedResult = QEL_EVENT_JOB_DISPATCHER_RESULT_EXISTS;
        } else {
            const int32_t bytes = size > 0 ? size : job.size;
            agent.instances.push_back({key, bytes, bytes});
            agent.demand += bytes;
            ++job.scheduledCount;
        }
        int32_t result = -1;
        QELEventJobDispatcher_scheduleJob(dispatcher, &result, agent.agent, job.record, nullptr, allowDuplicate, size,
                                          nullptr, worker);
        EXPECT_EQ(result, expectedResult);
    }

    void finalize()
    {
        const std::vector<int> held = heldJobs();
        if (held.empty()) {
            return;
        }
        const int key = held[(size_t)pick((int)held.size())];
        JobModelJob &job = jobs_.at(key);
        QELEventJobDispatcherDefinedJob *record = job.record;
        job.finalized = true;
        if (job.scheduledCount == 0) {
            destroyJob(groupOf(key), key);
        }
        EXPECT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, record, worker));
    }

    /* The agent sends some bytes of its jobs, in order, as its function would; then its finished jobs retire. */
    void send(JobModelAgent &agent)
    {
        REDASkiplistNode *node = REDASkiplist_getFirstNode(&agent.agent->scheduledJobs);
        for (JobModelInstance &instance : agent.instances) {
            ASSERT_NE(node, nullptr);
            const int how = pick(3);
            if (how == 1) {
                instance.remaining -= 1 + pick(instance.remaining);
            } else if (how == 2) {
                instance.remaining = 0;
            }
            ((QELEventJobDispatcherScheduledJob *)node->userData)->remainingBytes = instance.remaining;
            node = REDASkiplistNode_getNext(node);
        }
        agent.demand = 0;
        for (auto it = agent.instances.begin(); it != agent.instances.end();) {
            JobModelJob &job = jobs_.at(it->job);
            if (it->remaining != it->initial) {
                job.started = true;
            }
            if (it->remaining > 0) {
                agent.demand += it->remaining;
                ++it;
                continue;
            }
            const int key = it->job;
            it = agent.instances.erase(it);
            if (--job.scheduledCount == 0 && job.finalized) {
                destroyJob(groupOf(key), key);
            }
        }
        QELEventJobDispatcher_findFinishedJobs(dispatcher, agent.agent, worker);
    }

    void lookup(JobModelGroup &group)
    {
        int32_t found = -1, size = -1;
        unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE] = {};
        QELEventJobDispatcher_lookupJob(dispatcher, &found, &size, storage, group.group, 0, 0);
        ASSERT_EQ(found, group.jobs.empty() ? 0 : 1);
        if (!group.jobs.empty()) {
            const JobModelJob &oldest = jobs_.at(group.jobs.front());
            int32_t tag = -1;
            memcpy(&tag, storage, sizeof(tag));
            EXPECT_EQ(size, oldest.size);
            EXPECT_EQ(tag, oldest.tag);
        }
    }

    /* Removing an agent cancels its instances; a new agent takes its place. */
    void replaceAgent(JobModelAgent &agent)
    {
        for (const JobModelInstance &instance : agent.instances) {
            JobModelJob &job = jobs_.at(instance.job);
            job.cancelled = true;
            if (--job.scheduledCount == 0 && job.finalized) {
                destroyJob(groupOf(instance.job), instance.job);
            }
        }
        agents.erase(std::find(agents.begin(), agents.end(), agent.agent));
        EXPECT_TRUE(QELEventJobDispatcher_removeAgent(dispatcher, agent.agent, worker));
        agent = JobModelAgent();
        agent.agent = newAgent(bucket_);
    }

    /* Removing a group cancels its instances everywhere, then ends each of its jobs; a new group takes its place. */
    void replaceGroup(JobModelGroup &group)
    {
        const std::list<int> members = group.jobs;
        dropInstances(
            [&members](const JobModelInstance &instance) {
                return std::find(members.begin(), members.end(), instance.job) != members.end();
            },
            true);
        for (int key : members) {
            jobs_.at(key).finalized = true;
            destroyJob(group, key);
        }
        EXPECT_TRUE(QELEventJobDispatcher_removeGroup(dispatcher, group.group, worker));
        makeGroup(group);
    }

    void check()
    {
        for (const JobModelGroup &group : groups_) {
            SCOPED_TRACE(::testing::Message() << "group " << (&group - groups_));
            ASSERT_EQ((size_t)REDAInlineList_getSize(&group.group->definedJobs), group.jobs.size());
            const REDAInlineListNode *node = REDAInlineList_getFirst(&group.group->definedJobs);
            for (int key : group.jobs) {
                const JobModelJob &job = jobs_.at(key);
                const QELEventJobDispatcherDefinedJob *record = (const QELEventJobDispatcherDefinedJob *)node;
                ASSERT_EQ(record, job.record) << "tag " << job.tag;
                int32_t tag = -1;
                memcpy(&tag, record->storage, sizeof(tag));
                EXPECT_EQ(tag, job.tag);
                EXPECT_EQ(record->size, job.size);
                EXPECT_EQ(record->started != 0, job.started) << "tag " << job.tag;
                EXPECT_EQ(record->finalized != 0, job.finalized) << "tag " << job.tag;
                EXPECT_EQ(record->cancelled != 0, job.cancelled) << "tag " << job.tag;
                EXPECT_EQ(record->scheduledCount, job.scheduledCount) << "tag " << job.tag;
                node = REDAInlineListNode_getNext(node);
            }
        }
        for (const JobModelAgent &agent : agents_) {
            SCOPED_TRACE(::testing::Message() << "agent " << (&agent - agents_));
            ASSERT_EQ((size_t)agent.agent->scheduledJobs.nodeCount, agent.instances.size());
            const REDASkiplistNode *node = REDASkiplist_getFirstNode(&agent.agent->scheduledJobs);
            for (const JobModelInstance &instance : agent.instances) {
                const QELEventJobDispatcherScheduledJob *job = ((QELEventJobDispatcherScheduledJob *)node->userData);
                ASSERT_EQ(job->definedJob, jobs_.at(instance.job).record);
                EXPECT_EQ(job->remainingBytes, instance.remaining);
                EXPECT_EQ(job->initialBytes, instance.initial);
                node = REDASkiplistNode_getNext(node);
            }
            EXPECT_EQ(agent.agent->demand, agent.demand);
        }
        ASSERT_EQ(notifications, expected_);
    }

    std::mt19937 rng_;
    QELEventJobDispatcherTokenBucket *bucket_ = nullptr;
    JobModelGroup groups_[kJobModelGroups];
    JobModelAgent agents_[kJobModelAgents];
    std::map<int, JobModelJob> jobs_;
    int nextKey_ = 0;
    std::vector<Notification> expected_;
};

TEST_F(JobDispatcherJobModelTest, JobsGroupsAndAgentsAgreeWithTheModel)
{
    EventLogCapture quiet; /* refused definitions and duplicates are logged */
    for (uint32_t seed = 1; seed <= 25 && !HasFailure(); ++seed) {
        run(seed, 120);
        startOver();
    }
}

} // namespace
