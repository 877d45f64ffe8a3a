#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "BuiltinLogCapture.h"
#include "ParticipantTestFixture.h"
#include "dds/domain/ParticipantDiscovery.h"
#include "dds/domain/ParticipantDiscoveryPart.h"
#include "dds/domain/ParticipantTransportProperty.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/WireProtocol.h"
#include "netio/Configurator.h"

namespace {

/*
 * Entry ports of one host: a port one participant holds cannot be opened by
 * another, as the built UDP transport's exclusive unicast receive sockets
 * behave. Each open is recorded by port.
 */
struct HostPorts {
    std::set<uint32_t> held;
    std::vector<uint32_t> opened;
    bool checkFails = false;
};
HostPorts g_hostPorts;

QELBool ParticipantIndexTest_addEntryport(COMMENDFacade *, REDAWeakReference *entryportOut,
                                          const QELNetioLocatorInfo *locatorInfo, REDAWorker *)
{
    const uint32_t port = locatorInfo->locator.port;
    if (!g_hostPorts.held.insert(port).second) {
        return QEL_FALSE;
    }
    g_hostPorts.opened.push_back(port);
    *entryportOut = REDAWeakReference{nullptr, (int32_t)port, 1};
    return QEL_TRUE;
}

void ParticipantIndexTest_removeEntryport(COMMENDFacade *, const REDAWeakReference *entryport, REDAWorker *)
{
    g_hostPorts.held.erase((uint32_t)entryport->slot);
}

QELBool ParticipantIndexTest_checkEntryports(COMMENDFacade *, QELBool *presentOut, const REDAWeakReference *,
                                             REDAWorker *)
{
    if (g_hostPorts.checkFails) {
        return QEL_FALSE;
    }
    *presentOut = QEL_FALSE;
    return QEL_TRUE;
}

/* A participant whose configurator holds a UDPv4 transport over the loopback interface only. */
class ParticipantIndexTest : public DomainParticipantFixture {
protected:
    void SetUp() override
    {
        DomainParticipantFixture::SetUp();
        g_hostPorts = HostPorts();
        facade.addEntryport = ParticipantIndexTest_addEntryport;
        facade.removeEntryport = ParticipantIndexTest_removeEntryport;
        facade.checkEntryports = ParticipantIndexTest_checkEntryports;
        configuratorArea = REDADatabase_createExclusiveArea(database, 10, worker);
        configurator = QELNetioConfigurator_new(nullptr, database, configuratorArea, nullptr, worker);
        ASSERT_NE(configurator, nullptr);
        DDS_PropertyQosPolicy properties;
        DDS_PropertyQosPolicy_initialize(&properties);
        DDS_PropertyQosPolicyHelper_add_property(&properties, "parent.allow_interfaces", "lo", DDS_BOOLEAN_FALSE);
        DDS_PropertyQosPolicyHelper_add_property(&properties, "ignore_loopback_interface", "0", DDS_BOOLEAN_FALSE);
        DDS_PropertyQosPolicyHelper_add_property(&properties, "multicast_enabled", "0", DDS_BOOLEAN_FALSE);
        uint8_t networkAddress[16] = {};
        udp = HUVA_Transport_UDPv4_create_from_properties(networkAddress, &properties);
        DDS_PropertyQosPolicy_finalize(&properties);
        ASSERT_NE(udp, nullptr);
        QELNetioAliasList aliases;
        memset(&aliases, 0, sizeof(aliases));
        strcpy(aliases.text, "udpv4,builtin.udpv4");
        ASSERT_TRUE(QELNetioConfiguratorUtil_setupTransportPlugin(&udpHandle, configurator, &aliases, nullptr, nullptr,
                                                                  udp, worker));
        setUpPresentation(&dds->presentation, 0);
    }
    void TearDown() override
    {
        finalizePresentation(&dds->presentation);
        EXPECT_TRUE(QELNetioConfiguratorUtil_cleanupTransportPlugin(configurator, &udpHandle, worker));
        udp->delete_plugin(udp, worker);
        QELNetioConfigurator_shutdown(configurator, worker);
        REDADatabase_cleanup(database, nullptr, worker);
        QELNetioConfigurator_delete(configurator, worker);
        REDADatabase_releaseExclusiveArea(database, configuratorArea, worker);
        DomainParticipantFixture::TearDown();
    }
    void setUpPresentation(DDS_DomainParticipantPresentation *part, DDS_Long domainId)
    {
        memset(part, 0, sizeof(*part));
        part->presentationParticipant = participant;
        part->domainId = domainId;
        const DDS_RtpsWellKnownPorts_t ports = DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT;
        part->wellKnownPorts = ports;
        part->reservedPortMask = DDS_RTPS_RESERVED_PORT_MASK_DEFAULT;
        DDS_DiscoveryQosPolicy_initialize(&part->discovery);
        part->configurator = configurator;
        part->maxAnnouncedLocatorListSize = DDS_PARTICIPANT_ANNOUNCED_LOCATORS_MAX;
        DDS_DomainParticipantPresentation_reset_entryportsI(part);
    }
    void finalizePresentation(DDS_DomainParticipantPresentation *part)
    {
        DDS_DomainParticipantPresentation_release_entryports(part, worker);
        DDS_DiscoveryQosPolicy_finalize(&part->discovery);
    }
    DDS_ReturnCode_t reserve(DDS_DomainParticipantPresentation *part, DDS_Long *index)
    {
        return DDS_DomainParticipantPresentation_reserve_participant_index_entryports(part, index, worker);
    }

    REDAExclusiveArea *configuratorArea = nullptr;
    QELNetioConfigurator *configurator = nullptr;
    HUVA_Transport_Plugin *udp = nullptr;
    REDAWeakReference udpHandle = REDA_WEAK_REFERENCE_INITIALIZER;
};

TEST_F(ParticipantIndexTest, FirstParticipantTakesIndexZeroAndTheNextIndexOne)
{
    DdsLogCapture log;
    DDS_Long index = -1;
    ASSERT_EQ(reserve(&dds->presentation, &index), DDS_RETCODE_OK);
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(DDS_DomainParticipantPresentation_are_entryports_reserved(&dds->presentation));
    EXPECT_EQ(g_hostPorts.opened, (std::vector<uint32_t>{7410, 7411}));
    const std::string trying = "Domain 0:Trying to reserve participant index=0...\n";
    const std::string &text = log.output();
    ASSERT_NE(text.find(trying), std::string::npos);
    EXPECT_NE(text.find(trying, text.find(trying) + 1), std::string::npos) << text;
    EXPECT_TRUE(log.contains("Domain 0:USING PARTICIPANT INDEX=0\n"));

    /* A second participant of the host finds index 0's ports held. */
    DDS_DomainParticipantPresentation second;
    setUpPresentation(&second, 0);
    g_hostPorts.opened.clear();
    DDS_Long secondIndex = -1;
    ASSERT_EQ(reserve(&second, &secondIndex), DDS_RETCODE_OK);
    EXPECT_EQ(secondIndex, 1);
    ASSERT_EQ(second.metatrafficUnicastLocators.count, 1);
    EXPECT_EQ(second.metatrafficUnicastLocators.locator[0].port, 7412u);
    ASSERT_EQ(second.defaultUnicastLocators.count, 1);
    EXPECT_EQ(second.defaultUnicastLocators.locator[0].port, 7413u);
    finalizePresentation(&second);
}

TEST_F(ParticipantIndexTest, DomainOneStartsAtItsOwnPorts)
{
    DDS_DomainParticipantPresentation part;
    setUpPresentation(&part, 1);
    DDS_Long index = -1;
    ASSERT_EQ(reserve(&part, &index), DDS_RETCODE_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(g_hostPorts.opened, (std::vector<uint32_t>{7660, 7661}));
    finalizePresentation(&part);
}

TEST_F(ParticipantIndexTest, GivenIndexWhosePortsAreHeldIsTheOnlyOneTried)
{
    g_hostPorts.held.insert(7414);
    DdsLogCapture log;
    DDS_Long index = 2;
    EXPECT_EQ(reserve(&dds->presentation, &index), DDS_RETCODE_ERROR);
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(log.contains("!enable reserve participant index\n"));
    EXPECT_TRUE(g_hostPorts.opened.empty());
    /* Once the holder lets go, the same index is taken. */
    g_hostPorts.held.erase(7414);
    EXPECT_EQ(reserve(&dds->presentation, &index), DDS_RETCODE_OK);
    EXPECT_EQ(g_hostPorts.opened, (std::vector<uint32_t>{7414, 7415}));
}

TEST_F(ParticipantIndexTest, GainsBelowOneOpenNothing)
{
    DdsLogCapture log;
    dds->presentation.wellKnownPorts.participant_id_gain = 0;
    DDS_Long index = -1;
    EXPECT_EQ(reserve(&dds->presentation, &index), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("inconsistent QoS policy: wire_protocol.rtps_well_known_ports must have gains > 0\n"));
    EXPECT_TRUE(g_hostPorts.opened.empty());
    EXPECT_EQ(index, -1);
}

TEST_F(ParticipantIndexTest, NoReservedPortsStillHoldOnePortPerAutomaticIndex)
{
    dds->presentation.reservedPortMask = DDS_RTPS_RESERVED_PORT_MASK_NONE;
    g_hostPorts.held.insert(7410);
    DDS_Long index = -1;
    ASSERT_EQ(reserve(&dds->presentation, &index), DDS_RETCODE_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(g_hostPorts.opened, (std::vector<uint32_t>{7412}));

    /* A given index with no reserved ports opens nothing and is accepted on its locators alone. */
    DDS_DomainParticipantPresentation part;
    setUpPresentation(&part, 0);
    part.reservedPortMask = DDS_RTPS_RESERVED_PORT_MASK_NONE;
    g_hostPorts.opened.clear();
    DDS_Long given = 0;
    EXPECT_EQ(reserve(&part, &given), DDS_RETCODE_OK);
    EXPECT_TRUE(g_hostPorts.opened.empty());
    finalizePresentation(&part);
}

TEST_F(ParticipantIndexTest, HighestIndexFromTheWellKnownPorts)
{
    struct Case {
        DDS_RtpsWellKnownPorts_t ports;
        DDS_Long expected;
    };
    const Case cases[] = {
        {DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT, 119},
        {{7400, 2, 2, 0, 10, 1, 11}, 29061},
        {{7400, 250, 0, 0, 10, 1, 11}, -1},
        {{7400, 250, 2, 0, 1, 1, 1}, 124},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DDS_DomainParticipantPresentation_get_max_participant_index(&c.ports), c.expected)
            << c.ports.domain_id_gain << "/" << c.ports.participant_id_gain;
    }
}

TEST_F(ParticipantIndexTest, DefaultMulticastLocatorsTakeTheDomainsUserMulticastPort)
{
    struct Case {
        DDS_RtpsWellKnownPorts_t ports;
        DDS_Long domainId;
        DDS_Long expectedCount; /* 0: the port does not fit, no locator is derived */
        uint32_t expectedPort;
    };
    const int32_t big = 0x7FFFFFFF;
    const Case cases[] = {
        {DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT, 0, 2, 7401},
        {DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT, 1, 2, 7651},
        /* A consistent QoS: the offsets lie within the domain gain, the domain's base within the port numbers. */
        {{7400, big, 2, 0, 10, big - 1, 11}, 0, 0, 0},
        {{1, big, 2, 0, 10, big - 1, 11}, 0, 2, (uint32_t)big},
    };
    for (const Case &c : cases) {
        DDS_DomainParticipantPresentation &part = dds->presentation;
        part.wellKnownPorts = c.ports;
        part.domainId = c.domainId;
        PRESLocatorQosPolicy in;
        memset(&in, 0, sizeof(in));
        in.count = 2;
        in.locator[0].kind = 1;
        in.locator[0].port = 7400;
        in.locator[1].kind = 2;
        in.locator[1].port = 7400;
        PRESLocatorQosPolicy out;
        memset(&out, 0xAB, sizeof(out));
        DDS_DomainParticipantPresentation_set_user_multicast_port(&part, &out, &in);
        ASSERT_EQ(out.count, c.expectedCount) << c.ports.port_base << "+" << c.ports.user_multicast_port_offset;
        for (DDS_Long i = 0; i < out.count; ++i) {
            EXPECT_EQ(out.locator[i].kind, in.locator[i].kind);
            EXPECT_EQ(out.locator[i].port, c.expectedPort);
        }
    }
}

TEST_F(ParticipantIndexTest, IndexOnDemandReservesOnceAndKeepsAGivenIndex)
{
    EXPECT_EQ(DDS_DomainParticipant_get_participant_indexI(dds), 0);
    EXPECT_EQ(dds->participantIndex, 0);
    g_hostPorts.opened.clear();
    EXPECT_EQ(DDS_DomainParticipant_get_participant_indexI(dds), 0);
    EXPECT_TRUE(g_hostPorts.opened.empty());
}

TEST_F(ParticipantIndexTest, FailedIndexOnDemandReleasesWhatItOpened)
{
    DdsLogCapture log;
    DDS_RtpsWellKnownPorts_t &ports = dds->presentation.wellKnownPorts;
    ports.domain_id_gain = 4;
    ports.participant_id_gain = 2;
    ports.builtin_unicast_port_offset = 1;
    ports.user_unicast_port_offset = 2;
    ASSERT_EQ(DDS_DomainParticipantPresentation_get_max_participant_index(&ports), 1);
    /* Indexes 0 and 1 only; both held. */
    g_hostPorts.held = {7401, 7403};
    EXPECT_EQ(DDS_DomainParticipant_get_participant_indexI(dds), -1);
    EXPECT_TRUE(log.contains("Automatic participant index failed to initialize. PLEASE VERIFY CONSISTENT "
                             "TRANSPORT / DISCOVERY CONFIGURATION. \n  [NOTE: On Windows"));
    EXPECT_TRUE(log.contains("!enable reserve participant index\n"));
    /* Nothing the failed search opened stays open. */
    EXPECT_EQ(g_hostPorts.held, (std::set<uint32_t>{7401, 7403}));
}

TEST_F(ParticipantIndexTest, WaitForReleasedEntryports)
{
    EXPECT_EQ(DDS_DomainParticipantPresentation_wait_for_released_entryports(&dds->presentation, nullptr, worker),
              DDS_RETCODE_OK);
    DdsLogCapture log;
    g_hostPorts.checkFails = true;
    /* A failed check reports the port as still active: a timeout, not a release. */
    EXPECT_EQ(DDS_DomainParticipantPresentation_wait_for_released_entryports(&dds->presentation, nullptr, worker),
              DDS_RETCODE_TIMEOUT);
    EXPECT_TRUE(log.contains("!check active entry ports\n"));
}

} // namespace

namespace {

/* What a peer's expansion hands on: the port of every locator, per participant index. */
struct PeerDestinations {
    std::vector<std::vector<uint32_t>> ports;
    std::vector<std::string> firstAddress;
};

DDS_Boolean ParticipantIndexTest_collectPeer(void *parameter, const QELNetioLocator *locators, DDS_Long count,
                                             REDAWorker *)
{
    PeerDestinations *destinations = static_cast<PeerDestinations *>(parameter);
    std::vector<uint32_t> ports;
    for (DDS_Long i = 0; i < count; ++i) {
        ports.push_back(locators[i].port);
    }
    destinations->ports.push_back(ports);
    char text[16];
    snprintf(text, sizeof(text), "%u.%u.%u.%u", locators[0].address[12], locators[0].address[13],
             locators[0].address[14], locators[0].address[15]);
    destinations->firstAddress.push_back(text);
    return DDS_BOOLEAN_TRUE;
}

TEST_F(ParticipantIndexTest, PeersBecomeOneDestinationListPerParticipantIndex)
{
    struct Case {
        const char *peer;
        std::vector<std::vector<uint32_t>> ports;
        const char *address;
    };
    const Case cases[] = {
        {"2@builtin.udpv4://127.0.0.1", {{7410}, {7412}, {7414}}, "127.0.0.1"},
        {"[3-4]@builtin.udpv4://127.0.0.1", {{7416}, {7418}}, "127.0.0.1"},
        {"rtps@builtin.udpv4://127.0.0.1:7777", {{7777}, {7777}, {7777}, {7777}, {7777}}, "127.0.0.1"},
    };
    const DDS_RtpsWellKnownPorts_t ports = DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT;
    QELNetioAliasList transports;
    memset(&transports, 0, sizeof(transports));
    strcpy(transports.text, "builtin.udpv4");
    for (const Case &c : cases) {
        PeerDestinations destinations;
        DDS_Long count = -1;
        ASSERT_EQ(DDS_DomainParticipantDiscovery_expand_peerI(c.peer, 0, &ports, configurator, &transports,
                                                              ParticipantIndexTest_collectPeer, &destinations, &count,
                                                              worker),
                  DDS_RETCODE_OK)
            << c.peer;
        EXPECT_EQ(count, 1) << c.peer;
        EXPECT_EQ(destinations.ports, c.ports) << c.peer;
        ASSERT_FALSE(destinations.firstAddress.empty());
        EXPECT_EQ(destinations.firstAddress[0], c.address);
    }
}

TEST_F(ParticipantIndexTest, MulticastPeersTakeTheDomainsMulticastPort)
{
    const DDS_RtpsWellKnownPorts_t ports = DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT;
    PeerDestinations destinations;
    DDS_Long count = 0;
    ASSERT_EQ(DDS_DomainParticipantDiscovery_expand_peerI("1@builtin.udpv4://239.255.0.1", 1, &ports, configurator,
                                                          nullptr, ParticipantIndexTest_collectPeer, &destinations,
                                                          &count, worker),
              DDS_RETCODE_OK);
    EXPECT_EQ(destinations.ports, (std::vector<std::vector<uint32_t>>{{7650}, {7650}}));
}

TEST_F(ParticipantIndexTest, AnEmptyPeerIsRefused)
{
    const DDS_RtpsWellKnownPorts_t ports = DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT;
    PeerDestinations destinations;
    DDS_Long count = 0;
    DdsLogCapture log;
    EXPECT_EQ(DDS_DomainParticipantDiscovery_expand_peerI("", 0, &ports, configurator, nullptr,
                                                          ParticipantIndexTest_collectPeer, &destinations, &count,
                                                          worker),
              DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("invalid peer descriptor\n"));
    EXPECT_TRUE(destinations.ports.empty());
}

/* What enabling discovery hands the participant plug-in. */
struct AnnouncementLog {
    std::vector<uint32_t> ports;
    QELNetioLocator broadcast{};
    int enabled = 0;
};
AnnouncementLog g_announcements;

TEST_F(ParticipantIndexTest, EnablingDiscoveryAnnouncesToEveryUsablePeerAndTheDomainBroadcast)
{
    const DDS_ParticipantDiscoveryPluginOperations saved = DDS_ParticipantDiscovery_g_pluginOperations;
    g_announcements = AnnouncementLog();
    DDS_ParticipantDiscoveryPluginOperations &ops = DDS_ParticipantDiscovery_g_pluginOperations;
    ops.spdpAssertDestinations = [](DISCSimpleParticipantDiscoveryPlugin *, const QELNetioLocator *locators,
                                    int32_t count, REDAWorker *) {
        for (int32_t i = 0; i < count; ++i) {
            g_announcements.ports.push_back(locators[i].port);
        }
        return QEL_TRUE;
    };
    ops.spdpAssertDomainBroadcastDestination = [](DISCSimpleParticipantDiscoveryPlugin *,
                                                  const QELNetioLocator *locator, REDAWorker *) {
        g_announcements.broadcast = *locator;
        return QEL_TRUE;
    };
    ops.spdpEnable = [](DISCSimpleParticipantDiscoveryPlugin *, REDAWorker *) {
        ++g_announcements.enabled;
        return QEL_TRUE;
    };
    static int plugin;
    DDS_DomainParticipantDiscovery part;
    memset((void *)&part, 0, sizeof(part));
    part.spdpEnabled = 1;
    part.spdpPlugin = (DISCSimpleParticipantDiscoveryPlugin *)&plugin;
    strcpy(part.spdpProperty.selfAnnouncer.aliasList, "builtin.udpv4");
    DDS_StringSeq peers;
    DDS_StringSeq_initialize(&peers);
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&peers, 2, 2));
    *DDS_StringSeq_get_reference(&peers, 0) = DDS_String_dup("");
    *DDS_StringSeq_get_reference(&peers, 1) = DDS_String_dup("2@builtin.udpv4://127.0.0.1");
    const DDS_RtpsWellKnownPorts_t ports = DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT;
    DdsLogCapture log;
    EXPECT_EQ(DDS_DomainParticipantDiscovery_enableI(&part, DDS_BOOLEAN_TRUE, &peers, &ports, participant, configurator,
                                                     worker),
              DDS_RETCODE_OK);
    EXPECT_TRUE(log.contains("invalid peer descriptor\n"));
    EXPECT_TRUE(log.contains("!determine peer locators\n"));
    EXPECT_FALSE(log.contains("no peer locators"));
    EXPECT_EQ(g_announcements.ports, (std::vector<uint32_t>{7410, 7412, 7414}));
    const unsigned char group[4] = {239, 255, 0, 1};
    EXPECT_EQ(g_announcements.broadcast.kind, 1);
    EXPECT_EQ(memcmp(&g_announcements.broadcast.address[12], group, 4), 0);
    EXPECT_EQ(g_announcements.broadcast.port, 7400u);
    EXPECT_EQ(g_announcements.enabled, 1);

    /* No usable peer only warns; without the broadcast flag no broadcast destination is added. */
    g_announcements = AnnouncementLog();
    log.clear();
    DDS_StringSeq_set_length(&peers, 1);
    EXPECT_EQ(DDS_DomainParticipantDiscovery_enableI(&part, DDS_BOOLEAN_FALSE, &peers, &ports, participant,
                                                     configurator, worker),
              DDS_RETCODE_OK);
    EXPECT_TRUE(log.contains("no peer locators for: peer descriptor(s) = \"\", transports = \"builtin.udpv4\""));
    EXPECT_EQ(g_announcements.broadcast.port, 0u);
    EXPECT_EQ(g_announcements.enabled, 1);

    DDS_StringSeq_finalize(&peers);
    DDS_ParticipantDiscovery_g_pluginOperations = saved;
}

} // namespace

namespace {

/* The ports a peer's expansion announces to, one list per participant index, and what it counted. */
struct PeerExpansionRow {
    const char *peer;
    DDS_Long domainId;
    DDS_Long locatorCount;
    size_t indexCount;
    uint32_t firstPort;
    uint32_t lastPort;
    /* The first participant index left without a port, or -1. */
    DDS_Long portsEndAt;
};

TEST_F(ParticipantIndexTest, PeerFormsExpandToPortsThatExist)
{
    const PeerExpansionRow rows[] = {
        {"localhost", 0, 1, 5, 7410, 7418, -1},
        {"builtin.udpv4://localhost", 0, 1, 5, 7410, 7418, -1},
        {"udpv4://127.0.0.1", 0, 1, 5, 7410, 7418, -1},
        {"239.255.0.1", 0, 1, 5, 7400, 7400, -1},
        {"builtin.udpv4://no-such-host.invalid", 0, 0, 0, 0, 0, -1},
        {"builtin.shmem://", 0, 0, 0, 0, 0, -1},
        {"udpv6://::1", 0, 0, 0, 0, 0, -1},
        {"[5-2]@builtin.udpv4://127.0.0.1", 0, 1, 0, 0, 0, -1},
        /* Beyond the largest index of a domain: the range is cut to it. */
        {"200@builtin.udpv4://127.0.0.1", 0, 1, 120, 7410, 7648, -1},
        /* The last domain's ports end at 65535 before the index range does: no port past it is announced to. */
        {"119@builtin.udpv4://127.0.0.1", 232, 1, 63, 65410, 65534, 63},
        {"[70-80]@builtin.udpv4://127.0.0.1", 232, 1, 0, 0, 0, 70},
        {"[50-80]@239.255.0.1", 232, 1, 31, 65400, 65400, -1},
    };
    const DDS_RtpsWellKnownPorts_t ports = DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT;
    QELNetioAliasList transports;
    memset(&transports, 0, sizeof(transports));
    strcpy(transports.text, "builtin.udpv4");
    for (const PeerExpansionRow &row : rows) {
        SCOPED_TRACE(std::string(row.peer) + " in domain " + std::to_string(row.domainId));
        PeerDestinations destinations;
        DDS_Long count = -1;
        DdsLogCapture log;
        ASSERT_EQ(DDS_DomainParticipantDiscovery_expand_peerI(row.peer, row.domainId, &ports, configurator, &transports,
                                                              ParticipantIndexTest_collectPeer, &destinations, &count,
                                                              worker),
                  DDS_RETCODE_OK);
        EXPECT_EQ(count, row.locatorCount);
        ASSERT_EQ(destinations.ports.size(), row.indexCount);
        for (const std::vector<uint32_t> &each : destinations.ports) {
            ASSERT_EQ(each.size(), 1u);
            EXPECT_LE(each[0], 65535u);
        }
        if (row.indexCount > 0) {
            EXPECT_EQ(destinations.ports.front()[0], row.firstPort);
            EXPECT_EQ(destinations.ports.back()[0], row.lastPort);
        }
        if (row.locatorCount == 0) {
            EXPECT_TRUE(log.contains("no peer locators")) << log.output();
        }
        const std::string ended = "participant indexes from " + std::to_string(row.portsEndAt) + " on have no port";
        EXPECT_EQ(log.contains(ended), row.portsEndAt >= 0) << log.output();
    }
}

} // namespace

namespace {

/*
 * Ports that leave a domain no highest index (a span below one participant gain) do not cut a peer's range: an index
 * range that runs to the last 32-bit index ends with the ports, and ends at all.
 */
TEST_F(ParticipantIndexTest, PeerRangesToTheLastIndexEndWithTheirPorts)
{
    struct Case {
        const char *peer;
        size_t indexCount;
        uint32_t firstPort;
    };
    const Case cases[] = {
        {"2147483647@builtin.udpv4://127.0.0.1", 1, 65010},
        {"[2147483646-2147483647]@builtin.udpv4://127.0.0.1", 0, 0},
        {"[0-2147483647]@builtin.udpv4://127.0.0.1", 1, 65010},
    };
    const DDS_RtpsWellKnownPorts_t ports = {65000, 1, 1000, 0, 10, 1, 11};
    ASSERT_LT(DDS_DomainParticipantPresentation_get_max_participant_index(&ports), 1);
    QELNetioAliasList transports;
    memset(&transports, 0, sizeof(transports));
    strcpy(transports.text, "builtin.udpv4");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.peer);
        PeerDestinations destinations;
        DDS_Long count = -1;
        ASSERT_EQ(DDS_DomainParticipantDiscovery_expand_peerI(c.peer, 0, &ports, configurator, &transports,
                                                              ParticipantIndexTest_collectPeer, &destinations, &count,
                                                              worker),
                  DDS_RETCODE_OK);
        EXPECT_EQ(count, 1);
        ASSERT_EQ(destinations.ports.size(), c.indexCount);
        if (c.indexCount > 0) {
            EXPECT_EQ(destinations.ports.front(), std::vector<uint32_t>{c.firstPort});
        }
    }
}

/* Descriptors that name no locator, or are malformed, are refused whole: nothing is announced to for them. */
TEST_F(ParticipantIndexTest, RefusedPeerFormsAnnounceToNothing)
{
    const char *const refused[] = {"1@",
                                   "@",
                                   "rtps@:7400",
                                   "rtps@builtin.udpv4://127.0.0.1:65535",
                                   "[3@127.0.0.1",
                                   "rtps@builtin.udpv4://127.0.0.1:x",
                                   "bad\x01alias://127.0.0.1"};
    const DDS_RtpsWellKnownPorts_t ports = DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT;
    QELNetioAliasList transports;
    memset(&transports, 0, sizeof(transports));
    strcpy(transports.text, "builtin.udpv4");
    for (const char *peer : refused) {
        SCOPED_TRACE(peer);
        PeerDestinations destinations;
        DDS_Long count = -1;
        DdsLogCapture log;
        const DDS_ReturnCode_t result = DDS_DomainParticipantDiscovery_expand_peerI(
            peer, 0, &ports, configurator, &transports, ParticipantIndexTest_collectPeer, &destinations, &count,
            worker);
        EXPECT_TRUE(result == DDS_RETCODE_ERROR || (result == DDS_RETCODE_OK && count == 0)) << result;
        EXPECT_TRUE(destinations.ports.empty());
    }
}

} // namespace
