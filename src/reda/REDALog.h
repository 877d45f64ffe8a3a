#ifndef QEL_REDA_REDALOG_H
#define QEL_REDA_REDALOG_H

#include "log/Log.h"

/* This module's mask pair (defined and registered in REDALogMasks.cpp). */
extern QELLogModuleMasks REDALog_g_masks;
void REDALog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

/* Submodule bits of the data-structures module (0x204). */
#define REDA_SUBMODULE_MASK_BUFFER_MANAGER 0x1u
#define REDA_SUBMODULE_MASK_FAST_BUFFER_POOL 0x2u
#define REDA_SUBMODULE_MASK_SEQUENCE_NUMBER 0x8u
#define REDA_SUBMODULE_MASK_CONCURRENT_QUEUE 0x20u
#define REDA_SUBMODULE_MASK_ORDERED_DATA_TYPE 0x80u
#define REDA_SUBMODULE_MASK_WORKER 0x100u
#define REDA_SUBMODULE_MASK_SKIPLIST 0x200u
#define REDA_SUBMODULE_MASK_HASHED_SKIPLIST 0x400u
#define REDA_SUBMODULE_MASK_TABLE 0x800u
#define REDA_SUBMODULE_MASK_DATABASE 0x1000u
#define REDA_SUBMODULE_MASK_STRING 0x2000u

/* Records of the data-structures module. Add new ones with the next free code of their group. */

/* Workers and exclusive areas. */
static const QELLogMessage REDA_LOG_WORKER_EA_FAILURE_s = {0x2042000u, "worker %s !EA\n"};
static const QELLogMessage REDA_LOG_ENTER_WORKER_EA_s = {0x2042001u, "!enter worker (%s)'s exclusive area\n"};
static const QELLogMessage REDA_LOG_LEAVE_WORKER_EA_s = {0x2042002u, "!leave worker (%s)'s exclusive area\n"};
static const QELLogMessage REDA_LOG_WORKER_DEADLOCK_RISK_spdd = {
    0x2042005u, "worker %s deadlock risk: cannot enter %p of level %d from level %d\n"};

/* Tables, cursors, weak references. */
static const QELLogMessage REDA_LOG_FREEZE_s = {0x2042C0Cu, "!freeze %s\n"};
static const QELLogMessage REDA_LOG_OUT_OF_REFERENCES = {0x2042C0Eu, "out of references\n"};

/* Databases. */
static const QELLogMessage REDA_LOG_CREATE_WORKER_SPECIFIC_OBJECT = {0x2042E00u, "!create worker-specific object\n"};
static const QELLogMessage REDA_LOG_START_s = {0x2042E01u, "!start %s\n"};
static const QELLogMessage REDA_LOG_GOTO_WEAK_REFERENCE_s = {0x2042E02u, "!goto WR %s\n"};
static const QELLogMessage REDA_LOG_CLEAN_UP_TABLE_s = {0x2042E03u, "!clean up %s table\n"};

/* Strings and filter expressions. */
static const QELLogMessage REDA_LOG_SQL_PARENTHESIS_COMPLEXITY = {0x2042D00u,
                                                                 "parenthesis complexity exceeded for match"};
static const QELLogMessage REDA_LOG_SQL_PARTIAL_TERM = {0x2042D01u, "syntax error partial term"};
static const QELLogMessage REDA_LOG_SQL_MISSING_OPERAND = {0x2042D02u, "syntax error missing operand"};
static const QELLogMessage REDA_LOG_SQL_NO_OPCODE = {0x2042D03u, "syntax error no match for opcode"};
static const QELLogMessage REDA_LOG_SQL_MISSING_BETWEEN_AND = {0x2042D04u,
                                                               "syntax error missing AND from BETWEEN range"};
static const QELLogMessage REDA_LOG_SQL_NO_PUBLISHER_PARAMETERS = {0x2042D05u,
                                                                   "publisher filter does not support parameters"};
static const QELLogMessage REDA_LOG_SQL_PARAMETER_INDEX = {0x2042D06u, "parameter index exceeds number of parameters"};
static const QELLogMessage REDA_LOG_SQL_UNMATCHED_PARENTHESIS = {0x2042D07u, "unmatched parenthesis"};
static const QELLogMessage REDA_LOG_SQL_NOT_CONNECTOR = {0x2042D08u, "NOT connector unsupported"};
static const QELLogMessage REDA_LOG_SQL_NO_CONNECTOR = {0x2042D09u, "no match for connector verb"};

#endif
