#ifndef QEL_DDS_QOS_RTPSWELLKNOWNPORTS_H
#define QEL_DDS_QOS_RTPSWELLKNOWNPORTS_H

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

#define DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT {7400, 250, 2, 0, 10, 1, 11}

#endif
