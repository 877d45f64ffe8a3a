#include "commend/AnonWriterService.h"
#include "commend/SrWriterService.h"
#include "netio/LocatorList.h"
#include "pres/psservice/PsServiceEndpointChangeI.h"
#include "pres/psservice/PsServiceEndpointEnableFixture.h"
#include "pres/psservice/PsWriterListeners.h"

namespace {

/* What a change told the layers above: configuration-listener calls and posted events by listener record. */
struct PsChangeSeen {
    int changed = 0;
    const PRESPsServiceEndpointAnnouncement *lastAnnouncement = nullptr;
    int64_t announcedEpoch = -1;
    char announcedTopic[PRES_PS_SERVICE_ANNOUNCED_NAME_SIZE] = {};
    std::vector<const QELEventListener *> posted;
    std::vector<int32_t> postedValues;
};
PsChangeSeen g_psChangeSeen;

void psChangeOnChanged(const PRESPsServiceLocalEndpointConfigListener *, const MIGRtpsGuid *, const void *property,
                       REDAWorker *)
{
    ++g_psChangeSeen.changed;
    const PRESPsServiceEndpointAnnouncement *announcement = (const PRESPsServiceEndpointAnnouncement *)property;
    g_psChangeSeen.announcedEpoch = announcement->propertyChangeEpoch;
    memcpy(g_psChangeSeen.announcedTopic, announcement->topicName, sizeof(g_psChangeSeen.announcedTopic));
}
const PRESPsServiceLocalEndpointConfigListener kPsChangeListener = {nullptr, psChangeOnChanged, nullptr};

QELBool psChangePost(QELEventGenerator *, const QELNtpTime *, const QELNtpTime *, const QELEventListener *listener,
                     const void *storage, int32_t)
{
    g_psChangeSeen.posted.push_back(listener);
    /* Both events carry the endpoint's own reference first; the reliable-queue event its value after it. */
    struct {
        REDAWeakReference endpoint;
        int32_t value;
    } data;
    memcpy(&data, storage, sizeof(data));
    g_psChangeSeen.postedValues.push_back(data.value);
    return QEL_TRUE;
}

int32_t psChangeOnEvent(const QELEventListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                        const QELNtpTime *, void *, REDAWorker *)
{
    return 0;
}

/* The protocol services a change reached, in order, and the reliable writer's heartbeat period it was given. */
std::vector<std::string> g_psChangeProtocols;
QELNtpTime g_psChangeHeartbeat = {};
QELBool psChangeSrw(COMMENDWriterService *, const REDAWeakReference *, const void *property, REDAWorker *)
{
    g_psChangeProtocols.push_back("srw");
    g_psChangeHeartbeat = ((const COMMENDSrWriterServiceWriterProperty *)property)->heartbeatPeriod;
    return QEL_TRUE;
}
QELBool psChangeBew(COMMENDWriterService *, const REDAWeakReference *, const void *, REDAWorker *)
{
    g_psChangeProtocols.push_back("bew");
    return QEL_TRUE;
}
QELBool psChangeSrr(COMMENDReaderService *, uint32_t, const void *, REDAWorker *)
{
    g_psChangeProtocols.push_back("srr");
    return QEL_TRUE;
}
QELBool psChangeBer(COMMENDReaderService *, uint32_t, const void *, REDAWorker *)
{
    g_psChangeProtocols.push_back("ber");
    return QEL_TRUE;
}

class PsServiceEndpointSetPropertyTest : public PsServiceEndpointEnableTest {
protected:
    void SetUp() override
    {
        PsServiceEndpointEnableTest::SetUp();
        g_psChangeSeen = PsChangeSeen();
        recording.postEvent = psChangePost;
        original = service->facade->eventGenerator;
        service->facade->eventGenerator = &recording;
        for (int32_t slot :
             {PRES_PS_SERVICE_EVENT_MODIFY_LOCAL_ENDPOINT, PRES_PS_SERVICE_EVENT_WRITER_RELIABLE_QUEUE_STATUS}) {
            service->eventListeners[slot].listener.onEvent = psChangeOnEvent;
        }
        ASSERT_TRUE(PRESPsService_setLocalEndpointConfigListener(&service->table, &kPsChangeListener, worker));
    }
    void TearDown() override
    {
        service->facade->eventGenerator = original;
        PsServiceEndpointEnableTest::TearDown();
    }
    /* The writer's (reader's) property as its record holds it now; variable parts point into the record. */
    PRESPsWriterProperty current(PRESPsWriter *writer)
    {
        PRESPsWriterProperty p;
        memset(&p, 0, sizeof(p));
        EXPECT_TRUE(PRESPsServiceWriterRW_copyToProperty(writer, service, &p, QEL_TRUE, worker));
        /* The encapsulation list is copied only where the caller gives room: show the record's own. */
        p.qos.encapsulation = writer->qos.encapsulation;
        /* The fixture's writers leave the history's max_samples apart from the limits: keep the limits as stored. */
        p.qos.resource_limits = writer->qos.resource_limits;
        return p;
    }
    PRESPsReaderProperty current(PRESPsReader *reader)
    {
        PRESPsReaderProperty p;
        memset(&p, 0, sizeof(p));
        EXPECT_TRUE(PRESPsServiceReaderRW_copyToProperty(reader, service, &p, QEL_TRUE, worker));
        return p;
    }
    QELBool change(PRESPsEndpointHead *head, const void *property, int32_t *status)
    {
        return PRESPsService_setLocalEndpointProperty(&service->table, status, &head->entity->head, property, worker);
    }
    int posted(int32_t slot) const
    {
        return (int)std::count(g_psChangeSeen.posted.begin(), g_psChangeSeen.posted.end(),
                               &service->eventListeners[slot].listener);
    }
    PRESPsWriter *enabledWriter(uint32_t objectId, bool reliable, uint32_t flags = 0)
    {
        if (publisher == nullptr) {
            publisher = group(0x08, true);
        }
        PRESPsWriter *writer = (PRESPsWriter *)addCreatedEndpoint(publisher, objectId, reliable, flags);
        EXPECT_TRUE(writer != nullptr && enable(&writer->head));
        return writer;
    }
    PRESPsReader *enabledReader(uint32_t objectId, bool reliable)
    {
        if (subscriber == nullptr) {
            subscriber = group(0x09, true);
        }
        PRESPsReader *reader = (PRESPsReader *)addCreatedEndpoint(subscriber, objectId, reliable, 0);
        EXPECT_TRUE(reader != nullptr && enable(&reader->head));
        return reader;
    }

    QELEventGenerator recording;
    QELEventGenerator *original = nullptr;
    PRESPsGroupEntity *publisher = nullptr;
    PRESPsGroupEntity *subscriber = nullptr;
};

TEST_F(PsServiceEndpointSetPropertyTest, RefusalsLeaveTheEndpointAsItWas)
{
    publisher = group(0x08, true);
    ASSERT_NE(nullptr, publisher);
    PRESFlowController controller;
    memset(&controller, 0, sizeof(controller));
    PRESProperty tag = {};
    char tagStrings[32] = {};
    const struct {
        const char *why;
        uint32_t objectId;
        int32_t state;
        void (*alter)(PRESPsWriterProperty *, PRESFlowController *, PRESProperty *, char *);
        int32_t status;
        const char *logged;
    } cases[] = {
        {"neither writer nor reader", 0x105, 0, nullptr, PRES_PS_SERVICE_RETCODE_ERROR, "!precondition\n"},
        {"being destroyed", 0x202, 2, nullptr, PRES_PS_SERVICE_RETCODE_ERROR, "pres psWriter already destroyed\n"},
        {"changed data tags", 0x302, 0,
         [](PRESPsWriterProperty *p, PRESFlowController *, PRESProperty *entry, char *strings) {
             PRESPropertyQosPolicy &tags = p->qos.data_tags;
             tags.maximum = 1;
             tags.entries = entry;
             tags.stringArea = strings;
             tags.stringCapacity = 32;
             ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&tags, "k", "v"));
         },
         PRES_PS_SERVICE_RETCODE_INCONSISTENT, "equal Writer immutable QoS policies"},
        {"another flow controller while disabled", 0x402, 0,
         [](PRESPsWriterProperty *p, PRESFlowController *c, PRESProperty *, char *) {
             p->qos.publish_mode.flowController = c;
         },
         PRES_PS_SERVICE_RETCODE_INCONSISTENT, "!modify immutable property of pres psWriter\n"},
    };
    for (const auto &c : cases) {
        PRESPsWriter *writer =
            (PRESPsWriter *)addCreatedEndpoint(publisher, c.objectId == 0x105 ? 0x502 : c.objectId, false, 0);
        ASSERT_NE(nullptr, writer) << c.why;
        PRESPsWriterProperty p = current(writer);
        const uint8_t bytes[3] = {1, 2, 3};
        p.qos.user_data.length = p.qos.user_data.maximum = 3;
        p.qos.user_data.buffer = (uint8_t *)bytes;
        if (c.alter != nullptr) {
            c.alter(&p, &controller, &tag, tagStrings);
        }
        PRESPsEndpointEntity fake = writer->endpointEntity;
        fake.guid.objectId = c.objectId;
        writer->endpointEntity.state = c.state;
        int32_t status = 0;
        PsServiceLogCapture log;
        EXPECT_FALSE(PRESPsService_setLocalEndpointProperty(
            &service->table, &status, c.objectId == 0x105 ? &fake.head : &writer->endpointEntity.head, &p, worker))
            << c.why;
        writer->endpointEntity.state = 0;
        EXPECT_EQ(c.status, status) << c.why;
        EXPECT_TRUE(log.contains(c.logged)) << c.why << ": " << log.output();
        EXPECT_EQ(0, writer->head.userData.length) << c.why;
        EXPECT_EQ(0, g_psChangeSeen.changed) << c.why;
    }
    EXPECT_TRUE(g_psChangeSeen.posted.empty());
}

TEST_F(PsServiceEndpointSetPropertyTest, ADisabledWriterTakesItsNewValuesQuietly)
{
    publisher = group(0x08, true);
    PRESPsWriter *writer = (PRESPsWriter *)addCreatedEndpoint(publisher, 0x102, false, 0);
    ASSERT_NE(nullptr, writer);
    /* Creation took a user-data buffer for the (empty) user data; an empty change gives it back. */
    PRESPsWriterProperty p = current(writer);
    p.qos.user_data.length = p.qos.user_data.maximum = 0;
    p.qos.user_data.buffer = nullptr;
    int32_t status = 0;
    ASSERT_TRUE(change(&writer->head, &p, &status));
    EXPECT_EQ(nullptr, writer->head.userData.buffer);

    const uint8_t bytes[4] = {9, 8, 7, 6};
    p = current(writer);
    p.qos.user_data.length = p.qos.user_data.maximum = 4;
    p.qos.user_data.buffer = (uint8_t *)bytes;
    char name[] = "first";
    p.qos.publication_name.name = name;
    ASSERT_TRUE(change(&writer->head, &p, &status));
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_ERROR, status); /* left as set on entry: callers judge by the result */
    ASSERT_NE(nullptr, writer->head.userData.buffer);
    EXPECT_EQ(4, writer->head.userData.length);
    EXPECT_EQ(0, memcmp(bytes, writer->head.userData.buffer, 4));
    ASSERT_NE(nullptr, writer->head.name);
    EXPECT_STREQ("first", writer->head.name);

    /* Emptied: the buffers go back to their pools. */
    p = current(writer);
    p.qos.user_data.length = 0;
    p.qos.user_data.buffer = nullptr;
    p.qos.publication_name.name = nullptr;
    ASSERT_TRUE(change(&writer->head, &p, &status));
    EXPECT_EQ(nullptr, writer->head.userData.buffer);
    EXPECT_EQ(0, writer->head.userData.length);
    EXPECT_EQ(nullptr, writer->head.name);
    EXPECT_EQ(0, writer->endpointEntity.state);
    EXPECT_EQ(0, g_psChangeSeen.changed);
    EXPECT_TRUE(g_psChangeSeen.posted.empty());
}

TEST_F(PsServiceEndpointSetPropertyTest, AnEnabledWriterIsAnnouncedAndMatchedAgain)
{
    const struct {
        const char *why;
        uint32_t protocolFlags;
        int events;
    } cases[] = {
        {"takes part in matching", 0x1u, 1},
        {"left out of matching", 0x0u, 0},
    };
    uint32_t objectId = 0x1002;
    for (const auto &c : cases) {
        g_psChangeSeen = PsChangeSeen();
        PRESPsWriter *writer = enabledWriter(objectId, true);
        ASSERT_NE(nullptr, writer) << c.why;
        objectId += 0x1000;
        writer->head.protocolFlags = c.protocolFlags;
        const int livelinessBefore = g_psEnableCalls.writerLiveliness;
        PRESPsWriterProperty p = current(writer);
        p.qos.deadline = {5, 0};
        int32_t status = 0;
        ASSERT_TRUE(change(&writer->head, &p, &status)) << c.why;
        EXPECT_EQ(c.events, posted(PRES_PS_SERVICE_EVENT_MODIFY_LOCAL_ENDPOINT)) << c.why;
        EXPECT_EQ(1, g_psChangeSeen.changed) << c.why;
        EXPECT_STREQ("Square", g_psChangeSeen.announcedTopic) << c.why;
        EXPECT_EQ(1, writer->deadlineReschedule) << c.why;
        EXPECT_EQ(5, writer->qos.deadline.sec) << c.why;
        EXPECT_EQ(livelinessBefore + 1, g_psEnableCalls.writerLiveliness) << c.why;

        /* The mark is only ever set: a change back leaves it for matching to clear. */
        p = current(writer);
        ASSERT_TRUE(change(&writer->head, &p, &status)) << c.why;
        EXPECT_EQ(1, writer->deadlineReschedule) << c.why;
    }
}

/* The reliable-queue status is checked with the counts around a new lifespan, and only then. */
TEST_F(PsServiceEndpointSetPropertyTest, ANewLifespanRechecksTheReliableQueue)
{
    PRESPsWriter *writer = enabledWriter(0x1002, true);
    ASSERT_NE(nullptr, writer);
    const struct {
        const char *why;
        int32_t lifespanSec;
        int32_t unacknowledged;
    } cases[] = {
        {"unchanged lifespan", -1, 77},
        {"new lifespan", 30, 0},
    };
    for (const auto &c : cases) {
        writer->queueStatus.unacknowledgedSampleCount = 77;
        PRESPsWriterProperty p = current(writer);
        if (c.lifespanSec >= 0) {
            p.qos.lifespan = {c.lifespanSec, 0};
        }
        int32_t status = 0;
        ASSERT_TRUE(change(&writer->head, &p, &status)) << c.why;
        /* The check leaves the count it was given after the change: the history holds no sample. */
        EXPECT_EQ(c.unacknowledged, writer->queueStatus.unacknowledgedSampleCount) << c.why;
    }
    EXPECT_EQ(30, writer->qos.lifespan.sec);
}

TEST_F(PsServiceEndpointSetPropertyTest, TheProtocolEndpointsTakeTheChangeReliableFirst)
{
    COMMENDWriterService srw = *service->srw;
    COMMENDWriterService bew = *service->bew;
    COMMENDReaderService srr = *service->srr;
    COMMENDReaderService ber = *service->ber;
    service->srw->setWriterProperty = psChangeSrw;
    service->bew->setWriterProperty = psChangeBew;
    service->srr->setReaderProperty = psChangeSrr;
    service->ber->setReaderProperty = psChangeBer;
    addProperty("dds.data_reader.reliability.delegate_reliability", "true");
    const struct {
        const char *why;
        bool writer;
        bool reliable;
        int32_t serviceKind;
        std::vector<std::string> reached;
    } cases[] = {
        {"reliable writer", true, true, 0, {"srw", "bew"}},
        {"best-effort writer", true, false, 0, {"bew"}},
        {"transient reader delegating its reliability", false, true, 0, {"srr", "ber"}},
        {"persistence-service reader", false, true, 1, {"srr"}},
        {"best-effort reader", false, false, 0, {"ber"}},
    };
    uint32_t key = 0x10;
    for (const auto &c : cases) {
        g_psChangeProtocols.clear();
        int32_t status = 0;
        if (c.writer) {
            PRESPsWriter *writer = enabledWriter((key++ << 8) | 0x02u, c.reliable);
            ASSERT_NE(nullptr, writer) << c.why;
            PRESPsWriterProperty p = current(writer);
            p.qos.reliable_writer.heartbeat_period = {0, 0x1999999Au}; /* 0.1 s */
            ASSERT_TRUE(change(&writer->head, &p, &status)) << c.why;
            if (c.reliable) {
                EXPECT_EQ(0x1999999Au, g_psChangeHeartbeat.frac) << c.why;
            }
        } else {
            if (subscriber == nullptr) {
                subscriber = group(0x09, true);
            }
            PRESPsReader *reader = (PRESPsReader *)addCreatedEndpoint(subscriber, (key++ << 8) | 0x04u, c.reliable, 0);
            ASSERT_NE(nullptr, reader) << c.why;
            reader->qos.durability.kind = 2;
            reader->qos.service.kind = c.serviceKind;
            ASSERT_TRUE(enable(&reader->head)) << c.why;
            reader->head.protocolFlags = 1;
            g_psChangeProtocols.clear();
            PRESPsReaderProperty p = current(reader);
            p.qos.deadline = {9, 0};
            ASSERT_TRUE(change(&reader->head, &p, &status)) << c.why;
        }
        EXPECT_EQ(c.reached, g_psChangeProtocols) << c.why;
    }
    *service->srw = srw;
    *service->bew = bew;
    *service->srr = srr;
    *service->ber = ber;
}

TEST_F(PsServiceEndpointSetPropertyTest, AnEnabledWriterRefusesAnImmutableChange)
{
    PRESPsWriter *writer = enabledWriter(0x1002, true);
    ASSERT_NE(nullptr, writer);
    writer->head.protocolFlags = 1;
    PRESPsWriterProperty p = current(writer);
    p.qos.history.depth = 9;
    const uint8_t bytes[2] = {1, 2};
    p.qos.user_data.length = p.qos.user_data.maximum = 2;
    p.qos.user_data.buffer = (uint8_t *)bytes;
    int32_t status = 0;
    PsServiceLogCapture log;
    EXPECT_FALSE(change(&writer->head, &p, &status));
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_INCONSISTENT, status);
    EXPECT_EQ(4, writer->qos.history.depth);
    EXPECT_EQ(0, writer->head.userData.length);
    EXPECT_EQ(0, g_psChangeSeen.changed);
    EXPECT_EQ(0, posted(PRES_PS_SERVICE_EVENT_MODIFY_LOCAL_ENDPOINT));
}

TEST_F(PsServiceEndpointSetPropertyTest, ReadersCountTheirChangesUnlessIsolated)
{
    PRESPsReader *reader = enabledReader(0x1004, true);
    ASSERT_NE(nullptr, reader);
    reader->head.protocolFlags = 1;
    const int64_t before = reader->propertyChangeEpoch;
    int32_t status = 0;
    for (int i = 0; i < 2; ++i) {
        PRESPsReaderProperty p = current(reader);
        p.qos.deadline = {7 + i, 0};
        ASSERT_TRUE(change(&reader->head, &p, &status)) << i;
    }
    EXPECT_EQ(before + 2, reader->propertyChangeEpoch);
    EXPECT_EQ(before + 2, g_psChangeSeen.announcedEpoch);
    EXPECT_EQ(2, g_psChangeSeen.changed);
    EXPECT_EQ(2, posted(PRES_PS_SERVICE_EVENT_MODIFY_LOCAL_ENDPOINT));
    EXPECT_EQ(8, reader->qos.deadline.sec);
    EXPECT_EQ(1, reader->deadlineReschedule);

    /* Isolated: the queue and the conditions take the change; nothing is announced or counted. */
    g_psChangeSeen = PsChangeSeen();
    reader->enabled.isolated = 1;
    PRESPsReaderProperty p = current(reader);
    p.qos.time_based_filter.minimum_separation = {0, 0x80000000u};
    ASSERT_TRUE(change(&reader->head, &p, &status));
    reader->enabled.isolated = 0;
    EXPECT_EQ(0u, reader->qos.time_based_filter.minimum_separation.sec);
    EXPECT_EQ(0x80000000u, reader->qos.time_based_filter.minimum_separation.frac);
    EXPECT_EQ(before + 2, reader->propertyChangeEpoch);
    EXPECT_EQ(0, g_psChangeSeen.changed);
    EXPECT_TRUE(g_psChangeSeen.posted.empty());
}

TEST_F(PsServiceEndpointSetPropertyTest, TheReaderEpochCarriesIntoItsHighWord)
{
    PRESPsReader *reader = enabledReader(0x1004, false);
    ASSERT_NE(nullptr, reader);
    reader->propertyChangeEpoch = 0xFFFFFFFFll;
    PRESPsReaderProperty p = current(reader);
    int32_t status = 0;
    ASSERT_TRUE(change(&reader->head, &p, &status));
    EXPECT_EQ(0x100000000ll, reader->propertyChangeEpoch);
}

TEST_F(PsServiceEndpointSetPropertyTest, AnAnonymousWriterReassertsItsPeerAtTheLentDestinations)
{
    const struct {
        const char *why;
        uint32_t peer;
        bool asserted;
    } cases[] = {
        {"participant announcements", 0x000100C7u, true},
        {"stateless messages", 0x000201C4u, false},
    };
    REDAExclusiveArea *destinationArea = REDADatabase_createExclusiveArea(database, 60, worker);
    ASSERT_NE(nullptr, destinationArea);
    uint32_t objectId = 0x1002;
    for (const auto &c : cases) {
        PRESPsWriter *writer = enabledWriter(objectId, false, 0x2u);
        ASSERT_NE(nullptr, writer) << c.why;
        writer->head.protocolFlags = 0x2u; /* builtin anonymous writers stay out of matching */
        QELNetioDestinationList destinations;
        ASSERT_TRUE(QELNetioDestinationList_init(&destinations, destinationArea));
        QELNetioLocator locator;
        memset(&locator, 0, sizeof(locator));
        locator.kind = 1;
        locator.address[15] = 1;
        locator.port = 7410;
        QELBool added = QEL_FALSE;
        ASSERT_TRUE(QELNetioDestinationList_assert(&destinations, &locator, 1, &added, worker));
        PRESPsWriterProperty p = current(writer);
        p.qos.peerEntityId = c.peer;
        p.destinationList = &destinations;
        int32_t status = 0;
        EXPECT_TRUE(change(&writer->head, &p, &status)) << c.why;
        MIGRtpsGuid peer;
        memset(&peer, 0, sizeof(peer));
        peer.objectId = c.peer;
        /* Only a reader the writer knows can be removed. */
        EXPECT_EQ(c.asserted, service->anonw->removeRemoteReader(service->anonw, writer->endpointEntity.guid.objectId,
                                                                 &peer, worker) != 0)
            << c.why;
        EXPECT_EQ(0, posted(PRES_PS_SERVICE_EVENT_MODIFY_LOCAL_ENDPOINT)) << c.why;
        EXPECT_EQ(1, g_psChangeSeen.changed) << c.why;
        g_psChangeSeen = PsChangeSeen();
        QELNetioDestinationList_finalize(&destinations);
        objectId += 0x1000;
    }
    REDADatabase_releaseExclusiveArea(database, destinationArea, worker);
}

} // namespace
