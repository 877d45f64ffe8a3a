/*
 * Two participants of ours in one process, UDPv6 their only transport, the IPv6 discovery group
 * ff02::ffff:239.255.0.1 their only peer and multicast receive address, on a veth end with two addresses (loopback
 * carries no IPv6 multicast): they discover each other through the group, match and exchange keyed samples.
 *
 * The participants live in a forked child in a network namespace of its own, which reports "name value" lines over
 * a pipe. A host without a namespace of our own skips the test.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/qos/TransportBuiltin.h"
#include "interop/CycloneOctetsSupport.h"
#include "support/TestDomain.h"

namespace two_participants_udpv6_multicast_test {
namespace {

using interop::now;
using interop::Report;
using namespace octets;

const char *const kTopic = "Udpv6Multicast";
const char *const kGroup = "builtin.udpv6://ff02::ffff:239.255.0.1";
const int kSamples = 10;

void onTheGroup(DDS_DomainParticipantQos *qos)
{
    qos->transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv6;
    DDS_PropertyQosPolicyHelper_add_property(&qos->property, "dds.transport.UDPv6.builtin.parent.allow_interfaces",
                                             "qelg0", DDS_BOOLEAN_FALSE);
    DDS_StringSeq_from_delimited_string(&qos->discovery.initial_peers, kGroup, ',');
    DDS_StringSeq_from_delimited_string(&qos->discovery.multicast_receive_addresses, kGroup, ',');
}

int exchange(int domain, const Report &report)
{
    for (const char *command : {"link add qelg0 type veth peer name qelg1", "link set qelg0 addrgenmode none",
                                "link set qelg1 up", "link set qelg0 up", "-6 addr add fd00:76::1/64 dev qelg0 nodad",
                                "-6 addr add fe80::76/64 dev qelg0 nodad"}) {
        if (!interop::run(std::string("ip ") + command)) {
            report.put("failed", std::string("ip ") + command);
            return 1;
        }
    }
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities writing, reading;
    writing.participant = makeParticipant(domain, 0, &udpProperty, &lossy, nullptr, onTheGroup);
    reading.participant = makeParticipant(domain, 0, &udpProperty, &lossy, nullptr, onTheGroup);
    Endpoint setup;
    DDS_DataWriter *writer = writing.participant != nullptr ? writing.writer(kTopic, setup) : nullptr;
    DDS_DataReader *reader = reading.participant != nullptr ? reading.reader(kTopic, setup) : nullptr;
    report.put("made", writer != nullptr && reader != nullptr);
    if (writer == nullptr || reader == nullptr)
        return 1;
    const double until = now() + 30;
    while (!(writing.writerEvents.matched == 1 && reading.readerEvents.matched == 1) && now() < until)
        usleep(10000);
    report.put("matched", writing.writerEvents.matched == 1 && reading.readerEvents.matched == 1);
    int failedWrites = 0;
    for (int i = 0; i < kSamples; ++i) {
        if (!write(writer, "ours-" + std::to_string(i % 3), (uint32_t)i, 100))
            ++failedWrites;
    }
    report.put("failed_writes", std::to_string(failedWrites));
    std::vector<Took> took;
    while (took.size() < (size_t)kSamples && now() < until + 30) {
        takeAll(reader, &took);
        usleep(5000);
    }
    report.put("took_in_order", oncePerNumberInOrder(took, "ours-", kSamples));
    report.put("deleted", reading.deleteAll() && writing.deleteAll());
    return 0;
}

TEST(TwoParticipantsUdpv6Multicast, TheyMeetThroughTheGroupAndExchangeKeyedSamples)
{
    const int domain = TestDomain_for("TwoParticipantsUdpv6Multicast");
    ASSERT_GE(domain, 0) << "no test domain left";
    std::string text;
    if (!interop::ranInOwnNetwork(
            120, [domain](const Report &report) { return exchange(domain, report); }, &text))
        return;
    const std::multimap<std::string, std::string> values = interop::readReport(text);
    interop::expectReportedOnes(values, text, {"made", "matched", "took_in_order", "deleted"});
    EXPECT_EQ(interop::reportValue(values, "failed_writes"), "0") << text;
}

} // namespace
} // namespace two_participants_udpv6_multicast_test
