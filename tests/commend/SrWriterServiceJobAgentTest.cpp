#include <string>
#include <vector>

#include "ManualJobDispatcher.h"
#include "SrWriterMessages.h"
#include "SrWriterServiceFixture.h"
#include "event/JobDispatcher.h"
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

} // namespace

} // namespace sr_writer_service_job_agent_test
