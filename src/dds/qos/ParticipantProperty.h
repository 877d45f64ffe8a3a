#ifndef QEL_DDS_QOS_PARTICIPANTPROPERTY_H
#define QEL_DDS_QOS_PARTICIPANTPROPERTY_H

#include "dds/qos/ParticipantCoreQos.h"
#include "dds/qos/ParticipantResourceProperty.h"

/*
 * The presentation participant's property as the participant QoS fills it:
 * the core participant QoS, then the sizes of the participant's pools and
 * tables and the data it accepts.
 */
struct PRESParticipantProperty {
    PRESParticipantQos qos;
    PRESParticipantResourceLimits resourceLimits;
};

#endif
