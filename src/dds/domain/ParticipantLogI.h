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
#define DDS_PARTICIPANT_LOG_LIST(X)                                                                                    \
    X(DDS_PARTICIPANT_LOG_INSTALL_TRANSPORT_s, 0x20f1c00u, "!install transport plugin aliases = %s\n")                 \
    X(DDS_PARTICIPANT_LOG_INCONSISTENT_QOS, 0x20f1c01u, "ERROR: Inconsistent QoS\n")                                   \
    X(DDS_PARTICIPANT_LOG_CONCATENATE_FLOW_CONTROLLER, 0x20f1c02u, "!concatenate flow controller property\n")          \
    X(DDS_PARTICIPANT_LOG_MULTICAST_LOCATORS_FAILURE, 0x20f1c03u, "!determine multicast transport locators\n")         \
    X(DDS_PARTICIPANT_LOG_UNICAST_LOCATORS_FAILURE, 0x20f1c04u, "!determine unicast transport locators\n")             \
    X(DDS_PARTICIPANT_LOG_TRYING_INDEX_dd, 0x20f1c05u, "Domain %d:Trying to reserve participant index=%d...\n")        \
    X(DDS_PARTICIPANT_LOG_USING_INDEX_dd, 0x20f1c06u, "Domain %d:USING PARTICIPANT INDEX=%d\n")                        \
    X(DDS_PARTICIPANT_LOG_UNUSABLE_SHMEM_s, 0x20f1c07u,                                                                \
      "Unusable shared memory transport. For a more in-depth explanation of the possible problem and solution, "       \
      "please visit %s.\n")                                                                                            \
    X(DDS_PARTICIPANT_LOG_NO_VALID_LOCATORS, 0x20f1c08u,                                                               \
      "There are no valid locators for use by this participant. Please validate that a valid transport is "            \
      "available for use by the participant and check your DDS_TransportUnicastQosPolicy and "                         \
      "DDS_TransportMulticastQosPolicy settings. \n")                                                                  \
    X(DDS_PARTICIPANT_LOG_AUTOMATIC_INDEX_FAILED_s, 0x20f1c09u,                                                        \
      "Automatic participant index failed to initialize. PLEASE VERIFY CONSISTENT TRANSPORT / DISCOVERY "              \
      "CONFIGURATION. %s\n")                                                                                           \
    X(DDS_PARTICIPANT_LOG_INVALID_PROPERTY_VALUE_s, 0x20f1c0au, "invalid value for property: %s\n")                    \
    X(DDS_PARTICIPANT_LOG_ADD_DEFAULT_ROUTES, 0x20f1c0bu, "!add default routes\n")                                     \
    X(DDS_PARTICIPANT_LOG_NETWORK_LISTENER_s, 0x20f1c0cu, "failed to register network listener: %s\n")                 \
    X(DDS_PARTICIPANT_LOG_TOO_MANY_TRANSPORTS, 0x20f1c0du,                                                             \
      "More transport plugins specified than allowed. Only allowed number of plugins will be loaded.\n")               \
    X(DDS_PARTICIPANT_LOG_LIBRARY_LOADED_ss, 0x20f1c0eu, "loaded %s from library %s\n")                                \
    X(DDS_PARTICIPANT_LOG_WORKER_EA_s, 0x20f1c0fu, "worker %s !EA\n")                                                  \
    X(DDS_PARTICIPANT_LOG_ALREADY_ENABLED, 0x20f1c10u, "ERROR: participant has already been enabled\n")                \
    X(DDS_PARTICIPANT_LOG_NO_DEFAULT_UNICAST_LOCATORS, 0x20f1c11u, "no default unicast locators\n")                    \
    X(DDS_PARTICIPANT_LOG_NO_DISCOVERY_LOCATORS, 0x20f1c12u, "no locators for discovery\n")                            \
    X(DDS_PARTICIPANT_LOG_INVALID_MULTICAST_GROUP_s, 0x20f1c13u, "ignoring invalid multicast group address: %s\n")     \
    X(DDS_PARTICIPANT_LOG_NO_TRANSPORT_INFO, 0x20f1c14u,                                                               \
      "Will not get transport information because Domain Participant's resource limit "                                \
      "transport_info_list_max_length == 0\n")                                                                         \
    X(DDS_PARTICIPANT_LOG_TRANSPORT_INFO_FAILURE, 0x20f1c15u, "Cannot get all transport information.\n")               \
    X(DDS_PARTICIPANT_LOG_PEER_LOCATORS_FAILURE_sss, 0x20f1c16u,                                                       \
      "!determine peer locators, peer descriptor = \"%s\", transports = \"%s\", enabled_transports = \"%s\"\n")        \
    X(DDS_PARTICIPANT_LOG_NO_PEER_LOCATORS_sss, 0x20f1c17u,                                                            \
      "no peer locators for: peer descriptor(s) = \"%s\", transports = \"%s\", enabled_transports = \"%s\"\n")         \
    X(DDS_PARTICIPANT_LOG_TOO_MANY_PEER_LOCATORS_dsss, 0x20f1c18u,                                                     \
      "too many (> %d) peer locators, ignoring some; peer descriptor = \"%s\", transports = \"%s\", "                  \
      "enabled_transports = \"%s\"\n")                                                                                 \
    X(DDS_PARTICIPANT_LOG_PROPERTY_NOT_VALID_ss, 0x20f1c19u, "%s: the value of the property '%s' is not valid\n")      \
    X(DDS_PARTICIPANT_LOG_PROPERTY_TOO_LARGE_ssd, 0x20f1c1au, "%s: the value of the property '%s' cannot exceed %d\n") \
    X(DDS_PARTICIPANT_LOG_INCONSISTENT_PROPERTY_sss, 0x20f1c1bu, "inconsistent %s's %s property: %s\n")                \
    X(DDS_PARTICIPANT_LOG_NO_SPACE_FOR_STRING_d, 0x20f1c1cu, "no space on heap for string of %d characters\n")         \
    X(DDS_PARTICIPANT_LOG_BUILTIN_DISCOVERY_DISABLED_s, 0x20f1c1du, "builtin discovery plugin %s disabled\n")          \
    X(DDS_PARTICIPANT_LOG_VALUE_OF_ss, 0x20f1c1eu, "value of: %s=\"%s\"\n")                                            \
    X(DDS_PARTICIPANT_LOG_PEER_LOCATORS_FAILURE, 0x20f1c1fu, "!determine peer locators\n")                             \
    X(DDS_PARTICIPANT_LOG_IGNORE_FAILURE_s, 0x20f1c20u, "ERROR: Failed to ignore remote %s\n")                         \
    X(DDS_PARTICIPANT_LOG_LOCK_ENTITY_FAILURE, 0x20f1c21u, "ERROR: failed to lock entity\n")                           \
    X(DDS_PARTICIPANT_LOG_UNLOCK_ENTITY_FAILURE, 0x20f1c22u, "ERROR: failed to unlock entity\n")                       \
    X(DDS_PARTICIPANT_LOG_NO_AUTO_THROTTLE, 0x20f1c23u,                                                                \
      "The auto throttle feature is not available for this participant because clock lacks required resolution")       \
    X(DDS_PARTICIPANT_LOG_INDEX_IN_USE_d, 0x20f1c24u,                                                                  \
      "Participant index %d is in use. PLEASE SPECIFY A DIFFERENT PARTICIPANT INDEX.\n")                               \
    X(DDS_PARTICIPANT_LOG_PEER_PORTS_BEYOND_LAST_sd, 0x20f1c25u,                                                       \
      "peer descriptor \"%s\": participant indexes from %d on have no port, not announced to\n")                       \
    X(DDS_PARTICIPANT_ACTIVITY_CREATE_s, 0x20f1c40u, "CREATE %s")                                                      \
    X(DDS_PARTICIPANT_ACTIVITY_DELETE_s, 0x20f1c41u, "DELETE %s")                                                      \
    X(DDS_PARTICIPANT_ACTIVITY_GET_DEFAULT_QOS_s, 0x20f1c42u, "GET_DEFAULT_QOS %s")                                    \
    X(DDS_PARTICIPANT_ACTIVITY_SET_DEFAULT_QOS_s, 0x20f1c43u, "SET_DEFAULT_QOS %s")                                    \
    X(DDS_PARTICIPANT_ACTIVITY_LOOKUP_FLOW_CONTROLLER_s, 0x20f1c44u, "LOOKUP FlowController(%s)")                      \
    X(DDS_PARTICIPANT_ACTIVITY_GET_QOS, 0x20f1c45u, "GET_QOS")                                                         \
    X(DDS_PARTICIPANT_ACTIVITY_ENABLE, 0x20f1c46u, "ENABLE")

DDS_PARTICIPANT_LOG_LIST(QEL_LOG_MESSAGE_DECLARE)

#endif
