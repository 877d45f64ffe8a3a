#include <algorithm>
#include <string>
#include <vector>

#include "ManualJobDispatcher.h"
#include "SrWriterMessages.h"
#include "SrWriterServiceFixture.h"
#include "event/JobDispatcher.h"
#include "mig/WriterInfo.h"
#include "netio/Sender.h"

namespace sr_writer_service_job_agent_test {

namespace {

MIGGeneratorSample *g_history = nullptr;

QELBool onDataRequest(COMMENDWriterSampleListener *, MIGGeneratorSample **sampleOut, QELBool *foundOut,
                      REDASequenceNumber *, REDASequenceNumber *, REDASequenceNumber *, REDASequenceNumber *,
                      const QELNtpTime *, const void *, REDASequenceNumber *requested, int32_t, void *,
                      const QELNtpTime *, const void *, REDAWorker *)
{
    const bool have = g_history != nullptr && REDASequenceNumber_compare(requested, &g_history->writerSn) == 0;
    *foundOut = have ? QEL_TRUE : QEL_FALSE;
    *sampleOut = have ? g_history : nullptr;
    return QEL_TRUE;
}

/*
 * An asynchronous reliable writer with fragments of 1024 bytes and one
 * unicast locator whose agent runs only when the test calls it.
 */
class SrWriterJobAgentTest : public SrWriterFixture {
protected:
    void SetUp() override
    {
        SrWriterFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            ManualJobDispatcher_create(&dispatcher, &thread, &bucket, &clock.clock, &events.base, factory, worker));
        facade.jobDispatcher = dispatcher;
        makeService();
        writerProperty.asynchronousPublisher = QEL_TRUE;
        writerProperty.flowController = bucket;
        writerProperty.agentThread = thread;
        writerProperty.base.fragmentationEnabled = QEL_TRUE;
        writerProperty.base.userFragmentSizeEnabled = QEL_TRUE;
        writerProperty.base.userFragmentSizeMax = 1024;
        writerProperty.jobGroupPriority = -1; /* no bound on the outstanding jobs */
        configure(&writerProperty);
        sampleListener.onDataRequest = onDataRequest;
        const COMMENDWriterPresentationKey key = {{1, 2, 3, 4, 5}};
        ASSERT_TRUE(COMMENDSrWriterService_createWriter(&service->base, &writer, kWriter, &sampleListener, &activity,
                                                        nullptr, &key, &writerProperty, nullptr, nullptr, nullptr,
                                                        nullptr, nullptr, recordArea, worker));
        makeLocator();
        payload.assign(10 * 1024, 'p');
        memset(&sample, 0, sizeof(sample));
        sample.writerSn = {0, 1};
        sample.secondSn = sample.writerSn;
        sample.flags = MIG_RTPS_DATA_FLAG_D;
        sample.data.pointer = &payload[0];
        sample.data.length = (int32_t)payload.size();
        g_history = &sample;
    }
    void TearDown() override
    {
        g_history = nullptr;
        if (service != nullptr) {
            /* The writer's agents and job groups go back to the dispatcher with the writer. */
            EXPECT_TRUE(COMMENDSrWriterService_destroyWriter(&service->base, kWriter, worker));
            COMMENDSrWriterService_shutdown(&service->base, worker);
            REDADatabase_cleanup(database, nullptr, worker);
            COMMENDSrWriterService_delete(&service->base, worker);
            service = nullptr;
        }
        QELNetioSender_removeDestination(sender, nullptr, &destination, worker);
        ManualJobDispatcher_destroy(dispatcher, thread, bucket, worker);
        SrWriterFixture::TearDown();
    }
    void makeLocator()
    {
        QELNetioLocatorInfo info;
        memset(&info, 0, sizeof(info));
        info.locator.kind = 1;
        info.locator.address[12] = 10;
        info.locator.address[15] = 1;
        info.locator.port = 7970;
        QELBool excess = QEL_FALSE;
        int32_t pluginCount = 4;
        HUVA_Transport_Plugin *plugins[4] = {nullptr, nullptr, nullptr, nullptr};
        ASSERT_TRUE(QELNetioSender_addDestination(sender, &excess, &pluginCount, plugins, 4, &destination, nullptr,
                                                  &info, worker));
        COMMENDSrLocalWriterRO ro = writerRO();
        COMMENDSrLocalWriterRW rw = writerRW();
        COMMENDSrWriterServiceRemoteReaderRO readerRO;
        COMMENDSrWriterServiceRemoteReaderRW readerRW;
        memset(&readerRO, 0, sizeof(readerRO));
        memset(&readerRW, 0, sizeof(readerRW));
        readerRW.wantsVirtualHeartbeat = readerWantsVirtualHeartbeat ? 1 : 0;
        REDACursor *locators = REDACursorPerWorker_assertCursor(service->writerLocatorCursor[0], worker);
        ASSERT_TRUE(REDACursor_start(locators, nullptr));
        ASSERT_TRUE(REDACursor_lockTable(locators, nullptr));
        const uint32_t writerKey = kWriter;
        ASSERT_TRUE(COMMENDSrWriterService_assertUnicastLocator(service, &record, &writerKey, &ro, &rw, &readerRO,
                                                                &readerRW, &destination, locators, worker));
        ASSERT_TRUE(REDACursor_gotoWeakReference(locators, nullptr, &record));
        COMMENDSrWriterServiceLocatorRW *l =
            (COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(locators, nullptr);
        ASSERT_NE(nullptr, l);
        l->designatedEncapsulation = 1;
        l->designatedEncapsulationIndex = 0;
        agent = l->jobAgent;
        REDACursor_finishReadWriteArea(locators);
        REDACursor_unlockTable(locators);
        REDACursor_finish(locators);
        ASSERT_NE(nullptr, agent);
    }
    /* One run of the locator's agent; the DATA_FRAG fragment numbers it sent. */
    std::vector<uint32_t> run(int32_t tokens, int32_t *left = nullptr)
    {
        transport.sent.clear();
        const int32_t rest = COMMENDSrWriterService_agentFunction(nullptr, nullptr, agent->storage, tokens,
                                                                  &agent->scheduledJobs, worker);
        if (left != nullptr) {
            *left = rest;
        }
        std::vector<uint32_t> fragments;
        for (const std::string &m : transport.sent) {
            for (const SrSentSubmessage &s : srSubmessagesOf(m)) {
                if (s.id == 0x16) {
                    const uint32_t first = s.word(20);
                    for (uint32_t i = 0; i < s.half(24); ++i) {
                        fragments.push_back(first + i);
                    }
                }
            }
        }
        return fragments;
    }
    virtual void configure(COMMENDSrWriterServiceWriterProperty *) {}
    COMMENDSrWriterServiceLocatorRW locatorRW()
    {
        COMMENDSrWriterServiceLocatorRW copy;
        memset(&copy, 0, sizeof(copy));
        REDACursor *locators = REDACursorPerWorker_assertCursor(service->writerLocatorCursor[0], worker);
        EXPECT_TRUE(REDACursor_start(locators, nullptr));
        if (REDACursor_gotoWeakReference(locators, nullptr, &record)) {
            const COMMENDSrWriterServiceLocatorRW *l =
                (const COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(locators, nullptr);
            if (l != nullptr) {
                copy = *l;
            }
            REDACursor_finishReadWriteArea(locators);
        }
        REDACursor_finish(locators);
        return copy;
    }
    /* The ids of the submessages the last run sent, in order, without the INFO_TS and INFO_DST before them. */
    std::vector<uint8_t> sentIds() const
    {
        std::vector<uint8_t> ids;
        for (const std::string &m : transport.sent) {
            for (const SrSentSubmessage &s : srSubmessagesOf(m)) {
                if (s.id != MIG_RTPS_INFO_TS && s.id != MIG_RTPS_INFO_DST) {
                    ids.push_back(s.id);
                }
            }
        }
        return ids;
    }
    COMMENDSrWriterServiceJobSchedule scheduleOfFirstJob() const
    {
        COMMENDSrWriterServiceJobSchedule schedule;
        memset(&schedule, 0, sizeof(schedule));
        REDASkiplistNode *node = REDASkiplist_getFirstNode(&agent->scheduledJobs);
        if (node != nullptr) {
            memcpy(&schedule, ((QELEventJobDispatcherScheduledJob *)node->userData)->ownStorage, sizeof(schedule));
        }
        return schedule;
    }

    QELEventJobDispatcher *dispatcher = nullptr;
    QELEventJobDispatcherThread *thread = nullptr;
    QELEventJobDispatcherTokenBucket *bucket = nullptr;
    QELEventJobDispatcherAgent *agent = nullptr;
    REDAWeakReference destination = REDA_WEAK_REFERENCE_INITIALIZER;
    REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
    COMMENDWriterSampleListener sampleListener = {};
    COMMENDWriterActivityListener activity = {};
    std::string payload;
    MIGGeneratorSample sample;
    bool readerWantsVirtualHeartbeat = false;
};

TEST_F(SrWriterJobAgentTest, TokensBelowAFragmentAreBankedInTheJobsCredit)
{
    ASSERT_TRUE(COMMENDSrWriterService_writeAt(&service->base, nullptr, &writer, nullptr, nullptr, &sample, &clock.now,
                                               nullptr, nullptr, worker));
    ASSERT_NE(nullptr, REDASkiplist_getFirstNode(&agent->scheduledJobs));
    EXPECT_EQ(1u, scheduleOfFirstJob().nextFragmentNumber);

    int32_t left = -1;
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), run(2500, &left));
    EXPECT_EQ(0, left);
    EXPECT_EQ(452, scheduleOfFirstJob().byteCredit);
    EXPECT_EQ(3u, scheduleOfFirstJob().nextFragmentNumber);

    EXPECT_EQ((std::vector<uint32_t>{3}), run(600));
    EXPECT_EQ(28, scheduleOfFirstJob().byteCredit);

    /* Less than a fragment is only banked. */
    EXPECT_TRUE(run(100).empty());
    EXPECT_EQ(128, scheduleOfFirstJob().byteCredit);
}

TEST_F(SrWriterJobAgentTest, NoTokensOrNoJobsReturnTheAllowanceUnchanged)
{
    int32_t left = -1;
    EXPECT_TRUE(run(5000, &left).empty());
    EXPECT_EQ(5000, left);
    ASSERT_TRUE(COMMENDSrWriterService_writeAt(&service->base, nullptr, &writer, nullptr, nullptr, &sample, &clock.now,
                                               nullptr, nullptr, worker));
    EXPECT_TRUE(run(0, &left).empty());
    EXPECT_EQ(0, left);
}

TEST_F(SrWriterJobAgentTest, AllowanceForTheWholeJobSendsEveryFragmentAndTheHeartbeat)
{
    ASSERT_TRUE(COMMENDSrWriterService_writeAt(&service->base, nullptr, &writer, nullptr, nullptr, &sample, &clock.now,
                                               nullptr, nullptr, worker));
    int32_t left = -1;
    const std::vector<uint32_t> fragments = run(20000, &left);
    EXPECT_EQ(10u, fragments.size());
    EXPECT_EQ(20000 - 10240, left);
    bool heartbeat = false;
    for (const std::string &m : transport.sent) {
        for (const SrSentSubmessage &s : srSubmessagesOf(m)) {
            heartbeat = heartbeat || (s.id == MIG_RTPS_HEARTBEAT && s.heartbeatLast() == 1);
        }
    }
    EXPECT_TRUE(heartbeat);
    const COMMENDSrLocalWriterRW rw = writerRW();
    EXPECT_EQ(1u, rw.statisticsBlock.pushedSample.total);
    EXPECT_EQ(1u, rw.statisticsBlock.sentHeartbeat.total);
}

/*
 * A sample small enough to go whole, written by writers whose samples go in
 * different submessages: the agent sends each kind's own DATA and
 * heartbeat, and its locator announces the virtual number the kind gives.
 */
struct WholeSampleKind {
    const char *name;
    bool batching;
    bool multiChannel;
    uint8_t data;
    uint8_t heartbeat;
    int64_t lastVirtualSn; /* the sample is sn 1 with history number 7 and, in a batch, 3 samples after its first */
};

class SrWriterJobAgentKindTest : public SrWriterJobAgentTest, public ::testing::WithParamInterface<WholeSampleKind> {
protected:
    void configure(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->batchingEnabled = GetParam().batching ? QEL_TRUE : QEL_FALSE;
        p->multiChannel = GetParam().multiChannel ? QEL_TRUE : QEL_FALSE;
    }
};

TEST_P(SrWriterJobAgentKindTest, AWholeSampleGoesInItsKindsSubmessageAndHeartbeat)
{
    payload.assign(100, 's');
    sample.data.pointer = &payload[0];
    sample.data.length = (int32_t)payload.size();
    sample.secondSn = {0, 7};
    sample.batchSampleCount = 4;
    sample.batchOffsetToLastSn = 3;
    ASSERT_TRUE(COMMENDSrWriterService_writeAt(&service->base, nullptr, &writer, nullptr, nullptr, &sample, &clock.now,
                                               nullptr, nullptr, worker));
    int32_t left = -1;
    EXPECT_TRUE(run(20000, &left).empty()) << "no fragments";
    EXPECT_EQ((std::vector<uint8_t>{GetParam().data, GetParam().heartbeat}), sentIds());
    EXPECT_EQ(20000 - 100, left);
    const COMMENDSrWriterServiceLocatorRW l = locatorRW();
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&l.lastSnSent));
    EXPECT_EQ(GetParam().lastVirtualSn, REDASequenceNumber_toInt64(&l.lastVirtualSnSent));
    EXPECT_EQ(1u, l.statisticsBlock.pushedSample.total);
    EXPECT_EQ(1u, writerRW().statisticsBlock.pushedSample.total);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SrWriterJobAgentKindTest,
    ::testing::Values(WholeSampleKind{"Data", false, false, MIG_RTPS_DATA, MIG_RTPS_HEARTBEAT, 7},
                      WholeSampleKind{"Batch", true, false, MIG_RTPS_DATA_BATCH, MIG_RTPS_HEARTBEAT_BATCH, 10},
                      WholeSampleKind{"Session", false, true, MIG_RTPS_DATA_SESSION, MIG_RTPS_HEARTBEAT_SESSION, 7}),
    [](const ::testing::TestParamInfo<WholeSampleKind> &info) { return info.param.name; });

/*
 * A writer that asks for a virtual heartbeat after every sample, and a
 * locator whose reader wants them: the job's sample is followed by the
 * piggyback heartbeat and the virtual one, built from the writer's info list.
 */
class SrWriterJobAgentVirtualTest : public SrWriterJobAgentTest {
protected:
    void SetUp() override
    {
        readerWantsVirtualHeartbeat = true;
        g_infoRequests = 0;
        REDAInlineList_init(&g_infoNodes);
        MIGRtpsWriterInfoList_initialize(&g_infoList, &g_infoNodes);
        SrWriterJobAgentTest::SetUp();
    }
    void configure(COMMENDSrWriterServiceWriterProperty *p) override { p->samplesPerVirtualHeartbeat = 1; }
    static QELBool requestInfoList(COMMENDWriterSampleListener *, const void *, MIGRtpsWriterInfoList **listOut,
                                   int32_t, REDAWorker *)
    {
        ++g_infoRequests;
        *listOut = &g_infoList;
        return QEL_TRUE;
    }
    static int g_infoRequests;
    static REDAInlineList g_infoNodes;
    static MIGRtpsWriterInfoList g_infoList;
};

int SrWriterJobAgentVirtualTest::g_infoRequests = 0;
REDAInlineList SrWriterJobAgentVirtualTest::g_infoNodes;
MIGRtpsWriterInfoList SrWriterJobAgentVirtualTest::g_infoList;

TEST_F(SrWriterJobAgentVirtualTest, APaidJobOfAWriterDueAVirtualHeartbeatSendsItAfterTheSample)
{
    sampleListener.onWriterInfoListRequest = requestInfoList;
    payload.assign(100, 'v');
    sample.data.pointer = &payload[0];
    sample.data.length = (int32_t)payload.size();
    ASSERT_TRUE(COMMENDSrWriterService_writeAt(&service->base, nullptr, &writer, nullptr, nullptr, &sample, &clock.now,
                                               nullptr, nullptr, worker));
    run(20000);
    EXPECT_EQ((std::vector<uint8_t>{MIG_RTPS_DATA, MIG_RTPS_HEARTBEAT, MIG_RTPS_HEARTBEAT_VIRTUAL}), sentIds());
    EXPECT_EQ(1, g_infoRequests);
    const COMMENDSrLocalWriterRW rw = writerRW();
    EXPECT_EQ(1u, rw.virtualHeartbeatEpoch);
    const COMMENDSrWriterServiceLocatorRW l = locatorRW();
    EXPECT_EQ(0, memcmp(&l.lastHeartbeatTime, &l.lastVirtualHeartbeatTime, sizeof(QELNtpTime)))
        << "the virtual heartbeat left with the piggyback one";
}

/* A run that the allowance cannot pay for the whole job decides no heartbeat: the sample's bytes are only banked. */
TEST_F(SrWriterJobAgentVirtualTest, AnUnpaidJobSendsNoHeartbeat)
{
    sampleListener.onWriterInfoListRequest = requestInfoList;
    payload.assign(100, 'v');
    sample.data.pointer = &payload[0];
    sample.data.length = (int32_t)payload.size();
    ASSERT_TRUE(COMMENDSrWriterService_writeAt(&service->base, nullptr, &writer, nullptr, nullptr, &sample, &clock.now,
                                               nullptr, nullptr, worker));
    run(40);
    EXPECT_TRUE(sentIds().empty());
    EXPECT_EQ(0, g_infoRequests);
    run(20000);
    EXPECT_EQ((std::vector<uint8_t>{MIG_RTPS_DATA, MIG_RTPS_HEARTBEAT, MIG_RTPS_HEARTBEAT_VIRTUAL}), sentIds());
}

/*
 * A sample the history has not serialized for the locator's encapsulation:
 * the agent asks for its bytes, sends them, and gives them back with the
 * loan once the message is finished; a refusal discards only that job.
 */
class SrWriterJobAgentSerializeTest : public SrWriterJobAgentTest {
protected:
    void SetUp() override
    {
        SrWriterJobAgentTest::SetUp();
        g_self = this;
        sampleListener.onSerializeSample = serialize;
        sampleListener.onReturnSerializationBuffer = giveBack;
        sampleListener.onDataLoanFinish = finishLoan;
        memset(&unserialized, 0, sizeof(unserialized));
        sample.serializedData = &unserialized;
    }
    static QELBool serialize(COMMENDWriterSampleListener *, const void *, MIGGeneratorSample *s, int32_t id,
                             REDAWorker *)
    {
        g_self->calls.push_back("serialize " + std::to_string(id));
        if (g_self->refuse) {
            return QEL_FALSE;
        }
        s->serializedData[0].pointer = g_self->bytes;
        s->serializedData[0].length = (int32_t)sizeof(g_self->bytes);
        return QEL_TRUE;
    }
    static QELBool giveBack(COMMENDWriterSampleListener *, const void *, MIGGeneratorSample *s, int32_t id,
                            REDAWorker *)
    {
        g_self->calls.push_back("return " + std::to_string(id) +
                                (s->serializedData[0].pointer == g_self->bytes ? " ours" : " other"));
        return QEL_TRUE;
    }
    static void finishLoan(COMMENDWriterSampleListener *, MIGGeneratorSample *, const void *, REDAWorker *)
    {
        g_self->calls.push_back("finish");
    }
    /* The payloads of the DATA the last run sent. */
    std::vector<std::string> dataPayloads() const
    {
        std::vector<std::string> out;
        for (const std::string &m : transport.sent) {
            for (const SrSentSubmessage &s : srSubmessagesOf(m)) {
                if (s.id == MIG_RTPS_DATA) {
                    out.push_back(s.body.substr(s.body.size() - sizeof(bytes)));
                }
            }
        }
        return out;
    }
    static SrWriterJobAgentSerializeTest *g_self;
    MIGGeneratorSerializedData unserialized;
    char bytes[8] = {0x00, 0x01, 0x00, 0x00, 'a', 'g', 'n', 't'};
    std::vector<std::string> calls;
    bool refuse = false;
};

SrWriterJobAgentSerializeTest *SrWriterJobAgentSerializeTest::g_self = nullptr;

TEST_F(SrWriterJobAgentSerializeTest, BytesAskedForByTheAgentAreSentThenGivenBackWithTheLoan)
{
    payload.assign(8, 'h');
    sample.data.pointer = &payload[0];
    sample.data.length = (int32_t)payload.size();
    ASSERT_TRUE(COMMENDSrWriterService_writeAt(&service->base, nullptr, &writer, nullptr, nullptr, &sample, &clock.now,
                                               nullptr, nullptr, worker));
    calls.clear(); /* the write sized the sample with bytes of its own */
    run(20000);
    EXPECT_EQ((std::vector<std::string>{"serialize 1", "return 1 ours", "finish"}), calls);
    EXPECT_EQ((std::vector<std::string>{std::string(bytes, sizeof(bytes))}), dataPayloads());
    EXPECT_EQ(nullptr, unserialized.pointer) << "the run leaves nothing lent behind";
    EXPECT_EQ(0, unserialized.length);
}

TEST_F(SrWriterJobAgentSerializeTest, ARefusedSerializationDiscardsTheJobAndReturnsTheLoan)
{
    payload.assign(8, 'h');
    sample.data.pointer = &payload[0];
    sample.data.length = (int32_t)payload.size();
    ASSERT_TRUE(COMMENDSrWriterService_writeAt(&service->base, nullptr, &writer, nullptr, nullptr, &sample, &clock.now,
                                               nullptr, nullptr, worker));
    calls.clear();
    refuse = true;
    SrWriterLogCapture log;
    int32_t left = -1;
    run(20000, &left);
    EXPECT_EQ((std::vector<std::string>{"serialize 1", "finish"}), calls) << "nothing to give back";
    EXPECT_TRUE(dataPayloads().empty());
    EXPECT_TRUE(log.contains("serialize sample")) << log.output();
    EXPECT_EQ(20000, left) << "the discarded job costs nothing";
    const QELEventJobDispatcherScheduledJob *job =
        REDASkiplist_getFirstNode(&agent->scheduledJobs) != nullptr
            ? (const QELEventJobDispatcherScheduledJob *)REDASkiplist_getFirstNode(&agent->scheduledJobs)->userData
            : nullptr;
    EXPECT_TRUE(job == nullptr || job->remainingBytes == 0);
}

namespace {

/* Every number asked for is found: the one sample, carrying the number asked for. */
QELBool onAnyDataRequest(COMMENDWriterSampleListener *, MIGGeneratorSample **sampleOut, QELBool *foundOut,
                         REDASequenceNumber *, REDASequenceNumber *, REDASequenceNumber *, REDASequenceNumber *,
                         const QELNtpTime *, const void *, REDASequenceNumber *requested, int32_t, void *,
                         const QELNtpTime *, const void *, REDAWorker *)
{
    g_history->writerSn = *requested;
    g_history->secondSn = *requested;
    *foundOut = QEL_TRUE;
    *sampleOut = g_history;
    return QEL_TRUE;
}

} // namespace

/*
 * More refused samples in one run than one message may hold on loan: each loan goes back as its job is discarded,
 * none is kept past the message's room.
 */
TEST_F(SrWriterJobAgentSerializeTest, RefusedSerializationsOfMoreSamplesThanAMessageHoldsGiveEachLoanBack)
{
    payload.assign(8, 'h');
    sample.data.pointer = &payload[0];
    sample.data.length = (int32_t)payload.size();
    const uint32_t kSamples = 40;
    for (uint32_t sn = 1; sn <= kSamples; ++sn) {
        sample.writerSn = {0, sn};
        sample.secondSn = sample.writerSn;
        ASSERT_TRUE(COMMENDSrWriterService_writeAt(&service->base, nullptr, &writer, nullptr, nullptr, &sample,
                                                   &clock.now, nullptr, nullptr, worker));
        unserialized.pointer = nullptr;
        unserialized.length = 0;
    }
    sampleListener.onDataRequest = onAnyDataRequest;
    calls.clear();
    refuse = true;
    SrWriterLogCapture log;
    run(1000000);
    EXPECT_EQ(kSamples, (uint32_t)std::count(calls.begin(), calls.end(), "finish"));
    EXPECT_EQ(kSamples, (uint32_t)std::count(calls.begin(), calls.end(), "serialize 1"));
    int32_t unpaid = 0;
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&agent->scheduledJobs); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        unpaid += ((const QELEventJobDispatcherScheduledJob *)node->userData)->remainingBytes > 0 ? 1 : 0;
    }
    EXPECT_EQ(0, unpaid) << "every discarded job costs nothing";
}

} // namespace

} // namespace sr_writer_service_job_agent_test
