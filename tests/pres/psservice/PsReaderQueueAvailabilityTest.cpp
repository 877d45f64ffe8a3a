#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event/PassiveGenerator.h"
#include "pres/psservice/PsReaderSampleListenerFixture.h"
#include "pres/readerqueue/VirtualWriterFixture.h"

namespace {

/*
 * The reader's queue keyed to a virtual writer list that requires endpoint group "Primary" within 5 s and whose
 * listener is the service's, with the reader's listener data.
 */
class PsReaderQueueAvailabilityTest : public PsReaderSampleListenerTest {
protected:
    void SetUp() override
    {
        PsReaderSampleListenerTest::SetUp();
        open(false);
        PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
        property.endpointAvailabilityWaitingTime = {5, 0};
        property.requiredEndpointGroups = groups.sequence;
        const PRESReaderQueueListenerData data = {0, service, &reader->endpointEntity.self, 0,
                                                  &reader->endpointEntity.self};
        memcpy(context, &data, sizeof(data));
        list = PRESReaderQueueVirtualWriterList_new(&property, &PRESPsService_g_readerQueueListener, context);
        ASSERT_NE(nullptr, list);
        MIGRtpsGuid readerGuid = VirtualWriterFixture_guid(kReaderId, 0xAAu);
        virtualReader = PRESReaderQueueVirtualWriterList_assertVirtualReader(list, &readerGuid, nullptr, nullptr);
        ASSERT_NE(nullptr, virtualReader);
        queue->virtualWriterList = list;
    }
    void TearDown() override
    {
        if (queue != nullptr) {
            queue->virtualWriterList = nullptr;
        }
        PRESReaderQueueVirtualWriterList_delete(list);
        PsReaderSampleListenerTest::TearDown();
    }
    PRESReaderQueueVirtualWriter *virtualWriter(uint32_t id)
    {
        MIGRtpsGuid guid = VirtualWriterFixture_guid(id);
        return PRESReaderQueueVirtualWriterList_assertVirtualWriter(list, virtualReader, nullptr, &guid, QEL_FALSE);
    }
    std::vector<const QELEventGeneratorEvent *> pending(int32_t record)
    {
        std::vector<const QELEventGeneratorEvent *> events;
        QELEventPassiveGenerator *generator = (QELEventPassiveGenerator *)facade->base.eventGenerator;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&generator->waitingList); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            const QELEventGeneratorEvent *event = (const QELEventGeneratorEvent *)node;
            if (event->listener == &service->eventListeners[record].listener) {
                events.push_back(event);
            }
        }
        return events;
    }
    int32_t fire(int32_t record, const QELNtpTime &now, QELNtpTime *nextTime)
    {
        const std::vector<const QELEventGeneratorEvent *> events = pending(record);
        EXPECT_EQ(1u, events.size());
        if (events.empty()) {
            return -1;
        }
        unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
        memcpy(storage, events[0]->storage, sizeof(storage));
        QELNtpTime nextSnooze = {9, 9};
        const QELEventListener *listener = &service->eventListeners[record].listener;
        const int32_t again = listener->onEvent(listener, nextTime, &nextSnooze, &now, &now, &now, storage, worker);
        if (again) {
            EXPECT_EQ(0, nextSnooze.sec);
            EXPECT_EQ(0u, nextSnooze.frac);
        }
        return again;
    }

    VirtualWriterGroups groups{{"Primary", 1}};
    void *context[PRES_READER_QUEUE_LISTENER_CONTEXT_WORDS] = {};
    PRESReaderQueueVirtualWriterList *list = nullptr;
    PRESReaderQueueVirtualReader *virtualReader = nullptr;
};

TEST_F(PsReaderQueueAvailabilityTest, WritersWaitingForEndpointsShareOneEventThatServesThemInTurn)
{
    PRESReaderQueueVirtualWriter *first = virtualWriter(1);
    PRESReaderQueueVirtualWriter *second = virtualWriter(2);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    const std::vector<const QELEventGeneratorEvent *> events = pending(PRES_PS_SERVICE_EVENT_ENDPOINT_AVAILABILITY);
    ASSERT_EQ(1u, events.size());
    PRESPsServiceAvailabilityEventData data;
    memcpy(&data, events[0]->storage, sizeof(data));
    EXPECT_EQ(0, memcmp(&data.owner, &reader->endpointEntity.self, sizeof(data.owner)));
    EXPECT_EQ(PRES_PS_SERVICE_AVAILABILITY_WAIT_ENDPOINT, data.waitKind);
    /* Posted at its start plus the waiting time. */
    EXPECT_EQ(first->endpointAvailabilityWaitStart.sec + 5, events[0]->time.sec);

    first->endpointAvailabilityWaitStart = {100, 0};
    second->endpointAvailabilityWaitStart = {101, 0x80000000u};
    QELNtpTime next = {0, 0};
    EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_ENDPOINT_AVAILABILITY, QELNtpTime{104, 0}, &next));
    EXPECT_EQ(105, next.sec); /* not due yet: the same writer's deadline again */
    EXPECT_FALSE(first->endpointAvailable);

    EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_ENDPOINT_AVAILABILITY, QELNtpTime{105, 0}, &next));
    EXPECT_TRUE(first->endpointAvailable);
    EXPECT_TRUE(first->dataAvailable); /* an expired endpoint wait ends the data wait too */
    EXPECT_EQ(second, PRESReaderQueueVirtualWriterList_getFirstEndpointWaitingWriter(list));
    EXPECT_EQ(106, next.sec);
    EXPECT_EQ(0x80000000u, next.frac);

    EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_ENDPOINT_AVAILABILITY, QELNtpTime{200, 0}, &next));
    EXPECT_TRUE(second->endpointAvailable);
    EXPECT_EQ(nullptr, PRESReaderQueueVirtualWriterList_getFirstEndpointWaitingWriter(list));
}

TEST_F(PsReaderQueueAvailabilityTest, AReaderDestroyedWhileItsEventIsPendingEndsTheEvent)
{
    ASSERT_NE(nullptr, virtualWriter(1));
    reader->endpointEntity.state = 2;
    PsServiceLogCapture log;
    QELNtpTime next = {0, 0};
    EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_ENDPOINT_AVAILABILITY, QELNtpTime{1000, 0}, &next));
    EXPECT_TRUE(log.contains("pres psReader already destroyed\n")) << log.output();
    reader->endpointEntity.state = 1;
}

TEST_F(PsReaderQueueAvailabilityTest, AQueueWithoutAVirtualWriterListEndsTheEvent)
{
    ASSERT_NE(nullptr, virtualWriter(1));
    queue->virtualWriterList = nullptr;
    PsServiceLogCapture log;
    QELNtpTime next = {0, 0};
    EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_ENDPOINT_AVAILABILITY, QELNtpTime{1000, 0}, &next));
    EXPECT_TRUE(log.contains("virtual writer queue already destroyed\n")) << log.output();
    queue->virtualWriterList = list;
}

TEST(PsServiceTimeSum, InfinityAbsorbsAndFractionsCarry)
{
    const QELNtpTime inf = QEL_NTP_TIME_INFINITE_INITIALIZER;
    const struct {
        QELNtpTime left;
        QELNtpTime right;
        QELNtpTime sum;
    } cases[] = {
        {{1, 0x80000000u}, {2, 0x80000000u}, {4, 0}},
        {{1, 5}, {0, 7}, {1, 12}},
        {inf, {1, 0}, inf},
        {{1, 0}, {QEL_NTP_TIME_SEC_MAX, 0}, inf},
    };
    for (const auto &c : cases) {
        const QELNtpTime sum = PRESPsService_addTimeI(&c.left, &c.right);
        EXPECT_EQ(c.sum.sec, sum.sec);
        EXPECT_EQ(c.sum.frac, sum.frac);
    }
}

} // namespace
