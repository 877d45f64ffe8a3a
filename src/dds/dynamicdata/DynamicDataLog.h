#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATALOG_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATALOG_H

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/CommonMessages.h"
#include "log/Log.h"

/* Dynamic data logs in the DDS module under its own area. */
#define DDS_SUBMODULE_MASK_DYNAMICDATA 0x40000u

/*
 * Records only this module uses: X(NAME, code, format). The shared DDS and
 * common records (out of resources, "!%s\n"...) are used from their own
 * headers. New codes take the next free one from 0x20f1300 (up to 0x20f13ff);
 * a test keeps them unique.
 */
#define DDS_DYNAMICDATA_LOG_MESSAGES(X)                                                                             \
    X(DDS_DYNAMICDATA_LOG_OTHER_LANGUAGE_sd, 0x20f1300u,                                                            \
      "%s: the TypeCode belongs to a different langauge API (%d)\n")                                                \
    X(DDS_DYNAMICDATA_LOG_CAST_NOT_ALLOWED_ss, 0x20f1301u, " Casting (%s) into (%s) is not allowed\n")              \
    X(DDS_DYNAMICDATA_LOG_RESERVE_FAILURE_ds, 0x20f1302u, " Could not reserve buffer of %d bytes for %s.\n")        \
    X(DDS_DYNAMICDATA_LOG_RELEASE_FAILURE_s, 0x20f1303u, " Could not release the %s buffer.\n")                     \
    X(DDS_DYNAMICDATA_LOG_GET_FAILURE_s, 0x20f1304u, "!get %s\n")                                                   \
    X(DDS_DYNAMICDATA_LOG_TEXT_s, 0x20f1305u, "%s\n")                                                               \
    X(DDS_DYNAMICDATA_LOG_RESIZE_FAILURE_lulu, 0x20f1306u,                                                          \
      " Could not resize sequence to length = %lu with max = %lu. \n")                                              \
    X(DDS_DYNAMICDATA_LOG_FINALIZE_FAILURE_s, 0x20f1307u, "ERROR: Failed to finalize %s\n")                         \
    X(DDS_DYNAMICDATA_LOG_PROPERTY_INVALID_s, 0x20f1308u, " Property invalid: %s.\n")                               \
    X(DDS_DYNAMICDATA_LOG_TYPECODE_ERROR_ds, 0x20f1309u, "typecode error %d on %s\n")                               \
    X(DDS_DYNAMICDATA_LOG_PROPERTIES_INCONSISTENT_ss, 0x20f130au, " Properties inconsistent: %s, %s.\n")            \
    X(DDS_DYNAMICDATA_LOG_CREATE_FAILURE_s, 0x20f130bu, "ERROR: Failed to create %s\n")                             \
    X(DDS_DYNAMICDATA_LOG_INVALID_KIND_ss, 0x20f130cu,                                                              \
      " DynamicData object has invalid TypeCode kind %s for this operation. Only DynamicData objects with "         \
      "TypeCode kind %s are valid.\n")                                                                              \
    X(DDS_DYNAMICDATA_LOG_NO_HEAP_STRUCTURE_d, 0x20f130du, "no space on heap for structure of size %d bytes\n")     \
    X(DDS_DYNAMICDATA_LOG_UNBIND_CACHED_FAILURE, 0x20f130eu, " Unbinding cached member failed.\n")                  \
    X(DDS_DYNAMICDATA_LOG_MEMBER_BOUND_sd, 0x20f130fu, " %s has a member with member id %d bound.\n")               \
    X(DDS_DYNAMICDATA_LOG_AUTO_UNBIND, 0x20f1310u,                                                                  \
      " finalizing object bound to a member, automatically unbinding now.\n")                                       \
    X(DDS_DYNAMICDATA_LOG_UNBIND_FAILURE, 0x20f1311u, " Unbind complex member failed.\n")                           \
    X(DDS_DYNAMICDATA_LOG_NO_TYPE, 0x20f1312u, " This DynamicData object does not have an associated type.\n")      \
    X(DDS_DYNAMICDATA_LOG_DIFFERENT_TYPES_ss, 0x20f1313u,                                                           \
      " Objects have different types. self type = %s, other type = %s\n")                                           \
    X(DDS_DYNAMICDATA_LOG_INVALID_MEMBER_REQUEST, 0x20f1314u, " Invalid member request.\n")                         \
    X(DDS_DYNAMICDATA_LOG_ID_OR_NAME_REQUIRED, 0x20f1315u,                                                          \
      " Either the member_id or the member_name must be specified.\n")                                              \
    X(DDS_DYNAMICDATA_LOG_ID_NAME_MISMATCH_ds, 0x20f1316u,                                                          \
      " The provided member_id (%d) and member_name (%s) do not match.\n")                                          \
    X(DDS_DYNAMICDATA_LOG_NO_MEMBER_INDEX_ds, 0x20f1317u, " Cannot find a member with index %d in type %s.\n")      \
    X(DDS_DYNAMICDATA_LOG_NO_MEMBER_sds, 0x20f1318u, " Cannot find a member (name = \"%s\", id = %d) in type %s\n") \
    X(DDS_DYNAMICDATA_LOG_UNION_INDEX_d, 0x20f1319u,                                                                \
      " Invalid index request (%d). Only index 0 is accepted for unions. Index 0 will return information "          \
      "about the currently set member.\n")                                                                          \
    X(DDS_DYNAMICDATA_LOG_NO_MEMBER_ID_ds, 0x20f131au, " Cannot find a member with id %d in type %s\n")             \
    X(DDS_DYNAMICDATA_LOG_UNION_NOT_SELECTED_sdd, 0x20f131bu,                                                       \
      " The union member (name = \"%s\", label = %d) is not the currently selected member (label = %d).\n")         \
    X(DDS_DYNAMICDATA_LOG_OUT_OF_BOUNDS_dsd, 0x20f131cu,                                                            \
      " The index %d of the array/sequence %s is out-of-bounds [0, %d].\n")                                         \
    X(DDS_DYNAMICDATA_LOG_NO_HEAP_STRING_d, 0x20f131du, "no space on heap for string of %d characters\n")           \
    X(DDS_DYNAMICDATA_LOG_TYPE_NOT_SUPPORTED_s, 0x20f131eu, "type not supported (%s)\n")                            \
    X(DDS_DYNAMICDATA_LOG_SERIALIZED_FORM, 0x20f131fu,                                                              \
      " The sample holds its serialized form: its members cannot be read or changed.\n")

DDS_DYNAMICDATA_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#define DDSDynamicData_isErrorEnabled()                                             \
    ((QELLogModuleMasks_getVerbosity(DDSLog_g_masks) & QEL_LOG_LEVEL_ERROR) != 0 && \
     (QELLogModuleMasks_getSubmodules(DDSLog_g_masks) & DDS_SUBMODULE_MASK_DYNAMICDATA) != 0)

#endif
