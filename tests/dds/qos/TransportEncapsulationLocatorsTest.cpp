#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "dds/qos/FakeTransportConfigurator.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/StringSeqTestSupport.h"
#include "dds/qos/TransportEncapsulation.h"

namespace {

struct TransportEncapsulationLocatorsTest : ::testing::Test {
    DDS_RtpsWellKnownPorts_t ports = DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT;
    FakeTransportConfigurator transports;
    DDS_TransportEncapsulationQosPolicy policy = DDS_TRANSPORT_ENCAPSULATION_QOS_POLICY_DEFAULT;
    PRESLocatorQosPolicy unicast;
    PRESLocatorQosPolicy multicast;
    void SetUp() override
    {
        transports.add("udpv4", 1, 96, {10, 11});
        transports.add("shmem", 2, 96, {1});
        memset(&unicast, 0, sizeof(unicast));
        memset(&multicast, 0, sizeof(multicast));
    }
    void TearDown() override { DDS_TransportEncapsulationQosPolicy_finalize(&policy); }
    void addSetting(std::initializer_list<const char *> aliases, std::vector<DDS_UnsignedShort> ids)
    {
        DDS_Long n = DDS_TransportEncapsulationSettingsSeq_get_length(&policy.value);
        ASSERT_TRUE(DDS_TransportEncapsulationSettingsSeq_ensure_length(&policy.value, n + 1, n + 1));
        DDS_TransportEncapsulationSettings_t *setting = DDS_TransportEncapsulationSettingsSeq_get_reference(&policy.value, n);
        ASSERT_TRUE(setStrings(&setting->transports, aliases));
        ASSERT_TRUE(DDS_EncapsulationIdSeq_ensure_length(&setting->encapsulations, (DDS_Long)ids.size(), (DDS_Long)ids.size()));
        for (size_t i = 0; i < ids.size(); ++i) {
            *DDS_EncapsulationIdSeq_get_reference(&setting->encapsulations, (DDS_Long)i) = ids[i];
        }
    }
    DDS_ReturnCode_t attach()
    {
        return DDS_TransportEncapsulationQosPolicy_to_presentation_locators(&policy, &unicast, 16, &multicast, 0, 0, 0,
                                                                            &ports, "", transports.base, fakeWorker());
    }
    static std::vector<DDS_UnsignedShort> idsOf(const QELNetioLocator &locator)
    {
        return std::vector<DDS_UnsignedShort>(locator.encapsulations, locator.encapsulations + locator.encapsulationCount);
    }
};

} // namespace

TEST_F(TransportEncapsulationLocatorsTest, AReaderWithoutUnicastLocatorsGetsTheDefaultsWithIds)
{
    addSetting({}, {0, 1});
    multicast.count = 1;
    multicast.locator[0].kind = 1;
    ASSERT_EQ(DDS_RETCODE_OK, attach());
    ASSERT_EQ(3, unicast.count);
    EXPECT_EQ(7411u, unicast.locator[0].port);
    for (DDS_Long i = 0; i < unicast.count; ++i) {
        EXPECT_EQ((std::vector<DDS_UnsignedShort>{0, 1}), idsOf(unicast.locator[i]));
    }
    EXPECT_EQ((std::vector<DDS_UnsignedShort>{0, 1}), idsOf(multicast.locator[0]));
}

TEST_F(TransportEncapsulationLocatorsTest, IdsGoOnlyToLocatorsOfTheNamedTransportWithoutDuplicates)
{
    addSetting({"udpv4"}, {1, 2});
    addSetting({"udpv4"}, {2, 3});
    ASSERT_EQ(DDS_RETCODE_OK, attach());
    EXPECT_EQ((std::vector<DDS_UnsignedShort>{1, 2, 3}), idsOf(unicast.locator[0]));
    EXPECT_EQ((std::vector<DDS_UnsignedShort>{}), idsOf(unicast.locator[2]));
}

TEST_F(TransportEncapsulationLocatorsTest, ANinthIdIsDroppedWithAWarning)
{
    addSetting({"shmem"}, {1, 2, 3, 4, 5});
    addSetting({"shmem"}, {6, 7, 8, 9});
    PolicyLogCapture log;
    ASSERT_EQ(DDS_RETCODE_OK, attach());
    EXPECT_EQ(8, unicast.locator[2].encapsulationCount);
    EXPECT_TRUE(log.contains("exceeded internal encapsulation sequence capacity of 8 encapsulation"));
}

TEST_F(TransportEncapsulationLocatorsTest, AnEntryWithoutLocatorsOnlyWarns)
{
    addSetting({"shmem"}, {1});
    unicast.count = 1;
    unicast.locator[0].kind = 1;
    PolicyLogCapture log;
    ASSERT_EQ(DDS_RETCODE_OK, attach());
    EXPECT_TRUE(log.contains("did not find locators for specified transport-encapsulation pair"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_TransportEncapsulationQosPolicy_to_presentation_locators(&policy, &unicast, 16, nullptr, 0, 0, 0, &ports,
                                                                           "", transports.base, fakeWorker()));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: multicastLocatorInOut"));
}
