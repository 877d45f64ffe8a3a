#include <algorithm>

#include "BeWriterServiceFixture.h"
#include "support/CalendarSeconds.h"

namespace {

/* An asynchronous writer whose agents run only when the test calls them. */
class BeWriterAsynchTest : public BeWriterFixture {
protected:
    void SetUp() override
    {
        BeWriterFixture::SetUp();
        QELEventJobDispatcherProperty property = QEL_EVENT_JOB_DISPATCHER_PROPERTY_DEFAULT;
        dispatcher = QELEventJobDispatcher_new(&clock.parent, &events->parent, factory, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, &property, worker);
        ASSERT_NE(nullptr, dispatcher);
        facade.jobDispatcher = dispatcher;
        QELEventJobDispatcherThreadProperty threadProperty = QEL_EVENT_JOB_DISPATCHER_THREAD_PROPERTY_DEFAULT;
        threadProperty.noThread = 1;
        /* As the publisher's thread does, agents run and finished jobs retire inside the writer's record area. */
        thread = QELEventJobDispatcher_assertThread(dispatcher, nullptr, recordArea, &threadProperty, worker);
        ASSERT_NE(nullptr, thread);
        const QELEventJobDispatcherTokenBucketProperty bucketProperty = {0, 1, 0, 0, 0, {1, 0}};
        bucket = QELEventJobDispatcher_assertTokenBucket(dispatcher, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                         &bucketProperty, worker);
        ASSERT_NE(nullptr, bucket);
        writerProperty.asynchronous = QEL_TRUE;
        writerProperty.flowController = bucket;
        writerProperty.agentThread = thread;
        writerProperty.base.fragmentationEnabled = QEL_TRUE;
        writerProperty.base.userFragmentSizeEnabled = QEL_TRUE;
        writerProperty.base.userFragmentSizeMax = fragmentSizeMax;
        writerProperty.filteredGaps = filteredGaps;
        makeService();
        makeWriter();
    }

    /* One agent run with the given tokens; the DATA_FRAG ranges it sent, as "first-last". */
    std::vector<std::string> run(QELEventJobDispatcherAgent *agent, int32_t tokens)
    {
        transport.sends.clear();
        EXPECT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, recordArea));
        COMMENDBeWriterService_agentFunction(nullptr, nullptr, agent->storage, tokens, &agent->scheduledJobs, worker);
        EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, recordArea));
        std::vector<std::string> ranges;
        for (const PortTransport::Send &send : transport.sends) {
            for (const Submessage &s : submessagesOf(send.bytes)) {
                if (s.id == MIG_RTPS_DATA_FRAG) {
                    const bool little = (s.flags & 1) != 0;
                    const uint32_t first = read32(s.body, 20, little);
                    const uint32_t count = little ? (s.body[24] | (s.body[25] << 8)) : ((s.body[24] << 8) | s.body[25]);
                    ranges.push_back(std::to_string(first) + "-" + std::to_string(first + count - 1));
                }
            }
        }
        return ranges;
    }

    /* Retires the agent's finished jobs as the dispatcher thread does after an agent run. */
    void retireFinishedJobs(QELEventJobDispatcherAgent *agent)
    {
        ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, recordArea));
        QELEventJobDispatcher_findFinishedJobs(dispatcher, agent, worker);
        ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, recordArea));
    }

    /*
     * Writes samples 1 to count, 100 bytes each, for one reader; the jobs scheduled on the agent of the reader's
     * locator, oldest first (none without an agent).
     */
    std::vector<QELEventJobDispatcherScheduledJob *> writeToOneReader(int32_t count, QELEventJobDispatcherAgent **agent)
    {
        const QELNetioLocator l = locator(7400);
        EXPECT_TRUE(assertReader(1, readerProperty(&l, 1)));
        for (int32_t sn = 1; sn <= count; ++sn) {
            EXPECT_TRUE(write(sample(sn, 100)));
        }
        *agent = groupAt(l).agent;
        return *agent != nullptr ? jobsOf(*agent) : std::vector<QELEventJobDispatcherScheduledJob *>();
    }

    /* The jobs scheduled on the agent, oldest first. */
    static std::vector<QELEventJobDispatcherScheduledJob *> jobsOf(QELEventJobDispatcherAgent *agent)
    {
        std::vector<QELEventJobDispatcherScheduledJob *> jobs;
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&agent->scheduledJobs); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            jobs.push_back((QELEventJobDispatcherScheduledJob *)node->userData);
        }
        return jobs;
    }

    /* Fires every posted event as the event thread would. */
    void fireEvents()
    {
        REDAInlineListNode *node;
        while ((node = REDAInlineList_getFirst(&events->waitingList)) != nullptr) {
            QELEventGeneratorEvent *event = (QELEventGeneratorEvent *)node;
            REDAInlineList_removeNodeEA(node);
            QELNtpTime newTime = event->time, newSnooze = event->snooze, now = {0, 0};
            event->listener->onEvent(event->listener, &newTime, &newSnooze, &now, &event->time, &event->snooze,
                                     event->storage, worker);
            REDAFastBufferPool_returnBuffer(events->eventPool, event);
        }
    }

    QELEventJobDispatcherThread *thread = nullptr;
    QELEventJobDispatcherTokenBucket *bucket = nullptr;
    /*
     * The writer's fragment size, and whether it tells readers what they will not get: a derived fixture may change
     * them in its constructor.
     */
    int32_t fragmentSizeMax = 1000;
    QELBool filteredGaps = QEL_FALSE;
};

} // namespace

TEST_F(BeWriterAsynchTest, WithoutReadersWriteReportsCompletion)
{
    REDASequenceNumber completed = {0, 0};
    ASSERT_TRUE(write(sample(7), nullptr, &completed));
    EXPECT_EQ(0, completed.high);
    EXPECT_EQ(7u, completed.low);
    EXPECT_TRUE(transport.sends.empty());
}

TEST_F(BeWriterAsynchTest, FragmentsAreSentAsTheTokensAllow)
{
    const QELNetioLocator l = locator(7400);
    ASSERT_TRUE(assertReader(1, readerProperty(&l, 1)));
    REDASequenceNumber completed = {0, 0};
    ASSERT_TRUE(write(sample(1, 10000), nullptr, &completed));
    EXPECT_EQ(0u, completed.low); /* a job is pending */
    EXPECT_TRUE(transport.sends.empty());
    QELEventJobDispatcherAgent *agent = groupAt(l).agent;
    ASSERT_NE(nullptr, agent);
    const QELEventJobDispatcherScheduledJob *job =
        (const QELEventJobDispatcherScheduledJob *)REDASkiplist_getFirstNode(&agent->scheduledJobs)->userData;

    EXPECT_EQ(std::vector<std::string>{"1-2"}, run(agent, 2500));
    EXPECT_EQ(std::vector<std::string>{"3-4"}, run(agent, 2500));
    EXPECT_EQ(std::vector<std::string>{"5-6"}, run(agent, 2500));
    EXPECT_EQ(2500, job->remainingBytes);
    EXPECT_EQ(std::vector<std::string>{"7-10"}, run(agent, 2500));
    EXPECT_EQ(0, job->remainingBytes);

    /* The finished job completes the sample through the completion event. */
    log.calls.clear();
    retireFinishedJobs(agent);
    fireEvents();
    EXPECT_EQ(std::vector<std::string>{"completed 1 1"}, log.calls);
}

TEST_F(BeWriterAsynchTest, LaterJobFinishingFirstWaitsForTheEarlierOne)
{
    QELEventJobDispatcherAgent *agent = nullptr;
    const std::vector<QELEventJobDispatcherScheduledJob *> jobs = writeToOneReader(2, &agent);
    ASSERT_EQ(2u, jobs.size());
    log.calls.clear();
    jobs[1]->remainingBytes = 0; /* the second sample's job is done first */
    retireFinishedJobs(agent);
    fireEvents();
    EXPECT_TRUE(log.calls.empty());
    jobs[0]->remainingBytes = 0;
    retireFinishedJobs(agent);
    fireEvents();
    EXPECT_EQ(std::vector<std::string>{"completed 2 1"}, log.calls);
}

namespace {

/* Counts the events posted and hands them to the test's generator. */
struct CountingGenerator {
    QELEventGenerator parent;
    QELEventGenerator *target;
    int posts;
};

QELBool countingPost(QELEventGenerator *self, const QELNtpTime *time, const QELNtpTime *snooze,
                     const QELEventListener *listener, const void *storage, int32_t compareSize)
{
    CountingGenerator *counting = (CountingGenerator *)self;
    ++counting->posts;
    return counting->target->postEvent(counting->target, time, snooze, listener, storage, compareSize);
}

} // namespace

TEST_F(BeWriterAsynchTest, CompletionsWaitingForTheEventShareIt)
{
    QELEventJobDispatcherAgent *agent = nullptr;
    const std::vector<QELEventJobDispatcherScheduledJob *> jobs = writeToOneReader(3, &agent);
    ASSERT_EQ(3u, jobs.size());
    fireEvents(); /* whatever the writes posted */
    log.calls.clear();
    CountingGenerator counting = {{countingPost}, &events->parent, 0};
    facade.eventGenerator = &counting.parent;

    /* Two completions before the event thread runs: one event, reporting the later with the earlier. */
    jobs[0]->remainingBytes = 0;
    retireFinishedJobs(agent);
    jobs[1]->remainingBytes = 0;
    retireFinishedJobs(agent);
    EXPECT_EQ(1, counting.posts);
    fireEvents();
    EXPECT_EQ(std::vector<std::string>{"completed 2 1"}, log.calls);

    /* Once that event ran, the next completion posts its own. */
    log.calls.clear();
    jobs[2]->remainingBytes = 0;
    retireFinishedJobs(agent);
    EXPECT_EQ(2, counting.posts);
    fireEvents();
    EXPECT_EQ(std::vector<std::string>{"completed 3 1"}, log.calls);
    facade.eventGenerator = &events->parent;
}

TEST_F(BeWriterAsynchTest, CompletionWhoseEventCannotBePostedIsReportedWithTheNext)
{
    QELEventJobDispatcherAgent *agent = nullptr;
    const std::vector<QELEventJobDispatcherScheduledJob *> jobs = writeToOneReader(2, &agent);
    ASSERT_EQ(2u, jobs.size());
    log.calls.clear();

    QELEventGenerator refusing = {[](QELEventGenerator *, const QELNtpTime *, const QELNtpTime *,
                                     const QELEventListener *, const void *, int32_t) -> QELBool { return QEL_FALSE; }};
    facade.eventGenerator = &refusing;
    jobs[0]->remainingBytes = 0;
    {
        CommendLogCapture capture;
        retireFinishedJobs(agent);
        EXPECT_TRUE(capture.contains("event"));
    }
    facade.eventGenerator = &events->parent;

    jobs[1]->remainingBytes = 0;
    retireFinishedJobs(agent);
    fireEvents();
    EXPECT_EQ(std::vector<std::string>{"completed 2 1"}, log.calls);
}

TEST_F(BeWriterAsynchTest, SampleGoneFromTheHistoryEndsItsJob)
{
    const QELNetioLocator l = locator(7400);
    ASSERT_TRUE(assertReader(1, readerProperty(&l, 1)));
    ASSERT_TRUE(write(sample(1, 100)));
    log.history.erase(1);
    QELEventJobDispatcherAgent *agent = groupAt(l).agent;
    ASSERT_NE(nullptr, agent);
    CommendLogCapture capture;
    EXPECT_TRUE(run(agent, 5000).empty());
    EXPECT_TRUE(capture.contains("writer oid 0x80000102 no longer has sn (0000000000,00000001)"));
    EXPECT_TRUE(transport.sends.empty());
}

namespace {

/* Fragments of 16 bytes, so that a sample of a megabyte has more of them than a 16-bit count holds. */
class BeWriterAsynchSmallFragmentsTest : public BeWriterAsynchTest {
protected:
    BeWriterAsynchSmallFragmentsTest() { fragmentSizeMax = 16; }
};

} // namespace

/*
 * A sample of 65540 fragments paid for over two runs: the first sends fragments 1 to 65535, the second the five
 * after them, where the next fragment number must not wrap to 0.
 */
TEST_F(BeWriterAsynchSmallFragmentsTest, FragmentNumbersPastSixteenBitsGoOnFromWhereTheRunStopped)
{
    const QELNetioLocator l = locator(7400);
    ASSERT_TRUE(assertReader(1, readerProperty(&l, 1)));
    const int32_t kFragments = 65540;
    ASSERT_TRUE(write(sample(1, 16 * kFragments)));
    QELEventJobDispatcherAgent *agent = groupAt(l).agent;
    ASSERT_NE(nullptr, agent);
    const QELEventJobDispatcherScheduledJob *job =
        (const QELEventJobDispatcherScheduledJob *)REDASkiplist_getFirstNode(&agent->scheduledJobs)->userData;

    const std::vector<std::string> first = run(agent, 16 * 65535);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ("1", first.front().substr(0, first.front().find('-')));
    EXPECT_EQ("65535", first.back().substr(first.back().find('-') + 1));
    EXPECT_EQ(16 * 5, job->remainingBytes);
    EXPECT_EQ(std::vector<std::string>{"65536-65540"}, run(agent, 16 * 5));
    EXPECT_EQ(0, job->remainingBytes);
}

namespace {

class BeWriterLivelinessTest : public BeWriterFixture {
protected:
    /* The writer's keep-liveliness event data, at epoch 0. */
    COMMENDBeWriterLivelinessEventData livelinessData() const
    {
        COMMENDBeWriterLivelinessEventData data;
        memset(&data, 0, sizeof(data));
        data.writer = writer;
        return data;
    }
    /* The event fired at the given time, its snooze in *newSnooze; what it answers, with the time it asks for. */
    int32_t fireKeepLiveliness(const QELNtpTime &fire, COMMENDBeWriterLivelinessEventData *data, QELNtpTime *newTime,
                               QELNtpTime *newSnooze)
    {
        return COMMENDBeWriterService_onKeepLivelinessEvent(&service->keepLivelinessListener.base, newTime, newSnooze,
                                                            &fire, &fire, newSnooze, data, worker);
    }
};

uint32_t heartbeatCountOf(const std::vector<unsigned char> &message)
{
    for (const Submessage &s : submessagesOf(message)) {
        if (s.id == MIG_RTPS_HEARTBEAT) {
            return read32(s.body, 24, (s.flags & 1) != 0);
        }
    }
    return 0;
}

} // namespace

TEST_F(BeWriterLivelinessTest, TwentyGroupsGetTwoHeartbeatMessages)
{
    makeService(16);
    makeWriter();
    for (uint32_t i = 0; i < 20; ++i) {
        const QELNetioLocator l = locator(7400 + i);
        ASSERT_TRUE(assertReader(i + 1, readerProperty(&l, 1)));
    }
    ASSERT_TRUE(COMMENDBeWriterService_assertLiveliness(&service->base, &writer, worker));
    ASSERT_EQ(20u, transport.sends.size());
    for (size_t i = 0; i < transport.sends.size(); ++i) {
        EXPECT_EQ(i < 16 ? 1u : 2u, heartbeatCountOf(transport.sends[i].bytes)) << i;
    }
}

TEST_F(BeWriterLivelinessTest, BatchingWriterSendsHeartbeatBatchWithItsVirtualNumbers)
{
    writerProperty.batching = QEL_TRUE;
    makeService();
    makeWriter();
    const QELNetioLocator l = locator(7400);
    ASSERT_TRUE(assertReader(1, readerProperty(&l, 1)));
    MIGGeneratorSample &s = sample(4);
    s.secondSn = {0, 9};
    ASSERT_TRUE(write(s));
    transport.sends.clear();
    ASSERT_TRUE(COMMENDBeWriterService_assertLiveliness(&service->base, &writer, worker));
    ASSERT_EQ(1u, transport.sends.size());
    bool found = false;
    for (const Submessage &sub : submessagesOf(transport.sends[0].bytes)) {
        if (sub.id == MIG_RTPS_HEARTBEAT_BATCH) {
            found = true;
            EXPECT_EQ(0x06, sub.flags & 0x06);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(BeWriterLivelinessTest, WithoutGroupsNothingIsSent)
{
    makeService();
    makeWriter();
    EXPECT_TRUE(COMMENDBeWriterService_assertLiveliness(&service->base, &writer, worker));
    EXPECT_TRUE(transport.sends.empty());
}

TEST_F(BeWriterLivelinessTest, KeepLivelinessRepeatsUntilTheEpochChanges)
{
    writerProperty.livelinessPeriod = {2, 0x80000000u};
    makeService();
    makeWriter();
    const QELNetioLocator l = locator(7400);
    ASSERT_TRUE(assertReader(1, readerProperty(&l, 1)));
    COMMENDBeWriterLivelinessEventData data = livelinessData();
    QELNtpTime newTime = {0, 0}, newSnooze = {1, 1};
    const QELNtpTime fire = {10, 0xC0000000u};
    EXPECT_EQ(1, fireKeepLiveliness(fire, &data, &newTime, &newSnooze));
    EXPECT_EQ(13, newTime.sec); /* the fractions carry into the seconds */
    EXPECT_EQ(0x40000000u, newTime.frac);
    EXPECT_EQ(0, newSnooze.sec);
    /* No group was withheld by the time filter: no message is begun. */
    EXPECT_TRUE(transport.sends.empty());

    ASSERT_TRUE(COMMENDBeWriterService_destroyWriter(&service->base, kWriter, worker));
    makeWriter();
    EXPECT_EQ(0, fireKeepLiveliness(fire, &data, &newTime, &newSnooze));
}

/* Due again at the time it fired, the event would run without end. */
TEST_F(BeWriterLivelinessTest, AZeroPeriodEndsTheKeepLivelinessEvent)
{
    writerProperty.livelinessPeriod = {0, 0};
    makeService();
    makeWriter();
    COMMENDBeWriterLivelinessEventData data = livelinessData();
    QELNtpTime newTime = {0, 0}, newSnooze = {0, 0};
    const QELNtpTime fire = {10, 0};
    EXPECT_EQ(0, fireKeepLiveliness(fire, &data, &newTime, &newSnooze));
}

/* A calendar clock (January 2027) and a period of twenty years: the next assertion lies past the last second. */
TEST_F(BeWriterLivelinessTest, APeriodPastTheLastRepresentableSecondIsNotDueAgainAtOnce)
{
    writerProperty.livelinessPeriod = {kTestTwentyYearsSeconds, 0};
    makeService();
    makeWriter();
    COMMENDBeWriterLivelinessEventData data = livelinessData();
    QELNtpTime newTime = {0, 0}, newSnooze = {0, 0};
    const QELNtpTime fire = {kTestJanuary2027Seconds, 0};
    ASSERT_EQ(1, fireKeepLiveliness(fire, &data, &newTime, &newSnooze));
    EXPECT_GT(QELEvent_compareTime(&newTime, &fire), 0) << newTime.sec;
}

/*
 * The reader whose locator still had samples to send goes: their jobs end with its agent, and the writer hears
 * of their completion as of any other, or they would wait in its history for a send that never comes.
 */
TEST_F(BeWriterAsynchTest, JobsEndedByTheLastReadersRemovalComplete)
{
    QELEventJobDispatcherAgent *agent = nullptr;
    const std::vector<QELEventJobDispatcherScheduledJob *> jobs = writeToOneReader(3, &agent);
    ASSERT_EQ(3u, jobs.size());
    fireEvents();
    log.calls.clear();
    {
        CommendLogCapture capture;
        ASSERT_TRUE(removeReader(1));
        EXPECT_FALSE(capture.contains("freeze")) << "the ended jobs' reports found the writer's record held";
    }
    fireEvents();
    EXPECT_EQ((std::vector<std::string>{"deleted pair 7400", "completed 3 1"}), log.calls);
}

namespace {

/* What the presentation layer serializes a sample into when the writer or its agent asks. */
char g_onDemandBytes[16] = {0x00, 0x01, 0x00, 0x00, 'o', 'n', ' ', 'd', 'e', 'm', 'a', 'n', 'd', '!', '!', '!'};

/* Gives the sample the bytes above, as a history that serializes on demand does, and answers as the log says. */
QELBool serializeOnDemand(COMMENDWriterSampleListener *, const void *, MIGGeneratorSample *s, int32_t id, REDAWorker *)
{
    g_listenerLog->calls.push_back("serialize " + std::to_string(id));
    s->serializedData[0].pointer = g_onDemandBytes;
    s->serializedData[0].length = (int32_t)sizeof(g_onDemandBytes);
    return g_listenerLog->serializeResult;
}

} // namespace

/*
 * A sample the history keeps unserialized: the write serializes it to size its
 * job and hands the buffer back; the agent serializes it again to send it and
 * hands that buffer back with the loan.
 */
TEST_F(BeWriterAsynchTest, SampleSerializedOnDemandIsSentWithItsBytes)
{
    sampleListener.onSerializeSample = serializeOnDemand;
    const QELNetioLocator l = locator(7400);
    ASSERT_TRUE(assertReader(1, readerProperty(&l, 1)));
    MIGGeneratorSample &s = sample(1, 12);
    MIGGeneratorSerializedData serialized[1] = {{0, 0, nullptr}};
    s.serializedData = serialized;
    log.calls.clear();
    ASSERT_TRUE(write(s));
    EXPECT_EQ((std::vector<std::string>{"serialize 1", "return buffer 1"}), log.calls);
    EXPECT_EQ(nullptr, serialized[0].pointer);
    QELEventJobDispatcherAgent *agent = groupAt(l).agent;
    ASSERT_NE(nullptr, agent);

    log.calls.clear();
    run(agent, 100000);
    EXPECT_EQ((std::vector<std::string>{"request 1", "serialize 1", "return buffer 1", "loan finish 1"}), log.calls);
    EXPECT_EQ(nullptr, serialized[0].pointer);
    EXPECT_EQ(0, serialized[0].length);
    bool carried = false;
    for (const PortTransport::Send &send : transport.sends) {
        for (const Submessage &m : submessagesOf(send.bytes)) {
            carried =
                carried || (m.id == MIG_RTPS_DATA && m.body.size() >= sizeof(g_onDemandBytes) &&
                            std::equal(m.body.end() - (long)sizeof(g_onDemandBytes), m.body.end(), g_onDemandBytes));
        }
    }
    EXPECT_TRUE(carried) << "the DATA carries the bytes serialized for it";
}

/* A sample the agent cannot serialize is not sent; its loan goes back and its job ends. */
TEST_F(BeWriterAsynchTest, SampleTheAgentCannotSerializeIsNotSent)
{
    sampleListener.onSerializeSample = serializeOnDemand;
    const QELNetioLocator l = locator(7400);
    ASSERT_TRUE(assertReader(1, readerProperty(&l, 1)));
    MIGGeneratorSample &s = sample(1, 12);
    MIGGeneratorSerializedData serialized[1] = {{0, 0, nullptr}};
    s.serializedData = serialized;
    ASSERT_TRUE(write(s));
    QELEventJobDispatcherAgent *agent = groupAt(l).agent;
    ASSERT_NE(nullptr, agent);
    const QELEventJobDispatcherScheduledJob *job =
        (const QELEventJobDispatcherScheduledJob *)REDASkiplist_getFirstNode(&agent->scheduledJobs)->userData;
    log.serializeResult = QEL_FALSE;
    serialized[0] = {0, 0, nullptr};
    log.calls.clear();
    CommendLogCapture capture;
    run(agent, 100000);
    EXPECT_TRUE(capture.contains("!serialize sample"));
    EXPECT_EQ((std::vector<std::string>{"request 1", "serialize 1", "loan finish 1"}), log.calls);
    for (const PortTransport::Send &send : transport.sends) {
        for (const Submessage &m : submessagesOf(send.bytes)) {
            EXPECT_NE(MIG_RTPS_DATA, m.id);
        }
    }
    EXPECT_EQ(0, job->remainingBytes);
}

namespace {

/* The sequence numbers of the DATA submessages in the messages sent, one list per message. */
std::vector<std::vector<uint32_t>> dataNumbersByMessage(const std::vector<PortTransport::Send> &sends)
{
    std::vector<std::vector<uint32_t>> out;
    for (const PortTransport::Send &send : sends) {
        std::vector<uint32_t> numbers;
        for (const Submessage &s : submessagesOf(send.bytes)) {
            if (s.id == MIG_RTPS_DATA) {
                numbers.push_back(read32(s.body, 16, (s.flags & 1) != 0));
            }
        }
        out.push_back(numbers);
    }
    return out;
}

} // namespace

/* A sample sent whole waits until the runs have paid for all of it, and then goes once. */
TEST_F(BeWriterAsynchTest, WholeSampleGoesOnceTheTokensOfSeveralRunsPayForIt)
{
    QELEventJobDispatcherAgent *agent = nullptr;
    const std::vector<QELEventJobDispatcherScheduledJob *> jobs = writeToOneReader(1, &agent);
    ASSERT_EQ(1u, jobs.size());
    EXPECT_TRUE(run(agent, 60).empty());
    EXPECT_TRUE(transport.sends.empty());
    EXPECT_EQ(40, jobs[0]->remainingBytes);
    run(agent, 60);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{1}}), dataNumbersByMessage(transport.sends));
    EXPECT_EQ(0, jobs[0]->remainingBytes);
    run(agent, 60);
    EXPECT_TRUE(transport.sends.empty());
}

/*
 * A run holds at most COMMEND_BE_WRITER_LOANS_MAX samples on loan: past them it sends its message and returns the
 * loans before it goes on. Every sample goes once, in order, and every loan comes back once.
 */
TEST_F(BeWriterAsynchTest, RunOfMoreSamplesThanItsLoansSendsEachOnceInMessagesOfTheLoans)
{
    const int32_t kSamples = COMMEND_BE_WRITER_LOANS_MAX + 6;
    QELEventJobDispatcherAgent *agent = nullptr;
    ASSERT_EQ((size_t)kSamples, writeToOneReader(kSamples, &agent).size());
    log.calls.clear();
    run(agent, 100 * kSamples);
    /* The generator may end a message sooner for its own limits; the last of the loans ends one in any case. */
    std::vector<uint32_t> all;
    bool endedAtTheLoans = false;
    for (const std::vector<uint32_t> &numbers : dataNumbersByMessage(transport.sends)) {
        all.insert(all.end(), numbers.begin(), numbers.end());
        endedAtTheLoans = endedAtTheLoans || all.size() == (size_t)COMMEND_BE_WRITER_LOANS_MAX;
    }
    EXPECT_TRUE(endedAtTheLoans);
    std::vector<uint32_t> expected;
    for (int32_t sn = 1; sn <= kSamples; ++sn) {
        expected.push_back((uint32_t)sn);
    }
    EXPECT_EQ(expected, all);
    EXPECT_EQ((size_t)kSamples, (size_t)std::count_if(log.calls.begin(), log.calls.end(), [](const std::string &c) {
                  return c.rfind("loan finish ", 0) == 0;
              }));
    for (const QELEventJobDispatcherScheduledJob *job : jobsOf(agent)) {
        EXPECT_EQ(0, job->remainingBytes);
    }
}

namespace {

class BeWriterAsynchFilteredGapsTest : public BeWriterAsynchTest {
protected:
    BeWriterAsynchFilteredGapsTest() { filteredGaps = QEL_TRUE; }
};

} // namespace

/*
 * What the writer filtered out for a group whose readers are all listed is told to them as a GAP by the agent,
 * in a message of its own between the samples around it, and from where the group's last sample left off.
 */
TEST_F(BeWriterAsynchFilteredGapsTest, WhatTheFilterTookOutIsToldAsAGapBeforeTheNextSample)
{
    const QELNetioLocator l = locator(7400);
    COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(&l, 1);
    property.filterIndex = 0;
    ASSERT_TRUE(assertReader(1, property));
    COMMENDBeWriterFilterResult filter;
    memset(&filter, 0, sizeof(filter));
    for (uint32_t sn = 1; sn <= 4; ++sn) {
        filter.rejectedMask = sn == 2 || sn == 3 ? 1u : 0u;
        ASSERT_TRUE(write(sample(sn, 100), &filter));
    }
    QELEventJobDispatcherAgent *agent = groupAt(l).agent;
    ASSERT_NE(nullptr, agent);
    ASSERT_EQ(2u, jobsOf(agent).size());
    run(agent, 1000);
    std::vector<std::string> told;
    for (const PortTransport::Send &send : transport.sends) {
        std::string message;
        for (const Submessage &s : submessagesOf(send.bytes)) {
            const bool little = (s.flags & 1) != 0;
            if (s.id == MIG_RTPS_DATA) {
                message += "DATA " + std::to_string(read32(s.body, 16, little)) + ";";
            } else if (s.id == MIG_RTPS_GAP) {
                message += "GAP " + std::to_string(read32(s.body, 12, little)) + " to " +
                           std::to_string(read32(s.body, 20, little)) + ";";
            }
        }
        told.push_back(message);
    }
    EXPECT_EQ((std::vector<std::string>{"DATA 1;", "GAP 2 to 4;", "DATA 4;"}), told);
}

/*
 * A sample the filter takes out for every group is complete as soon as what was written before it is: at once with
 * nothing before it pending, else with the last of those.
 */
TEST_F(BeWriterAsynchTest, SampleFilteredOutEverywhereCompletesWithTheSamplesBeforeIt)
{
    const QELNetioLocator l = locator(7400);
    COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(&l, 1);
    property.filterIndex = 0;
    ASSERT_TRUE(assertReader(1, property));
    auto completions = [this]() {
        fireEvents();
        std::vector<std::string> out;
        std::copy_if(log.calls.begin(), log.calls.end(), std::back_inserter(out),
                     [](const std::string &c) { return c.rfind("completed ", 0) == 0; });
        log.calls.clear();
        return out;
    };
    COMMENDBeWriterFilterResult filter;
    memset(&filter, 0, sizeof(filter));
    filter.rejectedMask = 1;
    ASSERT_TRUE(write(sample(1, 100), &filter));
    EXPECT_EQ(std::vector<std::string>{"completed 1 1"}, completions());

    filter.rejectedMask = 0;
    ASSERT_TRUE(write(sample(2, 100), &filter));
    filter.rejectedMask = 1;
    ASSERT_TRUE(write(sample(3, 100), &filter));
    EXPECT_TRUE(completions().empty()) << "sample 2 is still to be sent";
    QELEventJobDispatcherAgent *agent = groupAt(l).agent;
    ASSERT_NE(nullptr, agent);
    run(agent, 1000);
    retireFinishedJobs(agent);
    EXPECT_EQ(std::vector<std::string>{"completed 3 1"}, completions());
}

/*
 * A sample meant for listed readers reaches a group once per listed reader
 * behind it: the group's agent must still get one job, or the destination gets
 * the sample once per reader.
 */
TEST_F(BeWriterAsynchTest, SampleForTwoListedReadersBehindOneLocatorIsScheduledAndSentOnce)
{
    const QELNetioLocator shared = locator(7400);
    REDAWeakReference references[2];
    ASSERT_TRUE(assertReader(1, readerProperty(&shared, 1), &references[0]));
    ASSERT_TRUE(assertReader(2, readerProperty(&shared, 1), &references[1]));
    COMMENDBeWriterReaderNode nodes[2];
    memset(nodes, 0, sizeof(nodes));
    REDAInlineList listed;
    REDAInlineList_init(&listed);
    for (int i = 0; i < 2; ++i) {
        nodes[i].reader = references[i];
        REDAInlineList_addNodeToBackEA(&listed, &nodes[i].node);
    }
    COMMENDBeWriterFilterResult filter;
    memset(&filter, 0, sizeof(filter));
    filter.readerLists[0] = &listed;

    ASSERT_TRUE(write(sample(1, 100), &filter));
    QELEventJobDispatcherAgent *agent = groupAt(shared).agent;
    ASSERT_NE(nullptr, agent);
    EXPECT_EQ(1u, jobsOf(agent).size());

    run(agent, 100000);
    int32_t data = 0;
    for (const PortTransport::Send &send : transport.sends) {
        for (const Submessage &s : submessagesOf(send.bytes)) {
            data += s.id == MIG_RTPS_DATA ? 1 : 0;
        }
    }
    EXPECT_EQ(1, data);
}
