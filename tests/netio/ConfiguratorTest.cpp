#include <gtest/gtest.h>
#include <string.h>

#include "FakeTransport.h"
#include "NetioFixture.h"
#include "NetioLogCapture.h"
#include "netio/ConfiguratorI.h"

namespace {

class ConfiguratorTest : public NetioFixture {
protected:
    REDAWeakReference install(FakeTransport &fake, const char *aliases, const uint8_t *networkAddress = nullptr)
    {
        QELNetioAliasList list;
        memset(&list, 0, sizeof(list));
        snprintf(list.text, sizeof(list.text), "%s", aliases);
        REDAWeakReference handle = REDA_WEAK_REFERENCE_INITIALIZER;
        EXPECT_TRUE(QELNetioConfigurator_installTransportPlugin(configurator, &handle, &fake.plugin, &list,
                                                                networkAddress, worker));
        return handle;
    }
    QELNetioAliasList aliasesOf(FakeTransport &fake)
    {
        QELNetioAliasList list;
        memset(&list, 0, sizeof(list));
        EXPECT_TRUE(QELNetioConfigurator_queryTransportPlugin(configurator, &list, nullptr, nullptr, &fake.plugin, worker));
        return list;
    }
};

TEST_F(ConfiguratorTest, AnEmptyConfiguratorAnswersWithNothing)
{
    int32_t count = -1;
    ASSERT_TRUE(QELNetioConfigurator_getInstalledTransportPluginCount(configurator, &count, worker));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, QELNetioConfigurator_getTransportPluginByClass(configurator, 1, worker));
    EXPECT_EQ(-1, QELNetioConfigurator_getClassIdFromAlias(configurator, "udpv4", worker));
    int32_t size = -1;
    ASSERT_TRUE(QELNetioConfigurator_getMinMaxMessageSize(configurator, nullptr, &size, worker));
    EXPECT_EQ(0, size);
    ASSERT_TRUE(QELNetioConfigurator_getMaxMaxMessageSize(configurator, &size, worker));
    EXPECT_EQ(0, size);
    QELNetioTransportInfo infos[2];
    ASSERT_TRUE(QELNetioConfigurator_getTransportInfo(configurator, infos, &count, 2, worker));
    EXPECT_EQ(0, count);
    EXPECT_TRUE(QELNetioConfiguratorUtil_isShmemPluginValid(configurator, nullptr, worker));
}

TEST_F(ConfiguratorTest, InstalledPluginsAreOrderedByClassAndCarryTheirClassNameFirst)
{
    FakeTransport shmem(0x1000000, "shmem", 65536);
    FakeTransport v6(2, "udpv6", 65487);
    FakeTransport v4(1, "udpv4", 65507);
    install(shmem, "builtin.shmem");
    install(v6, "builtin.udpv6");
    install(v4, "builtin.udpv4");
    HUVA_Transport_Plugin *plugins[3];
    int32_t length = 3;
    ASSERT_TRUE(QELNetioConfigurator_getInstalledTransportPlugins(configurator, plugins, &length, worker));
    EXPECT_EQ(&v4.plugin, plugins[0]);
    EXPECT_EQ(&v6.plugin, plugins[1]);
    EXPECT_EQ(&shmem.plugin, plugins[2]);
    length = 2;
    EXPECT_FALSE(QELNetioConfigurator_getInstalledTransportPlugins(configurator, plugins, &length, worker));
    EXPECT_STREQ("udpv4,builtin.udpv4", aliasesOf(v4).text);
    EXPECT_EQ(&v6.plugin, QELNetioConfigurator_getTransportPluginFromAlias(configurator, nullptr, "builtin.udpv6", worker));
    EXPECT_EQ(&v4.plugin, QELNetioConfigurator_getTransportPluginFromAlias(configurator, nullptr, "", worker));
    EXPECT_EQ(0x1000000, QELNetioConfigurator_getClassIdFromAlias(configurator, "x,shmem", worker));

    QELNetioAliasList filter;
    memset(&filter, 0, sizeof(filter));
    strcpy(filter.text, "udpv6");
    int32_t size = 0;
    ASSERT_TRUE(QELNetioConfigurator_getMinMaxMessageSize(configurator, &filter, &size, worker));
    EXPECT_EQ(65487, size);
    ASSERT_TRUE(QELNetioConfigurator_getMinMaxMessageSize(configurator, nullptr, &size, worker));
    EXPECT_EQ(65487, size);
    ASSERT_TRUE(QELNetioConfigurator_getMaxMaxMessageSize(configurator, &size, worker));
    EXPECT_EQ(65536, size);

    NetioLogCapture capture;
    QELNetioTransportInfo info[1];
    int32_t count = 0;
    ASSERT_TRUE(QELNetioConfigurator_getTransportInfo(configurator, info, &count, 1, worker));
    EXPECT_EQ(1, count);
    EXPECT_EQ(1, info[0].classid);
    EXPECT_TRUE(capture.contains("will only send information about the first 1 transports"));
}

TEST_F(ConfiguratorTest, ASecondPluginOfTheSameClassAndNetworkAddressIsWarnedAbout)
{
    FakeTransport a(1, "udpv4", 100);
    FakeTransport b(1, "udpv4", 100);
    install(a, "first");
    NetioLogCapture capture;
    install(b, "second");
    EXPECT_TRUE(capture.contains("previously used for plugin installed with alias list \"udpv4,first\""));
}

TEST_F(ConfiguratorTest, ATooLongClassNameLeavesOnlyTheClassName)
{
    FakeTransport fake(1, std::string(128, 'c').c_str(), 100);
    NetioLogCapture capture;
    install(fake, "extra");
    EXPECT_EQ(std::string(128, 'c'), aliasesOf(fake).text);
    EXPECT_TRUE(capture.contains("is too long"));
}

TEST_F(ConfiguratorTest, UninstallingAGoneHandleSucceeds)
{
    FakeTransport fake(1, "udpv4", 100);
    REDAWeakReference handle = install(fake, "");
    EXPECT_TRUE(QELNetioConfigurator_uninstallTransportPlugin(configurator, &handle, worker));
    EXPECT_TRUE(QELNetioConfigurator_uninstallTransportPlugin(configurator, &handle, worker));
    int32_t count = -1;
    QELNetioConfigurator_getInstalledTransportPluginCount(configurator, &count, worker);
    EXPECT_EQ(0, count);
}

TEST_F(ConfiguratorTest, CompatibleLocatorKindsChangeTheClassIdsAtOnce)
{
    EXPECT_EQ(0x1000000, QELNetioConfigurator_getShmemClassId(configurator));
    EXPECT_EQ(2, QELNetioConfigurator_getUdpv6ClassId(configurator));
    QELNetioConfiguratorProperty property;
    ASSERT_TRUE(QELNetioConfigurator_getProperty(configurator, &property, worker));
    EXPECT_EQ('#', property.networkAddressSeparator);
    EXPECT_STREQ("://", property.aliasSeparator);
    property.use510CompatibleLocatorKinds = 1;
    ASSERT_TRUE(QELNetioConfigurator_setProperty(configurator, &property, worker));
    EXPECT_EQ(2, QELNetioConfigurator_getShmemClassId(configurator));
    EXPECT_TRUE(QELNetioConfigurator_isUdpv6ClassId(configurator, 5));
}

TEST_F(ConfiguratorTest, DeleteBeforeFinalizationIsRefused)
{
    NetioLogCapture capture;
    QELNetioConfigurator_delete(configurator, worker);
    EXPECT_TRUE(capture.contains("!precondition"));
    ASSERT_TRUE(QELNetioConfigurator_shutdown(configurator, worker));
    REDADatabase_cleanup(database, nullptr, worker);
    EXPECT_EQ(1, configuratorStopped);
    EXPECT_EQ(QEL_NETIO_CONFIGURATOR_STATE_FINALIZED, QELNetioConfigurator_getState(configurator));
}

} // namespace
