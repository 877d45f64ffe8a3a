#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "dds/qos/Discovery.h"
#include "dds/qos/FakeTransportConfigurator.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/StringSeqTestSupport.h"

namespace {

struct DiscoveryLocatorsTest : ::testing::Test {
    FakeTransportConfigurator configurator;
    DDS_DiscoveryQosPolicy policy = DDS_DISCOVERY_QOS_POLICY_INITIALIZER;
    DDS_RtpsWellKnownPorts_t ports = DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT;
    PRESLocatorQosPolicy locators;
    char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE];

    void SetUp() override
    {
        memset(&locators, 0, sizeof(locators));
        memset(aliases, 'x', sizeof(aliases));
        configurator.add("udpv4", 1, 32, {1, 2});
        configurator.add("shmem", 2, 96, {7});
    }
    void TearDown() override { DDS_DiscoveryQosPolicy_finalize(&policy); }
};

} // namespace

TEST_F(DiscoveryLocatorsTest, UnicastPortFollowsTheWellKnownNumbering)
{
    ASSERT_TRUE(setStrings(&policy.enabled_transports, {"udpv4"}));
    EXPECT_EQ(0, DDS_DiscoveryQosPolicy_to_unicast_locators(&policy.enabled_transports, &locators, aliases, &ports,
                                                            16, 0, 0, configurator.base, fakeWorker()));
    ASSERT_EQ(2, locators.count);
    EXPECT_EQ(7410u, locators.locator[0].port);
    EXPECT_STREQ("udpv4", aliases);
    EXPECT_EQ(std::vector<std::string>{"interfaces:udpv4"}, configurator.calls);

    EXPECT_EQ(0, DDS_DiscoveryQosPolicy_to_unicast_locators(&policy.enabled_transports, &locators, nullptr, &ports,
                                                            16, 2, 3, configurator.base, fakeWorker()));
    EXPECT_EQ(7400u + 500u + 6u + 10u, locators.locator[0].port);
}

TEST_F(DiscoveryLocatorsTest, UnicastFailuresAndWarnings)
{
    PolicyLogCapture log;
    EXPECT_EQ(1, DDS_DiscoveryQosPolicy_to_unicast_locators(&policy.enabled_transports, &locators, aliases, &ports,
                                                            16, 0, -1, configurator.base, fakeWorker()));
    EXPECT_TRUE(log.contains("INTERNAL ERROR: precondition not met\n"));

    EXPECT_EQ(0, DDS_DiscoveryQosPolicy_to_unicast_locators(&policy.enabled_transports, &locators, aliases, &ports,
                                                            2, 0, 0, configurator.base, fakeWorker()));
    EXPECT_EQ(2, locators.count);
    EXPECT_TRUE(log.contains("too many (> 2) unicast transport locators, ignoring some; transports = \"\", "
                             "enabled_transports = \"\"\n"));

    ASSERT_TRUE(setStrings(&policy.enabled_transports, {"udpv6"}));
    EXPECT_EQ(0, DDS_DiscoveryQosPolicy_to_unicast_locators(&policy.enabled_transports, &locators, aliases, &ports,
                                                            16, 0, 0, configurator.base, fakeWorker()));
    EXPECT_EQ(0, locators.count);
    EXPECT_TRUE(log.contains("no unicast locators for: transports = \"udpv6\", enabled_transports = \"\"\n"));

    configurator.failAll();
    EXPECT_EQ(1, DDS_DiscoveryQosPolicy_to_unicast_locators(&policy.enabled_transports, &locators, aliases, &ports,
                                                            16, 0, 0, configurator.base, fakeWorker()));
    EXPECT_TRUE(log.contains("!determine unicast transport locators, transports = \"udpv6\""));
}

TEST_F(DiscoveryLocatorsTest, MaximumBeyondTheListIsCapped)
{
    configurator.add("many", 3, 32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    PolicyLogCapture log;
    EXPECT_EQ(0, DDS_DiscoveryQosPolicy_to_unicast_locators(&policy.enabled_transports, &locators, aliases, &ports,
                                                            1000, 0, 0, configurator.base, fakeWorker()));
    EXPECT_EQ(PRES_LOCATOR_LIST_MAX, locators.count);
}

TEST_F(DiscoveryLocatorsTest, MulticastAddressesInOrderWithTheirOwnAliases)
{
    ASSERT_TRUE(setStrings(&policy.multicast_receive_addresses, {"udpv4://239.255.0.1", "239.255.0.2"}));
    EXPECT_EQ(0, DDS_DiscoveryQosPolicy_to_multicast_locators(&policy, &locators, aliases, &ports, 16, 1,
                                                              configurator.base, fakeWorker()));
    /* The second address goes to every transport, but shared memory takes no IPv4 multicast address. */
    ASSERT_EQ(2, locators.count);
    static const uint8_t FIRST[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 239, 255, 0, 1};
    static const uint8_t SECOND[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 239, 255, 0, 2};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(1, locators.locator[i].kind);
        EXPECT_EQ(7650u, locators.locator[i].port);
    }
    EXPECT_EQ(0, memcmp(FIRST, locators.locator[0].address, 16));
    EXPECT_EQ(0, memcmp(SECOND, locators.locator[1].address, 16));
    EXPECT_STREQ("", aliases);
}

TEST_F(DiscoveryLocatorsTest, MulticastWarningsAndFailure)
{
    ASSERT_TRUE(setStrings(&policy.multicast_receive_addresses, {"udpv6://ff02::1", "239.1.1.1", "239.1.1.2"}));
    PolicyLogCapture log;
    EXPECT_EQ(0, DDS_DiscoveryQosPolicy_to_multicast_locators(&policy, &locators, aliases, &ports, 1, 0,
                                                              configurator.base, fakeWorker()));
    EXPECT_TRUE(log.contains("no multicast locators for: multicast address = \"udpv6://ff02::1\""));
    EXPECT_TRUE(log.contains("too many (> 1) multicast transport locators, ignoring some; multicast address = "
                             "\"239.1.1.2\""));
    EXPECT_EQ(1, locators.count);

    configurator.failAll();
    EXPECT_EQ(1, DDS_DiscoveryQosPolicy_to_multicast_locators(&policy, &locators, aliases, &ports, 16, 0,
                                                              configurator.base, fakeWorker()));
    EXPECT_TRUE(log.contains("!determine multicast transport locators, multicast address = \"udpv6://ff02::1\""));
}
