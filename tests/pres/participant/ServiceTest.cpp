#include <thread>
#include <vector>

#include "pres/participant/ParticipantFixture.h"

namespace {

/* A service whose answers the test scripts, counting what it is asked. */
struct ScriptedService {
    PRESService table;
    QELBool hasGroup = QEL_FALSE;
    QELBool dispatchResult = QEL_TRUE;
    QELBool removeResult = QEL_TRUE;
    void *entity = nullptr;
    int dispatchCalls = 0;
    int removeCalls = 0;
    int lookupCalls = 0;
    MIGRtpsGuid lastPattern = {{0, 0, 0}, 0};
};

ScriptedService *scripted(PRESService *service)
{
    return (ScriptedService *)service; /* the table comes first */
}

QELBool scriptedHasGroup(PRESService *self, REDAWorker *)
{
    return scripted(self)->hasGroup;
}

QELBool scriptedDispatch(PRESService *self, int32_t *, const char *, int32_t, int32_t, const void *, const void *,
                         REDAWorker *)
{
    ++scripted(self)->dispatchCalls;
    return scripted(self)->dispatchResult;
}

QELBool scriptedRemoveMatching(PRESService *self, const MIGRtpsGuid *pattern, int32_t, REDAWorker *)
{
    ++scripted(self)->removeCalls;
    scripted(self)->lastPattern = *pattern;
    return scripted(self)->removeResult;
}

void *scriptedLookup(PRESService *self, int32_t *, const MIGRtpsGuid *, REDAWorker *)
{
    ++scripted(self)->lookupCalls;
    return scripted(self)->entity;
}

void makeScripted(ScriptedService *service)
{
    memset(&service->table, 0, sizeof(service->table));
    service->table.hasGroup = scriptedHasGroup;
    service->table.dispatchBuiltinChannelSample = scriptedDispatch;
    service->table.removeMatchingRemoteEndpoints = scriptedRemoveMatching;
    service->table.lookupEntity = scriptedLookup;
}

struct RecordingChannel {
    PRESParticipantLivelinessChannel table;
    int rateCalls = 0;
    QELNtpTime lastRate = {0, 0u};
};

QELBool recordRate(PRESParticipantLivelinessChannel *self, const QELNtpTime *rate, QELBool, REDAWorker *)
{
    RecordingChannel *channel = (RecordingChannel *)self;
    ++channel->rateCalls;
    channel->lastRate = *rate;
    return QEL_TRUE;
}

class ServiceTest : public ParticipantTablesFixture {
protected:
    void SetUp() override
    {
        ParticipantTablesFixture::SetUp();
        makeScripted(&first);
        makeScripted(&second);
    }
    void TearDown() override
    {
        int32_t status = 0;
        for (int32_t id : {1, 2}) {
            first.hasGroup = second.hasGroup = QEL_FALSE;
            PRESParticipant_removeService(participant, &status, id, worker);
        }
        ParticipantTablesFixture::TearDown();
    }
    ScriptedService first, second;
};

} // namespace

TEST_F(ServiceTest, OneNodePerIdAndAnotherServiceIsRefused)
{
    ASSERT_TRUE(PRESParticipant_assertService(participant, 1, &first.table, worker));
    ASSERT_TRUE(PRESParticipant_assertService(participant, 1, &first.table, worker));
    EXPECT_EQ(1, REDAInlineList_getSize(&participant->serviceList));
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_assertService(participant, 1, &second.table, worker));
    EXPECT_TRUE(log.contains("service with ID 1 already exists"));
    EXPECT_EQ(&first.table, PRESParticipant_findService(participant, 1));
}

TEST_F(ServiceTest, RemovalWaitsForGroupsAndWarnsOfAskedRates)
{
    ASSERT_TRUE(PRESParticipant_assertService(participant, 1, &first.table, worker));
    int32_t status = 0;
    first.hasGroup = QEL_TRUE;
    {
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESParticipant_removeService(participant, &status, 1, worker));
        EXPECT_EQ(0x20d1007, status);
        EXPECT_TRUE(log.contains("service has group"));
    }
    EXPECT_EQ(&first.table, PRESParticipant_findService(participant, 1));
    first.hasGroup = QEL_FALSE;
    const QELNtpTime rate = {2, 0u};
    ASSERT_TRUE(PRESParticipant_setLivelinessUpdateRate(participant, &first.table, &rate, QEL_FALSE, worker));
    ParticipantLogCapture log;
    EXPECT_TRUE(PRESParticipant_removeService(participant, &status, 1, worker));
    EXPECT_EQ(0x20d1000, status);
    EXPECT_TRUE(log.contains("service update rate error"));
    EXPECT_FALSE(PRESParticipant_removeService(participant, &status, 1, worker));
    EXPECT_EQ(0x20d1008, status);
}

TEST_F(ServiceTest, WalksRunNewestFirstAndDispatchStopsAtTheFirstRefusal)
{
    ASSERT_TRUE(PRESParticipant_assertService(participant, 1, &first.table, worker));
    ASSERT_TRUE(PRESParticipant_assertService(participant, 2, &second.table, worker));
    second.dispatchResult = QEL_FALSE;
    int32_t status = 0;
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_dispatchBuiltinChannelSample(participant, &status, "DDSServiceRequest", 0, 0, nullptr,
                                                              nullptr, worker));
    EXPECT_EQ(1, second.dispatchCalls);
    EXPECT_EQ(0, first.dispatchCalls);
    EXPECT_TRUE(log.contains("!dispatch"));

    /* every service is asked to remove, even after a refusal */
    second.removeResult = QEL_FALSE;
    EXPECT_FALSE(PRESParticipant_removeRemoteEndpointsByObjectId(participant, 0x000003C7u, worker));
    EXPECT_EQ(1, first.removeCalls);
    EXPECT_EQ(0x000003C7u, first.lastPattern.objectId);
    const MIGRtpsGuid guid = {{7, 8, 9}, 0x000001C1u};
    second.removeResult = QEL_TRUE;
    EXPECT_TRUE(PRESParticipant_removeMatchingRemoteEndpointsByGuid(participant, &guid, worker));
    EXPECT_EQ(7u, first.lastPattern.prefix.hostId);
    EXPECT_EQ(0u, first.lastPattern.objectId);
}

TEST_F(ServiceTest, LookupEntityAsksServicesUnlessTheIdIsATopicKind)
{
    ASSERT_TRUE(PRESParticipant_assertService(participant, 1, &first.table, worker));
    int marker = 0;
    first.entity = &marker;
    int32_t status = 0;
    const MIGRtpsGuid reader = {{1, 2, 3}, 0x000001C1u};
    EXPECT_EQ(&marker, PRESParticipant_lookupEntity(participant, &status, &reader, worker));
    EXPECT_EQ(1, first.lookupCalls);
    for (uint32_t kind : {0x0Au, 0x3Fu, 0x4Au, 0x8Au, 0xCAu}) {
        const MIGRtpsGuid topic = {{1, 2, 3}, 0x00000100u | kind};
        EXPECT_EQ(nullptr, PRESParticipant_lookupEntity(participant, &status, &topic, worker));
    }
    EXPECT_EQ(1, first.lookupCalls);
}

TEST_F(ServiceTest, AnIgnoredParticipantIgnoresEveryEndpoint)
{
    const MIGRtpsGuid ignoredParticipant = {{4, 5, 6}, 0};
    REDACursor *cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_IGNORED_ENTITY, worker);
    ASSERT_TRUE(REDACursor_lockTable(cursor, nullptr));
    ASSERT_TRUE(REDACursor_assertRecord(cursor, nullptr, nullptr, nullptr, &ignoredParticipant, nullptr));
    REDACursor_finish(cursor);
    const MIGRtpsGuid endpoint = {{4, 5, 6}, 0x000012C2u};
    const MIGRtpsGuid other = {{4, 5, 7}, 0x000012C2u};
    EXPECT_TRUE(PRESParticipant_isEndpointIgnored(participant, &endpoint, worker));
    EXPECT_FALSE(PRESParticipant_isEndpointIgnored(participant, &other, worker));
}

TEST_F(ServiceTest, TheParticipantRateIsTheSmallestAskedAndTheChannelHearsEachChange)
{
    RecordingChannel channel;
    channel.table.assertManualLiveliness = nullptr;
    channel.table.setAutomaticLivelinessRate = recordRate;
    PRESParticipant_setInterParticipantChannel(participant, &channel.table);
    ASSERT_TRUE(PRESParticipant_assertService(participant, 1, &first.table, worker));
    ASSERT_TRUE(PRESParticipant_assertService(participant, 2, &second.table, worker));
    const QELNtpTime five = {5, 0u}, two = {2, 0u}, infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    ASSERT_TRUE(PRESParticipant_setLivelinessUpdateRate(participant, &first.table, &five, QEL_FALSE, worker));
    ASSERT_TRUE(PRESParticipant_setLivelinessUpdateRate(participant, &second.table, &two, QEL_FALSE, worker));
    EXPECT_EQ(2, participant->livelinessRate.sec);
    EXPECT_EQ(2, channel.rateCalls);
    EXPECT_EQ(0x7FFFFFFF, participant->secureLivelinessRate.sec); /* the other slot is its own */
    ASSERT_TRUE(PRESParticipant_setLivelinessUpdateRate(participant, &second.table, &infinite, QEL_FALSE, worker));
    EXPECT_EQ(5, participant->livelinessRate.sec);
    EXPECT_EQ(3, channel.rateCalls);
    EXPECT_EQ(5, channel.lastRate.sec);
    const QELNtpTime fiveAgain = {5, 0u};
    ASSERT_TRUE(PRESParticipant_setLivelinessUpdateRate(participant, &first.table, &fiveAgain, QEL_FALSE, worker));
    EXPECT_EQ(3, channel.rateCalls); /* no change, no call */
    ASSERT_TRUE(PRESParticipant_setLivelinessUpdateRate(participant, &first.table, &infinite, QEL_FALSE, worker));
}

TEST_F(ServiceTest, LivelinessUpdatesFromManyThreadsMeetOneRefresher)
{
    enum { WRITERS = 4, UPDATES = 2000 };
    std::vector<std::thread> writers;
    for (int w = 0; w < WRITERS; ++w) {
        writers.emplace_back([this, w] {
            REDAWorker *own = REDAWorkerFactory_createWorker(factory, "writer");
            for (int i = 1; i <= UPDATES; ++i) {
                const QELNtpTime time = {w * UPDATES + i, 0u};
                PRESParticipant_updateLiveliness(participant, &time, own);
            }
            REDAWorkerFactory_destroyWorker(factory, own);
        });
    }
    std::thread refresher([this] {
        REDAWorker *own = REDAWorkerFactory_createWorker(factory, "refresher");
        for (int i = 0; i < 2000; ++i) {
            QELNtpTime time;
            PRESParticipant_refreshIfUpdated(participant, &time, own);
        }
        REDAWorkerFactory_destroyWorker(factory, own);
    });
    for (std::thread &writer : writers) {
        writer.join();
    }
    refresher.join();
    QELNtpTime last;
    ASSERT_TRUE(PRESParticipant_getLastLivelinessUpdate(participant, &last, worker));
    EXPECT_EQ(0, last.sec % UPDATES); /* some writer's final update */
    EXPECT_GT(last.sec, 0);
}

TEST_F(ServiceTest, LookupEntityFindsTheLocalTopicOfTheGuid)
{
    PRESTypePlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    int32_t status = 0;
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &plugin, "T", nullptr, worker));
    PRESTopic *square =
        PRESParticipant_createTopic(participant, &status, nullptr, "Square", "T", 0x0A, nullptr, nullptr, 0, worker);
    PRESTopic *circle =
        PRESParticipant_createTopic(participant, &status, nullptr, "Circle", "T", 0x0A, nullptr, nullptr, 0, worker);
    ASSERT_NE(nullptr, square);
    ASSERT_NE(nullptr, circle);
    ASSERT_TRUE(PRESParticipant_assertService(participant, 1, &first.table, worker));
    for (PRESTopic *topic : {square, circle}) {
        const MIGRtpsGuid guid = {topic->prefix, topic->objectId};
        EXPECT_EQ((void *)topic, PRESParticipant_lookupEntity(participant, &status, &guid, worker));
    }
    /* the same object id under another prefix, and an id no topic has */
    const MIGRtpsGuid elsewhere = {{square->prefix.hostId + 1, square->prefix.appId, square->prefix.instanceId},
                                   square->objectId};
    EXPECT_EQ(nullptr, PRESParticipant_lookupEntity(participant, &status, &elsewhere, worker));
    const MIGRtpsGuid unknown = {square->prefix, 0x00FFFF0Au};
    EXPECT_EQ(nullptr, PRESParticipant_lookupEntity(participant, &status, &unknown, worker));
    EXPECT_EQ(0, first.lookupCalls) << "topic ids are not asked of the services";
    ASSERT_TRUE(PRESParticipant_destroyTopic(participant, &status, circle, worker));
    ASSERT_TRUE(PRESParticipant_destroyTopic(participant, &status, square, worker));
}

TEST_F(ServiceTest, ALocalTypeGivesItsPluginAndCountsItsTopics)
{
    int32_t status = 0;
    REDAWeakReference typeName;
    ASSERT_TRUE(PRESParticipant_addStringWeakReference(participant, &status, &typeName, "ShapeType", worker));
    REDACursor *cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_LOCAL_TYPE, worker);
    ASSERT_TRUE(REDACursor_lockTable(cursor, nullptr));
    PRESParticipantLocalTypeRO plugin;
    memset(&plugin, 0x5A, sizeof(plugin));
    REDAWeakReference localType;
    /* local types are asserted with the record area, as every record that changes is */
    int32_t *counts = (int32_t *)REDACursor_assertAndModifyReadWriteArea(cursor, nullptr, nullptr, &localType,
                                                                         &typeName, &plugin, participant->recordEA);
    ASSERT_NE(nullptr, counts);
    *counts = 0;
    REDACursor_finish(cursor);

    const char *found = (const char *)PRESParticipant_getTypePluginFromLocalType(participant, &localType, worker);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(0, memcmp(found, &plugin, sizeof(plugin)));
    ASSERT_TRUE(PRESParticipant_changeLocalTopicCOuntInLocalType(participant, 2, &localType, worker));
    ASSERT_TRUE(PRESParticipant_changeLocalTopicCOuntInLocalType(participant, -1, &localType, worker));
    cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_LOCAL_TYPE, worker);
    ASSERT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &localType));
    int32_t topics = -1;
    REDACursor_copyReadWriteArea(cursor, nullptr, &topics, sizeof(topics), 0, QEL_FALSE);
    REDACursor_finish(cursor);
    EXPECT_EQ(1, topics);
}

TEST_F(ServiceTest, TheOwnPrefixNeverReachesTheRemoteTable)
{
    participant->guid = {{1, 2, 3}, 0x1C1u};
    participant->lastRefresh = {11, 0u};
    QELNtpTime manual = {0, 0u}, automatic = {0, 0u};
    int32_t shmem = -1;
    ParticipantLogCapture log;
    EXPECT_TRUE(PRESParticipant_getLocalOrRemoteParticipantLivelinessTs(participant, &manual, &automatic,
                                                                        &participant->guid.prefix, QEL_FALSE, worker));
    EXPECT_EQ(11, manual.sec);
    EXPECT_TRUE(PRESParticipant_getLocalOrRemoteParticipantShmemTransportCompatibility(
        participant, &shmem, &participant->guid.prefix, worker));
    EXPECT_EQ(0, shmem);
    EXPECT_EQ("", log.output());
    const MIGRtpsGuidPrefix unknown = {9, 9, 9};
    EXPECT_FALSE(
        PRESParticipant_getLocalOrRemoteParticipantLivelinessTs(participant, &manual, &automatic, &unknown, 0, worker));
    EXPECT_TRUE(log.contains("!goto key remoteParticipant"));
}
