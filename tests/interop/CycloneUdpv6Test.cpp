/*
 * Our participant with UDPv6 as its only transport and a Cyclone DDS
 * participant (tests/interop/CycloneOctetsPeer.c) on udp6, in a network
 * namespace of their own, over unicast on the IPv6 loopback and over IPv6
 * multicast on a veth pair, while tshark captures it: they discover each
 * other and exchange keyed octets reliably both ways, and what we announce
 * are IPv6 locators of our ports.
 *
 * The exchange runs in a forked child that makes the namespace and reports
 * "name value" lines over a pipe. A host without the Cyclone peer, tshark or
 * a namespace of our own skips the tests.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dds/qos/TransportBuiltin.h"
#include "interop/CycloneOctetsSupport.h"
#include "support/TestDomain.h"

namespace cyclone_udpv6_test {
namespace {

using interop::CapturedRun;
using interop::now;
using interop::Report;
using namespace octets;

using interop::kSkip;
const char *const kTopic = "InteropUdpv6";
const char *const kReturnTopic = "InteropUdpv6Back";
const uint32_t kProbeBase = 1000000;
const int kSamples = 20;
const int kSize = 100;

/* The discovery group Cyclone uses over udp6, ff02::ffff:239.255.0.1, as tshark writes it. */
const char *const kGroup = "ff02::ffff:efff:1";

/*
 * How the two meet: unicast over loopback with ::1 as the only peer, or multicast over a veth pair (loopback
 * carries no IPv6 multicast), that group the only peer of either and unicast to the pair's address.
 */
struct Scenario {
    const char *name;
    uint32_t transports;            /* ours */
    std::vector<std::string> setup; /* ip commands in the namespace */
    const char *captureInterface;
    const char *cycloneConfiguration;
    const char *interfaces; /* ours */
    const char *peers;
    const char *multicastReceive; /* null: none */
    const char *unicastAddresses; /* what we announce, separated by ',' */
};

const Scenario kScenarios[] = {
    {"Unicast",
     DDS_TRANSPORTBUILTIN_UDPv6,
     {},
     "lo",
     "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces>"
     "<Transport>udp6</Transport><AllowMulticast>false</AllowMulticast></General><Discovery>"
     "<ParticipantIndex>auto</ParticipantIndex><Peers><Peer address=\"::1\"/></Peers></Discovery></Domain>"
     "</CycloneDDS>",
     "lo",
     "builtin.udpv6://::1",
     nullptr,
     "::1"},
    /* Ours with UDPv4 too, its peers on both: Cyclone, on udp6 alone, hears of our IPv4 locators and ignores them. */
    {"BothToUdpv6",
     DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_UDPv6,
     {},
     "lo",
     "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces>"
     "<Transport>udp6</Transport><AllowMulticast>false</AllowMulticast></General><Discovery>"
     "<ParticipantIndex>auto</ParticipantIndex><Peers><Peer address=\"::1\"/></Peers></Discovery></Domain>"
     "</CycloneDDS>",
     "lo",
     "builtin.udpv4://127.0.0.1,builtin.udpv6://::1",
     nullptr,
     "::1"},
    /* Ours on the whole interface, its two addresses (a link-local one made here, not left to the system). */
    {"Multicast",
     DDS_TRANSPORTBUILTIN_UDPv6,
     {"link add qelu0 type veth peer name qelu1", "link set qelu0 addrgenmode none", "link set qelu1 up",
      "link set qelu0 up", "-6 addr add fd00:78::1/64 dev qelu0 nodad", "-6 addr add fe80::78/64 dev qelu0 nodad"},
     "any",
     "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface name=\"qelu0\"/></Interfaces>"
     "<Transport>udp6</Transport></General></Domain></CycloneDDS>",
     "qelu0",
     "builtin.udpv6://ff02::ffff:239.255.0.1",
     "builtin.udpv6://ff02::ffff:239.255.0.1",
     "fd00:78::1,fe80::78"},
};

const Scenario *g_scenario = nullptr;

/* The scenario's transports (UDPv4 on loopback), UDPv6 on its interface, its peers and multicast group. */
void useScenarioTransports(DDS_DomainParticipantQos *qos)
{
    qos->transport_builtin.mask = g_scenario->transports;
    DDS_PropertyQosPolicyHelper_add_property(&qos->property, "dds.transport.UDPv6.builtin.parent.allow_interfaces",
                                             g_scenario->interfaces, DDS_BOOLEAN_FALSE);
    DDS_PropertyQosPolicyHelper_add_property(&qos->property, "dds.transport.UDPv6.builtin.ignore_loopback_interface",
                                             "0", DDS_BOOLEAN_FALSE);
    DDS_StringSeq_from_delimited_string(&qos->discovery.initial_peers, g_scenario->peers, ',');
    if (g_scenario->multicastReceive != nullptr)
        DDS_StringSeq_from_delimited_string(&qos->discovery.multicast_receive_addresses, g_scenario->multicastReceive,
                                            ',');
    else
        DDS_StringSeq_set_length(&qos->discovery.multicast_receive_addresses, 0);
}

std::string prefixText(DDS_DomainParticipant *participant)
{
    const MIGRtpsGuidPrefix &prefix = participant->presentation.presentationParticipant->guid.prefix;
    char text[40];
    snprintf(text, sizeof(text), "%08x%08x%08x", prefix.hostId, prefix.appId, prefix.instanceId);
    return text;
}

int exchange(int domain, const Report &report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy, nullptr, useScenarioTransports);
    Endpoint setup;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    if (!makeWriterAndReader(&local, kTopic, setup, kReturnTopic, setup, report, &writer, &reader))
        return 1;
    report.put("prefix", prefixText(local.participant));
    const DDS_RtpsWellKnownPorts_t *ports = DDS_DomainParticipant_get_rtps_well_known_portsI(local.participant);
    const DDS_Long index = DDS_DomainParticipant_get_participant_indexI(local.participant);
    const DDS_Long domainBase = ports->port_base + ports->domain_id_gain * domain;
    report.put("ports",
               std::to_string(domainBase + ports->builtin_unicast_port_offset + ports->participant_id_gain * index) +
                   " " +
                   std::to_string(domainBase + ports->user_unicast_port_offset + ports->participant_id_gain * index) +
                   " " + std::to_string(domainBase + ports->builtin_multicast_port_offset));
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic},
                    g_scenario->cycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    matchAndProbe(&local, writer, &peer, kProbeBase, now() + 30, report);
    peer.send("burst " + std::to_string(kSamples) + " " + std::to_string(kSize));
    int failedWrites = 0;
    for (int i = 0; i < kSamples; ++i) {
        if (!write(writer, "ours-" + std::to_string(i % 3), (uint32_t)i, kSize))
            ++failedWrites;
    }
    report.put("our_failed_writes", std::to_string(failedWrites));
    Taken taken;
    collect(reader, &peer, kSamples, 30, &taken, kProbeBase);
    report.put("we_took_in_order", oncePerNumberInOrder(taken.ours, "cyclone-", kSamples));
    report.put("cyclone_took_in_order", oncePerNumberInOrder(taken.theirs, "ours-", kSamples));
    finish(&peer, &local, &lossy, report);
    return 0;
}

int inNamespace(int domain, const std::string &captureFile, const Report &report)
{
    if (!interop::enterOwnNetwork())
        return kSkip;
    for (const std::string &command : g_scenario->setup) {
        if (!interop::run("ip " + command)) {
            report.put("failed", "ip " + command);
            return 1;
        }
    }
    interop::Capture capture;
    if (!capture.start(g_scenario->captureInterface, captureFile)) {
        report.put("failed", std::string("tshark did not start capturing"));
        return 1;
    }
    const int status = exchange(domain, report);
    capture.stop();
    return status;
}

/* One captured run per scenario, made by its first test and kept for the others. */
std::map<std::string, CapturedRun> g_runs;

class CycloneUdpv6 : public ::testing::TestWithParam<const Scenario *> {
protected:
    static void TearDownTestSuite()
    {
        for (auto &each : g_runs)
            each.second.finish();
        g_runs.clear();
    }
    void SetUp() override
    {
        if (access(QEL_OCTETS_PEER, X_OK) != 0)
            GTEST_SKIP() << "no Cyclone peer";
        const Scenario *scenario = GetParam();
        if (g_runs.count(scenario->name) == 0) {
            CapturedRun &made = g_runs[scenario->name];
            const int domain = TestDomain_for("CycloneUdpv6");
            ASSERT_GE(domain, 0) << "no test domain left";
            g_scenario = scenario;
            made.start(
                "/tmp/qel-udpv6-XXXXXX", 150,
                [domain](const std::string &file, const Report &report) { return inNamespace(domain, file, report); },
                kSkip);
        }
        run = &g_runs[scenario->name];
        if (run->skipped != nullptr)
            GTEST_SKIP() << run->skipped;
        ASSERT_EQ(run->exitStatus, 0) << run->all;
    }
    void TearDown() override
    {
        if (run != nullptr)
            run->failed = run->failed || HasFailure();
    }
    CapturedRun *run = nullptr;
};

/* Both sides discover each other over UDPv6, and every sample of each arrives once, whole and in order per key. */
TEST_P(CycloneUdpv6, KeyedSamplesGoBothWaysReliably)
{
    const std::map<std::string, std::string> expected = {
        {"made", "1"},
        {"matched", "1"},
        {"cyclone_took_probe", "1"},
        {"our_failed_writes", "0"},
        {"we_took_in_order", "1"},
        {"cyclone_took_in_order", "1"},
        {"cyclone_left", "1"},
        {"deleted", "1"},
    };
    expectReported(run->all, expected, false);
}

/*
 * The captured traffic decodes without a malformed frame, and none of it goes over IPv4 but our participant
 * announcements to our IPv4 peers (with the transport's pings that open the way to them, and the system's answers
 * that nobody listens there) and what our participant sends itself.
 */
TEST_P(CycloneUdpv6, TheAnalyzerReadsEveryFrame)
{
    EXPECT_EQ(run->fields(interop::kMalformedFramesFilter, "frame.number"), "");
    EXPECT_NE(run->fields("rtps", "frame.number"), "");
    std::istringstream ports(run->value("ports"));
    std::string metatraffic, user;
    ports >> metatraffic >> user;
    /* The capture's markers go over IPv4, and they are no RTPS. */
    EXPECT_EQ(run->fields("rtps && ip && !icmp && udp.length > 24 && !(rtps.sm.wrEntityId == 0x000100c2) && "
                          "udp.dstport != " +
                              metatraffic + " && udp.dstport != " + user,
                          "frame.number"),
              "");
    if ((GetParam()->transports & DDS_TRANSPORTBUILTIN_UDPv4) == 0)
        EXPECT_EQ(run->fields("rtps && ip", "frame.number"), "");
}

/* The values of one field of the frames that match, split at the commas of a frame's several values. */
std::vector<std::string> fieldValues(const CapturedRun &run, const std::string &filter, const std::string &field)
{
    std::vector<std::string> values;
    std::istringstream lines(run.fields(filter, field));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream each(line);
        std::string value;
        while (std::getline(each, value, ','))
            values.push_back(value);
    }
    return values;
}

/*
 * Each locator our participant announces is a UDPv6 locator (kind 2), its address in all sixteen octets, or with
 * UDPv4 installed too a UDPv4 one (kind 1) of 127.0.0.1: the address we use at our metatraffic and user-data unicast
 * ports, and with multicast the group at the domain's discovery multicast port.
 */
TEST_P(CycloneUdpv6, WeAnnounceIpv6LocatorsOfOurPorts)
{
    const std::string prefix = run->value("prefix");
    ASSERT_EQ(prefix.size(), 24u) << run->all;
    std::string octets;
    for (size_t i = 0; i < prefix.size(); i += 2)
        octets += (i == 0 ? "" : ":") + prefix.substr(i, 2);
    std::istringstream ports(run->value("ports"));
    std::string metatraffic, user, multicast;
    ports >> metatraffic >> user >> multicast;
    std::set<std::string> expected;
    std::istringstream addressList(GetParam()->unicastAddresses);
    std::string address;
    while (std::getline(addressList, address, ',')) {
        expected.insert(address + " " + metatraffic);
        expected.insert(address + " " + user);
    }
    if (GetParam()->multicastReceive != nullptr)
        expected.insert(std::string(kGroup) + " " + multicast);
    if (GetParam()->transports & DDS_TRANSPORTBUILTIN_UDPv4) {
        expected.insert("127.0.0.1 " + metatraffic);
        expected.insert("127.0.0.1 " + user);
    }
    const std::string ours =
        "rtps.sm.wrEntityId == 0x000100c2 && rtps.param.id == 0x0032 && rtps.guidPrefix.src == " + octets;
    /*
     * Kind, address and port side by side: tshark lists a frame's values of each field in the same order, the
     * addresses of each kind in a field of their own.
     */
    const std::vector<std::string> kinds = fieldValues(*run, ours, "rtps.locator.kind");
    const std::vector<std::string> locatorPorts = fieldValues(*run, ours, "rtps.locator.port");
    const std::vector<std::string> v6 = fieldValues(*run, ours, "rtps.locator.ipv6");
    const std::vector<std::string> v4 = fieldValues(*run, ours, "rtps.locator.ipv4");
    ASSERT_FALSE(kinds.empty()) << run->all;
    ASSERT_EQ(kinds.size(), locatorPorts.size());
    ASSERT_EQ(kinds.size(), v6.size() + v4.size());
    std::set<std::string> announced;
    size_t nextV6 = 0, nextV4 = 0;
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == "0x00000002" && nextV6 < v6.size())
            announced.insert(v6[nextV6++] + " " + locatorPorts[i]);
        else if (kinds[i] == "0x00000001" && nextV4 < v4.size())
            announced.insert(v4[nextV4++] + " " + locatorPorts[i]);
        else
            ADD_FAILURE() << "locator kind " << kinds[i];
    }
    EXPECT_EQ(announced, expected);
}

/*
 * Our datagrams to the discovery group leave through one socket: an interface listed once per address still sends
 * each of them once.
 */
TEST_P(CycloneUdpv6, OurGroupDatagramsLeaveThroughOneSocket)
{
    if (GetParam()->multicastReceive == nullptr)
        GTEST_SKIP() << "no multicast in this scenario";
    const std::string prefix = run->value("prefix");
    ASSERT_EQ(prefix.size(), 24u) << run->all;
    std::string octets;
    for (size_t i = 0; i < prefix.size(); i += 2)
        octets += (i == 0 ? "" : ":") + prefix.substr(i, 2);
    const std::vector<std::string> sources =
        fieldValues(*run, "ipv6.dst == " + std::string(kGroup) + " && rtps.guidPrefix.src == " + octets, "udp.srcport");
    ASSERT_FALSE(sources.empty()) << run->all;
    EXPECT_EQ(std::set<std::string>(sources.begin(), sources.end()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CycloneUdpv6, ::testing::Values(&kScenarios[0], &kScenarios[1], &kScenarios[2]),
                         [](const ::testing::TestParamInfo<const Scenario *> &info) {
                             return std::string(info.param->name);
                         });

} // namespace
} // namespace cyclone_udpv6_test
