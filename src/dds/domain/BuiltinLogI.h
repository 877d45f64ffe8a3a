#ifndef QEL_DDS_DOMAIN_BUILTINLOGI_H
#define QEL_DDS_DOMAIN_BUILTINLOGI_H

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/Log.h"

/*
 * Log records of the built-ins (registry, topic data, predefined types):
 * X(NAME, code, format). The encoding's records keep their published codes;
 * the others take the next free code of 0x20f1900..0x20f19ff. A test keeps
 * the codes unique.
 */
#define DDS_BUILTIN_LOG_LIST(X)                                                                 \
    X(DDS_BUILTIN_LOG_TEXT_s, 0x2000005u, "%s\n")                                               \
    X(DDS_BUILTIN_LOG_SERIALIZATION_ERROR_s, 0x2070000u, "serialization error: %s\n")           \
    X(DDS_BUILTIN_LOG_DESERIALIZATION_ERROR_s, 0x2070001u, "deserialization error: %s\n")       \
    X(DDS_BUILTIN_LOG_INVALID_ENCAPSULATION_d, 0x2070003u, "invalid encapsulation id %d\n")     \
    X(DDS_BUILTIN_LOG_OUT_OF_RESOURCES_s, 0x20f0004u, "ERROR: Out of resources for %s\n")       \
    X(DDS_BUILTIN_LOG_FAILURE_s, 0x2000007u, "!%s\n")                                           \
    X(DDS_BUILTIN_LOG_GET_s, 0x2000014u, "!get %s\n")                                           \
    X(DDS_BUILTIN_LOG_CREATE_s, 0x20f1900u, "!create %s\n")                                     \
    X(DDS_BUILTIN_LOG_INIT_s, 0x20f1901u, "!init %s\n")                                         \
    X(DDS_BUILTIN_LOG_INVALID_s, 0x20f1902u, "invalid %s\n")                                    \
    X(DDS_BUILTIN_LOG_CREATE_FAILURE_s, 0x20f1903u, "ERROR: Failed to create %s\n")             \
    X(DDS_BUILTIN_LOG_LEAKING_ssd, 0x20f1904u, "%s: potentially leaking %s (%d bytes)\n")       \
    X(DDS_BUILTIN_LOG_INVALID_ENUM_ds, 0x20f1905u, "invalid enum value %d for enumerator %s\n") \
    X(DDS_BUILTIN_LOG_RECEIVED_INVALID_ENUM_ds, 0x20f1906u,                                     \
      "received invalid enumerator value %d for enumeration %s\n")                              \
    X(DDS_BUILTIN_LOG_REMOVE_s, 0x20f1907u, "!remove %s\n")                                     \
    X(DDS_BUILTIN_LOG_ADD_s, 0x20f1908u, "!add %s\n")                                           \
    X(DDS_BUILTIN_LOG_SET_XCDR, 0x20f1909u, "!set data representation to XCDR\n")               \
    X(DDS_BUILTIN_LOG_TRANSFORM_FAILURE_s, 0x20f190au, "ERROR: Failed to transform %s\n")       \
    X(DDS_BUILTIN_LOG_FOREIGN_SENDER_s, 0x20f1d80u, "%s names another participant than its writer's: dropped\n")

DDS_BUILTIN_LOG_LIST(QEL_LOG_MESSAGE_DECLARE)

#endif
