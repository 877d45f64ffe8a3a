#ifndef QEL_DDS_TYPECODE_TYPECODELOG_H
#define QEL_DDS_TYPECODE_TYPECODELOG_H

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/CommonMessages.h"
#include "log/Log.h"

/*
 * The TypeCode layer logs in the DDS module under the type-definition area;
 * the two list traces of the factory at the trace bit 0x40 of its verbosity
 * mask, which none of the named verbosities sets.
 */
#define DDS_SUBMODULE_MASK_TYPECODE 0x20000u
#define DDS_TYPECODE_LOG_LEVEL_LIST_TRACE 0x40u

/*
 * Records only this module uses: X(NAME, code, format). The shared DDS and
 * common records (bad parameter, out of resources, "!%s\n"...) are used from
 * their own headers. New codes take the next free one from 0x20f1000; a test
 * keeps them unique.
 */
#define DDS_TYPECODE_LOG_MESSAGES(X)                                                                                \
    X(DDS_TYPECODE_LOG_TYPECODE_ERROR_ds, 0x20f1000u, "typecode error %d on %s\n")                                  \
    X(DDS_TYPECODE_LOG_FINALIZE_FAILURE_s, 0x20f1001u, "ERROR: Failed to finalize %s\n")                            \
    X(DDS_TYPECODE_LOG_CREATE_FAILURE_s, 0x20f1002u, "ERROR: Failed to create %s\n")                                \
    X(DDS_TYPECODE_LOG_SERIALIZATION_ERROR_s, 0x2070000u, "serialization error: %s\n")                              \
    X(DDS_TYPECODE_LOG_HEAP_STRUCTURE_d, 0x2022000u, "no space on heap for structure of size %d bytes\n")           \
    X(DDS_TYPECODE_LOG_HEAP_STRING_d, 0x2022002u, "no space on heap for string of %d characters\n")                 \
    X(DDS_TYPECODE_LOG_EXPRESSION_PARSE_ERROR_ds, 0x20f1003u, "expression parse error at column %d: %s\n")          \
    X(DDS_TYPECODE_LOG_EXPRESSION_TOKEN_TOO_LONG_ds, 0x20f1004u,                                                    \
      "expression parse error at column %d: token '%s' is too long\n")                                              \
    X(DDS_TYPECODE_LOG_INTERNAL_ERROR_s, 0x20f1100u, "internal error: %s\n")                                        \
    X(DDS_TYPECODE_LOG_LIST_ENTRY_ddxxxxxxxxxxxxxxxxsdps, 0x20F0C1Du,                                               \
      "TC [l=%d, op=%d, h=%02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x] (n=%s, rc: %d, tc: " \
      "%p): %s\n")                                                                                                  \
    X(DDS_TYPECODE_LOG_PROGRAMS_ENTRY_ppssdxps, 0x20F0C1Eu,                                                         \
      "TCProg [tTc:%p, tc:%p] (%s %s) (rc: %d, m:%x prog: %p): %s\n")

DDS_TYPECODE_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
