/* Wire protocol: participant index, GUID prefix words, port numbering, reserved ports and CRC. */
#include <stdlib.h>

#include "dds/qos/PolicyEnumNames.h"
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/PolicyLog.h"
#include "dds/qos/WireProtocol.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

const DDS_QosEnumName DDS_RTPS_AUTO_ID_KIND_NAMES[] = {
    {DDS_RTPS_AUTO_ID_FROM_IP, "RTPS_AUTO_ID_FROM_IP"},
    {DDS_RTPS_AUTO_ID_FROM_MAC, "RTPS_AUTO_ID_FROM_MAC"},
    {DDS_RTPS_AUTO_ID_FROM_UUID, "RTPS_AUTO_ID_FROM_UUID"},
};

namespace {

const DDS_QosField WELL_KNOWN_PORT_FIELDS[] = {
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_RtpsWellKnownPorts_t, port_base, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_RtpsWellKnownPorts_t, domain_id_gain, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_RtpsWellKnownPorts_t, participant_id_gain, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_RtpsWellKnownPorts_t, builtin_multicast_port_offset, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_RtpsWellKnownPorts_t, builtin_unicast_port_offset, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_RtpsWellKnownPorts_t, user_multicast_port_offset, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_RtpsWellKnownPorts_t, user_unicast_port_offset, 0u),
};

struct ReservedPortName {
    DDS_UnsignedLong bit;
    const char *name;
};

const ReservedPortName RESERVED_PORT_NAMES[] = {
    {DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST, "RTPS_RESERVED_PORT_BUILTIN_UNICAST"},
    {DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST, "RTPS_RESERVED_PORT_BUILTIN_MULTICAST"},
    {DDS_RTPS_RESERVED_PORT_USER_UNICAST, "RTPS_RESERVED_PORT_USER_UNICAST"},
    {DDS_RTPS_RESERVED_PORT_USER_MULTICAST, "RTPS_RESERVED_PORT_USER_MULTICAST"},
};

const char CONSISTENCY_METHOD[] = "DDS_WireProtocolQosPolicy_is_consistentI";

bool failRule(const char *text)
{
    DDS_QosPolicy_logInconsistentI(CONSISTENCY_METHOD, text);
    return false;
}

/* The four offsets must be pairwise distinct. */
bool offsetsUnique(const DDS_RtpsWellKnownPorts_t *ports)
{
    const DDS_Long offsets[] = {ports->builtin_multicast_port_offset, ports->builtin_unicast_port_offset,
                                ports->user_multicast_port_offset, ports->user_unicast_port_offset};
    for (size_t i = 0; i < DDS_QOS_COUNT_OF(offsets); i++) {
        for (size_t j = i + 1; j < DDS_QOS_COUNT_OF(offsets); j++) {
            if (offsets[i] == offsets[j]) {
                return false;
            }
        }
    }
    return true;
}

/* Distance of two offsets, computed wide so that extreme values cannot overflow. */
int64_t distance(DDS_Long a, DDS_Long b)
{
    return llabs((int64_t)a - (int64_t)b);
}

bool portsEqual(const DDS_RtpsWellKnownPorts_t *left, const DDS_RtpsWellKnownPorts_t *right)
{
    return DDS_QosFields_firstDifferenceI(left, right, WELL_KNOWN_PORT_FIELDS,
                                          DDS_QOS_COUNT_OF(WELL_KNOWN_PORT_FIELDS)) < 0;
}

void saveAutoId(const char *name, DDS_UnsignedLong value, QELXMLSaveContext *context)
{
    if (value == 0u) {
        DDS_XMLHelper_save_string(name, "RTPS_AUTO_ID", context);
    } else {
        DDS_XMLHelper_save_unsigned_int(name, value, context);
    }
}

void saveReservedPortMask(DDS_UnsignedLong mask, QELXMLSaveContext *context)
{
    QELXMLSaveContext_indent(context);
    DDS_XMLHelper_save_printf(context, "<%s>", "rtps_reserved_port_mask");
    const char *separator = "";
    for (const ReservedPortName &row : RESERVED_PORT_NAMES) {
        if (mask & row.bit) {
            DDS_XMLHelper_save_printf(context, "%s%s", separator, row.name);
            separator = " | ";
        }
    }
    DDS_XMLHelper_save_printf(context, "</%s>\n", "rtps_reserved_port_mask");
}

} // namespace

void DDS_WireProtocolQosPolicy_get_default(DDS_WireProtocolQosPolicy *self)
{
    static const DDS_WireProtocolQosPolicy DEFAULT = DDS_WIRE_PROTOCOL_QOS_POLICY_DEFAULT;
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = DEFAULT;
}

DDS_Boolean DDS_WireProtocolQosPolicy_is_consistentI(const DDS_WireProtocolQosPolicy *self)
{
    const DDS_RtpsWellKnownPorts_t *ports = &self->rtps_well_known_ports;
    if (ports->port_base <= 0) {
        return failRule("port_base > 0");
    }
    if (ports->domain_id_gain <= 0 || ports->participant_id_gain <= 0) {
        return failRule("X_id_gain > 0");
    }
    if (ports->domain_id_gain > ports->participant_id_gain &&
        self->participant_id >= ports->domain_id_gain / ports->participant_id_gain) {
        return failRule("participant_index < (domain_id_gain / participant_id_gain)");
    }
    if (ports->builtin_multicast_port_offset < 0 || ports->builtin_unicast_port_offset < 0 ||
        ports->user_multicast_port_offset < 0 || ports->user_unicast_port_offset < 0) {
        return failRule("X_port_offset >= 0");
    }
    if (!offsetsUnique(ports)) {
        return failRule("X_port_offset unique");
    }
    if (distance(ports->builtin_multicast_port_offset, ports->user_multicast_port_offset) >= ports->domain_id_gain) {
        return failRule("domain_id_gain > abs(builtin_multicast_port_offset - user_multicast_port_offset)");
    }
    const int64_t unicastDistance = distance(ports->builtin_unicast_port_offset, ports->user_unicast_port_offset);
    if (unicastDistance >= ports->domain_id_gain) {
        return failRule("domain_id_gain > abs(builtin_unicast_port_offset - user_unicast_port_offset)");
    }
    if (unicastDistance >= ports->participant_id_gain) {
        return failRule("participant_id_gain > abs(builtin_unicast_port_offset - user_unicast_port_offset)");
    }
    if (self->rtps_auto_id_kind != DDS_RTPS_AUTO_ID_FROM_IP && self->rtps_auto_id_kind != DDS_RTPS_AUTO_ID_FROM_MAC &&
        self->rtps_auto_id_kind != DDS_RTPS_AUTO_ID_FROM_UUID) {
        return failRule("rtps_auto_id_kind should be DDS_RTPS_AUTO_ID_FROM_IP, DDS_RTPS_AUTO_ID_FROM_MAC or "
                        "DDS_RTPS_AUTO_ID_FROM_UUID");
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_WireProtocolQosPolicy_is_equalI(const DDS_WireProtocolQosPolicy *left,
                                                const DDS_WireProtocolQosPolicy *right, DDS_Boolean report)
{
    if (left->participant_id != right->participant_id) {
        if (report) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_IMMUTABLE_POLICY_s, "participant_id");
        }
        return DDS_BOOLEAN_FALSE;
    }
    return (portsEqual(&left->rtps_well_known_ports, &right->rtps_well_known_ports) &&
            left->rtps_host_id == right->rtps_host_id && left->rtps_app_id == right->rtps_app_id &&
            left->rtps_instance_id == right->rtps_instance_id &&
            left->rtps_auto_id_kind == right->rtps_auto_id_kind && left->compute_crc == right->compute_crc &&
            left->check_crc == right->check_crc)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_WireProtocolQosPolicy_equals(const DDS_WireProtocolQosPolicy *left,
                                             const DDS_WireProtocolQosPolicy *right)
{
    return DDS_WireProtocolQosPolicy_is_equalI(left, right, DDS_BOOLEAN_FALSE);
}

void DDS_WireProtocolQosPolicy_to_presentation_qos_policy(const DDS_WireProtocolQosPolicy *self,
                                                          PRESParticipantQos *core)
{
    core->rtpsHostId = self->rtps_host_id;
    core->rtpsAppId = self->rtps_app_id;
    core->rtpsInstanceId = self->rtps_instance_id;
    core->rtpsAutoIdKind = self->rtps_auto_id_kind;
    core->computeCrc = self->compute_crc == DDS_BOOLEAN_TRUE ? 1 : 0;
    core->checkCrc = self->check_crc == DDS_BOOLEAN_TRUE ? 1 : 0;
}

void DDS_WireProtocolQosPolicy_from_presentation_qos_policy(DDS_WireProtocolQosPolicy *self,
                                                            const PRESParticipantQos *core)
{
    self->rtps_host_id = core->rtpsHostId;
    self->rtps_app_id = core->rtpsAppId;
    self->rtps_instance_id = core->rtpsInstanceId;
    self->rtps_auto_id_kind = (DDS_RtpsAutoIdKind)core->rtpsAutoIdKind;
    self->compute_crc = core->computeCrc == 1 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->check_crc = core->checkCrc == 1 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_RtpsWellKnownPorts_t_save(const DDS_RtpsWellKnownPorts_t *self, QELXMLSaveContext *context)
{
    DDS_QosPolicy_saveElementI("rtps_well_known_ports", self, nullptr, WELL_KNOWN_PORT_FIELDS,
                               DDS_QOS_COUNT_OF(WELL_KNOWN_PORT_FIELDS), context);
}

void DDS_WireProtocolPolicy_save(const DDS_WireProtocolQosPolicy *self, const DDS_WireProtocolQosPolicy *base,
                                 QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    DDS_XMLHelper_save_tag("wire_protocol", DDS_XML_TAG_OPEN_ELEMENT, context);
    if (base == nullptr || self->participant_id != base->participant_id) {
        DDS_XMLHelper_save_int("participant_id", self->participant_id, context);
    }
    if (base == nullptr || self->rtps_host_id != base->rtps_host_id) {
        saveAutoId("rtps_host_id", self->rtps_host_id, context);
    }
    if (base == nullptr || self->rtps_app_id != base->rtps_app_id) {
        saveAutoId("rtps_app_id", self->rtps_app_id, context);
    }
    if (base == nullptr || !portsEqual(&self->rtps_well_known_ports, &base->rtps_well_known_ports)) {
        DDS_RtpsWellKnownPorts_t_save(&self->rtps_well_known_ports, context);
    }
    if (base == nullptr || self->rtps_reserved_port_mask != base->rtps_reserved_port_mask) {
        saveReservedPortMask(self->rtps_reserved_port_mask, context);
    }
    if (base == nullptr || self->rtps_auto_id_kind != base->rtps_auto_id_kind) {
        const char *name =
            DDS_QosEnumName_lookup(DDS_QOS_ENUM_NAMES(DDS_RTPS_AUTO_ID_KIND_NAMES), self->rtps_auto_id_kind);
        if (name != nullptr) {
            DDS_XMLHelper_save_string("rtps_auto_id_kind", name, context);
        }
    }
    if (base == nullptr || self->compute_crc != base->compute_crc) {
        DDS_XMLHelper_save_boolean("compute_crc", self->compute_crc, context);
    }
    if (base == nullptr || self->check_crc != base->check_crc) {
        DDS_XMLHelper_save_boolean("check_crc", self->check_crc, context);
    }
    DDS_XMLHelper_save_tag("wire_protocol", DDS_XML_TAG_CLOSE_ELEMENT, context);
}
