#include <gtest/gtest.h>

#include <string>

#include "osapi/Semaphore.h"
#include "pres/psservice/PsReaderSampleListenerFixture.h"

namespace {

/* The liveliness-change lines are printed at verbosity 0x20. */
using PsListenerLivelinessLog = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu>;

TEST_F(PsReaderSampleListenerTest, TheServiceListenersAreTheReadPathsOnceCreated)
{
    EXPECT_EQ(&PRESPsService_readerSampleListenerOnNewData, service->readerSampleListener.onNewData);
    EXPECT_EQ(&PRESPsService_readerSampleListenerOnHbVirtual, service->readerSampleListener.onHbVirtual);
    EXPECT_EQ(service, service->readerSampleListener.parameter);
    EXPECT_EQ(&PRESPsService_readerSampleListenerOnNewDataAnon, service->anonReaderSampleListener.onNewData);
    EXPECT_EQ(nullptr, service->anonReaderSampleListener.onLostData);
    EXPECT_EQ(nullptr, service->anonReaderSampleListener.onHbVirtual);
    EXPECT_EQ(&PRESPsService_readerActivityListenerOnStateRequest, service->readerActivityListener.onStateRequest);
    EXPECT_NE(nullptr, service->readerActivityListener.onFirstHeartbeat);
    EXPECT_NE(nullptr, service->eventListeners[PRES_PS_SERVICE_EVENT_READER_RETRY_COMMIT].listener.onEvent);
}

TEST_F(PsReaderSampleListenerTest, ABestEffortSampleReachesTheQueueAndTheReaderLearnsOfIt)
{
    open(false);
    const QELNtpTime at = {50, 0x40000000u};
    EXPECT_TRUE(newData(4, at));
    const PRESPsServiceRemoteWriterRW *w = remoteWriter();
    EXPECT_EQ(4u, w->sequenceNumbers[0].low);
    EXPECT_EQ(50, w->firstAssertionTime.sec);
    EXPECT_EQ(0x40000000u, w->firstAssertionTime.frac);
    EXPECT_EQ(1, reader->endpointEntity.dataAvailable);
    EXPECT_NE(0u, reader->readConditionStateMask);
    /* An older number leaves the highest one alone. */
    EXPECT_TRUE(newData(2, at));
    EXPECT_EQ(4u, remoteWriter()->sequenceNumbers[0].low);
    EXPECT_EQ(2, takeAll());
    EXPECT_EQ((std::vector<uint32_t>{4u, 2u}), taken);
}

TEST_F(PsReaderSampleListenerTest, AMatchBeingLinkedOrRemovedOnlyKeepsTheWritersNumbers)
{
    open(false);
    match()->state = PRES_PS_SERVICE_MATCH_STATE_UNLINKED;
    PsServiceLogCapture log;
    const QELNtpTime at = {60, 0};
    EXPECT_FALSE(newData(9, at));
    EXPECT_EQ(9u, remoteWriter()->sequenceNumbers[0].low);
    EXPECT_EQ(60, remoteWriter()->firstAssertionTime.sec);
    EXPECT_TRUE(log.contains("invalid pres psRemoteWriter\n"));
    EXPECT_EQ(0, reader->endpointEntity.dataAvailable);
    EXPECT_EQ(0, takeAll());
}

TEST_F(PsReaderSampleListenerTest, SamplesStopBeforeTheRecordsTheyCannotUse)
{
    const struct {
        const char *what;
        int setup; /* 0 tokens missing, 1 writer not asserted, 2 session out of range */
        uint32_t highestAfter;
        const char *logged;
    } cases[] = {
        {"secured pair without key material", 0, 0u, "security: key material not yet received. Dropping data...\n"},
        {"writer still being asserted", 1, 0u, nullptr},
        {"session past the writer's", 2, 0u, "!Internal failure: invalid remote writer's session id\n"},
    };
    open(false);
    int dummyHandle = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        match()->security.remoteCryptoHandle = c.setup == 0 ? &dummyHandle : nullptr;
        remoteWriter()->asserted = c.setup == 1 ? 0 : 1;
        remoteWriter()->sequenceNumberCount = c.setup == 2 ? 0 : 1;
        PsServiceLogCapture log;
        EXPECT_FALSE(newData(5, QELNtpTime{70, 0}));
        EXPECT_EQ(c.highestAfter, remoteWriter()->sequenceNumbers[0].low);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << log.text();
        }
        EXPECT_EQ(0, reader->endpointEntity.dataAvailable);
    }
    match()->security.remoteCryptoHandle = nullptr;
    remoteWriter()->asserted = 1;
    remoteWriter()->sequenceNumberCount = 1;
    EXPECT_EQ(0, takeAll());
}

TEST_F(PsReaderSampleListenerTest, TheFirstSampleAfterLostLivelinessReactivatesTheMatch)
{
    const struct {
        int32_t newlyMatched;
        int32_t counted;
        int32_t activeBefore;
        int32_t newlyMatchedAfter;
        bool otherChannelActive; /* the reader has the writer active on another channel */
        const char *logged;      /* null: no liveliness change reported */
    } cases[] = {
        {0, 1, 0, 1, false, "reader liveliness change to NEW_ACTIVE\n"},
        {1, 1, 0, 1, false, "reader liveliness change to BECAME_ACTIVE\n"},
        {0, 0, 0, 0, false, nullptr},
        /* Other readers' matches keep the writer active: this reader's own one still comes back. */
        {1, 1, 2, 1, false, "reader liveliness change to BECAME_ACTIVE\n"},
        {1, 1, 2, 1, true, nullptr},
    };
    open(false);
    uint32_t sn = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(sn);
        PRESPsServiceMatchRW *m = match();
        m->state = PRES_PS_SERVICE_MATCH_STATE_INACTIVE;
        m->newlyMatched = c.newlyMatched;
        m->counted = c.counted;
        remoteWriter()->activeCount = c.activeBefore;
        if (c.otherChannelActive) {
            addChannelMatch(1, PRES_PS_SERVICE_MATCH_STATE_ACTIVE);
        }
        PsListenerLivelinessLog log;
        EXPECT_TRUE(newData(sn++, QELNtpTime{80, 0}));
        EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, match()->state);
        EXPECT_EQ(c.activeBefore + 1, remoteWriter()->activeCount);
        EXPECT_EQ(c.newlyMatchedAfter, match()->newlyMatched);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << log.text();
        } else {
            EXPECT_FALSE(log.contains("liveliness change")) << log.text();
        }
    }
}

TEST_F(PsReaderSampleListenerTest, AnAnonymousSampleGoesToTheReaderNamedInsteadOfAMatch)
{
    open(false);
    unsigned char readerRO[16] = {};
    memcpy(readerRO, &reader->endpointEntity.self, sizeof(REDAWeakReference));
    COMMENDReceivedSample r = data(3);
    COMMENDReaderSampleListener *l = &service->anonReaderSampleListener;
    const QELNtpTime at = {150, 0};
    EXPECT_TRUE(l->onNewData(l, nullptr, nullptr, &r.sample, -1, &at, readerRO, worker));
    EXPECT_EQ(1, reader->endpointEntity.dataAvailable);
    /* The keyless anonymous store reports no mask: the reader's is the queue's after the store. */
    EXPECT_NE(0u, reader->readConditionStateMask);
    EXPECT_EQ(PRESPsReaderQueue_getReadStateMask(queue), reader->readConditionStateMask);
    /* No match nor remote writer was touched. */
    EXPECT_EQ(0u, remoteWriter()->sequenceNumbers[0].low);
    EXPECT_EQ(1, takeAll());
    EXPECT_EQ((std::vector<uint32_t>{3u}), taken);

    reader->endpointEntity.state = 2;
    PsServiceLogCapture log;
    EXPECT_FALSE(l->onNewData(l, nullptr, nullptr, &r.sample, -1, &at, readerRO, worker));
    EXPECT_TRUE(log.contains("pres psReader already destroyed\n"));
    reader->endpointEntity.state = 1;
}

TEST_F(PsReaderSampleListenerTest, EveryQueueTrackingTheWriterGetsTheSampleAndOneRefusalMakesTheResult)
{
    open(false);
    /* A second queue of the reader that tracks the same writer, as a TopicQuery's does, full after one sample. */
    PRESPsReaderQueueRemoteWriterQueue *otherWriter = nullptr;
    PRESPsReaderQueue *other = makeQueue(false, 1, &otherWriter);
    ASSERT_NE(nullptr, other);
    ASSERT_NE(nullptr, otherWriter);
    REDAInlineList_addNodeToBackEA(&match()->remoteWriterQueues, &otherWriter->matchingNode);
    const QELNtpTime at = {160, 0};
    EXPECT_TRUE(newData(1, at));
    EXPECT_FALSE(newData(2, at));
    EXPECT_EQ(1, reader->statuses.sampleLost.totalCount); /* the refusal of a best-effort reader's queue */
    EXPECT_EQ(2, takeAll());
    EXPECT_EQ((std::vector<uint32_t>{1u, 2u}), taken);
    REDAInlineList_removeNodeEA(&otherWriter->matchingNode);
    PRESPsReaderQueue_returnAllRemoteWriterQueues(other);
    PRESPsReaderQueue_delete(other);
}

TEST_F(PsReaderSampleListenerTest, AFailedSemaphoreGiveStillLetsTheOtherQueuesHaveTheSample)
{
    open(true);
    PRESPsReaderQueueRemoteWriterQueue *otherWriter = nullptr;
    PRESPsReaderQueue *other = makeQueue(true, 100, &otherWriter);
    ASSERT_NE(nullptr, other);
    REDAInlineList_addNodeToBackEA(&match()->remoteWriterQueues, &otherWriter->matchingNode);
    /* A mutex that this thread does not hold cannot be given. */
    QELOsapiSemaphore *semaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    ASSERT_NE(nullptr, semaphore);
    reader->historicalDataSemaphore = semaphore;
    reader->pendingHistoricalCount = 1;
    match()->waitsForHistoricalData = 1;
    match()->historicalSn = {0, 1};
    PsServiceLogCapture log;
    const REDASequenceNumber lead = {0, 1};
    const REDASequenceNumber next = {0, 2};
    EXPECT_TRUE(newData(1, QELNtpTime{170, 0}, &lead, &next, 0));
    EXPECT_EQ(0, reader->pendingHistoricalCount);
    EXPECT_TRUE(log.contains("!give semaphore\n")) << log.output();
    EXPECT_NE(0u, PRESPsReaderQueue_getReadStateMask(other));
    EXPECT_EQ(1, takeAll());
    reader->historicalDataSemaphore = nullptr;
    QELOsapiSemaphore_delete(semaphore);
    REDAInlineList_removeNodeEA(&otherWriter->matchingNode);
    PRESPsReaderQueue_returnAllRemoteWriterQueues(other);
    PRESPsReaderQueue_delete(other);
}

/*
 * A writer that comes back to life counts once more among the writers a reader waits for historical data from,
 * however many of the reader's queues (its own and a TopicQuery's) track it, and not at all once its own queue has the
 * data: its next loss of liveliness takes only one off again.
 */
enum PsReactivatingTraffic { kReactivatingData, kReactivatingGap, kReactivatingHeartbeat };
struct PsReactivationCase {
    const char *name;
    PsReactivatingTraffic traffic;
    bool topicQueryQueueFirst;
    uint32_t historicalSn;
    int32_t pendingAfter;
};
class PsReaderReactivationHistoryTest : public PsReaderSampleListenerTest,
                                        public ::testing::WithParamInterface<PsReactivationCase> {};

TEST_P(PsReaderReactivationHistoryTest, TheWriterCountsOnceWhileItsDataIsIncomplete)
{
    const PsReactivationCase &c = GetParam();
    open(true);
    PRESPsReaderQueueRemoteWriterQueue *otherWriter = nullptr;
    PRESPsReaderQueue *other = makeQueue(true, 100, &otherWriter);
    ASSERT_NE(nullptr, other);
    if (c.topicQueryQueueFirst) {
        REDAInlineList_addNodeToFrontEA(&match()->remoteWriterQueues, &otherWriter->matchingNode);
    } else {
        REDAInlineList_addNodeToBackEA(&match()->remoteWriterQueues, &otherWriter->matchingNode);
    }
    /* The writer's liveliness was lost, which took it off the reader's pending count. */
    match()->state = PRES_PS_SERVICE_MATCH_STATE_INACTIVE;
    remoteWriter()->activeCount = 0;
    match()->waitsForHistoricalData = 1;
    match()->historicalSn = {0, c.historicalSn};
    reader->pendingHistoricalCount = 0;
    COMMENDReaderSampleListener *l = &service->readerSampleListener;
    const QELNtpTime at = {180, 0};
    const REDASequenceNumber lead = {0, 1};
    const REDASequenceNumber next = {0, 2};
    switch (c.traffic) {
    case kReactivatingData:
        EXPECT_TRUE(newData(1, at, &lead, &next, 0));
        break;
    case kReactivatingGap:
        l->onLostData(l, &lead, 0, &at, 0u, remoteRO, worker);
        break;
    case kReactivatingHeartbeat:
        l->onCommitData(l, &lead, 0, &at, remoteRO, worker);
        break;
    }
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, match()->state);
    EXPECT_EQ(c.pendingAfter, reader->pendingHistoricalCount);
    takeAll();
    REDAInlineList_removeNodeEA(&otherWriter->matchingNode);
    PRESPsReaderQueue_returnAllRemoteWriterQueues(other);
    PRESPsReaderQueue_delete(other);
}

INSTANTIATE_TEST_SUITE_P(
    Traffic, PsReaderReactivationHistoryTest,
    ::testing::Values(PsReactivationCase{"Data", kReactivatingData, false, 50, 1},
                      PsReactivationCase{"Gap", kReactivatingGap, false, 50, 1},
                      PsReactivationCase{"Heartbeat", kReactivatingHeartbeat, false, 50, 1},
                      PsReactivationCase{"DataCompletingItBehindATopicQueryQueue", kReactivatingData, true, 1, 0}),
    [](const ::testing::TestParamInfo<PsReactivationCase> &info) { return std::string(info.param.name); });

/* A queue at its sample limit refuses a sample; the result tells the reliable reader service to ask again. */
class PsReaderSampleListenerRefusalTest : public PsReaderSampleListenerTest,
                                          public ::testing::WithParamInterface<bool> {};

TEST_P(PsReaderSampleListenerRefusalTest, ARefusedSampleIsLostForABestEffortReaderOnly)
{
    const bool reliable = GetParam();
    maxSamples = 1;
    open(reliable);
    const QELNtpTime at = {90, 0};
    const REDASequenceNumber first = {0, 1};
    const REDASequenceNumber second = {0, 2};
    const REDASequenceNumber third = {0, 3};
    EXPECT_TRUE(newData(1, at, reliable ? &first : nullptr, reliable ? &second : nullptr, reliable ? 0 : -1));
    const int32_t lostBefore = reader->statuses.sampleLost.totalCount;
    EXPECT_FALSE(newData(2, at, reliable ? &second : nullptr, reliable ? &third : nullptr, reliable ? 0 : -1));
    EXPECT_EQ(lostBefore + (reliable ? 0 : 1), reader->statuses.sampleLost.totalCount);
    EXPECT_EQ(reader->statuses.sampleLost.totalCount, reader->changes.sampleLost);
    /* The writer's numbers move all the same. */
    EXPECT_EQ(2u, remoteWriter()->sequenceNumbers[0].low);
}

INSTANTIATE_TEST_SUITE_P(Reliability, PsReaderSampleListenerRefusalTest, ::testing::Values(false, true));

} // namespace
