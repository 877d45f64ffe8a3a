#ifndef QEL_DDS_QOS_ENTITYQOSPRESENTATIONLOG_H
#define QEL_DDS_QOS_ENTITYQOSPRESENTATIONLOG_H

#include "dds/qos/ParticipantPolicyLog.h"

/* Records of the writer and reader QoS conversions into the core QoS. */
static const QELLogMessage DDS_LOG_UNICAST_LOCATORS_FAILURE = {0x20f0400u, "!determine unicast transport locators\n"};
static const QELLogMessage DDS_LOG_MULTICAST_LOCATORS_FAILURE = {0x20f0401u,
                                                                 "!determine multicast transport locators\n"};

#endif
