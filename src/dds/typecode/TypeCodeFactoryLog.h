#ifndef QEL_DDS_TYPECODE_TYPECODEFACTORYLOG_H
#define QEL_DDS_TYPECODE_TYPECODEFACTORYLOG_H

#include "dds/typecode/TypeCodeLog.h"

/*
 * Log sites of the TypeCode factory, its creation operations and the size
 * utilities. They print in the type-definition area of the DDS module; the
 * two list traces at the trace bit 0x40 of its verbosity mask, which none of
 * the named verbosities sets.
 */
#define DDS_TYPECODE_SUBMODULE_MASK DDS_SUBMODULE_MASK_TYPECODE
#define DDS_TYPECODE_LOG_LEVEL_LIST_TRACE 0x40u

/* Records of the DDS module the factory adds to the TypeCode module's: X(NAME, code, format). A test keeps the codes unique. */
#define DDS_TYPECODE_FACTORY_LOG_MESSAGES(X)                                                                        \
    X(DDS_TYPECODE_LOG_LIST_ENTRY_ddxxxxxxxxxxxxxxxxsdps, 0x20F0C1Du,                                               \
      "TC [l=%d, op=%d, h=%02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x] (n=%s, rc: %d, tc: " \
      "%p): %s\n")                                                                                                  \
    X(DDS_TYPECODE_LOG_PROGRAMS_ENTRY_ppssdxps, 0x20F0C1Eu,                                                         \
      "TCProg [tTc:%p, tc:%p] (%s %s) (rc: %d, m:%x prog: %p): %s\n")                                               \
    X(DDS_TYPECODE_LOG_INTERNAL_ERROR_s, 0x20f1100u, "internal error: %s\n")

#define DDS_TYPECODE_FACTORY_LOG_DECLARE(NAME, CODE, FORMAT) static const QELLogMessage NAME = {CODE, FORMAT};
DDS_TYPECODE_FACTORY_LOG_MESSAGES(DDS_TYPECODE_FACTORY_LOG_DECLARE)
#undef DDS_TYPECODE_FACTORY_LOG_DECLARE

#define DDSTypeCodeFactory_log(LEVEL, RECORD, ...) \
    QELLog_log(DDSLog_g_masks, DDS_TYPECODE_SUBMODULE_MASK, LEVEL, RECORD, ##__VA_ARGS__)
#define DDSTypeCodeFactory_logError(RECORD, ...) DDSTypeCodeFactory_log(QEL_LOG_LEVEL_ERROR, RECORD, ##__VA_ARGS__)
/* A site that reports under the name of the public operation a shared walk serves. */
#define DDSTypeCodeFactory_logNamed(METHOD, RECORD, ...) \
    QELLog_logWithName(DDSLog_g_masks, DDS_TYPECODE_SUBMODULE_MASK, QEL_LOG_LEVEL_ERROR, METHOD, RECORD, ##__VA_ARGS__)

#endif
