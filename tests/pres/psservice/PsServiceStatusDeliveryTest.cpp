#include <string>
#include <vector>

#include "pres/psservice/PsGroupAccess.h"
#include "pres/psservice/PsReaderI.h"
#include "pres/psservice/PsServiceStatusDelivery.h"
#include "pres/psservice/PsWriterFixture.h"

namespace {

/* A writer listener recording which level was called, with which operation and which status copy. */
struct PsRecordingListener {
    PRESPsWriterListener table; /* first: the service hands the table back */
    std::string name;
    static std::vector<std::string> &calls()
    {
        static std::vector<std::string> value;
        return value;
    }
    static PRESPsMatchedStatus &lastMatched()
    {
        static PRESPsMatchedStatus value;
        return value;
    }
    static void onMatched(const PRESPsWriterListener *listener, PRESLocalEndpoint *, const void *status, REDAWorker *)
    {
        calls().push_back(((const PsRecordingListener *)listener)->name + " matched");
        lastMatched() = *(const PRESPsMatchedStatus *)status;
    }
    static void onDeadline(const PRESPsWriterListener *listener, PRESLocalEndpoint *, const void *, REDAWorker *)
    {
        calls().push_back(((const PsRecordingListener *)listener)->name + " deadline");
    }
    static void onLiveliness(const PRESPsWriterListener *listener, PRESLocalEndpoint *, const void *, REDAWorker *)
    {
        calls().push_back(((const PsRecordingListener *)listener)->name + " liveliness");
    }
    explicit PsRecordingListener(const char *n) : name(n)
    {
        memset(&table, 0, sizeof(table));
        table.onPublicationMatched = onMatched;
        table.onOfferedDeadlineMissed = onDeadline;
        table.onLivelinessLost = onLiveliness;
    }
};

/* The participant's listener: a reader half the writer side never calls, then the writer half. */
struct PsServiceListenerRecord {
    void *readerPart[9];
    PsRecordingListener writer{"service"};
};
static_assert(offsetof(PsServiceListenerRecord, writer) == PRES_PS_SERVICE_LISTENER_READER_PART_SIZE,
              "the writer half follows the reader half");

struct PsPosts {
    QELEventGenerator generator;
    int count;
    uint32_t data[8];
    static QELBool post(QELEventGenerator *self, const QELNtpTime *, const QELNtpTime *, const QELEventListener *,
                        const void *storage, int32_t)
    {
        PsPosts *posts = (PsPosts *)self;
        ++posts->count;
        memcpy(posts->data, storage, sizeof(posts->data));
        return QEL_TRUE;
    }
};

class PsServiceStatusDeliveryTest : public PsWriterFixture {
protected:
    void SetUp() override
    {
        PsWriterFixture::SetUp();
        PsRecordingListener::calls().clear();
        writer = enabledWriter(0x102, true);
        ASSERT_NE(nullptr, writer);
    }
    void TearDown() override
    {
        service->serviceListener = nullptr;
        service->serviceListenerMask = 0;
        PsWriterFixture::TearDown();
    }
    void pendMatched()
    {
        PRESPsMatchedStatus &m = writer->statuses.publicationMatched;
        m.totalCount = 1;
        m.totalCountChange = 1;
        m.currentCount = 1;
        m.currentCountPeak = 1;
        m.currentCountChange = 1;
    }
    PRESPsWriter *writer = nullptr;
    PsRecordingListener endpoint{"endpoint"};
    PsRecordingListener group{"group"};
    PsServiceListenerRecord serviceRecord;
};

} // namespace

TEST_F(PsServiceStatusDeliveryTest, TheMostSpecificLevelAskingForTheStatusReceivesIt)
{
    const struct {
        const char *why;
        bool endpointSet;
        uint32_t endpointMask;
        bool groupSet;
        uint32_t groupMask;
        uint32_t serviceMask;
        const char *called; /* null: nobody */
    } cases[] = {
        {"the endpoint asks", true, 0x2000, true, 0x2000, 0x2000, "endpoint matched"},
        {"only the group asks", true, 0x200, true, 0x2000, 0x2000, "group matched"},
        {"only the service asks", true, 0, true, 0, 0x2000, "service matched"},
        {"nobody asks", true, 0, true, 0, 0, nullptr},
        {"a missing endpoint listener asks", false, 0x2000, true, 0x2000, 0x2000, nullptr},
        {"a missing group listener asks", true, 0, false, 0x2000, 0x2000, nullptr},
    };
    service->serviceListener = &serviceRecord;
    for (const auto &c : cases) {
        PsRecordingListener::calls().clear();
        pendMatched();
        writer->head.listener = c.endpointSet ? &endpoint : nullptr;
        writer->head.listenerMask = c.endpointMask;
        writer->head.groupListener = c.groupSet ? &group : nullptr;
        writer->head.groupListenerMask = c.groupMask;
        service->serviceListenerMask = c.serviceMask;
        const bool handled = PRESPsService_deliverWriterStatusI(service, writer, 0x2000, worker) != 0;
        EXPECT_EQ(c.called != nullptr, handled) << c.why;
        if (c.called != nullptr) {
            ASSERT_EQ(1u, PsRecordingListener::calls().size()) << c.why;
            EXPECT_EQ(c.called, PsRecordingListener::calls()[0]) << c.why;
            /* The listener got the changes; the record keeps none. */
            EXPECT_EQ(1, PsRecordingListener::lastMatched().totalCountChange) << c.why;
            EXPECT_EQ(1, PsRecordingListener::lastMatched().currentCountChange) << c.why;
            EXPECT_EQ(0, writer->statuses.publicationMatched.totalCountChange) << c.why;
            EXPECT_EQ(0, writer->statuses.publicationMatched.currentCountChange) << c.why;
        } else {
            EXPECT_TRUE(PsRecordingListener::calls().empty()) << c.why;
            EXPECT_EQ(1, writer->statuses.publicationMatched.totalCountChange) << c.why;
            EXPECT_EQ(1, writer->statuses.publicationMatched.currentCountChange) << c.why;
        }
        EXPECT_EQ(1, writer->statuses.publicationMatched.totalCount) << c.why;
    }
    writer->head.listener = nullptr;
    writer->head.groupListener = nullptr;
}

TEST_F(PsServiceStatusDeliveryTest, AnUnhandledStatusSetsTheConditionsTrigger)
{
    PRESStatusCondition &condition = writer->endpointEntity.statusCondition;
    ASSERT_NE(0u, condition.enabledStatuses & 0x2000u);
    writer->head.listener = nullptr;
    writer->head.listenerMask = 0x2000;
    writer->head.groupListener = &group;
    writer->head.groupListenerMask = 0x2000;
    pendMatched();
    EXPECT_FALSE(PRESPsService_deliverWriterStatusI(service, writer, 0x2000, worker));
    EXPECT_TRUE(PsRecordingListener::calls().empty());
    EXPECT_EQ(1, condition.parent.triggerValue);
    EXPECT_NE(0u, condition.activeStatuses & 0x2000u);
    writer->head.groupListener = nullptr;
}

TEST_F(PsServiceStatusDeliveryTest, OnlyDueStatusesOfTheMaskAreDeliveredInTheServicesOrder)
{
    writer->head.listener = &endpoint;
    writer->head.listenerMask = 0xFFFFFFFFu;
    pendMatched();
    writer->statuses.offeredDeadlineMissed.totalCount = 2;
    writer->statuses.livelinessLost.totalCountChange = 1;
    /* The deadline status has a count but no change: it is not due. */
    EXPECT_EQ(0x2000u | 0x100u, PRESPsService_getWriterPendingStatusesI(writer));
    EXPECT_EQ(0x2000u | 0x100u, PRESPsWriter_getStatusChange(endpointOf(writer), worker));
    PRESPsService_onNotifyPsWriter(worker, writer, service, 0x2000u | 0x200u | 0x100u);
    EXPECT_EQ((std::vector<std::string>{"endpoint liveliness", "endpoint matched"}), PsRecordingListener::calls());
    EXPECT_EQ(0u, PRESPsService_getWriterPendingStatusesI(writer));
    writer->head.listener = nullptr;
}

TEST_F(PsServiceStatusDeliveryTest, ANewListenerIsToldOfWhatIsPendingWithinItsMask)
{
    PsPosts posts = {{PsPosts::post}, 0, {}};
    QELEventGenerator *real = service->facade->eventGenerator;
    service->facade->eventGenerator = &posts.generator;
    pendMatched();
    int32_t status = 0;
    PRESService *table = &service->table;
    /* A mask that covers nothing pending posts nothing. */
    EXPECT_TRUE(table->setLocalEndpointListener(table, &status, endpointOf(writer), &endpoint, 0x200u, worker));
    EXPECT_EQ(0, posts.count);
    EXPECT_TRUE(table->setLocalEndpointListener(table, &status, endpointOf(writer), &endpoint, 0x2200u, worker));
    ASSERT_EQ(1, posts.count);
    EXPECT_EQ(0x2000u, posts.data[sizeof(REDAWeakReference) / sizeof(uint32_t)]);
    service->facade->eventGenerator = real;
    /* The service's event hands the pending status to the new listener. */
    const QELEventListener *record =
        &service->eventListeners[PRES_PS_SERVICE_EVENT_NOTIFY_WRITER_ENDPOINT_LISTENER].listener;
    ASSERT_NE(nullptr, record->onEvent);
    QELNtpTime time = {0, 0};
    EXPECT_EQ(0, record->onEvent(record, &time, &time, &time, &time, &time, posts.data, worker));
    EXPECT_EQ(std::vector<std::string>{"endpoint matched"}, PsRecordingListener::calls());
    EXPECT_TRUE(table->setLocalEndpointListener(table, &status, endpointOf(writer), nullptr, 0, worker));
}

namespace {

/* A reader listener recording calls by position: 1 requested incompatible QoS, 4 sample lost, 6, 8. */
struct PsReaderRecorder {
    void *operations[9];
    std::string name;
    static void onStatus(const void *listener, PRESLocalEndpoint *, const void *, REDAWorker *)
    {
        PsRecordingListener::calls().push_back(((const PsReaderRecorder *)listener)->name + " status");
    }
    static void onDataAvailable(const void *listener, PRESLocalEndpoint *, REDAWorker *)
    {
        PsRecordingListener::calls().push_back(((const PsReaderRecorder *)listener)->name + " data available");
    }
    static void onDataOnReaders(const void *listener, PRESLocalEndpoint *, REDAWorker *)
    {
        PsRecordingListener::calls().push_back(((const PsReaderRecorder *)listener)->name + " data on readers");
    }
    explicit PsReaderRecorder(const char *n) : name(n)
    {
        memset(operations, 0, sizeof(operations));
        PRESPsReaderStatusOperation status = onStatus;
        PRESPsReaderNotifyOperation available = onDataAvailable;
        PRESPsReaderNotifyOperation onReaders = onDataOnReaders;
        memcpy(&operations[1], &status, sizeof(status));
        memcpy(&operations[4], &status, sizeof(status));
        memcpy(&operations[6], &available, sizeof(available));
        memcpy(&operations[8], &onReaders, sizeof(onReaders));
    }
};

class PsServiceReaderStatusTest : public PsServiceStatusDeliveryTest {
protected:
    PRESPsReader *makeReader(uint32_t objectId)
    {
        int32_t status = 0;
        if (subscriber == nullptr) {
            subscriber = PRESPsService_createGroup(service, &status, 0, 0x09, nullptr, nullptr, 0, tableArea, worker);
            EXPECT_NE(nullptr, subscriber);
            groups.push_back(subscriber);
        }
        PRESPsReaderProperty r;
        defaultReaderQos(r);
        PRESPsServiceLocalEndpointArguments args = {topic->self, &r, nullptr, 0, nullptr};
        PRESLocalEndpoint *made = PRESPsService_createLocalEndpoint(
            &service->table, &status, (int32_t)objectId, &subscriber->head, nullptr, &typePlugin, &args, worker);
        EXPECT_NE(nullptr, made);
        return made == nullptr ? nullptr : (PRESPsReader *)((char *)made - offsetof(PRESPsReader, endpointEntity));
    }
    PRESPsGroupEntity *subscriber = nullptr;
    PsReaderRecorder readerListener{"reader"};
    PsReaderRecorder groupListener{"group"};
    PsReaderRecorder serviceListener{"service"};
};

} // namespace

TEST_F(PsServiceReaderStatusTest, AMissingGroupListenerSilencesIncompatibleQosEvenForAnAskingReader)
{
    PRESPsReader *reader = makeReader(0x107);
    ASSERT_NE(nullptr, reader);
    reader->head.listener = &readerListener;
    reader->head.listenerMask = 0x40;
    reader->head.groupListener = nullptr;
    reader->head.groupListenerMask = 0x40;
    reader->statuses.requestedIncompatibleQos.totalCountChange = 1;
    EXPECT_FALSE(PRESPsService_deliverReaderStatusI(service, reader, 0x40, worker));
    EXPECT_TRUE(PsRecordingListener::calls().empty());
    EXPECT_EQ(1, reader->statuses.requestedIncompatibleQos.totalCountChange);
    /* Any other status asked for by the reader reaches it, whatever the missing group listener asks. */
    reader->head.listenerMask = 0x2;
    reader->head.groupListenerMask = 0x42;
    reader->statuses.sampleLost.totalCountChange = 1;
    EXPECT_TRUE(PRESPsService_deliverReaderStatusI(service, reader, 0x2, worker));
    EXPECT_EQ(std::vector<std::string>{"reader status"}, PsRecordingListener::calls());
    reader->head.listener = nullptr;
}

TEST_F(PsServiceReaderStatusTest, AStatelessReaderNeverReachesTheServiceListener)
{
    PRESPsReader *reader = makeReader(0x13C);
    ASSERT_NE(nullptr, reader);
    service->serviceListener = &serviceListener;
    service->serviceListenerMask = 0x2;
    reader->statuses.sampleLost.totalCountChange = 1;
    EXPECT_FALSE(PRESPsService_deliverReaderStatusI(service, reader, 0x2, worker));
    EXPECT_TRUE(PsRecordingListener::calls().empty());
    EXPECT_EQ(0x2u, PRESPsService_getReaderPendingStatusesI(reader) & 0x2u);
}

TEST_F(PsServiceReaderStatusTest, DataOnReadersLeavesTheReadersDataAvailableForLater)
{
    PRESPsReader *reader = makeReader(0x107);
    ASSERT_NE(nullptr, reader);
    reader->head.listener = &readerListener;
    reader->head.listenerMask = 0x80;
    reader->head.groupListener = &groupListener;
    reader->head.groupListenerMask = 0x4;
    reader->endpointEntity.dataAvailable = 1;
    subscriber->dataOnReaders = 1;
    EXPECT_TRUE(PRESPsService_deliverDataAvailableI(service, reader, worker));
    EXPECT_EQ(std::vector<std::string>{"group data on readers"}, PsRecordingListener::calls());
    EXPECT_EQ(1, reader->endpointEntity.dataAvailable);
    EXPECT_EQ(0, subscriber->dataOnReaders);
    /* Without data on readers asked for, the reader's own listener takes it and both flags clear. */
    reader->head.groupListenerMask = 0;
    PsRecordingListener::calls().clear();
    EXPECT_TRUE(PRESPsService_deliverDataAvailableI(service, reader, worker));
    EXPECT_EQ(std::vector<std::string>{"reader data available"}, PsRecordingListener::calls());
    EXPECT_EQ(0, reader->endpointEntity.dataAvailable);
    EXPECT_EQ(0, subscriber->dataOnReaders);
    /* Nobody listening: both flags stay set and the conditions trigger. */
    reader->head.listener = nullptr;
    reader->head.listenerMask = 0;
    reader->endpointEntity.dataAvailable = 1;
    EXPECT_FALSE(PRESPsService_deliverDataAvailableI(service, reader, worker));
    EXPECT_EQ(1, reader->endpointEntity.dataAvailable);
    EXPECT_EQ(1, subscriber->dataOnReaders);
    EXPECT_EQ(1, reader->endpointEntity.statusCondition.parent.triggerValue);
    reader->head.groupListener = nullptr;
}

/*
 * Data on readers taken by the subscriber's or the participant's listener leaves the reader's data pending, unless
 * the listener read it: the reader's condition is then triggered by that data, as it is when nobody listens, and
 * the subscriber's only woken. A listener that took the data leaves both conditions untriggered.
 */
TEST_F(PsServiceReaderStatusTest, DataOnReadersTakenLeavesTheReadersConditionTriggeredByTheDataLeft)
{
    PRESPsReader *reader = makeReader(0x107);
    ASSERT_NE(nullptr, reader);
    subscriber->state = 1;
    reader->endpointEntity.state = 1;
    static PRESPsReader *s_reader = nullptr;
    s_reader = reader;
    /* A data-on-readers listener reading what arrived, as an application's reads the readers' data. */
    struct ReadingListener {
        void *operations[PRES_PS_READER_LISTENER_DATA_ON_READERS + 1] = {};
        static void onDataOnReaders(const void *, PRESLocalEndpoint *, REDAWorker *worker)
        {
            PsRecordingListener::calls().push_back("reading data on readers");
            const uint32_t none[1] = {0};
            PRESPsReader_afterReadI(s_reader, 0, none, worker);
        }
    } reading;
    reading.operations[PRES_PS_READER_LISTENER_DATA_ON_READERS] = (void *)ReadingListener::onDataOnReaders;
    const struct {
        const char *name;
        const void *group;
        const void *service;
        std::string call;
        bool readerLeftPending;
    } cases[] = {
        {"SubscriberListens", &groupListener, nullptr, "group data on readers", true},
        {"ParticipantListens", nullptr, &serviceListener, "service data on readers", true},
        {"SubscriberReadsInItsListener", &reading, nullptr, "reading data on readers", false},
    };
    PRESStatusCondition *readerCondition = &reader->endpointEntity.statusCondition;
    PRESStatusCondition *subscriberCondition = &subscriber->statusCondition;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PsRecordingListener::calls().clear();
        reader->head.groupListener = c.group;
        reader->head.groupListenerMask = c.group != nullptr ? PRES_PS_STATUS_DATA_ON_READERS : 0;
        service->serviceListener = c.service;
        service->serviceListenerMask = c.service != nullptr ? PRES_PS_STATUS_DATA_ON_READERS : 0;
        reader->endpointEntity.dataAvailable = 1;
        subscriber->dataOnReaders = 1;
        EXPECT_TRUE(PRESPsService_deliverDataAvailableI(service, reader, worker));
        EXPECT_EQ(std::vector<std::string>{c.call}, PsRecordingListener::calls());
        EXPECT_EQ(c.readerLeftPending ? 1 : 0, reader->endpointEntity.dataAvailable);
        EXPECT_EQ(c.readerLeftPending ? PRES_PS_STATUS_DATA_AVAILABLE : 0u,
                  readerCondition->activeStatuses & PRES_PS_STATUS_DATA_AVAILABLE);
        EXPECT_EQ(c.readerLeftPending ? 1 : 0, readerCondition->parent.triggerValue);
        EXPECT_EQ(0, subscriber->dataOnReaders);
        EXPECT_EQ(0u, subscriberCondition->activeStatuses & PRES_PS_STATUS_DATA_ON_READERS);
        EXPECT_EQ(0, subscriberCondition->parent.triggerValue);
        /* A read takes it off the reader's condition. */
        const uint32_t none[1] = {0};
        PRESPsReader_afterReadI(reader, 0, none, worker);
        EXPECT_EQ(0, readerCondition->parent.triggerValue);
    }
    reader->head.groupListener = nullptr;
    reader->head.groupListenerMask = 0;
    service->serviceListener = nullptr;
    service->serviceListenerMask = 0;
    subscriber->state = 0;
    reader->endpointEntity.state = 0;
}

/*
 * A subscriber that does not ask for data on readers leaves it to the participant's listener, which then takes
 * precedence over the reader's own data available; without that listener nobody is told.
 */
TEST_F(PsServiceReaderStatusTest, DataOnReadersFallsToTheParticipantsListener)
{
    PRESPsReader *reader = makeReader(0x107);
    ASSERT_NE(nullptr, reader);
    reader->head.listener = &readerListener;
    reader->head.listenerMask = PRES_PS_STATUS_DATA_AVAILABLE;
    reader->head.groupListener = &groupListener;
    reader->head.groupListenerMask = 0;
    service->serviceListenerMask = PRES_PS_STATUS_DATA_ON_READERS;
    const struct {
        const char *name;
        bool serviceListenerSet;
        std::vector<std::string> calls;
        bool handled;
    } cases[] = {
        {"ParticipantListens", true, {"service data on readers"}, true},
        {"ParticipantAsksWithoutListener", false, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PsRecordingListener::calls().clear();
        service->serviceListener = c.serviceListenerSet ? &serviceListener : nullptr;
        reader->endpointEntity.dataAvailable = 1;
        subscriber->dataOnReaders = 1;
        EXPECT_EQ(c.handled, PRESPsService_deliverDataAvailableI(service, reader, worker) != QEL_FALSE);
        EXPECT_EQ(c.calls, PsRecordingListener::calls());
        EXPECT_EQ(1, reader->endpointEntity.dataAvailable) << "left for the reader's read";
        EXPECT_EQ(c.handled ? 0 : 1, subscriber->dataOnReaders);
    }
    service->serviceListener = nullptr;
    service->serviceListenerMask = 0;
    reader->head.listener = nullptr;
    reader->head.groupListener = nullptr;
}

TEST_F(PsServiceStatusDeliveryTest, ANewParticipantListenerHearsWhatEveryEndpointHasPending)
{
    service->serviceListener = &serviceRecord;
    service->serviceListenerMask = 0x2000;
    pendMatched();
    const QELEventListener *record =
        &service->eventListeners[PRES_PS_SERVICE_EVENT_NOTIFY_PARTICIPANT_LISTENER].listener;
    ASSERT_NE(nullptr, record->onEvent);
    uint32_t storage[8] = {0, 0, 0, 0x2000, 0, 0, 0, 0};
    QELNtpTime time = {0, 0};
    EXPECT_EQ(0, record->onEvent(record, &time, &time, &time, &time, &time, storage, worker));
    EXPECT_EQ(std::vector<std::string>{"service matched"}, PsRecordingListener::calls());
    EXPECT_EQ(0, writer->statuses.publicationMatched.totalCountChange);
}

TEST_F(PsServiceReaderStatusTest, NotifyingASubscribersReadersCallsTheOnesWithData)
{
    PRESPsReader *withData = makeReader(0x107);
    PRESPsReader *without = makeReader(0x207);
    ASSERT_TRUE(withData != nullptr && without != nullptr);
    subscriber->state = 1;
    for (PRESPsReader *reader : {withData, without}) {
        reader->endpointEntity.state = 1;
        reader->head.listener = &readerListener;
        reader->head.listenerMask = 0x80;
    }
    withData->endpointEntity.dataAvailable = 1;
    subscriber->dataOnReaders = 1;
    EXPECT_TRUE(PRESPsService_notifyPsReaders(service, &subscriber->self, worker));
    EXPECT_EQ(std::vector<std::string>{"reader data available"}, PsRecordingListener::calls());
    EXPECT_EQ(0, withData->endpointEntity.dataAvailable);
    EXPECT_EQ(0, subscriber->dataOnReaders);
    /* A subscriber that is not enabled is passed over without failing. */
    subscriber->state = 0;
    EXPECT_TRUE(PRESPsService_notifyPsReaders(service, &subscriber->self, worker));
    for (PRESPsReader *reader : {withData, without}) {
        reader->endpointEntity.state = 0;
        reader->head.listener = nullptr;
    }
}

/*
 * Notifying a subscriber's readers takes the data-available status off the condition of each reader whose listener
 * it called, and data on readers off the subscriber's once that flag is gone; a reader nobody listens to keeps its
 * data pending, and its condition (and the subscriber's, while nobody took data on readers) stays triggered for the
 * wait set that watches it.
 */
TEST_F(PsServiceReaderStatusTest, NotifyingReadersLeavesTheConditionsOfDataNobodyTookTriggered)
{
    PRESPsReader *listened = makeReader(0x107);
    PRESPsReader *silent = makeReader(0x207);
    ASSERT_TRUE(listened != nullptr && silent != nullptr);
    subscriber->state = 1;
    listened->head.listener = &readerListener;
    listened->head.listenerMask = PRES_PS_STATUS_DATA_AVAILABLE;
    const struct {
        const char *name;
        bool listenedHasData;
        std::vector<std::string> calls;
        bool subscriberStillPending;
    } cases[] = {
        {"OneOfTwoReadersIsCalled", true, {"reader data available"}, false},
        {"NobodyIsCalled", false, {}, true},
    };
    PRESStatusCondition *silentCondition = &silent->endpointEntity.statusCondition;
    PRESStatusCondition *listenedCondition = &listened->endpointEntity.statusCondition;
    PRESStatusCondition *subscriberCondition = &subscriber->statusCondition;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PsRecordingListener::calls().clear();
        for (PRESPsReader *reader : {listened, silent}) {
            reader->endpointEntity.state = 1;
        }
        /* Data nobody took on arrival, as a reader whose listener came later or took nothing would hold it. */
        listened->endpointEntity.dataAvailable = c.listenedHasData ? 1 : 0;
        silent->endpointEntity.dataAvailable = 1;
        subscriber->dataOnReaders = 1;
        if (c.listenedHasData) {
            PRESStatusCondition_raise_statuses(listenedCondition, PRES_PS_STATUS_DATA_AVAILABLE, QEL_FALSE, worker);
        }
        PRESStatusCondition_raise_statuses(silentCondition, PRES_PS_STATUS_DATA_AVAILABLE, QEL_FALSE, worker);
        PRESStatusCondition_raise_statuses(subscriberCondition, PRES_PS_STATUS_DATA_ON_READERS, QEL_FALSE, worker);

        EXPECT_TRUE(PRESPsService_notifyPsReaders(service, &subscriber->self, worker));
        EXPECT_EQ(c.calls, PsRecordingListener::calls());
        EXPECT_EQ(0, listened->endpointEntity.dataAvailable);
        EXPECT_EQ(0u, listenedCondition->activeStatuses & PRES_PS_STATUS_DATA_AVAILABLE);
        EXPECT_EQ(0, listenedCondition->parent.triggerValue);
        EXPECT_EQ(1, silent->endpointEntity.dataAvailable) << "still to be read";
        EXPECT_EQ(PRES_PS_STATUS_DATA_AVAILABLE, silentCondition->activeStatuses & PRES_PS_STATUS_DATA_AVAILABLE);
        EXPECT_EQ(1, silentCondition->parent.triggerValue);
        EXPECT_EQ(c.subscriberStillPending ? 1 : 0, subscriber->dataOnReaders);
        EXPECT_EQ(c.subscriberStillPending ? PRES_PS_STATUS_DATA_ON_READERS : 0u,
                  subscriberCondition->activeStatuses & PRES_PS_STATUS_DATA_ON_READERS);
        EXPECT_EQ(c.subscriberStillPending ? 1 : 0, subscriberCondition->parent.triggerValue);
        /* The next case starts from nothing raised. */
        PRESStatusCondition_reset_statuses(silentCondition, PRES_PS_STATUS_DATA_AVAILABLE, worker);
        PRESStatusCondition_reset_statuses(subscriberCondition, PRES_PS_STATUS_DATA_ON_READERS, worker);
    }
    subscriber->state = 0;
    for (PRESPsReader *reader : {listened, silent}) {
        reader->endpointEntity.state = 0;
        reader->head.listener = nullptr;
    }
}

TEST_F(PsServiceStatusDeliveryTest, ANewPublisherListenerHearsWhatItsWritersHavePending)
{
    writer->head.groupListener = &group;
    writer->head.groupListenerMask = 0x2000;
    pendMatched();
    uint32_t storage[8] = {};
    memcpy(storage, &publisher->self, sizeof(REDAWeakReference));
    storage[sizeof(REDAWeakReference) / sizeof(uint32_t)] = 0x2000;
    PRESPsServiceEventListener record;
    memset(&record, 0, sizeof(record));
    record.service = service;
    QELNtpTime time = {0, 0};
    EXPECT_EQ(0, PRESPsService_onNotifyPsWriterGroupListener(&record.listener, &time, &time, &time, &time, &time,
                                                             storage, worker));
    EXPECT_EQ(std::vector<std::string>{"group matched"}, PsRecordingListener::calls());
    writer->head.groupListener = nullptr;
}

namespace {

/* A reader listener whose data available lists the reader's subscriber, as application code in a listener may. */
struct PsListingReaderListener {
    void *operations[PRES_PS_READER_LISTENER_DATA_AVAILABLE + 1] = {};
    std::vector<int32_t> counts; /* each listing's reader count, -1 for a failed one */
    static void onDataAvailable(const void *listener, PRESLocalEndpoint *endpoint, REDAWorker *worker)
    {
        PsListingReaderListener *self = (PsListingReaderListener *)const_cast<void *>(listener);
        PRESPsGroupEntity *subscriber = ((PRESPsEndpointEntity *)endpoint)->group;
        PRESPsReaderGroupIterator iterator;
        int32_t count = -1;
        if (!PRESPsReaderGroup_beginGetPsReaders(subscriber, &iterator, &count, worker)) {
            self->counts.push_back(-1);
            return;
        }
        self->counts.push_back(PRESPsReaderGroup_endGetPsReaders(subscriber, &iterator, worker) ? count : -1);
    }
    PsListingReaderListener()
    {
        PRESPsReaderNotifyOperation available = onDataAvailable;
        memcpy(&operations[PRES_PS_READER_LISTENER_DATA_AVAILABLE], &available, sizeof(available));
    }
};

} // namespace

/*
 * The events that tell a new subscriber or participant listener what is pending call it while they stand on the
 * subscriber's record: they give up its owner mark first, so the listener can reach its subscriber.
 */
TEST_F(PsServiceReaderStatusTest, AListenerToldOfPendingDataCanListItsSubscriber)
{
    PRESPsReader *reader = makeReader(0x107);
    ASSERT_NE(nullptr, reader);
    subscriber->state = 1;
    reader->endpointEntity.state = 1;
    PsListingReaderListener listing;
    reader->head.listener = &listing;
    reader->head.listenerMask = PRES_PS_STATUS_DATA_AVAILABLE;
    const struct {
        const char *event;
        decltype(&PRESPsService_onNotifyPsReaderGroupListener) handler;
        bool group;
    } cases[] = {
        {"new subscriber listener", PRESPsService_onNotifyPsReaderGroupListener, true},
        {"new participant listener", PRESPsService_onNotifyPsParticipantListener, false},
    };
    PRESPsServiceEventListener record;
    memset(&record, 0, sizeof(record));
    record.service = service;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.event);
        listing.counts.clear();
        reader->endpointEntity.dataAvailable = 1;
        uint32_t storage[8] = {};
        if (c.group) {
            memcpy(storage, &subscriber->self, sizeof(REDAWeakReference));
            storage[sizeof(REDAWeakReference) / sizeof(uint32_t)] = PRES_PS_STATUS_DATA_AVAILABLE;
        } else {
            storage[3] = PRES_PS_STATUS_DATA_AVAILABLE;
        }
        QELNtpTime time = {0, 0};
        PsServiceLogCapture log;
        EXPECT_EQ(0, c.handler(&record.listener, &time, &time, &time, &time, &time, storage, worker));
        EXPECT_EQ(std::vector<int32_t>{1}, listing.counts);
        EXPECT_EQ(0, reader->endpointEntity.dataAvailable);
        EXPECT_EQ("", log.output());
        EXPECT_EQ(0, REDAInlineList_getSize(&worker->heldAreas)) << "an area stayed entered";
    }
    reader->head.listener = nullptr;
    reader->endpointEntity.state = 0;
}

namespace {

/* A new reader listener hears what its reader has pending within its mask, by the service's event, and only then. */
TEST_F(PsServiceReaderStatusTest, ANewReaderListenerIsToldOfWhatIsPendingWithinItsMask)
{
    PRESPsReader *reader = makeReader(0x107);
    ASSERT_NE(nullptr, reader);
    subscriber->state = 1;
    reader->endpointEntity.state = 1;
    reader->statuses.sampleLost.totalCount = 1;
    reader->statuses.sampleLost.totalCountChange = 1;
    PsPosts posts = {{PsPosts::post}, 0, {}};
    QELEventGenerator *real = service->facade->eventGenerator;
    service->facade->eventGenerator = &posts.generator;
    int32_t status = 0;
    PRESService *table = &service->table;
    PRESLocalEndpoint *endpoint = &reader->endpointEntity.head;
    EXPECT_TRUE(table->setLocalEndpointListener(table, &status, endpoint, &readerListener, 0x80u, worker));
    EXPECT_EQ(0, posts.count) << "no data is pending";
    EXPECT_TRUE(table->setLocalEndpointListener(table, &status, endpoint, &readerListener, 0x82u, worker));
    ASSERT_EQ(1, posts.count);
    EXPECT_EQ(0x2u, posts.data[sizeof(REDAWeakReference) / sizeof(uint32_t)]);
    service->facade->eventGenerator = real;

    const QELEventListener *record =
        &service->eventListeners[PRES_PS_SERVICE_EVENT_NOTIFY_READER_ENDPOINT_LISTENER].listener;
    ASSERT_NE(nullptr, record->onEvent);
    QELNtpTime time = {0, 0};
    PsServiceLogCapture log;
    EXPECT_EQ(0, record->onEvent(record, &time, &time, &time, &time, &time, posts.data, worker));
    EXPECT_EQ(std::vector<std::string>{"reader status"}, PsRecordingListener::calls());
    EXPECT_EQ(0, reader->statuses.sampleLost.totalCountChange);
    EXPECT_EQ("", log.output());
    EXPECT_EQ(0, REDAInlineList_getSize(&worker->heldAreas)) << "an area stayed entered";

    /* A reader that is no longer enabled when the event comes hears nothing. */
    PsRecordingListener::calls().clear();
    reader->statuses.sampleLost.totalCountChange = 1;
    reader->endpointEntity.state = 0;
    EXPECT_EQ(0, record->onEvent(record, &time, &time, &time, &time, &time, posts.data, worker));
    EXPECT_TRUE(PsRecordingListener::calls().empty());
    EXPECT_EQ(1, reader->statuses.sampleLost.totalCountChange);
    EXPECT_TRUE(table->setLocalEndpointListener(table, &status, endpoint, nullptr, 0, worker));
}

} // namespace
