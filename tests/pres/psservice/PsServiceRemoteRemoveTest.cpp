#include "pres/psservice/PsServiceRemoteEndpointFixture.h"

namespace {

class PsServiceRemoteRemoveTest : public PsServiceRemoteEndpointFixture {
protected:
    const PRESPsServiceRemoveEventData *lastRemoveEvent() const
    {
        for (auto it = generator.posts.rbegin(); it != generator.posts.rend(); ++it) {
            if (it->listener == &service->eventListeners[PRES_PS_SERVICE_EVENT_REMOVE_REMOTE_ENDPOINT].listener) {
                return (const PRESPsServiceRemoveEventData *)it->storage.data();
            }
        }
        return nullptr;
    }
    QELBool remove(const MIGRtpsGuid &guid, int32_t *reason)
    {
        return service->table.removeRemoteEndpoint(&service->table, reason, &guid, worker);
    }
};

TEST_F(PsServiceRemoteRemoveTest, RemovingAnUnknownGuidFailsQuietlyWithNotFound)
{
    int32_t reason = 0;
    PsServiceLogCapture log;
    EXPECT_FALSE(remove(guidOf(0x00000102u), &reason));
    EXPECT_EQ(0x20d1008, reason);
    EXPECT_EQ("", log.output());
    /* Ignoring such an endpoint still succeeds. */
    const MIGRtpsGuid guid = peerGuidOf(0x00000207u);
    EXPECT_TRUE(PRESPsService_ignoreRemoteEndpoint(service, &guid, worker));
    EXPECT_TRUE(PRESParticipant_isEndpointIgnored(participant, &guid, worker));
}

TEST_F(PsServiceRemoteRemoveTest, ARemovedWriterLeavesTheTableTheCountAndTellsMatching)
{
    const MIGRtpsGuid guid = guidOf(0x00000102u);
    PRESPsRemoteWriterProperty *p = writerProperty();
    REDASequenceNumber numbers[3] = {};
    p->channelSequenceNumbers = numbers;
    p->channelCount = 3;
    p->parameters.presentation.access_scope = 2;
    p->parameters.service_kind.kind = 1;
    ASSERT_TRUE(assertEndpoint(guid, p));
    EXPECT_EQ(1, service->remoteWriterCount);
    int32_t reason = 0;
    ASSERT_TRUE(remove(guid, &reason));
    EXPECT_EQ(0x20d1001, reason);
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
    EXPECT_EQ(0, service->remoteWriterCount);
    const PRESPsServiceRemoveEventData *event = lastRemoveEvent();
    ASSERT_NE(nullptr, event);
    EXPECT_EQ(0, memcmp(&guid, &event->guid, sizeof(guid)));
    EXPECT_EQ(0x02u, event->entityKind);
    EXPECT_EQ(3, event->sequenceNumberCount);
    /* A persistence service's GROUP scope is handed over as TOPIC. */
    EXPECT_EQ(1, event->accessScope);
    EXPECT_EQ((std::vector<char>{'a', 'r'}), configListener.calls);
    /* The topic type went with it: the participant no longer knows the pair. */
    REDAWeakReference pair = REDA_WEAK_REFERENCE_INITIALIZER;
    EXPECT_FALSE(PRESParticipant_lookupRemoteTopicType(participant, &pair, "Topic", "Type", worker));
}

TEST_F(PsServiceRemoteRemoveTest, AReaderEventCarriesNoScopeAndABuiltinIsNotTold)
{
    const MIGRtpsGuid builtin = guidOf(0x000004C7u);
    PRESPsRemoteReaderProperty *p = readerProperty();
    p->parameters.presentation.access_scope = 2;
    ASSERT_TRUE(assertEndpoint(builtin, p));
    ASSERT_TRUE(remove(builtin, nullptr));
    const PRESPsServiceRemoveEventData *event = lastRemoveEvent();
    ASSERT_NE(nullptr, event);
    EXPECT_EQ(0xC7u, event->entityKind);
    EXPECT_EQ(0, event->sequenceNumberCount);
    EXPECT_EQ(0, event->accessScope);
    EXPECT_TRUE(configListener.calls.empty());
}

/*
 * A removal can run inside a walk that holds the table locked through the same worker's cursor (a reader's listener
 * the participant removal calls drops a discovery endpoint): the walk keeps its cursor and its lock, and once it
 * finishes the worker holds nothing.
 */
TEST_F(PsServiceRemoteRemoveTest, ARemovalInsideALockedWalkOfTheTableLeavesTheWalkItsCursor)
{
    struct Case {
        uint32_t objectId;
        int32_t table;
    };
    for (const Case &c : {Case{0x00000102u, PRES_PS_SERVICE_TABLE_REMOTE_WRITER},
                          Case{0x00000107u, PRES_PS_SERVICE_TABLE_REMOTE_READER}}) {
        const MIGRtpsGuid guid = guidOf(c.objectId);
        if (c.table == PRES_PS_SERVICE_TABLE_REMOTE_WRITER) {
            ASSERT_TRUE(assertEndpoint(guid, writerProperty()));
        } else {
            ASSERT_TRUE(assertEndpoint(guid, readerProperty()));
        }
        REDACursor *walk = PRESPsService_startLockedCursorI(service, c.table, 0, worker);
        ASSERT_NE(nullptr, walk);
        ASSERT_TRUE(remove(guid, nullptr)) << c.objectId;
        EXPECT_TRUE(REDACursor_isStarted(walk)) << c.objectId;
        EXPECT_TRUE(REDAWorker_holdsExclusiveArea(worker, walk->table->tableArea)) << c.objectId;
        REDACursor_finish(walk);
        EXPECT_EQ(0, worker->level) << c.objectId;
        /* Counted through the first cursor, which the walk no longer holds. */
        EXPECT_EQ(0, records(c.table)) << c.objectId;
    }
}

/*
 * A participant's removal from discovery can run inside the walk of another participant's removal, which holds both
 * remote endpoint tables locked through the worker's first cursors (a discovery reader's listener, called by the
 * walk, hears that a participant's instance lost its writers): the walk keeps its cursors and its locks, and once it
 * finishes the worker holds nothing.
 */
TEST_F(PsServiceRemoteRemoveTest, ParticipantEndpointsRemovedInsideALockedWalkOfBothTablesLeaveTheWalkItsCursors)
{
    ASSERT_TRUE(assertEndpoint(guidOf(0x00000102u), writerProperty()));
    ASSERT_TRUE(assertEndpoint(guidOf(0x00000107u), readerProperty()));
    REDACursor *readers = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 0, worker);
    ASSERT_NE(nullptr, readers);
    REDACursor *writers = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 0, worker);
    ASSERT_NE(nullptr, writers);
    const MIGRtpsGuid pattern = guidOf(0);
    ASSERT_TRUE(service->table.removeMatchingRemoteEndpoints(&service->table, &pattern, 1, worker));
    for (REDACursor *walk : {readers, writers}) {
        EXPECT_TRUE(REDACursor_isStarted(walk));
        EXPECT_TRUE(REDAWorker_holdsExclusiveArea(worker, walk->table->tableArea));
    }
    REDACursor_finish(writers);
    REDACursor_finish(readers);
    EXPECT_EQ(0, worker->level);
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_REMOTE_READER));
    EXPECT_EQ(1, postsTo(PRES_PS_SERVICE_EVENT_REMOVE_MATCHING_REMOTE_ENDPOINTS));
}

TEST_F(PsServiceRemoteRemoveTest, RemovingByTopicCountsWritersAndReaders)
{
    ASSERT_TRUE(assertEndpoint(guidOf(0x00000102u), writerProperty("A")));
    ASSERT_TRUE(assertEndpoint(guidOf(0x00000202u), writerProperty("B")));
    ASSERT_TRUE(assertEndpoint(guidOf(0x00000107u), readerProperty("A")));
    ASSERT_TRUE(assertEndpoint(guidOf(0x00000207u), readerProperty("A")));
    int32_t removed = -1;
    int32_t reason = 0;
    ASSERT_TRUE(service->table.removeRemoteEndpointsByTopic(&service->table, &reason, &removed, "A", worker));
    EXPECT_EQ(3, removed);
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_REMOTE_READER));
    EXPECT_EQ(3, postsTo(PRES_PS_SERVICE_EVENT_REMOVE_REMOTE_ENDPOINT));
    EXPECT_EQ(1, service->remoteWriterCount);
    EXPECT_EQ(0, service->remoteReaderCount);
    ASSERT_TRUE(service->table.removeRemoteEndpointsByTopic(&service->table, &reason, nullptr, "none", worker));
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
}

TEST_F(PsServiceRemoteRemoveTest, RemovingAParticipantKeepsItsDiscoveryEndpointsUnlessAsked)
{
    const uint32_t ids[] = {0x00000102u, 0x00000107u, 0x000100C2u, 0x000100C7u, 0x000201C3u, 0x000201C4u};
    for (uint32_t id : ids) {
        if (PRESPsService_getEndpointKindI(id) == PRES_PS_SERVICE_GROUP_KIND_WRITER) {
            ASSERT_TRUE(assertEndpoint(guidOf(id), writerProperty())) << id;
        } else {
            ASSERT_TRUE(assertEndpoint(guidOf(id), readerProperty())) << id;
        }
    }
    const MIGRtpsGuid pattern = guidOf(0);
    ASSERT_TRUE(service->table.removeMatchingRemoteEndpoints(&service->table, &pattern, 0, worker));
    EXPECT_EQ(2, records(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
    EXPECT_EQ(2, records(PRES_PS_SERVICE_TABLE_REMOTE_READER));
    EXPECT_EQ(0, service->remoteWriterCount);
    EXPECT_EQ(0, service->remoteReaderCount);
    EXPECT_EQ(1, postsTo(PRES_PS_SERVICE_EVENT_REMOVE_MATCHING_REMOTE_ENDPOINTS));
    EXPECT_EQ(0, postsTo(PRES_PS_SERVICE_EVENT_REMOVE_REMOTE_ENDPOINT));
    ASSERT_TRUE(service->table.removeMatchingRemoteEndpoints(&service->table, &pattern, 1, worker));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_REMOTE_READER));
    const RecordingGenerator::Post &last = generator.posts.back();
    const PRESPsServiceRemoveMatchingEventData *event =
        (const PRESPsServiceRemoveMatchingEventData *)last.storage.data();
    EXPECT_EQ(1, event->includeBuiltins);
    EXPECT_EQ(nullptr, event->interceptorHandleNode);
}

TEST_F(PsServiceRemoteRemoveTest, AZeroPrefixWordRemovesNothingButStillPosts)
{
    ASSERT_TRUE(assertEndpoint(guidOf(0x00000102u), writerProperty()));
    const MIGRtpsGuid pattern = {{participant->guid.prefix.hostId, 0, participant->guid.prefix.instanceId}, 0x102u};
    ASSERT_TRUE(service->table.removeMatchingRemoteEndpoints(&service->table, &pattern, 1, worker));
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
    EXPECT_EQ(1, postsTo(PRES_PS_SERVICE_EVENT_REMOVE_MATCHING_REMOTE_ENDPOINTS));
}

TEST_F(PsServiceRemoteRemoveTest, AnIgnoredKnownEndpointIsRemovedAndStaysOut)
{
    const MIGRtpsGuid guid = peerGuidOf(0x00000107u);
    ASSERT_TRUE(holdPeerParticipant());
    ASSERT_TRUE(assertEndpoint(guid, readerProperty()));
    ASSERT_TRUE(PRESPsService_ignoreRemoteEndpoint(service, &guid, worker));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_REMOTE_READER));
    int32_t reason = 0;
    EXPECT_FALSE(assertEndpoint(guid, readerProperty(), &reason));
    EXPECT_EQ(0x20d1013, reason);
}

} // namespace

namespace {

TEST_F(PsServiceRemoteRemoveTest, APartitionIsHeldWhileTheEndpointIsRecorded)
{
    const MIGRtpsGuid guid = guidOf(0x00000102u);
    PRESPsRemoteWriterProperty *p = writerProperty();
    char partition[] = "p1";
    p->parameters.partition = {(DDS_Long)sizeof(partition), 2, partition};
    ASSERT_TRUE(assertEndpoint(guid, p));
    PRESPsServiceRemoteWriterRO ro;
    PRESPsServiceRemoteWriterRW rw;
    ASSERT_TRUE(readRecord(PRES_PS_SERVICE_TABLE_REMOTE_WRITER, guid, &ro, &rw));
    EXPECT_TRUE(PRESPsQosTable_holdsPartition(&rw.partition));
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_PARTITION));
    /* The same partition again keeps the one record. */
    ASSERT_TRUE(assertEndpoint(guid, p));
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_PARTITION));
    ASSERT_TRUE(remove(guid, nullptr));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_PARTITION));
}

TEST_F(PsServiceRemoteRemoveTest, OnlyAnotherParticipantsWriterOrReaderIsIgnored)
{
    /* Each refused without a trace: neither the GUID nor its participant is ignored afterwards. */
    const struct {
        const char *name;
        MIGRtpsGuid guid;
    } refused[] = {
        {"our own reader", guidOf(0x00000107u)},
        {"our own writer", guidOf(0x00000102u)},
        {"another participant", peerGuidOf(0x000001C1u)},
        {"another participant with the entity id 0", peerGuidOf(0u)},
        {"another participant's publisher", peerGuidOf(0x00000108u)},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        PsServiceLogCapture log;
        EXPECT_FALSE(PRESPsService_ignoreRemoteEndpoint(service, &c.guid, worker));
        EXPECT_NE(std::string::npos, log.output().find("precondition")) << log.output();
        EXPECT_FALSE(PRESParticipant_isEndpointIgnored(participant, &c.guid, worker));
    }
    const MIGRtpsGuid peerReader = peerGuidOf(0x00000207u);
    EXPECT_FALSE(PRESParticipant_isEndpointIgnored(participant, &peerReader, worker));
    /* Our own reader is asserted and matched as before. */
    EXPECT_TRUE(assertEndpoint(guidOf(0x00000107u), readerProperty()));
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_REMOTE_READER));
}

} // namespace
