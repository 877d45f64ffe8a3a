#ifndef QEL_CDR_CDRLOG_H
#define QEL_CDR_CDRLOG_H

#include "log/Log.h"

/* This module's mask pair (defined and registered in CdrLogMasks.cpp). */
extern QELLogModuleMasks QELCdrLog_g_masks;
void QELCdrLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

/* Submodule bits of the CDR module (0x207). */
#define QEL_CDR_SUBMODULE_MASK_STREAM 0x1u
#define QEL_CDR_SUBMODULE_MASK_TYPECODE 0x2u
#define QEL_CDR_SUBMODULE_MASK_TYPEOBJECT 0x4u

/*
 * Every record of the module, once: X(NAME, code, format). Add new ones with
 * the next free code; a test keeps the codes unique.
 */
#define QEL_CDR_LOG_MESSAGES(X)                                                                        \
    X(QEL_CDR_LOG_STRUCTURE_ALLOCATION_FAILURE_d, 0x2072000u,                                          \
      "no space on heap for structure of size %d bytes\n")                                             \
    X(QEL_CDR_LOG_SEQUENCE_LENGTH_EXCEEDS_MAXIMUM_dd, 0x2072001u,                                      \
      "sequence length (%d) exceeds maximum (%d)\n")                                                   \
    X(QEL_CDR_LOG_FAILURE_s, 0x2072002u, "%s\n")                                                       \
    X(QEL_CDR_LOG_FAILURE_BANG_s, 0x2072003u, "!%s\n")

QEL_CDR_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
