#ifndef QEL_PRES_PSSERVICE_PSSERVICELOG_H
#define QEL_PRES_PSSERVICE_PSSERVICELOG_H

#include "pres/common/PRESLog.h"

/*
 * The publish/subscribe service's records, once: X(NAME, code, format). It
 * logs under the presentation module with its ps-service submodule; codes
 * 0x20d6000 to 0x20d6fff. Add new ones at the end with the next free code; a
 * test keeps the codes unique.
 */
#define PRES_PS_SERVICE_LOG_MESSAGES(X)                                                                              \
    X(PRES_PS_SERVICE_LOG_FAILURE_s, 0x20d6000u, "!%s\n")                                                            \
    X(PRES_PS_SERVICE_LOG_PRECONDITION, 0x20d6001u, "!precondition\n")                                               \
    X(PRES_PS_SERVICE_LOG_NO_HEAP_STRUCTURE_d, 0x20d6002u, "no space on heap for structure of size %d bytes\n")      \
    X(PRES_PS_SERVICE_LOG_CREATE_s, 0x20d6003u, "!create %s\n")                                                      \
    X(PRES_PS_SERVICE_LOG_CREATE_TABLE_s, 0x20d6004u, "!create table %s\n")                                          \
    X(PRES_PS_SERVICE_LOG_CREATE_WORKER_OBJECT, 0x20d6005u, "!create worker-specific object\n")                      \
    X(PRES_PS_SERVICE_LOG_START_s, 0x20d6006u, "!start %s\n")                                                        \
    X(PRES_PS_SERVICE_LOG_LOCK_s, 0x20d6007u, "!lock %s\n")                                                          \
    X(PRES_PS_SERVICE_LOG_REMOVE_TABLE_s, 0x20d6008u, "!remove table %s\n")                                          \
    X(PRES_PS_SERVICE_LOG_TAKE_SEMAPHORE, 0x20d6009u, "!take semaphore\n")                                           \
    X(PRES_PS_SERVICE_LOG_GIVE_SEMAPHORE, 0x20d600Au, "!give semaphore\n")                                           \
    X(PRES_PS_SERVICE_LOG_GET_s, 0x20d600Bu, "!get %s\n")                                                            \
    X(PRES_PS_SERVICE_LOG_GET_READ_ONLY_AREA_s, 0x20d6060u, "!getReadOnlyArea %s\n")                                 \
    X(PRES_PS_SERVICE_LOG_COPY_RO_TO_PROPERTY_s, 0x20d6061u, "!copy %s RO to property\n")                            \
    X(PRES_PS_SERVICE_LOG_COPY_RW_TO_PROPERTY_s, 0x20d6062u, "!copy %s RW to property\n")                            \
    X(PRES_PS_SERVICE_LOG_DELETE_s, 0x20d600Cu, "!delete %s\n")                                                      \
    X(PRES_PS_SERVICE_LOG_RETURN_BUFFER_FOR_s, 0x20d600Du, "!return buffer for %s\n")                                \
    X(PRES_PS_SERVICE_LOG_MODIFY_s, 0x20d600Eu, "!modify %s\n")                                                      \
    X(PRES_PS_SERVICE_LOG_ADD_s, 0x20d600Fu, "!add %s\n")                                                            \
    X(PRES_PS_SERVICE_LOG_GET_WEAK_REFERENCE_s, 0x20d6010u, "!getWeakReference %s\n")                                \
    X(PRES_PS_SERVICE_LOG_GOTO_WR_s, 0x20d6011u, "!goto WR %s\n")                                                    \
    X(PRES_PS_SERVICE_LOG_REMOVE_RECORD_s, 0x20d6012u, "!remove record %s\n")                                        \
    X(PRES_PS_SERVICE_LOG_GET_KEY_s, 0x20d6013u, "!getKey %s\n")                                                     \
    X(PRES_PS_SERVICE_LOG_REMOVE_s, 0x20d6014u, "!remove %s\n")                                                      \
    X(PRES_PS_SERVICE_LOG_EXCEED_MAXIMUM_COUNT_sd, 0x20d6015u, "%s exceed maximum count %d\n")                       \
    X(PRES_PS_SERVICE_LOG_COPY_s, 0x20d6016u, "!copy %s\n")                                                          \
    X(PRES_PS_SERVICE_LOG_ASSERT_s, 0x20d6017u, "!assert %s\n")                                                      \
    X(PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, 0x20d6018u, "!get buffer for %s\n")                                      \
    X(PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, 0x20d6019u, "%s already destroyed\n")                                 \
    X(PRES_PS_SERVICE_LOG_WRITER_INFO_LIST, 0x20d601Au, "failed to initialize writer info list\n")                   \
    X(PRES_PS_SERVICE_LOG_MODIFY_IMMUTABLE_s, 0x20d601Bu, "!modify immutable property of %s\n")                      \
    X(PRES_PS_SERVICE_LOG_TEXT_s, 0x20d601Cu, "%s\n")                                                                \
    X(PRES_PS_SERVICE_LOG_SECURITY_FUNCTION_xxxxs, 0x20d601Du,                                                       \
      "[Local Participant: %x %x %x | Local Endpoint: %x] !security function %s\n")                                  \
    X(PRES_PS_SERVICE_LOG_NO_HEAP_STRING_d, 0x20d601Eu, "no space on heap for string of %d characters\n")            \
    X(PRES_PS_SERVICE_LOG_COPY_IN_TABLE_s, 0x20d601Fu, "!copy in table %s\n")                                        \
    X(PRES_PS_SERVICE_LOG_NO_HEAP_ARRAY_dd, 0x20d6043u,                                                              \
      "no space on heap for array with %d elements of size %d bytes\n")                                              \
    X(PRES_PS_SERVICE_LOG_ENABLE_s, 0x20d6044u, "!enable %s\n")                                                      \
    X(PRES_PS_SERVICE_LOG_NO_FILTER_TYPE_s, 0x20d6280u, "content filter type %s is not registered\n")                \
    X(PRES_PS_SERVICE_LOG_ALREADY_CREATED_s, 0x20d6281u, "%s already created\n")                                     \
    X(PRES_PS_SERVICE_LOG_GOTO_KEY_s, 0x20d6282u, "!goto key %s\n")                                                  \
    X(PRES_PS_SERVICE_LOG_SESSION_ds, 0x20d6283u, "session %d %s\n")                                                 \
    X(PRES_PS_SERVICE_LOG_NO_INTERSECTION, 0x20d6284u, "no intersection of writer filter and reader filter\n")       \
    X(PRES_PS_SERVICE_LOG_CONTENT_FILTER_POLICY_sd, 0x20d6285u,                                                      \
      "failed to create a content filter policy: filter %s,compile error = %d\n")                                    \
    X(PRES_PS_SERVICE_LOG_CONTENT_FILTER_COMPILE_d, 0x20d6286u, "content filter compile error %d\n")                 \
    X(PRES_PS_SERVICE_LOG_ASSERT_REMOTE_sxs, 0x20d6287u, "assert remote %s, local 0x%08X in %s service\n")           \
    X(PRES_PS_SERVICE_LOG_ENDPOINT_xxxxs, 0x20d6289u, "[Local Participant: %x %x %x | Endpoint: %x] %s\n")           \
    X(PRES_PS_SERVICE_LOG_RTPS_OVERHEAD_xxxxd, 0x20d6045u,                                                           \
      "[Local Participant: %x %x %x | Local Endpoint %x] resulting max. RTPS overhead: %d bytes\n")                  \
    X(PRES_PS_SERVICE_LOG_QOS_RELIABILITY_dd, 0x20d6240u, "incompatible reliability: writer %d reader %d\n")         \
    X(PRES_PS_SERVICE_LOG_INCOMPATIBLE_ACK_KIND_dd, 0x20d6241u,                                                      \
      "incompatible reliability acknowledgement kind: writer %d reader %d\n")                                        \
    X(PRES_PS_SERVICE_LOG_QOS_OWNERSHIP_dd, 0x20d6242u, "incompatible ownership: writer %d reader %d\n")             \
    X(PRES_PS_SERVICE_LOG_INCOMPATIBLE_PRESENTATION_dddddd, 0x20d6243u,                                              \
      "incompatible presentation: writer %d %d %d reader %d %d %d\n")                                                \
    X(PRES_PS_SERVICE_LOG_INCOMPATIBLE_LIVELINESS_dxxdxx, 0x20d6244u,                                                \
      "incompatible liveliness: writer %d %x %x reader %d %x %x\n")                                                  \
    X(PRES_PS_SERVICE_LOG_QOS_DURABILITY_dd, 0x20d6245u, "incompatible durability: writer %d reader %d\n")           \
    X(PRES_PS_SERVICE_LOG_INCOMPATIBLE_DEADLINE_xxxx, 0x20d6246u,                                                    \
      "incompatible deadline: writer %x %x reader %x %x\n")                                                          \
    X(PRES_PS_SERVICE_LOG_INCOMPATIBLE_LATENCY_BUDGET_xxxx, 0x20d6247u,                                              \
      "incompatible latency budget duration: writer %x %x reader %x %x\n")                                           \
    X(PRES_PS_SERVICE_LOG_INCOMPATIBLE_DESTINATION_ORDER_dd, 0x20d6248u,                                             \
      "incompatible destination order kind: writer %d reader %d\n")                                                  \
    X(PRES_PS_SERVICE_LOG_INCOMPATIBLE_SECURITY_INFO_xxxxxxxxXXXX, 0x20d6249u,                                       \
      "[Local Participant: %x %x %x | Local Endpoint %x] "                                                           \
      "[Remote Participant: %x %x %x | Remote Endpoint: %x] "                                                        \
      "incompatible endpoint security info (local: %08X-%08X) (remote: %08X-%08X).\n")                               \
    X(PRES_PS_SERVICE_LOG_INCOMPATIBLE_SECURITY_sxxxxdxxxxd, 0x20d624Au,                                             \
      "incompatible security.%s: writer (%x,%x,%x,%x) %d reader (%x,%x,%x,%x) %d\n")                                 \
    X(PRES_PS_SERVICE_LOG_INCOMPATIBLE_QOS_sss, 0x20d624Bu,                                                          \
      "endpoints of topic '%s', local type '%s', and remote type '%s' "                                              \
      "have incompatible QoS\n")                                                                                     \
    X(PRES_PS_SERVICE_LOG_FORCE_TYPE_VALIDATION_sss, 0x20d624Cu,                                                     \
      "reader for topic '%s', local type name '%s', and remote type name '%s' "                                      \
      "has force_type_validation set to true, and type information is not available\n")                              \
    X(PRES_PS_SERVICE_LOG_TYPE_NAMES_DIFFER_sss, 0x20d624Du,                                                         \
      "type names for topic '%s' do not match ('%s', '%s') "                                                         \
      "and type information is not available\n")                                                                     \
    X(PRES_PS_SERVICE_LOG_TYPE_OBJECT_STORED_sss, 0x20d624Eu,                                                        \
      "%s:TypeObject succesfully stored (topic: '%s', type: '%s')\n")                                                \
    X(PRES_PS_SERVICE_LOG_TYPE_OBJECT_NOT_STORED_sss, 0x20d624Fu,                                                    \
      "%s:TypeObject could not be stored (topic: '%s', type: '%s')\n")                                               \
    X(PRES_PS_SERVICE_LOG_TYPE_OBJECT_NOT_RECEIVED_sss, 0x20d6250u,                                                  \
      "%s:TypeObject not received (topic: '%s', type: '%s')\n")                                                      \
    X(PRES_PS_SERVICE_LOG_REMOTE_TOPIC_xxxxxxsss, 0x20d6251u,                                                        \
      "[Local Participant: %x %x %x] [Remote Participant: %x %x %x] "                                                \
      "[Topic Name: %s] [Type Name: %s] %s\n")                                                                       \
    X(PRES_PS_SERVICE_LOG_NOT_ENOUGH_RESOURCES_sss, 0x20d6252u,                                                      \
      "!enough resources to store all the %s for %s in topic %s\n")                                                  \
    X(PRES_PS_SERVICE_LOG_CONTENT_FILTER_TOO_LONG_sssdd, 0x20d6253u,                                                 \
      " [Topic: %s, Type: %s] !copy content filtered property \"%s\" field: "                                        \
      "reached maximum length for content filter property (current length: %d, "                                     \
      "max. length: %d). Please consider increasing contentfilter_property_max_length "                              \
      "parameter under participant's resource limits.\n")                                                            \
    X(PRES_PS_SERVICE_LOG_REMOTE_DESTINATIONS_xxxxxxx, 0x20d6254u,                                                   \
      "[Local Participant: %x %x %x] [Remote Participant: %x %x %x | Remote Endpoint: %x] "                          \
      "Failed to assert remote endpoint destinations\n")                                                             \
    X(PRES_PS_SERVICE_LOG_REMOVE_DESTINATION_LOCATOR, 0x20d6255u, "Failed to remove destination locator\n")          \
    X(PRES_PS_SERVICE_LOG_COPY_SEQUENCE_FOR_s, 0x20d6256u, "!copy sequence for %s\n")                                \
    X(PRES_PS_SERVICE_LOG_TOO_LONG_FOR_BUFFER_sdd, 0x20d6257u, "!%s: length %d exceeds buffer of %d\n")              \
    X(PRES_PS_SERVICE_LOG_NO_WH_PLUGIN, 0x20d6100u, "Requested writer history plugin does not exist\n")              \
    X(PRES_PS_SERVICE_LOG_LOOKUP_PARTICIPANT_DATA, 0x20d6101u, "Could not lookup participant data\n")                \
    X(PRES_PS_SERVICE_LOG_SERIALIZATION_ERROR_s, 0x20d6102u, "serialization error: %s\n")                            \
    X(PRES_PS_SERVICE_LOG_PRECONDITION_s, 0x20d61C0u, "!precondition: %s\n")                                         \
    X(PRES_PS_SERVICE_LOG_INVALID_s, 0x20d6200u, "invalid %s\n")                                                     \
    X(PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, 0x20d6201u, "%s liveliness change to %s\n")                          \
    X(PRES_PS_SERVICE_LOG_SECURITY_REMOTE_xxxxxxxxs, 0x20d6202u,                                                     \
      "[Local Participant: %x %x %x | Local Endpoint %x] [Remote Participant: %x %x %x | Remote Endpoint: %x] "      \
      "security: %s\n")                                                                                              \
    X(PRES_PS_SERVICE_LOG_ZERO_LENGTH_COOKIE, 0x20d6140u, "zero length cookie\n")                                    \
    X(PRES_PS_SERVICE_LOG_DATA_TO_SERIALIZE_NULL, 0x20d6141u, "data to serialize is NULL\n")                         \
    X(PRES_PS_SERVICE_LOG_DATA_REQUEST_REPLY_NULL, 0x20d6143u, "reply to data request is NULL\n")                    \
    X(PRES_PS_SERVICE_LOG_GET_WORKER_OBJECT, 0x20d6144u, "!get worker-specific object\n")                            \
    X(PRES_PS_SERVICE_LOG_INCREASED_SPIN_TIME_d, 0x20d6180u, "increased spin time to %d\n")                          \
    X(PRES_PS_SERVICE_LOG_DECREASED_SPIN_TIME_d, 0x20d6181u, "decreased spin time to %d\n")                          \
    X(PRES_PS_SERVICE_LOG_WRITER_RESEND_EVENT_xxxx, 0x20d6182u, "writer resend event: (%x,%x,%x,%x)\n")              \
    X(PRES_PS_SERVICE_LOG_TRANSFORM_SAMPLE_s, 0x20d63c0u, "failed to transform %s sample\n")                         \
    X(PRES_PS_SERVICE_LOG_TEXT_ss, 0x20d63c2u, "%s%s\n")                                                             \
    X(PRES_PS_SERVICE_LOG_FORGED_TOPIC_QUERY_sxxxxxx, 0x20d63c3u,                                                    \
      "%s dropped: reader participant (%x,%x,%x) is not its sender (%x,%x,%x)\n")                                    \
    X(PRES_PS_SERVICE_LOG_BUILTIN_CHANNEL_SAMPLE_sd, 0x20d6380u, "received sample for builtin channel %s(%d)\n")     \
    X(PRES_PS_SERVICE_LOG_UNKNOWN_SERVICE_REQUEST_d, 0x20d6381u, "Received unknown service request %d\n")            \
    X(PRES_PS_SERVICE_LOG_UNKNOWN_BUILTIN_CHANNEL_s, 0x20d6382u, "Received unknown builtin channel topic name %s\n") \
    X(PRES_PS_SERVICE_LOG_DISPATCH_REQUEST_s, 0x20d6383u, "Failed to dispatch %s request\n")                         \
    X(PRES_PS_SERVICE_LOG_RETURN_SAMPLE_LOAN_s, 0x20d6385u, "failed to return loan for %s sample\n")                 \
    X(PRES_PS_SERVICE_LOG_REACHABILITY_DISPATCH_xxx, 0x20d6386u,                                                     \
      "Dispatching locator reachability change for participant  (0x%x,0x%x,0x%x)")                                   \
    X(PRES_PS_SERVICE_LOG_REACHABILITY_CHANGE_sxxxx, 0x20d6387u,                                                     \
      "Detected locator reachability change for %s  (0x%x,0x%x,0x%x,0x%x)")                                          \
    X(PRES_PS_SERVICE_LOG_UNSUPPORTED_SERVICE_ID_ds, 0x20d6388u, "not supported serviceId %d (%s)\n")                \
    X(PRES_PS_SERVICE_LOG_SECURITY_RECEIVED_xxxxxxs, 0x20d6389u,                                                     \
      "[Local Participant: %x %x %x] [Remote Participant: %x %x %x] security: received %s\n")                        \
    X(PRES_PS_SERVICE_LOG_SECURITY_ENDPOINT_RECEIVED_xxxxxxxxs, 0x20d638Au,                                          \
      "[Local Participant: %x %x %x | Local Endpoint: %x] [Remote Participant: %x %x %x | Remote Endpoint: %x] "     \
      "security: received %s\n")                                                                                     \
    X(PRES_PS_SERVICE_LOG_SECURITY_ENDPOINT_FUNCTION_xxxxxxxxs, 0x20d638Bu,                                          \
      "[Local Participant: %x %x %x | Local Endpoint: %x] [Remote Participant: %x %x %x | Remote Endpoint: %x] "     \
      "!security function %s\n")                                                                                     \
    X(PRES_PS_SERVICE_LOG_SECURITY_ENDPOINT_xxxxxxxxs, 0x20d638Cu,                                                   \
      "[Local Participant: %x %x %x | Local Endpoint: %x] [Remote Participant: %x %x %x | Remote Endpoint: %x] "     \
      "security: %s\n")                                                                                              \
    X(PRES_PS_SERVICE_LOG_SECURITY_PARTICIPANTS_xxxxxxs, 0x20d638Du,                                                 \
      "[Local Participant: %x %x %x] [Remote Participant: %x %x %x] security: %s\n")                                 \
    X(PRES_PS_SERVICE_LOG_FORGED_SENDER_sxxxxxx, 0x20d638Eu,                                                         \
      "dropping %s sample: it names participant (0x%x,0x%x,0x%x) but came from (0x%x,0x%x,0x%x)\n")                  \
    X(PRES_PS_SERVICE_LOG_CHECK_DEADLINE_EVENT_sxxxx, 0x20d6440u, "check %s deadline event: (%x,%x,%x,%x)\n")        \
    X(PRES_PS_SERVICE_LOG_CHECK_LIVELINESS_EVENT_s, 0x20d6441u, "check %s liveliness event\n")                       \
    X(PRES_PS_SERVICE_LOG_REMOVE_REMOTE_sxs, 0x20d6340u, "remove remote %s, local 0x%08X in %s service\n")           \
    X(PRES_PS_SERVICE_LOG_SECURITY_PARTICIPANTS_FUNCTION_xxxxxxs, 0x20d6480u,                                        \
      "[Local Participant: %x %x %x] [Remote Participant: %x %x %x] !security function %s\n")                        \
    X(PRES_PS_SERVICE_LOG_PROPERTY_DEFAULT_TAKEN_ssd, 0x20d6481u, "%s \"%s\" bounds no batch: %d taken\n")

PRES_PS_SERVICE_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
