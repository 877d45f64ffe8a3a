#include "QosProfileHarness.h"

#include <string>
#include <vector>

#include "dds/xml_qos/PolicyHandlers.h"

namespace {

struct MaskCase {
    const char *text;
    bool ok;
    DDS_UnsignedLong mask;
};

TEST(ReservedPortMask, NamesInThreeSpellingsAreOredTogether)
{
    QosLogCapture log;
    static const MaskCase cases[] = {
        {"BUILTIN_UNICAST | USER_MULTICAST", true, 9u},
        {"MASK_DEFAULT|MASK_NONE", true, 7u},
        {"MASK_ALL", true, 0xFFFFFFFFu},
        {"", true, 0u},
        {"  rtps_reserved_port_user_unicast |DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST ", true, 6u},
        {"USER_UNICAST|BOGUS", false, 0x55u},
        {"RESERVED_PORT_USER_UNICAST", false, 0x55u},
        /* Every token counts, an empty one too. */
        {"USER_UNICAST||BUILTIN_UNICAST", false, 0x55u},
        {"USER_UNICAST|", false, 0x55u},
    };
    for (const MaskCase &c : cases) {
        QELXMLContext context = {};
        DDS_UnsignedLong mask = 0x55u;
        DDS_XMLQos_onEndRtpsReservedKindMaskElement(nullptr, &mask, "rtps_reserved_port_mask", c.text, &context);
        EXPECT_EQ(c.ok ? 0 : 1, context.error) << c.text;
        EXPECT_EQ(c.mask, mask) << c.text;
    }
    EXPECT_TRUE(log.contains("The value associated to the tag 'rtps_reserved_port_mask' is not valid"));
    QELXMLContext context = {};
    DDS_UnsignedLong mask = 3u;
    DDS_XMLQos_onEndRtpsReservedKindMaskElement(nullptr, &mask, "rtps_reserved_port_mask",
                                                std::string(2048, 'A').c_str(), &context);
    EXPECT_EQ(1, context.error);
    EXPECT_EQ(3u, mask);
    EXPECT_TRUE(log.contains("reserved kind mask too long"));
}

using DiscoveryElements = QosProfileHarness;

std::vector<std::string> stringsOf(DDS_StringSeq *list)
{
    std::vector<std::string> result;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(list); ++i) {
        result.push_back(DDS_StringSeq_get(list, i));
    }
    return result;
}

TEST_F(DiscoveryElements, PeersGivenAsTextOrElementsAndTheImpliedMulticastAddress)
{
    ASSERT_TRUE(parseLibrary(
        "<participant_qos name=\"Text\"><discovery><initial_peers>udpv4://10.0.0.1,shmem://</initial_peers>"
        "</discovery></participant_qos>\n"
        "<participant_qos name=\"Elements\"><discovery><multicast_receive_addresses><element>udpv4://239.255.0.2"
        "</element></multicast_receive_addresses><initial_peers><element>shmem://</element></initial_peers>"
        "<enabled_transports/></discovery></participant_qos>\n"))
        << log_.text();
    DDS_DiscoveryQosPolicy *text = &DDS_XMLQos_value(element("L::Text"))->participant.discovery;
    EXPECT_EQ((std::vector<std::string>{"udpv4://10.0.0.1", "shmem://"}), stringsOf(&text->initial_peers));
    EXPECT_EQ((std::vector<std::string>{"builtin.udpv4://239.255.0.1"}), stringsOf(&text->multicast_receive_addresses));
    DDS_DiscoveryQosPolicy *elements = &DDS_XMLQos_value(element("L::Elements"))->participant.discovery;
    EXPECT_EQ((std::vector<std::string>{"shmem://"}), stringsOf(&elements->initial_peers));
    EXPECT_EQ((std::vector<std::string>{"udpv4://239.255.0.2"}), stringsOf(&elements->multicast_receive_addresses));
    EXPECT_EQ(0, DDS_StringSeq_get_length(&elements->enabled_transports));
}

TEST_F(DiscoveryElements, WireProtocolFields)
{
    ASSERT_TRUE(parseLibrary(
        "<participant_qos name=\"P\"><wire_protocol><participant_id>-1</participant_id>"
        "<rtps_host_id>RTPS_AUTO_ID</rtps_host_id><rtps_well_known_ports><port_base>0x1D00</port_base>"
        "</rtps_well_known_ports><rtps_reserved_port_mask>BUILTIN_UNICAST|USER_MULTICAST</rtps_reserved_port_mask>"
        "<rtps_auto_id_kind>DDS_RTPS_AUTO_ID_FROM_MAC</rtps_auto_id_kind></wire_protocol></participant_qos>\n"))
        << log_.text();
    DDS_WireProtocolQosPolicy *wire = &DDS_XMLQos_value(element("L::P"))->participant.wire_protocol;
    EXPECT_EQ(-1, wire->participant_id);
    EXPECT_EQ(0u, wire->rtps_host_id);
    EXPECT_EQ(0x1D00, wire->rtps_well_known_ports.port_base);
    EXPECT_EQ(9u, wire->rtps_reserved_port_mask);
    EXPECT_EQ(1, wire->rtps_auto_id_kind);
}

/* Multicast addresses given after the peers replace the address the peers implied; an inherited list is replaced whole. */
TEST_F(DiscoveryElements, MulticastAddressesGivenAfterThePeersReplaceTheImpliedOne)
{
    ASSERT_TRUE(parseLibrary(
        "<participant_qos name=\"After\"><discovery><initial_peers><element>shmem://</element></initial_peers>"
        "<multicast_receive_addresses><element>udpv4://239.255.0.2</element><element>udpv4://239.255.0.3</element>"
        "</multicast_receive_addresses></discovery></participant_qos>\n"
        "<participant_qos name=\"Heir\" base_name=\"After\"><discovery><multicast_receive_addresses>"
        "<element>udpv4://239.255.0.4</element></multicast_receive_addresses></discovery></participant_qos>\n"))
        << log_.text();
    DDS_DiscoveryQosPolicy *after = &DDS_XMLQos_value(element("L::After"))->participant.discovery;
    EXPECT_EQ((std::vector<std::string>{"shmem://"}), stringsOf(&after->initial_peers));
    EXPECT_EQ((std::vector<std::string>{"udpv4://239.255.0.2", "udpv4://239.255.0.3"}),
              stringsOf(&after->multicast_receive_addresses));
    DDS_DiscoveryQosPolicy *heir = &DDS_XMLQos_value(element("L::Heir"))->participant.discovery;
    EXPECT_EQ((std::vector<std::string>{"shmem://"}), stringsOf(&heir->initial_peers));
    EXPECT_EQ((std::vector<std::string>{"udpv4://239.255.0.4"}), stringsOf(&heir->multicast_receive_addresses));
}

} // namespace
