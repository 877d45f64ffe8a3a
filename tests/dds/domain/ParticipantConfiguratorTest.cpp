#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "BuiltinLogCapture.h"
#include "ParticipantTestFixture.h"
#include "dds/domain/ParticipantConfigurator.h"
#include "dds/domain/ParticipantParts.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/DomainParticipantQos.h"
#include "event/ActiveDatabase.h"
#include "netio/Configurator.h"
#include "osapi/Semaphore.h"
#include "transport/UdpTestSupport.h"

namespace {

using ConfiguratorEntries = std::vector<std::pair<std::string, std::string>>;

/* The participant's configurator over an active database of its own, with UDPv4 kept to the loopback interface. */
class ParticipantConfiguratorTest : public DomainParticipantFixture {
protected:
    void SetUp() override
    {
        DomainParticipantFixture::SetUp();
        const DDS_ExclusiveAreaQosPolicy areaPolicy = {DDS_BOOLEAN_FALSE, -1};
        ASSERT_EQ(DDS_DomainParticipantConcurrency_initialize(&areas, factory, &areaPolicy), DDS_RETCODE_OK);
        DDS_DatabaseQosPolicy databasePolicy;
        DDS_DatabaseQosPolicy_initialize(&databasePolicy);
        ASSERT_EQ(DDS_DomainParticipantDatabase_initialize(&databasePart, 0, 0, DDS_BOOLEAN_TRUE, &databasePolicy,
                                                           areas.databaseEA, factory, nullptr, nullptr, worker),
                  DDS_RETCODE_OK);
        DDS_DatabaseQosPolicy_finalize(&databasePolicy);
        shutdownSemaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
        DDS_DomainParticipantQos_initialize(&qos);
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        DDS_PropertyQosPolicy_initialize(&transportProperties);
        onLoopbackOnly("dds.transport.UDPv4.builtin");
    }
    void TearDown() override
    {
        if (initialized) {
            EXPECT_EQ(DDS_DomainParticipantConfigurator_finalize(&dds->configurator, worker), DDS_RETCODE_OK);
        }
        DDS_PropertyQosPolicy_finalize(&transportProperties);
        DDS_DomainParticipantQos_finalize(&qos);
        for (int i = 0; i < 500 && __atomic_load_n(&databasePart.activeDatabase->state, __ATOMIC_SEQ_CST) !=
                                       QEL_EVENT_ACTIVE_DATABASE_STATE_RUNNING;
             ++i) {
            const QELNtpTime pause = {0, 10 * QEL_NTP_TIME_FRAC_PER_MILLISECOND};
            QELOsapiThread_sleep(&pause);
        }
        EXPECT_EQ(DDS_DomainParticipantDatabase_prefinalize(&databasePart, worker), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantDatabase_finalize(&databasePart, worker), DDS_RETCODE_OK);
        QELOsapiSemaphore_delete(shutdownSemaphore);
        DDS_DomainParticipantConcurrency_finalize(&areas, factory);
        DomainParticipantFixture::TearDown();
    }
    void add(const std::string &name, const std::string &value)
    {
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_assert_property(&transportProperties, name.c_str(), value.c_str(),
                                                              DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
    }
    /* The transport instance of the property prefix on the loopback interface alone, without multicast. */
    void onLoopbackOnly(const std::string &instance)
    {
        add(instance + ".parent.allow_interfaces", "lo");
        add(instance + ".ignore_loopback_interface", "0");
        add(instance + ".multicast_enabled", "0");
    }
    /* The plug-in the configurator finds under alias, or null. */
    HUVA_Transport_Plugin *pluginOf(const char *alias)
    {
        uint8_t networkAddress[16];
        return QELNetioConfigurator_getTransportPluginFromAlias(dds->configurator.netio_configurator, networkAddress,
                                                                alias, worker);
    }
    void initialize()
    {
        const DDS_Duration_t timeout = {15, 0u};
        ASSERT_EQ(DDS_DomainParticipantConfigurator_initialize(&dds->configurator, &qos, databasePart.activeDatabase,
                                                               areas.tableEA, shutdownSemaphore, &timeout, worker),
                  DDS_RETCODE_OK);
        initialized = true;
    }
    DDS_ReturnCode_t enable()
    {
        initialize();
        return DDS_DomainParticipantConfigurator_enable(&dds->configurator, nullptr, nullptr, dds, &transportProperties,
                                                        nullptr, nullptr, worker);
    }
    int installedCount()
    {
        int32_t count = 0;
        EXPECT_TRUE(QELNetioConfigurator_getInstalledTransportPluginCount(dds->configurator.netio_configurator, &count,
                                                                          worker));
        return count;
    }

    DDS_DomainParticipantConcurrency areas;
    DDS_DomainParticipantDatabase databasePart;
    QELOsapiSemaphore *shutdownSemaphore = nullptr;
    DDS_DomainParticipantQos qos;
    DDS_PropertyQosPolicy transportProperties;
    bool initialized = false;
};

TEST_F(ParticipantConfiguratorTest, BuiltinUdpv4IsInstalledAndRemovedAgain)
{
    ASSERT_EQ(enable(), DDS_RETCODE_OK);
    EXPECT_EQ(dds->configurator.state, 1);
    ASSERT_NE(dds->configurator.builtin_plugins[0], nullptr);
    EXPECT_EQ(dds->configurator.builtin_plugins[0]->property->classid, HUVA_TRANSPORT_CLASSID_UDPv4);
    EXPECT_EQ(installedCount(), 1);
    /* Enabling again touches nothing. */
    EXPECT_EQ(DDS_DomainParticipantConfigurator_enable(&dds->configurator, nullptr, nullptr, dds, &transportProperties,
                                                       nullptr, nullptr, worker),
              DDS_RETCODE_OK);
    EXPECT_EQ(installedCount(), 1);
    EXPECT_EQ(DDS_DomainParticipantConfigurator_disable(&dds->configurator, worker), DDS_RETCODE_OK);
    EXPECT_EQ(dds->configurator.state, 0);
    EXPECT_EQ(dds->configurator.builtin_plugins[0], nullptr);
    EXPECT_EQ(installedCount(), 0);
}

/*
 * UDPv4 and UDPv6 together take the first two builtin slots in that order; only UDPv6 takes the 5.1.0
 * class id, and it can be removed alone while UDPv4 stays installed.
 */
TEST_F(ParticipantConfiguratorTest, BuiltinUdpv6FollowsUdpv4AndTakesTheCompatibleClassId)
{
    if (!ipv6LoopbackAvailable()) {
        GTEST_SKIP() << "::1 is not available on this host";
    }
    const struct {
        const char *use510;
        int32_t v6ClassId;
    } cases[] = {{"false", HUVA_TRANSPORT_CLASSID_UDPv6}, {"true", HUVA_TRANSPORT_CLASSID_UDPv6_510}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.use510);
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_UDPv6;
        add("dds.transport.use_510_compatible_locator_kinds", c.use510);
        onLoopbackOnly("dds.transport.UDPv6.builtin");
        DdsLogCapture log;
        ASSERT_EQ(enable(), DDS_RETCODE_OK) << log.output();
        HUVA_Transport_Plugin *v4 = dds->configurator.builtin_plugins[0];
        HUVA_Transport_Plugin *v6 = dds->configurator.builtin_plugins[1];
        ASSERT_NE(v4, nullptr);
        ASSERT_NE(v6, nullptr);
        EXPECT_EQ(dds->configurator.builtin_plugins[2], nullptr);
        EXPECT_EQ(v4->property->classid, HUVA_TRANSPORT_CLASSID_UDPv4);
        EXPECT_EQ(v6->property->classid, c.v6ClassId);
        EXPECT_STREQ(v6->get_class_name(v6), "udpv6");
        EXPECT_EQ(installedCount(), 2);
        EXPECT_EQ(pluginOf("builtin.udpv6"), v6);

        DDS_DomainParticipantConfigurator_remove_transport_plugin(&dds->configurator, v6, worker);
        EXPECT_EQ(dds->configurator.builtin_plugins[1], nullptr);
        EXPECT_EQ(dds->configurator.builtin_plugins[0], v4);
        EXPECT_EQ(installedCount(), 1);
        EXPECT_EQ(pluginOf("builtin.udpv4"), v4);
        EXPECT_FALSE(log.contains("ERROR")) << log.output();
        EXPECT_EQ(DDS_DomainParticipantConfigurator_finalize(&dds->configurator, worker), DDS_RETCODE_OK);
        initialized = false;
    }
}

TEST_F(ParticipantConfiguratorTest, ReceiveBufferSmallerThanTheLargestMessageFailsEnabling)
{
    qos.receiver_pool.buffer_size = 1024;
    DdsLogCapture log;
    EXPECT_EQ(enable(), DDS_RETCODE_INCONSISTENT_POLICY);
    EXPECT_TRUE(log.contains("inconsistent QoS policies: builtin_udpv4_transport_property.parent.message_size_max and "
                             "participant_qos.receiver_pool.buffer_size\n"));
    EXPECT_EQ(dds->configurator.state, 0);
    EXPECT_EQ(installedCount(), 0);
}

/*
 * A builtin transport whose largest message leaves nothing once the RTPS overhead every writer reserves is taken off
 * could carry neither a discovery announcement nor a fragment of one: enabling refuses it and names both settings,
 * instead of making a participant that nobody ever discovers. One octet above the overhead is enough to enable.
 */
TEST_F(ParticipantConfiguratorTest, BuiltinMessageSizeWithNoRoomPastTheRtpsOverheadFailsEnabling)
{
    struct Case {
        DDS_UnsignedLong mask;
        const char *key;
        const char *value;
        const char *rtpsOverhead; /* the participant's property, or none for the default of 512 */
        DDS_ReturnCode_t expected;
        const char *field; /* named with the overhead when refused */
    };
    const char *const v4 = "dds.transport.UDPv4.builtin.parent.message_size_max";
    const char *const v6 = "dds.transport.UDPv6.builtin.parent.message_size_max";
    const char *const shmem = "dds.transport.shmem.builtin.parent.message_size_max";
    const char *const v4Field = "builtin_udpv4_transport_property.parent.message_size_max";
    const DDS_UnsignedLong kUdpv4 = DDS_TRANSPORTBUILTIN_UDPv4;
    const DDS_UnsignedLong kUdpv6 = DDS_TRANSPORTBUILTIN_UDPv6;
    const DDS_UnsignedLong kShmem = DDS_TRANSPORTBUILTIN_SHMEM;
    const Case cases[] = {
        {kUdpv4, v4, "1", nullptr, DDS_RETCODE_INCONSISTENT_POLICY, v4Field},
        {kUdpv4, v4, "20", nullptr, DDS_RETCODE_INCONSISTENT_POLICY, v4Field},
        {kUdpv4, v4, "512", nullptr, DDS_RETCODE_INCONSISTENT_POLICY, v4Field},
        {kUdpv4, v4, "0", nullptr, DDS_RETCODE_INCONSISTENT_POLICY, v4Field},
        {kUdpv4, v4, "-1", nullptr, DDS_RETCODE_INCONSISTENT_POLICY, v4Field},
        {kUdpv4, v4, "513", nullptr, DDS_RETCODE_OK, nullptr},
        {kUdpv4, v4, "1401", nullptr, DDS_RETCODE_OK, nullptr},
        {kUdpv4, v4, "200", "64", DDS_RETCODE_OK, nullptr},
        {kUdpv4, v4, "1401", "1401", DDS_RETCODE_INCONSISTENT_POLICY, v4Field},
        {kUdpv6, v6, "100", nullptr, DDS_RETCODE_INCONSISTENT_POLICY,
         "builtin_udpv6_transport_property.parent.message_size_max"},
        {kShmem, shmem, "100", nullptr, DDS_RETCODE_INCONSISTENT_POLICY,
         "builtin_shmem_transport_property.parent.message_size_max"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value + (c.rtpsOverhead != nullptr ? " over " : "") +
                     (c.rtpsOverhead != nullptr ? c.rtpsOverhead : ""));
        qos.transport_builtin.mask = c.mask;
        add(c.key, c.value);
        if (c.rtpsOverhead != nullptr) {
            ASSERT_EQ(DDS_PropertyQosPolicyHelper_assert_property(
                          &qos.property, "dds.participant.protocol.rtps_overhead", c.rtpsOverhead, DDS_BOOLEAN_FALSE),
                      DDS_RETCODE_OK);
        }
        {
            DdsLogCapture log;
            EXPECT_EQ(enable(), c.expected) << log.output();
            if (c.field != nullptr) {
                EXPECT_TRUE(log.contains(std::string("inconsistent QoS policies: ") + c.field +
                                         " and dds.participant.protocol.rtps_overhead\n"))
                    << log.output();
                EXPECT_EQ(installedCount(), 0);
            }
        }
        EXPECT_EQ(DDS_DomainParticipantConfigurator_finalize(&dds->configurator, worker), DDS_RETCODE_OK);
        initialized = false;
        DDS_PropertyQosPolicyHelper_remove_property(&transportProperties, c.key);
        DDS_PropertyQosPolicyHelper_remove_property(&qos.property, "dds.participant.protocol.rtps_overhead");
    }
}

/*
 * Size properties whose text is no 32-bit number: a value past 32 bits stands for the largest (or smallest) one
 * rather than for what is left of it modulo 2^32, so 2^32 + 1401 is never a message size of 1401, and a value that
 * does not read as a number at all refuses the transport. A socket buffer asked for past 32 bits is the system's
 * largest.
 */
TEST_F(ParticipantConfiguratorTest, SizePropertiesPastThirtyTwoBitsOrNotNumbersNeverTakeAWrappedValue)
{
    struct Case {
        DDS_UnsignedLong mask;
        const char *key;
        const char *value;
        bool enables;
    };
    const DDS_UnsignedLong kUdpv4 = DDS_TRANSPORTBUILTIN_UDPv4;
    const DDS_UnsignedLong kShmem = DDS_TRANSPORTBUILTIN_SHMEM;
    const char *const messageSize = "dds.transport.UDPv4.builtin.parent.message_size_max";
    const Case cases[] = {
        {kUdpv4, messageSize, "4294968697", false},
        {kUdpv4, messageSize, "-4294965895", false},
        {kUdpv4, messageSize, "ten", false},
        {kUdpv4, messageSize, "0x579", true},
        {kUdpv4, "dds.transport.UDPv4.builtin.recv_socket_buffer_size", "4294967296", true},
        {kUdpv4, "dds.transport.UDPv4.builtin.send_socket_buffer_size", "-2", false},
        {kUdpv4, "dds.transport.UDPv4.builtin.parent.gather_send_buffer_count_max", "4294967299", true},
        {kShmem, "dds.transport.shmem.builtin.received_message_count_max", "4294967297", false},
        {kShmem, "dds.transport.shmem.builtin.receive_buffer_size", "-4294967296", false},
        {kShmem, "dds.transport.shmem.builtin.parent.message_size_max", "4294967808", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        qos.transport_builtin.mask = c.mask;
        add(c.key, c.value);
        {
            DdsLogCapture log;
            const DDS_ReturnCode_t result = enable();
            if (c.enables) {
                EXPECT_EQ(result, DDS_RETCODE_OK) << log.output();
                EXPECT_EQ(installedCount(), 1);
            } else {
                EXPECT_NE(result, DDS_RETCODE_OK) << log.output();
                EXPECT_EQ(installedCount(), 0);
            }
        }
        EXPECT_EQ(DDS_DomainParticipantConfigurator_finalize(&dds->configurator, worker), DDS_RETCODE_OK);
        initialized = false;
        DDS_PropertyQosPolicyHelper_remove_property(&transportProperties, c.key);
    }
}

TEST_F(ParticipantConfiguratorTest, MisspeltBuiltinPropertyNamesTheClosestKey)
{
    add("dds.transport.UDPv4.builtin.send_socket_buffer_sise", "65536");
    DdsLogCapture log;
    EXPECT_EQ(enable(), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("Closest valid property: dds.transport.UDPv4.builtin.send_socket_buffer_size\n"))
        << log.output();
    EXPECT_TRUE(log.contains("!parse 'udpv4 transport properties.'\n"));
}

TEST_F(ParticipantConfiguratorTest, BuiltinMasks)
{
    struct Case {
        DDS_UnsignedLong mask;
        DDS_ReturnCode_t expected;
        int installed;
    };
    const Case cases[] = {{0, DDS_RETCODE_OK, 0}, {0x10, DDS_RETCODE_ERROR, 0}};
    for (const Case &c : cases) {
        qos.transport_builtin.mask = c.mask;
        DdsLogCapture log;
        EXPECT_EQ(enable(), c.expected) << c.mask;
        EXPECT_EQ(installedCount(), c.installed);
        if (c.expected != DDS_RETCODE_OK) {
            EXPECT_TRUE(log.contains("!install transport plugin aliases = *. Failed to create builtin transports.\n"));
        }
        EXPECT_EQ(DDS_DomainParticipantConfigurator_finalize(&dds->configurator, worker), DDS_RETCODE_OK);
        initialized = false;
    }
}

TEST_F(ParticipantConfiguratorTest, CompatibilityPropertyNamesAndValues)
{
    add("dds.transport.UDPv4.use_510_x", "1");
    add("dds.transport.use_510_compatible_locator_kinds", "maybe");
    DdsLogCapture log;
    EXPECT_EQ(enable(), DDS_RETCODE_OK);
    EXPECT_TRUE(log.contains("Unexpected property: dds.transport.UDPv4.use_510_x. Closest valid property: "
                             "dds.transport.use_510_compatible_locator_kinds\n"));
    EXPECT_TRUE(log.contains("invalid value for property: dds.transport.use_510_compatible_locator_kinds\n"));
}

TEST_F(ParticipantConfiguratorTest, LoadedUdpv4InstanceIsRegisteredUnderItsName)
{
    add("dds.transport.load_plugins", "dds.transport.UDPv4.builtin,dds.transport.UDPv4.second");
    onLoopbackOnly("dds.transport.UDPv4.second");
    DdsLogCapture log;
    ASSERT_EQ(enable(), DDS_RETCODE_OK) << log.output();
    EXPECT_TRUE(log.contains("ERROR: Cannot specify builtin transport instance in dds.transport.load_plugins\n"));
    EXPECT_EQ(dds->configurator.custom_plugins[0], nullptr);
    ASSERT_NE(dds->configurator.custom_plugins[1], nullptr);
    EXPECT_EQ(installedCount(), 2);
    EXPECT_EQ(pluginOf("UDPv4.second"), dds->configurator.custom_plugins[1]);
}

/* A loaded instance's ".aliases" replace the name it would go by, and its ".network_address" the one it made. */
TEST_F(ParticipantConfiguratorTest, LoadedInstanceTakesTheAliasesAndNetworkAddressOfItsProperties)
{
    add("dds.transport.load_plugins", "dds.transport.UDPv4.second");
    onLoopbackOnly("dds.transport.UDPv4.second");
    add("dds.transport.UDPv4.second.aliases", "alpha,beta");
    add("dds.transport.UDPv4.second.network_address", "10.1.2.3");
    DdsLogCapture log;
    ASSERT_EQ(enable(), DDS_RETCODE_OK) << log.output();
    HUVA_Transport_Plugin *loaded = dds->configurator.custom_plugins[0];
    ASSERT_NE(loaded, nullptr);
    const uint8_t expected[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 1, 2, 3};
    for (const char *alias : {"alpha", "beta"}) {
        uint8_t networkAddress[16];
        memset(networkAddress, 0xEE, sizeof(networkAddress));
        EXPECT_EQ(QELNetioConfigurator_getTransportPluginFromAlias(dds->configurator.netio_configurator, networkAddress,
                                                                   alias, worker),
                  loaded)
            << alias;
        EXPECT_EQ(memcmp(networkAddress, expected, sizeof(expected)), 0) << alias;
    }
    EXPECT_EQ(pluginOf("UDPv4.second"), nullptr);
}

/*
 * Lists of instances and of aliases as users type them, with blanks after the commas: each instance is loaded with
 * its own properties and goes by its name, and each alias finds its instance, as without the blanks.
 */
TEST_F(ParticipantConfiguratorTest, LoadedInstancesAndAliasesListedWithBlanksAreTakenByTheirNames)
{
    add("dds.transport.load_plugins", "dds.transport.UDPv4.second, dds.transport.UDPv4.third ");
    for (const char *instance : {"dds.transport.UDPv4.second", "dds.transport.UDPv4.third"}) {
        onLoopbackOnly(instance);
    }
    add("dds.transport.UDPv4.third.aliases", "alpha, beta");
    DdsLogCapture log;
    ASSERT_EQ(enable(), DDS_RETCODE_OK) << log.output();
    HUVA_Transport_Plugin *second = dds->configurator.custom_plugins[0];
    HUVA_Transport_Plugin *third = dds->configurator.custom_plugins[1];
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(installedCount(), 3);
    const std::pair<const char *, HUVA_Transport_Plugin *> expected[] = {
        {"UDPv4.second", second}, {"alpha", third}, {"beta", third}};
    for (const auto &entry : expected) {
        EXPECT_EQ(pluginOf(entry.first), entry.second) << entry.first;
    }
    /* Its own properties were read: it runs on the loopback interface only. */
    ASSERT_EQ(third->property->allow_interfaces_list_length, 1);
    EXPECT_STREQ(third->property->allow_interfaces_list[0], "lo");
}

/* A network address that reads as neither IPv4 nor IPv6 refuses the instance and the enable. */
TEST_F(ParticipantConfiguratorTest, AnUnreadableNetworkAddressRefusesTheLoadedInstance)
{
    add("dds.transport.load_plugins", "dds.transport.UDPv4.second");
    add("dds.transport.UDPv4.second.parent.allow_interfaces", "lo");
    add("dds.transport.UDPv4.second.multicast_enabled", "0");
    add("dds.transport.UDPv4.second.network_address", "not an address");
    DdsLogCapture log;
    EXPECT_EQ(enable(), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("!get network_address from property qos\n")) << log.output();
    EXPECT_EQ(installedCount(), 0) << "a failed enable uninstalls what it installed";
    EXPECT_EQ(dds->configurator.custom_plugins[0], nullptr);
}

/*
 * One plug-in is removed by itself, from whichever slot holds it: the others stay installed, and the
 * configurator's finalization later deletes only what is left.
 */
TEST_F(ParticipantConfiguratorTest, OneTransportIsRemovedFromItsSlotAndTheOthersStay)
{
    add("dds.transport.load_plugins", "dds.transport.UDPv4.second");
    onLoopbackOnly("dds.transport.UDPv4.second");
    DdsLogCapture log;
    ASSERT_EQ(enable(), DDS_RETCODE_OK) << log.output();
    HUVA_Transport_Plugin *builtin = dds->configurator.builtin_plugins[0];
    HUVA_Transport_Plugin *loaded = dds->configurator.custom_plugins[0];
    ASSERT_NE(builtin, nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(installedCount(), 2);

    DDS_DomainParticipantConfigurator_remove_transport_plugin(&dds->configurator, loaded, worker);
    EXPECT_EQ(dds->configurator.custom_plugins[0], nullptr);
    EXPECT_EQ(dds->configurator.builtin_plugins[0], builtin);
    EXPECT_EQ(installedCount(), 1);
    EXPECT_EQ(pluginOf("UDPv4.second"), nullptr);

    DDS_DomainParticipantConfigurator_remove_transport_plugin(&dds->configurator, builtin, worker);
    EXPECT_EQ(dds->configurator.builtin_plugins[0], nullptr);
    EXPECT_EQ(installedCount(), 0);
    EXPECT_FALSE(log.contains("ERROR")) << log.output();
}

TEST_F(ParticipantConfiguratorTest, CreateFunctionsComeOnlyFromALibrary)
{
    struct Case {
        std::vector<std::pair<const char *, const char *>> entries;
        const char *message;
    };
    const Case cases[] = {
        {{{"dds.transport.mine.create_function_ptr", "0x1234"}, {"dds.transport.mine.library", "m"}},
         "!get transport plugin create function pointer from property\n"},
        {{},
         "!get transport plugin library from property. Check that your transport plugin prefix begins with "
         "\"dds.transport.\"\n"},
        {{{"dds.transport.mine.library", "qel_no_such_library"}}, "!failed to load library\n"},
    };
    for (const Case &c : cases) {
        DDS_PropertyQosPolicyHelper_remove_property(&transportProperties, "dds.transport.mine.create_function_ptr");
        DDS_PropertyQosPolicyHelper_remove_property(&transportProperties, "dds.transport.mine.library");
        add("dds.transport.load_plugins", "dds.transport.mine");
        for (const auto &entry : c.entries) {
            add(entry.first, entry.second);
        }
        DdsLogCapture log;
        EXPECT_EQ(enable(), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains(c.message)) << log.output();
        EXPECT_EQ(installedCount(), 0);
        EXPECT_EQ(DDS_DomainParticipantConfigurator_finalize(&dds->configurator, worker), DDS_RETCODE_OK);
        initialized = false;
    }
}

TEST_F(ParticipantConfiguratorTest, RegistrationRefusesMissingArguments)
{
    initialize();
    DDS_StringSeq aliases = DDS_SEQUENCE_INITIALIZER;
    DDS_StringSeq_initialize(&aliases);
    uint8_t networkAddress[16] = {};
    DdsLogCapture log;
    HUVA_Transport_Handle handle =
        HUVA_Transport_Support_register_transport(nullptr, nullptr, &aliases, networkAddress);
    EXPECT_EQ(handle.participant, nullptr);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: participant_in must be  non-NULL\n"));
    handle = HUVA_Transport_Support_register_transport(dds, nullptr, &aliases, networkAddress);
    EXPECT_EQ(handle.participant, nullptr);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: transport_in must be non-NULL\n"));
    /* Transports are registered before enabling only. */
    participant->state = PRES_PARTICIPANT_STATE_ENABLED;
    EXPECT_TRUE(DDS_DomainParticipant_is_enabledI(dds));
    handle =
        HUVA_Transport_Support_register_transport(dds, dds->configurator.builtin_plugins[0], &aliases, networkAddress);
    EXPECT_EQ(handle.participant, nullptr);
    EXPECT_TRUE(log.contains("ERROR: participant has already been enabled\n"));
    participant->state = PRES_PARTICIPANT_STATE_CREATED;
    DDS_StringSeq_finalize(&aliases);
}

TEST_F(ParticipantConfiguratorTest, QosValuesReadBack)
{
    qos.receiver_pool.buffer_size = 70000;
    qos.resource_limits.remote_participant_allocation.incremental_count = 9;
    initialize();
    DDS_DomainParticipantQos read;
    DDS_DomainParticipantQos_initialize(&read);
    DDS_DomainParticipantConfigurator_get_qos(&dds->configurator, &read, worker);
    EXPECT_EQ(read.transport_builtin.mask, DDS_TRANSPORTBUILTIN_UDPv4);
    EXPECT_EQ(read.receiver_pool.buffer_size, 70000);
    EXPECT_EQ(read.resource_limits.remote_participant_allocation.incremental_count, 9);
    DDS_DomainParticipantQos_finalize(&read);
}

} // namespace

namespace {

TEST_F(ParticipantConfiguratorTest, EarlySetUpEnablesTheConfiguratorOnce)
{
    initialize();
    DdsLogCapture log;
    /* Without a clock nothing is set up. */
    DDS_DomainParticipant_before_get_participant_indexI(dds);
    EXPECT_TRUE(log.contains("!get internal clock\n"));
    EXPECT_EQ(dds->configurator.state, 0);
    globals.systemClock = clock;
    DDS_DomainParticipant_before_get_participant_indexI(dds);
    EXPECT_EQ(dds->configurator.state, 1);
    ASSERT_NE(dds->configurator.builtin_plugins[0], nullptr);
    const int installed = installedCount();
    DDS_DomainParticipant_before_get_participant_indexI(dds);
    EXPECT_EQ(installedCount(), installed);
    globals.systemClock = nullptr;
}

TEST_F(ParticipantConfiguratorTest, ParticipantQosComesFromItsParts)
{
    qos.receiver_pool.buffer_size = 70000;
    initialize();
    dds->concurrency = areas;
    dds->database = databasePart;
    dds->participantIndex = 4;
    dds->cachedLimits.max_partitions = 3;
    dds->userObjectQos.topic_user_object.size = 12;
    dds->vendorSpecificEntity = 1;
    DDS_DomainParticipantQos read;
    DDS_DomainParticipantQos_initialize(&read);
    ASSERT_EQ(DDS_DomainParticipant_get_qosI(dds, &read, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_FALSE(read.exclusive_area.use_shared_exclusive_area);
    EXPECT_EQ(read.exclusive_area.level, -1);
    EXPECT_EQ(read.wire_protocol.participant_id, 4);
    EXPECT_EQ(read.resource_limits.max_partitions, 3);
    EXPECT_EQ(read.user_object.topic_user_object.size, 12);
    EXPECT_TRUE(read.protocol.vendor_specific_entity);
    /* The public read gives the same. */
    read.wire_protocol.participant_id = -1;
    ASSERT_EQ(DDS_DomainParticipant_get_qos(dds, &read), DDS_RETCODE_OK);
    EXPECT_EQ(read.wire_protocol.participant_id, 4);
    EXPECT_EQ(DDS_DomainParticipant_get_qos(dds, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_get_qos(nullptr, &read), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_get_record_exclusive_areaI(dds), areas.recordEA);
    DDS_DomainParticipantQos_finalize(&read);
    memset(&dds->concurrency, 0, sizeof(dds->concurrency));
    memset(&dds->database, 0, sizeof(dds->database));
}

} // namespace

namespace {

class ParticipantPresentationCreateTest : public ParticipantConfiguratorTest {
protected:
    DDS_ReturnCode_t create(DDS_DomainParticipantPresentation *part)
    {
        const MIGRtpsGuid guid = {{0x0A, 0x0B, 0x0C}, 0x000001C1u};
        return DDS_DomainParticipantPresentation_initialize(
            part, nullptr, 0, &qos, &guid, 0, DDS_BOOLEAN_TRUE, nullptr, 0, databasePart.activeDatabase, areas.tableEA,
            areas.recordEA, clock, clock, dds->configurator.netio_configurator, factory, nullptr, nullptr, nullptr,
            worker);
    }
    void destroy(DDS_DomainParticipantPresentation *part)
    {
        EXPECT_EQ(DDS_DomainParticipantPresentation_wakeup(part, worker), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantPresentation_prefinalize(part, worker), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantPresentation_finalize(part, worker), DDS_RETCODE_OK);
        EXPECT_EQ(part->presentationParticipant, nullptr);
    }
};

TEST_F(ParticipantPresentationCreateTest, PresentationParticipantHoldsTheParticipantRecord)
{
    initialize();
    qos.discovery_config.locator_reachability_lease_duration = DDS_DURATION_INFINITE;
    DDS_DomainParticipantPresentation part;
    ASSERT_EQ(create(&part), DDS_RETCODE_OK);
    ASSERT_NE(part.presentationParticipant, nullptr);
    void *storage = PRESEntity_getUserObject(part.presentationParticipant);
    ASSERT_NE(storage, nullptr);
    /* The whole record fits: writing it is what the participant's creation does. */
    memset(storage, 0, sizeof(DDS_DomainParticipant));
    EXPECT_TRUE(DDS_DomainParticipantPresentation_is_locator_ping_disabled(&part));
    EXPECT_TRUE(DDS_DomainParticipantPresentation_is_participant_index_explicit(&part));
    EXPECT_EQ(DDS_DomainParticipantPresentation_get_max_announced_locator_list_size(&part), 16);
    destroy(&part);
}

TEST_F(ParticipantPresentationCreateTest, PropertiesOutOfRangeRefuseCreation)
{
    initialize();
    struct Case {
        const char *name;
        const char *value;
        const char *message;
    };
    const Case cases[] = {
        {"dds.domain_participant.max_announced_locator_list_size", "17",
         "the value of the property 'dds.domain_participant.max_announced_locator_list_size' cannot exceed 16"},
        {"dds.domain_participant.max_announced_locator_list_size", "-1",
         "the value of the property 'dds.domain_participant.max_announced_locator_list_size' is not valid"},
        {"dds.domain_participant.max_announced_locator_list_size", "four",
         "the value of the property 'dds.domain_participant.max_announced_locator_list_size' is not valid"},
        {"dds.domain_participant.max_announced_locator_list_size", "",
         "the value of the property 'dds.domain_participant.max_announced_locator_list_size' is not valid"},
        {"dds.domain_participant.max_announced_locator_list_size", "4294967300",
         "the value of the property 'dds.domain_participant.max_announced_locator_list_size' cannot exceed 16"},
        {"dds.domain_participant.asynchronous_publisher_thread_destruction_timeout", "61",
         "inconsistent Domain Participant's "
         "dds.domain_participant.asynchronous_publisher_thread_destruction_timeout property: expected integer "
         "within [0-60] range"},
        {"dds.domain_participant.asynchronous_publisher_thread_destruction_timeout", "none", "expected integer"},
    };
    for (const Case &c : cases) {
        DDS_PropertyQosPolicy_finalize(&qos.property);
        DDS_PropertyQosPolicy_initialize(&qos.property);
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, c.name, c.value, DDS_BOOLEAN_FALSE);
        DdsLogCapture log;
        DDS_DomainParticipantPresentation part;
        EXPECT_EQ(create(&part), DDS_RETCODE_ERROR) << c.value;
        EXPECT_TRUE(log.contains(c.message)) << log.output();
        EXPECT_EQ(part.presentationParticipant, nullptr);
    }
    /* The limits themselves are accepted. */
    DDS_PropertyQosPolicy_finalize(&qos.property);
    DDS_PropertyQosPolicy_initialize(&qos.property);
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.domain_participant.max_announced_locator_list_size",
                                             "16", DDS_BOOLEAN_FALSE);
    DDS_PropertyQosPolicyHelper_add_property(&qos.property,
                                             "dds.domain_participant.asynchronous_publisher_thread_destruction_timeout",
                                             "0x3c", DDS_BOOLEAN_FALSE);
    DDS_DomainParticipantPresentation part;
    ASSERT_EQ(create(&part), DDS_RETCODE_OK);
    destroy(&part);
}

TEST_F(ParticipantPresentationCreateTest, ThreadDestructionTimeoutReachesTheJobDispatcher)
{
    initialize();
    struct Case {
        const char *value; /* null: no property */
        int32_t seconds;
    };
    const Case cases[] = {{nullptr, 10}, {"0x3c", 60}, {"0", 0}, {"017", 15}, {"7", 7}};
    for (const Case &c : cases) {
        DDS_PropertyQosPolicy_finalize(&qos.property);
        DDS_PropertyQosPolicy_initialize(&qos.property);
        if (c.value != nullptr) {
            DDS_PropertyQosPolicyHelper_add_property(
                &qos.property, "dds.domain_participant.asynchronous_publisher_thread_destruction_timeout", c.value,
                DDS_BOOLEAN_FALSE);
        }
        DDS_DomainParticipantPresentation part;
        ASSERT_EQ(create(&part), DDS_RETCODE_OK) << (c.value != nullptr ? c.value : "absent");
        COMMENDFacade *facade = PRESParticipant_getFacade(part.presentationParticipant);
        ASSERT_NE(facade, nullptr);
        ASSERT_NE(facade->jobDispatcher, nullptr);
        EXPECT_EQ(facade->jobDispatcher->property.threadDestructionTimeoutSec, c.seconds)
            << (c.value != nullptr ? c.value : "absent");
        destroy(&part);
    }
}

} // namespace

namespace {

TEST_F(ParticipantPresentationCreateTest, ParticipantRecordIsFilledInThePresentationParticipant)
{
    initialize();
    qos.wire_protocol.participant_id = 3;
    qos.resource_limits.topic_data_max_length = 77;
    qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    qos.participant_name.name = DDS_String_dup("alpha");
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.participant.protocol.rtps_overhead", "0x20",
                                             DDS_BOOLEAN_FALSE);
    DDS_DomainParticipantPresentation part;
    ASSERT_EQ(create(&part), DDS_RETCODE_OK);
    DDS_DomainParticipant *record = DDS_DomainParticipant_newI(part.presentationParticipant, nullptr, 5, &globals,
                                                               &areas, &databasePart, &dds->configurator, &part, &qos);
    ASSERT_EQ(record, PRESEntity_getUserObject(part.presentationParticipant));
    EXPECT_EQ(record->domainId, 5);
    EXPECT_EQ(record->participantIndex, 3);
    EXPECT_EQ(record->cachedLimits.topic_data_max_length, 77);
    EXPECT_EQ(record->rtpsOverhead, 32);
    EXPECT_EQ(record->vendorSpecificEntity, 1);
    ASSERT_NE(record->participantName, nullptr);
    EXPECT_STREQ(record->participantName, "alpha");
    EXPECT_NE(record->participantName, qos.participant_name.name);
    EXPECT_EQ(record->presentation.presentationParticipant, part.presentationParticipant);
    EXPECT_EQ(record->concurrency.tableEA, areas.tableEA);
    EXPECT_EQ(DDS_DomainParticipant_finalizeI(worker, record), DDS_RETCODE_OK);
    destroy(&part);
}

TEST(ParticipantRtpsOverhead, ReadInBaseZeroAndMinusOneWhenUnusable)
{
    struct Case {
        const char *value;
        DDS_Long expected;
    };
    const Case cases[] = {{nullptr, -1}, {"0x20", 32}, {"010", 8}, {"40 bytes", 40}, {"abc", -1}, {"-5", -1}};
    for (const Case &c : cases) {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        if (c.value != nullptr) {
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.participant.protocol.rtps_overhead", c.value,
                                                     DDS_BOOLEAN_FALSE);
        }
        EXPECT_EQ(DDS_DomainParticipant_read_rtps_overheadI(&qos), c.expected) << (c.value ? c.value : "(none)");
        DDS_DomainParticipantQos_finalize(&qos);
    }
}

} // namespace
