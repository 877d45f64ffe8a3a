#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATA2PLUGINLOG_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATA2PLUGINLOG_H

#include "dds/dynamicdata/DynamicDataLog.h"

/* The proxy type supports log in their own area of the DDS module. */
#define DDS_SUBMODULE_MASK_PROXY_TYPE_SUPPORT 0x200000u

/*
 * Records of the front, the type supports and the type plug-in: X(NAME, code,
 * format), codes 0x20f1600..0x20f16ff; a test keeps them unique.
 */
#define DDS_DYNAMICDATA2_PLUGIN_LOG_MESSAGES(X)                                                                   \
    X(DDS_DD2PLUGIN_LOG_BAD_PARAMETER_s, 0x20f1600u, "ERROR: Bad parameter: %s\n")                                \
    X(DDS_DD2PLUGIN_LOG_INITIALIZE_FAILURE_s, 0x20f1601u, "ERROR: Failed to initialize %s\n")                     \
    X(DDS_DD2PLUGIN_LOG_CREATE_FAILURE_s, 0x20f1602u, "ERROR: Failed to create %s\n")                             \
    X(DDS_DD2PLUGIN_LOG_GET_FAILURE_s, 0x20f1603u, "ERROR: Failed to get %s\n")                                   \
    X(DDS_DD2PLUGIN_LOG_TYPECODE_ERROR_ds, 0x20f1604u, "typecode error %d on %s\n")                               \
    X(DDS_DD2PLUGIN_LOG_REGISTER_FAILURE_ss, 0x20f1605u, "!%s%s\n")                                               \
    X(DDS_DD2PLUGIN_LOG_FAILURE_s, 0x20f1606u, "!%s\n")                                                           \
    X(DDS_DD2PLUGIN_LOG_CREATION_FAILURE_s, 0x20f1607u, "!create %s\n")                                           \
    X(DDS_DD2PLUGIN_LOG_INIT_FAILURE_s, 0x20f1608u, "!init %s\n")                                                 \
    X(DDS_DD2PLUGIN_LOG_ASSERT_FAILURE_s, 0x20f1609u, "!assert %s\n")                                             \
    X(DDS_DD2PLUGIN_LOG_ZERO_COPY_NOT_FLAT_s, 0x20f160au,                                                         \
      " DynamicData only supports zero copy types when combined with flat data. Zero copy will not be supported " \
      "for type %s.\n")                                                                                           \
    X(DDS_DD2PLUGIN_LOG_TEXT_s, 0x20f160bu, "%s\n")                                                               \
    X(DDS_DD2PLUGIN_LOG_SERIALIZATION_ERROR_s, 0x20f160cu, "serialization error: %s\n")                           \
    X(DDS_DD2PLUGIN_LOG_DESERIALIZATION_ERROR_s, 0x20f160du, "deserialization error: %s\n")                       \
    X(DDS_DD2PLUGIN_LOG_RESERVE_FAILURE_ds, 0x20f160eu, " Could not reserve buffer of %d bytes for %s.\n")        \
    X(DDS_DD2PLUGIN_LOG_UNASSIGNABLE_s, 0x20f160fu, "unassignable sample of type %s\n")                           \
    X(DDS_DD2PLUGIN_LOG_REMOVE_FAILURE_s, 0x20f1610u, "!remove %s\n")                                             \
    X(DDS_DD2PLUGIN_LOG_STRUCTURE_SPACE_d, 0x20f1611u, "no space on heap for structure of size %d bytes\n")

DDS_DYNAMICDATA2_PLUGIN_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
