#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "JobDispatcherFixture.h"

/*
 * Seeded random runs of job scheduling (with priorities), refills, property
 * changes, job finalization, agents made and removed and groups replaced on
 * one token bucket, beside a model of the bucket: its tokens and the tokens
 * given back, each agent's demand, granted bytes and jobs (their order and
 * the priorities they took), the order of the agents (priority, then
 * sequence, the short group's first agent rotated behind its equals), each
 * thread's ready list, and the owners' notifications. After every step the
 * bucket hands out exactly the tokens its rate, size and leak allow, to
 * exactly the agents the model picks.
 *
 * Configurations: bytes per token (one token paying for any amount too),
 * agent and job priority compares or none, groups that prune their oldest
 * unstarted job when full, and agents on two thread records that run nothing
 * or on one thread that runs them (in lock-step with the test: it sends what
 * it was granted, or stalls and gives it all back) so that jobs retire.
 */

namespace {

struct BucketModelCase {
    const char *name;
    int32_t bytesPerToken;
    bool priorities;
    bool running;    /* the agents' thread runs them: jobs retire and unused bytes come back as tokens */
    int32_t maxJobs; /* of each agent's group, which prunes its oldest unstarted finalized job when full; -1: none */
};

const BucketModelCase kBucketModelCases[] = {
    {"RoundRobin", 1024, false, false, -1},
    {"Priorities", 1024, true, false, -1},
    {"TokenPaysAnyAmount", -1, false, false, -1},
    {"PrioritiesTokenPaysAnyAmount", -1, true, false, -1},
    {"RunningRoundRobin", 1024, false, true, -1},
    {"RunningPriorities", 1000, true, true, -1},
    {"RunningTokenPaysAnyAmount", -1, true, true, -1},
    {"PrunedGroups", 1024, true, false, 3},
    {"RunningPrunedGroups", 1024, false, true, 3},
};

struct BucketModelParam {
    BucketModelCase config;
    uint32_t seed;
};

void PrintTo(const BucketModelParam &param, std::ostream *out)
{
    *out << param.config.name << " seed " << param.seed;
}

struct BucketModelJob {
    int32_t priority;
    int64_t seq;
    int64_t remaining;
    size_t defined; /* its defined job */
};

/* A defined job: each scheduling defines one, tagged with its number. */
struct BucketModelDefined {
    QELEventJobDispatcherGroup *group;
    int64_t size;
    int32_t instances;
    bool finalized;
    bool cancelled;
    bool destroyed; /* or pruned */
    bool started;   /* some of it was sent */
    QELEventJobDispatcherDefinedJob *real;
};

/* One call of an agent function: which agent, with how many granted bytes. */
struct BucketModelRun {
    size_t agent;
    int64_t granted;
    bool operator==(const BucketModelRun &other) const { return agent == other.agent && granted == other.granted; }
};

struct BucketModelAgent {
    QELEventJobDispatcherAgent *real;
    QELEventJobDispatcherThread *thread;
    QELEventJobDispatcherGroup *group; /* each agent's jobs are of a group of its own */
    int64_t seq;
    bool hasPriority;
    int32_t priority;
    bool needsResort;
    int64_t nextJobSeq;
    std::vector<BucketModelJob> jobs; /* in the agent's order */
    int64_t demand;
    int64_t granted;
    bool stalled; /* its function sends nothing and gives every granted byte back */
};

class TokenBucketModelTest : public JobDispatcherFixture, public ::testing::WithParamInterface<BucketModelParam> {
protected:
    const BucketModelCase &config() const { return GetParam().config; }

    /* Jobs: the greater priority first (with a compare), then the older. */
    bool jobBefore(const BucketModelJob &a, const BucketModelJob &b) const
    {
        if (config().priorities && a.priority != b.priority) {
            return a.priority > b.priority;
        }
        return a.seq < b.seq;
    }
    /* Agents: the greater priority first, an agent without one before those with one, then the older. */
    bool agentBefore(const BucketModelAgent &a, const BucketModelAgent &b) const
    {
        if (config().priorities) {
            if (a.hasPriority && b.hasPriority && a.priority != b.priority) {
                return a.priority > b.priority;
            }
            if (a.hasPriority != b.hasPriority) {
                return !a.hasPriority;
            }
        }
        return a.seq < b.seq;
    }
    bool equalPriority(const BucketModelAgent &a, const BucketModelAgent &b) const
    {
        if (!config().priorities) {
            return true;
        }
        return a.hasPriority == b.hasPriority && (!a.hasPriority || a.priority == b.priority);
    }
    std::vector<size_t> order() const
    {
        std::vector<size_t> indices;
        for (size_t i = 0; i < agentModels.size(); ++i) {
            indices.push_back(i);
        }
        std::sort(indices.begin(), indices.end(),
                  [this](size_t a, size_t b) { return agentBefore(agentModels[a], agentModels[b]); });
        return indices;
    }
    void sortJobs(BucketModelAgent &agent)
    {
        std::sort(agent.jobs.begin(), agent.jobs.end(),
                  [this](const BucketModelJob &a, const BucketModelJob &b) { return jobBefore(a, b); });
    }

    /* An agent that may have a new first job takes its priority and a new sequence, in the bucket's order. */
    void updatePriorities()
    {
        if (!config().priorities) {
            return;
        }
        for (size_t i : order()) {
            BucketModelAgent &agent = agentModels[i];
            if (!agent.needsResort) {
                continue;
            }
            agent.needsResort = false;
            agent.hasPriority = !agent.jobs.empty();
            agent.priority = agent.jobs.empty() ? 0 : agent.jobs.front().priority;
            agent.seq = nextAgentSeq++;
        }
    }

    void appendReady(size_t i)
    {
        if (std::find(ready.begin(), ready.end(), i) == ready.end()) {
            ready.push_back(i);
        }
    }
    /* One agent's portion; returns whether it takes a full portion and wants more. */
    bool grant(BucketModelAgent &agent, int32_t portion)
    {
        const int64_t need = agent.demand - agent.granted;
        const int64_t perToken = property.bytes_per_token;
        if (tokens == -1) {
            agent.granted += perToken > 0 ? (need + perToken - 1) / perToken * perToken : need;
            return false;
        }
        if (perToken == -1) {
            agent.granted += need;
            tokens -= 1;
            return false;
        }
        if (need > (int64_t)portion * perToken) {
            agent.granted += (int64_t)portion * perToken;
            tokens -= portion;
            return true;
        }
        const int64_t taken = (need + perToken - 1) / perToken;
        agent.granted += taken * perToken;
        tokens -= (int32_t)taken;
        return false;
    }
    void distribute()
    {
        updatePriorities();
        if (tokens == 0) {
            return;
        }
        const std::vector<size_t> sorted = order();
        size_t start = 0;
        while (start < sorted.size() && tokens != 0) {
            size_t end = start + 1;
            while (end < sorted.size() && equalPriority(agentModels[sorted[start]], agentModels[sorted[end]])) {
                ++end;
            }
            const int32_t size = (int32_t)(end - start);
            bool short_ = false;
            int32_t needing = size;
            while (needing > 0 && tokens != 0) {
                int32_t share = 0, extra = 0;
                if (tokens != -1) {
                    share = tokens / needing;
                    extra = tokens % needing;
                    short_ = short_ || tokens < needing;
                }
                int32_t served = 0, stillNeeding = 0;
                for (size_t k = start; k < end && tokens != 0; ++k) {
                    BucketModelAgent &agent = agentModels[sorted[k]];
                    if (agent.granted >= agent.demand) {
                        continue;
                    }
                    stillNeeding += grant(agent, share + (served < extra ? 1 : 0)) ? 1 : 0;
                    appendReady(sorted[k]);
                    ++served;
                }
                needing = served == 0 ? 0 : stillNeeding;
            }
            if (short_ && size > 1) {
                agentModels[sorted[start]].seq = nextAgentSeq++;
            }
            start = end;
        }
    }
    void modelRefill()
    {
        if (property.tokens_added_per_period == -1) {
            tokens = property.max_tokens;
        } else {
            /* Unlimited tokens of an earlier property do not carry over into a finite one. */
            tokens = std::max(tokens, 0) + property.tokens_added_per_period + leftover;
            leftover = 0;
            if (property.max_tokens != -1 && tokens > property.max_tokens) {
                tokens = property.max_tokens;
            }
        }
        distribute();
        if (property.tokens_leaked_per_period == -1) {
            tokens = 0;
        } else if (tokens != -1) {
            tokens = std::max(0, tokens - property.tokens_leaked_per_period);
        }
    }

    QELEventJobDispatcherTokenBucketProperty randomProperty()
    {
        const int32_t maxTokens[] = {-1, 2, 5, 9};
        const int32_t added[] = {-1, 0, 1, 3, 6};
        const int32_t leaked[] = {-1, 0, 1, 2};
        QELEventJobDispatcherTokenBucketProperty next =
            bucketProperty(config().bytesPerToken, maxTokens[random() % 4], added[random() % 5], leaked[random() % 4]);
        if (next.tokens_added_per_period == -1 && next.max_tokens == -1 && random() % 2 == 0) {
            next.max_tokens = 4; /* unlimited tokens, now and then */
        }
        return next;
    }

    void addAgent()
    {
        updatePriorities();
        BucketModelAgent agent = {};
        /* Without a running thread, every other agent goes to a second thread record. */
        QELEventJobDispatcherThread *first = thread;
        if (!config().running && secondThread != nullptr && agentsMade++ % 2 == 1) {
            thread = secondThread;
        }
        agent.thread = thread;
        agent.real = newAgent(bucket, config().running ? send : nullptr);
        thread = first;
        agent.group = config().maxJobs > 0 ? newGroup(config().maxJobs, 0) : newGroup();
        agent.seq = nextAgentSeq++;
        agentModels.push_back(agent);
    }
    /*
     * A full group gives up its oldest finalized job that sent nothing yet: its instances leave their agents and
     * the owner hears of it. Returns whether a new job can be defined.
     */
    bool makeRoom(QELEventJobDispatcherGroup *group)
    {
        int32_t live = 0;
        for (const BucketModelDefined &defined : definedJobs) {
            live += defined.group == group && !defined.destroyed ? 1 : 0;
        }
        if (config().maxJobs < 0 || live < config().maxJobs) {
            return true;
        }
        for (size_t d = 0; d < definedJobs.size(); ++d) {
            BucketModelDefined &defined = definedJobs[d];
            if (defined.group != group || defined.destroyed || !defined.finalized || defined.started) {
                continue;
            }
            for (BucketModelAgent &agent : agentModels) {
                for (size_t k = 0; k < agent.jobs.size(); ++k) {
                    if (agent.jobs[k].defined != d) {
                        continue;
                    }
                    agent.needsResort = agent.needsResort || k == 0;
                    agent.demand -= agent.jobs[k].remaining;
                    agent.jobs.erase(agent.jobs.begin() + (long)k);
                    break;
                }
            }
            defined.destroyed = true;
            expectedNotifications.push_back({QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_PRUNED, (int32_t)d});
            retireIdleAgents();
            return true;
        }
        return false;
    }
    /* A finalized defined job goes with its last instance: ended or cancelled, then the group may be empty. */
    void destroyIfDone(size_t d)
    {
        BucketModelDefined &defined = definedJobs[d];
        if (defined.instances != 0 || !defined.finalized || defined.destroyed) {
            return;
        }
        defined.destroyed = true;
        expectedNotifications.push_back({defined.cancelled ? QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_CANCELLED
                                                           : QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_ENDED,
                                         (int32_t)d});
        for (const BucketModelDefined &other : definedJobs) {
            if (other.group == defined.group && !other.destroyed) {
                return;
            }
        }
        expectedNotifications.push_back({QEL_EVENT_JOB_DISPATCHER_NOTIFY_GROUP_EMPTY, -1});
    }
    void finalizeOne()
    {
        std::vector<size_t> open;
        for (size_t d = 0; d < definedJobs.size(); ++d) {
            if (!definedJobs[d].finalized) {
                open.push_back(d);
            }
        }
        if (open.empty()) {
            return;
        }
        const size_t d = open[random() % open.size()];
        note("finalize job " + std::to_string(d));
        ASSERT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, definedJobs[d].real, worker)) << context();
        definedJobs[d].finalized = true;
        destroyIfDone(d);
    }
    /* Agents left without jobs leave the ready list and give their grant back in whole tokens. */
    void retireIdleAgents()
    {
        std::vector<size_t> kept;
        for (size_t r : ready) {
            BucketModelAgent &agent = agentModels[r];
            if (!agent.jobs.empty()) {
                kept.push_back(r);
                continue;
            }
            if (property.bytes_per_token > 0) {
                leftover += (int32_t)(agent.granted / property.bytes_per_token);
            }
            agent.granted = 0;
        }
        ready = kept;
    }
    /* The agent's group goes: its instances are cancelled, then each of its jobs ends, in the group's order. */
    void replaceGroup(size_t i)
    {
        BucketModelAgent &agent = agentModels[i];
        ASSERT_TRUE(QELEventJobDispatcher_removeGroup(dispatcher, agent.group, worker)) << context();
        if (!agent.jobs.empty()) {
            agent.needsResort = true;
        }
        for (const BucketModelJob &job : agent.jobs) {
            definedJobs[job.defined].cancelled = true;
            --definedJobs[job.defined].instances;
        }
        agent.jobs.clear();
        agent.demand = 0;
        retireIdleAgents();
        for (size_t d = 0; d < definedJobs.size(); ++d) {
            if (definedJobs[d].group == agent.group && !definedJobs[d].destroyed) {
                definedJobs[d].finalized = true;
                destroyIfDone(d);
            }
        }
        for (BucketModelDefined &defined : definedJobs) {
            if (defined.group == agent.group) {
                defined.group = nullptr; /* its record may come back as another group */
            }
        }
        agent.group = config().maxJobs > 0 ? newGroup(config().maxJobs, 0) : newGroup();
    }
    void removeAgent(size_t i)
    {
        updatePriorities();
        for (const BucketModelJob &job : agentModels[i].jobs) {
            definedJobs[job.defined].cancelled = true;
            --definedJobs[job.defined].instances;
            destroyIfDone(job.defined);
        }
        ASSERT_TRUE(QELEventJobDispatcher_removeAgent(dispatcher, agentModels[i].real, worker)) << context();
        agents.erase(std::find(agents.begin(), agents.end(), agentModels[i].real));
        agentModels.erase(agentModels.begin() + (long)i);
        std::vector<size_t> kept;
        for (size_t r : ready) {
            if (r != i) {
                kept.push_back(r > i ? r - 1 : r);
            }
        }
        ready = kept;
    }
    void scheduleOn(size_t i, int32_t size, int32_t priority)
    {
        BucketModelAgent &agent = agentModels[i];
        const bool room = makeRoom(agent.group);
        QELEventJobDispatcherDefinedJob *job =
            define(agent.group, size, (int32_t)definedJobs.size(),
                   room ? QEL_EVENT_JOB_DISPATCHER_RESULT_OK : QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE);
        if (!room) {
            ASSERT_EQ(nullptr, job) << context();
            return;
        }
        ASSERT_NE(nullptr, job) << context();
        ASSERT_EQ(0, schedule(agent.real, job, config().priorities ? &priority : nullptr)) << context();
        const BucketModelJob added = {config().priorities ? priority : 0, agent.nextJobSeq++, size, definedJobs.size()};
        definedJobs.push_back({agent.group, size, 1, false, false, false, false, job});
        agent.jobs.push_back(added);
        sortJobs(agent);
        agent.demand += size;
        if (agent.jobs.front().seq == added.seq) {
            agent.needsResort = true;
        }
        if (config().priorities) {
            /* The agent's later jobs of the same group take the new job's priority. */
            for (BucketModelJob &other : agent.jobs) {
                if (other.priority < added.priority) {
                    other.priority = added.priority;
                }
            }
            sortJobs(agent);
        }
        if (tokens != 0) {
            distribute();
        }
    }

    /*
     * The thread runs the ready agents in order: each sends from its jobs in their order what it was granted, gives
     * back whole tokens of what it did not use, and its finished jobs go (a first one that goes re-sorts it).
     */
    void modelRun()
    {
        for (size_t i : ready) {
            BucketModelAgent &agent = agentModels[i];
            expectedRuns.push_back({i, agent.granted});
            int64_t budget = agent.granted;
            if (!agent.stalled) {
                for (BucketModelJob &job : agent.jobs) {
                    const int64_t sent = std::min(budget, job.remaining);
                    job.remaining -= sent;
                    budget -= sent;
                }
            }
            agent.granted = 0;
            if (property.bytes_per_token > 0 && budget > 0) {
                leftover += (int32_t)(budget / property.bytes_per_token);
            }
            for (const BucketModelJob &job : agent.jobs) {
                if (job.remaining != definedJobs[job.defined].size) {
                    definedJobs[job.defined].started = true;
                }
            }
            if (!agent.jobs.empty() && agent.jobs.front().remaining <= 0) {
                agent.needsResort = true;
            }
            std::vector<BucketModelJob> left;
            agent.demand = 0;
            for (const BucketModelJob &job : agent.jobs) {
                if (job.remaining > 0) {
                    left.push_back(job);
                    agent.demand += job.remaining;
                } else {
                    --definedJobs[job.defined].instances;
                    destroyIfDone(job.defined);
                }
            }
            agent.jobs = left;
        }
        ready.clear();
    }
    /* After an operation that handed the thread agents, it has run them once before the test goes on. */
    void awaitRun()
    {
        if (!config().running || ready.empty()) {
            return;
        }
        modelRun();
        ASSERT_TRUE(agentsRun.wait()) << context();
        ASSERT_EQ(expectedRuns, runs) << context();
    }
    static int32_t send(void *, void *, void *, int32_t granted, REDASkiplist *jobs, REDAWorker *)
    {
        TokenBucketModelTest *self = current;
        size_t i = 0;
        while (i < self->agentModels.size() && &self->agentModels[i].real->scheduledJobs != jobs) {
            ++i;
        }
        self->runs.push_back({i, granted});
        if (i == self->agentModels.size() || self->agentModels[i].stalled) {
            return granted;
        }
        int32_t budget = granted;
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(jobs); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            QELEventJobDispatcherScheduledJob *job = (QELEventJobDispatcherScheduledJob *)node->userData;
            const int32_t sent = std::min(budget, job->remainingBytes);
            job->remainingBytes -= sent;
            budget -= sent;
        }
        return budget;
    }
    static void onAgentsRun(QELEventJobDispatcher *, void *param, REDAWorker *) { ((Signal *)param)->give(); }

    /* The fixture's dispatcher, made again with a listener, and a thread that runs. */
    void startRunningThread()
    {
        ASSERT_TRUE(QELEventJobDispatcher_preShutdownWakeup(dispatcher, worker));
        ASSERT_TRUE(QELEventJobDispatcher_shutdown(dispatcher, worker));
        ASSERT_TRUE(QELEventJobDispatcher_delete(dispatcher, worker));
        listener.onAgentsRun = onAgentsRun;
        listener.onAgentsRunParam = &agentsRun;
        QELEventJobDispatcherProperty dispatcherProperty = QEL_EVENT_JOB_DISPATCHER_PROPERTY_DEFAULT;
        dispatcher = QELEventJobDispatcher_new(&clock.parent, &generator->parent, factory, nullptr, nullptr, nullptr,
                                               nullptr, &listener, &dispatcherProperty, worker);
        ASSERT_NE(nullptr, dispatcher);
        thread = QELEventJobDispatcher_assertThread(dispatcher, nullptr, nullptr, nullptr, worker);
        ASSERT_NE(nullptr, thread);
    }

    std::string context() const
    {
        std::ostringstream out;
        out << "seed " << GetParam().seed << " step " << step << ", last operations:";
        const size_t from = history.size() > 40 ? history.size() - 40 : 0;
        for (size_t i = from; i < history.size(); ++i) {
            out << "\n  " << history[i];
        }
        return out.str();
    }
    void note(const std::string &what) { history.push_back(std::to_string(step) + ": " + what); }

    void compare()
    {
        ASSERT_EQ(tokens, bucket->tokens) << context();
        ASSERT_EQ(leftover, bucket->leftoverTokens) << context();
        ASSERT_EQ(expectedNotifications, notifications) << context();
        std::vector<QELEventJobDispatcherAgent *> expectedOrder;
        for (size_t i : order()) {
            expectedOrder.push_back(agentModels[i].real);
        }
        ASSERT_EQ(expectedOrder, bucketOrder(bucket)) << context();
        /* Each thread's ready list holds its agents in the order they were handed over. */
        for (QELEventJobDispatcherThread *of : {thread, secondThread}) {
            if (of == nullptr) {
                continue;
            }
            std::vector<QELEventJobDispatcherAgent *> expectedReady, realReady;
            for (size_t i : ready) {
                if (agentModels[i].thread == of) {
                    expectedReady.push_back(agentModels[i].real);
                }
            }
            for (REDAInlineListNode *node = REDAInlineList_getFirst(&of->readyList); node != nullptr;
                 node = REDAInlineListNode_getNext(node)) {
                realReady.push_back((QELEventJobDispatcherAgent *)node);
            }
            ASSERT_EQ(expectedReady, realReady) << context();
        }
        for (size_t i = 0; i < agentModels.size(); ++i) {
            const BucketModelAgent &agent = agentModels[i];
            ASSERT_EQ(agent.demand, agent.real->demand) << "agent " << i << ": " << context();
            ASSERT_EQ(agent.granted, agent.real->grantedBytes) << "agent " << i << ": " << context();
            /* The agent's jobs, in its order, with the priorities they took. */
            std::vector<std::string> expectedJobs, realJobs;
            for (const BucketModelJob &job : agent.jobs) {
                expectedJobs.push_back(std::to_string(job.seq) + "@" +
                                       (config().priorities ? std::to_string(job.priority) : "none") + ":" +
                                       std::to_string(job.remaining));
            }
            for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&agent.real->scheduledJobs); node != nullptr;
                 node = REDASkiplistNode_getNext(node)) {
                const QELEventJobDispatcherScheduledJob *job =
                    (const QELEventJobDispatcherScheduledJob *)node->userData;
                realJobs.push_back(
                    std::to_string(((int64_t)job->snHigh << 32) | job->snLow) + "@" +
                    (job->priority != nullptr ? std::to_string(*(const int32_t *)job->priority) : "none") + ":" +
                    std::to_string(job->remainingBytes));
            }
            ASSERT_EQ(expectedJobs, realJobs) << "agent " << i << ": " << context();
            if (config().priorities && !agent.needsResort) {
                ASSERT_EQ(agent.hasPriority, agent.real->priority != nullptr) << "agent " << i << ": " << context();
                if (agent.hasPriority) {
                    ASSERT_EQ(agent.priority, *(const int32_t *)agent.real->priority)
                        << "agent " << i << ": " << context();
                }
            }
        }
    }

    std::mt19937 random;
    QELEventJobDispatcherTokenBucketProperty property = {};
    QELEventJobDispatcherTokenBucket *bucket = nullptr;
    int32_t tokens = 0;
    int32_t leftover = 0;
    int64_t nextAgentSeq = 0;
    QELEventJobDispatcherListener listener = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    Signal agentsRun;
    std::vector<BucketModelRun> runs; /* written by the agents' thread while the test waits */
    std::vector<BucketModelRun> expectedRuns;
    std::vector<BucketModelDefined> definedJobs;
    std::vector<Notification> expectedNotifications;
    static TokenBucketModelTest *current;
    std::vector<BucketModelAgent> agentModels;
    std::vector<size_t> ready; /* agent indices in the order they were handed to their threads */
    QELEventJobDispatcherThread *secondThread = nullptr;
    int agentsMade = 0;
    std::vector<std::string> history;
    int step = 0;
};

TokenBucketModelTest *TokenBucketModelTest::current = nullptr;

TEST_P(TokenBucketModelTest, GrantsAndOrderAgreeWithTheModel)
{
    random.seed(GetParam().seed);
    current = this;
    EventLogCapture quiet; /* a full group that cannot prune refuses the job with an error */
    if (config().running) {
        startRunningThread();
    } else {
        QELEventJobDispatcherThreadProperty threadProperty = QEL_EVENT_JOB_DISPATCHER_THREAD_PROPERTY_DEFAULT;
        threadProperty.noThread = 1;
        secondThread = QELEventJobDispatcher_assertThread(dispatcher, nullptr, nullptr, &threadProperty, worker);
        ASSERT_NE(nullptr, secondThread);
    }
    property = bucketProperty(config().bytesPerToken, 6, 3, 0);
    bucket = newBucket(property, config().priorities ? comparePriorityWord : nullptr,
                       config().priorities ? comparePriorityWord : nullptr);
    ASSERT_NE(nullptr, bucket);
    for (int i = 0; i < 3; ++i) {
        addAgent();
    }
    for (step = 0; step < 300; ++step) {
        const uint32_t action = random() % 20;
        if (action < 9 && !agentModels.empty()) {
            const size_t i = random() % agentModels.size();
            const int32_t size = 100 + (int32_t)(random() % 5000);
            const int32_t priority = (int32_t)(random() % 4);
            note("schedule " + std::to_string(size) + " bytes at priority " + std::to_string(priority) + " on agent " +
                 std::to_string(i));
            scheduleOn(i, size, priority);
        } else if (action < 11) {
            finalizeOne();
        } else if (action < 16) {
            note("refill");
            EXPECT_EQ(1, refill(bucket)) << context();
            modelRefill();
        } else if (action < 17) {
            property = randomProperty();
            note("property: max " + std::to_string(property.max_tokens) + " added " +
                 std::to_string(property.tokens_added_per_period) + " leaked " +
                 std::to_string(property.tokens_leaked_per_period));
            ASSERT_TRUE(QELEventJobDispatcher_setTokenBucketProperty(dispatcher, bucket, &property, worker));
        } else if (action < 18 && agentModels.size() < 5) {
            note("new agent");
            addAgent();
        } else if (action < 18 && random() % 3 == 0) {
            const size_t i = random() % agentModels.size();
            note("replace the group of agent " + std::to_string(i));
            replaceGroup(i);
        } else if (action < 19 && agentModels.size() > 1) {
            const size_t i = random() % agentModels.size();
            note("remove agent " + std::to_string(i));
            removeAgent(i);
        } else if (!agentModels.empty()) {
            const size_t i = random() % agentModels.size();
            agentModels[i].stalled = !agentModels[i].stalled && config().running;
            note("agent " + std::to_string(i) + (agentModels[i].stalled ? " stalls" : " sends"));
        }
        if (HasFatalFailure()) {
            return;
        }
        awaitRun();
        if (HasFatalFailure()) {
            return;
        }
        compare();
        if (HasFatalFailure()) {
            return;
        }
    }
}

std::vector<BucketModelParam> BucketModelParams()
{
    std::vector<BucketModelParam> params;
    for (const BucketModelCase &c : kBucketModelCases) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            params.push_back({c, seed * 7907u});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Configurations, TokenBucketModelTest, ::testing::ValuesIn(BucketModelParams()),
                         [](const ::testing::TestParamInfo<BucketModelParam> &info) {
                             return std::string(info.param.config.name) + "_seed" + std::to_string(info.param.seed);
                         });

} // namespace

namespace {

class TokenBucketIdleAgentTest : public JobDispatcherFixture {};

} // namespace

/*
 * An agent whose only job goes (pruned, or its group removed) after the bucket granted it bytes but before its
 * thread ran it leaves the ready list. Its unused grant must not stay behind: a later job whose size that grant
 * covers would be passed over by every distribution and never reach the thread.
 */
TEST_F(TokenBucketIdleAgentTest, AJobScheduledAfterTheAgentWentIdleStillReachesTheThread)
{
    struct Row {
        const char *name;
        bool removeGroup; /* else the group prunes the job to make room for the next */
    };
    const Row rows[] = {{"pruned", false}, {"group removed", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1024, 20, 10, 0));
        QELEventJobDispatcherGroup *group = newGroup(1, 0);
        QELEventJobDispatcherAgent *agent = newAgent(bucket);
        QELEventJobDispatcherDefinedJob *first = define(group, 2000, 1);
        ASSERT_EQ(0, schedule(agent, first));
        ASSERT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, first, worker));
        ASSERT_EQ(1, refill(bucket));
        ASSERT_EQ(2048, agent->grantedBytes);
        ASSERT_EQ(8, bucket->tokens);

        if (row.removeGroup) {
            ASSERT_TRUE(QELEventJobDispatcher_removeGroup(dispatcher, group, worker));
            group = newGroup(1, 0);
        }
        QELEventJobDispatcherDefinedJob *second = define(group, 1000, 2);
        ASSERT_NE(nullptr, second);
        /* Without a job the agent leaves the ready list, and the two tokens of its grant go back. */
        EXPECT_EQ(0, REDAInlineList_getSize(&thread->readyList));
        EXPECT_EQ(0, agent->grantedBytes);
        EXPECT_EQ(2, bucket->leftoverTokens);

        /* The bucket still holds tokens: the new job is granted at once and the agent is handed to the thread. */
        ASSERT_EQ(0, schedule(agent, second));
        EXPECT_EQ(1, REDAInlineList_getSize(&thread->readyList));
        EXPECT_EQ(1024, agent->grantedBytes);
        EXPECT_EQ(7, bucket->tokens);
        ASSERT_EQ(1, refill(bucket));
        EXPECT_EQ(19, bucket->tokens);

        ASSERT_TRUE(QELEventJobDispatcher_removeAgent(dispatcher, agent, worker));
        agents.clear();
        ASSERT_TRUE(QELEventJobDispatcher_removeGroup(dispatcher, group, worker));
        ASSERT_TRUE(QELEventJobDispatcher_removeTokenBucket(dispatcher, bucket, worker));
    }
}

/*
 * Tokens handed back between refills add up: with a refill that sets the tokens to the maximum they are never
 * taken, and each grant given back may be as large as a count can be. The sum stays the largest count, never a
 * wrapped negative one that would later drain the bucket below zero.
 */
TEST_F(TokenBucketIdleAgentTest, TokensHandedBackSaturateAtTheLargestCount)
{
    QELEventJobDispatcherTokenBucket *bucket = newBucket(bucketProperty(1, INT32_MAX, -1, 0));
    QELEventJobDispatcherGroup *group = newGroup(1, 0);
    QELEventJobDispatcherAgent *agent = newAgent(bucket);
    QELEventJobDispatcherDefinedJob *job = define(group, INT32_MAX, 1);
    for (int32_t round = 2; round <= 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(0, schedule(agent, job));
        ASSERT_TRUE(QELEventJobDispatcher_finalizeJob(dispatcher, job, worker));
        ASSERT_EQ(1, refill(bucket));
        ASSERT_EQ(INT32_MAX, agent->grantedBytes);
        /* The next job prunes this one: the idle agent hands its whole grant back. */
        job = define(group, INT32_MAX, round);
        ASSERT_NE(nullptr, job);
        EXPECT_EQ(0, agent->grantedBytes);
        EXPECT_EQ(INT32_MAX, bucket->leftoverTokens);
    }
    /* Under a finite refill the handed-back tokens are added and clamped. */
    const QELEventJobDispatcherTokenBucketProperty finite = bucketProperty(1, 10, 0, 0);
    ASSERT_TRUE(QELEventJobDispatcher_setTokenBucketProperty(dispatcher, bucket, &finite, worker));
    ASSERT_EQ(1, refill(bucket));
    EXPECT_EQ(10, bucket->tokens);
    EXPECT_EQ(0, bucket->leftoverTokens);

    ASSERT_TRUE(QELEventJobDispatcher_removeAgent(dispatcher, agent, worker));
    agents.clear();
    ASSERT_TRUE(QELEventJobDispatcher_removeGroup(dispatcher, group, worker));
    ASSERT_TRUE(QELEventJobDispatcher_removeTokenBucket(dispatcher, bucket, worker));
}
