#include <gtest/gtest.h>

#include <string>

#include "log/LogCapture.h"
#include "transport/TransportLog.h"
#include "transport/Udp.h"

namespace {

struct RuleCase {
    const char *name;
    void (*change)(HUVA_Transport_UDP_Property_t *);
    bool v6;
    const char *message; /* null: the property passes */
};

const RuleCase kRuleCases[] = {
    {"defaults v4", [](HUVA_Transport_UDP_Property_t *) {}, false, nullptr},
    {"defaults v6", [](HUVA_Transport_UDP_Property_t *) {}, true, nullptr},
    {"send buffer 8192", [](HUVA_Transport_UDP_Property_t *p) { p->send_socket_buffer_size = 8192; }, false,
     "send_socket_buffer_size too small"},
    {"send buffer -1", [](HUVA_Transport_UDP_Property_t *p) { p->send_socket_buffer_size = -1; }, false, nullptr},
    {"recv buffer", [](HUVA_Transport_UDP_Property_t *p) { p->recv_socket_buffer_size = 100; }, false,
     "recv_socket_buffer_size too small"},
    {"neither cast",
     [](HUVA_Transport_UDP_Property_t *p) {
         p->unicast_enabled = 0;
         p->multicast_enabled = 0;
     },
     false, "Neither unicast or multicast enabled for plugin"},
    {"unicast 2", [](HUVA_Transport_UDP_Property_t *p) { p->unicast_enabled = 2; }, false,
     "unicast_enabled should be a boolean"},
    {"v4mapped on v4", [](HUVA_Transport_UDP_Property_t *p) { p->enable_v4mapped = 1; }, false,
     "enable_v4mapped property applies only to UDPv6"},
    {"v4mapped on v6", [](HUVA_Transport_UDP_Property_t *p) { p->enable_v4mapped = 1; }, true, nullptr},
    {"ignore loopback 2", [](HUVA_Transport_UDP_Property_t *p) { p->ignore_loopback_interface = 2; }, false,
     "ignore_loopback_interface allowed values are -1, 0 or 1"},
    {"send blocking 3", [](HUVA_Transport_UDP_Property_t *p) { p->send_blocking = 3; }, false, "send_blocking invalid"},
    {"priority mapping",
     [](HUVA_Transport_UDP_Property_t *p) {
         p->transport_priority_mapping_low = 10;
         p->transport_priority_mapping_high = 9;
     },
     false, "invalid transport_priority_mapping_low > transport_priority_mapping_high"},
    {"poll period 0", [](HUVA_Transport_UDP_Property_t *p) { p->interface_poll_period = 0; }, false,
     "interface_poll_period (milliseconds) should be a positive value"},
    {"overhead", [](HUVA_Transport_UDP_Property_t *p) { p->protocol_overhead_max = 70000; }, false,
     "protocol_overhead_max too large or negative"},
    {"bit count", [](HUVA_Transport_UDP_Property_t *p) { p->parent.address_bit_count = 128; }, false,
     "address_bit_count is incorrect"},
    {"class id", [](HUVA_Transport_UDP_Property_t *p) { p->parent.classid = 3; }, false, "classid is incorrect"},
};

TEST(UdpPropertyTest, EveryRuleIsCheckedAndReported)
{
    LogCapture capture;
    QELLogModuleMasks saved = HUVA_Transport_Log_g_masks;
    HUVA_Transport_Log_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_WARNING);
    for (const RuleCase &c : kRuleCases) {
        SCOPED_TRACE(c.name);
        LogCapture::clear();
        HUVA_Transport_UDP_Property_t p;
        if (c.v6) {
            HUVA_Transport_UDPv6_Property_getDefault(&p);
        } else {
            HUVA_Transport_UDPv4_Property_getDefault(&p);
        }
        c.change(&p);
        EXPECT_EQ(c.message == nullptr, HUVA_Transport_UDP_Property_verify(&p) != 0);
        if (c.message != nullptr) {
            EXPECT_NE(std::string::npos, LogCapture::joined().find(c.message));
        }
    }
    HUVA_Transport_Log_g_masks = saved;
}

TEST(UdpPropertyTest, DefaultsOfBothFamilies)
{
    HUVA_Transport_UDP_Property_t v4;
    HUVA_Transport_UDP_Property_t v6;
    HUVA_Transport_UDPv4_Property_getDefault(&v4);
    HUVA_Transport_UDPv6_Property_getDefault(&v6);
    EXPECT_EQ(1, v4.parent.classid);
    EXPECT_EQ(32, v4.parent.address_bit_count);
    EXPECT_EQ(65507, v4.parent.message_size_max);
    EXPECT_EQ(16, v4.parent.gather_send_buffer_count_max);
    EXPECT_EQ(28, v4.protocol_overhead_max);
    EXPECT_EQ(1, v4.use_checksum);
    EXPECT_EQ(2, v6.parent.classid);
    EXPECT_EQ(128, v6.parent.address_bit_count);
    EXPECT_EQ(65487, v6.parent.message_size_max);
    EXPECT_EQ(48, v6.protocol_overhead_max);
    EXPECT_EQ(0, v6.use_checksum);
}

TEST(UdpPropertyTest, PriorityMappingScalesIntoTheRange)
{
    HUVA_Transport_UDP_Property_t p;
    HUVA_Transport_UDPv4_Property_getDefault(&p);
    p.transport_priority_mask = 0xFF;
    EXPECT_EQ(0, HUVA_Transport_UDP_mapTransportPriority(&p, 0));
    EXPECT_EQ(255, HUVA_Transport_UDP_mapTransportPriority(&p, 0xFF));
    p.transport_priority_mask = 0xFFFFFFFFu;
    EXPECT_EQ(255, HUVA_Transport_UDP_mapTransportPriority(&p, -1));
    EXPECT_EQ(127, HUVA_Transport_UDP_mapTransportPriority(&p, 0x7FFFFFFF));
}

TEST(UdpPropertyTest, PriorityMappingOverTheWidestVerifiedRangeStaysInIt)
{
    HUVA_Transport_UDP_Property_t p;
    HUVA_Transport_UDPv4_Property_getDefault(&p);
    p.transport_priority_mask = 0xFF;
    p.transport_priority_mapping_low = INT32_MIN;
    p.transport_priority_mapping_high = INT32_MAX;
    {
        LogCapture capture;
        ASSERT_TRUE(HUVA_Transport_UDP_Property_verify(&p));
    }
    EXPECT_EQ(INT32_MIN, HUVA_Transport_UDP_mapTransportPriority(&p, 0));
    EXPECT_EQ(INT32_MAX, HUVA_Transport_UDP_mapTransportPriority(&p, 0xFF));
    /* 255 steps of (2^32 - 1) / 255 = 16843009 each; 127 of them from the bottom. */
    EXPECT_EQ(INT32_MIN + 127 * 16843009, HUVA_Transport_UDP_mapTransportPriority(&p, 0x7F));
}

} // namespace
