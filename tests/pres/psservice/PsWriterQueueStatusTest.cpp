#include <gtest/gtest.h>

#include <vector>

#include "commend/SrWriterService.h"
#include "pres/psservice/PsServiceStatusDelivery.h"
#include "pres/psservice/PsWriterEventsFixture.h"
#include "pres/psservice/PsWriterListenersI.h"
#include "pres/psservice/PsWriterQueueStatus.h"

namespace {

/* What the reliable writer service was asked to change, and what a writer listener received. */
struct PsQueueCalls {
    std::vector<QELBool> fastFlags;
    std::vector<QELNtpTime> fastPeriods;
    std::vector<PRESPsReliableWriterCacheChangedStatus> delivered;
};
PsQueueCalls g_psQueueCalls;
COMMENDWriterServiceSetWriterPropertyFcn g_psQueueRealSetProperty = nullptr;

QELBool psQueueSetProperty(COMMENDWriterService *self, const REDAWeakReference *writer, const void *property,
                           REDAWorker *worker)
{
    const COMMENDSrWriterServiceWriterProperty *p = (const COMMENDSrWriterServiceWriterProperty *)property;
    g_psQueueCalls.fastFlags.push_back(p->useFastHeartbeat);
    g_psQueueCalls.fastPeriods.push_back(p->fastHeartbeatPeriod);
    return g_psQueueRealSetProperty(self, writer, property, worker);
}

void psQueueOnCacheChanged(const PRESPsWriterListener *, PRESLocalEndpoint *, const void *status, REDAWorker *)
{
    g_psQueueCalls.delivered.push_back(*(const PRESPsReliableWriterCacheChangedStatus *)status);
}

class PsWriterQueueStatusTest : public PsWriterEventsFixture {
protected:
    void SetUp() override
    {
        PsWriterEventsFixture::SetUp();
        g_psQueueCalls = PsQueueCalls();
        g_psQueueRealSetProperty = service->srw->setWriterProperty;
        service->srw->setWriterProperty = psQueueSetProperty;
        memset(&listener, 0, sizeof(listener));
        listener.onReliableWriterCacheChanged = psQueueOnCacheChanged;
    }
    void TearDown() override
    {
        if (service != nullptr && g_psQueueRealSetProperty != nullptr) {
            service->srw->setWriterProperty = g_psQueueRealSetProperty;
        }
        PsWriterEventsFixture::TearDown();
    }
    /* One change of the unacknowledged count, the writer's and its largest session's alike. */
    void change(PRESPsWriter *writer, int32_t before, int32_t after)
    {
        modify(writer, [&](PRESPsWriter *w) {
            PRESPsService_checkReliableQueueStatus(service, w, before, after, before, after, worker);
        });
    }
    std::vector<PendingEvent> events() const { return pending(PRES_PS_SERVICE_EVENT_WRITER_RELIABLE_QUEUE_STATUS); }
    /* Runs and drops every pending status event. */
    void runEvents()
    {
        std::vector<PendingEvent> all = events();
        QELEventPassiveGenerator *generator = (QELEventPassiveGenerator *)service->facade->eventGenerator;
        REDAInlineListNode *node = REDAInlineList_getFirst(&generator->waitingList);
        while (node != nullptr) {
            REDAInlineListNode *next = REDAInlineListNode_getNext(node);
            const QELEventGeneratorEvent *event = (const QELEventGeneratorEvent *)node;
            if (event->listener ==
                &service->eventListeners[PRES_PS_SERVICE_EVENT_WRITER_RELIABLE_QUEUE_STATUS].listener) {
                REDAInlineList_removeNodeEA(node);
                REDAFastBufferPool_returnBuffer(generator->eventPool, (void *)event);
            }
            node = next;
        }
        const QELNtpTime now = {1, 0};
        for (PendingEvent &e : all) {
            EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_WRITER_RELIABLE_QUEUE_STATUS, e, now));
        }
    }
    PRESPsWriterListener listener;
};

TEST_F(PsWriterQueueStatusTest, ACountBackToZeroIsOneEmptyEventAndTheRiseAloneNone)
{
    PRESPsWriter *writer = addWriter(0x1002, true);
    ASSERT_NE(nullptr, writer);
    ASSERT_EQ(10, writer->currentSendWindow);
    change(writer, 0, 1);
    EXPECT_TRUE(events().empty());
    change(writer, 1, 0);
    ASSERT_EQ(1u, events().size());
    const PRESPsReliableWriterCacheChangedStatus &status = writer->statuses.reliableWriterCacheChanged;
    EXPECT_EQ(PRES_PS_CACHE_EVENT_EMPTY, status.lastEvent);
    EXPECT_EQ(1, status.events[PRES_PS_CACHE_EVENT_EMPTY].totalCount);
    EXPECT_EQ(1, status.events[PRES_PS_CACHE_EVENT_EMPTY].totalCountChange);
    for (int32_t e :
         {PRES_PS_CACHE_EVENT_FULL, PRES_PS_CACHE_EVENT_LOW_WATERMARK, PRES_PS_CACHE_EVENT_HIGH_WATERMARK}) {
        EXPECT_EQ(0, status.events[e].totalCount) << e;
    }
    EXPECT_EQ(0, status.unacknowledgedSampleCount);
    EXPECT_EQ(1, status.unacknowledgedSampleCountPeak);
    EXPECT_EQ(0, writer->queueStatus.unacknowledgedSampleCount);
}

TEST_F(PsWriterQueueStatusTest, QueueAndWatermarkEventsByTheCountsTheyCross)
{
    /* Send window 10, watermarks 2 and 8. */
    const struct {
        const char *why;
        int32_t before, after;
        bool batching;
        int32_t flushFull, previousFlushFull;
        int32_t lastEvent;
        int32_t counts[4]; /* empty, full, low, high */
        int32_t queueLevel;
    } cases[] = {
        {"rise to the window", 9, 10, false, 0, 0, PRES_PS_CACHE_EVENT_FULL, {0, 1, 0, 0}, 0},
        {"rise to the window through the high watermark",
         7,
         10,
         false,
         0,
         0,
         PRES_PS_CACHE_EVENT_FULL,
         {0, 1, 0, 1},
         2},
        {"rise past the high watermark", 1, 9, false, 0, 0, PRES_PS_CACHE_EVENT_HIGH_WATERMARK, {0, 0, 0, 1}, 2},
        {"rise that stays below it", 3, 7, false, 0, 0, -1, {0, 0, 0, 0}, 0},
        {"empty through the low watermark", 5, 0, false, 0, 0, PRES_PS_CACHE_EVENT_EMPTY, {1, 0, 1, 0}, 1},
        {"fall onto the low watermark", 5, 2, false, 0, 0, PRES_PS_CACHE_EVENT_LOW_WATERMARK, {0, 0, 1, 0}, 1},
        {"a batch flush that first found the history full",
         3,
         4,
         true,
         1,
         0,
         PRES_PS_CACHE_EVENT_FULL,
         {0, 1, 0, 0},
         0},
        {"a second full flush", 3, 4, true, 1, 1, -1, {0, 0, 0, 0}, 0},
        {"a batching writer reaching the window", 9, 10, true, 0, 0, -1, {0, 0, 0, 0}, 0},
    };
    uint32_t objectId = 0x1002;
    for (const auto &c : cases) {
        PRESPsWriter *writer = addWriter(objectId, true);
        objectId += 0x100;
        ASSERT_NE(nullptr, writer) << c.why;
        writer->effectiveBatch.enable = c.batching ? 1 : 0;
        writer->queueStatus.flushFoundHistoryFull = c.flushFull;
        writer->queueStatus.previousFlushFoundHistoryFull = c.previousFlushFull;
        writer->statuses.reliableWriterCacheChanged.lastEvent = -1;
        const size_t before = events().size();
        change(writer, c.before, c.after);
        const PRESPsReliableWriterCacheChangedStatus &status = writer->statuses.reliableWriterCacheChanged;
        EXPECT_EQ(c.lastEvent, status.lastEvent) << c.why;
        for (int32_t e = 0; e < 4; ++e) {
            EXPECT_EQ(c.counts[e], status.events[e].totalCount) << c.why << " event " << e;
        }
        EXPECT_EQ(c.queueLevel, writer->queueStatus.queueLevel) << c.why;
        EXPECT_EQ(before + (c.lastEvent >= 0 ? 1u : 0u), events().size()) << c.why;
    }
}

TEST_F(PsWriterQueueStatusTest, EventsOfOneWriterCoalesceWhilePending)
{
    PRESPsWriter *first = addWriter(0x1002, true);
    PRESPsWriter *second = addWriter(0x2002, true);
    ASSERT_NE(nullptr, second);
    change(first, 1, 9);
    change(first, 9, 1);
    change(first, 1, 9);
    change(second, 1, 0);
    const std::vector<PendingEvent> all = events();
    ASSERT_EQ(2u, all.size());
    int firstEvents = 0;
    for (const PendingEvent &e : all) {
        PRESPsWriterQueueStatusEvent data;
        memcpy(&data, e.storage, sizeof(data));
        if (memcmp(&data.writer, &first->endpointEntity.self, sizeof(data.writer)) == 0) {
            ++firstEvents;
            EXPECT_EQ(2, data.queueLevel);
        }
    }
    EXPECT_EQ(1, firstEvents);
    EXPECT_EQ(2, first->statuses.reliableWriterCacheChanged.events[PRES_PS_CACHE_EVENT_HIGH_WATERMARK].totalCount);
}

TEST_F(PsWriterQueueStatusTest, TheHighWatermarkSwitchesToTheFastHeartbeatAndTheLowOneBack)
{
    PRESPsWriter *writer = addWriter(0x1002, true);
    ASSERT_NE(nullptr, writer);
    PsServiceLogCapture log;
    change(writer, 1, 9);
    runEvents();
    ASSERT_EQ(1u, g_psQueueCalls.fastFlags.size());
    EXPECT_TRUE(g_psQueueCalls.fastFlags[0]);
    /* An unset fast period runs at the normal period. */
    EXPECT_EQ(3, g_psQueueCalls.fastPeriods[0].sec);
    EXPECT_EQ(1, writer->queueStatus.fastHeartbeat);
    EXPECT_EQ(2, writer->queueStatus.queueLevel);
    /* Staying high changes nothing more. */
    change(writer, 7, 9);
    change(writer, 9, 10);
    runEvents();
    EXPECT_EQ(1u, g_psQueueCalls.fastFlags.size());
    change(writer, 9, 1);
    runEvents();
    ASSERT_EQ(2u, g_psQueueCalls.fastFlags.size());
    EXPECT_FALSE(g_psQueueCalls.fastFlags[1]);
    EXPECT_EQ(0, writer->queueStatus.fastHeartbeat);
    EXPECT_EQ(1, writer->queueStatus.queueLevel);
    EXPECT_FALSE(log.contains("setWriterProperty")) << log.output();
}

TEST_F(PsWriterQueueStatusTest, WithoutAListenerTheConditionIsRaisedAndTheChangesStayPending)
{
    PRESPsWriter *writer = addWriter(0x1002, true);
    ASSERT_NE(nullptr, writer);
    writer->endpointEntity.statusCondition.enabledStatuses = 0xFFFFFFFFu;
    change(writer, 1, 0);
    runEvents();
    EXPECT_NE(0u, writer->endpointEntity.statusCondition.activeStatuses & 0x8000u);
    EXPECT_EQ(1, writer->statuses.reliableWriterCacheChanged.events[PRES_PS_CACHE_EVENT_EMPTY].totalCountChange);
    EXPECT_TRUE(g_psQueueCalls.delivered.empty());

    /* A listener that asks for the status takes both changes, and they are consumed. */
    writer->head.listener = &listener;
    writer->head.listenerMask = 0x8000u;
    change(writer, 0, 1);
    change(writer, 1, 0);
    runEvents();
    ASSERT_EQ(1u, g_psQueueCalls.delivered.size());
    EXPECT_EQ(2, g_psQueueCalls.delivered[0].events[PRES_PS_CACHE_EVENT_EMPTY].totalCount);
    EXPECT_EQ(2, g_psQueueCalls.delivered[0].events[PRES_PS_CACHE_EVENT_EMPTY].totalCountChange);
    EXPECT_EQ(0, writer->statuses.reliableWriterCacheChanged.events[PRES_PS_CACHE_EVENT_EMPTY].totalCountChange);
}

TEST_F(PsWriterQueueStatusTest, AMaskWithoutItsListenerStopsTheSearchBeforeTheGroupAndTheService)
{
    PRESPsWriter *writer = addWriter(0x1002, true);
    ASSERT_NE(nullptr, writer);
    writer->head.listenerMask = 0x8000u;
    writer->head.groupListener = &listener;
    writer->head.groupListenerMask = 0x8000u;
    change(writer, 1, 0);
    runEvents();
    EXPECT_TRUE(g_psQueueCalls.delivered.empty());
    EXPECT_EQ(1, writer->statuses.reliableWriterCacheChanged.events[PRES_PS_CACHE_EVENT_EMPTY].totalCountChange);
    /* Without the writer's bit the group's listener takes it. */
    writer->head.listenerMask = 0;
    change(writer, 0, 1);
    change(writer, 1, 0);
    runEvents();
    EXPECT_EQ(1u, g_psQueueCalls.delivered.size());
}

TEST_F(PsWriterQueueStatusTest, AWriterGoneOrDisabledIsLeftAlone)
{
    PRESPsWriter *writer = addWriter(0x1002, true);
    ASSERT_NE(nullptr, writer);
    writer->head.listener = &listener;
    writer->head.listenerMask = 0x8000u;
    change(writer, 1, 9);
    writer->endpointEntity.state = 2;
    runEvents();
    EXPECT_TRUE(g_psQueueCalls.fastFlags.empty());
    EXPECT_TRUE(g_psQueueCalls.delivered.empty());
    writer->endpointEntity.state = 1;
}

} // namespace
