#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "BuiltinLogCapture.h"
#include "dds/domain/ParticipantTransportProperty.h"
#include "dds/domain/RtpsAppIdGenerator.h"
#include "netio/Locator.h"
#include "osapi/Host.h"
#include "osapi/Utility.h"

namespace {

using PropertyEntries = std::vector<std::pair<const char *, const char *>>;

/* A property list owned by the test. */
struct TransportProperties {
    explicit TransportProperties(const PropertyEntries &entries)
    {
        DDS_PropertyQosPolicy_initialize(&policy);
        for (const auto &entry : entries) {
            EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy, entry.first, entry.second, DDS_BOOLEAN_FALSE),
                      DDS_RETCODE_OK);
        }
    }
    ~TransportProperties() { DDS_PropertyQosPolicy_finalize(&policy); }
    DDS_PropertyQosPolicy policy;
};

struct UdpProperty {
    UdpProperty()
    {
        memset(&property, 0, sizeof(property));
        HUVA_Transport_UDPv4_Property_getDefault(&property);
    }
    ~UdpProperty() { HUVA_Transport_UDP_cleanupProperty(&property, &owned); }
    HUVA_Transport_UDP_Property_t property;
    HUVA_Transport_PropertyListOwnership owned = {};
};

TEST(ParticipantTransportProperty, GenericValuesReadByNameOrNumber)
{
    struct Case {
        const char *key;
        const char *value;
        int32_t expectedCount;
        int32_t classid;
        int32_t messageSizeMax;
    };
    const Case cases[] = {
        {"parent.classid", "HUVA_TRANSPORT_CLASSID_UDPv6_510", 1, 5, 65507},
        {"parent.classid", "42", 1, 42, 65507},
        {"parent.classid", "0x10", 1, 16, 65507},
        {"parent.classid", "udp", -1, 1, 65507},
        {"parent.message_size_max", "udpv4_payload_size_max", 1, 1, 65507},
        {"parent.message_size_max", "9000 bytes", 1, 1, 9000},
        {"parent.message_size_max", "big", -1, 1, 65507},
    };
    for (const Case &c : cases) {
        DdsLogCapture log;
        TransportProperties properties(PropertyEntries{{c.key, c.value}});
        UdpProperty udp;
        EXPECT_EQ(DDS_DomainParticipantConfigurator_setupParentTransportProperty(&udp.property.parent, &udp.owned,
                                                                                 &properties.policy, nullptr),
                  c.expectedCount)
            << c.key << "=" << c.value;
        EXPECT_EQ(udp.property.parent.classid, c.classid) << c.value;
        EXPECT_EQ(udp.property.parent.message_size_max, c.messageSizeMax) << c.value;
        if (c.expectedCount < 0) {
            EXPECT_TRUE(log.contains(std::string("!parse '") + c.key + "': " + c.value)) << log.output();
        }
    }
}

TEST(ParticipantTransportProperty, InterfaceListsAreSplitAndLengthsOnlyWarn)
{
    DdsLogCapture log;
    TransportProperties properties(PropertyEntries{{"dds.transport.UDPv4.x.parent.allow_interfaces", "eth0,eth1"},
                                                   {"dds.transport.UDPv4.x.parent.allow_interfaces_list_length", "3"},
                                                   {"dds.transport.UDPv4.x.parent.deny_interfaces_list", "lo"}});
    UdpProperty udp;
    EXPECT_EQ(DDS_DomainParticipantConfigurator_setupParentTransportProperty(
                  &udp.property.parent, &udp.owned, &properties.policy, "dds.transport.UDPv4.x"),
              3);
    ASSERT_EQ(udp.property.parent.allow_interfaces_list_length, 2);
    EXPECT_STREQ(udp.property.parent.allow_interfaces_list[0], "eth0");
    EXPECT_STREQ(udp.property.parent.allow_interfaces_list[1], "eth1");
    EXPECT_EQ(udp.property.parent.allow_interfaces_list[2], nullptr);
    ASSERT_EQ(udp.property.parent.deny_interfaces_list_length, 1);
    EXPECT_STREQ(udp.property.parent.deny_interfaces_list[0], "lo");
    EXPECT_EQ(udp.owned.allowInterfacesList, 1);
    EXPECT_EQ(udp.owned.denyInterfacesList, 1);
    EXPECT_EQ(udp.owned.allowMulticastInterfacesList, 0);
    EXPECT_TRUE(log.contains("ERROR: Specified allow_interfaces_list_lengthdifferent from number of elements in "
                             "allow_interfaces_list"));
    /* Only what the set-up made is freed: a caller's own list stays. */
    char *callerList[] = {nullptr};
    udp.property.parent.allow_multicast_interfaces_list = callerList;
    HUVA_Transport_UDP_cleanupProperty(&udp.property, &udp.owned);
    EXPECT_EQ(udp.property.parent.allow_interfaces_list, nullptr);
    EXPECT_EQ(udp.property.parent.allow_multicast_interfaces_list, callerList);
    udp.property.parent.allow_multicast_interfaces_list = nullptr;
}

/*
 * Interface lists as users type them, with blanks after the commas (or around a name): each name or address is taken
 * without them, as no interface name holds a blank. A name kept with its blank matched no interface: a denied one
 * stayed in use and an allowed one was left out. A transport made from such a list runs on the interface it allows.
 */
TEST(ParticipantTransportProperty, InterfaceNamesAreTakenWithoutTheBlanksAroundThem)
{
    struct Case {
        const char *value;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"eth0, docker0", {"eth0", "docker0"}},
        {" lo ,\t127.0.0.1\t, 10.*  ", {"lo", "127.0.0.1", "10.*"}},
        {"eth0,,lo", {"eth0", "", "lo"}},
        {"a name with blanks inside", {"a name with blanks inside"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        TransportProperties properties(PropertyEntries{{"parent.deny_interfaces", c.value}});
        UdpProperty udp;
        EXPECT_EQ(DDS_DomainParticipantConfigurator_setupParentTransportProperty(&udp.property.parent, &udp.owned,
                                                                                 &properties.policy, nullptr),
                  1);
        ASSERT_EQ(udp.property.parent.deny_interfaces_list_length, (int32_t)c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(std::string(udp.property.parent.deny_interfaces_list[i]), c.names[i]) << i;
        }
        EXPECT_EQ(udp.property.parent.deny_interfaces_list[c.names.size()], nullptr);
    }

    TransportProperties properties(
        PropertyEntries{{"dds.transport.UDPv4.x.multicast_enabled", "0"},
                        {"dds.transport.UDPv4.x.ignore_loopback_interface", "0"},
                        {"dds.transport.UDPv4.x.parent.allow_interfaces", "192.0.2.77, lo"}});
    uint8_t networkAddress[16] = {};
    HUVA_Transport_Plugin *plugin = HUVA_Transport_UDPv4_create_from_properties_with_prefix(
        networkAddress, &properties.policy, "dds.transport.UDPv4.x");
    ASSERT_NE(plugin, nullptr);
    HUVA_Transport_Interface entries[4];
    int32_t more = -1;
    int32_t count = -1;
    ASSERT_TRUE(plugin->get_receive_interfaces(plugin, &more, &count, entries, 4));
    ASSERT_EQ(count, 1);
    const uint8_t loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 1};
    EXPECT_EQ(memcmp(entries[0].address, loopback, 16), 0);
    plugin->delete_plugin(plugin, nullptr);
}

TEST(ParticipantTransportProperty, UdpKeysParseByKind)
{
    struct Case {
        const char *key;
        const char *value;
        int32_t expectedCount;
        size_t offset;
        int32_t expected;
    };
    const Case cases[] = {
        {"multicast_ttl", "0x10", 1, offsetof(HUVA_Transport_UDP_Property_t, multicast_ttl), 16},
        {"multicast_ttl", "ten", -1, offsetof(HUVA_Transport_UDP_Property_t, multicast_ttl), 1},
        {"send_socket_buffer_size", "010", 1, offsetof(HUVA_Transport_UDP_Property_t, send_socket_buffer_size), 8},
        {"unicast_enabled", "No", 1, offsetof(HUVA_Transport_UDP_Property_t, unicast_enabled), 0},
        {"unicast_enabled", "maybe", -1, offsetof(HUVA_Transport_UDP_Property_t, unicast_enabled), 1},
        {"ignore_loopback_interface", "0", 1, offsetof(HUVA_Transport_UDP_Property_t, ignore_loopback_interface), 0},
        {"interface_poll_period", "250", 1, offsetof(HUVA_Transport_UDP_Property_t, interface_poll_period), 250},
    };
    for (const Case &c : cases) {
        DdsLogCapture log;
        TransportProperties properties(PropertyEntries{{c.key, c.value}});
        UdpProperty udp;
        EXPECT_EQ(HUVA_Transport_setupUDPProperty(&udp.property, &udp.owned, &properties.policy, nullptr),
                  c.expectedCount)
            << c.key << "=" << c.value;
        int32_t field = 0;
        memcpy(&field, (const char *)&udp.property + c.offset, sizeof(field));
        EXPECT_EQ(field, c.expected) << c.key << "=" << c.value;
    }
}

TEST(ParticipantTransportProperty, PublicAddressIsCopiedAndFreed)
{
    TransportProperties properties(
        PropertyEntries{{"public_address", "192.0.2.1"}, {"prefix", "dds.transport.UDPv4.builtin"}});
    UdpProperty udp;
    EXPECT_EQ(HUVA_Transport_setupUDPProperty(&udp.property, &udp.owned, &properties.policy, nullptr), 2);
    ASSERT_NE(udp.property.public_address, nullptr);
    EXPECT_STREQ(udp.property.public_address, "192.0.2.1");
    EXPECT_EQ(udp.owned.publicAddress, 1);
    HUVA_Transport_UDP_cleanupProperty(&udp.property, &udp.owned);
    EXPECT_EQ(udp.property.public_address, nullptr);
}

TEST(ParticipantTransportProperty, UnexpectedNamesFailWithTheClosestValidOne)
{
    struct Case {
        const char *name;
        const char *closest;
    };
    const Case cases[] = {
        {"send_socket_buffer_sise", "send_socket_buffer_size"},
        {"parent.classi", "parent.classid"},
        {"ignore_non_interfaces", "ignore_nonup_interfaces"},
    };
    for (const Case &c : cases) {
        DdsLogCapture log;
        TransportProperties properties(PropertyEntries{{"prefix", "dds.transport.UDPv4.builtin."}, {c.name, "1"}});
        UdpProperty udp;
        EXPECT_EQ(HUVA_Transport_setupUDPProperty(&udp.property, &udp.owned, &properties.policy, nullptr), -1);
        EXPECT_TRUE(log.contains(std::string("Unexpected property: dds.transport.UDPv4.builtin.") + c.name +
                                 ". Closest valid property: dds.transport.UDPv4.builtin." + c.closest + "\n"))
            << log.output();
    }
}

TEST(ParticipantTransportProperty, ShmemDefaultAddressFromTheHostId)
{
    TransportProperties properties(
        PropertyEntries{{"host_id", "5"}, {"udp_debugging_port", "9"}, {"major_version", "1"}});
    HUVA_Transport_Shmem_Property_t shmem;
    memset(&shmem, 0, sizeof(shmem));
    HUVA_Transport_Shmem_Property_getDefault(&shmem);
    HUVA_Transport_PropertyListOwnership owned = {};
    /* The debugging port is accepted by name but read only with debugging on. */
    EXPECT_EQ(HUVA_Transport_setupShmemProperty(&shmem, &owned, &properties.policy, nullptr, nullptr), 2);
    const uint8_t expected[16] = {0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(shmem.networkAddress, expected, sizeof(expected)), 0);
    EXPECT_EQ(shmem.udp_debugging_port, 7399u | HUVA_TRANSPORT_SHMEM_PROTOCOL_VERSION_1_BIT);
    HUVA_Transport_Shmem_cleanupProperty(&shmem, &owned);
}

TEST(ParticipantTransportProperty, ShmemHostIdFromTheWireProtocol)
{
    DDS_RtpsAppIdGenerator *generator = DDS_RtpsAppIdGenerator_newI();
    ASSERT_NE(generator, nullptr);
    generator->interfaceHostId = 0x0A0B0C0Du;
    struct Case {
        DDS_RtpsAutoIdKind kind;
        uint32_t rtpsHostId;
        uint32_t hostId;
    };
    const Case cases[] = {
        {DDS_RTPS_AUTO_ID_FROM_IP, 0, 0x0A0B0C0Du},
        {DDS_RTPS_AUTO_ID_FROM_IP, 0x123u, 0x123u},
    };
    for (const Case &c : cases) {
        TransportProperties properties(PropertyEntries{});
        HUVA_Transport_Shmem_Property_t shmem;
        memset(&shmem, 0, sizeof(shmem));
        HUVA_Transport_Shmem_Property_getDefault(&shmem);
        DDS_WireProtocolQosPolicy wire;
        DDS_WireProtocolQosPolicy_get_default(&wire);
        wire.rtps_auto_id_kind = c.kind;
        wire.rtps_host_id = c.rtpsHostId;
        HUVA_Transport_PropertyListOwnership owned = {};
        EXPECT_EQ(HUVA_Transport_setupShmemProperty(&shmem, &owned, &properties.policy, &wire, generator), 0);
        uint8_t expected[16] = {};
        HUVA_Transport_Shmem_makeDefaultAddress(expected, HUVA_TRANSPORT_CLASSID_SHMEM, c.hostId, 0, 0, 0);
        EXPECT_EQ(memcmp(shmem.networkAddress, expected, sizeof(expected)), 0);
    }
    DDS_RtpsAppIdGenerator_deleteI(generator);
}

/* Debugging on: the copies' address and port are read too, and counted. */
TEST(ParticipantTransportProperty, ShmemDebuggingAddressAndPortOnlyWithDebuggingOn)
{
    struct Case {
        const char *enable;
        int32_t expectedCount;
        uint32_t port;
        uint8_t lastAddressByte;
    };
    const Case cases[] = {{"yes", 3, 7500u, 9}, {"no", 1, 7399u, 2}};
    for (const Case &c : cases) {
        TransportProperties properties(PropertyEntries{{"enable_udp_debugging", c.enable},
                                                       {"udp_debugging_address", "127.0.0.9"},
                                                       {"udp_debugging_port", "7500"}});
        HUVA_Transport_Shmem_Property_t shmem;
        memset(&shmem, 0, sizeof(shmem));
        HUVA_Transport_Shmem_Property_getDefault(&shmem);
        HUVA_Transport_PropertyListOwnership owned = {};
        EXPECT_EQ(HUVA_Transport_setupShmemProperty(&shmem, &owned, &properties.policy, nullptr, nullptr),
                  c.expectedCount)
            << c.enable;
        EXPECT_EQ(shmem.udp_debugging_port, c.port) << c.enable;
        EXPECT_EQ(shmem.udp_debugging_address[15], c.lastAddressByte) << c.enable;
        HUVA_Transport_Shmem_cleanupProperty(&shmem, &owned);
    }
}

/* The unique-id kind takes the host's unique id into the default address; the MAC kind takes its host id from it. */
TEST(ParticipantTransportProperty, ShmemAddressFromTheUniqueIdOrTheHardwareAddress)
{
    DDS_RtpsAppIdGenerator *generator = DDS_RtpsAppIdGenerator_newI();
    ASSERT_NE(generator, nullptr);
    generator->interfaceHostId = 0x0A0B0C0Du;
    uint8_t uniqueId[QEL_OSAPI_HOST_UNIQUE_ID_LENGTH];
    QELOsapiHost_getUniqueId(uniqueId);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    struct Case {
        DDS_RtpsAutoIdKind kind;
        const char *use530;
        int32_t expectedCount;
    };
    const Case cases[] = {
        {DDS_RTPS_AUTO_ID_FROM_UUID, "true", 1},
        {DDS_RTPS_AUTO_ID_FROM_UUID, nullptr, 0},
        {DDS_RTPS_AUTO_ID_FROM_MAC, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.use530 != nullptr ? c.use530 : "unset");
        PropertyEntries entries;
        if (c.use530 != nullptr) {
            entries.push_back({"use_530_from_uuid_locator", c.use530});
        }
        TransportProperties properties(entries);
        HUVA_Transport_Shmem_Property_t shmem;
        memset(&shmem, 0, sizeof(shmem));
        HUVA_Transport_Shmem_Property_getDefault(&shmem);
        DDS_WireProtocolQosPolicy wire;
        DDS_WireProtocolQosPolicy_get_default(&wire);
        wire.rtps_auto_id_kind = c.kind;
        HUVA_Transport_PropertyListOwnership owned = {};
        EXPECT_EQ(HUVA_Transport_setupShmemProperty(&shmem, &owned, &properties.policy, &wire, generator),
                  c.expectedCount);
        uint8_t expected[16] = {};
        if (c.kind == DDS_RTPS_AUTO_ID_FROM_MAC) {
            HUVA_Transport_Shmem_makeDefaultAddress(expected, HUVA_TRANSPORT_CLASSID_SHMEM,
                                                    DDS_RtpsAppIdGenerator_generate_rtps_host_id_from_mac(generator), 0,
                                                    0, 0);
        } else if (c.use530 != nullptr) {
            memcpy(expected, uniqueId, sizeof(expected));
            expected[0] = expected[0] == 0xFF ? 0xFE : expected[0];
        } else if (memcmp(uniqueId, loopback, sizeof(loopback)) != 0) {
            /* The first |address_bit_count| / 8 bytes: twelve for shared memory. */
            memcpy(expected, uniqueId, 12);
            expected[0] = expected[0] == 0xFF ? 0xFE : expected[0];
        } else {
            HUVA_Transport_Shmem_makeDefaultAddress(expected, HUVA_TRANSPORT_CLASSID_SHMEM, 0x0A0B0C0Du, 0, 0, 0);
        }
        if (QELOsapiUtility_isZeroMemory(expected, sizeof(expected))) {
            HUVA_Transport_Shmem_makeDefaultAddress(expected, HUVA_TRANSPORT_CLASSID_SHMEM, 0, 0, 0, 0);
        }
        EXPECT_EQ(memcmp(shmem.networkAddress, expected, sizeof(expected)), 0);
        QELNetioLocator locator;
        memset(&locator, 0, sizeof(locator));
        memcpy(locator.address, shmem.networkAddress, sizeof(locator.address));
        EXPECT_FALSE(QELNetioLocator_isMulticast(&locator));
        HUVA_Transport_Shmem_cleanupProperty(&shmem, &owned);
    }
    DDS_RtpsAppIdGenerator_deleteI(generator);
}

/* A unique id is a digest: one beginning with 0xFF must not make a shared-memory address that reads as multicast. */
TEST(ParticipantTransportProperty, ShmemAddressFromAUniqueIdIsNeverMulticast)
{
    struct Case {
        uint8_t first;
        size_t bytes;
        uint8_t expectedFirst;
    };
    const Case cases[] = {{0xFF, 12, 0xFE}, {0xFF, 16, 0xFE}, {0xFE, 12, 0xFE}, {0x00, 12, 0x00}, {0x7F, 16, 0x7F}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (int)c.first << " " << std::dec << c.bytes);
        uint8_t uniqueId[16];
        for (int i = 0; i < 16; ++i) {
            uniqueId[i] = (uint8_t)(0x31 + i);
        }
        uniqueId[0] = c.first;
        uint8_t address[16];
        memset(address, 0xEE, sizeof(address));
        HUVA_Transport_Shmem_addressFromUniqueId(address, uniqueId, c.bytes);
        EXPECT_EQ(address[0], c.expectedFirst);
        /* The rest of the digest as it was, and nothing past the bytes asked for. */
        EXPECT_EQ(memcmp(address + 1, uniqueId + 1, c.bytes - 1), 0);
        for (size_t i = c.bytes; i < sizeof(address); ++i) {
            EXPECT_EQ(address[i], 0xEE) << i;
        }
        QELNetioLocator locator;
        memset(&locator, 0, sizeof(locator));
        memcpy(locator.address, address, sizeof(locator.address));
        EXPECT_FALSE(QELNetioLocator_isMulticast(&locator));
    }
}

TEST(ParticipantTransportProperty, DefaultAddressDigitsAreOctal)
{
    uint8_t address[16];
    memset(address, 0xEE, sizeof(address));
    EXPECT_TRUE(HUVA_Transport_Shmem_makeDefaultAddress(address, 013, 04321, 0765, 7, 056));
    const uint8_t expected[16] = {1, 3, 4, 3, 2, 1, 7, 6, 5, 7, 5, 6, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(memcmp(address, expected, sizeof(expected)), 0);
}

TEST(ParticipantTransportProperty, CreateFunctionsRefuseBadProperties)
{
    DdsLogCapture log;
    TransportProperties properties(PropertyEntries{{"multicast_ttl", "ten"}});
    uint8_t networkAddress[16] = {};
    EXPECT_EQ(HUVA_Transport_UDPv4_create_from_properties(networkAddress, &properties.policy), nullptr);
    EXPECT_TRUE(log.contains("!create UDPv4 Transport: Properties not properly set"));
    EXPECT_EQ(HUVA_Transport_UDPv6_create_from_properties(networkAddress, &properties.policy), nullptr);
    EXPECT_TRUE(log.contains("!create UDPv6 Transport: Properties not properly set"));
    EXPECT_EQ(HUVA_Transport_Shmem_create(networkAddress, &properties.policy), nullptr);
    EXPECT_TRUE(log.contains("!create Shared Memory Transport: Properties not properly set"));
}

TEST(ParticipantTransportProperty, CreateFunctionMakesAPluginFromItsProperties)
{
    TransportProperties properties(PropertyEntries{{"dds.transport.UDPv4.x.multicast_enabled", "0"},
                                                   {"dds.transport.UDPv4.x.parent.allow_interfaces", "lo"}});
    uint8_t networkAddress[16] = {};
    HUVA_Transport_Plugin *plugin = HUVA_Transport_UDPv4_create_from_properties_with_prefix(
        networkAddress, &properties.policy, "dds.transport.UDPv4.x");
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->property->classid, HUVA_TRANSPORT_CLASSID_UDPv4);
    ASSERT_EQ(plugin->property->allow_interfaces_list_length, 1);
    EXPECT_STREQ(plugin->property->allow_interfaces_list[0], "lo");
    plugin->delete_plugin(plugin, nullptr);
}

} // namespace
