#include "pres/psservice/PsServiceEndpointChangeI.h"
#include "pres/psservice/PsServiceEndpointEnableFixture.h"
#include "pres/psservice/PsWriterTopicQuery.h"

namespace {

/* Announcements the configuration listener saw, by object id, and modify events posted. */
struct PsGroupChangeSeen {
    std::vector<uint32_t> announced;
    std::string lastPartition;
    int32_t lastGroupDataLength = -1;
    const QELCdrTypeObject *lastTypeObject = nullptr;
    std::vector<uint32_t> modified;
    int groupListenerEvents = 0;
};
PsGroupChangeSeen g_psGroupChangeSeen;

void psGroupChangeOnChanged(const PRESPsServiceLocalEndpointConfigListener *, const MIGRtpsGuid *guid,
                            const void *property, REDAWorker *)
{
    const PRESPsServiceEndpointAnnouncement *announcement = (const PRESPsServiceEndpointAnnouncement *)property;
    g_psGroupChangeSeen.announced.push_back(guid->objectId);
    g_psGroupChangeSeen.lastPartition = announcement->partition.buffer != nullptr && announcement->partition.length > 0
                                            ? std::string(announcement->partition.buffer)
                                            : std::string();
    g_psGroupChangeSeen.lastGroupDataLength = announcement->groupData.length;
    g_psGroupChangeSeen.lastTypeObject = announcement->typeObject;
}
const PRESPsServiceLocalEndpointConfigListener kPsGroupChangeListener = {nullptr, psGroupChangeOnChanged, nullptr};

PRESPsService *g_psGroupChangeService = nullptr;

QELBool psGroupChangePost(QELEventGenerator *, const QELNtpTime *, const QELNtpTime *, const QELEventListener *listener,
                          const void *storage, int32_t)
{
    PRESPsService *service = g_psGroupChangeService;
    if (listener == &service->eventListeners[PRES_PS_SERVICE_EVENT_MODIFY_LOCAL_ENDPOINT].listener) {
        struct {
            REDAWeakReference endpoint;
            uint8_t kind;
        } data;
        memcpy(&data, storage, sizeof(data));
        g_psGroupChangeSeen.modified.push_back(data.kind);
    } else if (listener == &service->eventListeners[PRES_PS_SERVICE_EVENT_NOTIFY_WRITER_GROUP_LISTENER].listener) {
        ++g_psGroupChangeSeen.groupListenerEvents;
    }
    return QEL_TRUE;
}

int32_t psGroupChangeOnEvent(const QELEventListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *,
                             const QELNtpTime *, const QELNtpTime *, void *, REDAWorker *)
{
    return 0;
}

class PsServiceGroupPropertyChangeTest : public PsServiceEndpointEnableTest {
protected:
    void SetUp() override
    {
        PsServiceEndpointEnableTest::SetUp();
        g_psGroupChangeSeen = PsGroupChangeSeen();
        g_psGroupChangeService = service;
        recording.postEvent = psGroupChangePost;
        original = service->facade->eventGenerator;
        service->facade->eventGenerator = &recording;
        for (int32_t slot :
             {PRES_PS_SERVICE_EVENT_MODIFY_LOCAL_ENDPOINT, PRES_PS_SERVICE_EVENT_NOTIFY_WRITER_GROUP_LISTENER}) {
            service->eventListeners[slot].listener.onEvent = psGroupChangeOnEvent;
        }
        ASSERT_TRUE(PRESPsService_setLocalEndpointConfigListener(&service->table, &kPsGroupChangeListener, worker));
    }
    void TearDown() override
    {
        service->facade->eventGenerator = original;
        PsServiceEndpointEnableTest::TearDown();
    }
    /* The publisher's property as stored, with room for its group data and partition. */
    PRESPsWriterGroupProperty stored(PRESPsGroupEntity *g)
    {
        PRESPsWriterGroupProperty p;
        memset(&p, 0, sizeof(p));
        p.groupData.buffer = dataRoom;
        p.groupData.maximum = sizeof(dataRoom);
        p.partition.buffer = partitionRoom;
        p.partition.maximum = sizeof(partitionRoom);
        EXPECT_TRUE(PRESPsService_getGroupProperty(&service->table, &p, &g->head, worker));
        return p;
    }
    PRESPsWriterGroup *record(PRESPsGroupEntity *g)
    {
        return (PRESPsWriterGroup *)((char *)g - offsetof(PRESPsWriterGroup, groupEntity));
    }
    QELBool set(PRESPsGroupEntity *g, const void *p, int32_t *status)
    {
        return PRESPsService_setGroupProperty(&service->table, status, &g->head, p, worker);
    }
    /* A created writer that counts as protected in its publisher: it protects read access and is not volatile. */
    PRESPsWriter *protectedWriter(PRESPsGroupEntity *g, uint32_t objectId)
    {
        PRESPsWriter *w = (PRESPsWriter *)addCreatedEndpoint(g, objectId, false, 0);
        if (w != nullptr) {
            w->endpointEntity.security.attributes |= PRES_PS_ENDPOINT_SECURITY_PROTECTED;
            w->durability.kind = 1;
            EXPECT_TRUE(PRESPsWriter_countsAsProtectedInGroup(w));
        }
        return w;
    }
    QELBool destroy(PRESPsGroupEntity *g, PRESPsWriter *w)
    {
        int32_t status = 0;
        const QELBool ok = PRESPsService_destroyLocalEndpoint(&service->table, &status, &g->head,
                                                              (PRESLocalEndpoint *)&w->endpointEntity, worker);
        if (ok) {
            endpoints.erase(std::remove(endpoints.begin(), endpoints.end(), &w->head), endpoints.end());
        }
        return ok;
    }
    /* Asks for a move to the partition `name`; true when the publisher refused it for its protected writers. */
    bool refusesPartition(PRESPsGroupEntity *g, char *name)
    {
        PRESPsWriterGroupProperty p = stored(g);
        p.partition.buffer = name;
        p.partition.length = (int32_t)strlen(name);
        p.partition.maximum = p.partition.length + 1;
        int32_t status = 0;
        PsServiceLogCapture log;
        const bool accepted = set(g, &p, &status) != 0;
        return !accepted && status == PRES_PS_SERVICE_RETCODE_INCONSISTENT &&
               log.contains("PartitionQosPolicy while there are non-volatile writers that protect read access");
    }

    QELEventGenerator recording;
    QELEventGenerator *original = nullptr;
    DDS_Octet dataRoom[16] = {};
    char partitionRoom[64] = {};
};

TEST_F(PsServiceGroupPropertyChangeTest, AnEnabledSubscriberKeepsItsPresentation)
{
    PRESPsGroupEntity *subscriber = group(0x09, true);
    ASSERT_NE(nullptr, subscriber);
    PRESPsReader *reader = (PRESPsReader *)addCreatedEndpoint(subscriber, 0x1004, false, 0);
    ASSERT_TRUE(reader != nullptr && enable(&reader->head));
    PRESPsReaderGroupProperty p;
    memset(&p, 0, sizeof(p));
    ASSERT_TRUE(PRESPsService_getGroupProperty(&service->table, &p, &subscriber->head, worker));
    p.presentation.access_scope = 2;
    DDS_Octet bytes[2] = {1, 2};
    p.groupData.buffer = bytes;
    p.groupData.length = p.groupData.maximum = 2;
    int32_t status = 0;
    PsServiceLogCapture log;
    EXPECT_FALSE(PRESPsService_setGroupProperty(&service->table, &status, &subscriber->head, &p, worker));
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_INCONSISTENT, status);
    EXPECT_TRUE(log.contains("!modify immutable property of pres psReaderGroup\n")) << log.output();
    const PRESPsReaderGroup *area =
        (const PRESPsReaderGroup *)((char *)subscriber - offsetof(PRESPsReaderGroup, groupEntity));
    EXPECT_NE(2, area->property.presentation.access_scope);
    EXPECT_EQ(0, area->property.groupData.length);
    EXPECT_TRUE(g_psGroupChangeSeen.announced.empty());
    EXPECT_TRUE(g_psGroupChangeSeen.modified.empty());
}

TEST_F(PsServiceGroupPropertyChangeTest, ProtectedWritersHoldTheirPublishersPartition)
{
    PRESPsGroupEntity *publisher = group(0x08, true);
    ASSERT_NE(nullptr, publisher);
    const struct {
        int32_t protectedWriters;
        bool accepted;
    } cases[] = {{1, false}, {0, true}};
    for (const auto &c : cases) {
        record(publisher)->protectedWriterCount = c.protectedWriters;
        PRESPsWriterGroupProperty p = stored(publisher);
        char name[] = "A";
        p.partition.buffer = name;
        p.partition.length = 1;
        p.partition.maximum = 2;
        int32_t status = 0;
        PsServiceLogCapture log;
        EXPECT_EQ(c.accepted, set(publisher, &p, &status) != 0) << c.protectedWriters;
        EXPECT_EQ(!c.accepted, log.contains("PartitionQosPolicy while there are non-volatile writers that protect "
                                            "read access"))
            << log.output();
        EXPECT_EQ(c.accepted, PRESPsQosTable_holdsPartition(&record(publisher)->partition) != 0);
        if (!c.accepted) {
            EXPECT_EQ(PRES_PS_SERVICE_RETCODE_INCONSISTENT, status);
        }
    }
}

/* Only enabling counts a protected writer, so destroying one that was never enabled leaves the count as it was. */
TEST_F(PsServiceGroupPropertyChangeTest, ANeverEnabledProtectedWriterLeavesTheCountAlone)
{
    PRESPsGroupEntity *publisher = group(0x08, true);
    ASSERT_NE(nullptr, publisher);
    PRESPsWriter *created = protectedWriter(publisher, 0x1002);
    ASSERT_NE(nullptr, created);
    ASSERT_TRUE(destroy(publisher, created));
    EXPECT_EQ(0, record(publisher)->protectedWriterCount);

    PRESPsWriter *enabled = protectedWriter(publisher, 0x2002);
    ASSERT_TRUE(enabled != nullptr && enable(&enabled->head));
    EXPECT_EQ(1, record(publisher)->protectedWriterCount);
    char blue[] = "Blue";
    EXPECT_TRUE(refusesPartition(publisher, blue));
    EXPECT_FALSE(PRESPsQosTable_holdsPartition(&record(publisher)->partition));

    ASSERT_TRUE(destroy(publisher, enabled));
    EXPECT_EQ(0, record(publisher)->protectedWriterCount);
    EXPECT_FALSE(refusesPartition(publisher, blue));
    EXPECT_TRUE(PRESPsQosTable_holdsPartition(&record(publisher)->partition));
}

int g_psGroupChangeTopicQueryListFailures = 0;
QELBool psGroupChangeInitializeTopicQueryList(PRESPsService *service, PRESPsWriter *writer, REDAWorker *worker)
{
    if (g_psGroupChangeTopicQueryListFailures > 0) {
        --g_psGroupChangeTopicQueryListFailures;
        return QEL_FALSE;
    }
    return PRESPsService_initializeWriterMatchedTopicQueryList(service, writer, worker);
}

/*
 * The matched TopicQuery list is made after the writer was counted: the writer whose enable fails there stays counted,
 * and holds the partition, until it is destroyed.
 */
TEST_F(PsServiceGroupPropertyChangeTest, AWriterCountedByAFailedEnableGivesItsCountBackWhenDestroyed)
{
    PRESPsServiceMatchingLayer matching = kPsEnableMatching;
    matching.initializeWriterMatchedTopicQueryList = psGroupChangeInitializeTopicQueryList;
    PRESPsServiceMatchingLayer_install(&matching);
    g_psGroupChangeTopicQueryListFailures = 1;
    PRESPsGroupEntity *publisher = group(0x08, true);
    ASSERT_NE(nullptr, publisher);
    PRESPsWriter *writer = protectedWriter(publisher, 0x1002);
    ASSERT_NE(nullptr, writer);
    writer->qos.topic_query_dispatch.enable = 1;
    {
        PsServiceLogCapture log;
        EXPECT_FALSE(enable(&writer->head));
        EXPECT_TRUE(log.contains("writer matched topic query list")) << log.output();
    }
    EXPECT_EQ(0, writer->endpointEntity.state);
    EXPECT_EQ(1, record(publisher)->protectedWriterCount);
    char blue[] = "Blue";
    EXPECT_TRUE(refusesPartition(publisher, blue));

    ASSERT_TRUE(destroy(publisher, writer));
    EXPECT_EQ(0, record(publisher)->protectedWriterCount);
    EXPECT_FALSE(refusesPartition(publisher, blue));
}

TEST_F(PsServiceGroupPropertyChangeTest, APartitionReachesEveryWriterAndOnlyEnabledOnesAreAnnounced)
{
    PRESPsGroupEntity *publisher = group(0x08, true);
    ASSERT_NE(nullptr, publisher);
    PRESPsWriter *enabled = (PRESPsWriter *)addCreatedEndpoint(publisher, 0x1002, false, 0);
    PRESPsWriter *created = (PRESPsWriter *)addCreatedEndpoint(publisher, 0x2002, false, 0);
    ASSERT_TRUE(enabled != nullptr && created != nullptr);
    ASSERT_TRUE(enable(&enabled->head));
    enabled->head.protocolFlags = 1;
    PRESPsWriterGroupProperty p = stored(publisher);
    char name[] = "Blue";
    p.partition.buffer = name;
    p.partition.length = 4;
    p.partition.maximum = 5;
    int32_t status = 0;
    ASSERT_TRUE(set(publisher, &p, &status));
    const REDAWeakReference &now = record(publisher)->partition;
    ASSERT_TRUE(PRESPsQosTable_holdsPartition(&now));
    for (PRESPsWriter *w : {enabled, created}) {
        EXPECT_EQ(now.slot, w->head.partition.slot);
        EXPECT_EQ(now.manager, w->head.partition.manager);
    }
    ASSERT_EQ(1u, g_psGroupChangeSeen.announced.size());
    EXPECT_EQ(0x1002u, g_psGroupChangeSeen.announced[0]);
    EXPECT_EQ("Blue", g_psGroupChangeSeen.lastPartition);
    ASSERT_EQ(1u, g_psGroupChangeSeen.modified.size());
    EXPECT_EQ(0x02u, g_psGroupChangeSeen.modified[0]);
}

/* A subscriber's new partition reaches its readers: the enabled one is announced with it and matched again. */
TEST_F(PsServiceGroupPropertyChangeTest, APartitionReachesEveryReaderAndOnlyEnabledOnesAreAnnounced)
{
    PRESPsGroupEntity *subscriber = group(0x09, true);
    ASSERT_NE(nullptr, subscriber);
    PRESPsReader *enabled = (PRESPsReader *)addCreatedEndpoint(subscriber, 0x1004, false, 0);
    PRESPsReader *created = (PRESPsReader *)addCreatedEndpoint(subscriber, 0x2004, false, 0);
    ASSERT_TRUE(enabled != nullptr && created != nullptr);
    ASSERT_TRUE(enable(&enabled->head));
    enabled->head.protocolFlags = 1;
    const PRESPsReaderGroup *area =
        (const PRESPsReaderGroup *)((char *)subscriber - offsetof(PRESPsReaderGroup, groupEntity));
    for (const char *name : {"Blue", "Red"}) {
        SCOPED_TRACE(name);
        g_psGroupChangeSeen = PsGroupChangeSeen();
        PRESPsReaderGroupProperty p;
        memset(&p, 0, sizeof(p));
        p.groupData.buffer = dataRoom;
        p.groupData.maximum = sizeof(dataRoom);
        p.partition.buffer = partitionRoom;
        p.partition.maximum = sizeof(partitionRoom);
        ASSERT_TRUE(PRESPsService_getGroupProperty(&service->table, &p, &subscriber->head, worker));
        char text[8];
        snprintf(text, sizeof(text), "%s", name);
        p.partition.buffer = text;
        p.partition.length = (int32_t)strlen(text);
        p.partition.maximum = (int32_t)sizeof(text);
        int32_t status = 0;
        ASSERT_TRUE(PRESPsService_setGroupProperty(&service->table, &status, &subscriber->head, &p, worker));
        const REDAWeakReference &now = area->partition;
        ASSERT_TRUE(PRESPsQosTable_holdsPartition(&now));
        for (PRESPsReader *r : {enabled, created}) {
            EXPECT_EQ(now.slot, r->head.partition.slot);
            EXPECT_EQ(now.manager, r->head.partition.manager);
        }
        ASSERT_EQ((std::vector<uint32_t>{0x1004u}), g_psGroupChangeSeen.announced);
        EXPECT_EQ(name, g_psGroupChangeSeen.lastPartition);
        EXPECT_EQ((std::vector<uint32_t>{0x04u}), g_psGroupChangeSeen.modified);
    }
}

TEST_F(PsServiceGroupPropertyChangeTest, GroupDataAloneReannouncesWithoutMatching)
{
    PRESPsGroupEntity *publisher = group(0x08, true);
    ASSERT_NE(nullptr, publisher);
    for (uint32_t objectId : {0x1002u, 0x2002u}) {
        PRESPsWriter *w = (PRESPsWriter *)addCreatedEndpoint(publisher, objectId, false, 0);
        ASSERT_TRUE(w != nullptr && enable(&w->head));
        w->head.protocolFlags = 1;
    }
    PRESPsWriterGroup *area = record(publisher);
    PRESPsWriterGroupProperty p = stored(publisher);
    DDS_Octet bytes[3] = {7, 8, 9};
    p.groupData.buffer = bytes;
    p.groupData.length = p.groupData.maximum = 3;
    int32_t status = 0;
    ASSERT_TRUE(set(publisher, &p, &status));
    ASSERT_NE(nullptr, area->property.groupData.buffer);
    EXPECT_EQ(3, area->property.groupData.length);
    EXPECT_EQ(2u, g_psGroupChangeSeen.announced.size());
    EXPECT_EQ(3, g_psGroupChangeSeen.lastGroupDataLength);
    EXPECT_TRUE(g_psGroupChangeSeen.modified.empty());

    /* The same data again: nothing to announce. Emptied: the buffer goes back. */
    g_psGroupChangeSeen = PsGroupChangeSeen();
    ASSERT_TRUE(set(publisher, &p, &status));
    EXPECT_TRUE(g_psGroupChangeSeen.announced.empty());
    p = stored(publisher);
    p.groupData.length = 0;
    p.groupData.buffer = nullptr;
    ASSERT_TRUE(set(publisher, &p, &status));
    EXPECT_EQ(nullptr, area->property.groupData.buffer);
    EXPECT_EQ(2u, g_psGroupChangeSeen.announced.size());
}

TEST_F(PsServiceGroupPropertyChangeTest, AGroupListenerReachesItsLiveEndpoints)
{
    PRESPsGroupEntity *publisher = group(0x08, true);
    ASSERT_NE(nullptr, publisher);
    PRESPsWriter *live = (PRESPsWriter *)addCreatedEndpoint(publisher, 0x1002, false, 0);
    PRESPsWriter *going = (PRESPsWriter *)addCreatedEndpoint(publisher, 0x2002, false, 0);
    ASSERT_TRUE(live != nullptr && going != nullptr);
    going->endpointEntity.state = 2;
    int listener = 0;
    int32_t status = 0;
    ASSERT_TRUE(PRESPsService_setGroupListener(&service->table, &status, &publisher->head, &listener, 0x4u, worker));
    going->endpointEntity.state = 0;
    EXPECT_EQ(&listener, live->head.groupListener);
    EXPECT_EQ(0x4u, live->head.groupListenerMask);
    EXPECT_EQ(nullptr, going->head.groupListener);
    EXPECT_EQ(&listener, PRESPsService_getGroupListener(&service->table, &publisher->head, worker));
    EXPECT_EQ(1, g_psGroupChangeSeen.groupListenerEvents);

    /* No mask: stored, nothing posted. */
    ASSERT_TRUE(PRESPsService_setGroupListener(&service->table, &status, &publisher->head, &listener, 0u, worker));
    EXPECT_EQ(1, g_psGroupChangeSeen.groupListenerEvents);
}

/* The topic's data changed: its enabled endpoints are announced again with it, nothing else is. */
TEST_F(PsServiceGroupPropertyChangeTest, TopicDataReannouncesTheTopicsEnabledEndpoints)
{
    PRESPsGroupEntity *publisher = group(0x08, true);
    PRESPsGroupEntity *subscriber = group(0x09, true);
    ASSERT_TRUE(publisher != nullptr && subscriber != nullptr);
    PRESPsWriter *writers[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        writers[i] = (PRESPsWriter *)addCreatedEndpoint(publisher, 0x1002 + 0x1000 * i, false, 0);
        ASSERT_TRUE(writers[i] != nullptr && enable(&writers[i]->head));
        writers[i]->head.protocolFlags = 1;
    }
    ASSERT_NE(nullptr, addCreatedEndpoint(subscriber, 0x3004, false, 0));
    REDAWeakReference topicType = writers[0]->endpointEntity.topicType;
    ++topicType.epoch;
    DDS_Octet bytes[2] = {4, 2};
    PRESSequenceOctet data = {};
    data.buffer = bytes;
    data.length = data.maximum = 2;
    ASSERT_TRUE(PRESPsService_notifyOfTopicDataChangeWithStrings(service, &topicType, &data, "Square", "T", worker));
    EXPECT_EQ((std::vector<uint32_t>{0x1002u, 0x2002u}), g_psGroupChangeSeen.announced);
    EXPECT_TRUE(g_psGroupChangeSeen.modified.empty());

    /* Another topic's type: nobody. */
    g_psGroupChangeSeen = PsGroupChangeSeen();
    ++topicType.slot;
    ASSERT_TRUE(PRESPsService_notifyOfTopicDataChangeWithStrings(service, &topicType, &data, "Circle", "T", worker));
    EXPECT_TRUE(g_psGroupChangeSeen.announced.empty());
}

/*
 * Whatever made an enabled writer be announced again, the announcement carries its type description: discovery
 * sends the newest announcement to participants that join later, and one that must validate the type never matches
 * an endpoint announced without it.
 */
TEST_F(PsServiceGroupPropertyChangeTest, EveryReannouncementCarriesTheTypeDescription)
{
    /* A type description record of the participant's own; the test's stand-in pointer is never read. */
    static int stand;
    QELCdrTypeObject *description = reinterpret_cast<QELCdrTypeObject *>(&stand);
    QELCdrTypeObjectTypeIdKey key;
    memset(&key, 0x3C, sizeof(key));
    REDAWeakReference described = REDA_WEAK_REFERENCE_INITIALIZER;
    REDACursor *types = PRESParticipant_startAndLockCursorI(participant, PRES_PARTICIPANT_CURSOR_TYPE_OBJECT, worker);
    ASSERT_NE(nullptr, types);
    void *counts = REDACursor_assertAndModifyReadWriteArea(types, nullptr, nullptr, &described, &key, &description,
                                                           participant->recordEA);
    ASSERT_NE(nullptr, counts);
    REDACursor_finishReadWriteArea(types);
    REDACursor_finish(types);

    PRESPsGroupEntity *publisher = group(0x08, true);
    ASSERT_NE(nullptr, publisher);
    PRESPsWriter *writer = (PRESPsWriter *)addCreatedEndpoint(publisher, 0x1002u, false, 0);
    ASSERT_TRUE(writer != nullptr && enable(&writer->head));
    writer->head.protocolFlags = 1;
    writer->head.typeObject = described;

    DDS_Octet bytes[2] = {4, 2};
    const struct {
        const char *what;
        bool topicData;
    } cases[] = {{"group data", false}, {"topic data", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_psGroupChangeSeen = PsGroupChangeSeen();
        ++bytes[0];
        if (c.topicData) {
            PRESSequenceOctet data = {};
            data.buffer = bytes;
            data.length = data.maximum = 2;
            ASSERT_TRUE(PRESPsService_notifyOfTopicDataChangeWithStrings(service, &writer->endpointEntity.topicType,
                                                                         &data, "Square", "T", worker));
        } else {
            PRESPsWriterGroupProperty p = stored(publisher);
            p.groupData.buffer = bytes;
            p.groupData.length = p.groupData.maximum = 2;
            int32_t status = 0;
            ASSERT_TRUE(set(publisher, &p, &status));
        }
        ASSERT_EQ((std::vector<uint32_t>{0x1002u}), g_psGroupChangeSeen.announced);
        EXPECT_EQ(description, g_psGroupChangeSeen.lastTypeObject);
    }
}

TEST_F(PsServiceGroupPropertyChangeTest, OperationsOnWhatIsNoGroupAreRefused)
{
    PRESPsGroupEntity fake;
    memset(&fake, 0, sizeof(fake));
    fake.objectId = 0x102;
    PRESPsWriterGroupProperty p;
    memset(&p, 0, sizeof(p));
    int32_t status = 0;
    PsServiceLogCapture log;
    EXPECT_FALSE(set(&fake, &p, &status));
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_ERROR, status);
    EXPECT_FALSE(PRESPsService_getGroupProperty(&service->table, &p, &fake.head, worker));
    EXPECT_FALSE(PRESPsService_setGroupListener(&service->table, &status, &fake.head, nullptr, 0, worker));
    EXPECT_EQ(nullptr, PRESPsService_getGroupListener(&service->table, &fake.head, worker));
    EXPECT_TRUE(log.contains("!precondition\n"));
}

} // namespace
