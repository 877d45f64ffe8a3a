#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "dds/qos/FakeTransportConfigurator.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/StringSeqTestSupport.h"
#include "dds/qos/Transport.h"

namespace {

/* Domain 1, participant index 2: user unicast 7400 + 250 + 4 + 11, user multicast 7400 + 250 + 1. */
const DDS_Long kDomain = 1;
const DDS_Long kIndex = 2;
const DDS_Long kUserUnicastPort = 7665;
const DDS_Long kBuiltinUnicastPort = 7664;
const DDS_Long kUserMulticastPort = 7651;

struct TransportLocatorsTest : ::testing::Test {
    DDS_RtpsWellKnownPorts_t ports = DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT;
    FakeTransportConfigurator transports;
    DDS_TransportUnicastQosPolicy unicast = DDS_TRANSPORT_UNICAST_QOS_POLICY_DEFAULT;
    DDS_TransportMulticastQosPolicy multicast = DDS_TRANSPORT_MULTICAST_QOS_POLICY_DEFAULT;
    PRESLocatorQosPolicy locators;
    void SetUp() override
    {
        transports.add("udpv4", 1, 96, {10, 11});
        transports.add("shmem", 2, 96, {1});
        locators.count = 99;
    }
    void TearDown() override
    {
        DDS_TransportUnicastQosPolicy_finalize(&unicast);
        DDS_TransportMulticastQosPolicy_finalize(&multicast);
    }
    void addUnicast(std::initializer_list<const char *> aliases, DDS_Long port)
    {
        DDS_Long n = DDS_TransportUnicastSettingsSeq_get_length(&unicast.value);
        ASSERT_TRUE(DDS_TransportUnicastSettingsSeq_ensure_length(&unicast.value, n + 1, n + 1));
        DDS_TransportUnicastSettings_t *setting = DDS_TransportUnicastSettingsSeq_get_reference(&unicast.value, n);
        ASSERT_TRUE(setStrings(&setting->transports, aliases));
        setting->receive_port = port;
    }
    void addMulticast(std::initializer_list<const char *> aliases, const char *address, DDS_Long port)
    {
        DDS_Long n = DDS_TransportMulticastSettingsSeq_get_length(&multicast.value);
        ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_ensure_length(&multicast.value, n + 1, n + 1));
        DDS_TransportMulticastSettings_t *setting =
            DDS_TransportMulticastSettingsSeq_get_reference(&multicast.value, n);
        ASSERT_TRUE(setStrings(&setting->transports, aliases));
        setting->receive_address = address == nullptr ? nullptr : DDS_String_dup(address);
        setting->receive_port = port;
    }
    DDS_ReturnCode_t unicastLocators(DDS_Long capacity, DDS_Boolean builtin = DDS_BOOLEAN_FALSE,
                                     const char *enabled = "")
    {
        return DDS_TransportUnicastQosPolicy_to_default_locators(&unicast, &locators, capacity, kDomain, kIndex, &ports,
                                                                 enabled, transports.base, builtin, fakeWorker());
    }
    DDS_ReturnCode_t multicastLocators(DDS_Long capacity)
    {
        return DDS_TransportMulticastQosPolicy_to_locators(&multicast, &locators, capacity, kDomain, &ports, "",
                                                           transports.base, fakeWorker());
    }
};

} // namespace

TEST_F(TransportLocatorsTest, NoSettingsGiveTheDefaultLocatorsOfAllAdmittedTransports)
{
    ASSERT_EQ(DDS_RETCODE_OK, unicastLocators(16));
    ASSERT_EQ(3, locators.count);
    EXPECT_EQ((DDS_UnsignedLong)kUserUnicastPort, locators.locator[0].port);
    EXPECT_EQ(2, locators.locator[2].kind);
    ASSERT_EQ(DDS_RETCODE_OK, unicastLocators(16, DDS_BOOLEAN_TRUE, "shmem"));
    ASSERT_EQ(1, locators.count);
    EXPECT_EQ((DDS_UnsignedLong)kBuiltinUnicastPort, locators.locator[0].port);
}

TEST_F(TransportLocatorsTest, SettingsKeepAnExplicitPortAndDeriveAZeroOne)
{
    addUnicast({"shmem"}, 9000);
    addUnicast({"udpv4"}, 0);
    ASSERT_EQ(DDS_RETCODE_OK, unicastLocators(16));
    ASSERT_EQ(3, locators.count);
    EXPECT_EQ(9000u, locators.locator[0].port);
    EXPECT_EQ((DDS_UnsignedLong)kUserUnicastPort, locators.locator[1].port);
    EXPECT_EQ("interfaces:shmem", transports.calls[0]);
    EXPECT_EQ(2, locators.locator[0].kind);
}

TEST_F(TransportLocatorsTest, ASettingMatchingNoTransportFailsUnlessItNamesNone)
{
    addUnicast({}, 0);
    addUnicast({"udpv6"}, 0);
    transports.clear();
    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_ERROR, unicastLocators(16));
    EXPECT_TRUE(log.contains("no unicast locators for: transports = \"udpv6\", enabled_transports = \"\""));
    EXPECT_EQ(std::string::npos, log.text().find("transports = \"\", enabled"));
}

TEST_F(TransportLocatorsTest, ReachingTheCapacityWarnsAndSkipsTheRest)
{
    addUnicast({"udpv4"}, 0);
    addUnicast({"shmem"}, 0);
    PolicyLogCapture log;
    ASSERT_EQ(DDS_RETCODE_OK, unicastLocators(1));
    EXPECT_EQ(1, locators.count);
    EXPECT_EQ(1u, transports.calls.size());
    EXPECT_TRUE(log.contains("too many (> 1) unicast transport locators, ignoring some; transports = \"udpv4\""));
}

TEST_F(TransportLocatorsTest, ACapacityBeyondTheListIsHeldToItsArray)
{
    FakeTransport &wide = transports.add("wide", 3, 96, {});
    for (DDS_Octet i = 0; i < 20; ++i) {
        wide.interfaceLastOctets.push_back(i);
    }
    PolicyLogCapture log;
    ASSERT_EQ(DDS_RETCODE_OK, unicastLocators(1000));
    EXPECT_EQ(PRES_LOCATOR_LIST_MAX, locators.count);
}

TEST_F(TransportLocatorsTest, OverlongAliasesAndNegativeIndexFail)
{
    std::string longAlias(128, 'a');
    addUnicast({longAlias.c_str()}, 0);
    PolicyLogCapture log;
    EXPECT_NE(DDS_RETCODE_OK, unicastLocators(16));
    EXPECT_TRUE(log.contains("exceeded internal alias list capacity of 128 characters"));
    EXPECT_TRUE(log.contains("!determine enabled transport plugins"));
    EXPECT_EQ(DDS_RETCODE_ERROR,
              DDS_TransportUnicastQosPolicy_to_default_locators(&unicast, &locators, 16, kDomain, -1, &ports, "",
                                                                transports.base, DDS_BOOLEAN_FALSE, fakeWorker()));
    EXPECT_TRUE(log.contains("INTERNAL ERROR: precondition not met"));
}

TEST_F(TransportLocatorsTest, MulticastDerivesItsPortWithoutTheParticipant)
{
    addMulticast({"udpv4"}, "239.255.0.1", 0);
    ASSERT_EQ(DDS_RETCODE_OK, multicastLocators(16));
    ASSERT_EQ(1, locators.count);
    EXPECT_EQ((DDS_UnsignedLong)kUserMulticastPort, locators.locator[0].port);
    EXPECT_EQ(1, locators.locator[0].kind);
    static const uint8_t GROUP[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 239, 255, 0, 1};
    EXPECT_EQ(0, memcmp(GROUP, locators.locator[0].address, 16));
}

TEST_F(TransportLocatorsTest, UnicastOnlyGivesMinusOneWithoutReadingTheSettings)
{
    multicast.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
    addMulticast({"udpv4"}, nullptr, 0);
    ASSERT_EQ(DDS_RETCODE_OK, multicastLocators(16));
    EXPECT_EQ(-1, locators.count);
    EXPECT_TRUE(transports.calls.empty());
}

TEST_F(TransportLocatorsTest, AnEmptyAddressFailsAfterTheConsistencyFill)
{
    addMulticast({"udpv4"}, nullptr, 0);
    ASSERT_TRUE(DDS_TransportMulticastQosPolicy_is_consistentI(&multicast));
    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_ERROR, multicastLocators(16));
    EXPECT_TRUE(log.contains("DDS_TransportMulticastQosPolicy_to_locators:"));
    EXPECT_TRUE(
        log.contains("!determine multicast transport locators, multicast address = \"\", transports = \"udpv4\""));
}

TEST_F(TransportLocatorsTest, MulticastReachingTheCapacityWarnsAndSkipsTheRest)
{
    addMulticast({"udpv4"}, "239.255.0.1", 0);
    addMulticast({"udpv4"}, "239.255.0.2", 0);
    PolicyLogCapture log;
    ASSERT_EQ(DDS_RETCODE_OK, multicastLocators(1));
    ASSERT_EQ(1, locators.count);
    EXPECT_EQ(1, locators.locator[0].address[15]);
    EXPECT_TRUE(log.contains("too many (> 1) multicast transport locators, ignoring some; multicast address = "
                             "\"239.255.0.2\", transports = \"udpv4\""))
        << log.text();
}

TEST_F(TransportLocatorsTest, AMulticastSettingMatchingNoTransportFails)
{
    addMulticast({"udpv4"}, "239.255.0.1", 0);
    addMulticast({"udpv6"}, "239.255.0.2", 0);
    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_ERROR, multicastLocators(16));
    EXPECT_TRUE(log.contains("no multicast locators for: multicast address = \"239.255.0.2\", transports = \"udpv6\""))
        << log.text();
}

/* Numberings whose derived port lies beyond 32 bits must not wrap around into a small, plausible port. */
TEST_F(TransportLocatorsTest, ADerivedPortBeyondThirtyTwoBitsFailsInsteadOfWrapping)
{
    enum Derivation { DEFAULT_USER, DEFAULT_BUILTIN, SETTING_USER, SETTING_MULTICAST };
    struct Case {
        const char *name;
        Derivation derivation;
    };
    static const Case CASES[] = {
        {"default unicast, user offset", DEFAULT_USER},
        {"default unicast, builtin offset", DEFAULT_BUILTIN},
        {"unicast setting with a derived port", SETTING_USER},
        {"multicast setting with a derived port", SETTING_MULTICAST},
    };
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.name);
        DDS_TransportUnicastQosPolicy_finalize(&unicast);
        DDS_TransportMulticastQosPolicy_finalize(&multicast);
        /* INT32_MAX + INT32_MAX x domain 1 is 2^32 - 2: the offsets alone carry it past 32 bits. */
        ports.port_base = INT32_MAX;
        ports.domain_id_gain = INT32_MAX;
        ports.user_multicast_port_offset = 100;
        locators.count = 0;
        DDS_ReturnCode_t result = DDS_RETCODE_OK;
        switch (c.derivation) {
        case DEFAULT_USER:
            result = unicastLocators(16);
            break;
        case DEFAULT_BUILTIN:
            result = unicastLocators(16, DDS_BOOLEAN_TRUE);
            break;
        case SETTING_USER:
            addUnicast({"udpv4"}, 0);
            result = unicastLocators(16);
            break;
        case SETTING_MULTICAST:
            addMulticast({"udpv4"}, "239.255.0.1", 0);
            result = multicastLocators(16);
            break;
        }
        EXPECT_EQ(DDS_RETCODE_ERROR, result);
        EXPECT_EQ(0, locators.count) << "first port " << (locators.count > 0 ? locators.locator[0].port : 0u);
    }
}
