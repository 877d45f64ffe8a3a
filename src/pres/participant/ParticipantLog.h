#ifndef QEL_PRES_PARTICIPANT_PARTICIPANTLOG_H
#define QEL_PRES_PARTICIPANT_PARTICIPANTLOG_H

#include "pres/common/PRESLog.h"

/*
 * The participant's records, once: X(NAME, code, format). It logs under the
 * presentation module with its participant submodule; codes 0x20d4000 to
 * 0x20d4fff. Add new ones at the end with the next free code; a test keeps
 * the codes unique.
 */
#define PRES_PARTICIPANT_LOG_MESSAGES(X)                                                                              \
    X(PRES_PARTICIPANT_LOG_FAILURE_s, 0x20d4000u, "!%s\n")                                                            \
    X(PRES_PARTICIPANT_LOG_START_s, 0x20d4001u, "!start %s\n")                                                        \
    X(PRES_PARTICIPANT_LOG_LOCK_s, 0x20d4002u, "!lock %s\n")                                                          \
    X(PRES_PARTICIPANT_LOG_MODIFY_s, 0x20d4003u, "!modify %s\n")                                                      \
    X(PRES_PARTICIPANT_LOG_ASSERT_s, 0x20d4004u, "!assert %s\n")                                                      \
    X(PRES_PARTICIPANT_LOG_GOTO_WR_s, 0x20d4005u, "!goto WR %s\n")                                                    \
    X(PRES_PARTICIPANT_LOG_GET_KEY_s, 0x20d4006u, "!getKey %s\n")                                                     \
    X(PRES_PARTICIPANT_LOG_GET_WEAK_REFERENCE_s, 0x20d4007u, "!getWeakReference %s\n")                                \
    X(PRES_PARTICIPANT_LOG_REMOVE_RECORD_s, 0x20d4008u, "!remove record %s\n")                                        \
    X(PRES_PARTICIPANT_LOG_CREATE_s, 0x20d4009u, "!create %s\n")                                                      \
    X(PRES_PARTICIPANT_LOG_DELETE_s, 0x20d400Au, "!delete %s\n")                                                      \
    X(PRES_PARTICIPANT_LOG_CREATE_TABLE_s, 0x20d400Bu, "!create table %s\n")                                          \
    X(PRES_PARTICIPANT_LOG_CREATE_WORKER_OBJECT, 0x20d400Cu, "!create worker-specific object\n")                      \
    X(PRES_PARTICIPANT_LOG_EXCEED_MAXIMUM_COUNT_sd, 0x20d400Du, "%s exceed maximum count %d\n")                       \
    X(PRES_PARTICIPANT_LOG_NAME_NOT_UNIQUE_s, 0x20d400Eu, "name '%s' is not unique\n")                                \
    X(PRES_PARTICIPANT_LOG_WRITERS_ON_FLOW_CONTROLLER_d, 0x20d400Fu, "has %d writers on flowcontroller\n")            \
    X(PRES_PARTICIPANT_LOG_WORKER_EA_s, 0x20d4010u, "worker %s !EA\n")                                                \
    X(PRES_PARTICIPANT_LOG_SERVICE_EXISTS_d, 0x20d4011u, "service with ID %d already exists\n")                       \
    X(PRES_PARTICIPANT_LOG_NO_HEAP_STRUCTURE_d, 0x20d4012u, "no space on heap for structure of size %d bytes\n")      \
    X(PRES_PARTICIPANT_LOG_NO_SERVICE_d, 0x20d4013u, "no service with ID %d\n")                                       \
    X(PRES_PARTICIPANT_LOG_SERVICE_HAS_GROUP, 0x20d4014u, "service has group\n")                                      \
    X(PRES_PARTICIPANT_LOG_SERVICE_UPDATE_RATE_ERROR, 0x20d4015u, "service update rate error\n")                      \
    X(PRES_PARTICIPANT_LOG_TAKE_SEMAPHORE, 0x20d4016u, "!take semaphore\n")                                           \
    X(PRES_PARTICIPANT_LOG_GIVE_SEMAPHORE, 0x20d4017u, "!give semaphore\n")                                           \
    X(PRES_PARTICIPANT_LOG_ALREADY_EXISTS_ss, 0x20d4018u, "%s %s already exists\n")                                   \
    X(PRES_PARTICIPANT_LOG_FILTER_NOT_REGISTERED_s, 0x20d4019u, "content filter type %s is not registered\n")         \
    X(PRES_PARTICIPANT_LOG_FILTER_USERS_d, 0x20d401Au, "content filter type has %d users\n")                          \
    X(PRES_PARTICIPANT_LOG_GET_TYPE_PLUGIN, 0x20d401Bu, "!get type plug-in\n")                                        \
    X(PRES_PARTICIPANT_LOG_INVALID_TOPIC, 0x20d401Cu, "invalid topic\n")                                              \
    X(PRES_PARTICIPANT_LOG_GET_READ_ONLY_AREA_s, 0x20d401Du, "!getReadOnlyArea %s\n")                                 \
    X(PRES_PARTICIPANT_LOG_EQUAL_PROPERTY_s, 0x20d401Eu, "!equal property: %s\n")                                     \
    X(PRES_PARTICIPANT_LOG_COPY_SEQUENCE_FOR_s, 0x20d401Fu, "!copy sequence for %s\n")                                \
    X(PRES_PARTICIPANT_LOG_GET_BUFFER_FOR_s, 0x20d4020u, "!get buffer for %s\n")                                      \
    X(PRES_PARTICIPANT_LOG_MODIFY_IMMUTABLE_s, 0x20d4021u, "!modify immutable property of %s\n")                      \
    X(PRES_PARTICIPANT_LOG_SECURITY_FUNCTION_xxxs, 0x20d4022u,                                                        \
      "[Local Participant: %x %x %x] !security function %s\n")                                                        \
    X(PRES_PARTICIPANT_LOG_GET_s, 0x20d4023u, "!get %s\n")                                                            \
    X(PRES_PARTICIPANT_LOG_TEXT_s, 0x20d4024u, "%s\n")                                                                \
    X(PRES_PARTICIPANT_LOG_GOTO_KEY_s, 0x20d4025u, "!goto key %s\n")                                                  \
    X(PRES_PARTICIPANT_LOG_COPY_IN_TABLE_s, 0x20d4026u, "!copy in table %s\n")                                        \
    X(PRES_PARTICIPANT_LOG_TYPE_OBJECT_NOT_SERIALIZABLE_sd, 0x20d4027u,                                               \
      "%s: TypeObject cannot be serialized. Increase "                                                                \
      "participant.resource_limits.type_object_max_serialized_length (%d)\n")                                         \
    X(PRES_PARTICIPANT_LOG_TYPE_OBJECT_TOO_LARGE_sdd, 0x20d4028u,                                                     \
      "%s:TypeObject exceeds max deserialized length (%d < %d)\n")                                                    \
    X(PRES_PARTICIPANT_LOG_TYPES_NOT_EQUIVALENT_ss, 0x20d4029u, "types are not equivalent: %s, %s\n")                 \
    X(PRES_PARTICIPANT_LOG_ALREADY_CREATED_s, 0x20d402Au, "%s already created\n")                                     \
    X(PRES_PARTICIPANT_LOG_FAILURE_ss, 0x20d402Bu, "!%s%s\n")                                                         \
    X(PRES_PARTICIPANT_LOG_TEXT_ss, 0x20d402Cu, "%s%s\n")                                                             \
    X(PRES_PARTICIPANT_LOG_ATTACH_FAILED, 0x20d402Du, "failed to attach participant to typePlugin\n")                 \
    X(PRES_PARTICIPANT_LOG_TYPE_NOT_REGISTERED, 0x20d402Eu, "type is not registered\n")                               \
    X(PRES_PARTICIPANT_LOG_ENABLE_s, 0x20d402Fu, "!enable %s\n")                                                      \
    X(PRES_PARTICIPANT_LOG_NOT_ENABLED_s, 0x20d4030u, "%s not enabled\n")                                             \
    X(PRES_PARTICIPANT_LOG_ENDPOINTS_ON_TOPIC_d, 0x20d4031u, "has %d endpoints on topic\n")                           \
    X(PRES_PARTICIPANT_LOG_RETURN_BUFFER_FOR_s, 0x20d4032u, "!return buffer for %s\n")                                \
    X(PRES_PARTICIPANT_LOG_ADD_s, 0x20d4033u, "!add %s\n")                                                            \
    X(PRES_PARTICIPANT_LOG_INVALID_CONTENT_FILTERED_TOPIC, 0x20d4034u, "invalid content filtered topic\n")            \
    X(PRES_PARTICIPANT_LOG_FILTER_COMPILE_ERROR_d, 0x20d4035u, "content filter compile error %d\n")                   \
    X(PRES_PARTICIPANT_LOG_FILTER_PROPERTY_TOO_LONG_sssdd, 0x20d4036u,                                                \
      " [Topic: %s, Type: %s] !copy content filtered property \"%s\" field: reached maximum length for content "      \
      "filter property (current length: %d, max. length: %d). Please consider increasing "                            \
      "contentfilter_property_max_length parameter under participant's resource limits.\n")                           \
    X(PRES_PARTICIPANT_LOG_TOPICS_ON_PARTICIPANT_d, 0x20d4037u, "has %d topics on participant\n")                     \
    X(PRES_PARTICIPANT_LOG_FLOW_CONTROLLERS_ON_PARTICIPANT_d, 0x20d4038u, "has %d flow controllers on participant\n") \
    X(PRES_PARTICIPANT_LOG_SERVICES_ON_PARTICIPANT_d, 0x20d4039u, "has %d services on participant\n")                 \
    X(PRES_PARTICIPANT_LOG_REMOVE_TABLE_s, 0x20d403Au, "!remove table %s\n")                                          \
    X(PRES_PARTICIPANT_LOG_SERIALIZATION_ERROR_s, 0x20d403Bu, "serialization error: %s\n")                            \
    X(PRES_PARTICIPANT_LOG_SHMEM_PROPERTY_xxx, 0x20d403Cu,                                                            \
      "Warning: Shared memory locators from the local participant (key: %x %x %x) may be ignored by other "           \
      "participants. Consider increasing the value of participant_property_list_max_length in the "                   \
      "DOMAIN_PARTICIPANT_RESOURCE_LIMITS QosPolicy.\n")                                                              \
    X(PRES_PARTICIPANT_LOG_NO_HEAP_ALIGNED_dd, 0x20d403Du,                                                            \
      "no space on heap for structure of size %d bytes aligned at %d bytes\n")                                        \
    X(PRES_PARTICIPANT_LOG_ENDPOINT_SECURITY_FUNCTION_xxxxxxxs, 0x20d403Eu,                                           \
      "[Local Participant: %x %x %x] [Remote Participant: %x %x %x | Remote Endpoint: %x] !security function %s\n")   \
    X(PRES_PARTICIPANT_LOG_REMOVE_REMOTE_ENDPOINTS_xxx, 0x20d403Fu,                                                   \
      "!remove endpoints of remote participant %x %x %x")                                                             \
    X(PRES_PARTICIPANT_LOG_REMOVE_REMOTE_PARTICIPANT_xxx, 0x20d4040u, "!remove remote participant %x %x %x")          \
    X(PRES_PARTICIPANT_LOG_UNREGISTER_REMOTE_PARTICIPANT_xxx, 0x20d4041u, "!unregister remote participant %x %x %x")  \
    X(PRES_PARTICIPANT_LOG_REMOVE_FROM_CHANNEL_xxxs, 0x20d4042u,                                                      \
      "Failed to remove remote participant %x %x %x to %s channel\n")                                                 \
    X(PRES_PARTICIPANT_LOG_REMOTE_ENDPOINT_NOT_REMOVED_xxxxxxx, 0x20d4043u,                                           \
      "[Local Participant: %x %x %x] [Remote Participant: %x %x %x | Remote Endpoint: %x] Could not remove remote "   \
      "endpoint\n")                                                                                                   \
    X(PRES_PARTICIPANT_LOG_REMOTE_ENDPOINT_NOT_ASSERTED_xxxxxxx, 0x20d4044u,                                          \
      "[Local Participant: %x %x %x] [Remote Participant: %x %x %x | Remote Endpoint: %x] Could not assert remote "   \
      "endpoint\n")                                                                                                   \
    X(PRES_PARTICIPANT_LOG_NO_TRANSPORT_PLUGIN_d, 0x20d4045u, "!get transport plug-in for classId %d\n")              \
    X(PRES_PARTICIPANT_LOG_SHMEM_REACHABILITY_ss, 0x20d4046u,                                                         \
      "!shmem locator reachability from local participant %s to remote participant %s\n")                             \
    X(PRES_PARTICIPANT_LOG_NO_NETWORK_ADDRESS_d, 0x20d4047u, "!get transport network address for classId %d\n")       \
    X(PRES_PARTICIPANT_LOG_CLASS_ID_MISMATCH_ssddss, 0x20d4048u,                                                      \
      "Warning: discovered remote participant '%s' using the '%s' transport with class ID %d.\nThis class ID does "   \
      "not match the class ID %d of the same transport in the local participant '%s'.\nThese two participants will "  \
      "not communicate over the '%s' transport.\nCheck the value of the property "                                    \
      "'dds.transport.use_510_compatible_locator_kinds' in the local participant.\nSee README.md (Transports) for "   \
      "additional info.\n")                                                                                           \
    X(PRES_PARTICIPANT_LOG_SHMEM_SIZE_MISMATCH_dsds, 0x20d4049u,                                                      \
      "Warning: the message_size_max, %d, for shared memory of the remote participant (%s), does not match the "      \
      "message_size_max, %d, of the local participant (%s). These two participants will not communicate over shared " \
      "memory.\n")                                                                                                    \
    X(PRES_PARTICIPANT_LOG_SIZE_MISMATCH_dssdsd, 0x20d404Au,                                                          \
      "Warning: the message_size_max, %d, for %s, of the remote participant (%s), does not match the "                \
      "message_size_max, %d, of the local participant (%s). Will lose RTPS packets with size > %d\n")                 \
    X(PRES_PARTICIPANT_LOG_SECURITY_INFO_MISMATCH_xxxxxxxxxx, 0x20d404Bu,                                             \
      "[Local Participant: %x %x %x] [Remote Participant: %x %x %x] incompatible participant security info (local: "  \
      "%08X-%08X) (remote: %08X-%08X).\n")                                                                            \
    X(PRES_PARTICIPANT_LOG_WRITE_USING_ENDPOINT_s, 0x20d404Cu, "Write using %s endpoint failed\n")                    \
    X(PRES_PARTICIPANT_LOG_UNSUPPORTED_SERVICE_ID_ds, 0x20d404Du, "not supported serviceId %d (%s)\n")                \
    X(PRES_PARTICIPANT_LOG_SECURITY_CHANNEL_WRITE_s, 0x20d404Eu, "!security channel write %s message\n")              \
    X(PRES_PARTICIPANT_LOG_TAKE_MUTEX, 0x20d404Fu, "!take mutex\n")                                                   \
    X(PRES_PARTICIPANT_LOG_GIVE_MUTEX, 0x20d4050u, "!give mutex\n")                                                   \
    X(PRES_PARTICIPANT_LOG_UPDATE_DESTINATION_s, 0x20d4051u, "Failed to update destination %s locator\n")             \
    X(PRES_PARTICIPANT_LOG_ASSERT_DESTINATIONS_ddd, 0x20d4052u,                                                       \
      "Failed to assert remote participant destinations (HostId: %d, AppId: %d, InstanceId: %d) \n")                  \
    X(PRES_PARTICIPANT_LOG_FOR_DESTINATION_LIST_s, 0x20d4053u, "Failed to %s for the destination list\n")             \
    X(PRES_PARTICIPANT_LOG_FOR_LOCAL_LOCATOR_LIST_s, 0x20d4054u, "Failed to %s for the local locator list\n")         \
    X(PRES_PARTICIPANT_LOG_DESTROY_ENDPOINT_s, 0x20d4055u, "Failed to destroy %s endpoint\n")                         \
    X(PRES_PARTICIPANT_LOG_REMOVE_PING_REMOTE_ENDPOINT_s, 0x20d4056u,                                                 \
      "Failed to remove ping locator remote %s endpoint\n")                                                           \
    X(PRES_PARTICIPANT_LOG_COULD_NOT_DESTROY_LOCAL_ENDPOINT_s, 0x20d4057u, "Could not destroy %s local endpoint\n")   \
    X(PRES_PARTICIPANT_LOG_COULD_NOT_DESTROY_TOPIC_s, 0x20d4058u, "Could not destroy %s topic\n")                     \
    X(PRES_PARTICIPANT_LOG_REMOTE_ENDPOINT_NOT_REMOVED_xxxx, 0x20d4059u,                                              \
      "[Local Participant: %x %x %x] [Remote Endpoint: %x] Could not remove remote endpoint\n")                       \
    X(PRES_PARTICIPANT_LOG_REMOTE_SECURITY_xxxxxxs, 0x20d4080u,                                                       \
      "[Local Participant: %x %x %x] [Remote Participant: %x %x %x] security: %s\n")                                  \
    X(PRES_PARTICIPANT_LOG_REMOTE_SECURITY_FUNCTION_xxxxxxs, 0x20d4081u,                                              \
      "[Local Participant: %x %x %x] [Remote Participant: %x %x %x] !security function %s\n")                         \
    X(PRES_PARTICIPANT_LOG_MATCH_SECURITY_FUNCTION_xxxxxxxxs, 0x20d4082u,                                             \
      "[Local Participant: %x %x %x | Local Endpoint: %x] [Remote Participant: %x %x %x | Remote Endpoint: %x] "      \
      "!security function %s\n")                                                                                      \
    X(PRES_PARTICIPANT_LOG_NO_HEAP_ARRAY_dd, 0x20d4083u,                                                              \
      "no space on heap for array with %d elements of size %d bytes\n")                                               \
    X(PRES_PARTICIPANT_LOG_ASSERT_DIFFERENT_RO_xxx, 0x20d4084u,                                                       \
      "!assert remote participant %x %x %x due to different ro area\n")                                               \
    X(PRES_PARTICIPANT_LOG_UPDATE_RW_xxx, 0x20d4085u, "!update remote participant %x %x %x rw area\n")                \
    X(PRES_PARTICIPANT_LOG_ASSERT_TO_CHANNEL_xxxs, 0x20d4086u,                                                        \
      "Failed to assert remote participant %x %x %x to %s channel\n")                                                 \
    X(PRES_PARTICIPANT_LOG_SAME_HOST_NO_SHMEM_s, 0x20d4087u,                                                          \
      "Warning: remote participant on same host (with name '%s') has disabled shared memory and this participant "    \
      "ignores UDP loopback. To allow communication, set ignore_loopback_interface to 0\n")                           \
    X(PRES_PARTICIPANT_LOG_COULD_NOT_CREATE_LOCAL_ENDPOINT_s, 0x20d4088u, "Could not create %s local endpoint\n")     \
    X(PRES_PARTICIPANT_LOG_COULD_NOT_ENABLE_LOCAL_ENDPOINT_s, 0x20d4089u, "Could not enable %s local endpoint\n")     \
    X(PRES_PARTICIPANT_LOG_COULD_NOT_CREATE_TOPIC_s, 0x20d408Au, "Could not create %s topic\n")                       \
    X(PRES_PARTICIPANT_LOG_ENABLING_BUILTIN_TOPIC_s, 0x20d408Bu, "Enabling builtin %s topic failed\n")                \
    X(PRES_PARTICIPANT_LOG_KEY_PROTECTION_s, 0x20d408Cu,                                                              \
      "%s is incompatible with key protection. is_key_protected has been set to false.")                              \
    X(PRES_PARTICIPANT_LOG_CREATE_PING_GROUP_s, 0x20d408Du, "Failed to create locator ping %s group\n")               \
    X(PRES_PARTICIPANT_LOG_COULD_NOT_SET_LISTENER_s, 0x20d4b00u, "Could not set %s local endpoint listener\n")

PRES_PARTICIPANT_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
