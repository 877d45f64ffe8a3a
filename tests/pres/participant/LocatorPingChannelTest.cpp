#include <algorithm>
#include <vector>

#include "RemoteParticipantFixture.h"
#include "TestChannelForwarder.h"
#include "TestPresService.h"
#include "commend/Commend.h"
#include "pres/participant/LocatorParticipantTable.h"
#include "pres/participant/LocatorPingChannel.h"
#include "pres/participant/LocatorPingMessage.h"
#include "pres/participant/RemoteParticipant.h"
#include "support/CalendarSeconds.h"

namespace {

const int32_t kPingServiceId = 5;

/* A service whose writes and "DDSServiceRequest" locator lists are kept. */
struct PingService : TestPresService {
    struct Written {
        PRESLocalEndpoint *writer;
        MIGRtpsGuid destination;
        uint32_t pingPort;
    };
    std::vector<Written> written;
    PingService() { table.writeInternal = &write; }
    static QELBool write(PRESService *self, int32_t *, PRESLocalEndpoint *writer, const void *sample,
                         const PRESServiceWriteParams *params, REDAWorker *)
    {
        Written record = {writer, {{0, 0, 0}, 0}, 0};
        if (params->destinationCount > 0) {
            record.destination = params->destinations[0];
        }
        if (params->locators != nullptr) {
            record.pingPort = ((const PRESLocatorPingMessage *)sample)->locator.port;
        }
        ((PingService *)self)->written.push_back(record);
        return QEL_TRUE;
    }
};

std::vector<std::vector<uint32_t>> g_sentLists;

QELBool keepLocatorList(PRESPsServiceBuiltinChannelForwarder *, const char *typeName, int32_t kind, int32_t, void *,
                        const void *presentation)
{
    EXPECT_STREQ("DDSServiceRequest", typeName);
    EXPECT_EQ(2, kind);
    std::vector<uint32_t> ports;
    for (REDAInlineListNode *node = REDAInlineList_getFirst((const REDAInlineList *)presentation); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        /* each node is followed by its record's locator */
        ports.push_back(((const QELNetioLocator *)(node + 1))->port);
    }
    g_sentLists.push_back(ports);
    return QEL_TRUE;
}

QELNetioLocator pingLocator(uint32_t port)
{
    QELNetioLocator locator;
    memset(&locator, 0, sizeof(locator));
    locator.kind = 1;
    locator.port = port;
    return locator;
}

class LocatorPingChannelTest : public RemoteParticipantFixture {
protected:
    void SetUp() override
    {
        RemoteParticipantFixture::SetUp();
        g_sentLists.clear();
        participant->guid = {{0x11, 0x22, 0x33}, 0x1C1};
        PRESLocatorQosPolicy &unicast = participant->property.metatrafficUnicastLocators;
        unicast.count = 2;
        unicast.locator[0] = pingLocator(7410);
        unicast.locator[1] = pingLocator(7411);
        ASSERT_TRUE(PRESParticipant_assertService(participant, kPingServiceId, &service.table, worker));
        memset(&facade, 0, sizeof(facade));
        facade.clock = &clock.parent;
        memset(&channel, 0, sizeof(channel));
        channel.participant = participant;
        channel.guid = participant->guid;
        channel.facade = &facade;
        channel.property.serviceId = kPingServiceId;
        channel.property.pingPeriod = {3, 0u};
        channel.property.checkPeriod = {4, 0u};
        /* the group area comes before the participant's table area */
        groupArea = REDADatabase_createExclusiveArea(database, 10, worker);
        channel.groupExclusiveArea = groupArea;
        ASSERT_TRUE(QELNetioDestinationList_init(&channel.destinationList, channel.groupExclusiveArea));
        PRESLocatorPingChannel_initializeListeners(&channel);
        forwarder.parent.transformSampleFromPres = keepLocatorList;
        channel.forwarder = &forwarder.parent;
        channel.serviceRequestSample = &requestSample;
        channel.serviceRequestWriter = &requestWriter;
        memset(&writer, 0, sizeof(writer));
        writer.participant = participant;
        writer.serviceId = kPingServiceId;
        writer.writer = &pingWriter;
        channel.writer = &writer;
        PRESRemoteParticipantProperty_initialize(&remote);
        remote.reachabilityLeaseDuration = {10, 0u};
        remote.metatrafficUnicastLocators.count = 1;
        remote.metatrafficUnicastLocators.locator[0] = pingLocator(9410);
        remote.defaultUnicastLocators.count = 1;
        remote.defaultUnicastLocators.locator[0] = pingLocator(9412);
    }
    void TearDown() override
    {
        QELNetioDestinationList_finalize(&channel.destinationList);
        REDADatabase_releaseExclusiveArea(database, groupArea, worker);
        int32_t status = 0;
        PRESParticipant_removeService(participant, &status, kPingServiceId, worker);
        RemoteParticipantFixture::TearDown();
    }
    int32_t fire(PRESLocatorPingChannelListener &listener, int32_t epoch, QELNtpTime *next)
    {
        unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
        memcpy(storage, &epoch, sizeof(epoch));
        QELNtpTime snooze = {};
        const QELNtpTime now = clock.now();
        return listener.listener.onEvent(&listener.listener, next, &snooze, &now, &now, &snooze, storage, worker);
    }
    /* The ports one ping round wrote to, sorted; *next is the round's next time. */
    std::vector<uint32_t> pingedPorts(QELNtpTime *next)
    {
        EXPECT_EQ(1, fire(channel.pingListener, channel.epoch, next));
        std::vector<uint32_t> ports;
        for (const PingService::Written &w : service.written) {
            ports.push_back(w.pingPort);
        }
        std::sort(ports.begin(), ports.end());
        return ports;
    }

    PingService service;
    TestChannelForwarder forwarder;
    COMMENDFacade facade;
    PRESLocatorPingChannel channel;
    PRESLocatorPingWriter writer;
    PRESLocalEndpoint pingWriter = {nullptr};
    PRESLocalEndpoint requestWriter = {nullptr};
    int requestSample = 0;
    PRESRemoteParticipantProperty remote;
    REDAExclusiveArea *groupArea = nullptr;
};

} // namespace

TEST_F(LocatorPingChannelTest, PingsGoToEveryDestinationUntilTheEpochMovesOn)
{
    const MIGRtpsGuid remoteGuid = {kRemotePeer, 0};
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteParticipant(&channel, &remoteGuid, &remote, nullptr, worker));
    QELNtpTime next = {};
    ASSERT_EQ(1, fire(channel.pingListener, channel.epoch, &next));
    EXPECT_EQ(1003, next.sec);
    ASSERT_EQ(2u, service.written.size());
    EXPECT_EQ(&pingWriter, service.written[0].writer);
    std::vector<uint32_t> ports = {service.written[0].pingPort, service.written[1].pingPort};
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ((std::vector<uint32_t>{9410, 9412}), ports);

    /* a re-announcement moves the default unicast locator: the list follows */
    PRESRemoteParticipantProperty moved = remote;
    moved.defaultUnicastLocators.locator[0] = pingLocator(9413);
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteParticipant(&channel, &remoteGuid, &moved, &remote, worker));
    service.written.clear();
    ASSERT_EQ(1, fire(channel.pingListener, channel.epoch, &next));
    ports = {service.written[0].pingPort, service.written[1].pingPort};
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ((std::vector<uint32_t>{9410, 9413}), ports);

    /* after a shutdown moved the epoch on, a queued ping does nothing */
    const int32_t old = channel.epoch++;
    service.written.clear();
    EXPECT_EQ(0, fire(channel.pingListener, old, &next));
    EXPECT_EQ(0, fire(channel.checkListener, old, &next));
    EXPECT_TRUE(service.written.empty());
}

TEST_F(LocatorPingChannelTest, CheckSendsTheReachableListOnlyWhenItChanged)
{
    const MIGRtpsGuid remoteGuid = {kRemotePeer, 0};
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteParticipant(&channel, &remoteGuid, &remote, nullptr, worker));
    QELNtpTime next = {};
    /* new records are unannounced: the first check tells the peer both local locators */
    ASSERT_EQ(1, fire(channel.checkListener, channel.epoch, &next));
    EXPECT_EQ(1004, next.sec);
    ASSERT_EQ(1u, g_sentLists.size());
    EXPECT_EQ((std::vector<uint32_t>{7410, 7411}), g_sentLists[0]);
    ASSERT_EQ(1u, service.written.size());
    EXPECT_EQ(&requestWriter, service.written[0].writer);
    EXPECT_EQ(0x00020087u, service.written[0].destination.objectId);
    EXPECT_EQ(0, memcmp(&kRemotePeer, &service.written[0].destination.prefix, sizeof(kRemotePeer)));

    /* all reachable and announced: nothing */
    fire(channel.checkListener, channel.epoch, &next);
    EXPECT_EQ(1u, g_sentLists.size());

    /* 7410 is pinged again, 7411 lapses: the list goes without it */
    clock.advance(8);
    const QELNetioLocator first = pingLocator(7410);
    ASSERT_TRUE(PRESLocatorParticipantTable_assertLocator(participant, &remoteGuid, &first, nullptr, QEL_FALSE,
                                                          QEL_FALSE, worker));
    clock.advance(3);
    fire(channel.checkListener, channel.epoch, &next);
    ASSERT_EQ(2u, g_sentLists.size());
    EXPECT_EQ((std::vector<uint32_t>{7410}), g_sentLists[1]);
}

/*
 * A calendar clock (January 2027) and periods of twenty years: the next ping and the next check lie past the last
 * representable second. Wrapped, they lay in the past and the event thread ran them again and again.
 */
TEST_F(LocatorPingChannelTest, PeriodsPastTheLastRepresentableSecondAreNotDueAgainAtOnce)
{
    clock.set(kTestJanuary2027Seconds);
    channel.property.pingPeriod = {kTestTwentyYearsSeconds, 0u};
    channel.property.checkPeriod = channel.property.pingPeriod;
    const QELNtpTime now = clock.now();
    for (PRESLocatorPingChannelListener *listener : {&channel.pingListener, &channel.checkListener}) {
        QELNtpTime next = {};
        ASSERT_EQ(1, fire(*listener, channel.epoch, &next));
        EXPECT_GT(QELEvent_compareTime(&next, &now), 0) << next.sec;
    }
}

/*
 * A locator the peer stopped reaching comes back once its pings do: the peer is told each change, the lapse and
 * the return, and nothing in between.
 */
TEST_F(LocatorPingChannelTest, ALapsedLocatorPingedAgainIsReportedReachableAgain)
{
    const MIGRtpsGuid remoteGuid = {kRemotePeer, 0};
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteParticipant(&channel, &remoteGuid, &remote, nullptr, worker));
    QELNtpTime next = {};
    fire(channel.checkListener, channel.epoch, &next);
    ASSERT_EQ(1u, g_sentLists.size());
    const QELNetioLocator locators[] = {pingLocator(7410), pingLocator(7411)};
    const auto ping = [&](const QELNetioLocator &locator) {
        ASSERT_TRUE(PRESLocatorParticipantTable_assertLocator(participant, &remoteGuid, &locator, nullptr, QEL_FALSE,
                                                              QEL_FALSE, worker));
    };
    /* 7411 goes unheard past the lease while 7410 keeps being pinged */
    for (int second = 0; second < 12; second += 3) {
        clock.advance(3);
        ping(locators[0]);
        fire(channel.checkListener, channel.epoch, &next);
    }
    ASSERT_EQ(2u, g_sentLists.size());
    EXPECT_EQ((std::vector<uint32_t>{7410}), g_sentLists[1]);
    fire(channel.checkListener, channel.epoch, &next);
    EXPECT_EQ(2u, g_sentLists.size());

    clock.advance(1);
    ping(locators[1]);
    fire(channel.checkListener, channel.epoch, &next);
    ASSERT_EQ(3u, g_sentLists.size());
    EXPECT_EQ((std::vector<uint32_t>{7410, 7411}), g_sentLists[2]);
    ping(locators[0]);
    ping(locators[1]);
    fire(channel.checkListener, channel.epoch, &next);
    EXPECT_EQ(3u, g_sentLists.size());
}

TEST_F(LocatorPingChannelTest, RemoteEndpointsAddTheirOwnLocatorsByKind)
{
    PRESEndpointLocatorQos unicast = {0, {}};
    unicast.locators.count = 1;
    unicast.locators.locator[0] = pingLocator(6000);
    PRESEndpointLocatorQos multicast = {0, {}};
    multicast.locators.count = 1;
    multicast.locators.locator[0] = pingLocator(6100);
    PRESEndpointLocatorQos inherited = unicast;
    inherited.fromParticipant = 1;
    inherited.locators.locator[0] = pingLocator(6200);

    const MIGRtpsGuid reader = {kRemotePeer, 0x0000013Cu}; /* 0x3C: a reader kind */
    const MIGRtpsGuid writer = {kRemotePeer, 0x00000202u};
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteEndpointDestinations(&channel, &reader, &unicast, &multicast,
                                                                        nullptr, nullptr, worker));
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteEndpointDestinations(&channel, &writer, &inherited, &multicast,
                                                                        nullptr, nullptr, worker));
    QELNtpTime next = {};
    fire(channel.pingListener, channel.epoch, &next);
    std::vector<uint32_t> ports;
    for (const auto &written : service.written) {
        ports.push_back(written.pingPort);
    }
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ((std::vector<uint32_t>{6000, 6100}), ports); /* nothing inherited, no writer multicast */

    const MIGRtpsGuid unknown = {kRemotePeer, 0x00000105u};
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESLocatorPingChannel_assertRemoteEndpointDestinations(&channel, &unknown, &unicast, &multicast,
                                                                         nullptr, nullptr, worker));
    EXPECT_TRUE(log.contains("!unexpected RWType"));
}

TEST_F(LocatorPingChannelTest, ShutdownTakesTheChannelOutOfTheParticipant)
{
    const PRESPsServiceBuiltinChannelSampleSource source = {nullptr, &participant->guid};
    void *sample = forwarder.parent.createSample(&forwarder.parent, "DDSServiceRequest", 2, &source);
    channel.serviceRequestSample = sample;
    participant->locatorPingChannel = &channel;
    participant->state = PRES_PARTICIPANT_STATE_ENABLED;
    pingWriter.service = &service.table;
    const int32_t epoch = channel.epoch;
    ASSERT_TRUE(PRESLocatorPingChannel_shutdown(&channel, worker));
    participant->state = PRES_PARTICIPANT_STATE_CREATED;
    EXPECT_EQ(nullptr, participant->locatorPingChannel);
    EXPECT_EQ(0, forwarder.liveSamples);
    ASSERT_EQ(1u, service.destroyed.size());
    EXPECT_EQ(&pingWriter, service.destroyed[0]);
    EXPECT_EQ(nullptr, writer.writer);
    EXPECT_TRUE(PRESLocatorPingWriter_shutdown(&writer, worker)); /* a second call does nothing */
    EXPECT_EQ(1u, service.destroyed.size());
    ASSERT_EQ(2u, service.patterns.size());
    EXPECT_EQ(0x00020182u, service.patterns[0].objectId);
    EXPECT_EQ(0x00020187u, service.patterns[1].objectId);
    QELNtpTime next = {};
    EXPECT_EQ(0, fire(channel.pingListener, epoch, &next));
    /* a removal afterwards reaches no channel */
    int32_t status = 0;
    PRESRemoteParticipantProperty announced;
    PRESRemoteParticipantProperty_initialize(&announced);
    ASSERT_TRUE(assertRecord(kRemotePeer, announced));
    EXPECT_TRUE(PRESParticipant_removeRemoteParticipant(participant, &status, &kRemotePeer, worker));
}

/*
 * A removed participant's locators leave the ping destinations, except one another participant still announces,
 * and its reachability records go: the next check tells only the remaining peer.
 */
TEST_F(LocatorPingChannelTest, ARemovedParticipantTakesOnlyItsOwnDestinationsAndRecordsAway)
{
    /* As the domain participant builds it: the channel's group area is the participant's table area. */
    QELNetioDestinationList_finalize(&channel.destinationList);
    ASSERT_TRUE(QELNetioDestinationList_init(&channel.destinationList, participant->tableEA));
    channel.groupExclusiveArea = participant->tableEA;
    const MIGRtpsGuidPrefix otherPeer = {0x0A0B0C0D, 0x01020304, 2};
    const MIGRtpsGuid remoteGuid = {kRemotePeer, 0};
    const MIGRtpsGuid otherGuid = {otherPeer, 0};
    PRESRemoteParticipantProperty other = remote;
    other.metatrafficUnicastLocators.locator[0] = pingLocator(9420);
    ASSERT_TRUE(assertRecord(kRemotePeer, remote));
    ASSERT_TRUE(assertRecord(otherPeer, other));
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteParticipant(&channel, &remoteGuid, &remote, nullptr, worker));
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteParticipant(&channel, &otherGuid, &other, nullptr, worker));
    participant->locatorPingChannel = &channel;

    int32_t status = 0;
    ASSERT_TRUE(PRESParticipant_removeRemoteParticipant(participant, &status, &kRemotePeer, worker));
    participant->locatorPingChannel = nullptr;
    EXPECT_FALSE(hasRecord(kRemotePeer));

    QELNtpTime next = {};
    const std::vector<uint32_t> ports = pingedPorts(&next);
    EXPECT_EQ((std::vector<uint32_t>{9412, 9420}), ports) << "9412 is still the other peer's";

    service.written.clear();
    ASSERT_EQ(1, fire(channel.checkListener, channel.epoch, &next));
    ASSERT_EQ(1u, service.written.size());
    EXPECT_EQ(0, memcmp(&otherPeer, &service.written[0].destination.prefix, sizeof(otherPeer)));
}

/*
 * An endpoint's re-announcement moves its destinations: a moved locator replaces the old one, an unchanged one
 * stays once, and a list that becomes or stops being the participant's is added or taken away as a whole.
 */
TEST_F(LocatorPingChannelTest, ReannouncedEndpointsMoveTheirOwnDestinations)
{
    const auto own = [](uint32_t port) {
        PRESEndpointLocatorQos qos = {0, {}};
        qos.locators.count = 1;
        qos.locators.locator[0] = pingLocator(port);
        return qos;
    };
    const auto inherited = [&own](uint32_t port) {
        PRESEndpointLocatorQos qos = own(port);
        qos.fromParticipant = 1;
        return qos;
    };
    const auto pinged = [this]() {
        service.written.clear();
        QELNtpTime next = {};
        fire(channel.pingListener, channel.epoch, &next);
        std::vector<uint32_t> ports;
        for (const auto &written : service.written) {
            ports.push_back(written.pingPort);
        }
        std::sort(ports.begin(), ports.end());
        return ports;
    };
    const MIGRtpsGuid reader = {kRemotePeer, 0x00000107u};
    const MIGRtpsGuid writer = {kRemotePeer, 0x00000202u};
    const PRESEndpointLocatorQos readerUnicast = own(6000);
    const PRESEndpointLocatorQos readerMulticast = own(6100);
    const PRESEndpointLocatorQos writerInherited = inherited(6200);
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteEndpointDestinations(&channel, &reader, &readerUnicast,
                                                                        &readerMulticast, nullptr, nullptr, worker));
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteEndpointDestinations(&channel, &writer, &writerInherited, nullptr,
                                                                        nullptr, nullptr, worker));
    ASSERT_EQ((std::vector<uint32_t>{6000, 6100}), pinged());

    const PRESEndpointLocatorQos movedUnicast = own(6001);
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteEndpointDestinations(
        &channel, &reader, &movedUnicast, &readerMulticast, &readerUnicast, &readerMulticast, worker));
    const PRESEndpointLocatorQos writerOwn = own(6300);
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteEndpointDestinations(&channel, &writer, &writerOwn, nullptr,
                                                                        &writerInherited, nullptr, worker));
    EXPECT_EQ((std::vector<uint32_t>{6001, 6100, 6300}), pinged());

    /* back to the participant's list: the writer's own locator goes, and so does the multicast the reader dropped */
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteEndpointDestinations(&channel, &writer, &writerInherited, nullptr,
                                                                        &writerOwn, nullptr, worker));
    const PRESEndpointLocatorQos noMulticast = {0, {}};
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteEndpointDestinations(&channel, &reader, &movedUnicast, &noMulticast,
                                                                        &movedUnicast, &readerMulticast, worker));
    EXPECT_EQ((std::vector<uint32_t>{6001}), pinged());
}

/* A peer's re-announcement reaches the ping destinations only when its default or metatraffic locators moved. */
TEST_F(LocatorPingChannelTest, AParticipantsReannouncementUpdatesThePingDestinations)
{
    QELNetioDestinationList_finalize(&channel.destinationList);
    ASSERT_TRUE(QELNetioDestinationList_init(&channel.destinationList, participant->tableEA));
    channel.groupExclusiveArea = participant->tableEA;
    const MIGRtpsGuid remoteGuid = {kRemotePeer, 0};
    ASSERT_TRUE(assertRecord(kRemotePeer, remote));
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteParticipant(&channel, &remoteGuid, &remote, nullptr, worker));
    participant->locatorPingChannel = &channel;
    PRESRemoteParticipantProperty moved = remote;
    moved.defaultUnicastLocators.locator[0] = pingLocator(9413);
    int32_t status = 0;
    EXPECT_TRUE(PRESParticipant_assertRemoteParticipantToBuiltinChannels(participant, &status, QEL_FALSE, worker,
                                                                         &remote, &remoteGuid, &moved));
    EXPECT_EQ(PRES_PARTICIPANT_RETCODE_OK, status);
    /* the same announcement again changes nothing: the moved locator is not added twice */
    EXPECT_TRUE(PRESParticipant_assertRemoteParticipantToBuiltinChannels(participant, &status, QEL_FALSE, worker,
                                                                         &moved, &remoteGuid, &moved));
    participant->locatorPingChannel = nullptr;
    QELNtpTime next = {};
    const std::vector<uint32_t> ports = pingedPorts(&next);
    EXPECT_EQ((std::vector<uint32_t>{9410, 9413}), ports);

    /* once the peer leaves, no destination of its is left behind */
    ASSERT_TRUE(assertRecord(kRemotePeer, moved));
    participant->locatorPingChannel = &channel;
    ASSERT_TRUE(PRESParticipant_removeRemoteParticipant(participant, &status, &kRemotePeer, worker));
    participant->locatorPingChannel = nullptr;
    service.written.clear();
    fire(channel.pingListener, channel.epoch, &next);
    EXPECT_TRUE(service.written.empty());
}

TEST_F(LocatorPingChannelTest, AFirstAnnouncementThroughTheParticipantAddsThePeersDestinations)
{
    QELNetioDestinationList_finalize(&channel.destinationList);
    ASSERT_TRUE(QELNetioDestinationList_init(&channel.destinationList, participant->tableEA));
    channel.groupExclusiveArea = participant->tableEA;
    const MIGRtpsGuid remoteGuid = {kRemotePeer, 0};
    ASSERT_TRUE(assertRecord(kRemotePeer, remote));
    participant->locatorPingChannel = &channel;
    int32_t status = 0;
    EXPECT_TRUE(PRESParticipant_assertRemoteParticipantToBuiltinChannels(participant, &status, QEL_FALSE, worker,
                                                                         nullptr, &remoteGuid, &remote));
    participant->locatorPingChannel = nullptr;
    EXPECT_EQ(PRES_PARTICIPANT_RETCODE_OK, status);
    QELNtpTime next = {};
    EXPECT_EQ((std::vector<uint32_t>{9410, 9412}), pingedPorts(&next));
}

/*
 * With security in use, a peer that announced an identity token hears of our reachable locators through the
 * secure service-request writer, addressed to its secure reader; a peer without a token stays on the plain pair.
 */
TEST_F(LocatorPingChannelTest, ASecurePeerHearsOfReachableLocatorsThroughTheSecureWriter)
{
    PRESSecurityPlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    participant->security.plugin = &plugin;
    PRESLocalEndpoint secureRequestWriter = {nullptr};
    channel.serviceRequestSecureWriter = &secureRequestWriter;
    char classId[] = "DDS:Auth:PKI-DH:1.0";
    PRESRemoteParticipantProperty secure = remote;
    secure.identityToken.class_id = classId;
    const MIGRtpsGuidPrefix plainPeer = {0x0A0B0C0E, 0x01020304, 1}; /* after kRemotePeer in key order */
    const MIGRtpsGuid secureGuid = {kRemotePeer, 0};
    const MIGRtpsGuid plainGuid = {plainPeer, 0};
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteParticipant(&channel, &secureGuid, &secure, nullptr, worker));
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteParticipant(&channel, &plainGuid, &remote, nullptr, worker));
    participant->security.plugin = nullptr;

    QELNtpTime next = {};
    ASSERT_EQ(1, fire(channel.checkListener, channel.epoch, &next));
    ASSERT_EQ(2u, service.written.size());
    EXPECT_EQ(&secureRequestWriter, service.written[0].writer);
    EXPECT_EQ(0xFF020087u, service.written[0].destination.objectId);
    EXPECT_EQ(0, memcmp(&kRemotePeer, &service.written[0].destination.prefix, sizeof(kRemotePeer)));
    EXPECT_EQ(&requestWriter, service.written[1].writer);
    EXPECT_EQ(0x00020087u, service.written[1].destination.objectId);
    EXPECT_EQ(0, memcmp(&plainPeer, &service.written[1].destination.prefix, sizeof(plainPeer)));
    ASSERT_EQ(2u, g_sentLists.size());
    EXPECT_EQ((std::vector<uint32_t>{7410, 7411}), g_sentLists[0]);
    EXPECT_EQ((std::vector<uint32_t>{7410, 7411}), g_sentLists[1]);
}

/* A token counts by any of its parts: one announced with properties or binary properties but no class id is one too. */
TEST_F(LocatorPingChannelTest, ATokenWithoutAClassIdStillMakesThePeerSecure)
{
    PRESSecurityPlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    participant->security.plugin = &plugin;
    PRESLocalEndpoint secureRequestWriter = {nullptr};
    channel.serviceRequestSecureWriter = &secureRequestWriter;
    PRESRemoteParticipantProperty withProperties = remote;
    withProperties.identityToken.properties.length = 1;
    PRESRemoteParticipantProperty withBinaryProperties = remote;
    withBinaryProperties.identityToken.binary_properties.length = 1;
    const MIGRtpsGuidPrefix secondPeer = {0x0A0B0C0E, 0x01020304, 1}; /* after kRemotePeer in key order */
    const MIGRtpsGuid firstGuid = {kRemotePeer, 0};
    const MIGRtpsGuid secondGuid = {secondPeer, 0};
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteParticipant(&channel, &firstGuid, &withProperties, nullptr, worker));
    ASSERT_TRUE(
        PRESLocatorPingChannel_assertRemoteParticipant(&channel, &secondGuid, &withBinaryProperties, nullptr, worker));
    participant->security.plugin = nullptr;

    QELNtpTime next = {};
    ASSERT_EQ(1, fire(channel.checkListener, channel.epoch, &next));
    ASSERT_EQ(2u, service.written.size());
    for (const auto &written : service.written) {
        EXPECT_EQ(&secureRequestWriter, written.writer);
        EXPECT_EQ(0xFF020087u, written.destination.objectId);
    }
}

namespace {

/* A local endpoint of the stand-in service: its unicast locators as its property gives them. */
struct OwnEndpoint {
    PRESLocalEndpoint head;
    bool reader;
    PRESLocatorQosPolicy unicast;
    bool unreadable;
};

OwnEndpoint ownEndpoint(bool reader, std::vector<uint32_t> ports, bool unreadable = false)
{
    OwnEndpoint endpoint;
    memset(&endpoint, 0, sizeof(endpoint));
    endpoint.reader = reader;
    endpoint.unreadable = unreadable;
    for (uint32_t port : ports) {
        endpoint.unicast.locator[endpoint.unicast.count++] = pingLocator(port);
    }
    return endpoint;
}

std::vector<OwnEndpoint> g_endpoints;
std::vector<PRESLocalEndpoint *> g_propertiesRead;

OwnEndpoint *ownEndpointOf(PRESLocalEndpoint *head)
{
    for (OwnEndpoint &each : g_endpoints) {
        if (&each.head == head) {
            return &each;
        }
    }
    return nullptr;
}

/* The slot's contract: readers, then writers, until the visitor says stop. */
QELBool visitOwnEndpoints(PRESService *, PRESServiceLocalEndpointVisitor visit, void *context, REDAWorker *worker)
{
    for (const bool readers : {true, false}) {
        for (OwnEndpoint &each : g_endpoints) {
            if (each.reader == readers && !visit(&each.head, readers ? QEL_TRUE : QEL_FALSE, context, worker)) {
                return QEL_FALSE;
            }
        }
    }
    return QEL_TRUE;
}

QELBool readOwnProperty(PRESService *, void *property, PRESLocalEndpoint *head, REDAWorker *)
{
    g_propertiesRead.push_back(head);
    const OwnEndpoint *endpoint = ownEndpointOf(head);
    if (endpoint == nullptr || endpoint->unreadable) {
        return QEL_FALSE;
    }
    if (endpoint->reader) {
        ((PRESPsReaderProperty *)property)->qos.unicastLocators = endpoint->unicast;
    } else {
        ((PRESPsWriterProperty *)property)->qos.unicastLocators = endpoint->unicast;
    }
    return QEL_TRUE;
}

class LocatorPingEndpointRecordsTest : public LocatorPingChannelTest {
protected:
    void SetUp() override
    {
        LocatorPingChannelTest::SetUp();
        g_endpoints.clear();
        g_propertiesRead.clear();
        service.table.visitLocalEndpoints = visitOwnEndpoints;
        service.table.getLocalEndpointProperty = readOwnProperty;
    }
    /* The peer's records as {port, lease seconds}, in key order. */
    std::vector<std::pair<uint32_t, int32_t>> records()
    {
        std::vector<std::pair<uint32_t, int32_t>> out;
        PRESLocatorParticipantIterator iterator;
        EXPECT_TRUE(PRESLocatorParticipantTable_getIterator(participant, &iterator, worker));
        while (PRESLocatorParticipantTable_getNextLocatorPing(participant, &iterator)) {
            if (memcmp(&iterator.key->prefix, &kRemotePeer, sizeof(kRemotePeer)) == 0) {
                out.emplace_back(iterator.key->locator.port, iterator.ro->leaseDuration.sec);
            }
        }
        PRESLocatorParticipantTable_finishIterator(participant, &iterator);
        return out;
    }
    std::vector<PRESLocalEndpoint *> heads(std::initializer_list<size_t> indexes)
    {
        std::vector<PRESLocalEndpoint *> out;
        for (size_t i : indexes) {
            out.push_back(&g_endpoints[i].head);
        }
        return out;
    }
    const MIGRtpsGuid remoteGuid = {kRemotePeer, 0};
};

} // namespace

/*
 * A new peer gets a record for each of our endpoints' own unicast locators, with its lease, beside those of the
 * participant's locators; an endpoint whose list is empty listens on the participant's (the slots past the count
 * are not its locators). A re-announcement walks nothing.
 */
TEST_F(LocatorPingEndpointRecordsTest, EndpointsWithTheirOwnUnicastLocatorsGetRecordsForANewParticipant)
{
    g_endpoints = {ownEndpoint(false, {7601, 7602}), ownEndpoint(true, {7600}), ownEndpoint(true, {7700}),
                   ownEndpoint(false, {7701})};
    g_endpoints[2].unicast.count = 0;
    g_endpoints[3].unicast.count = 0;
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteParticipant(&channel, &remoteGuid, &remote, nullptr, worker));
    EXPECT_EQ(heads({1, 2, 0, 3}), g_propertiesRead); /* readers first */
    const std::vector<std::pair<uint32_t, int32_t>> expected = {
        {7410, 10}, {7411, 10}, {7600, 10}, {7601, 10}, {7602, 10}};
    EXPECT_EQ(expected, records());

    PRESRemoteParticipantProperty moved = remote;
    moved.defaultUnicastLocators.locator[0] = pingLocator(9413);
    g_propertiesRead.clear();
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteParticipant(&channel, &remoteGuid, &moved, &remote, worker));
    EXPECT_TRUE(g_propertiesRead.empty());
    EXPECT_EQ(expected, records());
}

/* Before the peer was asserted with them, pings on an endpoint's own locator were dropped for want of a record. */
TEST_F(LocatorPingEndpointRecordsTest, APingOnAnEndpointsOwnLocatorIsReportedReachable)
{
    g_endpoints = {ownEndpoint(true, {7600})};
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteParticipant(&channel, &remoteGuid, &remote, nullptr, worker));
    QELNtpTime next = {};
    ASSERT_EQ(1, fire(channel.checkListener, channel.epoch, &next));
    ASSERT_EQ(1u, g_sentLists.size());
    EXPECT_EQ((std::vector<uint32_t>{7410, 7411, 7600}), g_sentLists[0]);

    /* every lease lapses, then the peer pings the endpoint's locator alone */
    clock.advance(11);
    ASSERT_EQ(1, fire(channel.checkListener, channel.epoch, &next));
    ASSERT_EQ(2u, g_sentLists.size());
    EXPECT_TRUE(g_sentLists[1].empty());
    PRESLocatorPingMessage ping;
    PRESLocatorPingMessage_initialize(&ping);
    ping.guid = {kRemotePeer, 0x1C1};
    ping.locator = pingLocator(7600);
    const MIGRtpsGuid pingWriter = {kRemotePeer, 0x00020182u};
    ASSERT_TRUE(PRESLocatorPingReader_processSample(participant, &ping, QEL_TRUE, &pingWriter, worker));
    ASSERT_EQ(1, fire(channel.checkListener, channel.epoch, &next));
    ASSERT_EQ(3u, g_sentLists.size());
    EXPECT_EQ((std::vector<uint32_t>{7600}), g_sentLists[2]);
}

/*
 * The reachability lease is the peer's word: a ping's stamp plus a lease past the last representable second is a
 * lapse that never comes, where the wrapped sum lay in the past and the peer's locators were dropped at once.
 */
TEST_F(LocatorPingEndpointRecordsTest, ALeasePastTheLastRepresentableSecondNeverLapses)
{
    remote.reachabilityLeaseDuration = {0x7FFFFC18, 0u}; /* the clock reads 1000 s: one second past the last */
    g_endpoints = {ownEndpoint(true, {7600})};
    ASSERT_TRUE(PRESLocatorPingChannel_assertRemoteParticipant(&channel, &remoteGuid, &remote, nullptr, worker));
    QELNtpTime next = {};
    ASSERT_EQ(1, fire(channel.checkListener, channel.epoch, &next));
    clock.advance(11);
    ASSERT_EQ(1, fire(channel.checkListener, channel.epoch, &next));
    ASSERT_EQ(1u, g_sentLists.size()); /* nothing changed, so nothing was sent again */
    EXPECT_EQ((std::vector<uint32_t>{7410, 7411, 7600}), g_sentLists[0]);
}

/* A property that cannot be read fails the assertion there, whichever kind of endpoint it belongs to. */
TEST_F(LocatorPingEndpointRecordsTest, AnUnreadablePropertyIsLoggedAndEndsTheWalk)
{
    const struct {
        const char *what;
        std::vector<OwnEndpoint> endpoints;
        std::vector<size_t> read;
        std::vector<std::pair<uint32_t, int32_t>> records;
    } cases[] = {
        {"reader",
         {ownEndpoint(true, {7600}, true), ownEndpoint(true, {7601}), ownEndpoint(false, {7602})},
         {0},
         {{7410, 10}, {7411, 10}}},
        {"writer",
         {ownEndpoint(true, {7600}), ownEndpoint(false, {7601}, true), ownEndpoint(false, {7602})},
         {0, 1},
         {{7410, 10}, {7411, 10}, {7600, 10}}},
    };
    for (const auto &c : cases) {
        g_endpoints = c.endpoints;
        g_propertiesRead.clear();
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESLocatorPingChannel_assertRemoteParticipant(&channel, &remoteGuid, &remote, nullptr, worker))
            << c.what;
        EXPECT_TRUE(log.contains("!reader property\n")) << c.what << log.output();
        std::vector<PRESLocalEndpoint *> read;
        for (size_t i : c.read) {
            read.push_back(&g_endpoints[i].head);
        }
        EXPECT_EQ(read, g_propertiesRead) << c.what;
        EXPECT_EQ(c.records, records()) << c.what;
        ASSERT_TRUE(
            PRESLocatorParticipantTable_removePingLocatorRecordsByParticipant(participant, &remoteGuid, worker));
    }
}
