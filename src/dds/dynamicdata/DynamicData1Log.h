#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATA1LOG_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATA1LOG_H

#include "dds/dynamicdata/DynamicDataLog.h"

/*
 * Records of the first-generation dynamic data: X(NAME, code, format). Its
 * messages carry no leading blank. New codes take the next free one from
 * 0x20f1800 (up to 0x20f18ff); a test keeps them unique.
 */
#define DDS_DYNAMICDATA1_LOG_MESSAGES(X)                                                                               \
    X(DDS_DYNAMICDATA1_LOG_TYPECODE_ERROR_ds, 0x20f1800u, "typecode error %d on %s\n")                                 \
    X(DDS_DYNAMICDATA1_LOG_CREATE_FAILURE_s, 0x20f1801u, "!create %s\n")                                               \
    X(DDS_DYNAMICDATA1_LOG_COPY_FAILURE_s, 0x20f1802u, "ERROR: Failed to copy %s\n")                                   \
    X(DDS_DYNAMICDATA1_LOG_STREAM_ERROR_OF_TYPE_ss, 0x20f1803u, "stream error trying to access %s of type %s\n")       \
    X(DDS_DYNAMICDATA1_LOG_STREAM_ERROR_MEMBER_ss, 0x20f1804u, "stream error trying to access member %s in type %s\n") \
    X(DDS_DYNAMICDATA1_LOG_STREAM_ERROR_s, 0x20f1805u, "stream error trying to access %s\n")                           \
    X(DDS_DYNAMICDATA1_LOG_UNKNOWN_DISCRIMINATOR_d, 0x20f1806u, "WARNING: unknown union discriminator %d\n")           \
    X(DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_s, 0x20f1807u, "internal error trying to %s\n")                              \
    X(DDS_DYNAMICDATA1_LOG_FAILURE_s, 0x20f1808u, "!%s\n")                                                             \
    X(DDS_DYNAMICDATA1_LOG_TYPE_NOT_SUPPORTED_s, 0x20f1809u, "type not supported (%s)\n")                              \
    X(DDS_DYNAMICDATA1_LOG_ADD_FAILURE_s, 0x20f180au, "!add %s\n")                                                     \
    X(DDS_DYNAMICDATA1_LOG_PLAIN_s, 0x20f180bu, "%s\n")                                                                \
    X(DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, 0x20f180cu, "ERROR: Bad parameter: %s\n")                                  \
    X(DDS_DYNAMICDATA1_LOG_BOUND_TO_MEMBER_d, 0x20f180du, "invalid operation, bound to member id %d\n")                \
    X(DDS_DYNAMICDATA1_LOG_TYPE_NOT_INITIALIZED, 0x20f180eu, "type not initialized\n")                                 \
    X(DDS_DYNAMICDATA1_LOG_UNABLE_TO_GROW_BUFFER, 0x20f180fu, "unable to grow buffer\n")                               \
    X(DDS_DYNAMICDATA1_LOG_NOT_BOUND_ss, 0x20f1810u, "invalid operation, %s is not bound to %s\n")                     \
    X(DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_CODE_ds, 0x20f1811u, "internal error %d trying to %s\n")                     \
    X(DDS_DYNAMICDATA1_LOG_SERIALIZATION_ERROR_s, 0x20f1812u, "serialization error: %s\n")                             \
    X(DDS_DYNAMICDATA1_LOG_DESERIALIZATION_ERROR_s, 0x20f1813u, "deserialization error: %s\n")                         \
    X(DDS_DYNAMICDATA1_LOG_PROPERTY_INVALID_s, 0x20f1814u, "property invalid: %s\n")                                   \
    X(DDS_DYNAMICDATA1_LOG_PROPERTIES_INCONSISTENT_ss, 0x20f1815u, "properties inconsistent: %s, %s\n")                \
    X(DDS_DYNAMICDATA1_LOG_KEY_NOT_SUPPORTED_s, 0x20f1816u, "key field not supported (%s)\n")                          \
    X(DDS_DYNAMICDATA1_LOG_DESTRUCTING_BOUND, 0x20f1817u,                                                              \
      "WARNING: destructing object bound to a member, automatically unbinding now\n")                                  \
    X(DDS_DYNAMICDATA1_LOG_OUT_OF_RESOURCES_s, 0x20f1818u, "ERROR: Out of resources for %s\n")                         \
    X(DDS_DYNAMICDATA1_LOG_SOURCE_BOUND_sd, 0x20f1819u, "invalid operation, %s bound to member id %d\n")               \
    X(DDS_DYNAMICDATA1_LOG_DESTINATION_TOO_SMALL, 0x20f181au, "destination buffer too small\n")                        \
    X(DDS_DYNAMICDATA1_LOG_CREATE_ERROR_s, 0x20f181bu, "ERROR: Failed to create %s\n")

DDS_DYNAMICDATA1_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
