#ifndef QEL_DDS_SQLFILTER_SQLFILTERSAMPLELOGI_H
#define QEL_DDS_SQLFILTER_SQLFILTERSAMPLELOGI_H

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/Log.h"

/*
 * Log sites of the filter sample's type tree and layout. They
 * print in the SQL filter area of the DDS module.
 */
#ifndef DDS_SUBMODULE_MASK_SQLFILTER
#define DDS_SUBMODULE_MASK_SQLFILTER 0x2000u
#endif

/* X(NAME, code, format); codes 0x20f1500..0x20f15ff belong to this list. */
#define DDS_SQLFILTER_SAMPLE_LOG_MESSAGES(X)                \
    X(DDS_SQLFILTER_SAMPLE_LOG_PLAIN_s, 0x20f1500u, "%s\n") \
    X(DDS_SQLFILTER_SAMPLE_LOG_INTERNAL_ERROR_s, 0x20f1501u, "internal error: %s\n")

DDS_SQLFILTER_SAMPLE_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
