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
    X(DDS_PARTICIPANT_LOG_MULTICAST_LOCATORS_FAILURE, 0x20f1c03u, "!determine multicast transport locators\n")  \
    X(DDS_PARTICIPANT_LOG_UNICAST_LOCATORS_FAILURE, 0x20f1c04u, "!determine unicast transport locators\n")      \
    X(DDS_PARTICIPANT_LOG_TRYING_INDEX_dd, 0x20f1c05u, "Domain %d:Trying to reserve participant index=%d...\n")  \
    X(DDS_PARTICIPANT_LOG_USING_INDEX_dd, 0x20f1c06u, "Domain %d:USING PARTICIPANT INDEX=%d\n")                  \
    X(DDS_PARTICIPANT_LOG_UNUSABLE_SHMEM_s, 0x20f1c07u,                                                          \
      "Unusable shared memory transport. For a more in-depth explanation of the possible problem and solution, " \
      "please visit %s.\n")                                                                                     \
    X(DDS_PARTICIPANT_LOG_NO_VALID_LOCATORS, 0x20f1c08u,                                                         \
      "There are no valid locators for use by this participant. Please validate that a valid transport is "      \
      "available for use by the participant and check your DDS_TransportUnicastQosPolicy and "                  \
      "DDS_TransportMulticastQosPolicy settings. \n")                                                           \
    X(DDS_PARTICIPANT_LOG_AUTOMATIC_INDEX_FAILED_s, 0x20f1c09u,                                                  \
      "Automatic participant index failed to initialize. PLEASE VERIFY CONSISTENT TRANSPORT / DISCOVERY "        \
      "CONFIGURATION. %s\n")                                                                                    \
    X(DDS_PARTICIPANT_LOG_INVALID_PROPERTY_VALUE_s, 0x20f1c0au, "invalid value for property: %s\n")            \
    X(DDS_PARTICIPANT_LOG_ADD_DEFAULT_ROUTES, 0x20f1c0bu, "!add default routes\n")                             \
    X(DDS_PARTICIPANT_LOG_NETWORK_LISTENER_s, 0x20f1c0cu, "failed to register network listener: %s\n")         \
    X(DDS_PARTICIPANT_LOG_TOO_MANY_TRANSPORTS, 0x20f1c0du,                                                     \
      "More transport plugins specified than allowed. Only allowed number of plugins will be loaded.\n")        \
    X(DDS_PARTICIPANT_LOG_LIBRARY_LOADED_ss, 0x20f1c0eu, "loaded %s from library %s\n")                       \
    X(DDS_PARTICIPANT_LOG_WORKER_EA_s, 0x20f1c0fu, "worker %s !EA\n")                                        \
    X(DDS_PARTICIPANT_LOG_ALREADY_ENABLED, 0x20f1c10u, "ERROR: participant has already been enabled\n")       \
    X(DDS_PARTICIPANT_LOG_NO_DEFAULT_UNICAST_LOCATORS, 0x20f1c11u, "no default unicast locators\n")            \
    X(DDS_PARTICIPANT_LOG_NO_DISCOVERY_LOCATORS, 0x20f1c12u, "no locators for discovery\n")                    \
    X(DDS_PARTICIPANT_LOG_INVALID_MULTICAST_GROUP_s, 0x20f1c13u, "ignoring invalid multicast group address: %s\n") \
    X(DDS_PARTICIPANT_LOG_NO_TRANSPORT_INFO, 0x20f1c14u,                                                       \
      "Will not get transport information because Domain Participant's resource limit "                       \
      "transport_info_list_max_length == 0\n")                                                               \
    X(DDS_PARTICIPANT_LOG_TRANSPORT_INFO_FAILURE, 0x20f1c15u, "Cannot get all transport information.\n")      \
    X(DDS_PARTICIPANT_ACTIVITY_CREATE_s, 0x20f1c40u, "CREATE %s")                                       \
    X(DDS_PARTICIPANT_ACTIVITY_DELETE_s, 0x20f1c41u, "DELETE %s")                                       \
    X(DDS_PARTICIPANT_ACTIVITY_GET_DEFAULT_QOS_s, 0x20f1c42u, "GET_DEFAULT_QOS %s")                     \
    X(DDS_PARTICIPANT_ACTIVITY_SET_DEFAULT_QOS_s, 0x20f1c43u, "SET_DEFAULT_QOS %s")                     \
    X(DDS_PARTICIPANT_ACTIVITY_LOOKUP_FLOW_CONTROLLER_s, 0x20f1c44u, "LOOKUP FlowController(%s)")

DDS_PARTICIPANT_LOG_LIST(QEL_LOG_MESSAGE_DECLARE)

#endif
