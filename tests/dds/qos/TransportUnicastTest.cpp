#include <gtest/gtest.h>

#include <string>

#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/SaveContextTestSupport.h"
#include "dds/qos/StringSeqTestSupport.h"
#include "dds/qos/Transport.h"

namespace {

struct TransportUnicastTest : ::testing::Test {
    DDS_TransportUnicastQosPolicy policy = DDS_TRANSPORT_UNICAST_QOS_POLICY_DEFAULT;
    void TearDown() override { DDS_TransportUnicastQosPolicy_finalize(&policy); }
    DDS_TransportUnicastSettings_t *setting(DDS_Long i) { return DDS_TransportUnicastSettingsSeq_get_reference(&policy.value, i); }
    void resize(DDS_Long n) { ASSERT_TRUE(DDS_TransportUnicastSettingsSeq_ensure_length(&policy.value, n, n)); }
    std::string save(const DDS_TransportUnicastQosPolicy *base)
    {
        SavedText saved = saveAllWays(
            [&](QELXMLSaveContext *c) { DDS_TransportUnicastQosPolicy_save("default_unicast", &policy, base, c); });
        EXPECT_TRUE(saved.consistent);
        return saved.text;
    }
};

struct UnicastRow {
    std::initializer_list<const char *> transports;
    DDS_Long port;
    const char *message;
};

} // namespace

TEST_F(TransportUnicastTest, SaveWritesEachSettingUnderValue)
{
    EXPECT_EQ("<default_unicast>\n    <value>\n    </value>\n</default_unicast>\n", save(nullptr));
    resize(1);
    ASSERT_TRUE(setStrings(&setting(0)->transports, {"udpv4"}));
    setting(0)->receive_port = 7400;
    EXPECT_EQ("<default_unicast>\n"
              "    <value>\n"
              "        <element>\n"
              "            <transports>\n"
              "                <element>udpv4</element>\n"
              "            </transports>\n"
              "            <receive_port>7400</receive_port>\n"
              "        </element>\n"
              "    </value>\n"
              "</default_unicast>\n",
              save(nullptr));
    EXPECT_EQ("", save(&policy));
}

TEST_F(TransportUnicastTest, ConsistencyNamesTheFailingSetting)
{
    static const UnicastRow rows[] = {
        {{"a"}, 0, nullptr},
        {{nullptr}, 0, "inconsistent QoS policy: value[1].transports (null string)\n"},
        {{""}, 0, "inconsistent QoS policy: value[1].transports (empty string)\n"},
        {{"a"}, -1, "inconsistent QoS policy: value[1].receive_port<0\n"},
    };
    resize(2);
    for (const UnicastRow &row : rows) {
        ASSERT_TRUE(setStrings(&setting(1)->transports, row.transports));
        setting(1)->receive_port = row.port;
        PolicyLogCapture log;
        EXPECT_EQ(row.message == nullptr, (bool)DDS_TransportUnicastQosPolicy_is_consistentI(&policy));
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << log.text();
        }
    }
}

TEST_F(TransportUnicastTest, CopyIsDeepAndDifferencesAreReported)
{
    resize(1);
    ASSERT_TRUE(setStrings(&setting(0)->transports, {"udpv4"}));
    DDS_TransportUnicastQosPolicy copy = DDS_TRANSPORT_UNICAST_QOS_POLICY_DEFAULT;
    DDS_TransportUnicastQosPolicy_copy(&copy, &policy);
    EXPECT_TRUE(DDS_TransportUnicastQosPolicy_equals(&copy, &policy));
    DDS_TransportUnicastSettingsSeq_get_reference(&copy.value, 0)->receive_port = 1;
    {
        PolicyLogCapture log;
        EXPECT_FALSE(DDS_TransportUnicastQosPolicy_is_equalI(&copy, &policy, DDS_BOOLEAN_TRUE));
        EXPECT_TRUE(log.contains("ERROR: Trying to change immutable policy default_unicast value.receive_port"));
    }
    DDS_TransportUnicastQosPolicy_finalize(&policy);
    EXPECT_STREQ("udpv4", *DDS_StringSeq_get_reference(&DDS_TransportUnicastSettingsSeq_get_reference(&copy.value, 0)->transports, 0));
    PolicyLogCapture log;
    EXPECT_FALSE(DDS_TransportUnicastQosPolicy_is_equalI(&copy, &policy, DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(log.contains("ERROR: Trying to change immutable policy sequence length"));
    DDS_TransportUnicastQosPolicy_finalize(&copy);
}

TEST_F(TransportUnicastTest, SettingEqualityReportsTheFirstDifference)
{
    DDS_TransportUnicastSettings_t a;
    DDS_TransportUnicastSettings_t b;
    DDS_TransportUnicastSettings_t_initialize(&a);
    DDS_TransportUnicastSettings_t_initialize(&b);
    ASSERT_TRUE(setStrings(&a.transports, {"x"}));
    PolicyLogCapture log;
    EXPECT_TRUE(DDS_TransportUnicastSettings_is_equal(&a, &a, DDS_BOOLEAN_TRUE));
    EXPECT_FALSE(DDS_TransportUnicastSettings_is_equal(&a, nullptr, DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(log.contains("immutable policy default_unicast value\n"));
    EXPECT_FALSE(DDS_TransportUnicastSettings_is_equal(&a, &b, DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(log.contains("default_unicast value.transports"));
    DDS_TransportUnicastSettings_t_finalize(&a);
    DDS_TransportUnicastSettings_t_finalize(&b);
}
