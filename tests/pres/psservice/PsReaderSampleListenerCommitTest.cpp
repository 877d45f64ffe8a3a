#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mig/AppAck.h"
#include "pres/psservice/PsReader.h"
#include "pres/psservice/PsReaderCondition.h"
#include "pres/psservice/PsReaderSampleListenerFixture.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/readerqueue/ReaderQueueNotification.h"

namespace {

TEST_F(PsReaderSampleListenerTest, LostDataAddsTheCallersCountToWhatTheQueueLost)
{
    /* Samples 6 and 7 of coherent set 4 wait for 1 to 5; declaring those lost loses the set's samples too. */
    coherentAccess = true;
    open(true);
    const QELNtpTime at = {100, 0};
    const REDASequenceNumber lead = {0, 1};
    EXPECT_TRUE(newData(6, at, &lead, &lead, 1, 4));
    EXPECT_TRUE(newData(7, at, &lead, &lead, 2, 4));
    EXPECT_EQ(0, reader->changes.sampleLost);
    COMMENDReaderSampleListener *l = &service->readerSampleListener;
    const REDASequenceNumber below = {0, 6};
    l->onLostData(l, &below, 0, &at, 3u, remoteRO, worker);
    EXPECT_EQ(5, reader->changes.sampleLost);
    EXPECT_EQ(5, reader->statuses.sampleLost.totalCount);
    EXPECT_EQ(PRES_PS_READER_QUEUE_REASON_COHERENT_SET, reader->statuses.sampleLost.lastReason);
    EXPECT_EQ(0, takeAll());
}

/*
 * A peer's sequence numbers may jump past what a count holds: the largest count stands for the loss, twice over, and
 * what the queue lost itself on top of it, without wrapping to a negative count.
 */
TEST_F(PsReaderSampleListenerTest, LossesPastWhatACountHoldsStopAtTheLargestCount)
{
    coherentAccess = true;
    open(true);
    const QELNtpTime at = {100, 0};
    const REDASequenceNumber lead = {0, 1};
    EXPECT_TRUE(newData(6, at, &lead, &lead, 1, 4));
    COMMENDReaderSampleListener *l = &service->readerSampleListener;
    const REDASequenceNumber farAhead[] = {{0x10, 0}, {0x7fffffff, 0}};
    for (const REDASequenceNumber &below : farAhead) {
        l->onLostData(l, &below, 0, &at, COMMEND_LOST_COUNT_UNKNOWN, remoteRO, worker);
        EXPECT_EQ(INT32_MAX, reader->changes.sampleLost);
        EXPECT_EQ(INT32_MAX, reader->statuses.sampleLost.totalCount);
        EXPECT_EQ(INT32_MAX, reader->statuses.sampleLost.totalCountChange);
    }
}

TEST_F(PsReaderSampleListenerTest, CommitDataMakesTheHeldSamplesReadableInOrder)
{
    open(true);
    const QELNtpTime at = {110, 0};
    const REDASequenceNumber lead = {0, 1};
    EXPECT_TRUE(newData(3, at, &lead, &lead, 1));
    EXPECT_TRUE(newData(2, at, &lead, &lead, 2));
    EXPECT_EQ(0, reader->endpointEntity.dataAvailable);
    COMMENDReaderSampleListener *l = &service->readerSampleListener;
    const REDASequenceNumber from = {0, 2};
    l->onCommitData(l, &from, 0, &at, remoteRO, worker);
    EXPECT_EQ(1, reader->endpointEntity.dataAvailable);
    EXPECT_EQ(0, reader->changes.sampleLost);
    EXPECT_EQ(2, takeAll());
    EXPECT_EQ((std::vector<uint32_t>{2u, 3u}), taken);
}

TEST_F(PsReaderSampleListenerTest, AGapForAnInactiveMatchReactivatesItFirst)
{
    open(true);
    match()->state = PRES_PS_SERVICE_MATCH_STATE_INACTIVE;
    match()->newlyMatched = 1;
    ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu> log;
    COMMENDReaderSampleListener *l = &service->readerSampleListener;
    const REDASequenceNumber below = {0, 3};
    const QELNtpTime at = {120, 0};
    l->onLostData(l, &below, 0, &at, 2u, remoteRO, worker);
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, match()->state);
    EXPECT_EQ(1, remoteWriter()->activeCount);
    EXPECT_TRUE(log.contains("reader liveliness change to BECAME_ACTIVE\n"));
    EXPECT_EQ(2, reader->changes.sampleLost);
}

TEST_F(PsReaderSampleListenerTest, TheFreeCountIsTheSmallestOfTheWritersQueues)
{
    open(true);
    COMMENDReaderSampleListener *l = &service->readerSampleListener;
    const int32_t ofQueue = PRESPsReaderQueue_getRemoteWriterFreeCount(queue, writerQueue);
    EXPECT_EQ(ofQueue, l->onGetFreeCount(l, remoteRO, worker));
    match()->state = PRES_PS_SERVICE_MATCH_STATE_REMOVING;
    EXPECT_EQ(0, l->onGetFreeCount(l, remoteRO, worker));
    match()->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
    REDAInlineList_removeNodeEA(&writerQueue->matchingNode);
    EXPECT_EQ(0x7FFFFFFF, l->onGetFreeCount(l, remoteRO, worker));
}

TEST_F(PsReaderSampleListenerTest, AFreeCountRequestOfAnInactiveMatchCountsItAsWaitingForHistoricalData)
{
    open(true);
    match()->state = PRES_PS_SERVICE_MATCH_STATE_INACTIVE;
    match()->waitsForHistoricalData = 1;
    COMMENDReaderSampleListener *l = &service->readerSampleListener;
    l->onGetFreeCount(l, remoteRO, worker);
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, match()->state);
    EXPECT_EQ(1, reader->pendingHistoricalCount);
    /* Active again: a second request changes nothing. */
    l->onGetFreeCount(l, remoteRO, worker);
    EXPECT_EQ(1, reader->pendingHistoricalCount);
}

/*
 * The application deleted the queue of a writer the reader is matched with (that one, or all of them), and another
 * writer's queue took its memory. The matched writer's later traffic reaches no queue and reads nothing of the
 * other's.
 */
class PsReaderDeletedWriterQueueTest : public PsReaderSampleListenerTest, public testing::WithParamInterface<bool> {};

TEST_P(PsReaderDeletedWriterQueueTest, TheMatchedWritersLaterTrafficReachesNoQueue)
{
    open(true);
    PRESLocalEndpoint *endpoint = &reader->endpointEntity.head;
    const MIGRtpsGuid matched = writerGuid();
    if (GetParam()) {
        ASSERT_TRUE(PRESPsReader_deleteAllRemoteWriterQueues(endpoint, worker));
    } else {
        ASSERT_EQ(0x20d1000, PRESPsReader_deleteRemoteWriterQueue(endpoint, &matched, worker));
    }
    PRESPsReaderQueueRemoteWriterQueue *released = writerQueue;
    writerQueue = nullptr;
    MIGRtpsGuid injected = matched;
    injected.objectId = 0x202u;
    ASSERT_TRUE(PRESPsReader_addRemoteWriterQueue(endpoint, &injected, nullptr, worker));
    PRESPsReaderQueueRemoteWriterQueue *other = PRESPsReaderQueue_findRemoteWriterQueue(queue, &injected);
    ASSERT_EQ(released, other) << "the pool hands the same buffer out again";
    other->firstRelevantSn = {0, 9};
    REDAInlineList_addNodeToBackEA(&queue->appAckQueues, &other->appAckNode);

    COMMENDReaderSampleListener *l = &service->readerSampleListener;
    const QELNtpTime at = {140, 0};
    const REDASequenceNumber lead = {0, 1};
    const REDASequenceNumber next = {0, 2};
    const struct {
        const char *name;
        std::function<void()> feed;
    } traffic[] = {
        {"data", [&] { newData(1, at, &lead, &next, 0); }},
        {"gap", [&] { l->onLostData(l, &next, 0, &at, 1u, remoteRO, worker); }},
        {"heartbeat", [&] { l->onCommitData(l, &next, 0, &at, remoteRO, worker); }},
        {"data once alive again",
         [&] {
             match()->state = PRES_PS_SERVICE_MATCH_STATE_INACTIVE;
             remoteWriter()->activeCount = 0;
             newData(2, at, &next, &next, 0);
         }},
    };
    for (const auto &t : traffic) {
        SCOPED_TRACE(t.name);
        reader->pendingHistoricalCount = 1;
        match()->waitsForHistoricalData = 1;
        match()->historicalSn = {0, 1};
        match()->committedSn = {0, 1};
        t.feed();
        EXPECT_EQ(1u, match()->committedSn.low) << "nothing of the writer was committed";
        EXPECT_EQ(1, reader->pendingHistoricalCount);
        EXPECT_EQ(0, takeAll());
    }
    match()->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
    MIGRtpsAppAck appAck;
    memset(&appAck, 0, sizeof(appAck));
    {
        PsServiceLogCapture log;
        EXPECT_FALSE(l->onGetAppAck(l, &appAck, remoteRO, worker)) << "no acknowledgement state of its own";
    }
    EXPECT_EQ(1, REDAInlineList_getSize(&queue->appAckQueues)) << "the other writer's acknowledgement still waits";

    PRESPsService_removeRemoteWriterQueues(nullptr, nullptr, nullptr, match(), &at, worker, QEL_FALSE, QEL_TRUE);
    EXPECT_TRUE(PRESPsReader_remoteWriterQueueExists(endpoint, &injected, worker)) << "unmatching leaves it";
}

INSTANTIATE_TEST_SUITE_P(OneOrAll, PsReaderDeletedWriterQueueTest, testing::Bool());

TEST_F(PsReaderSampleListenerTest, TheRetryCommitEventLeavesKeylessReadersAndUnknownTopicQueriesAlone)
{
    open(false);
    struct {
        REDAWeakReference reader;
        unsigned char topicQuery[16];
    } data;
    memset(&data, 0, sizeof(data));
    data.reader = reader->endpointEntity.self;
    const PRESPsServiceEventListener &record = service->eventListeners[PRES_PS_SERVICE_EVENT_READER_RETRY_COMMIT];
    QELNtpTime nextTime = {0, 0}, nextSnooze = {0, 0};
    const QELNtpTime now = {130, 0};
    PsServiceLogCapture log;
    EXPECT_EQ(0, record.listener.onEvent(&record.listener, &nextTime, &nextSnooze, &now, &now, &now, &data, worker));
    EXPECT_EQ("", log.output());
    data.topicQuery[3] = 7;
    EXPECT_EQ(0, record.listener.onEvent(&record.listener, &nextTime, &nextSnooze, &now, &now, &now, &data, worker));
    EXPECT_TRUE(log.contains("TopicQuery already destroyed\n")) << log.output();
}

TEST_F(PsReaderSampleListenerTest, TheNotificationDeliversRejectedSamplesOnlyWhenAskedAndLostOnesAlways)
{
    const struct {
        QELBool deliverRejected;
        uint32_t attributes;
        int32_t rejected;
        int32_t validity;
    } cases[] = {
        {QEL_FALSE, 0u, 0, 0},
        {QEL_TRUE, 0u, 2, 1},
        {QEL_TRUE, 0x20u, 2, 1}, /* protected keys: still the kind of the samples */
    };
    open(false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.attributes + c.deliverRejected);
        reader->statuses.sampleRejected.totalCount = 0;
        reader->changes.sampleRejected = 0;
        reader->statuses.sampleLost.totalCount = 0;
        reader->changes.sampleLost = 0;
        memset(&reader->statuses.sampleRejected.lastInstanceHandle, 0,
               sizeof(reader->statuses.sampleRejected.lastInstanceHandle));
        reader->endpointEntity.security.attributes = c.attributes;
        REDAInlineList list;
        REDAInlineList_init(&list);
        PRESReaderQueueNotification *node = PRESReaderQueueNotification_assertInList(&queue->notification, &list);
        node->rejectedCount = 2;
        node->rejectedReason = 6;
        memset(node->rejectedInstance.value, 0x5A, sizeof(node->rejectedInstance.value));
        node->lostCount = 1;
        node->lostReason = 4;
        node->readStateMask = 0x2u;
        const QELNtpTime now = {1, 0};
        EXPECT_TRUE(
            PRESPsService_notifyReaderQueueChanges(service, &list, &now, &now, c.deliverRejected, QEL_FALSE, worker));
        EXPECT_EQ(nullptr, REDAInlineList_getFirst(&list));
        EXPECT_EQ(c.rejected, reader->statuses.sampleRejected.totalCount);
        EXPECT_EQ(c.rejected, reader->changes.sampleRejected);
        EXPECT_EQ(c.validity, reader->statuses.sampleRejected.lastInstanceHandle.isValid);
        EXPECT_EQ(c.rejected != 0 ? 0x5A : 0, reader->statuses.sampleRejected.lastInstanceHandle.value[0]);
        EXPECT_EQ(1, reader->statuses.sampleLost.totalCount);
        EXPECT_EQ(4, reader->statuses.sampleLost.lastReason);
        EXPECT_EQ(0x2u, reader->readConditionStateMask);
        EXPECT_EQ(0, reader->endpointEntity.dataAvailable);
    }
}

TEST_F(PsReaderSampleListenerTest, AnEmptyNotificationListReturnsAtOnce)
{
    REDAInlineList list;
    REDAInlineList_init(&list);
    const QELNtpTime now = {1, 0};
    EXPECT_TRUE(PRESPsService_notifyReaderQueueChanges(service, &list, &now, &now, QEL_TRUE, QEL_FALSE, worker));
}

} // namespace

/* A query condition follows the masks the notification reports for its index: it rises, then falls when they go. */
TEST_F(PsReaderSampleListenerTest, TheNotificationRaisesAndClearsTheQueryConditionsOfTheIndexesItReports)
{
    open(false);
    REDAExclusiveArea *area = REDADatabase_createExclusiveArea(database, 60, worker);
    PRESPsReadCondition condition = {};
    PRESCondition_initialize(&condition.condition, nullptr, 0, area);
    condition.reader = &reader->endpointEntity.head;
    condition.queryIndex = 2;
    condition.stateMask = PRESPsReader_getStateMask(2, -1, -1, -1);
    REDAInlineList_addNodeToBackEA(&reader->queryConditions, &condition.node);
    reader->queryStates[2].conditions |= condition.stateMask;
    reader->querySlotMask |= 1u << 2;
    ++reader->queryConditionCount;

    const uint32_t reported[] = {0x2u /* an unread sample matches the query */, 0x1u /* all of them were read */};
    const int32_t expected[] = {1, 0};
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        REDAInlineList list;
        REDAInlineList_init(&list);
        PRESReaderQueueNotification *node = PRESReaderQueueNotification_assertInList(&queue->notification, &list);
        node->readStateMask = reported[step];
        node->queryConditionChanges[0] = 1u << 2;
        node->queryConditionChanges[1 + 2] = reported[step];
        const QELNtpTime now = {1, 0};
        EXPECT_TRUE(PRESPsService_notifyReaderQueueChanges(service, &list, &now, &now, QEL_TRUE, QEL_FALSE, worker));
        EXPECT_EQ(reported[step], reader->queryStates[2].current);
        EXPECT_EQ(expected[step], condition.condition.triggerValue);
        EXPECT_FALSE(condition.pending);
    }

    REDAInlineList_removeNodeEA(&condition.node);
    reader->queryStates[2].conditions = 0;
    reader->querySlotMask &= ~(1u << 2);
    --reader->queryConditionCount;
    REDADatabase_releaseExclusiveArea(database, area, worker);
}
