#include <gtest/gtest.h>

#include <string>

#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/SaveContextTestSupport.h"
#include "dds/qos/StringSeqTestSupport.h"
#include "dds/qos/Transport.h"

namespace {

struct TransportMulticastTest : ::testing::Test {
    DDS_TransportMulticastQosPolicy policy = DDS_TRANSPORT_MULTICAST_QOS_POLICY_DEFAULT;
    void TearDown() override { DDS_TransportMulticastQosPolicy_finalize(&policy); }
    DDS_TransportMulticastSettings_t *setting(DDS_Long i)
    {
        return DDS_TransportMulticastSettingsSeq_get_reference(&policy.value, i);
    }
    void resize(DDS_Long n) { ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_ensure_length(&policy.value, n, n)); }
    SavedText save(const DDS_TransportMulticastQosPolicy *base)
    {
        return saveAllWays([&](QELXMLSaveContext *c) { DDS_TransportMulticastQosPolicy_save("multicast", &policy, base, c); });
    }
};

} // namespace

TEST_F(TransportMulticastTest, SaveWritesKindNamesWithAndWithoutPrefix)
{
    SavedText automatic = save(nullptr);
    EXPECT_TRUE(automatic.consistent);
    EXPECT_EQ("<multicast>\n"
              "    <value>\n"
              "    </value>\n"
              "    <kind>AUTOMATIC_TRANSPORT_MULTICAST_QOS</kind>\n"
              "</multicast>\n",
              automatic.text);
    policy.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
    EXPECT_NE(std::string::npos, save(nullptr).text.find("<kind>DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS</kind>"));
    EXPECT_EQ("", save(&policy).text);
}

TEST_F(TransportMulticastTest, SaveOfAnUnknownKindSetsTheErrorFlag)
{
    policy.kind = (DDS_TransportMulticastQosPolicyKind)7;
    PolicyLogCapture log;
    SavedText saved = save(nullptr);
    EXPECT_EQ(1, saved.error);
    EXPECT_TRUE(saved.consistent);
    EXPECT_TRUE(log.contains("found inconsistent entity multicast, field kind"));
    EXPECT_EQ(std::string::npos, saved.text.find("</multicast>"));
}

TEST_F(TransportMulticastTest, SettingsSaveOmitsANullAddress)
{
    resize(2);
    ASSERT_TRUE(setStrings(&setting(0)->transports, {"udpv4"}));
    setting(0)->receive_address = DDS_String_dup("239.255.0.1");
    setting(0)->receive_port = 7401;
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_TransportMulticastSettings_t_save("multicast_settings", &policy.value, c); });
    EXPECT_EQ("<multicast_settings>\n"
              "    <element>\n"
              "        <transports>\n"
              "            <element>udpv4</element>\n"
              "        </transports>\n"
              "        <receive_address>239.255.0.1</receive_address>\n"
              "        <receive_port>7401</receive_port>\n"
              "    </element>\n"
              "    <element>\n"
              "        <transports>\n"
              "        </transports>\n"
              "        <receive_port>0</receive_port>\n"
              "    </element>\n"
              "</multicast_settings>\n",
              saved.text);
}

TEST_F(TransportMulticastTest, ConsistencyRulesAndTheEmptyAddressFill)
{
    policy.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
    resize(1);
    {
        PolicyLogCapture log;
        EXPECT_FALSE(DDS_TransportMulticastQosPolicy_is_consistentI(&policy));
        EXPECT_TRUE(log.contains(
            "inconsistent QoS policy: kind ==  DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS but value has elements\n"));
    }
    policy.kind = DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS;
    EXPECT_TRUE(DDS_TransportMulticastQosPolicy_is_consistentI(&policy));
    ASSERT_NE(nullptr, setting(0)->receive_address);
    EXPECT_STREQ("", setting(0)->receive_address);
    setting(0)->receive_port = -5;
    PolicyLogCapture log;
    EXPECT_FALSE(DDS_TransportMulticastQosPolicy_is_consistentI(&policy));
    EXPECT_TRUE(log.contains("inconsistent QoS policy: value[0].receive_port<0\n"));
}

TEST_F(TransportMulticastTest, OnlyTheTwoKindsAreConsistent)
{
    for (DDS_Long kind : {-1, 0, 1, 2, 7}) {
        policy.kind = (DDS_TransportMulticastQosPolicyKind)kind;
        const bool known =
            kind == DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS || kind == DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
        PolicyLogCapture log;
        EXPECT_EQ(known, (bool)DDS_TransportMulticastQosPolicy_is_consistentI(&policy)) << kind;
        EXPECT_EQ(!known, log.contains("inconsistent QoS policy: kind\n")) << kind << log.text();
    }
}

TEST_F(TransportMulticastTest, CopyAndListEquality)
{
    resize(1);
    ASSERT_TRUE(setStrings(&setting(0)->transports, {"udpv4"}));
    setting(0)->receive_address = DDS_String_dup("239.255.0.1");
    policy.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
    DDS_TransportMulticastQosPolicy copy = DDS_TRANSPORT_MULTICAST_QOS_POLICY_DEFAULT;
    DDS_TransportMulticastQosPolicy_copy(&copy, &policy);
    EXPECT_TRUE(DDS_TransportMulticastQosPolicy_is_equalI(&copy, &policy));
    DDS_TransportMulticastSettings_t *copied = DDS_TransportMulticastSettingsSeq_get_reference(&copy.value, 0);
    EXPECT_NE(setting(0)->receive_address, copied->receive_address);
    DDS_String_free(copied->receive_address);
    copied->receive_address = nullptr;
    EXPECT_FALSE(DDS_TransportMulticastSettingsSeq_is_equalI(&copy.value, &policy.value, "test", DDS_BOOLEAN_FALSE));
    DDS_TransportMulticastQosPolicy_finalize(&copy);
    EXPECT_EQ(DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS, copy.kind);
    PolicyLogCapture log;
    EXPECT_FALSE(DDS_TransportMulticastSettingsSeq_is_equalI(&copy.value, &policy.value, "someCaller", DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(log.contains("someCaller:"));
    EXPECT_TRUE(log.contains("sequence length"));
}
