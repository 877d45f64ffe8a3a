#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "event/PassiveGenerator.h"
#include "pres/psservice/PsGroupAccess.h"
#include "pres/psservice/PsReaderFixture.h"
#include "pres/psservice/PsReaderSampleListenerFixture.h"
#include "pres/readerqueue/VirtualWriterFixture.h"
#include "support/HeldAreas.h"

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

/* A writer whose required group is found waits for its data on the second event, which ends the wait when due. */
TEST_F(PsReaderQueueAvailabilityTest, AWriterWhoseRequiredGroupIsFoundThenWaitsForItsData)
{
    list->property.dataAvailabilityWaitingTime = {3, 0};
    PRESReaderQueueVirtualWriter *writer = virtualWriter(1);
    ASSERT_NE(nullptr, writer);
    EXPECT_TRUE(pending(PRES_PS_SERVICE_EVENT_VIRTUAL_WRITER_DATA_AVAILABILITY).empty());
    const MIGRtpsGuid physical = VirtualWriterFixture_guid(0x102u, 0x0A0B0C0Du);
    ASSERT_NE(nullptr,
              PRESReaderQueueVirtualWriter_assertPhysicalWriter(writer, nullptr, nullptr, nullptr, &physical, "Primary",
                                                                nullptr, 2, nullptr, nullptr, nullptr));
    EXPECT_TRUE(writer->endpointAvailable);
    EXPECT_FALSE(writer->dataAvailable);
    const std::vector<const QELEventGeneratorEvent *> events =
        pending(PRES_PS_SERVICE_EVENT_VIRTUAL_WRITER_DATA_AVAILABILITY);
    ASSERT_EQ(1u, events.size());
    PRESPsServiceAvailabilityEventData data;
    memcpy(&data, events[0]->storage, sizeof(data));
    EXPECT_EQ(0, memcmp(&data.owner, &reader->endpointEntity.self, sizeof(data.owner)));
    EXPECT_EQ(PRES_PS_SERVICE_AVAILABILITY_WAIT_DATA, data.waitKind);
    EXPECT_EQ(writer->dataAvailabilityWaitStart.sec + 3, events[0]->time.sec);

    writer->dataAvailabilityWaitStart = {100, 0};
    QELNtpTime next = {0, 0};
    EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_VIRTUAL_WRITER_DATA_AVAILABILITY, QELNtpTime{102, 0}, &next));
    EXPECT_EQ(103, next.sec) << "not due yet";
    EXPECT_FALSE(writer->dataAvailable);
    EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_VIRTUAL_WRITER_DATA_AVAILABILITY, QELNtpTime{103, 0}, &next));
    EXPECT_TRUE(writer->dataAvailable);
    EXPECT_EQ(nullptr, PRESReaderQueueVirtualWriterList_getFirstDataWaitingWriter(list));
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
        {{0x7FFFFFF0, 0}, {16, 0}, inf},                     /* past the last second: a time that never comes */
        {{0x7FFFFFF0, 0x80000000u}, {14, 0x80000000u}, inf}, /* ... also when the fraction carries past it */
        {{0x7FFFFFF0, 0}, {14, 0xFFFFFFFFu}, {0x7FFFFFFE, 0xFFFFFFFFu}},
    };
    for (const auto &c : cases) {
        const QELNtpTime sum = PRESPsService_addTimeI(&c.left, &c.right);
        EXPECT_EQ(c.sum.sec, sum.sec);
        EXPECT_EQ(c.sum.frac, sum.frac);
    }
}

/*
 * A subscriber under GROUP access whose shared availability list waits five seconds for a missing sample, and a
 * second subscriber with an area of its own. Its reader's data on readers runs the case's call, as application
 * code in a listener does while the availability event that delivered the data holds the subscriber's record.
 */
struct PsGroupScopeNestedCase {
    const char *name;
    bool otherSubscriber;
    bool listing; /* else the subscriber's listener is read */
};

class PsGroupScopeAvailabilityTest : public PsReaderFixture,
                                     public testing::WithParamInterface<PsGroupScopeNestedCase> {
protected:
    struct Listener {
        void *operations[PRES_PS_READER_LISTENER_DATA_ON_READERS + 1] = {};
        std::function<void()> body;
        int calls = 0;
        static void onDataOnReaders(const void *listener, PRESLocalEndpoint *, REDAWorker *)
        {
            Listener *self = (Listener *)const_cast<void *>(listener);
            ++self->calls;
            self->body();
        }
        Listener()
        {
            PRESPsReaderNotifyOperation operation = onDataOnReaders;
            memcpy(&operations[PRES_PS_READER_LISTENER_DATA_ON_READERS], &operation, sizeof(operation));
        }
    };

    void configureReader(PRESPsReaderProperty *p) override
    {
        p->qos.reliability.kind = 2; /* a reliable writer's gap may still be filled: the sample waits */
        p->qos.availability.max_data_availability_waiting_time = {5, 0};
    }
    void SetUp() override
    {
        PsReaderFixture::SetUp();
        PRESPsReaderGroup *area = (PRESPsReaderGroup *)((char *)subscriber - offsetof(PRESPsReaderGroup, groupEntity));
        area->property.presentation.access_scope = 2;
        area->listener = &listener;
        first = reader(0x104, 8, 2);
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, area->virtualWriterList);
        first->head.groupListener = &listener;
        first->head.groupListenerMask = PRES_PS_STATUS_DATA_ON_READERS;
        PRESPsReaderQueueRemoteWriterSettings s;
        memset(&s, 0, sizeof(s));
        s.remoteWriterGuid = {{0x0A0B0C0Du, 1, 1}, 0x102u};
        s.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        writer = PRESPsReaderQueue_getRemoteWriterQueue(first->enabled.queue, nullptr, nullptr, &s, QEL_FALSE);
        ASSERT_NE(nullptr, writer);
        otherArea = REDADatabase_createExclusiveArea(database, 20, worker);
        ASSERT_NE(nullptr, otherArea);
        int32_t status = 0;
        other = PRESPsService_createGroup(service, &status, 0, 0x09, nullptr, &otherListener, 0, otherArea, worker);
        ASSERT_NE(nullptr, other);
        other->state = 1;
    }
    void TearDown() override
    {
        if (other != nullptr) {
            int32_t status = 0;
            other->state = 0;
            EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, other, worker));
        }
        if (otherArea != nullptr) {
            REDADatabase_releaseExclusiveArea(database, otherArea, worker);
        }
        PsReaderFixture::TearDown();
    }
    /* The writer's sample sn, received and committed. */
    void deliver(uint32_t sn)
    {
        static unsigned char bytes[16] = {0x00, 0x01, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        COMMENDReceivedSample r;
        memset(&r, 0, sizeof(r));
        r.sample.writerSn = {0, sn};
        r.sample.flags = 0x1 | 0x4;
        r.sample.data.pointer = (char *)bytes;
        r.sample.data.length = (int32_t)sizeof(bytes);
        r.writerGuid = writer->remoteWriterGuid;
        r.vendorId = 0x0101;
        QELBool available = QEL_FALSE;
        int32_t lost = 0;
        int32_t lostReason = 0;
        int32_t rejected = 0;
        int32_t rejectedReason = 0;
        uint32_t qosMask = 0;
        uint32_t mask = 0;
        const REDASequenceNumber zero = {0, 0};
        const QELNtpTime now = {1, 0};
        ASSERT_TRUE(PRESPsReaderQueue_newData(first->enabled.queue, &available, &lost, &lostReason, &rejected,
                                              &rejectedReason, &qosMask, writer, &zero, &zero, QEL_TRUE, &r, nullptr,
                                              nullptr, 0, -1, &now, &now, &mask, nullptr, worker));
        PRESPsReaderQueueCommitResult result;
        memset(&result, 0, sizeof(result));
        const REDASequenceNumber upTo = {0, sn};
        EXPECT_FALSE(
            PRESPsReaderQueue_commitData(first->enabled.queue, &result, writer, &upTo, -1, &now, &now, &mask, nullptr))
            << "nothing readable before the wait ends";
    }
    const QELEventGeneratorEvent *pendingEvent()
    {
        const QELEventListener *wanted =
            &service->eventListeners[PRES_PS_SERVICE_EVENT_VIRTUAL_SAMPLE_AVAILABILITY].listener;
        const QELEventGeneratorEvent *found = nullptr;
        QELEventPassiveGenerator *generator = (QELEventPassiveGenerator *)facade->base.eventGenerator;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&generator->waitingList); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            const QELEventGeneratorEvent *event = (const QELEventGeneratorEvent *)node;
            if (event->listener == wanted) {
                EXPECT_EQ(nullptr, found) << "one event per waiting list";
                found = event;
            }
        }
        return found;
    }
    /* What the case's call answers about the group, against what the group holds. */
    bool visit(PRESPsGroupEntity *group, bool listing)
    {
        if (!listing) {
            const void *expected = group == subscriber ? (const void *)&listener : (const void *)&otherListener;
            return PRESPsService_getGroupListener(&service->table, &group->head, worker) == expected;
        }
        PRESPsReaderGroupIterator iterator;
        int32_t count = -1;
        if (!PRESPsReaderGroup_beginGetPsReaders(group, &iterator, &count, worker)) {
            return false;
        }
        int32_t seen = 0;
        int32_t reason = 0;
        while (PRESPsReaderGroup_getNextPsReader(group, &reason, &iterator, QEL_FALSE, -1, -1, -1, worker) != nullptr) {
            ++seen;
        }
        const bool ended = PRESPsReaderGroup_endGetPsReaders(group, &iterator, worker) != 0;
        return ended && seen == count && count == (group == subscriber ? 1 : 0);
    }
    Listener listener;
    int otherListener = 0;
    PRESPsReader *first = nullptr;
    PRESPsReaderQueueRemoteWriterQueue *writer = nullptr;
    REDAExclusiveArea *otherArea = nullptr;
    PRESPsGroupEntity *other = nullptr;
};

/*
 * The event stands on the subscriber's record with its own cursor while it hands the data to the listener: what the
 * listener asks of this or another subscriber takes the subscriber table's other cursors, so the event keeps its
 * place and hold and lets the right record go after.
 */
TEST_P(PsGroupScopeAvailabilityTest, ACallInTheListenerOfAGroupScopeEventLeavesTheEventsCursorItsHold)
{
    const PsGroupScopeNestedCase &c = GetParam();
    deliver(2); /* 1 is missing */
    const QELEventGeneratorEvent *posted = pendingEvent();
    ASSERT_NE(nullptr, posted);
    PRESPsServiceAvailabilityEventData data;
    memcpy(&data, posted->storage, sizeof(data));
    ASSERT_EQ(1, data.groupScope);
    ASSERT_EQ(0, memcmp(&data.owner, &subscriber->self, sizeof(data.owner)));

    REDACursor *event = REDACursorPerWorker_assertCursor(
        service->cursors[PRES_PS_SERVICE_TABLE_READER_GROUP][PRES_PS_SERVICE_READ_PATH_GROUP_CURSOR], worker);
    bool answered = false;
    listener.body = [&] {
        ASSERT_TRUE(REDACursor_isStarted(event));
        const void *record = event->current;
        answered = visit(c.otherSubscriber ? other : subscriber, c.listing);
        EXPECT_TRUE(REDACursor_isStarted(event)) << "the call restarted the event's cursor";
        EXPECT_NE(0u, event->flags & REDA_CURSOR_FLAG_READ_WRITE_HELD);
        EXPECT_EQ(record, event->current) << "the event's cursor left its record";
    };
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
    memcpy(storage, posted->storage, sizeof(storage));
    const QELEventListener *handler =
        &service->eventListeners[PRES_PS_SERVICE_EVENT_VIRTUAL_SAMPLE_AVAILABILITY].listener;
    QELNtpTime now = posted->time;
    now.sec += 1;
    QELNtpTime next = {0, 0};
    QELNtpTime snooze = {0, 0};
    PsServiceLogCapture log;
    EXPECT_EQ(0, handler->onEvent(handler, &next, &snooze, &now, &now, &now, storage, worker));
    EXPECT_EQ(1, listener.calls) << "the wait ended and the sample was committed";
    EXPECT_TRUE(answered);
    EXPECT_FALSE(REDACursor_isStarted(event));
    EXPECT_EQ(0, leaveHeldAreas(worker)) << "an area stayed entered";
    EXPECT_EQ("", log.output());
}

const PsGroupScopeNestedCase kPsGroupScopeNestedCases[] = {
    {"ItsSubscribersReadersListed", false, true},
    {"AnotherSubscribersReadersListed", true, true},
    {"ItsSubscribersListenerRead", false, false},
    {"AnotherSubscribersListenerRead", true, false},
};

INSTANTIATE_TEST_SUITE_P(Calls, PsGroupScopeAvailabilityTest, testing::ValuesIn(kPsGroupScopeNestedCases),
                         [](const testing::TestParamInfo<PsGroupScopeNestedCase> &info) {
                             return std::string(info.param.name);
                         });

/* A subscriber under GROUP access whose readers share the subscriber's list of remote writers. */
class PsGroupScopeWithdrawalTest : public PsReaderFixture {
protected:
    void SetUp() override
    {
        PsReaderFixture::SetUp();
        PRESPsReaderGroup *area = (PRESPsReaderGroup *)((char *)subscriber - offsetof(PRESPsReaderGroup, groupEntity));
        area->property.presentation.access_scope = 2;
        ASSERT_NE(nullptr, reader(0x104, 8, 2));
        shared = (PRESReaderQueueVirtualWriterList *)area->virtualWriterList;
        ASSERT_NE(nullptr, shared);
    }
    void removed(const MIGRtpsGuid &guid, int32_t channels, int32_t accessScope)
    {
        PRESPsServiceRemoveEventData data = {};
        data.guid = guid;
        data.entityKind = guid.objectId & 0xFFu;
        data.sequenceNumberCount = channels;
        data.accessScope = accessScope;
        const QELEventListener *listener =
            &service->eventListeners[PRES_PS_SERVICE_EVENT_REMOVE_REMOTE_ENDPOINT].listener;
        QELNtpTime time = {1, 0};
        /* The fixture's service is never enabled; the event acts only for an enabled one. */
        const int32_t enabled = service->enabled;
        service->enabled = 1;
        EXPECT_EQ(0, listener->onEvent(listener, &time, &time, &time, &time, &time, &data, worker));
        service->enabled = enabled;
    }
    PRESReaderQueueVirtualWriterList *shared = nullptr;
};

TEST_F(PsGroupScopeWithdrawalTest, ARemovedGroupScopeWriterLeavesTheSubscribersListWithEveryChannel)
{
    const MIGRtpsGuid removedWriter = {{0x0A0B0C0Du, 1, 1}, 0x102u};
    MIGRtpsGuid secondChannel = removedWriter;
    secondChannel.objectId += 256u;
    const MIGRtpsGuid otherWriter = {{0x0A0B0C0Du, 1, 1}, 0x302u};
    for (const MIGRtpsGuid &g : {removedWriter, secondChannel, otherWriter}) {
        ASSERT_TRUE(PRESReaderQueueVirtualWriterList_assertRemoteWriter(shared, &g));
    }
    /* A TOPIC-scope removal does not look at the subscribers' lists. */
    removed(otherWriter, 1, 0);
    EXPECT_TRUE(PRESReaderQueueVirtualWriterList_hasRemoteWriter(shared, &otherWriter));

    removed(removedWriter, 2, 2);
    EXPECT_FALSE(PRESReaderQueueVirtualWriterList_hasRemoteWriter(shared, &removedWriter));
    EXPECT_FALSE(PRESReaderQueueVirtualWriterList_hasRemoteWriter(shared, &secondChannel));
    EXPECT_TRUE(PRESReaderQueueVirtualWriterList_hasRemoteWriter(shared, &otherWriter));
}

} // namespace

namespace {

/*
 * A keyed reader of a GROUP-access subscriber whose queue is told by property to act below GROUP scope: the list its
 * queue made is the subscriber's all the same, and goes once, with the subscriber.
 */
class PsGroupScopeLoweredQueueTest : public PsReaderFixture {
protected:
    void configureReader(PRESPsReaderProperty *p) override
    {
        ASSERT_TRUE(PRESPropertyQosPolicy_addIntegerProperty(&p->qos.property,
                                                             "dds.data_reader.queue.effective_access_scope", 1));
    }
};

TEST_F(PsGroupScopeLoweredQueueTest, TheListItsQueueMadeGoesOnceWithTheSubscriber)
{
    PRESPsReaderGroup *area = (PRESPsReaderGroup *)((char *)subscriber - offsetof(PRESPsReaderGroup, groupEntity));
    area->property.presentation.access_scope = 2;
    PRESPsReader *first = reader(0x107, 8, 2);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, first->enabled.collator);
    PRESReaderQueueVirtualWriterList *list = PRESCstReaderCollator_getVirtualWriterList(first->enabled.collator);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(list, area->virtualWriterList);
    /* The reader goes first: the subscriber's next reader still finds the list whole. */
    PRESCstReaderCollator_delete(first->enabled.collator);
    first->enabled.collator = nullptr;
    PRESPsReader *second = reader(0x207, 8, 2);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(list, PRESCstReaderCollator_getVirtualWriterList(second->enabled.collator));
}

} // namespace
