#ifndef QEL_DDS_SQLFILTER_SQLFILTERLOGI_H
#define QEL_DDS_SQLFILTER_SQLFILTERLOGI_H

#include "dds/infrastructure/DDSLogMessages.h"

/* Submodule bit of the SQL content filter in the DDS module's mask. */
#define DDS_SUBMODULE_MASK_SQLFILTER 0x2000u

/*
 * The filter language's log records, one line each: X(NAME, code, format).
 * New records take the next free code of 0x20f1400..0x20f14ff.
 */
#define DDS_SQLFILTER_LOG_LIST(X)                            \
    X(DDS_SQLFILTER_LOG_PARSE_MESSAGE_s, 0x20f1400u, "%s\n") \
    X(DDS_SQLFILTER_LOG_SCANNER_FATAL_s, 0x20f1401u, "%s\n") \
    X(DDS_SQLFILTER_LOG_PARAMETER_STRING_s, 0x20f1402u, "SQL compiler failed to parse parameter string '%s'\n")

DDS_SQLFILTER_LOG_LIST(QEL_LOG_MESSAGE_DECLARE)

#endif
