#include <gtest/gtest.h>
#include <string.h>

#include "FakeTransport.h"
#include "NetioFixture.h"
#include "NetioLogCapture.h"
#include "netio/ConfiguratorI.h"

namespace {

class RoutingTest : public NetioFixture {
protected:
    void SetUp() override
    {
        NetioFixture::SetUp();
        QELNetioAliasList list;
        memset(&list, 0, sizeof(list));
        ASSERT_TRUE(QELNetioConfigurator_installTransportPlugin(configurator, &v4Handle, &v4.plugin, &list, nullptr,
                                                                worker));
    }
    static void address(uint8_t out[16], const char *text) { ASSERT_TRUE(HUVA_Transport_Address_from_string(out, text)); }
    bool allowed(const char *table, const char *text)
    {
        uint8_t a[16];
        HUVA_Transport_Address_from_string(a, text);
        return QELNetioConfigurator_isAddressAllowedByRoutingTable(configurator, table, a, &v4Handle, worker) != 0;
    }
    int matches(const char *text, int32_t kind, const char *aliases)
    {
        QELNetioLocatorInfo info;
        memset(&info, 0, sizeof(info));
        info.locator.kind = kind;
        HUVA_Transport_Address_from_string(info.locator.address, text);
        snprintf(info.aliasList.text, sizeof(info.aliasList.text), "%s", aliases);
        REDACursor *cursors[2];
        int32_t started = 0;
        REDACursor *routing = nullptr;
        REDACursor *plugins = nullptr;
        int count = 0;
        if (QELNetioConfigurator_startMatch(configurator, QEL_NETIO_CONFIGURATOR_DESTINATION_ROUTING_TABLE_NAME, &routing,
                                            &plugins, cursors, &started, worker)) {
            REDAWeakReference handle;
            while (QELNetioConfigurator_gotoNextMatch(configurator, &handle, &info, routing, plugins, worker)) ++count;
        }
        while (started > 0) REDACursor_finish(cursors[--started]);
        return count;
    }

    FakeTransport v4{1, "udpv4", 65507};
    REDAWeakReference v4Handle = REDA_WEAK_REFERENCE_INITIALIZER;
};

const char *const kDestination = QEL_NETIO_CONFIGURATOR_DESTINATION_ROUTING_TABLE_NAME;
const char *const kEntryport = QEL_NETIO_CONFIGURATOR_ENTRYPORT_ROUTING_TABLE_NAME;

TEST_F(RoutingTest, TheDefaultIPv4RouteHoldsEveryIPv4AddressAndNothingElse)
{
    ASSERT_TRUE(QELNetioConfigurator_addDefaultRoutes(configurator, worker));
    EXPECT_TRUE(allowed(kDestination, "239.255.0.1"));
    EXPECT_TRUE(allowed(kEntryport, "192.168.1.3"));
    EXPECT_FALSE(allowed(kDestination, "ff02::1"));
    EXPECT_EQ(1, matches("192.168.1.3", 1, ""));
    EXPECT_EQ(0, matches("192.168.1.3", 2, ""));
    /* A second pass adds nothing. */
    ASSERT_TRUE(QELNetioConfigurator_addDefaultRoutes(configurator, worker));
    EXPECT_EQ(1, matches("192.168.1.3", 1, ""));
}

TEST_F(RoutingTest, AliasesOfTheLocatorMustMeetThePlugins)
{
    ASSERT_TRUE(QELNetioConfigurator_addDefaultRoutes(configurator, worker));
    EXPECT_EQ(0, matches("10.0.0.1", 1, "udpv6"));
    EXPECT_EQ(1, matches("10.0.0.1", 1, "udpv6,udpv4"));
}

TEST_F(RoutingTest, AGivenClassIsStoredAndOnlyTheMatchLooksAtIt)
{
    ASSERT_TRUE(QELNetioConfigurator_addDestinationRoute(configurator, 7, nullptr, &v4Handle, QEL_TRUE, worker));
    EXPECT_EQ(0, matches("10.0.0.1", 1, ""));
    EXPECT_EQ(1, matches("10.0.0.1", 7, ""));
    EXPECT_TRUE(allowed(kDestination, "10.0.0.1"));
}

TEST_F(RoutingTest, RemovingDefaultRoutesKeepsOtherRanges)
{
    HUVA_Transport_AddressMask_t narrow;
    memset(&narrow, 0, sizeof(narrow));
    memset(narrow.mask, 0xFF, 15);
    narrow.address[12] = 10;
    ASSERT_TRUE(QELNetioConfigurator_addEntryportRoute(configurator, &narrow, &v4Handle, worker));
    ASSERT_TRUE(QELNetioConfigurator_addEntryportRoute(configurator, nullptr, &v4Handle, worker));
    ASSERT_TRUE(QELNetioConfigurator_removeDefaultRoutes(configurator, worker));
    EXPECT_TRUE(allowed(kEntryport, "10.0.0.7"));
    EXPECT_FALSE(allowed(kEntryport, "11.0.0.7"));
}

/* A removal by range takes that range's route only, on the table it is asked for. */
TEST_F(RoutingTest, RemovingOneRangeKeepsTheOthers)
{
    HUVA_Transport_AddressMask_t ten, eleven;
    memset(&ten, 0, sizeof(ten));
    memset(ten.mask, 0xFF, 13);
    ten.address[12] = 10;
    eleven = ten;
    eleven.address[12] = 11;
    for (const HUVA_Transport_AddressMask_t *range : {&ten, &eleven}) {
        ASSERT_TRUE(QELNetioConfigurator_addEntryportRoute(configurator, range, &v4Handle, worker));
        ASSERT_TRUE(QELNetioConfigurator_addDestinationRoute(configurator, 0, range, &v4Handle, QEL_FALSE, worker));
    }
    ASSERT_TRUE(QELNetioConfigurator_removeEntryportRoutesX(configurator, &v4Handle, &ten, QEL_FALSE, worker));
    EXPECT_FALSE(allowed(kEntryport, "10.0.0.7"));
    EXPECT_TRUE(allowed(kEntryport, "11.0.0.7"));
    EXPECT_TRUE(allowed(kDestination, "10.0.0.7"));

    ASSERT_TRUE(QELNetioConfigurator_removeDestinationRoutes(configurator, &v4Handle, &eleven, QEL_FALSE, worker));
    EXPECT_TRUE(allowed(kDestination, "10.0.0.7"));
    EXPECT_FALSE(allowed(kDestination, "11.0.0.7"));
    EXPECT_TRUE(allowed(kEntryport, "11.0.0.7"));
}

TEST_F(RoutingTest, AStaleHandleRemovesNothing)
{
    ASSERT_TRUE(QELNetioConfigurator_addDefaultRoutes(configurator, worker));
    FakeTransport other(1, "udpv4", 100);
    QELNetioAliasList list;
    memset(&list, 0, sizeof(list));
    REDAWeakReference otherHandle;
    ASSERT_TRUE(QELNetioConfigurator_installTransportPlugin(configurator, &otherHandle, &other.plugin, &list, nullptr,
                                                            worker));
    ASSERT_TRUE(QELNetioConfigurator_uninstallTransportPlugin(configurator, &otherHandle, worker));
    NetioLogCapture capture;
    EXPECT_FALSE(QELNetioConfigurator_removeAllDestinationRoutes(configurator, &otherHandle, worker));
    EXPECT_TRUE(capture.contains("could not retrieve an installed plugin instance"));
    EXPECT_FALSE(QELNetioConfiguratorUtil_cleanupTransportPlugin(configurator, &otherHandle, worker));
    EXPECT_TRUE(capture.contains("!remove entryport route"));
    EXPECT_TRUE(allowed(kDestination, "10.0.0.1"));
}

TEST_F(RoutingTest, StartMatchAcceptsOnlyTheTwoRoutingTables)
{
    NetioLogCapture capture;
    REDACursor *cursors[2];
    int32_t started = 0;
    REDACursor *routing = nullptr;
    REDACursor *plugins = nullptr;
    EXPECT_FALSE(QELNetioConfigurator_startMatch(configurator, QEL_NETIO_CONFIGURATOR_INSTALLED_PLUGINS_TABLE_NAME,
                                                 &routing, &plugins, cursors, &started, worker));
    EXPECT_EQ(0, started);
    EXPECT_TRUE(capture.contains("routingTableIn must be either"));
}

TEST_F(RoutingTest, CleanupOfAPluginWithoutRoutesUninstallsIt)
{
    EXPECT_TRUE(QELNetioConfiguratorUtil_cleanupTransportPlugin(configurator, &v4Handle, worker));
    int32_t count = -1;
    QELNetioConfigurator_getInstalledTransportPluginCount(configurator, &count, worker);
    EXPECT_EQ(0, count);
}

} // namespace
