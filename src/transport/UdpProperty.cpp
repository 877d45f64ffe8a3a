#include <string.h>

#include "transport/TransportLog.h"
#include "transport/Udp.h"

QEL_LOG_SITE(HUVA_Transport_Log_g_masks, HUVA_TRANSPORT_SUBMODULE_MASK_UDP);

/* The UDP property: the family defaults and the rules a plug-in is created under. */

static void HUVA_Transport_UDP_Property_setCommonDefaults(HUVA_Transport_UDP_Property_t *p)
{
    memset(p, 0, sizeof(*p));
    p->parent.gather_send_buffer_count_max = 16;
    p->send_socket_buffer_size = 131072;
    p->recv_socket_buffer_size = 131072;
    p->unicast_enabled = 1;
    p->multicast_enabled = 1;
    p->multicast_ttl = 1;
    p->multicast_loopback_disabled = 0;
    p->ignore_loopback_interface = -1;
    p->ignore_nonup_interfaces = 1;
    p->ignore_nonrunning_interfaces = 1;
    p->no_zero_copy = 0;
    p->send_blocking = HUVA_TRANSPORT_UDP_SEND_BLOCKING_ALWAYS;
    p->enable_v4mapped = 0;
    p->transport_priority_mask = 0;
    p->transport_priority_mapping_low = 0;
    p->transport_priority_mapping_high = 255;
    p->send_ping = 1;
    p->force_interface_poll_detection = 0;
    p->interface_poll_period = 500;
    p->reuse_multicast_receive_resource = 1;
    p->disable_interface_tracking = 0;
    p->public_address = nullptr;
}

void HUVA_Transport_UDPv4_Property_getDefault(HUVA_Transport_UDP_Property_t *p)
{
    HUVA_Transport_UDP_Property_setCommonDefaults(p);
    p->parent.classid = HUVA_TRANSPORT_CLASSID_UDPv4;
    p->parent.address_bit_count = 32;
    p->parent.message_size_max = 65507;
    p->use_checksum = 1;
    p->protocol_overhead_max = 28;
}

void HUVA_Transport_UDPv6_Property_getDefault(HUVA_Transport_UDP_Property_t *p)
{
    HUVA_Transport_UDP_Property_setCommonDefaults(p);
    p->parent.classid = HUVA_TRANSPORT_CLASSID_UDPv6;
    p->parent.address_bit_count = 128;
    p->parent.message_size_max = 65487;
    p->use_checksum = 0;
    p->protocol_overhead_max = 48;
}

/* One boolean field and the message that reports it. */
struct HUVA_Transport_UDP_BooleanRule {
    size_t offset;
    const char *message;
};

#define HUVA_TRANSPORT_UDP_BOOLEAN_RULE(FIELD) \
    {offsetof(HUVA_Transport_UDP_Property_t, FIELD), #FIELD " should be a boolean\n"}

static const HUVA_Transport_UDP_BooleanRule HUVA_Transport_UDP_g_booleanRules[] = {
    HUVA_TRANSPORT_UDP_BOOLEAN_RULE(unicast_enabled),
    HUVA_TRANSPORT_UDP_BOOLEAN_RULE(multicast_enabled),
    HUVA_TRANSPORT_UDP_BOOLEAN_RULE(multicast_loopback_disabled),
    HUVA_TRANSPORT_UDP_BOOLEAN_RULE(ignore_nonup_interfaces),
    HUVA_TRANSPORT_UDP_BOOLEAN_RULE(ignore_nonrunning_interfaces),
    HUVA_TRANSPORT_UDP_BOOLEAN_RULE(no_zero_copy),
    HUVA_TRANSPORT_UDP_BOOLEAN_RULE(send_ping),
    HUVA_TRANSPORT_UDP_BOOLEAN_RULE(force_interface_poll_detection),
    HUVA_TRANSPORT_UDP_BOOLEAN_RULE(reuse_multicast_receive_resource),
    HUVA_TRANSPORT_UDP_BOOLEAN_RULE(disable_interface_tracking),
};

static const QELLogMessage HUVA_TRANSPORT_LOG_RULE = {0x2081030u, "%s"};

#define HUVA_TRANSPORT_UDP_REPORT(TEXT)                                \
    do {                                                               \
        QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_RULE, (TEXT)); \
        ok = QEL_FALSE;                                                \
    } while (0)

QELBool HUVA_Transport_UDP_Property_verify(const HUVA_Transport_UDP_Property_t *p)
{
    QELBool ok = HUVA_Transport_Property_verify(&p->parent);
    int32_t classid = p->parent.classid;
    if (classid != HUVA_TRANSPORT_CLASSID_UDPv4 && classid != HUVA_TRANSPORT_CLASSID_UDPv6 &&
        classid != HUVA_TRANSPORT_CLASSID_UDPv6_510) {
        HUVA_TRANSPORT_UDP_REPORT("classid is incorrect\n");
    }
    if (p->parent.address_bit_count != (classid == HUVA_TRANSPORT_CLASSID_UDPv4 ? 32 : 128)) {
        HUVA_TRANSPORT_UDP_REPORT("address_bit_count is incorrect\n");
    }
    if (p->send_socket_buffer_size != -1 && p->send_socket_buffer_size < p->parent.message_size_max) {
        HUVA_TRANSPORT_UDP_REPORT("send_socket_buffer_size too small\n");
    }
    if (p->recv_socket_buffer_size != -1 && p->recv_socket_buffer_size < p->parent.message_size_max) {
        HUVA_TRANSPORT_UDP_REPORT("recv_socket_buffer_size too small\n");
    }
    for (const HUVA_Transport_UDP_BooleanRule &rule : HUVA_Transport_UDP_g_booleanRules) {
        int32_t value;
        memcpy(&value, (const char *)p + rule.offset, sizeof(value));
        if (value != 0 && value != 1) HUVA_TRANSPORT_UDP_REPORT(rule.message);
    }
    if (p->unicast_enabled == 0 && p->multicast_enabled == 0) {
        HUVA_TRANSPORT_UDP_REPORT("Neither unicast or multicast enabled for plugin\n");
    }
    if (p->multicast_ttl < 0 || (classid == HUVA_TRANSPORT_CLASSID_UDPv4 && p->multicast_ttl > 256)) {
        HUVA_TRANSPORT_UDP_REPORT("invalid multicast_ttl\n");
    }
    if (p->ignore_loopback_interface < -1 || p->ignore_loopback_interface > 1) {
        HUVA_TRANSPORT_UDP_REPORT("ignore_loopback_interface allowed values are -1, 0 or 1 \n");
    }
    if (p->send_blocking < 0 || p->send_blocking > 2) {
        HUVA_TRANSPORT_UDP_REPORT("send_blocking invalid\n");
    }
    if (p->enable_v4mapped != 0 && classid == HUVA_TRANSPORT_CLASSID_UDPv4) {
        HUVA_TRANSPORT_UDP_REPORT("enable_v4mapped property applies only to UDPv6\n");
    }
    if (p->transport_priority_mapping_low > p->transport_priority_mapping_high) {
        HUVA_TRANSPORT_UDP_REPORT("invalid transport_priority_mapping_low > transport_priority_mapping_high\n");
    }
    if (p->interface_poll_period == 0) {
        HUVA_TRANSPORT_UDP_REPORT("interface_poll_period (milliseconds) should be a positive value\n");
    }
    if (p->protocol_overhead_max < 0 || p->protocol_overhead_max > 65535) {
        HUVA_TRANSPORT_UDP_REPORT("protocol_overhead_max too large or negative\n");
    }
    return ok;
}

int32_t HUVA_Transport_UDP_mapTransportPriority(const HUVA_Transport_UDP_Property_t *property, int32_t priority)
{
    uint32_t value = (uint32_t)priority & property->transport_priority_mask;
    uint32_t span = property->transport_priority_mask;
    while (span > 0xFFFFu) {
        value /= 16;
        span >>= 4;
    }
    if (span == 0) return property->transport_priority_mapping_low;
    int32_t low = property->transport_priority_mapping_low;
    int32_t high = property->transport_priority_mapping_high;
    /* The widest range the rules allow spans more than an int32_t: it is scaled in 64 bits, the result lies in it. */
    return (int32_t)(low + ((int64_t)high - low) * (int64_t)value / (int64_t)span);
}
