#include "disc/simple/DiscoveryFixture.h"
#include "disc/simple/SimpleParticipantDiscoveryPlugin.h"
#include "reda/FastBufferPool.h"

namespace {

const MIGRtpsGuidPrefix kRemotePrefix = {0x0A0A0A0Au, 0x0B0B0B0Bu, 0x0C0C0C0Cu};
const int32_t kUdpv4 = 1;
const int32_t kShmem = 2;

QELNetioLocator locatorOf(int32_t kind, uint8_t lastOctet, uint32_t port)
{
    QELNetioLocator locator;
    memset(&locator, 0, sizeof(locator));
    locator.kind = kind;
    locator.address[15] = lastOctet;
    locator.port = port;
    return locator;
}

/* A remote participant's announcement with every builtin endpoint, as the announcer's reader lends it. */
struct RemoteAnnouncement {
    DISCBuiltinTopicParticipantParameterData remote;
    DISCBuiltinTopicParticipantData sample;

    RemoteAnnouncement()
    {
        memset(&remote, 0, sizeof(remote));
        remote.builtin_endpoint_mask = 0x3fu;
        memset(&sample, 0, sizeof(sample));
        sample.parameters = &remote;
    }
    RemoteAnnouncement(const RemoteAnnouncement &) = delete;
    RemoteAnnouncement &operator=(const RemoteAnnouncement &) = delete;
};

class SimpleParticipantDiscoveryTest : public SimpleParticipantPluginFixture {
protected:
    int32_t useCount(const QELNetioLocator &locator)
    {
        QELNetioLocatorInlineListNode *node = QELNetioLocatorInlineList_find(&plugin.destinations.list, &locator);
        return node == nullptr ? 0 : node->useCount;
    }
    /* One announcement the detector's take lends. */
    /* The remote participant's disposal, taken through the participant reader once the script is cleared. */
    void disposeRemote(DISCBuiltinTopicParticipantData *sample, PRESReaderQueueSampleInfo *info)
    {
        spdpScript().samples.clear();
        spdpScript().infos.clear();
        lend(sample, info, 2, 2, 0, kRemotePrefix);
        DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
    }
    void lend(DISCBuiltinTopicParticipantData *sample, PRESReaderQueueSampleInfo *info, int32_t instanceState,
              int32_t viewState, int32_t rank, const MIGRtpsGuidPrefix &writerPrefix)
    {
        memset(info, 0, sizeof(*info));
        setHandle(&info->instanceHandle, kRemotePrefix, DISC_PARTICIPANT_OBJECT_ID);
        setHandle(&info->publicationHandle, writerPrefix, DISC_SPDP_ANNOUNCER_OBJECT_ID);
        info->instanceState = instanceState;
        info->validData = instanceState == 1 ? 1 : 0; /* an alive sample carries data */
        info->viewState = viewState;
        info->sampleRank = rank;
        spdpScript().samples.push_back(sample);
        spdpScript().infos.push_back(info);
    }
};

} // namespace

TEST_F(SimpleParticipantDiscoveryTest, APeerGivenTwiceIsListedOnceAndOneRemovalKeepsIt)
{
    const QELNetioLocator peer = locatorOf(kUdpv4, 1, 7410);
    ASSERT_TRUE(DISCSimpleParticipantDiscoveryPlugin_assertDestinations(&plugin, &peer, 1, worker));
    ASSERT_TRUE(DISCSimpleParticipantDiscoveryPlugin_assertDestinations(&plugin, &peer, 1, worker));
    EXPECT_EQ(1, REDAInlineList_getSize(&plugin.destinations.list.list));
    EXPECT_EQ(2, useCount(peer));
    EXPECT_EQ(1, spdpScript().propertyApplications); /* only a new destination is handed to the writer */
    EXPECT_EQ(0, spdpScript().resends);              /* not enabled yet */

    PRESLocatorQosPolicy unicast;
    memset(&unicast, 0, sizeof(unicast));
    unicast.count = 1;
    unicast.locator[0] = peer;
    DISCSimpleParticipantDiscoveryPlugin_removeRemoteParticipantLocators(&plugin, &kRemotePrefix, nullptr, &unicast,
                                                                         worker);
    EXPECT_EQ(1, useCount(peer));
    EXPECT_EQ(1, spdpScript().propertyApplications);

    plugin.enabled = 1;
    const QELNetioLocator another = locatorOf(kUdpv4, 2, 7410);
    ASSERT_TRUE(DISCSimpleParticipantDiscoveryPlugin_assertDestinations(&plugin, &another, 1, worker));
    EXPECT_EQ(1, spdpScript().resends);
    EXPECT_TRUE(spdpScript().lastResendToAll);
}

TEST_F(SimpleParticipantDiscoveryTest, DiscoveredLocatorsPreferMulticastPerTransportKind)
{
    DISCBuiltinTopicParticipantParameterData remote;
    memset(&remote, 0, sizeof(remote));
    remote.metatraffic_multicast_locators.count = 1;
    remote.metatraffic_multicast_locators.locator[0] = locatorOf(kUdpv4, 239, 7400);
    remote.metatraffic_unicast_locators.count = 2;
    remote.metatraffic_unicast_locators.locator[0] = locatorOf(kUdpv4, 5, 7410);
    remote.metatraffic_unicast_locators.locator[1] = locatorOf(kShmem, 5, 7410);
    EXPECT_FALSE(DISCSimpleParticipantDiscoveryPlugin_inDestinationList(&plugin.destinations, &remote, worker));

    plugin.announcer.preferMulticast = 1;
    DiscLogCapture log;
    DISCSimpleParticipantDiscoveryPlugin_remoteParticipantDiscovered(&plugin, &kRemotePrefix, &remote, worker);
    EXPECT_EQ(1, useCount(remote.metatraffic_multicast_locators.locator[0]));
    EXPECT_EQ(0, useCount(remote.metatraffic_unicast_locators.locator[0]));
    EXPECT_EQ(1, useCount(remote.metatraffic_unicast_locators.locator[1]));
    EXPECT_TRUE(log.contains("adding peer participant: host=0x0A0A0A0A, app=0x0B0B0B0B, instance=0x0C0C0C0C\n"))
        << log.output();
    EXPECT_TRUE(log.contains("re-announcing participant self: 0X1010101,0X2020202,0X3030303,0X1C1\n")) << log.output();
    EXPECT_EQ(1, spdpScript().resends);
    EXPECT_FALSE(spdpScript().lastResendToAll); /* to the new participant only */
    EXPECT_TRUE(DISCSimpleParticipantDiscoveryPlugin_inDestinationList(&plugin.destinations, &remote, worker));

    /* the participant leaves: what it brought goes */
    DISCSimpleParticipantDiscoveryPlugin_removeRemoteParticipantLocators(
        &plugin, &kRemotePrefix, &remote.metatraffic_multicast_locators, &remote.metatraffic_unicast_locators, worker);
    EXPECT_EQ(0, REDAInlineList_getSize(&plugin.destinations.list.list));
    EXPECT_EQ(2, spdpScript().propertyApplications);
}

/*
 * A locator of a discovered participant that finds no room in the list does not keep its other locators from being
 * counted: its removal then gives back only uses it holds, and a destination it shares with another participant
 * stays for that one.
 */
TEST_F(SimpleParticipantDiscoveryTest, ALocatorWithoutRoomLeavesTheSharedOnesCountedForTheirOtherUsers)
{
    for (bool preferMulticast : {false, true}) {
        SCOPED_TRACE(preferMulticast ? "multicast" : "unicast");
        QELNetioDestinationList_finalize(&plugin.destinations);
        ASSERT_TRUE(QELNetioDestinationList_init(&plugin.destinations, writerGroupArea));
        /* Room for one destination only. */
        REDAFastBufferPool_delete(plugin.destinations.pool);
        REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        property.growth.initial = 1;
        property.growth.maximal = 1;
        plugin.destinations.pool = REDAFastBufferPool_new((int32_t)sizeof(QELNetioLocatorInlineListNode),
                                                          (int32_t)alignof(QELNetioLocatorInlineListNode), &property);
        ASSERT_NE(nullptr, plugin.destinations.pool);
        plugin.announcer.preferMulticast = preferMulticast ? 1 : 0;
        const int32_t kind = preferMulticast ? kUdpv4 : kShmem;
        const QELNetioLocator shared = locatorOf(kind, 239, 7400);
        const QELNetioLocator own = locatorOf(kind, 238, 7400);
        const MIGRtpsGuidPrefix otherPrefix = {0x0D0D0D0Du, 0x0B0B0B0Bu, 0x0C0C0C0Cu};

        DISCBuiltinTopicParticipantParameterData other;
        memset(&other, 0, sizeof(other));
        DISCBuiltinTopicParticipantParameterData remote;
        memset(&remote, 0, sizeof(remote));
        if (preferMulticast) {
            other.metatraffic_multicast_locators.count = 1;
            other.metatraffic_multicast_locators.locator[0] = shared;
            remote.metatraffic_multicast_locators.count = 2;
            remote.metatraffic_multicast_locators.locator[0] = own;
            remote.metatraffic_multicast_locators.locator[1] = shared;
        } else {
            other.metatraffic_unicast_locators.count = 1;
            other.metatraffic_unicast_locators.locator[0] = shared;
            remote.metatraffic_unicast_locators.count = 2;
            remote.metatraffic_unicast_locators.locator[0] = own;
            remote.metatraffic_unicast_locators.locator[1] = shared;
        }
        DiscLogCapture log;
        DISCSimpleParticipantDiscoveryPlugin_remoteParticipantDiscovered(&plugin, &otherPrefix, &other, worker);
        DISCSimpleParticipantDiscoveryPlugin_remoteParticipantDiscovered(&plugin, &kRemotePrefix, &remote, worker);
        EXPECT_EQ(0, useCount(own));
        EXPECT_EQ(2, useCount(shared));

        DISCSimpleParticipantDiscoveryPlugin_removeRemoteParticipantLocators(
            &plugin, &kRemotePrefix, &remote.metatraffic_multicast_locators, &remote.metatraffic_unicast_locators,
            worker);
        EXPECT_EQ(1, useCount(shared)) << "the other participant no longer receives the announcement";
        DISCSimpleParticipantDiscoveryPlugin_removeRemoteParticipantLocators(
            &plugin, &otherPrefix, &other.metatraffic_multicast_locators, &other.metatraffic_unicast_locators, worker);
        EXPECT_EQ(0, REDAInlineList_getSize(&plugin.destinations.list.list));
    }
}

/* A locator a participant could not count when it was discovered is counted, once, at its next announcement. */
TEST_F(SimpleParticipantDiscoveryTest, ALocatorLeftOutAtDiscoveryIsCountedAtTheNextAnnouncement)
{
    QELNetioDestinationList_finalize(&plugin.destinations);
    ASSERT_TRUE(QELNetioDestinationList_init(&plugin.destinations, writerGroupArea));
    /* Room for two destinations only. */
    REDAFastBufferPool_delete(plugin.destinations.pool);
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = 2;
    property.growth.maximal = 2;
    plugin.destinations.pool = REDAFastBufferPool_new((int32_t)sizeof(QELNetioLocatorInlineListNode),
                                                      (int32_t)alignof(QELNetioLocatorInlineListNode), &property);
    ASSERT_NE(nullptr, plugin.destinations.pool);
    plugin.enabled = 1;
    const QELNetioLocator shared = locatorOf(kUdpv4, 239, 7400);
    const QELNetioLocator own = locatorOf(kUdpv4, 238, 7400);
    const MIGRtpsGuidPrefix otherPrefix = {0x0D0D0D0Du, 0x0B0B0B0Bu, 0x0C0C0C0Cu};
    RemoteAnnouncement other;
    other.remote.metatraffic_unicast_locators.count = 2;
    other.remote.metatraffic_unicast_locators.locator[0] = locatorOf(kUdpv4, 237, 7400);
    other.remote.metatraffic_unicast_locators.locator[1] = shared;
    other.sample.key = {otherPrefix, DISC_PARTICIPANT_OBJECT_ID};
    RemoteAnnouncement announcement;
    announcement.remote.metatraffic_unicast_locators.count = 2;
    announcement.remote.metatraffic_unicast_locators.locator[0] = own;
    announcement.remote.metatraffic_unicast_locators.locator[1] = shared;
    announcement.sample.key = {kRemotePrefix, DISC_PARTICIPANT_OBJECT_ID};
    PRESReaderQueueSampleInfo infos[3];
    DiscLogCapture log;
    lend(&other.sample, &infos[0], 1, 1, 0, otherPrefix);
    setHandle(&infos[0].instanceHandle, otherPrefix, DISC_PARTICIPANT_OBJECT_ID);
    lend(&announcement.sample, &infos[1], 1, 1, 0, kRemotePrefix);
    DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
    ASSERT_EQ(2, scriptedParticipants().asserts);
    EXPECT_EQ(0, useCount(own));
    EXPECT_EQ(2, useCount(shared));

    /* The other participant leaves and makes room. */
    DISCSimpleParticipantDiscoveryPlugin_removeRemoteParticipantLocators(
        &plugin, &otherPrefix, nullptr, &other.remote.metatraffic_unicast_locators, worker);
    EXPECT_EQ(1, useCount(shared));
    const int applications = spdpScript().propertyApplications;
    for (int i = 0; i < 2; ++i) {
        spdpScript().samples.clear();
        spdpScript().infos.clear();
        lend(&announcement.sample, &infos[2], 1, 2, 0, kRemotePrefix);
        DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
        EXPECT_EQ(1, useCount(own)) << "announcement " << i;
        EXPECT_EQ(1, useCount(shared)) << "announcement " << i;
    }
    EXPECT_EQ(applications + 1, spdpScript().propertyApplications);

    DISCSimpleParticipantDiscoveryPlugin_removeRemoteParticipantLocators(
        &plugin, &kRemotePrefix, nullptr, &announcement.remote.metatraffic_unicast_locators, worker);
    EXPECT_EQ(0, REDAInlineList_getSize(&plugin.destinations.list.list));
}

TEST_F(SimpleParticipantDiscoveryTest, WithoutAcceptingUnknownPeersTheListStaysButTheResendHappens)
{
    plugin.acceptUnknownPeers = 0;
    plugin.property.broadcastParticipantAnnouncementOnDiscovery = 1;
    DISCBuiltinTopicParticipantParameterData remote;
    memset(&remote, 0, sizeof(remote));
    remote.metatraffic_unicast_locators.count = 1;
    remote.metatraffic_unicast_locators.locator[0] = locatorOf(kUdpv4, 5, 7410);
    DISCSimpleParticipantDiscoveryPlugin_remoteParticipantDiscovered(&plugin, &kRemotePrefix, &remote, worker);
    EXPECT_EQ(0, REDAInlineList_getSize(&plugin.destinations.list.list));
    EXPECT_EQ(1, spdpScript().resends);
    EXPECT_TRUE(spdpScript().lastResendToAll);
}

TEST_F(SimpleParticipantDiscoveryTest, KeysCompareOctetByOctetUnsigned)
{
    unsigned char a[DISC_PLUGIN_DATA_LENGTH] = {1, 2};
    unsigned char b[DISC_PLUGIN_DATA_LENGTH] = {1, 2};
    EXPECT_EQ(0, DISCPlugin_compareKey(nullptr, a, b));
    b[DISC_PLUGIN_DATA_LENGTH - 1] = 1;
    EXPECT_EQ(-1, DISCPlugin_compareKey(nullptr, a, b));
    a[0] = 0x80; /* larger as an octet, whatever follows */
    EXPECT_EQ(1, DISCPlugin_compareKey(nullptr, a, b));
}

TEST_F(SimpleParticipantDiscoveryTest, BuiltinEndpointMaskFollowsSecurityAndKvdMode)
{
    const struct {
        int32_t secure;
        int32_t kvd;
        uint32_t mask;
    } cases[] = {{0, 0, 0x3u}, {0, 1, 0x183u}, {1, 0, 0x0C000003u}, {1, 1, 0x0C000183u}};
    for (const auto &c : cases) {
        manager->secureDiscovery = c.secure;
        plugin.kvdClientMode = c.kvd;
        uint32_t mask = 0;
        DISCSimpleParticipantDiscoveryPluginPDFListener_getBuiltinEndpointMask(
            &plugin.listener.operations, plugin.registration, &mask, nullptr, worker);
        EXPECT_EQ(c.mask, mask) << c.secure << c.kvd;
    }
    manager->secureDiscovery = 0;
}

TEST_F(SimpleParticipantDiscoveryTest, AuthenticationAssertsTheAnnouncedSecureEndpoints)
{
    DISCBuiltinTopicParticipantParameterData remote;
    memset(&remote, 0, sizeof(remote));
    remote.metatraffic_unicast_locators.count = 1;
    remote.metatraffic_unicast_locators.locator[0] = locatorOf(kUdpv4, 5, 7410);
    DISCBuiltinTopicParticipantData data;
    memset(&data, 0, sizeof(data));
    data.key = {kRemotePrefix, DISC_PARTICIPANT_OBJECT_ID};
    data.parameters = &remote;
    const DISCPdpListener *listener = &plugin.listener.operations;

    remote.builtin_endpoint_mask = 0x0C000000u;
    listener->onAfterRemoteParticipantAuthenticated(listener, plugin.registration, &data, nullptr, nullptr, worker);
    EXPECT_EQ(0, service.asserts); /* secure discovery off */

    manager->secureDiscovery = 1;
    remote.builtin_endpoint_mask = 0x3u;
    EXPECT_TRUE(DISCSimpleParticipantDiscoveryPlugin_assertRemoteSecureEndpoints(&plugin, &data, &remote, worker));
    EXPECT_EQ(0, service.asserts);
    remote.builtin_endpoint_mask = 0x0C000000u;
    listener->onAfterRemoteParticipantAuthenticated(listener, plugin.registration, &data, nullptr, nullptr, worker);
    EXPECT_EQ(2, service.asserts);
    EXPECT_EQ(DISC_SPDP_SECURE_ANNOUNCER_OBJECT_ID, service.lastGuid.objectId);
    EXPECT_STREQ("DISCParticipantSecure", service.lastWriter.parameters.topic_name);
    EXPECT_EQ(PRES_RELIABILITY_RELIABLE, service.lastWriter.parameters.reliability.kind);
    service.failStatus = 0x20d1001;
    DiscLogCapture log;
    listener->onAfterRemoteParticipantAuthenticated(listener, plugin.registration, &data, nullptr, nullptr, worker);
    EXPECT_TRUE(log.contains("[Local Participant: 1010101 2020202 3030303] [Remote Participant: a0a0a0a b0b0b0b "
                             "c0c0c0c] !assert remote secure participant endpoints\n"))
        << log.output();
    service.failStatus = 0;
    manager->secureDiscovery = 0;
}

TEST_F(SimpleParticipantDiscoveryTest, AnnouncementsAssertTheParticipantAndItsAnnouncer)
{
    RemoteAnnouncement announcement;
    DISCBuiltinTopicParticipantParameterData &remote = announcement.remote;
    DISCBuiltinTopicParticipantData &sample = announcement.sample;
    remote.vendor_number = 1;
    PRESReaderQueueSampleInfo info;

    {
        DiscLogCapture log;
        DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
        EXPECT_TRUE(log.contains("plugin not enabled\n")) << log.output();
        EXPECT_EQ(0, spdpScript().takes);
    }
    plugin.enabled = 1;
    lend(&sample, &info, 1, 1, 0, kRemotePrefix);
    DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
    EXPECT_EQ(1, scriptedParticipants().asserts);
    EXPECT_EQ(1, service.asserts);
    EXPECT_EQ(DISC_SPDP_ANNOUNCER_OBJECT_ID, service.lastGuid.objectId);
    EXPECT_EQ(kRemotePrefix.hostId, service.lastGuid.prefix.hostId);
    EXPECT_EQ(DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS, service.lastWriter.parameters.liveliness.kind);
    DISCRemoteParticipantRW record;
    ASSERT_TRUE(remoteParticipant({kRemotePrefix, DISC_PARTICIPANT_OBJECT_ID}, &record));
    EXPECT_EQ((DISCParticipantDiscoveryInfo{{2, 1, 0, 0, 0}}).word[1], record.info.word[1]);
    EXPECT_NE(nullptr, record.cookieNode[0]);

    /* without the announcer bit, the participant alone */
    spdpScript().samples.clear();
    spdpScript().infos.clear();
    remote.builtin_endpoint_mask = 0x3cu;
    const MIGRtpsGuidPrefix second = {0x0E0E0E0Eu, 2, 3};
    lend(&sample, &info, 1, 1, 0, second);
    setHandle(&info.instanceHandle, second, DISC_PARTICIPANT_OBJECT_ID);
    DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
    EXPECT_EQ(2, scriptedParticipants().asserts);
    EXPECT_EQ(1, service.asserts);
}

TEST_F(SimpleParticipantDiscoveryTest, SamplesOfOneParticipantFromAnotherParticipantsWriterAreDropped)
{
    RemoteAnnouncement announcement;
    DISCBuiltinTopicParticipantData &sample = announcement.sample;
    PRESReaderQueueSampleInfo infos[4];
    plugin.enabled = 1;
    const MIGRtpsGuidPrefix impostor = {0x0D0D0D0Du, 0x0B0B0B0Bu, 0x0C0C0C0Cu};
    lend(&sample, &infos[0], 1, 1, 0, impostor);
    lend(&sample, &infos[1], 2, 2, 0, impostor);
    DiscLogCapture log;
    DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
    EXPECT_EQ(0, scriptedParticipants().asserts);
    EXPECT_EQ(0, service.removes);
    EXPECT_TRUE(log.contains("dropped participant sample of host=0x0A0A0A0A, app=0x0B0B0B0B, instance=0x0C0C0C0C "
                             "sent by host=0x0D0D0D0D, app=0x0B0B0B0B, instance=0x0C0C0C0C\n"))
        << log.output();

    /* the participant's own announcement, then two disposals in one take: the one of rank 0 acts, once */
    spdpScript().samples.clear();
    spdpScript().infos.clear();
    lend(&sample, &infos[0], 1, 1, 0, kRemotePrefix);
    DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
    spdpScript().samples.clear();
    spdpScript().infos.clear();
    lend(&sample, &infos[1], 2, 2, 1, kRemotePrefix);
    lend(&sample, &infos[2], 2, 2, 0, kRemotePrefix);
    infos[2].publicationHandle.isValid = 0; /* a state change the reader made itself still acts */
    DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
    EXPECT_EQ(1, service.removes); /* the remote announcer */
    EXPECT_EQ(1, scriptedParticipants().removes);
    DISCRemoteParticipantRW record;
    EXPECT_FALSE(remoteParticipant({kRemotePrefix, DISC_PARTICIPANT_OBJECT_ID}, &record));
}

/*
 * A reader that never saw the participant's instance alive holds no key for it, as a secure detector does when the
 * peer's first sample there is its disposal: the disposal still removes the participant by the GUID its key hash
 * is; an announcement whose key cannot be read still counts for nothing.
 */
TEST_F(SimpleParticipantDiscoveryTest, ADisposalWhoseKeyTheReaderNeverHeldStillRemovesTheParticipant)
{
    RemoteAnnouncement announcement;
    DISCBuiltinTopicParticipantData &sample = announcement.sample;
    PRESReaderQueueSampleInfo infos[2];
    plugin.enabled = 1;
    lend(&sample, &infos[0], 1, 1, 0, kRemotePrefix);
    DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
    ASSERT_EQ(1, scriptedParticipants().asserts);

    DISCPresentation_g_standIns.getReaderKey = [](PRESLocalEndpoint *, int32_t *, void *,
                                                  const PRESReaderQueueSampleInfoHandle *,
                                                  REDAWorker *) -> QELBool { return QEL_FALSE; };
    spdpScript().samples.clear();
    spdpScript().infos.clear();
    lend(&sample, &infos[1], 1, 2, 0, kRemotePrefix);
    DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
    EXPECT_EQ(1, scriptedParticipants().asserts);

    spdpScript().samples.clear();
    spdpScript().infos.clear();
    lend(&sample, &infos[1], 2, 2, 0, kRemotePrefix);
    DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
    EXPECT_EQ(1, scriptedParticipants().removes);
    DISCRemoteParticipantRW record;
    EXPECT_FALSE(remoteParticipant({kRemotePrefix, DISC_PARTICIPANT_OBJECT_ID}, &record));
}

TEST_F(SimpleParticipantDiscoveryTest, AnnouncementsThatDoNotConcernUsAreSkipped)
{
    DISCBuiltinTopicParticipantParameterData remote;
    memset(&remote, 0, sizeof(remote));
    DISCBuiltinTopicParticipantData sample;
    memset(&sample, 0, sizeof(sample));
    sample.parameters = &remote;
    PRESReaderQueueSampleInfo info;
    plugin.enabled = 1;
    const struct {
        uint32_t endpoints;
        int32_t acceptUnknownPeers;
        int32_t paOnly;
        const char *warning; /* null: dropped silently */
    } cases[] = {
        {0x3u, 0, 0, nullptr},
        {0x243u, 1, 0, "SPDP-only mode, ignored PA server participant: host=0x0A0A0A0A"},
        {0x3fu, 1, 1, "PA-only mode, ignored discovered participant: host=0x0A0A0A0A"},
    };
    for (const auto &c : cases) {
        spdpScript().samples.clear();
        spdpScript().infos.clear();
        remote.builtin_endpoint_mask = c.endpoints;
        plugin.acceptUnknownPeers = c.acceptUnknownPeers;
        plugin.property.paOnlyMode = c.paOnly;
        lend(&sample, &info, 1, 1, 0, kRemotePrefix);
        DiscLogCapture log;
        DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
        EXPECT_EQ(0, scriptedParticipants().asserts) << c.endpoints;
        if (c.warning != nullptr) {
            EXPECT_TRUE(log.contains(c.warning)) << log.output();
        }
    }
    /* our own announcement, back through multicast */
    spdpScript().samples.clear();
    spdpScript().infos.clear();
    plugin.acceptUnknownPeers = 1;
    plugin.property.paOnlyMode = 0;
    remote.builtin_endpoint_mask = 0x3u;
    lend(&sample, &info, 1, 1, 0, participant->guid.prefix);
    setHandle(&info.instanceHandle, participant->guid.prefix, DISC_PARTICIPANT_OBJECT_ID);
    DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
    EXPECT_EQ(0, scriptedParticipants().asserts);
}

TEST_F(SimpleParticipantDiscoveryTest, DeletionDisposesOnlyWhenEnabledAndAlwaysDropsThePluginsParticipants)
{
    static int disposals;
    disposals = 0;
    DISCPresentation_g_standIns.disposeInternal = [](PRESLocalEndpoint *, int32_t *,
                                                     const PRESReaderQueueSampleInfoHandle *, REDAWorker *) {
        ++disposals;
        return QEL_TRUE;
    };
    DISCBuiltinTopicParticipantParameterData remote;
    memset(&remote, 0, sizeof(remote));
    const DISCBuiltinTopicParticipantData data = {
        {kRemotePrefix, DISC_PARTICIPANT_OBJECT_ID}, nullptr, nullptr, &remote};
    const DISCParticipantDiscoveryInfo info = {{2, 1, 0, 0, 0}};
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_assertRemoteParticipant(plugin.registration, nullptr, nullptr, &data,
                                                                       nullptr, &plugin.cookies[0], &info, worker));
    const DISCPdpListener *listener = &plugin.listener.operations;
    plugin.announcer.writer = nullptr; /* the test's: not for the teardown to destroy */
    plugin.detector.reader = nullptr;
    listener->onBeforeLocalParticipantDeleted(listener, plugin.registration, &participant->guid, nullptr, worker);
    EXPECT_EQ(0, disposals);
    EXPECT_EQ(1, service.removeMatchingCalls);    /* the removed participant's endpoints, no builtin ones */
    EXPECT_EQ(1, scriptedParticipants().removes); /* filed under cookie 0 */
    EXPECT_EQ(nullptr, plugin.cookies[0]._plugin);

    plugin.enabled = 1;
    plugin.announcer.writer = &writer;
    listener->onBeforeLocalParticipantDeleted(listener, plugin.registration, &participant->guid, nullptr, worker);
    EXPECT_EQ(1, disposals);
    EXPECT_EQ(1 + 4, service.removeMatchingCalls); /* no secure endpoints without secure discovery */
    EXPECT_EQ(0, plugin.enabled);
    plugin.announcer.writer = nullptr;
}

TEST_F(SimpleParticipantDiscoveryTest, AssertionsKeepTheDestinationsInStepThroughTheListener)
{
    DISCBuiltinTopicParticipantParameterData remote;
    memset(&remote, 0, sizeof(remote));
    const QELNetioLocator first = locatorOf(kUdpv4, 5, 7410);
    const QELNetioLocator second = locatorOf(kUdpv4, 6, 7410);
    remote.metatraffic_unicast_locators.count = 1;
    remote.metatraffic_unicast_locators.locator[0] = first;
    const DISCBuiltinTopicParticipantData data = {
        {kRemotePrefix, DISC_PARTICIPANT_OBJECT_ID}, nullptr, nullptr, &remote};
    const DISCParticipantDiscoveryInfo info = {{2, 1, 0, 0, 0}};
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_assertRemoteParticipant(plugin.registration, nullptr, nullptr, &data,
                                                                       nullptr, nullptr, &info, worker));
    EXPECT_EQ(1, useCount(first));

    /* the participant moved: the old locator goes, the new one comes */
    remote.metatraffic_unicast_locators.locator[0] = second;
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_assertRemoteParticipant(plugin.registration, nullptr, nullptr, &data,
                                                                       nullptr, nullptr, &info, worker));
    EXPECT_EQ(0, useCount(first));
    EXPECT_EQ(1, useCount(second));

    /* the domain broadcast destination is handed to the writer with the list */
    const int applied = spdpScript().propertyApplications;
    const QELNetioLocator broadcast = locatorOf(kUdpv4, 255, 7400);
    ASSERT_TRUE(DISCSimpleParticipantDiscoveryPlugin_assertDomainBroadcastDestination(&plugin, &broadcast, worker));
    EXPECT_EQ(applied + 1, spdpScript().propertyApplications);
    EXPECT_EQ(255, plugin.announcer.writerProperty.domainBroadcastLocator.address[15]);
    EXPECT_EQ(nullptr, plugin.announcer.writerProperty.destinationList); /* only during the call */
}

TEST_F(SimpleParticipantDiscoveryTest, EnablingTheAnnouncerGivesItTheListAndRegistersTheParticipant)
{
    static int enables;
    static bool nilInstance;
    enables = 0;
    nilInstance = false;
    service.table.enableLocalEndpoint = [](PRESService *, int32_t *, PRESLocalEndpoint *, REDAWorker *) {
        ++enables;
        return QEL_TRUE;
    };
    DISCPresentation_g_standIns.registerInstance = [](PRESLocalEndpoint *, PRESReaderQueueSampleInfoHandle *handle,
                                                      const void *key, REDAWorker *) {
        memset(handle, 0, sizeof(*handle));
        handle->length = 16;
        if (!nilInstance) {
            memcpy(handle->value, &((const DISCBuiltinTopicParticipantData *)key)->key, sizeof(MIGRtpsGuid));
            handle->isValid = 1;
        }
        return QEL_TRUE;
    };
    participant->property.metatrafficMulticastLocators.count = 1;
    ASSERT_TRUE(DISCSimpleParticipantDiscoveryPlugin_enableSelfAnnouncer(&plugin, &plugin.announcer, worker));
    EXPECT_EQ(1, plugin.announcer.preferMulticast);
    EXPECT_EQ(1, spdpScript().propertyApplications);
    EXPECT_EQ(1, plugin.announcer.instance.isValid);
    EXPECT_EQ(0, memcmp(plugin.announcer.instance.value, &participant->guid, sizeof(MIGRtpsGuid)));
    ASSERT_TRUE(DISCSimpleParticipantDiscoveryPlugin_enableSelfDetector(&plugin, &plugin.detector, worker));
    EXPECT_EQ(2, enables);

    participant->property.metatrafficMulticastLocators.count = 0;
    nilInstance = true;
    DiscLogCapture log;
    EXPECT_FALSE(DISCSimpleParticipantDiscoveryPlugin_enableSelfAnnouncer(&plugin, &plugin.announcer, worker));
    EXPECT_EQ(0, plugin.announcer.preferMulticast);
    EXPECT_TRUE(log.contains("invalid instance handle\n")) << log.output();
}

TEST_F(SimpleParticipantDiscoveryTest, AKeyValueClientAssertsADiscoveredServersProxyWriterAndStateReader)
{
    plugin.enabled = 1;
    plugin.kvdClientMode = 1;
    DISCBuiltinTopicParticipantParameterData remote;
    memset(&remote, 0, sizeof(remote));
    remote.builtin_endpoint_mask = 0x243u; /* announcer, detector, proxy announcer, state detector */
    remote.metatraffic_unicast_locators.count = 1;
    remote.metatraffic_unicast_locators.locator[0] = locatorOf(kUdpv4, 7, 7410);
    DISCBuiltinTopicParticipantData sample;
    memset(&sample, 0, sizeof(sample));
    sample.parameters = &remote;
    const struct {
        int32_t perRemoteWriter;
        int32_t sendQueueSize;
    } cases[] = {{300, 256}, {-1, 256}, {12, 12}};
    uint32_t host = 0x0D000000u;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.perRemoteWriter);
        plugin.property.participantProxyReader.readerResourceLimits.max_samples_per_remote_writer = c.perRemoteWriter;
        const MIGRtpsGuidPrefix server = {++host, 2, 3};
        spdpScript().samples.clear();
        spdpScript().infos.clear();
        PRESReaderQueueSampleInfo info;
        lend(&sample, &info, 1, 1, 0, server);
        setHandle(&info.instanceHandle, server, DISC_PARTICIPANT_OBJECT_ID);
        const int assertsBefore = service.asserts;
        DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
        EXPECT_EQ(assertsBefore + 3, service.asserts); /* the announcer, then the server's two */
        EXPECT_EQ(DISC_SPDP_STATE_DETECTOR_OBJECT_ID, service.lastGuid.objectId);
        const DISCBuiltinTopicPublicationParameterData &proxy = service.lastWriter.parameters;
        EXPECT_STREQ("DISCParticipantProxy", proxy.topic_name);
        EXPECT_EQ(c.sendQueueSize, proxy.send_queue_size);
        EXPECT_EQ(DDS_VOLATILE_DURABILITY_QOS, proxy.durability.kind);
        EXPECT_EQ(DDS_AUTOMATIC_LIVELINESS_QOS, proxy.liveliness.kind);
        EXPECT_EQ(0, proxy.unicast_locators.count);
    }
}

TEST_F(SimpleParticipantDiscoveryTest, AServerWhoseAnnouncerCannotBeAssertedGetsNoProxyEndpoints)
{
    plugin.enabled = 1;
    plugin.kvdClientMode = 1;
    DISCBuiltinTopicParticipantParameterData remote;
    memset(&remote, 0, sizeof(remote));
    remote.builtin_endpoint_mask = 0x243u; /* announcer, detector, proxy announcer, state detector */
    remote.metatraffic_unicast_locators.count = 1;
    remote.metatraffic_unicast_locators.locator[0] = locatorOf(kUdpv4, 7, 7410);
    DISCBuiltinTopicParticipantData sample;
    memset(&sample, 0, sizeof(sample));
    sample.parameters = &remote;
    const MIGRtpsGuidPrefix server = {0x0D000001u, 2, 3};
    PRESReaderQueueSampleInfo info;
    lend(&sample, &info, 1, 1, 0, server);
    setHandle(&info.instanceHandle, server, DISC_PARTICIPANT_OBJECT_ID);
    service.failStatus = 0x20d1001;
    DiscLogCapture log;
    DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
    service.failStatus = 0;
    EXPECT_EQ(1, service.asserts) << log.output();
    EXPECT_EQ(DISC_SPDP_ANNOUNCER_OBJECT_ID, service.lastGuid.objectId);
}

/*
 * A participant whose announcer's instance has no writers left (its lease ran out, or it unregistered) is
 * unregistered, not removed: its announcer goes, and in key-value client mode the server's two endpoints too.
 */
TEST_F(SimpleParticipantDiscoveryTest, AParticipantWhoseAnnouncerHasNoWritersIsUnregistered)
{
    DISCBuiltinTopicParticipantParameterData remote;
    memset(&remote, 0, sizeof(remote));
    DISCBuiltinTopicParticipantData sample;
    memset(&sample, 0, sizeof(sample));
    sample.parameters = &remote;
    plugin.enabled = 1;
    const struct {
        int32_t kvdClientMode;
        uint32_t endpoints;
        int removedEndpoints;
        uint32_t lastRemoved;
    } cases[] = {
        {0, 0x3fu, 1, DISC_SPDP_ANNOUNCER_OBJECT_ID},
        {1, 0x243u, 3, DISC_SPDP_STATE_DETECTOR_OBJECT_ID},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kvdClientMode);
        plugin.kvdClientMode = c.kvdClientMode;
        remote.builtin_endpoint_mask = c.endpoints;
        PRESReaderQueueSampleInfo infos[2];
        spdpScript().samples.clear();
        spdpScript().infos.clear();
        lend(&sample, &infos[0], 1, 1, 0, kRemotePrefix);
        DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
        DISCRemoteParticipantRW record;
        ASSERT_TRUE(remoteParticipant({kRemotePrefix, DISC_PARTICIPANT_OBJECT_ID}, &record));

        const int removesBefore = service.removes;
        const ScriptedRemoteParticipants before = scriptedParticipants();
        spdpScript().samples.clear();
        spdpScript().infos.clear();
        lend(&sample, &infos[1], 4, 2, 0, kRemotePrefix);
        DiscLogCapture log;
        DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
        EXPECT_TRUE(log.contains("discovered unregistered participant: host=0x0A0A0A0A, app=0x0B0B0B0B, "
                                 "instance=0x0C0C0C0C\n"))
            << log.output();
        EXPECT_EQ(removesBefore + c.removedEndpoints, service.removes);
        EXPECT_EQ(c.lastRemoved, service.lastGuid.objectId);
        EXPECT_EQ(before.unregisters + 1, scriptedParticipants().unregisters);
        EXPECT_EQ(before.removes, scriptedParticipants().removes);
        EXPECT_FALSE(remoteParticipant({kRemotePrefix, DISC_PARTICIPANT_OBJECT_ID}, &record));
    }
}

/*
 * A new participant that the participant discovery base ignores gets no remote announcer; only one ignored for
 * another reason than its domain is told of.
 */
TEST_F(SimpleParticipantDiscoveryTest, AnIgnoredNewParticipantGetsNoAnnouncer)
{
    RemoteAnnouncement announcement;
    DISCBuiltinTopicParticipantParameterData &remote = announcement.remote;
    DISCBuiltinTopicParticipantData &sample = announcement.sample;
    plugin.enabled = 1;
    const struct {
        int32_t domainId;
        int32_t presentationStatus;
        bool told;
    } cases[] = {
        {5, 0, false}, {0, 0x20d1013, true}, /* the user ignores it */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.domainId);
        remote.domain_id = c.domainId;
        scriptedParticipants().assertStatus = c.presentationStatus;
        PRESReaderQueueSampleInfo info;
        spdpScript().samples.clear();
        spdpScript().infos.clear();
        lend(&sample, &info, 1, 1, 0, kRemotePrefix);
        DiscLogCapture log;
        DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
        EXPECT_EQ(0, service.asserts);
        DISCRemoteParticipantRW record;
        EXPECT_FALSE(remoteParticipant({kRemotePrefix, DISC_PARTICIPANT_OBJECT_ID}, &record));
        EXPECT_EQ(c.told, log.contains("ignored remote participant: host=0x0A0A0A0A, app=0x0B0B0B0B, "
                                       "instance=0x0C0C0C0C\n"))
            << log.output();
    }
    scriptedParticipants().assertStatus = 0;
}

/* The instances a take's listener gave up, in order, the keeper it named, and whether their loan was still out. */
struct GivenUpInstances {
    std::vector<PRESReaderQueueSampleInfoHandle> handles;
    std::vector<MIGRtpsGuid> keepers;
    std::vector<bool> lent;
    bool finished = false;
};

GivenUpInstances &givenUpInstances()
{
    static GivenUpInstances given;
    return given;
}

/*
 * A participant discovery does not hold once it handled a take (refused: outside the peer list, another domain,
 * ignored by the user, a sample in another participant's name, PA-only mode, a made-up key of our own prefix; or
 * gone) gets no announcer whose queue would take its instance over: the listener gives that instance up while its
 * samples are still lent, keeping it only for the subject's own announcer. An accepted participant's instance stays
 * for its announcer's queue, and so does a held participant's whatever a refused sample in its name said; our own
 * participant's stays too, so that copies of our announcements coming back remain repeats.
 */
TEST_F(SimpleParticipantDiscoveryTest, AnInstanceOfAParticipantNotHeldIsGivenUpWithItsLoan)
{
    enum class Way {
        Accepted,
        OutsideThePeerList,
        AnotherDomain,
        IgnoredByTheUser,
        InAnotherName,
        PaOnly,
        Ourselves,
        OurPrefixMadeUp,
        HeldInAnotherName,
        HeldAndGone
    };
    const struct {
        const char *name;
        Way way;
        bool givenUp;
    } cases[] = {
        {"accepted", Way::Accepted, false},
        {"outside the peer list", Way::OutsideThePeerList, true},
        {"another domain", Way::AnotherDomain, true},
        {"ignored by the user", Way::IgnoredByTheUser, true},
        {"in another participant's name", Way::InAnotherName, true},
        {"PA-only mode", Way::PaOnly, true},
        {"ourselves", Way::Ourselves, false},
        {"another key of our prefix", Way::OurPrefixMadeUp, true},
        {"held, in another participant's name", Way::HeldInAnotherName, false},
        {"held, then disposed", Way::HeldAndGone, true},
    };
    DISCPresentation_g_standIns.endInstanceOnceReturned = [](PRESLocalEndpoint *, const PRESReaderQueueSampleInfo *lent,
                                                             const MIGRtpsGuid *keeper, REDAWorker *) {
        givenUpInstances().handles.push_back(lent->instanceHandle);
        givenUpInstances().keepers.push_back(*keeper);
        givenUpInstances().lent.push_back(!givenUpInstances().finished);
    };
    DISCPresentation_g_standIns.finish = [](PRESLocalEndpoint *, void **, int32_t, PRESReaderQueueSampleInfo **, void *,
                                            REDAWorker *) { givenUpInstances().finished = true; };
    plugin.enabled = 1;
    const MIGRtpsGuidPrefix impostor = {0x0D0D0D0Du, 0x0B0B0B0Bu, 0x0C0C0C0Cu};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RemoteAnnouncement announcement;
        PRESReaderQueueSampleInfo info;
        const auto deliver = [&](int32_t instanceState, int32_t viewState, const MIGRtpsGuidPrefix &writer,
                                 const MIGRtpsGuidPrefix &subject, uint32_t objectId = DISC_PARTICIPANT_OBJECT_ID) {
            spdpScript().samples.clear();
            spdpScript().infos.clear();
            givenUpInstances() = GivenUpInstances();
            lend(&announcement.sample, &info, instanceState, viewState, 0, writer);
            setHandle(&info.instanceHandle, subject, objectId);
            DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
        };
        const bool held = c.way == Way::HeldInAnotherName || c.way == Way::HeldAndGone;
        if (held) {
            deliver(1, 1, kRemotePrefix, kRemotePrefix);
            ASSERT_TRUE(givenUpInstances().handles.empty());
        }
        plugin.acceptUnknownPeers = c.way == Way::OutsideThePeerList ? 0 : 1;
        plugin.property.paOnlyMode = c.way == Way::PaOnly ? 1 : 0;
        announcement.remote.domain_id = c.way == Way::AnotherDomain ? 5 : 0;
        scriptedParticipants().assertStatus = c.way == Way::IgnoredByTheUser ? 0x20d1013 : 0;
        const bool ours = c.way == Way::Ourselves || c.way == Way::OurPrefixMadeUp;
        const MIGRtpsGuidPrefix &subject = ours ? participant->guid.prefix : kRemotePrefix;
        const bool foreign = c.way == Way::InAnotherName || c.way == Way::HeldInAnotherName;
        deliver(c.way == Way::HeldAndGone ? 2 : 1, held ? 2 : 1, foreign ? impostor : subject, subject,
                c.way == Way::OurPrefixMadeUp ? 0x2c1u : DISC_PARTICIPANT_OBJECT_ID);
        ASSERT_EQ(c.givenUp ? 1u : 0u, givenUpInstances().handles.size());
        if (c.givenUp) {
            EXPECT_EQ(0, memcmp(&info.instanceHandle, &givenUpInstances().handles[0], sizeof(info.instanceHandle)));
            EXPECT_TRUE(givenUpInstances().lent[0]) << "given up after the loan came back";
            /* Only the subject's own announcer keeps it. */
            EXPECT_TRUE(MIGRtpsGuidPrefix_equals(&givenUpInstances().keepers[0].prefix, &subject));
            EXPECT_EQ(DISC_SPDP_ANNOUNCER_OBJECT_ID, givenUpInstances().keepers[0].objectId);
        }
        DISCRemoteParticipantRW record;
        EXPECT_EQ(!c.givenUp && !ours, remoteParticipant({kRemotePrefix, DISC_PARTICIPANT_OBJECT_ID}, &record));
        /* Gone before the next case. */
        deliver(2, 2, kRemotePrefix, kRemotePrefix);
        scriptedParticipants().assertStatus = 0;
    }
}

/*
 * A known participant's announcement numbered no higher than the one before but written later comes from a new life
 * of the participant, made again under its GUID: the endpoint discovery endpoints are made anew, its announcer is
 * asserted again with what the new life announced (kept, so that its instance never goes without a writer), and it
 * is answered, as a participant discovered is, while the participant itself stays. Anything else of the participant
 * is a change (or a copy) of its announcement.
 */
TEST_F(SimpleParticipantDiscoveryTest, AnAnnouncementNumberedAgainButWrittenLaterIsANewLife)
{
    const int kBuiltinEndpoints = 8; /* the eight of endpoint discovery; not the announcer */
    const struct {
        const char *name;
        int64_t sn;
        int32_t sec;
        bool newLife;
    } cases[] = {
        {"numbered from the start again, written later", 1, 30, true},
        {"numbered as the last, written later", 3, 30, true},
        {"a copy of the last", 3, 20, false},
        {"an older one overtaken on the way", 2, 10, false},
        {"a change", 4, 30, false},
        {"without its number", 0, 30, false},
    };
    plugin.enabled = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RemoteAnnouncement announcement;
        announcement.remote.lease_duration = {100, 0u};
        PRESReaderQueueSampleInfo info;
        const auto deliver = [&](int32_t viewState, int64_t sn, int32_t sec) {
            spdpScript().samples.clear();
            spdpScript().infos.clear();
            lend(&announcement.sample, &info, 1, viewState, 0, kRemotePrefix);
            info.publicationSequenceNumber = REDASequenceNumber_fromInt64(sn);
            info.sourceTimestamp = {sec, 0u};
            DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
        };
        deliver(1, 3, 20);
        ASSERT_TRUE(knownRemoteParticipants().count(prefixKey(kRemotePrefix)) != 0);
        const int removes = service.removes;
        const int asserts = service.asserts;
        const int resends = spdpScript().resends;
        const int participantRemovals = scriptedParticipants().removes;
        deliver(2, c.sn, c.sec);
        EXPECT_EQ(c.newLife ? kBuiltinEndpoints : 0, service.removes - removes);
        EXPECT_EQ(c.newLife ? 1 : 0, service.asserts - asserts) << "the announcer asserted again";
        EXPECT_EQ(c.newLife ? 1 : 0, spdpScript().resends - resends) << "the participant answered";
        EXPECT_EQ(participantRemovals, scriptedParticipants().removes) << "the participant itself stays";
        /* The new life's own copy is a copy. */
        deliver(2, c.sn, c.sec);
        EXPECT_EQ(c.newLife ? kBuiltinEndpoints : 0, service.removes - removes);
        /* Gone before the next case. */
        disposeRemote(&announcement.sample, &info);
        EXPECT_TRUE(knownRemoteParticipants().count(prefixKey(kRemotePrefix)) == 0);
    }
    spdpScript().samples.clear();
    spdpScript().infos.clear();
}

/*
 * A new participant the presentation layer has no room for leaves a record that no plug-in asserts: discovery does
 * not hold it, so its instance is given up like any refused one, and its next announcement is a new one that gets
 * its announcer once the presentation layer takes it.
 */
TEST_F(SimpleParticipantDiscoveryTest, AParticipantThePresentationRefusedIsGivenUpAndComesInAsNew)
{
    DISCPresentation_g_standIns.endInstanceOnceReturned = [](PRESLocalEndpoint *, const PRESReaderQueueSampleInfo *lent,
                                                             const MIGRtpsGuid *keeper, REDAWorker *) {
        givenUpInstances().handles.push_back(lent->instanceHandle);
        givenUpInstances().keepers.push_back(*keeper);
    };
    plugin.enabled = 1;
    RemoteAnnouncement announcement;
    PRESReaderQueueSampleInfo info;
    const auto deliver = [&]() {
        spdpScript().samples.clear();
        spdpScript().infos.clear();
        givenUpInstances() = GivenUpInstances();
        lend(&announcement.sample, &info, 1, 1, 0, kRemotePrefix);
        DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
    };
    scriptedParticipants().assertStatus = 0x20d1001;
    deliver();
    EXPECT_EQ(0, service.asserts) << "no announcer for a participant not taken";
    ASSERT_EQ(1u, givenUpInstances().handles.size());
    EXPECT_EQ(0, memcmp(&info.instanceHandle, &givenUpInstances().handles[0], sizeof(info.instanceHandle)));

    scriptedParticipants().assertStatus = 0;
    deliver();
    EXPECT_TRUE(givenUpInstances().handles.empty());
    EXPECT_EQ(1, service.asserts) << "the announcer";
    EXPECT_EQ(DISC_SPDP_ANNOUNCER_OBJECT_ID, service.lastGuid.objectId);
    DISCRemoteParticipantRW record;
    ASSERT_TRUE(remoteParticipant({kRemotePrefix, DISC_PARTICIPANT_OBJECT_ID}, &record));
    EXPECT_EQ(1, record.assertedCount);

    disposeRemote(&announcement.sample, &info);
    EXPECT_FALSE(remoteParticipant({kRemotePrefix, DISC_PARTICIPANT_OBJECT_ID}, &record));
    spdpScript().samples.clear();
    spdpScript().infos.clear();
}

/*
 * The secure announcer numbers its announcements on its own, from the participant's first change, so they run
 * behind the anonymous announcer's: a participant's change announced on both is a change, not a new life.
 */
TEST_F(SimpleParticipantDiscoveryTest, SecureAnnouncementsNumberedOnTheirOwnAreNoNewLife)
{
    PRESLocalEndpoint secureReader = {nullptr};
    secureReader.service = &service.table;
    DISCSimpleParticipantDiscoveryPluginSelfDetector secureDetector;
    memset(&secureDetector, 0, sizeof(secureDetector));
    secureDetector.reader = &secureReader;
    plugin.secureDetector = &secureDetector;
    plugin.enabled = 1;
    RemoteAnnouncement announcement;
    announcement.remote.lease_duration = {100, 0u};
    PRESReaderQueueSampleInfo info;
    const auto deliver = [&](PRESLocalEndpoint *on, int32_t viewState, int64_t sn, int32_t sec) {
        spdpScript().samples.clear();
        spdpScript().infos.clear();
        lend(&announcement.sample, &info, 1, viewState, 0, kRemotePrefix);
        setHandle(&info.publicationHandle, kRemotePrefix,
                  on == &secureReader ? DISC_SPDP_SECURE_ANNOUNCER_OBJECT_ID : DISC_SPDP_ANNOUNCER_OBJECT_ID);
        info.publicationSequenceNumber = REDASequenceNumber_fromInt64(sn);
        info.sourceTimestamp = {sec, 0u};
        DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), on, worker);
    };
    /* enabled, then changed twice: each change goes out on the anonymous announcer, then on the secure one */
    deliver(&reader, 1, 1, 10);
    deliver(&reader, 2, 2, 20);
    deliver(&secureReader, 1, 1, 21);
    const int removes = service.removes;
    deliver(&reader, 2, 3, 30);
    deliver(&secureReader, 2, 2, 31);
    EXPECT_EQ(removes, service.removes) << "no builtin endpoint made anew";
    /* a new life on the anonymous announcer is still one */
    deliver(&reader, 2, 1, 40);
    EXPECT_EQ(removes + 8, service.removes);

    disposeRemote(&announcement.sample, &info);
    EXPECT_TRUE(knownRemoteParticipants().count(prefixKey(kRemotePrefix)) == 0);
    spdpScript().samples.clear();
    spdpScript().infos.clear();
    plugin.secureDetector = nullptr;
}
