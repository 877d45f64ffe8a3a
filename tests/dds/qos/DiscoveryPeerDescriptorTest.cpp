#include <gtest/gtest.h>

#include <string>

#include "dds/qos/Discovery.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/StringSeqTestSupport.h"

namespace {

struct PeerRow {
    const char *text;
    DDS_Long limit;
    DDS_Long result;
    DDS_DiscoveryPeerDescriptorKind kind;
    DDS_Long port;
    DDS_Long minIndex;
    DDS_Long maxIndex;
    const char *locator;
    const char *message; /* a line the parse logs, or null */
};

const PeerRow PEER_ROWS[] = {
    {"rtps@udpv4://10.0.0.1:7410", 0, 0, DDS_DISCOVERY_RTPS_PEER_DESCRIPTOR, 7410, 0, 4, "udpv4://10.0.0.1", nullptr},
    {"rtps@udpv4://10.0.0.1:65534", 0, 0, DDS_DISCOVERY_RTPS_PEER_DESCRIPTOR, 65534, 0, 4, "udpv4://10.0.0.1",
     nullptr},
    {"rtps@h:0x1CF2", 0, 0, DDS_DISCOVERY_RTPS_PEER_DESCRIPTOR, 0x1CF2, 0, 4, "h", nullptr},
    {"rtps@hostname", 0, 3, DDS_DISCOVERY_RTPS_PEER_DESCRIPTOR, -1, 0, 4, "",
     "RTPS peer descriptor must specify a port. Found: hostname\n"},
    {"rtps@udpv4://10.0.0.1", 0, 3, DDS_DISCOVERY_RTPS_PEER_DESCRIPTOR, -1, 0, 4, "",
     "port descriptor  format is unrecognized, string value = \"//10.0.0.1\"\n"},
    {"rtps@h:65535", 0, 3, DDS_DISCOVERY_RTPS_PEER_DESCRIPTOR, -1, 0, 4, "",
     "port out of range:  format is unrecognized, string value = \"65535\"\n"},
    {"Rtps@host:7400", 0, 3, DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR, -1, 0, 4, "",
     "unrecognized participant id descriptor format. Expected: [id_max-id_min] || id\n"},
    {"4@udpv4://10.0.0.1", 0, 0, DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR, -1, 0, 4, "udpv4://10.0.0.1", nullptr},
    {"[2]@h", 0, 0, DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR, -1, 2, 2, "h", nullptr},
    {" +[ 2 - 5 ] tail@h", 0, 0, DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR, -1, 2, 5, "h", nullptr},
    {"[5-2]@h", 0, 0, DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR, -1, 5, 2, "h", nullptr},
    {"@h", 0, 0, DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR, -1, 0, 4, "h", nullptr},
    {"7 @h", 0, 0, DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR, -1, 0, 7, "h", nullptr},
    {"[3x]@h", 0, 3, DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR, -1, 0, 4, "",
     "!parse participant index descriptor\n"},
    {"[3@h", 0, 3, DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR, -1, 0, 4, "", nullptr},
    {"3x@h", 0, 3, DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR, -1, 0, 4, "", nullptr},
    {"10@host", 7, 0, DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR, -1, 0, 7, "host",
     "locator \"10@host\" specifies out of range max participant index, limiting to legal range [0,7]\n"},
    {"10@host", 0, 0, DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR, -1, 0, 10, "host", nullptr},
    {"[8-10]@host", 9, 0, DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR, -1, 0, 9, "host", nullptr},
    {"99999999999@h", 0, 3, DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR, -1, 0, 4, "", nullptr},
    {"", 0, 1, DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR, -1, 0, 4, "", "invalid empty peer descriptor\n"},
};

} // namespace

TEST(DiscoveryPeerDescriptorTest, GrammarTable)
{
    for (const PeerRow &row : PEER_ROWS) {
        DDS_DiscoveryPeerDescriptor descriptor;
        descriptor.kind = DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR;
        PolicyLogCapture log;
        const DDS_Long result = DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&descriptor, row.text, row.limit);
        EXPECT_EQ(row.result, result) << row.text;
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << row.text << "\n" << log.text();
        }
        if (result != 0) {
            if (row.text[0] != '\0') {
                EXPECT_TRUE(log.contains(std::string("peer descriptor  format is unrecognized, string value = \"") +
                                         row.text + "\"\n"))
                    << log.text();
            }
            continue;
        }
        EXPECT_EQ(row.kind, descriptor.kind) << row.text;
        EXPECT_EQ(row.port, descriptor.port) << row.text;
        EXPECT_EQ(row.minIndex, descriptor.minParticipantIndex) << row.text;
        EXPECT_EQ(row.maxIndex, descriptor.maxParticipantIndex) << row.text;
        EXPECT_STREQ(row.locator, descriptor.locator) << row.text;
    }
}

TEST(DiscoveryPeerDescriptorTest, LocatorAndIndexPartLimits)
{
    DDS_DiscoveryPeerDescriptor descriptor;
    const std::string longest(177, 'a');
    EXPECT_EQ(0, DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&descriptor, longest.c_str(), 0));
    EXPECT_EQ(longest, descriptor.locator);
    PolicyLogCapture log;
    const std::string tooLong(178, 'a');
    EXPECT_EQ(3, DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&descriptor, tooLong.c_str(), 0));
    EXPECT_TRUE(log.contains("locator string too long"));
    const std::string rtpsTooLong = "rtps@" + tooLong + ":1";
    EXPECT_EQ(3, DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&descriptor, rtpsTooLong.c_str(), 0));

    log.clear();
    const std::string indexPart = std::string(63, ' ') + "1@h";
    EXPECT_EQ(1, DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&descriptor, indexPart.c_str(), 0));
    EXPECT_TRUE(log.contains("available space 63 < 64\n"));
    const std::string fits = std::string(62, ' ') + "1@h";
    EXPECT_EQ(0, DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&descriptor, fits.c_str(), 0));
    EXPECT_EQ(1, descriptor.maxParticipantIndex);
}

TEST(DiscoveryPeerDescriptorTest, AppendPortFitsOrLeavesTheLocator)
{
    DDS_DiscoveryPeerDescriptor descriptor;
    ASSERT_EQ(0, DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&descriptor, "rtps@udpv4://10.0.0.1:7410", 0));
    EXPECT_STREQ("udpv4://10.0.0.1:7410", DDS_DiscoveryQosPolicy_appendPeerDescriptorPort(&descriptor));

    const std::string nearlyFull(173, 'a');
    ASSERT_EQ(0, DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&descriptor, ("rtps@" + nearlyFull + ":7410").c_str(), 0));
    EXPECT_EQ(nullptr, DDS_DiscoveryQosPolicy_appendPeerDescriptorPort(&descriptor));
    EXPECT_EQ(nearlyFull, descriptor.locator);
    descriptor.port = 741;
    EXPECT_EQ(nearlyFull + ":741", std::string(DDS_DiscoveryQosPolicy_appendPeerDescriptorPort(&descriptor)));
}

TEST(DiscoveryPeerDescriptorTest, BuilderAppendsWithinTheBuffer)
{
    char buffer[64];
    DDS_DiscoveryQosPolicy_buildPeerDescriptorString("127.0.0.1", -1, buffer, sizeof(buffer), "builtin.udpv4");
    EXPECT_STREQ("builtin.udpv4://127.0.0.1", buffer);
    DDS_DiscoveryQosPolicy_buildPeerDescriptorString(nullptr, 3, buffer, sizeof(buffer), "builtin.shmem");
    EXPECT_STREQ("3@builtin.shmem://", buffer);
    char small[8] = "xxxxxxx";
    DDS_DiscoveryQosPolicy_buildPeerDescriptorString("10.1.1.1", 12, small, 5, "udpv4");
    EXPECT_STREQ("", small);
    EXPECT_EQ('x', small[1]);
    PolicyLogCapture log; /* the cut append reports itself */
    DDS_DiscoveryQosPolicy_buildPeerDescriptorString("10.1.1.1", 12, small, 8, "udpv4");
    EXPECT_STREQ("12@udpv", small);
}

TEST(DiscoveryPeerDescriptorTest, MulticastPeersAreCountedAndCopied)
{
    DDS_StringSeq peers = DDS_SEQUENCE_INITIALIZER;
    DDS_StringSeq addresses = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(setStrings(&peers, {"239.255.0.1", "ff02::1", "[1]@224.0.0.5", "builtin.udpv4://127.0.0.1",
                                    "builtin.shmem://", "rtps@udpv4://239.1.1.1:7400", "", nullptr, "host.name",
                                    "udpv6://ff02::2", "2@udpv4://223.255.255.255"}));
    PolicyLogCapture log;
    EXPECT_EQ(5, DDS_DiscoveryQosPolicy_count_multicast_addresses(&peers));
    ASSERT_TRUE(setStrings(&addresses, {"old"}));
    DDS_DiscoveryQosPolicy_copy_multicast_addresses(&peers, &addresses);
    ASSERT_EQ(5, DDS_StringSeq_get_length(&addresses));
    EXPECT_STREQ("239.255.0.1", DDS_StringSeq_get(&addresses, 0));
    EXPECT_STREQ("ff02::1", DDS_StringSeq_get(&addresses, 1));
    EXPECT_STREQ("224.0.0.5", DDS_StringSeq_get(&addresses, 2));
    EXPECT_STREQ("udpv4://239.1.1.1", DDS_StringSeq_get(&addresses, 3));
    EXPECT_STREQ("udpv6://ff02::2", DDS_StringSeq_get(&addresses, 4));
    DDS_StringSeq_finalize(&peers);
    DDS_StringSeq_finalize(&addresses);
}
