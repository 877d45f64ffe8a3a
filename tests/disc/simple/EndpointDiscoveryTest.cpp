#include "disc/simple/DiscoveryFixture.h"

namespace {

const MIGRtpsGuidPrefix kPeer = {0x0A0A0A0Au, 0x0B0B0B0Bu, 0x0C0C0C0Cu};
const MIGRtpsGuidPrefix kOtherPeer = {0x0D0D0D0Du, 0x0B0B0B0Bu, 0x0C0C0C0Cu};

/* A topic whose discovery the security plug-in protects. */
QELBool protectSecretTopic(PRESParticipant *, void *attributes, PRESSecurityHandle, const char *topicName)
{
    ((PRESTopicSecurityAttributes *)attributes)->isDiscoveryProtected = strcmp(topicName, "Secret") == 0;
    return QEL_TRUE;
}

class EndpointDiscoveryTest : public DiscoveryFixture {
protected:
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        first = registerEdp(&plugins[0]);
        second = registerEdp(&plugins[1]);
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, second);
        knownRemoteParticipants().insert(std::make_tuple(kPeer.hostId, kPeer.appId, kPeer.instanceId));
        knownRemoteParticipants().insert(std::make_tuple(kOtherPeer.hostId, kOtherPeer.appId, kOtherPeer.instanceId));
        memset(&publicationParameters, 0, sizeof(publicationParameters));
        memset(&subscriptionParameters, 0, sizeof(subscriptionParameters));
        strcpy(topicName, "Square");
        publicationParameters.topic_name = topicName;
        subscriptionParameters.topic_name = topicName;
        origin = {{kPeer, 0x000003C2u}, {0, 0u}};
    }
    DISCBuiltinTopicPublicationData publication(const MIGRtpsGuidPrefix &prefix, uint32_t objectId)
    {
        DISCBuiltinTopicPublicationData data;
        data.participant_key = {prefix, DISC_PARTICIPANT_OBJECT_ID};
        data.key = {prefix, objectId};
        data.parameters = &publicationParameters;
        return data;
    }
    DISCBuiltinTopicSubscriptionData subscription(const MIGRtpsGuidPrefix &prefix, uint32_t objectId)
    {
        DISCBuiltinTopicSubscriptionData data;
        data.participant_key = {prefix, DISC_PARTICIPANT_OBJECT_ID};
        data.key = {prefix, objectId};
        data.parameters = &subscriptionParameters;
        return data;
    }
    bool writerRecord(const MIGRtpsGuid &guid, DISCRemoteEndpointRW *copy)
    {
        return remoteEndpoint(DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS, guid, copy);
    }

    DISCEdpRegistration *first = nullptr;
    DISCEdpRegistration *second = nullptr;
    DISCBuiltinTopicPublicationParameterData publicationParameters;
    DISCBuiltinTopicSubscriptionParameterData subscriptionParameters;
    char topicName[16];
    DISCSampleOrigin origin;
};

} // namespace

TEST_F(EndpointDiscoveryTest, TheLastPluginToLetGoUnregistersTheWriter)
{
    const DISCBuiltinTopicPublicationData writer = publication(kPeer, 0x00000102u);
    int32_t reason = 0;
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, &reason, &writer, &origin, nullptr, worker));
    EXPECT_EQ(1, reason);
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(second, &reason, &writer, &origin, nullptr, worker));
    DISCRemoteEndpointRW record;
    ASSERT_TRUE(writerRecord(writer.key, &record));
    EXPECT_EQ(2, record.assertedCount);
    EXPECT_EQ(2, service.asserts);

    EXPECT_TRUE(DISCEndpointDiscoveryPlugin_unregisterRemoteWriter(first, &reason, &writer.key, &origin, worker));
    EXPECT_EQ(0, service.unregisters); /* the second plug-in still asserts it */
    ASSERT_TRUE(writerRecord(writer.key, &record));
    EXPECT_EQ(1, record.assertedCount);
    EXPECT_EQ(0, record.asserted[0]);
    EXPECT_EQ(1, record.asserted[1]);

    DiscLogCapture log;
    EXPECT_TRUE(DISCEndpointDiscoveryPlugin_unregisterRemoteWriter(second, &reason, &writer.key, &origin, worker));
    EXPECT_EQ(1, service.unregisters);
    EXPECT_FALSE(writerRecord(writer.key, &record));
    EXPECT_TRUE(log.contains("fully unregistered remote endpoint: 0XA0A0A0A,0XB0B0B0B,0XC0C0C0C,0X102\n"))
        << log.output();
    EXPECT_TRUE(log.contains("remote entity unregistered: ")) << log.output();
}

TEST_F(EndpointDiscoveryTest, ReassertionCountsOncePerPluginAndBumpsTheSerial)
{
    const DISCBuiltinTopicPublicationData writer = publication(kPeer, 0x00000102u);
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, nullptr, &writer, &origin, nullptr, worker));
    DISCRemoteEndpointRW before;
    ASSERT_TRUE(writerRecord(writer.key, &before));
    EXPECT_EQ(manager->serialCounter, before.serial);
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, nullptr, &writer, &origin, nullptr, worker));
    DISCRemoteEndpointRW after;
    ASSERT_TRUE(writerRecord(writer.key, &after));
    EXPECT_EQ(1, after.assertedCount);
    EXPECT_EQ(before.serial + 1, after.serial);
    EXPECT_EQ(2, service.asserts);

    /* the counter is shared: a new reader's record takes the next value */
    const DISCBuiltinTopicSubscriptionData reader = subscription(kPeer, 0x00000207u);
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteReader(first, nullptr, &reader, &origin, nullptr, worker));
    DISCRemoteEndpointRW readerRecord;
    ASSERT_TRUE(remoteEndpoint(DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS, reader.key, &readerRecord));
    EXPECT_EQ(before.serial + 1, readerRecord.serial);
}

/*
 * The key's kind octet says what an announcement is: a publication keyed as a reader, or a subscription keyed as a
 * writer, is refused with a warning before anything reads it as the other kind.
 */
TEST_F(EndpointDiscoveryTest, AnAnnouncementKeyedAsTheOtherKindIsRefused)
{
    struct Case {
        bool writer;
        uint32_t objectId;
    };
    for (const Case &c : {Case{true, 0x00000107u}, Case{true, 0x000001C7u}, Case{false, 0x00000102u},
                          Case{false, 0x000001C3u}, Case{true, 0x00000100u}}) {
        SCOPED_TRACE(c.objectId);
        DiscLogCapture log;
        int32_t reason = 0;
        DISCRemoteEndpointRW record;
        if (c.writer) {
            const DISCBuiltinTopicPublicationData data = publication(kPeer, c.objectId);
            EXPECT_TRUE(
                DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, &reason, &data, &origin, nullptr, worker));
            EXPECT_FALSE(writerRecord(data.key, &record));
        } else {
            const DISCBuiltinTopicSubscriptionData data = subscription(kPeer, c.objectId);
            EXPECT_TRUE(
                DISCEndpointDiscoveryPlugin_assertRemoteReader(first, &reason, &data, &origin, nullptr, worker));
            EXPECT_FALSE(remoteEndpoint(DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS, data.key, &record));
        }
        EXPECT_EQ(0, service.asserts);
        EXPECT_TRUE(log.contains("bad parameter 0XA0A0A0A,0XB0B0B0B,0XC0C0C0C,")) << log.output();
    }
}

TEST_F(EndpointDiscoveryTest, RefusalsAndSilentConsumption)
{
    int32_t reason = 0;
    DISCRemoteEndpointRW record;
    {
        /* the local participant's own endpoint */
        const DISCBuiltinTopicPublicationData own = publication(participant->guid.prefix, 0x00000102u);
        DiscLogCapture log;
        EXPECT_FALSE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, &reason, &own, &origin, nullptr, worker));
        EXPECT_EQ(3, reason);
        EXPECT_FALSE(writerRecord(own.key, &record));
        EXPECT_TRUE(log.contains("plugin asserting participant's own entity (ignored): ")) << log.output();
    }
    {
        /* a participant the presentation participant does not hold */
        const MIGRtpsGuidPrefix stranger = {5, 5, 5};
        const DISCBuiltinTopicPublicationData unknown = publication(stranger, 0x00000102u);
        DiscLogCapture log;
        EXPECT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, &reason, &unknown, &origin, nullptr, worker));
        EXPECT_FALSE(writerRecord(unknown.key, &record));
        EXPECT_TRUE(log.contains("remote participant of remote endpoint not previously asserted: 0X5,0X5,0X5,0X1C1\n"))
            << log.output();
    }
    {
        /* the user ignores it */
        const DISCBuiltinTopicPublicationData ignored = publication(kPeer, 0x00000302u);
        service.failStatus = 0x20d1013;
        DiscLogCapture log;
        EXPECT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, &reason, &ignored, &origin, nullptr, worker));
        EXPECT_FALSE(writerRecord(ignored.key, &record));
        EXPECT_TRUE(log.contains("remote entity ignored by user: ")) << log.output();
        /* any other refusal fails */
        service.failStatus = 0x20d1001;
        EXPECT_FALSE(
            DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, &reason, &ignored, &origin, nullptr, worker));
        EXPECT_TRUE(log.contains("!assert remote endpoint: ")) << log.output();
        service.failStatus = 0;
    }
    EXPECT_EQ(2, service.asserts);
}

TEST_F(EndpointDiscoveryTest, UnregisteringWhatThePluginNeverAssertedChangesNothing)
{
    const DISCBuiltinTopicPublicationData writer = publication(kPeer, 0x00000102u);
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, nullptr, &writer, &origin, nullptr, worker));
    DiscLogCapture log;
    EXPECT_TRUE(DISCEndpointDiscoveryPlugin_unregisterRemoteWriter(second, nullptr, &writer.key, &origin, worker));
    EXPECT_TRUE(log.contains("remote endpoint not previously asserted by plugin: ")) << log.output();
    DISCRemoteEndpointRW record;
    ASSERT_TRUE(writerRecord(writer.key, &record));
    EXPECT_EQ(1, record.assertedCount);
    const MIGRtpsGuid unknown = {kPeer, 0x00000902u};
    EXPECT_TRUE(DISCEndpointDiscoveryPlugin_unregisterRemoteWriter(first, nullptr, &unknown, &origin, worker));
    EXPECT_TRUE(log.contains("remote endpoint not known by plugin: ")) << log.output();
    EXPECT_EQ(0, service.unregisters);
}

TEST_F(EndpointDiscoveryTest, RemovalTakesTheEndpointAwayWhoeverAssertsIt)
{
    const DISCBuiltinTopicSubscriptionData reader = subscription(kPeer, 0x00000207u);
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteReader(first, nullptr, &reader, &origin, nullptr, worker));
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteReader(second, nullptr, &reader, &origin, nullptr, worker));
    EXPECT_TRUE(DISCEndpointDiscoveryPlugin_removeRemoteReader(first, nullptr, &reader.key, &origin, worker));
    EXPECT_EQ(1, service.removes);
    DISCRemoteEndpointRW record;
    EXPECT_FALSE(remoteEndpoint(DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS, reader.key, &record));
    /* a second disposal of it finds nothing */
    DiscLogCapture log;
    EXPECT_TRUE(DISCEndpointDiscoveryPlugin_removeRemoteReader(second, nullptr, &reader.key, &origin, worker));
    EXPECT_EQ(1, service.removes);
    /* a service that no longer knows it is no failure */
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteReader(first, nullptr, &reader, &origin, nullptr, worker));
    service.failStatus = 0x20d1008;
    EXPECT_TRUE(DISCEndpointDiscoveryPlugin_removeRemoteReader(first, nullptr, &reader.key, &origin, worker));
    EXPECT_FALSE(remoteEndpoint(DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS, reader.key, &record));
}

TEST_F(EndpointDiscoveryTest, UnregisteringAParticipantsEndpointsKeepsOtherParticipants)
{
    int32_t reason = 0;
    {
        DiscLogCapture log;
        const MIGRtpsGuid participantGuid = {kPeer, DISC_PARTICIPANT_OBJECT_ID};
        EXPECT_TRUE(DISCEndpointDiscoveryPlugin_unregisterParticipantRemoteEndpoints(
            first, &reason, DISC_REMOTE_ENDPOINT_KIND_WRITER, &participantGuid, &origin, worker));
        EXPECT_TRUE(
            log.contains("remote endpoint not previously asserted by plugin: 0XA0A0A0A,0XB0B0B0B,0XC0C0C0C,0\n"))
            << log.output();
    }
    for (uint32_t id : {0x00000102u, 0x00000202u, 0x00000302u}) {
        for (const MIGRtpsGuidPrefix &prefix : {kPeer, kOtherPeer}) {
            const DISCBuiltinTopicPublicationData writer = publication(prefix, id);
            ASSERT_TRUE(
                DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, nullptr, &writer, &origin, nullptr, worker));
        }
    }
    const DISCBuiltinTopicPublicationData shared = publication(kPeer, 0x00000202u);
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(second, nullptr, &shared, &origin, nullptr, worker));
    const MIGRtpsGuid participantGuid = {kPeer, DISC_PARTICIPANT_OBJECT_ID};
    EXPECT_TRUE(DISCEndpointDiscoveryPlugin_unregisterParticipantRemoteEndpoints(
        first, &reason, DISC_REMOTE_ENDPOINT_KIND_WRITER, &participantGuid, &origin, worker));
    /* two left the presentation layer; the one the second plug-in asserts stays */
    EXPECT_EQ(2, service.unregisters);
    DISCRemoteEndpointRW record;
    for (uint32_t id : {0x00000102u, 0x00000302u}) {
        EXPECT_FALSE(writerRecord({kPeer, id}, &record)) << id;
        EXPECT_TRUE(writerRecord({kOtherPeer, id}, &record)) << id;
    }
    ASSERT_TRUE(writerRecord(shared.key, &record));
    EXPECT_EQ(1, record.assertedCount);
    EXPECT_EQ(1, record.asserted[1]);
}

/*
 * Endpoints hash by their participant's prefix as the sum of its words: a peer whose words sum like another's shares
 * its bucket, and one whose key sorts just after it is the next record the walk over a participant's endpoints finds.
 * Unregistering the first participant's endpoints stops there, and the neighbour's stay, readers and writers alike.
 */
TEST_F(EndpointDiscoveryTest, UnregisteringAParticipantsEndpointsKeepsAPeerSharingItsBucket)
{
    const MIGRtpsGuidPrefix larger = {kPeer.hostId + 1u, kPeer.appId, kPeer.instanceId - 1u};
    const MIGRtpsGuidPrefix smaller = {kPeer.hostId - 1u, kPeer.appId, kPeer.instanceId + 1u};
    for (const MIGRtpsGuidPrefix &prefix : {larger, smaller}) {
        knownRemoteParticipants().insert(std::make_tuple(prefix.hostId, prefix.appId, prefix.instanceId));
    }
    for (const MIGRtpsGuidPrefix &prefix : {kPeer, larger, smaller}) {
        for (uint32_t id : {0x00000102u, 0x00000202u}) {
            const DISCBuiltinTopicPublicationData writer = publication(prefix, id);
            ASSERT_TRUE(
                DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, nullptr, &writer, &origin, nullptr, worker));
            const DISCBuiltinTopicSubscriptionData reader = subscription(prefix, id + 5u);
            ASSERT_TRUE(
                DISCEndpointDiscoveryPlugin_assertRemoteReader(first, nullptr, &reader, &origin, nullptr, worker));
        }
    }
    int32_t reason = 0;
    const MIGRtpsGuid participantGuid = {kPeer, DISC_PARTICIPANT_OBJECT_ID};
    for (int32_t kind : {DISC_REMOTE_ENDPOINT_KIND_WRITER, DISC_REMOTE_ENDPOINT_KIND_READER}) {
        EXPECT_TRUE(DISCEndpointDiscoveryPlugin_unregisterParticipantRemoteEndpoints(
            first, &reason, kind, &participantGuid, &origin, worker));
    }
    EXPECT_EQ(4, service.unregisters);
    DISCRemoteEndpointRW record;
    for (uint32_t id : {0x00000102u, 0x00000202u}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(writerRecord({kPeer, id}, &record));
        EXPECT_FALSE(remoteEndpoint(DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS, {kPeer, id + 5u}, &record));
        for (const MIGRtpsGuidPrefix &prefix : {larger, smaller}) {
            EXPECT_TRUE(writerRecord({prefix, id}, &record));
            EXPECT_TRUE(remoteEndpoint(DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS, {prefix, id + 5u}, &record));
        }
    }
}

TEST_F(EndpointDiscoveryTest, WriterPropertyCarriesTheParametersAndTheChannelCount)
{
    PRESLocatorFilterQosPolicyEntry filters[3];
    const struct {
        int32_t filterCount;
        uint32_t vendorOption;
        int32_t channels;
    } cases[] = {{0, 0, 1}, {3, 0, 3}, {0, 2, 3}, {3, 1, 4}, {0, 0x7FFFFFFFu, INT32_MAX}, {3, 0xFFFFFFFFu, INT32_MAX}};
    for (const auto &c : cases) {
        publicationParameters.locator_filter.count = c.filterCount;
        publicationParameters.locator_filter.filters = c.filterCount > 0 ? filters : nullptr;
        publicationParameters.vendor_option.value = c.vendorOption;
        publicationParameters.ownership_strength = 17;
        const DISCBuiltinTopicPublicationData writer = publication(kPeer, 0x00000102u);
        ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, nullptr, &writer, &origin, nullptr, worker));
        EXPECT_EQ(c.channels, service.lastWriter.channelCount) << c.filterCount << " " << c.vendorOption;
        EXPECT_EQ(0, service.lastWriter.leading);
        EXPECT_EQ(nullptr, service.lastWriter.channelSequenceNumbers);
        EXPECT_EQ(17, service.lastWriter.parameters.ownership_strength);
        EXPECT_EQ(topicName, service.lastWriter.parameters.topic_name);
    }
}

TEST_F(EndpointDiscoveryTest, ProtectedDiscoveryWantsTheSecureAnnouncer)
{
    PRESSecurityPlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    plugin.getTopicAttributes = protectSecretTopic;
    participant->property.securityEnabled = 1;
    participant->security.plugin = &plugin;
    manager->receivedDiscoveryProtection = 1;
    strcpy(topicName, "Secret");
    const DISCBuiltinTopicPublicationData writer = publication(kPeer, 0x00000102u);
    {
        DiscLogCapture log;
        EXPECT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, nullptr, &writer, &origin, nullptr, worker));
        EXPECT_EQ(0, service.asserts);
        EXPECT_TRUE(log.contains("[Local Participant: 1010101 2020202 3030303] [Remote Participant: a0a0a0a b0b0b0b "
                                 "c0c0c0c] unexpected non-secure discovery received for remote endpoint 102 (topic: "
                                 "Secret)\n"))
            << log.output();
    }
    origin.writerGuid.objectId = 0xFF0003C2u;
    EXPECT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, nullptr, &writer, &origin, nullptr, worker));
    EXPECT_EQ(1, service.asserts);
    /* an unprotected topic passes the non-secure way */
    origin.writerGuid.objectId = 0x000003C2u;
    strcpy(topicName, "Square");
    EXPECT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, nullptr, &writer, &origin, nullptr, worker));
    EXPECT_EQ(2, service.asserts);
    participant->property.securityEnabled = 0;
    participant->security.plugin = nullptr;
}

/* An endpoint announced without end, or a stream of new ones, take the serials past their largest value. */
TEST_F(EndpointDiscoveryTest, SerialsGoOnPastTheirLargestValue)
{
    const DISCBuiltinTopicPublicationData writer = publication(kPeer, 0x00000102u);
    manager->serialCounter = INT32_MAX;
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, nullptr, &writer, &origin, nullptr, worker));
    DISCRemoteEndpointRW record;
    ASSERT_TRUE(writerRecord(writer.key, &record));
    EXPECT_EQ(INT32_MIN, record.serial);

    REDACursor *cursor =
        DISCPluginManager_startCursorI(manager, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS, QEL_TRUE, "test", worker);
    ASSERT_NE(nullptr, cursor);
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &writer.key));
    DISCRemoteEndpointRW *area = (DISCRemoteEndpointRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    ASSERT_NE(nullptr, area);
    area->serial = INT32_MAX;
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, nullptr, &writer, &origin, nullptr, worker));
    ASSERT_TRUE(writerRecord(writer.key, &record));
    EXPECT_EQ(INT32_MIN, record.serial);
}

TEST_F(EndpointDiscoveryTest, AssertedEndpointsAreRecordedUnderTheirCookie)
{
    REDACursor *cookies =
        REDACursorPerWorker_assertCursor(manager->cursors[DISC_PLUGIN_MANAGER_CURSOR_COOKIES_EDP], worker);
    unsigned char value[DISC_PLUGIN_DATA_LENGTH] = {4};
    DISCCookieHandle handle = {};
    ASSERT_TRUE(DISCPluginManager_assertCookie(manager, nullptr, &handle, cookies, &first->base, value, worker));
    const DISCBuiltinTopicPublicationData writer = publication(kPeer, 0x00000102u);
    const DISCBuiltinTopicSubscriptionData reader = subscription(kPeer, 0x00000207u);
    {
        DiscLogCapture log;
        EXPECT_FALSE(
            DISCEndpointDiscoveryPlugin_assertRemoteWriter(second, nullptr, &writer, &origin, &handle, worker));
        EXPECT_TRUE(log.contains("bad parameter cookieHandle->_plugin\n")) << log.output();
        EXPECT_EQ(0, service.asserts);
    }
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, nullptr, &writer, &origin, &handle, worker));
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteReader(first, nullptr, &reader, &origin, &handle, worker));
    REDACursor_startAndResetFlags(cookies, nullptr);
    ASSERT_TRUE(REDACursor_gotoWeakReference(cookies, nullptr, &handle.cookie));
    DISCCookieRW cookie;
    ASSERT_TRUE(REDACursor_copyReadWriteArea(cookies, nullptr, &cookie, (int32_t)sizeof(cookie), 0, QEL_FALSE));
    REDACursor_finish(cookies);
    EXPECT_EQ(0, cookie.list[DISC_COOKIE_LIST_PARTICIPANTS].count);
    EXPECT_EQ(1, cookie.list[DISC_COOKIE_LIST_WRITERS].count);
    EXPECT_EQ(1, cookie.list[DISC_COOKIE_LIST_READERS].count);
    /* the node names the writer's record */
    REDACursor *writers =
        DISCPluginManager_startCursorI(manager, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS, QEL_FALSE, "test", worker);
    ASSERT_NE(nullptr, writers);
    EXPECT_TRUE(REDACursor_gotoWeakReference(writers, nullptr, &cookie.list[DISC_COOKIE_LIST_WRITERS].first->entity));
    EXPECT_EQ(0, memcmp(&writer.key, REDACursor_getKey(writers), sizeof(MIGRtpsGuid)));
    REDACursor_finish(writers);
}

/*
 * A peer announces its endpoints again and again (every change, every resend): each is filed under the plug-in's
 * cookie once, not once per announcement, and the cookie's removal gives every node back.
 */
TEST_F(EndpointDiscoveryTest, AnEndpointAnnouncedAgainIsFiledUnderItsCookieOnce)
{
    REDACursor *cookies =
        REDACursorPerWorker_assertCursor(manager->cursors[DISC_PLUGIN_MANAGER_CURSOR_COOKIES_EDP], worker);
    const REDAFastBufferPool *nodes = manager->cookieEntityPool;
    const int32_t inUseBefore = nodes->bufferCount - (nodes->freeTop + 1);
    unsigned char value[DISC_PLUGIN_DATA_LENGTH] = {4};
    DISCCookieHandle handle = {};
    ASSERT_TRUE(DISCPluginManager_assertCookie(manager, nullptr, &handle, cookies, &first->base, value, worker));
    const DISCBuiltinTopicPublicationData writer = publication(kPeer, 0x00000102u);
    const DISCBuiltinTopicSubscriptionData reader = subscription(kPeer, 0x00000207u);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, nullptr, &writer, &origin, &handle, worker));
        ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteReader(first, nullptr, &reader, &origin, &handle, worker));
    }
    EXPECT_EQ(6, service.asserts) << "each announcement still reaches the service";
    REDACursor_startAndResetFlags(cookies, nullptr);
    ASSERT_TRUE(REDACursor_gotoWeakReference(cookies, nullptr, &handle.cookie));
    DISCCookieRW cookie;
    ASSERT_TRUE(REDACursor_copyReadWriteArea(cookies, nullptr, &cookie, (int32_t)sizeof(cookie), 0, QEL_FALSE));
    REDACursor_finish(cookies);
    EXPECT_EQ(1, cookie.list[DISC_COOKIE_LIST_WRITERS].count);
    EXPECT_EQ(1, cookie.list[DISC_COOKIE_LIST_READERS].count);
    EXPECT_EQ(inUseBefore + 2, nodes->bufferCount - (nodes->freeTop + 1));
    ASSERT_TRUE(DISCPluginManager_removeCookie(manager, nullptr, cookies, &first->base, &handle, worker));
    EXPECT_EQ(inUseBefore, nodes->bufferCount - (nodes->freeTop + 1));
}
