/*
 * Two participants of ours in one process with UDPv6 as the only transport of one or both, ::1 the peer of each
 * side that has UDPv6 (127.0.0.1 of each that has UDPv4): they discover each other, match and exchange keyed
 * samples, best effort and reliable, whole and in fragments. A participant with UDPv4 and UDPv6 both meets one
 * that has only one of them over the one they share.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/qos/TransportBuiltin.h"

namespace two_participants_udpv6_test {
namespace {

const char *const kTopic = "Udpv6Octets";
const char *const kType = "DDS::KeyedOctets";
const uint32_t kV4 = DDS_TRANSPORTBUILTIN_UDPv4;
const uint32_t kV6 = DDS_TRANSPORTBUILTIN_UDPv6;
/*
 * Beyond a datagram: three fragments of the largest UDPv6 message, or two for best effort, the fragments of a
 * sample all of which a receive buffer of the default size holds at once.
 */
const DDS_Long kLarge = 150000;
const DDS_Long kBestEffortLarge = 100000;

/* Whether this host lets a socket bind ::1 (IPv6 may be turned off). */
bool haveIpv6Loopback()
{
    const int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 address = {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = bind(fd, (const sockaddr *)&address, sizeof(address)) == 0;
    close(fd);
    return bound;
}

/* Loopback only, for each transport of the mask; the peers those transports reach. */
DDS_DomainParticipant *makeParticipant(DDS_DomainParticipantFactory *factory, DDS_Long domain, uint32_t transports)
{
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = transports;
    const auto add = [&qos](const char *name, const char *value) {
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, name, value, DDS_BOOLEAN_FALSE);
    };
    add("dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo");
    add("dds.transport.UDPv4.builtin.ignore_loopback_interface", "0");
    add("dds.transport.UDPv6.builtin.parent.allow_interfaces", "lo");
    add("dds.transport.UDPv6.builtin.ignore_loopback_interface", "0");
    add("dds.builtin_type.keyed_octets.max_size", "200000");
    std::string peers;
    if (transports & kV4)
        peers = "builtin.udpv4://127.0.0.1";
    if (transports & kV6)
        peers += std::string(peers.empty() ? "" : ",") + "builtin.udpv6://::1";
    DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, peers.c_str(), ',');
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    return KeyedOctets_createParticipant(factory, domain, &qos, kType);
}

struct Case {
    const char *name;
    uint32_t writerTransports;
    uint32_t readerTransports;
    bool reliable;
    DDS_Long length;
};

const Case kCases[] = {
    {"UDPv6 only, best effort", kV6, kV6, false, 64},
    {"UDPv6 only, reliable", kV6, kV6, true, 64},
    {"UDPv6 only, best effort in fragments", kV6, kV6, false, kBestEffortLarge},
    {"UDPv6 only, reliable in fragments", kV6, kV6, true, kLarge},
    {"both to UDPv6 only, reliable", kV4 | kV6, kV6, true, 64},
    {"UDPv6 only to both, reliable", kV6, kV4 | kV6, true, 64},
    {"both to UDPv4 only, reliable", kV4 | kV6, kV4, true, 64},
    {"UDPv4 only to both, reliable in fragments", kV4, kV4 | kV6, true, kLarge},
};

/*
 * Each case: the writer's participant and the reader's match, and the reader takes ten samples on two keys, once
 * each, whole and in order per key. A reliable writer of fragments publishes asynchronously, as it must.
 */
TEST(TwoParticipantsUdpv6, KeyedSamplesGoOverTheTransportBothShare)
{
    if (!haveIpv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback here (::1 cannot be bound)";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsUdpv6");
    ASSERT_GE(domain, 0) << "no test domain left";
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        DDS_DomainParticipant *writing = makeParticipant(factory, domain, c.writerTransports);
        ASSERT_NE(writing, nullptr);
        DDS_DomainParticipant *reading = makeParticipant(factory, domain, c.readerTransports);
        ASSERT_NE(reading, nullptr);
        DDS_Topic *writerTopic =
            DDS_DomainParticipant_create_topic(writing, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Topic *readerTopic =
            DDS_DomainParticipant_create_topic(reading, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(writerTopic, nullptr);
        ASSERT_NE(readerTopic, nullptr);
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(writing, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(reading, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(subscriber, nullptr);
        MatchedCounts matched;
        const DDS_ReliabilityQosPolicyKind reliability =
            c.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(publisher, writerTopic, &matched, [&](auto &qos) {
            qos.reliability.kind = reliability;
            if (c.reliable && c.length == kLarge)
                qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        });
        DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &readerTopic->description, &matched,
                                                        [&](auto &qos) { qos.reliability.kind = reliability; });
        ASSERT_NE(writer, nullptr);
        ASSERT_NE(reader, nullptr);
        EXPECT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }))
            << "writer matched " << matched.writer << ", reader matched " << matched.reader;
        const uint32_t count = 10;
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(KeyedOctets_write(writer, "key" + std::to_string(i % 2), i, nullptr, c.length), DDS_RETCODE_OK);
            /* Best-effort fragments paced, so that no socket buffer overflows on a loaded host. */
            if (!c.reliable && c.length == kBestEffortLarge)
                KeyedOctets_pause(0.02);
        }
        const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, count, c.length);
        const std::map<std::string, std::vector<uint32_t>> expected = {{"key0", {0, 2, 4, 6, 8}},
                                                                       {"key1", {1, 3, 5, 7, 9}}};
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
        LoopbackParticipant_deleteWith(factory, reading, nullptr, subscriber, readerTopic);
        LoopbackParticipant_deleteWith(factory, writing, publisher, nullptr, writerTopic);
    }
}

} // namespace
} // namespace two_participants_udpv6_test
