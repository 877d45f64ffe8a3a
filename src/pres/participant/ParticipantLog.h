#ifndef QEL_PRES_PARTICIPANT_PARTICIPANTLOG_H
#define QEL_PRES_PARTICIPANT_PARTICIPANTLOG_H

#include "pres/common/PRESLog.h"

/*
 * The participant's records, once: X(NAME, code, format). It logs under the
 * presentation module with its participant submodule; codes 0x20d4000 to
 * 0x20d4fff. Add new ones at the end with the next free code; a test keeps
 * the codes unique.
 */
#define PRES_PARTICIPANT_LOG_MESSAGES(X)                                                                         \
    X(PRES_PARTICIPANT_LOG_FAILURE_s, 0x20d4000u, "!%s\n")                                                       \
    X(PRES_PARTICIPANT_LOG_START_s, 0x20d4001u, "!start %s\n")                                                   \
    X(PRES_PARTICIPANT_LOG_LOCK_s, 0x20d4002u, "!lock %s\n")                                                     \
    X(PRES_PARTICIPANT_LOG_MODIFY_s, 0x20d4003u, "!modify %s\n")                                                 \
    X(PRES_PARTICIPANT_LOG_ASSERT_s, 0x20d4004u, "!assert %s\n")                                                 \
    X(PRES_PARTICIPANT_LOG_GOTO_WR_s, 0x20d4005u, "!goto WR %s\n")                                               \
    X(PRES_PARTICIPANT_LOG_GET_KEY_s, 0x20d4006u, "!getKey %s\n")                                                \
    X(PRES_PARTICIPANT_LOG_GET_WEAK_REFERENCE_s, 0x20d4007u, "!getWeakReference %s\n")                           \
    X(PRES_PARTICIPANT_LOG_REMOVE_RECORD_s, 0x20d4008u, "!remove record %s\n")                                   \
    X(PRES_PARTICIPANT_LOG_CREATE_s, 0x20d4009u, "!create %s\n")                                                 \
    X(PRES_PARTICIPANT_LOG_DELETE_s, 0x20d400Au, "!delete %s\n")                                                 \
    X(PRES_PARTICIPANT_LOG_CREATE_TABLE_s, 0x20d400Bu, "!create table %s\n")                                     \
    X(PRES_PARTICIPANT_LOG_CREATE_WORKER_OBJECT, 0x20d400Cu, "!create worker-specific object\n")                 \
    X(PRES_PARTICIPANT_LOG_EXCEED_MAXIMUM_COUNT_sd, 0x20d400Du, "%s exceed maximum count %d\n")                  \
    X(PRES_PARTICIPANT_LOG_NAME_NOT_UNIQUE_s, 0x20d400Eu, "name '%s' is not unique\n")                           \
    X(PRES_PARTICIPANT_LOG_WRITERS_ON_FLOW_CONTROLLER_d, 0x20d400Fu, "has %d writers on flowcontroller\n")       \
    X(PRES_PARTICIPANT_LOG_WORKER_EA_s, 0x20d4010u, "worker %s !EA\n")                                           \
    X(PRES_PARTICIPANT_LOG_SERVICE_EXISTS_d, 0x20d4011u, "service with ID %d already exists\n")                  \
    X(PRES_PARTICIPANT_LOG_NO_HEAP_STRUCTURE_d, 0x20d4012u, "no space on heap for structure of size %d bytes\n") \
    X(PRES_PARTICIPANT_LOG_NO_SERVICE_d, 0x20d4013u, "no service with ID %d\n")                                  \
    X(PRES_PARTICIPANT_LOG_SERVICE_HAS_GROUP, 0x20d4014u, "service has group\n")                                 \
    X(PRES_PARTICIPANT_LOG_SERVICE_UPDATE_RATE_ERROR, 0x20d4015u, "service update rate error\n")                 \
    X(PRES_PARTICIPANT_LOG_TAKE_SEMAPHORE, 0x20d4016u, "!take semaphore\n")                                      \
    X(PRES_PARTICIPANT_LOG_GIVE_SEMAPHORE, 0x20d4017u, "!give semaphore\n")                                      \
    X(PRES_PARTICIPANT_LOG_ALREADY_EXISTS_ss, 0x20d4018u, "%s %s already exists\n")                              \
    X(PRES_PARTICIPANT_LOG_FILTER_NOT_REGISTERED_s, 0x20d4019u, "content filter type %s is not registered\n")    \
    X(PRES_PARTICIPANT_LOG_FILTER_USERS_d, 0x20d401Au, "content filter type has %d users\n")                     \
    X(PRES_PARTICIPANT_LOG_GET_TYPE_PLUGIN, 0x20d401Bu, "!get type plug-in\n")                                   \
    X(PRES_PARTICIPANT_LOG_INVALID_TOPIC, 0x20d401Cu, "invalid topic\n")                                         \
    X(PRES_PARTICIPANT_LOG_GET_READ_ONLY_AREA_s, 0x20d401Du, "!getReadOnlyArea %s\n")                            \
    X(PRES_PARTICIPANT_LOG_EQUAL_PROPERTY_s, 0x20d401Eu, "!equal property: %s\n")                                \
    X(PRES_PARTICIPANT_LOG_COPY_SEQUENCE_FOR_s, 0x20d401Fu, "!copy sequence for %s\n")                           \
    X(PRES_PARTICIPANT_LOG_GET_BUFFER_FOR_s, 0x20d4020u, "!get buffer for %s\n")                                 \
    X(PRES_PARTICIPANT_LOG_MODIFY_IMMUTABLE_s, 0x20d4021u, "!modify immutable property of %s\n")                 \
    X(PRES_PARTICIPANT_LOG_SECURITY_FUNCTION_xxxs, 0x20d4022u,                                                   \
      "[Local Participant: %x %x %x] !security function %s\n")                                                   \
    X(PRES_PARTICIPANT_LOG_GET_s, 0x20d4023u, "!get %s\n")                                                       \
    X(PRES_PARTICIPANT_LOG_TEXT_s, 0x20d4024u, "%s\n")                                                           \
    X(PRES_PARTICIPANT_LOG_GOTO_KEY_s, 0x20d4025u, "!goto key %s\n")                                             \
    X(PRES_PARTICIPANT_LOG_COPY_IN_TABLE_s, 0x20d4026u, "!copy in table %s\n")

PRES_PARTICIPANT_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
