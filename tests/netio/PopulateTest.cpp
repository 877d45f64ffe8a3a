#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "FakeTransport.h"
#include "NetioFixture.h"
#include "NetioLogCapture.h"
#include "netio/ConfiguratorI.h"
#include "transport/TransportLog.h"
#include "transport/Udp.h"

namespace {

class PopulateTest : public NetioFixture {
protected:
    void setUp(FakeTransport &fake)
    {
        REDAWeakReference handle;
        ASSERT_TRUE(QELNetioConfiguratorUtil_setupTransportPlugin(&handle, configurator, nullptr, nullptr, nullptr,
                                                                  &fake.plugin, worker));
    }
    QELBool fromLocator(const char *text, bool entryports, bool multicast)
    {
        return QELNetioConfigurator_populateLocatorsFromLocatorString(configurator, &excess, &count, locators, capacity,
                                                                      text, 7400, nullptr, nullptr, entryports, QEL_FALSE,
                                                                      multicast, worker);
    }

    FakeTransport v4{1, "udpv4", 65507, 16, 32};
    FakeTransport v6{2, "udpv6", 65487, 16, 128};
    QELNetioLocator locators[8];
    int32_t count = 0;
    int32_t capacity = 8;
    QELBool excess = QEL_FALSE;
};

TEST_F(PopulateTest, AMulticastAddressGivesOneIPv4Locator)
{
    setUp(v4);
    setUp(v6);
    ASSERT_TRUE(fromLocator("239.255.0.1", true, true));
    ASSERT_EQ(1, count);
    EXPECT_EQ(1, locators[0].kind);
    EXPECT_EQ(239, locators[0].address[12]);
    EXPECT_EQ(7400u, locators[0].port);
    EXPECT_FALSE(excess);
}

TEST_F(PopulateTest, AnAliasAloneExpandsToThePluginsInterfaces)
{
    setUp(v4);
    setUp(v6);
    ASSERT_TRUE(fromLocator("udpv4://", true, false));
    ASSERT_EQ(1, count);
    EXPECT_EQ(1, locators[0].kind);
    EXPECT_EQ(127, locators[0].address[12]);
    count = 0;
    ASSERT_TRUE(fromLocator("udpv4://", true, true)); /* multicast only: nothing */
    EXPECT_EQ(0, count);
}

TEST_F(PopulateTest, MalformedStringsFailWithTheirPart)
{
    setUp(v4);
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {"#", "<transport_address>"},
        {"://239.255.0.1", "<alias>"},
        {"", "<locator>"},
        {"bogus#1.2.3.4", "<network_address>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        NetioLogCapture capture;
        EXPECT_FALSE(fromLocator(c.text, false, false));
        EXPECT_TRUE(capture.contains(c.expected)) << capture.output();
    }
    NetioLogCapture capture;
    std::string longNetwork = std::string(41, '1') + "#1.2.3.4";
    EXPECT_FALSE(fromLocator(longNetwork.c_str(), false, false));
    EXPECT_TRUE(capture.contains("available space 40 < 41"));
}

TEST_F(PopulateTest, AFullArrayKeepsTheFirstAndReportsExcess)
{
    FakeTransport wan(7, "wan", 1000, 16, 32);
    setUp(v4);
    setUp(v6);
    setUp(wan);
    capacity = 2;
    NetioLogCapture capture;
    ASSERT_TRUE(fromLocator("239.255.0.1", false, false));
    EXPECT_EQ(2, count);
    EXPECT_TRUE(excess);
    EXPECT_EQ(1, locators[0].kind);
    EXPECT_EQ(2, locators[1].kind);
    EXPECT_TRUE(capture.contains("ignoring excess locators > capacity 2"));
}

TEST_F(PopulateTest, TheSameLocatorIsHeldOnce)
{
    setUp(v4);
    ASSERT_TRUE(fromLocator("10.1.2.3", false, false));
    ASSERT_TRUE(fromLocator("udpv4://10.1.2.3", false, false));
    EXPECT_EQ(1, count);
}

/* A plug-in's address_bit_count beyond 128 bits composes no address: it must give no locator, not one of stack bytes. */
TEST_F(PopulateTest, AnAddressBitCountOutOfRangeGivesNoLocator)
{
    FakeTransport odd(9, "odd", 1000, 16, 129);
    setUp(odd);
    const char *texts[] = {"odd://#10.1.2.3", "odd://"}; /* a transport address, then the interfaces */
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        NetioLogCapture capture;
        count = 0;
        EXPECT_TRUE(fromLocator(text, false, false));
        EXPECT_EQ(0, count);
        EXPECT_TRUE(capture.contains("invalid address_bit_count")) << capture.output();
    }
}

TEST_F(PopulateTest, ComposeTakesThePrefixFromTheNetworkAddress)
{
    uint8_t network[16];
    uint8_t transport[16];
    memset(network, 0xAA, 16);
    memset(transport, 0x55, 16);
    uint8_t out[16];
    ASSERT_TRUE(QELNetioConfigurator_composeAddress(out, network, transport, 32));
    EXPECT_EQ(0xAA, out[11]);
    EXPECT_EQ(0x55, out[12]);
    ASSERT_TRUE(QELNetioConfigurator_composeAddress(out, network, transport, -96));
    EXPECT_EQ(0x55, out[11]);
    EXPECT_EQ(0xAA, out[12]);
    ASSERT_TRUE(QELNetioConfigurator_composeAddress(out, network, transport, 128));
    EXPECT_EQ(0, memcmp(out, transport, 16));
    ASSERT_TRUE(QELNetioConfigurator_composeAddress(out, network, transport, 0));
    EXPECT_EQ(0, memcmp(out, network, 16));
    ASSERT_TRUE(QELNetioConfigurator_composeAddress(out, network, transport, 28)); /* 100 prefix bits */
    EXPECT_EQ(0xA5, out[12]);
    /* A negative count takes the prefix from the end: the last 12 bytes and the low half of byte 3. */
    ASSERT_TRUE(QELNetioConfigurator_composeAddress(out, network, transport, -28));
    EXPECT_EQ(0x55, out[2]);
    EXPECT_EQ(0x5A, out[3]);
    EXPECT_EQ(0xAA, out[4]);
    EXPECT_FALSE(QELNetioConfigurator_composeAddress(out, network, transport, 129));
}

TEST_F(PopulateTest, TheBuiltInUDPv4SetUpWithoutPropertyOrAliases)
{
    REDAWeakReference handle;
    HUVA_Transport_Plugin *plugin =
        QELNetioConfiguratorUtil_setupUDPv4Plugin(&handle, configurator, nullptr, nullptr, nullptr, nullptr, worker);
    ASSERT_NE(nullptr, plugin);
    QELNetioAliasList aliases;
    uint8_t network[16];
    ASSERT_TRUE(QELNetioConfigurator_queryTransportPlugin(configurator, &aliases, network, nullptr, plugin, worker));
    EXPECT_STREQ("udpv4,udpv4", aliases.text);
    EXPECT_EQ(65507, plugin->property->message_size_max);
    static const uint8_t zero[16] = {0};
    EXPECT_EQ(0, memcmp(network, zero, 16));
    /* One route in each table, with the mask over the first twelve bytes and a zero address. */
    const char *tables[2] = {QEL_NETIO_CONFIGURATOR_DESTINATION_ROUTING_TABLE_NAME,
                             QEL_NETIO_CONFIGURATOR_ENTRYPORT_ROUTING_TABLE_NAME};
    REDACursorPerWorker *registrations[2] = {configurator->destinationRoutingCursor,
                                             configurator->entryportRoutingCursor};
    for (int t = 0; t < 2; ++t) {
        REDACursor *cursor = QELNetioConfigurator_startCursor(registrations[t], tables[t], false, worker);
        ASSERT_NE(nullptr, cursor);
        EXPECT_EQ(1, REDACursor_getTableRecordCount(cursor));
        REDACursor_gotoTop(cursor);
        ASSERT_TRUE(REDACursor_gotoNext(cursor));
        const QELNetioConfiguratorRouteRO *route = (const QELNetioConfiguratorRouteRO *)REDACursor_getReadOnlyArea(cursor);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(i < 12 ? 0xFF : 0x00, route->serviceAddressRange.mask[i]);
            EXPECT_EQ(0, route->serviceAddressRange.address[i]);
        }
        REDACursor_finish(cursor);
    }
    REDAWeakReference v6Handle;
    HUVA_Transport_Plugin *v6 =
        QELNetioConfiguratorUtil_setupUDPv6Plugin(&v6Handle, configurator, nullptr, nullptr, nullptr, nullptr, worker);
    if (v6 != nullptr) {
        QELNetioAliasList filter;
        memset(&filter, 0, sizeof(filter));
        strcpy(filter.text, "udpv6");
        int32_t size = 0;
        ASSERT_TRUE(QELNetioConfigurator_getMinMaxMessageSize(configurator, &filter, &size, worker));
        EXPECT_EQ(65487, size);
        ASSERT_TRUE(QELNetioConfiguratorUtil_cleanupTransportPlugin(configurator, &v6Handle, worker));
        v6->delete_plugin(v6, worker);
    }
    ASSERT_TRUE(QELNetioConfiguratorUtil_cleanupTransportPlugin(configurator, &handle, worker));
    plugin->delete_plugin(plugin, worker);
}

TEST_F(PopulateTest, AFailedBuiltInSetUpLeavesNothing)
{
    HUVA_Transport_UDP_Property_t property;
    HUVA_Transport_UDPv4_Property_getDefault(&property);
    property.unicast_enabled = 0;
    property.multicast_enabled = 0;
    NetioLogCapture capture;
    QELLogModuleMasks saved = HUVA_Transport_Log_g_masks;
    HUVA_Transport_Log_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_ERROR);
    EXPECT_EQ(nullptr, QELNetioConfiguratorUtil_setupUDPv4Plugin(nullptr, configurator, nullptr, nullptr, nullptr,
                                                                 &property, worker));
    HUVA_Transport_Log_g_masks = saved;
    EXPECT_TRUE(capture.contains("Neither unicast or multicast enabled for plugin"));
    EXPECT_TRUE(capture.contains("!create plugin"));
    int32_t installed = -1;
    QELNetioConfigurator_getInstalledTransportPluginCount(configurator, &installed, worker);
    EXPECT_EQ(0, installed);
}

} // namespace
