#ifndef QEL_PRES_PARTICIPANT_PRESLOG_H
#define QEL_PRES_PARTICIPANT_PRESLOG_H

#include "log/Log.h"

/* This module's mask pair (defined and registered in PRESLogMasks.cpp). */
extern QELLogModuleMasks PRESLog_g_masks;
void PRESLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

/* Submodule bits of the presentation module (0x20d). */
#define PRES_SUBMODULE_MASK_PARTICIPANT 0x0001u
#define PRES_SUBMODULE_MASK_PS_SERVICE 0x0002u
#define PRES_SUBMODULE_MASK_WRITER_HISTORY 0x0004u
#define PRES_SUBMODULE_MASK_READER_QUEUE 0x0008u
#define PRES_SUBMODULE_MASK_TYPE_PLUGIN 0x0010u
#define PRES_SUBMODULE_MASK_COMMON 0x0020u
#define PRES_SUBMODULE_MASK_SECURITY 0x0040u

/*
 * Every record of the participant folder, once: X(NAME, code, format). Codes
 * 0x20d2000 to 0x20d2fff belong here; the writer-history driver keeps its own
 * from 0x20d3000. Add new ones at the end with the next free code; a test
 * keeps the codes unique.
 */
#define PRES_LOG_MESSAGES(X)                                                                                   \
    X(PRES_LOG_TEXT_s, 0x20d2000u, "%s\n")                                                                     \
    X(PRES_LOG_FAILURE_s, 0x20d2001u, "!%s\n")                                                                 \
    X(PRES_LOG_PRECONDITION, 0x20d2002u, "!precondition\n")                                                    \
    X(PRES_LOG_CREATE_s, 0x20d2003u, "!create %s\n")                                                           \
    X(PRES_LOG_INIT_s, 0x20d2004u, "!init %s\n")                                                               \
    X(PRES_LOG_GET_s, 0x20d2005u, "!get %s\n")                                                                 \
    X(PRES_LOG_GET_BUFFER_FOR_s, 0x20d2006u, "!get buffer for %s\n")                                           \
    X(PRES_LOG_NO_HEAP_STRUCTURE_d, 0x20d2007u, "no space on heap for structure of size %d bytes\n")           \
    X(PRES_LOG_NO_HEAP_ALIGNED_dd, 0x20d2008u,                                                                 \
      "no space on heap for structure of size %d bytes aligned at %d bytes\n")                                 \
    X(PRES_LOG_NO_HEAP_ARRAY_dd, 0x20d2009u, "no space on heap for array with %d elements of size %d bytes\n") \
    X(PRES_LOG_NO_HEAP_STRING_d, 0x20d200Au, "no space on heap for string of %d characters\n")                 \
    X(PRES_LOG_EXCEED_MAXIMUM_COUNT_sd, 0x20d200Bu, "%s exceed maximum count %d\n")                            \
    X(PRES_LOG_SERIALIZATION_ERROR_s, 0x20d200Cu, "serialization error: %s\n")                                 \
    X(PRES_LOG_DESERIALIZATION_ERROR_s, 0x20d200Du, "deserialization error: %s\n")                             \
    X(PRES_LOG_AVAILABLE_SPACE_uu, 0x20d200Eu, "available space %u < %u\n")                                    \
    X(PRES_LOG_INCONSISTENT_VALUE_s, 0x20d200Fu, "inconsistent value: %s\n")                                   \
    X(PRES_LOG_INCONSISTENT_VALUES_ss, 0x20d2010u, "inconsistent values: %s and %s\n")                         \
    X(PRES_LOG_INVALID_PROPERTY_s, 0x20d2011u, "invalid property %s\n")                                        \
    X(PRES_LOG_INVALID_s, 0x20d2012u, "invalid %s\n")                                                          \
    X(PRES_LOG_ERROR_PARSING_PROPERTY_s, 0x20d2013u, "error parsing property '%s'\n")                          \
    X(PRES_LOG_SECURITY_FUNCTION_xxxs, 0x20d2014u, "[Local Participant: %x %x %x] !security function %s\n")    \
    X(PRES_LOG_ENTER_WORKER_EA_s, 0x20d2015u, "!enter worker (%s)'s exclusive area\n")                         \
    X(PRES_LOG_LEAVE_WORKER_EA_s, 0x20d2016u, "!leave worker (%s)'s exclusive area\n")                         \
    X(PRES_LOG_INCOMPATIBLE_DATA_REPRESENTATION_ss, 0x20d2017u,                                                \
      "incompatible data representation qos: writer %s; reader %s\n")                                          \
    X(PRES_LOG_COPY_SEQUENCE_FOR_s, 0x20d2018u, "!copy sequence for %s\n")

PRES_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
