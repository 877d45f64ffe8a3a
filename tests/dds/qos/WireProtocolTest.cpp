#include <gtest/gtest.h>

#include <string>

#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/SaveContextTestSupport.h"
#include "dds/qos/WireProtocol.h"

namespace wire_protocol_test {

namespace {

DDS_WireProtocolQosPolicy defaultPolicy()
{
    DDS_WireProtocolQosPolicy policy;
    DDS_WireProtocolQosPolicy_get_default(&policy);
    return policy;
}

std::string save(const DDS_WireProtocolQosPolicy &policy, const DDS_WireProtocolQosPolicy *base)
{
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_WireProtocolPolicy_save(&policy, base, c); });
    EXPECT_TRUE(saved.consistent);
    return saved.text;
}

struct ConsistencyRow {
    void (*change)(DDS_WireProtocolQosPolicy *);
    const char *message; /* null: consistent */
};

const ConsistencyRow CONSISTENCY_ROWS[] = {
    {[](DDS_WireProtocolQosPolicy *) {}, nullptr},
    {[](DDS_WireProtocolQosPolicy *p) { p->participant_id = 124; }, nullptr},
    {[](DDS_WireProtocolQosPolicy *p) { p->participant_id = 125; },
     "participant_index < (domain_id_gain / participant_id_gain)"},
    {[](DDS_WireProtocolQosPolicy *p) { p->rtps_well_known_ports.port_base = 0; }, "port_base > 0"},
    {[](DDS_WireProtocolQosPolicy *p) { p->rtps_well_known_ports.participant_id_gain = 0; }, "X_id_gain > 0"},
    {[](DDS_WireProtocolQosPolicy *p) { p->rtps_well_known_ports.user_unicast_port_offset = -1; },
     "X_port_offset >= 0"},
    {[](DDS_WireProtocolQosPolicy *p) { p->rtps_well_known_ports.user_unicast_port_offset = 10; },
     "X_port_offset unique"},
    {[](DDS_WireProtocolQosPolicy *p) { p->rtps_well_known_ports.user_unicast_port_offset = 12; },
     "participant_id_gain > abs(builtin_unicast_port_offset - user_unicast_port_offset)"},
    {[](DDS_WireProtocolQosPolicy *p) {
         p->rtps_well_known_ports.domain_id_gain = 1;
         p->participant_id = 1000;
     },
     "domain_id_gain > abs(builtin_multicast_port_offset - user_multicast_port_offset)"},
    {[](DDS_WireProtocolQosPolicy *p) {
         p->rtps_well_known_ports.builtin_unicast_port_offset = 2;
         p->rtps_well_known_ports.user_unicast_port_offset = 300;
         p->rtps_well_known_ports.participant_id_gain = 400;
     },
     "domain_id_gain > abs(builtin_unicast_port_offset - user_unicast_port_offset)"},
    {[](DDS_WireProtocolQosPolicy *p) { p->rtps_auto_id_kind = (DDS_RtpsAutoIdKind)3; },
     "rtps_auto_id_kind should be DDS_RTPS_AUTO_ID_FROM_IP, DDS_RTPS_AUTO_ID_FROM_MAC or "
     "DDS_RTPS_AUTO_ID_FROM_UUID"},
    {[](DDS_WireProtocolQosPolicy *p) { p->rtps_reserved_port_mask = 0xFFu; }, nullptr},
};

} // namespace

TEST(WireProtocolTest, DefaultsAndPortFormulaValues)
{
    DDS_WireProtocolQosPolicy policy = defaultPolicy();
    EXPECT_EQ(-1, policy.participant_id);
    EXPECT_EQ(7400, policy.rtps_well_known_ports.port_base);
    EXPECT_EQ(7u, policy.rtps_reserved_port_mask);
    EXPECT_EQ(DDS_RTPS_AUTO_ID_FROM_UUID, policy.rtps_auto_id_kind);
    PolicyLogCapture log;
    DDS_WireProtocolQosPolicy_get_default(nullptr);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self"));
}

TEST(WireProtocolTest, ConsistencyRulesGiveTheFirstFailingText)
{
    for (const ConsistencyRow &row : CONSISTENCY_ROWS) {
        DDS_WireProtocolQosPolicy policy = defaultPolicy();
        row.change(&policy);
        PolicyLogCapture log;
        const DDS_Boolean consistent = DDS_WireProtocolQosPolicy_is_consistentI(&policy);
        if (row.message == nullptr) {
            EXPECT_TRUE(consistent) << log.text();
        } else {
            EXPECT_FALSE(consistent) << row.message;
            EXPECT_TRUE(log.contains(std::string("inconsistent QoS policy: ") + row.message + "\n")) << log.text();
        }
    }
}

TEST(WireProtocolTest, EqualityIgnoresOnlyTheReservedMaskAndReportsTheIndex)
{
    DDS_WireProtocolQosPolicy base = defaultPolicy();
    DDS_WireProtocolQosPolicy policy = base;
    policy.rtps_reserved_port_mask = 5u;
    EXPECT_TRUE(DDS_WireProtocolQosPolicy_equals(&policy, &base));
    policy.check_crc = DDS_BOOLEAN_TRUE;
    EXPECT_FALSE(DDS_WireProtocolQosPolicy_equals(&policy, &base));
    policy = base;
    policy.rtps_well_known_ports.user_unicast_port_offset = 13;
    EXPECT_FALSE(DDS_WireProtocolQosPolicy_equals(&policy, &base));
    policy = base;
    policy.rtps_instance_id = 9u;
    EXPECT_FALSE(DDS_WireProtocolQosPolicy_equals(&policy, &base));

    policy = base;
    policy.participant_id = 3;
    PolicyLogCapture log;
    EXPECT_FALSE(DDS_WireProtocolQosPolicy_is_equalI(&policy, &base, DDS_BOOLEAN_FALSE));
    EXPECT_EQ("", log.text());
    EXPECT_FALSE(DDS_WireProtocolQosPolicy_is_equalI(&policy, &base, DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(log.contains("ERROR: Trying to change immutable policy participant_id\n"));
}

TEST(WireProtocolTest, DefaultSaveWithoutBaseAndNothingButTheTagsAgainstItself)
{
    DDS_WireProtocolQosPolicy policy = defaultPolicy();
    EXPECT_EQ("<wire_protocol>\n"
              "    <participant_id>-1</participant_id>\n"
              "    <rtps_host_id>RTPS_AUTO_ID</rtps_host_id>\n"
              "    <rtps_app_id>RTPS_AUTO_ID</rtps_app_id>\n"
              "    <rtps_well_known_ports>\n"
              "        <port_base>7400</port_base>\n"
              "        <domain_id_gain>250</domain_id_gain>\n"
              "        <participant_id_gain>2</participant_id_gain>\n"
              "        <builtin_multicast_port_offset>0</builtin_multicast_port_offset>\n"
              "        <builtin_unicast_port_offset>10</builtin_unicast_port_offset>\n"
              "        <user_multicast_port_offset>1</user_multicast_port_offset>\n"
              "        <user_unicast_port_offset>11</user_unicast_port_offset>\n"
              "    </rtps_well_known_ports>\n"
              "    <rtps_reserved_port_mask>RTPS_RESERVED_PORT_BUILTIN_UNICAST | "
              "RTPS_RESERVED_PORT_BUILTIN_MULTICAST | RTPS_RESERVED_PORT_USER_UNICAST</rtps_reserved_port_mask>\n"
              "    <rtps_auto_id_kind>RTPS_AUTO_ID_FROM_UUID</rtps_auto_id_kind>\n"
              "    <compute_crc>false</compute_crc>\n"
              "    <check_crc>false</check_crc>\n"
              "</wire_protocol>\n",
              save(policy, nullptr));
    EXPECT_EQ("<wire_protocol>\n</wire_protocol>\n", save(policy, &policy));
}

TEST(WireProtocolTest, SaveAgainstABaseWritesTheChangedChildren)
{
    DDS_WireProtocolQosPolicy base = defaultPolicy();
    DDS_WireProtocolQosPolicy policy = base;
    policy.rtps_host_id = 42u;
    policy.rtps_instance_id = 7u;
    policy.rtps_reserved_port_mask = 5u;
    policy.rtps_well_known_ports.port_base = 9000;
    EXPECT_EQ("<wire_protocol>\n"
              "    <rtps_host_id>42</rtps_host_id>\n"
              "    <rtps_well_known_ports>\n"
              "        <port_base>9000</port_base>\n"
              "        <domain_id_gain>250</domain_id_gain>\n"
              "        <participant_id_gain>2</participant_id_gain>\n"
              "        <builtin_multicast_port_offset>0</builtin_multicast_port_offset>\n"
              "        <builtin_unicast_port_offset>10</builtin_unicast_port_offset>\n"
              "        <user_multicast_port_offset>1</user_multicast_port_offset>\n"
              "        <user_unicast_port_offset>11</user_unicast_port_offset>\n"
              "    </rtps_well_known_ports>\n"
              "    <rtps_reserved_port_mask>RTPS_RESERVED_PORT_BUILTIN_UNICAST | "
              "RTPS_RESERVED_PORT_USER_UNICAST</rtps_reserved_port_mask>\n"
              "</wire_protocol>\n",
              save(policy, &base));

    policy = base;
    policy.rtps_reserved_port_mask = 0u;
    policy.rtps_auto_id_kind = (DDS_RtpsAutoIdKind)7;
    EXPECT_EQ("<wire_protocol>\n"
              "    <rtps_reserved_port_mask></rtps_reserved_port_mask>\n"
              "</wire_protocol>\n",
              save(policy, &base));
}

TEST(WireProtocolTest, SaveWritesNothingOnceTheContextFailed)
{
    DDS_WireProtocolQosPolicy policy = defaultPolicy();
    QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    context.error = 1;
    DDS_WireProtocolPolicy_save(&policy, nullptr, &context);
    EXPECT_EQ(0u, context.count);
}

TEST(WireProtocolTest, CoreConversionCarriesIdsKindAndCrcWords)
{
    DDS_WireProtocolQosPolicy policy = defaultPolicy();
    policy.rtps_host_id = 1u;
    policy.rtps_app_id = 2u;
    policy.rtps_instance_id = 3u;
    policy.rtps_auto_id_kind = DDS_RTPS_AUTO_ID_FROM_MAC;
    policy.compute_crc = DDS_BOOLEAN_TRUE;
    policy.check_crc = (DDS_Boolean)2; /* not exactly true: no CRC check */
    PRESParticipantQos core = {};
    DDS_WireProtocolQosPolicy_to_presentation_qos_policy(&policy, &core);
    EXPECT_EQ(1u, core.rtpsHostId);
    EXPECT_EQ(2u, core.rtpsAppId);
    EXPECT_EQ(3u, core.rtpsInstanceId);
    EXPECT_EQ(1, core.rtpsAutoIdKind);
    EXPECT_EQ(1, core.computeCrc);
    EXPECT_EQ(0, core.checkCrc);

    core.checkCrc = 5;
    DDS_WireProtocolQosPolicy back = defaultPolicy();
    back.participant_id = 4;
    DDS_WireProtocolQosPolicy_from_presentation_qos_policy(&back, &core);
    EXPECT_EQ(4, back.participant_id);
    EXPECT_EQ(3u, back.rtps_instance_id);
    EXPECT_EQ(DDS_RTPS_AUTO_ID_FROM_MAC, back.rtps_auto_id_kind);
    EXPECT_TRUE(back.compute_crc);
    EXPECT_FALSE(back.check_crc);
}

} // namespace wire_protocol_test
