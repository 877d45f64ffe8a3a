#ifndef QEL_DDS_QOS_RTPSWELLKNOWNPORTS_H
#define QEL_DDS_QOS_RTPSWELLKNOWNPORTS_H

#include <stdint.h>

#include "dds/infrastructure/Types.h"

/*
 * The well-known port numbering of a participant's wire protocol. The
 * transport policies derive receive ports from it: user unicast
 * port_base + domain_id_gain × domain id + participant_id_gain × participant
 * index + user_unicast_port_offset, user multicast without the participant
 * term, and the builtin offsets for metatraffic.
 */
struct DDS_RtpsWellKnownPorts_t {
    DDS_Long port_base;
    DDS_Long domain_id_gain;
    DDS_Long participant_id_gain;
    DDS_Long builtin_multicast_port_offset;
    DDS_Long builtin_unicast_port_offset;
    DDS_Long user_multicast_port_offset;
    DDS_Long user_unicast_port_offset;
};

#define DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT \
    {                                     \
        7400, 250, 2, 0, 10, 1, 11        \
    }

/*
 * port_base + domain_id_gain x domain id + participantTerm + offset, summed in 64 bits; -1 outside 0..2^31-1, where
 * the 32-bit sum would wrap into a small, plausible port.
 */
inline DDS_Long DDS_RtpsWellKnownPorts_portI(const DDS_RtpsWellKnownPorts_t *ports, DDS_Long domainId,
                                             int64_t participantTerm, DDS_Long offset)
{
    const int64_t port =
        (int64_t)ports->port_base + (int64_t)ports->domain_id_gain * domainId + participantTerm + offset;
    return (port < 0 || port > INT32_MAX) ? -1 : (DDS_Long)port;
}

#endif
