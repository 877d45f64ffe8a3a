/* The participant's discovery and wire-protocol elements, and the reserved-port mask text. */

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/Discovery.h"
#include "dds/qos/PolicyEnumNames.h"
#include "dds/qos/WireProtocol.h"
#include "dds/xml/Helper.h"
#include "dds/xml_qos/MaskText.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/PolicyHandlers.h"
#include "xml/Helper.h"

static const char DDS_XML_QOS_IMPLIED_MULTICAST_ADDRESS[] = "builtin.udpv4://239.255.0.1";

static DDS_StringSeq *DDS_XMLQos_discoveryList(DDS_DiscoveryQosPolicy *policy, int32_t code)
{
    switch (code) {
    case DDS_XML_QOS_CODE_ENABLED_TRANSPORTS:
        return &policy->enabled_transports;
    case DDS_XML_QOS_CODE_INITIAL_PEERS:
        return &policy->initial_peers;
    case DDS_XML_QOS_CODE_MULTICAST_RECEIVE_ADDRESSES:
        return &policy->multicast_receive_addresses;
    default:
        return nullptr;
    }
}

/* Peers without multicast addresses of this element's own imply the builtin multicast group. */
static DDS_Boolean DDS_XMLQos_implyMulticastAddress(DDS_XMLQos *self, DDS_DiscoveryQosPolicy *policy,
                                                    QELXMLContext *context)
{
    self->initialPeersSet = 1;
    if (self->multicastReceiveAddressesSet) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!DDS_StringSeq_ensure_length(&policy->multicast_receive_addresses, 1, 1)) {
        DDS_XMLQos_reportInternalError("DDS_XMLQos_onEndDiscoveryElement", context,
                                       "failed to ensure multicast_receive_addresses sequence length");
        return DDS_BOOLEAN_FALSE;
    }
    char **slot = DDS_StringSeq_get_reference(&policy->multicast_receive_addresses, 0);
    if (DDS_String_replace(slot, DDS_XML_QOS_IMPLIED_MULTICAST_ADDRESS) == nullptr) {
        DDS_XMLQos_reportInternalError("DDS_XMLQos_onEndDiscoveryElement", context,
                                       "failed to allocate memory for multicast_receive_addresses");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

static void DDS_XMLQos_discoveryListEvent(DDS_XMLQos *self, DDS_DiscoveryQosPolicy *policy, int32_t code,
                                          DDS_Boolean isElement, const char *text, QELXMLContext *context)
{
    const char *method = "DDS_XMLQos_onEndDiscoveryElement";
    DDS_StringSeq *list = DDS_XMLQos_discoveryList(policy, code);
    if (list == nullptr) {
        DDS_XMLQos_reportLineError(method, context, "field does not exist in qos policy");
        return;
    }
    if (code == DDS_XML_QOS_CODE_INITIAL_PEERS && !self->initialPeersSet &&
        !DDS_XMLQos_implyMulticastAddress(self, policy, context)) {
        return;
    }
    /* The first value of a list element replaces the inherited or default list. */
    if (!self->appendMode) {
        if (!DDS_StringSeq_set_maximum(list, 0)) {
            DDS_XMLQos_reportInternalError(method, context, "failed to set sequence maximum");
            return;
        }
        if (!DDS_StringSeq_set_length(list, 0)) {
            DDS_XMLQos_reportInternalError(method, context, "failed to set sequence length");
            return;
        }
        self->appendMode = DDS_BOOLEAN_TRUE;
        if (code == DDS_XML_QOS_CODE_MULTICAST_RECEIVE_ADDRESSES) {
            self->multicastReceiveAddressesSet = 1;
        }
    }
    if (isElement) {
        DDS_Long length = DDS_StringSeq_get_length(list);
        if (!DDS_StringSeq_ensure_length(list, length + 1, length + 1)) {
            DDS_XMLQos_reportInternalError(method, context, "failed to ensure sequence length");
            return;
        }
        if (DDS_String_replace(DDS_StringSeq_get_reference(list, length), text) == nullptr) {
            DDS_XMLQos_reportInternalError(method, context, "failed to ensure sequence length");
        }
        return;
    }
    if (code == DDS_XML_QOS_CODE_INITIAL_PEERS && DDS_StringSeq_get_length(list) == 0 && text[0] != '\0' &&
        DDS_StringSeq_from_delimited_string(list, text, ',') != DDS_RETCODE_OK) {
        DDS_XMLQos_reportInternalError(method, context, "failed to parse initial peers");
    }
}

void DDS_XMLQos_onEndDiscoveryElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_DiscoveryQosPolicy *policy = (DDS_DiscoveryQosPolicy *)DDS_XMLQos_policyOf(self, DDS_DISCOVERY_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    static const struct {
        const char *name;
        int32_t code;
    } lists[] = {
        {"enabled_transports", DDS_XML_QOS_CODE_ENABLED_TRANSPORTS},
        {"initial_peers", DDS_XML_QOS_CODE_INITIAL_PEERS},
        {"multicast_receive_addresses", DDS_XML_QOS_CODE_MULTICAST_RECEIVE_ADDRESSES},
    };
    for (const auto &entry : lists) {
        if (DDS_XMLQos_tagIs(tag, entry.name)) {
            DDS_StringSeq *list = DDS_XMLQos_discoveryList(policy, entry.code);
            DDS_XMLQos_recordField(self, list, sizeof(*list), DDS_XML_QOS_COPY_STRING_SEQ);
            /* The ended element's code is still in the slot it held, one level down. */
            int32_t code = self->depth + 1 <= DDS_XML_QOS_MAX_DEPTH ? self->elementCodes[self->depth + 1] : 0;
            DDS_XMLQos_discoveryListEvent(self, policy, code, DDS_BOOLEAN_FALSE, text, context);
            return;
        }
    }
    if (DDS_XMLQos_tagIs(tag, "element")) {
        DDS_XMLQos_discoveryListEvent(self, policy, DDS_XMLQos_parentCode(self), DDS_BOOLEAN_TRUE, text, context);
    } else if (DDS_XMLQos_tagIs(tag, "metatraffic_transport_priority")) {
        DDS_XMLQos_setUnsignedLong(self, (DDS_UnsignedLong *)&policy->metatraffic_transport_priority, text,
                                   DDS_BOOLEAN_TRUE, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "accept_unknown_peers")) {
        DDS_XMLQos_setBoolean(self, &policy->accept_unknown_peers, text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "enable_endpoint_discovery")) {
        DDS_XMLQos_setBoolean(self, &policy->enable_endpoint_discovery, text, context, __func__);
    }
}

static const char *const DDS_XML_QOS_PORT_MASK_PREFIXES[] = {"", "RTPS_RESERVED_PORT_", "DDS_RTPS_RESERVED_PORT_"};

static const DDS_XMLMaskName DDS_XML_QOS_PORT_MASK_NAMES[] = {
    {"BUILTIN_UNICAST", 0x1u, DDS_BOOLEAN_FALSE}, {"BUILTIN_MULTICAST", 0x2u, DDS_BOOLEAN_FALSE},
    {"USER_UNICAST", 0x4u, DDS_BOOLEAN_FALSE},    {"USER_MULTICAST", 0x8u, DDS_BOOLEAN_FALSE},
    {"MASK_DEFAULT", 0x7u, DDS_BOOLEAN_FALSE},    {"MASK_ALL", 0xFFFFFFFFu, DDS_BOOLEAN_TRUE},
    {"MASK_NONE", 0u, DDS_BOOLEAN_FALSE},
};

/* A bad token leaves the mask as it was: the tokens before it are not applied. */
static const DDS_XMLQosMaskGrammar DDS_XML_QOS_PORT_MASK_GRAMMAR = {
    {DDS_XML_MASK_COUNTED(DDS_XML_QOS_PORT_MASK_NAMES), DDS_XML_MASK_COUNTED(DDS_XML_QOS_PORT_MASK_PREFIXES),
     DDS_BOOLEAN_TRUE /* emptyTextIsZero */, DDS_BOOLEAN_FALSE /* goOnAfterInvalid */, nullptr},
    "reserved kind mask too long",
    DDS_BOOLEAN_TRUE, /* tooLongLineForm */
    nullptr,          /* the invalid value names the element */
    nullptr,
};

void DDS_XMLQos_onEndRtpsReservedKindMaskElement(DDS_XMLQos *self, DDS_UnsignedLong *mask, const char *tag,
                                                 const char *text, QELXMLContext *context)
{
    (void)DDS_XMLQos_parseMaskText(self, &DDS_XML_QOS_PORT_MASK_GRAMMAR, mask, tag, text, context, __func__);
}

void DDS_XMLQos_onEndWireProtocolElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_WireProtocolQosPolicy *policy =
        (DDS_WireProtocolQosPolicy *)DDS_XMLQos_policyOf(self, DDS_WIREPROTOCOL_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    DDS_RtpsWellKnownPorts_t *ports = &policy->rtps_well_known_ports;
    struct Field {
        const char *name;
        void *field;
    };
    const Field numbers[] = {
        {"participant_id", &policy->participant_id},
        {"rtps_host_id", &policy->rtps_host_id},
        {"rtps_app_id", &policy->rtps_app_id},
        {"rtps_instance_id", &policy->rtps_instance_id},
        {"port_base", &ports->port_base},
        {"domain_id_gain", &ports->domain_id_gain},
        {"participant_id_gain", &ports->participant_id_gain},
        {"builtin_multicast_port_offset", &ports->builtin_multicast_port_offset},
        {"builtin_unicast_port_offset", &ports->builtin_unicast_port_offset},
        {"user_multicast_port_offset", &ports->user_multicast_port_offset},
        {"user_unicast_port_offset", &ports->user_unicast_port_offset},
    };
    for (const Field &entry : numbers) {
        if (DDS_XMLQos_tagIs(tag, entry.name)) {
            /* Unsigned grammar into 32-bit fields, some of them signed: "-1" is -1 there. */
            DDS_XMLQos_setUnsignedLong(self, (DDS_UnsignedLong *)entry.field, text, DDS_BOOLEAN_TRUE, context,
                                       __func__);
            return;
        }
    }
    if (DDS_XMLQos_tagIs(tag, "rtps_reserved_port_mask")) {
        DDS_XMLQos_onEndRtpsReservedKindMaskElement(self, &policy->rtps_reserved_port_mask, tag, text, context);
        DDS_XMLQos_recordField(self, &policy->rtps_reserved_port_mask, sizeof(policy->rtps_reserved_port_mask),
                               DDS_XML_QOS_COPY_FIELD);
    } else if (DDS_XMLQos_tagIs(tag, "rtps_auto_id_kind")) {
        DDS_XMLQos_setNamedEnum(self, &policy->rtps_auto_id_kind, DDS_QOS_ENUM_NAMES(DDS_RTPS_AUTO_ID_KIND_NAMES),
                                "rtps_auto_id_kind", text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "compute_crc")) {
        DDS_XMLQos_setBoolean(self, &policy->compute_crc, text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "check_crc")) {
        DDS_XMLQos_setBoolean(self, &policy->check_crc, text, context, __func__);
    }
}
