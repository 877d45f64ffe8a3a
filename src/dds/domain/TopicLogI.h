#ifndef QEL_DDS_DOMAIN_TOPICLOGI_H
#define QEL_DDS_DOMAIN_TOPICLOGI_H

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/Log.h"

/*
 * Log records of the entities (topics, content filters, publishers,
 * subscribers, conditions): X(NAME, code, format). Records without a
 * published code take the next free code of 0x20f1a00..0x20f1aff. A test
 * keeps the codes unique. The context records are pushed, not printed.
 */
#define DDS_TOPIC_LOG_LIST(X)                                                                           \
    X(DDS_TOPIC_LOG_ILLEGAL_OPERATION, 0x20f1a00u, "INTERNAL ERROR: illegal operation\n")               \
    X(DDS_TOPIC_LOG_LOCK_FAILURE, 0x20f1a01u, "ERROR: failed to lock entity\n")                         \
    X(DDS_TOPIC_LOG_UNLOCK_FAILURE, 0x20f1a02u, "ERROR: failed to unlock entity\n")                     \
    X(DDS_TOPIC_LOG_CREATE_FAILURE_s, 0x20f1a03u, "!create %s\n")                                       \
    X(DDS_TOPIC_LOG_FAILURE_s, 0x20f1a04u, "!%s\n")                                                     \
    X(DDS_TOPIC_LOG_FAILURE_ss, 0x20f1a05u, "!%s%s\n")                                                  \
    X(DDS_TOPIC_LOG_NO_ENDPOINT_NAME_ss, 0x20f1a06u, "%s: !get endpoint name for type %s\n")            \
    X(DDS_TOPIC_LOG_CONTEXT_LOOKUP_FILTERS_s, 0x20F0C20u, "LOOKUP_CF(%s)")                              \
    X(DDS_TOPIC_LOG_CONTEXT_UNREGISTER_FILTER_s, 0x20F0C21u, "UNREGISTER_CF %s")                        \
    X(DDS_ENTITY_LOG_CONTEXT_ENTITY_sX, 0x20F0002u, "%s(%X)")                                           \
    X(DDS_TOPIC_LOG_NOT_ENABLED_s, 0x20f1a07u, "ERROR: %s is not enabled\n")                            \
    X(DDS_TOPIC_LOG_ENABLED, 0x20f1a08u, "enabled\n")                                                   \
    X(DDS_TOPIC_LOG_DELETE_FAILURE_s, 0x20f1a09u, "!delete %s\n")                                       \
    X(DDS_TOPIC_LOG_CALLBACK_NOT_CALLED, 0x20f1a0au, "INTERNAL ERROR: user callback not called\n")      \
    X(DDS_TOPIC_LOG_PRECONDITION_s, 0x20f1a0bu, "!precondition: %s\n")                                  \
    X(DDS_TOPIC_LOG_CONTEXT_TOPIC_NAME_s, 0x20F0003u, "T=%s")                                           \
    X(DDS_ENTITY_LOG_CREATED_PUBLISHER, 0x20f0017u, "created publisher\n")                              \
    X(DDS_ENTITY_LOG_CREATED_SUBSCRIBER, 0x20f001bu, "created subscriber\n")                            \
    X(DDS_ENTITY_LOG_DELETED_PUBLISHER, 0x20f0018u, "deleted publisher\n")                              \
    X(DDS_ENTITY_LOG_DELETED_SUBSCRIBER, 0x20f001cu, "deleted subscriber\n")                            \
    X(DDS_ENTITY_LOG_AUTO_ENABLE_FAILURE, 0x20f1a0cu, "ERROR: Failed to auto-enable entity\n")          \
    X(DDS_ENTITY_LOG_PLAIN_s, 0x20f1a0du, "%s\n")                                                       \
    X(DDS_ENTITY_LOG_CONTEXT_DELETE_CONTAINED, 0x20f1a0fu, "DELETE_CONTAINED")                          \
    X(DDS_ENTITY_LOG_CONTEXT_GET_PUBS, 0x20F0C12u, "GET_PUBS")                                          \
    X(DDS_ENTITY_LOG_CONTEXT_GET_SUBS, 0x20F0C13u, "GET_SUBS")                                          \
    X(DDS_ENTITY_LOG_CONTEXT_GET_BUILTIN_PUB, 0x20F0C15u, "GET_BUILTIN_PUB")                            \
    X(DDS_ENTITY_LOG_CREATED_TOPIC_ss, 0x20f0015u, "created topic: topic=%s, type=%s\n")                \
    X(DDS_ENTITY_LOG_DELETED_TOPIC_ss, 0x20f0016u, "deleted topic: topic=%s, type=%s\n")                \
    X(DDS_ENTITY_LOG_RESERVED_TOPIC_NAME_s, 0x20f0022u, "reserved topic name: %s\n")                    \
    X(DDS_ENTITY_LOG_CONTEXT_LOOKUP_ENTITY, 0x20F0C19u, "LOOKUP ENTITY")                                \
    X(DDS_FACTORY_LOG_LOADING_PROFILES, 0x20f1a10u, "ERROR: loading profiles\n")                        \
    X(DDS_FACTORY_LOG_INCONSISTENT_QOS, 0x20f1a11u, "ERROR: Inconsistent QoS\n")                        \
    X(DDS_FACTORY_LOG_CREATED_PARTICIPANT_dd, 0x20f1a12u, "created participant: domain=%d, index=%d\n") \
    X(DDS_FACTORY_LOG_DELETED_PARTICIPANT_dd, 0x20f1a13u, "deleted participant: domain=%d, index=%d\n") \
    X(DDS_FACTORY_LOG_CONTEXT_PARTICIPANT, 0x20f1a14u, "Participant")                                   \
    X(DDS_ENTITY_LOG_CREATED_WRITER_s, 0x20f0019u, "created writer: topic=%s\n")                        \
    X(DDS_ENTITY_LOG_CREATED_READER_s, 0x20f001au, "created reader: topic=%s\n")                        \
    X(DDS_ENTITY_LOG_DELETED_WRITER_s, 0x20f1d40u, "deleted writer: topic=%s\n")                        \
    X(DDS_ENTITY_LOG_DELETED_READER_s, 0x20f1d41u, "deleted reader: topic=%s\n")                        \
    X(DDS_ENTITY_LOG_CONTEXT_GET_ALL_WRITERS, 0x20f1d42u, "GET ALL WRITERS")                            \
    X(DDS_ENTITY_LOG_CONTEXT_GET_ALL_READERS, 0x20f1d43u, "GET ALL READERS")                            \
    X(DDS_ENTITY_LOG_CONTEXT_NOTIFY_READERS, 0x20f1d44u, "NOTIFY READERS")                              \
    X(DDS_ENTITY_LOG_DENIED_PERMISSIONS, 0x20f003eu, "SECURITY ERROR: denied permissions\n")            \
    X(DDS_ENTITY_LOG_ENDPOINT_NOT_ENABLED, 0x20f0029u, "not enabled\n")                                 \
    X(DDS_ENTITY_LOG_ENDPOINT_UNSUPPORTED, 0x20f002bu, "unsupported\n")                                 \
    X(DDS_ENTITY_LOG_PRECONDITION_NOT_MET, 0x20f1ae0u, "INTERNAL ERROR: precondition not met\n")        \
    X(DDS_ENTITY_LOG_HANDLE_EXPECTED_ss, 0x20f1ae1u,                                                    \
      "ERROR: Bad parameter: %s. Incompatible instance handle. Expected '%s' instance handle\n")        \
    X(DDS_ENTITY_LOG_HANDLE_UNEXPECTED_sss, 0x20f1ae2u,                                                 \
      "ERROR: Bad parameter: %s. Incompatible instance handle. Unexpected '%s'-'%s' instance handle\n") \
    X(DDS_ENTITY_LOG_CREATE_FAILED_s, 0x20f1ae3u, "ERROR: Failed to create %s\n")                       \
    X(DDS_ENTITY_LOG_DELETE_FAILED_s, 0x20f1ae4u, "ERROR: Failed to delete %s\n")                       \
    X(DDS_ENTITY_LOG_ASSOCIATE_FILTERED_READER_FAILURE, 0x20f1d00u,                                     \
      "ERROR: Failed to associate reader and content filtered topic\n")

DDS_TOPIC_LOG_LIST(QEL_LOG_MESSAGE_DECLARE)

#endif
