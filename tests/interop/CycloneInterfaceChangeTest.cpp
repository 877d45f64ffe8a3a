/*
 * Our participant and a Cyclone DDS participant (tests/interop/CycloneOctetsPeer.c), each on an interface of its
 * own in a network namespace of the test's own, exchange reliable keyed octets both ways while our interface
 * changes under ours: its address replaced, the interface taken down and brought up with another address, the
 * interface deleted and made again with another address. Every sample our writer wrote, before or after the
 * change, reaches Cyclone's reader once and in order, and ours takes Cyclone's samples written before it.
 *
 * Cyclone's samples written after the change are reported, not expected: Cyclone keeps sending to the addresses
 * it first learned of a participant (a capture shows its data and its acknowledgements going to our old address
 * while our announcements give the new one), so its stream to ours stays stopped until it loses our participant,
 * and our samples are written once ours announces its new address, as one lost before would never be asked for.
 *
 * Both interfaces are veth ends whose peers are ports of one bridge, so ours can vanish alone while multicast
 * discovery still reaches Cyclone. Both addresses are the namespace's own: the kernel is told to take datagrams
 * from a local source.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"
#include "support/AnnouncedLocators.h"

namespace cyclone_interface_change_test {
namespace {

using interop::now;
using interop::Report;
using namespace octets;

using interop::kSkip;
const char *const kTopic = "InteropInterfaceChange";
const char *const kReturnTopic = "InteropInterfaceChangeBack";
/* Samples each way before the change, and again after it. */
const int kEach = 10;
/* Our probes are numbered from here on and left out of what Cyclone took. */
const uint32_t kProbeBase = 1000000;
const char *const kCycloneConfiguration =
    "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface name=\"qelc10\"/></Interfaces>"
    "</General></Domain></CycloneDDS>";

struct Scenario {
    const char *name;
    /* `ip` commands that change our interface, qelc00 with 10.82.0.1. */
    std::vector<std::string> change;
    /* Our interface's address afterwards. */
    const char *newAddress;
};

const std::vector<Scenario> &scenarios()
{
    static const std::vector<Scenario> all = {
        {"AddressReplaced", {"addr del 10.82.0.1/24 dev qelc00", "addr add 10.82.0.11/24 dev qelc00"}, "10.82.0.11"},
        {"DownAndUpWithAnotherAddress",
         {"link set qelc00 down", "addr flush dev qelc00", "addr add 10.82.0.21/24 dev qelc00", "link set qelc00 up"},
         "10.82.0.21"},
        {"InterfaceMadeAgain",
         {"link del qelc00", "link add qelc00 type veth peer name qelc01", "link set qelc01 master qelcbr",
          "link set qelc01 up", "addr add 10.82.0.31/24 dev qelc00", "link set qelc00 up"},
         "10.82.0.31"},
    };
    return all;
}

bool ip(const std::string &arguments)
{
    return interop::run("ip " + arguments);
}

/* The bridge, and a veth pair for each side whose other end is a port of it: ours qelc00, Cyclone's qelc10. */
bool makeNetwork()
{
    if (!interop::run("sysctl -q -w net.ipv4.conf.all.accept_local=1 net.ipv4.conf.all.rp_filter=0") ||
        !ip("link add qelcbr type bridge mcast_snooping 0") || !ip("link set qelcbr up")) {
        return false;
    }
    for (int side = 0; side < 2; ++side) {
        const std::string end = "qelc" + std::to_string(side) + "0";
        const std::string port = "qelc" + std::to_string(side) + "1";
        if (!ip("link add " + end + " type veth peer name " + port) || !ip("link set " + port + " master qelcbr") ||
            !ip("link set " + port + " up") || !ip("addr add 10.82.0." + std::to_string(side + 1) + "/24 dev " + end) ||
            !ip("link set " + end + " up")) {
            return false;
        }
    }
    return true;
}

/* Ours on its interface alone, meeting Cyclone through the default group. */
void onOurInterface(DDS_DomainParticipantQos *qos)
{
    DDS_PropertyQosPolicyHelper_assert_property(&qos->property, "dds.transport.UDPv4.builtin.parent.allow_interfaces",
                                                "qelc00", DDS_BOOLEAN_FALSE);
    DDS_StringSeq_from_delimited_string(&qos->discovery.initial_peers, "builtin.udpv4://239.255.0.1", ',');
    DDS_StringSeq_from_delimited_string(&qos->discovery.multicast_receive_addresses, "239.255.0.1", ',');
    /* Without an interface for a moment, a participant cannot choose its index by the ports it could open. */
    qos->wire_protocol.participant_id = 0;
}

int exchange(const Scenario &scenario, int domain, const Report &report)
{
    if (!interop::enterOwnNetwork() || !makeNetwork())
        return kSkip;
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy, nullptr, onOurInterface);
    Endpoint setup;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, setup) : nullptr;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, setup) : nullptr;
    report.put("made", writer != nullptr && reader != nullptr);
    if (writer == nullptr || reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic}, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    matchAndProbe(&local, writer, &peer, kProbeBase, now() + 30, report);
    Taken taken;
    for (int i = 0; i < kEach; ++i)
        write(writer, "ours-" + std::to_string(i % 3), (uint32_t)i, 64);
    peer.send("burst " + std::to_string(kEach) + " 64 0 0");
    collect(reader, &peer, kEach, 30, &taken, kProbeBase);
    report.put("cyclone_took_before", oncePerNumberInOrder(taken.theirs, "ours-", kEach));
    report.put("we_took_before", oncePerNumberInOrder(taken.ours, "cyclone-", kEach));
    bool changed = true;
    for (const std::string &command : scenario.change)
        changed = ip(command) && changed;
    report.put("changed", changed);
    /*
     * Written once ours announces its new address: a sample lost while it had no interface would wait for
     * Cyclone's request for it, which goes to our old address.
     */
    bool announced = false;
    for (const double until = now() + 30; !announced && now() < until; usleep(5000))
        announced = AnnouncedLocators_holdOnly(local.participant, scenario.newAddress);
    report.put("announced", announced);
    for (int i = kEach; i < 2 * kEach; ++i)
        write(writer, "ours-" + std::to_string(i % 3), (uint32_t)i, 64);
    peer.send("burst " + std::to_string(kEach) + " 64 0 " + std::to_string(kEach));
    collectUntil(
        reader, &peer, [](const Taken &t) { return t.theirs.size() >= (size_t)(2 * kEach); }, 30, &taken, kProbeBase);
    report.put("cyclone_took_after", oncePerNumberInOrder(taken.theirs, "ours-", 2 * kEach));
    report.put("we_took_after", oncePerNumberInOrder(taken.ours, "cyclone-", 2 * kEach));
    report.put("counts", std::to_string(taken.theirs.size()) + " " + std::to_string(taken.ours.size()));
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneInterfaceChange : public ::testing::TestWithParam<Scenario> {};

TEST_P(CycloneInterfaceChange, OurStreamStaysWholeAcrossTheChange)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const int domain = TestDomain_for("CycloneInterfaceChange");
    ASSERT_GE(domain, 0) << "no test domain left";
    const Scenario scenario = GetParam();
    std::string text;
    int status = -1;
    ASSERT_TRUE(interop::runReportingChild(
        150, [&scenario, domain](const Report &report) { return exchange(scenario, domain, report); }, &text, &status));
    if (status == kSkip)
        GTEST_SKIP() << "no network namespace or interface pair of our own here (needs CAP_SYS_ADMIN and iproute2)";
    ASSERT_EQ(status, 0) << text;
    expectReported(text,
                   {{"made", "1"},
                    {"matched", "1"},
                    {"cyclone_took_probe", "1"},
                    {"cyclone_took_before", "1"},
                    {"we_took_before", "1"},
                    {"changed", "1"},
                    {"announced", "1"},
                    {"cyclone_took_after", "1"},
                    {"cyclone_left", "1"},
                    {"deleted", "1"}},
                   false);
}

INSTANTIATE_TEST_SUITE_P(Changes, CycloneInterfaceChange, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario> &info) { return std::string(info.param.name); });

} // namespace
} // namespace cyclone_interface_change_test
