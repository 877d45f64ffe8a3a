#ifndef QEL_DDS_QOS_WIREPROTOCOL_H
#define QEL_DDS_QOS_WIREPROTOCOL_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/ParticipantCoreQos.h"
#include "dds/qos/RtpsWellKnownPorts.h"
#include "dds/qos/SaveContext.h"

/*
 * How a participant is identified and addressed on the wire: its index, the
 * three words of its GUID prefix, the port numbering, the ports it
 * reserves and the message CRC.
 */

#define DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST 0x1u
#define DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST 0x2u
#define DDS_RTPS_RESERVED_PORT_USER_UNICAST 0x4u
#define DDS_RTPS_RESERVED_PORT_USER_MULTICAST 0x8u
#define DDS_RTPS_RESERVED_PORT_MASK_DEFAULT 0x7u
#define DDS_RTPS_RESERVED_PORT_MASK_NONE 0x0u
#define DDS_RTPS_RESERVED_PORT_MASK_ALL 0xFFFFFFFFu

enum DDS_RtpsAutoIdKind : DDS_Long {
    DDS_RTPS_AUTO_ID_FROM_IP = 0,
    DDS_RTPS_AUTO_ID_FROM_MAC = 1,
    DDS_RTPS_AUTO_ID_FROM_UUID = 2
};

struct DDS_WireProtocolQosPolicy {
    DDS_Long participant_id; /* -1: chosen by the participant */
    DDS_UnsignedLong rtps_host_id;
    DDS_UnsignedLong rtps_app_id;
    DDS_UnsignedLong rtps_instance_id;
    DDS_RtpsWellKnownPorts_t rtps_well_known_ports;
    DDS_UnsignedLong rtps_reserved_port_mask;
    DDS_RtpsAutoIdKind rtps_auto_id_kind;
    DDS_Boolean compute_crc;
    DDS_Boolean check_crc;
};

/* The GUID-prefix words are chosen automatically when 0 (DDS_RTPS_AUTO_ID). */
#define DDS_WIRE_PROTOCOL_QOS_POLICY_DEFAULT                                                          \
    {-1, 0u, 0u, 0u, DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT, DDS_RTPS_RESERVED_PORT_MASK_DEFAULT,         \
     DDS_RTPS_AUTO_ID_FROM_UUID, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE}

void DDS_WireProtocolQosPolicy_get_default(DDS_WireProtocolQosPolicy *self);
DDS_Boolean DDS_WireProtocolQosPolicy_is_consistentI(const DDS_WireProtocolQosPolicy *self);
/* A different participant_id is reported (with report set) as a change of an immutable policy. */
DDS_Boolean DDS_WireProtocolQosPolicy_is_equalI(const DDS_WireProtocolQosPolicy *left,
                                                const DDS_WireProtocolQosPolicy *right, DDS_Boolean report);
/* The reserved-port mask does not take part. */
DDS_Boolean DDS_WireProtocolQosPolicy_equals(const DDS_WireProtocolQosPolicy *left,
                                             const DDS_WireProtocolQosPolicy *right);
void DDS_WireProtocolQosPolicy_to_presentation_qos_policy(const DDS_WireProtocolQosPolicy *self,
                                                          PRESParticipantQos *core);
void DDS_WireProtocolQosPolicy_from_presentation_qos_policy(DDS_WireProtocolQosPolicy *self,
                                                            const PRESParticipantQos *core);
void DDS_WireProtocolPolicy_save(const DDS_WireProtocolQosPolicy *self, const DDS_WireProtocolQosPolicy *base,
                                 QELXMLSaveContext *context);
/* Writes <rtps_well_known_ports> with its seven fields. */
void DDS_RtpsWellKnownPorts_t_save(const DDS_RtpsWellKnownPorts_t *self, QELXMLSaveContext *context);

#endif
