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
#define DDS_DYNAMICDATA_LOG_MESSAGES(X)                                                                      \
    X(DDS_DYNAMICDATA_LOG_OTHER_LANGUAGE_sd, 0x20f1300u,                                                     \
      "%s: the TypeCode belongs to a different langauge API (%d)\n")                                         \
    X(DDS_DYNAMICDATA_LOG_CAST_NOT_ALLOWED_ss, 0x20f1301u, " Casting (%s) into (%s) is not allowed\n")       \
    X(DDS_DYNAMICDATA_LOG_RESERVE_FAILURE_ds, 0x20f1302u, " Could not reserve buffer of %d bytes for %s.\n") \
    X(DDS_DYNAMICDATA_LOG_RELEASE_FAILURE_s, 0x20f1303u, " Could not release the %s buffer.\n")              \
    X(DDS_DYNAMICDATA_LOG_GET_FAILURE_s, 0x20f1304u, "!get %s\n")                                            \
    X(DDS_DYNAMICDATA_LOG_TEXT_s, 0x20f1305u, "%s\n")                                                        \
    X(DDS_DYNAMICDATA_LOG_RESIZE_FAILURE_lulu, 0x20f1306u,                                                   \
      " Could not resize sequence to length = %lu with max = %lu. \n")                                       \
    X(DDS_DYNAMICDATA_LOG_FINALIZE_FAILURE_s, 0x20f1307u, "ERROR: Failed to finalize %s\n")                  \
    X(DDS_DYNAMICDATA_LOG_PROPERTY_INVALID_s, 0x20f1308u, " Property invalid: %s.\n")                        \
    X(DDS_DYNAMICDATA_LOG_TYPECODE_ERROR_ds, 0x20f1309u, "typecode error %d on %s\n")                        \
    X(DDS_DYNAMICDATA_LOG_PROPERTIES_INCONSISTENT_ss, 0x20f130au, " Properties inconsistent: %s, %s.\n")     \
    X(DDS_DYNAMICDATA_LOG_CREATE_FAILURE_s, 0x20f130bu, "ERROR: Failed to create %s\n")

#define DDS_DYNAMICDATA_LOG_DECLARE(NAME, CODE, FORMAT) static const QELLogMessage NAME = {CODE, FORMAT};
DDS_DYNAMICDATA_LOG_MESSAGES(DDS_DYNAMICDATA_LOG_DECLARE)
#undef DDS_DYNAMICDATA_LOG_DECLARE

/* The module's one log site: tests the masks before formatting anything. */
#define DDSDynamicData_log(LEVEL, RECORD, ...) \
    QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA, (LEVEL), (RECORD), ##__VA_ARGS__)
#define DDSDynamicData_logError(RECORD, ...) DDSDynamicData_log(QEL_LOG_LEVEL_ERROR, RECORD, ##__VA_ARGS__)
#define DDSDynamicData_logWarning(RECORD, ...) DDSDynamicData_log(QEL_LOG_LEVEL_WARNING, RECORD, ##__VA_ARGS__)
#define DDSDynamicData_isErrorEnabled()                           \
    ((DDSLog_g_masks.verbosityMask & QEL_LOG_LEVEL_ERROR) != 0 && \
     (DDSLog_g_masks.submoduleMask & DDS_SUBMODULE_MASK_DYNAMICDATA) != 0)

#endif
