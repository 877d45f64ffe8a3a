#ifndef QEL_DDS_DOMAIN_PARTICIPANTLOGI_H
#define QEL_DDS_DOMAIN_PARTICIPANTLOGI_H

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/CommonMessages.h"
#include "log/Log.h"

/*
 * Log records of the participant and its parts: X(NAME, code, format). Records
 * whose text the shared registers already hold (log/CommonMessages.h,
 * dds/infrastructure/DDSLogMessages.h) are used from there; the others take
 * the next free code of 0x20f1c00..0x20f1c3f; the activity records of its
 * operations 0x20f1c40..0x20f1cff. A test keeps the codes unique.
 */
#define DDS_PARTICIPANT_LOG_LIST(X)                                                                  \
    X(DDS_PARTICIPANT_LOG_INSTALL_TRANSPORT_s, 0x20f1c00u, "!install transport plugin aliases = %s\n") \
    X(DDS_PARTICIPANT_LOG_INCONSISTENT_QOS, 0x20f1c01u, "ERROR: Inconsistent QoS\n")                   \
    X(DDS_PARTICIPANT_LOG_CONCATENATE_FLOW_CONTROLLER, 0x20f1c02u, "!concatenate flow controller property\n") \
    X(DDS_PARTICIPANT_ACTIVITY_CREATE_s, 0x20f1c40u, "CREATE %s")                                       \
    X(DDS_PARTICIPANT_ACTIVITY_DELETE_s, 0x20f1c41u, "DELETE %s")                                       \
    X(DDS_PARTICIPANT_ACTIVITY_GET_DEFAULT_QOS_s, 0x20f1c42u, "GET_DEFAULT_QOS %s")                     \
    X(DDS_PARTICIPANT_ACTIVITY_SET_DEFAULT_QOS_s, 0x20f1c43u, "SET_DEFAULT_QOS %s")                     \
    X(DDS_PARTICIPANT_ACTIVITY_LOOKUP_FLOW_CONTROLLER_s, 0x20f1c44u, "LOOKUP FlowController(%s)")

DDS_PARTICIPANT_LOG_LIST(QEL_LOG_MESSAGE_DECLARE)

#endif
