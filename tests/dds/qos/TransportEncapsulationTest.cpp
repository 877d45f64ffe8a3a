#include <gtest/gtest.h>

#include <string.h>

#include "dds/qos/FakeTransportConfigurator.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/StringSeqTestSupport.h"
#include "dds/qos/TransportEncapsulation.h"

namespace {

struct TransportEncapsulationTest : ::testing::Test {
    DDS_TransportEncapsulationQosPolicy policy = DDS_TRANSPORT_ENCAPSULATION_QOS_POLICY_DEFAULT;
    PRESTransportEncapsulationQosPolicy core = PRES_TRANSPORT_ENCAPSULATION_QOS_POLICY_INITIALIZER;
    FakeTransportConfigurator transports;
    void SetUp() override
    {
        transports.add("udpv4", 1, 96, {1, 2});
        transports.add("shmem", 2, 96, {1});
    }
    void TearDown() override
    {
        DDS_TransportEncapsulationQosPolicy_finalize(&policy);
        DDS_TransportEncapsulationQosPolicy_finalize_presentation_qosI(&core);
    }
    void addSetting(std::initializer_list<const char *> aliases, std::initializer_list<DDS_UnsignedShort> ids)
    {
        DDS_Long n = DDS_TransportEncapsulationSettingsSeq_get_length(&policy.value);
        ASSERT_TRUE(DDS_TransportEncapsulationSettingsSeq_ensure_length(&policy.value, n + 1, n + 1));
        DDS_TransportEncapsulationSettings_t *setting = DDS_TransportEncapsulationSettingsSeq_get_reference(&policy.value, n);
        ASSERT_TRUE(setStrings(&setting->transports, aliases));
        ASSERT_TRUE(DDS_EncapsulationIdSeq_ensure_length(&setting->encapsulations, (DDS_Long)ids.size(), (DDS_Long)ids.size()));
        DDS_Long i = 0;
        for (DDS_UnsignedShort id : ids) {
            *DDS_EncapsulationIdSeq_get_reference(&setting->encapsulations, i++) = id;
        }
    }
    std::vector<DDS_UnsignedShort> idsOf(const PRESTransportEncapsulationProperty &entry)
    {
        return std::vector<DDS_UnsignedShort>(entry.encapsulation, entry.encapsulation + entry.encapsulationCount);
    }
};

struct NetworkRow {
    DDS_Long bitCount;
    int differingByte;
    DDS_Octet differingBits;
    bool matches;
};

} // namespace

TEST_F(TransportEncapsulationTest, ASettingWithoutTransportsAppliesToAll)
{
    addSetting({}, {0, 1});
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
                                  &policy, &core, DDS_BOOLEAN_TRUE, transports.base, fakeWorker()));
    ASSERT_EQ(1, core.length);
    EXPECT_EQ(1, core.elements[0].allTransports);
    EXPECT_EQ(nullptr, core.elements[0].plugin);
    EXPECT_EQ((std::vector<DDS_UnsignedShort>{0, 1}), idsOf(core.elements[0]));
}

TEST_F(TransportEncapsulationTest, WriterSettingsOfOneTransportMergeUpToEightIds)
{
    addSetting({"udpv4"}, {1, 2, 3});
    addSetting({"udpv4", "shmem"}, {3, 4, 5, 6, 7, 8, 9});
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
                                  &policy, &core, DDS_BOOLEAN_TRUE, transports.base, fakeWorker()));
    ASSERT_EQ(2, core.length);
    EXPECT_EQ(&transports.transports[0].plugin, core.elements[0].plugin);
    EXPECT_EQ((std::vector<DDS_UnsignedShort>{1, 2, 3, 4, 5, 6, 7, 8}), idsOf(core.elements[0]));
    EXPECT_EQ(0, memcmp(core.elements[0].networkAddress, transports.transports[0].network, 16));

    ASSERT_EQ(DDS_RETCODE_OK, DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
                                  &policy, &core, DDS_BOOLEAN_FALSE, transports.base, fakeWorker()));
    EXPECT_EQ(3, core.length);
}

TEST_F(TransportEncapsulationTest, AnUnknownAliasFailsAndNullArgumentsAreNamed)
{
    addSetting({"udpv6"}, {1});
    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
                                     &policy, &core, DDS_BOOLEAN_TRUE, transports.base, fakeWorker()));
    EXPECT_TRUE(log.contains("!transport with specified alias not found"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
                                             &policy, &core, DDS_BOOLEAN_TRUE, nullptr, fakeWorker()));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: configuratorIn"));
}

TEST_F(TransportEncapsulationTest, ConsistencyLooksAtTransportsOnly)
{
    addSetting({"udpv4"}, {1});
    addSetting({""}, {});
    PolicyLogCapture log;
    EXPECT_FALSE(DDS_TransportEncapsulationQosPolicy_is_consistentI(&policy));
    EXPECT_TRUE(log.contains("inconsistent QoS policy: value[1].transports (empty string)\n"));
}

TEST_F(TransportEncapsulationTest, CopyIsDeep)
{
    addSetting({"udpv4"}, {1, 2});
    DDS_TransportEncapsulationQosPolicy copy = DDS_TRANSPORT_ENCAPSULATION_QOS_POLICY_DEFAULT;
    DDS_TransportEncapsulationQosPolicy_copy(&copy, &policy);
    DDS_TransportEncapsulationQosPolicy_finalize(&policy);
    DDS_TransportEncapsulationSettings_t *setting = DDS_TransportEncapsulationSettingsSeq_get_reference(&copy.value, 0);
    ASSERT_NE(nullptr, setting);
    EXPECT_STREQ("udpv4", DDS_StringSeq_get(&setting->transports, 0));
    EXPECT_EQ(2, DDS_EncapsulationIdSeq_get(&setting->encapsulations, 1));
    DDS_TransportEncapsulationQosPolicy_finalize(&copy);
}

TEST_F(TransportEncapsulationTest, NetworkMatchComparesTheNetworkBits)
{
    static const NetworkRow rows[] = {
        {24, 12, 0x01, false}, {24, 11, 0x80, false}, {24, 13, 0xFF, true}, {20, 13, 0x08, true},
        {20, 13, 0x10, false}, {-8, 0, 0xFF, true},   {-8, 1, 0x01, false}, {-4, 0, 0x10, true},
        {-4, 0, 0x08, false},   {0, 15, 0x01, false},  {0, 0, 0x00, true},
    };
    DDS_Octet network[16];
    for (int i = 0; i < 16; ++i) {
        network[i] = (DDS_Octet)(i * 11);
    }
    for (const NetworkRow &row : rows) {
        QELNetioLocator locator;
        memset(&locator, 0, sizeof(locator));
        memcpy(locator.address, network, 16);
        locator.address[row.differingByte] ^= row.differingBits;
        EXPECT_EQ(row.matches, (bool)DDS_TransportEncapsulationQosPolicy_is_locator_in_networkI(network, row.bitCount, &locator))
            << row.bitCount << " " << row.differingByte;
    }
}

TEST_F(TransportEncapsulationTest, EqualityComparesAliasesAndIdsInOrder)
{
    struct Row {
        std::initializer_list<const char *> aliases;
        std::initializer_list<DDS_UnsignedShort> ids;
        bool equal;
    };
    const Row rows[] = {
        {{"udpv4"}, {1, 2}, true},  {{"udpv4"}, {2, 1}, false},          {{"udpv4"}, {1}, false},
        {{"shmem"}, {1, 2}, false}, {{"udpv4", "shmem"}, {1, 2}, false},
    };
    for (const Row &row : rows) {
        DDS_TransportEncapsulationQosPolicy_finalize(&policy);
        addSetting({"udpv4"}, {1, 2});
        DDS_TransportEncapsulationQosPolicy other = DDS_TRANSPORT_ENCAPSULATION_QOS_POLICY_DEFAULT;
        ASSERT_NE(nullptr, DDS_TransportEncapsulationQosPolicy_copy(&other, &policy));
        DDS_TransportEncapsulationQosPolicy_finalize(&policy);
        addSetting(row.aliases, row.ids);
        EXPECT_EQ(row.equal, (bool)DDS_TransportEncapsulationQosPolicy_equals(&policy, &other));
        EXPECT_EQ(row.equal, (bool)DDS_TransportEncapsulationQosPolicy_equals(&other, &policy));
        addSetting({"udpv4"}, {1, 2});
        EXPECT_FALSE(DDS_TransportEncapsulationQosPolicy_equals(&policy, &other));
        DDS_TransportEncapsulationQosPolicy_finalize(&other);
    }
    EXPECT_TRUE(DDS_TransportEncapsulationQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_TransportEncapsulationQosPolicy_equals(&policy, nullptr));
}
