#ifndef QEL_DDS_SQLFILTER_SQLFILTERCOMPILELOGI_H
#define QEL_DDS_SQLFILTER_SQLFILTERCOMPILELOGI_H

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/Log.h"

#ifndef DDS_SUBMODULE_MASK_SQLFILTER
#define DDS_SUBMODULE_MASK_SQLFILTER 0x2000u
#endif

/*
 * Log records of symbol resolution, code generation, compile and evaluation:
 * X(NAME, code, format). New records take the next free code of
 * 0x20f1700..0x20f17ff.
 */
#define DDS_SQLFILTER_COMPILE_LOG_LIST(X)                                                                              \
    X(DDS_SQLFILTER_COMPILE_LOG_PLAIN_s, 0x20f1700u, "%s\n")                                                           \
    X(DDS_SQLFILTER_COMPILE_LOG_INTERNAL_ERROR_s, 0x20f1701u, "internal error: %s\n")                                  \
    X(DDS_SQLFILTER_COMPILE_LOG_NOT_AGGREGATION_s, 0x20f1702u, "symbol starting with [%s] is not a union or struct\n") \
    X(DDS_SQLFILTER_COMPILE_LOG_NOT_NULLABLE_s, 0x20f1703u, "symbol starting with [%s] cannot be compared to null\n")  \
    X(DDS_SQLFILTER_COMPILE_LOG_NOT_PRIMITIVE_s, 0x20f1704u, "symbol starting with [%s] is not a primitive\n")         \
    X(DDS_SQLFILTER_COMPILE_LOG_MEMBER_NOT_FOUND_s, 0x20f1705u, "member starting with [%s] not found\n")               \
    X(DDS_SQLFILTER_COMPILE_LOG_INDEX_RANGE_d, 0x20f1706u, "index < 0 || index > %d\n")                                \
    X(DDS_SQLFILTER_COMPILE_LOG_INDEX_BRACKET, 0x20f1707u, "] missing on array index\n")                               \
    X(DDS_SQLFILTER_COMPILE_LOG_DIMENSIONS_dd, 0x20f1708u,                                                             \
      "incorrect number of array dimensions: %d found, expected %d\n")                                                 \
    X(DDS_SQLFILTER_COMPILE_LOG_SEQUENCE_RANGE_dd, 0x20f1709u, "sequence length out of range: %d > %d\n")              \
    X(DDS_SQLFILTER_COMPILE_LOG_NOT_ENUM_s, 0x20f170au, "symbol starting with [%s] is not an enum\n")                  \
    X(DDS_SQLFILTER_COMPILE_LOG_ILLEGAL_OPERATION, 0x20f170bu, "INTERNAL ERROR: illegal operation\n")                  \
    X(DDS_SQLFILTER_COMPILE_LOG_COMPILER_FAILED_ds, 0x20f170cu, "SQL compiler failed with error-code: %d (%s)\n")      \
    X(DDS_SQLFILTER_COMPILE_LOG_GET_FAILURE_s, 0x20f170du, "!get %s\n")                                                \
    X(DDS_SQLFILTER_COMPILE_LOG_CREATE_FAILURE_s, 0x20f170eu, "!create %s\n")                                          \
    X(DDS_SQLFILTER_COMPILE_LOG_ADD_FAILURE_s, 0x20f170fu, "!add %s\n")                                                \
    X(DDS_SQLFILTER_COMPILE_LOG_FAILURE_s, 0x20f1710u, "!%s\n")                                                        \
    X(DDS_SQLFILTER_COMPILE_LOG_DESERIALIZATION_s, 0x20f1711u, "deserialization error: %s\n")                          \
    X(DDS_SQLFILTER_COMPILE_LOG_TYPECODE_ERROR_ds, 0x20f1712u, "typecode error %d on %s\n")                            \
    X(DDS_SQLFILTER_COMPILE_LOG_NEW_SIZE_su, 0x20f1713u, "%s: new size is %u bytes\n")                                 \
    X(DDS_SQLFILTER_COMPILE_LOG_BUFFER_TOO_SMALL_sdd, 0x20f1714u, "%s:Buffer max size of %d is too small; using %d\n") \
    X(DDS_SQLFILTER_COMPILE_LOG_FAILURE_ss, 0x20f1715u, "!%s%s\n")

DDS_SQLFILTER_COMPILE_LOG_LIST(QEL_LOG_MESSAGE_DECLARE)

#endif
