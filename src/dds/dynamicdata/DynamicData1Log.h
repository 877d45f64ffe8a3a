#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATA1LOG_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATA1LOG_H

#include "dds/dynamicdata/DynamicDataLog.h"

/*
 * Records of the first-generation dynamic data: X(NAME, code, format). Its
 * messages carry no leading blank. New codes take the next free one from
 * 0x20f1800 (up to 0x20f18ff); a test keeps them unique.
 */
#define DDS_DYNAMICDATA1_LOG_MESSAGES(X)                                               \
    X(DDS_DYNAMICDATA1_LOG_TYPECODE_ERROR_ds, 0x20f1800u, "typecode error %d on %s\n") \
    X(DDS_DYNAMICDATA1_LOG_CREATE_FAILURE_s, 0x20f1801u, "!create %s\n")               \
    X(DDS_DYNAMICDATA1_LOG_COPY_FAILURE_s, 0x20f1802u, "ERROR: Failed to copy %s\n")

#define DDS_DYNAMICDATA1_LOG_DECLARE(NAME, CODE, FORMAT) static const QELLogMessage NAME = {CODE, FORMAT};
DDS_DYNAMICDATA1_LOG_MESSAGES(DDS_DYNAMICDATA1_LOG_DECLARE)
#undef DDS_DYNAMICDATA1_LOG_DECLARE

/* Same module and submodule as the second generation: the masks are shared. */
#define DDSDynamicData1_logError(RECORD, ...) DDSDynamicData_log(QEL_LOG_LEVEL_ERROR, RECORD, ##__VA_ARGS__)
#define DDSDynamicData1_logErrorWithName(OPERATION, RECORD, ...) \
    DDSDynamicData_logErrorWithName(OPERATION, RECORD, ##__VA_ARGS__)

#endif
