#ifndef QEL_COMMEND_COMMENDLOG_H
#define QEL_COMMEND_COMMENDLOG_H

#include "log/Log.h"

/* Submodule bits of the protocol services module (0x20b). */
#define COMMEND_SUBMODULE_MASK_FRAGMENTED_SAMPLE_TABLE 0x001u
#define COMMEND_SUBMODULE_MASK_ENDPOINT 0x002u /* endpoint records, bitmap and send helpers */
#define COMMEND_SUBMODULE_MASK_PASSIVE_FACADE 0x004u
#define COMMEND_SUBMODULE_MASK_ACTIVE_FACADE 0x008u
#define COMMEND_SUBMODULE_MASK_BE_WRITER 0x010u
#define COMMEND_SUBMODULE_MASK_BE_READER 0x020u
#define COMMEND_SUBMODULE_MASK_SR_READER 0x080u
#define COMMEND_SUBMODULE_MASK_ANON_WRITER 0x100u
#define COMMEND_SUBMODULE_MASK_ANON_READER 0x200u

/*
 * Every record of the module, once: {name, code, format}. Add new ones at the
 * end with the next free code; a test keeps the codes unique.
 */
#define COMMEND_LOG_MESSAGES(X)                                                                          \
    X(COMMEND_LOG_TEXT_s, 0x20b0000u, "%s\n")                                                            \
    X(COMMEND_LOG_FAILURE_s, 0x20b0001u, "!%s\n")                                                        \
    X(COMMEND_LOG_PRECONDITION, 0x20b0002u, "!precondition\n")                                           \
    X(COMMEND_LOG_INIT_s, 0x20b0003u, "!init %s\n")                                                      \
    X(COMMEND_LOG_GET_s, 0x20b0004u, "!get %s\n")                                                        \
    X(COMMEND_LOG_DELETE_s, 0x20b0005u, "!delete %s\n")                                                  \
    X(COMMEND_LOG_MALLOC_lu, 0x20b0006u, "!malloc %lu bytes\n")                                          \
    X(COMMEND_LOG_SAMPLE_SIZE_ABOVE_MAX_dd, 0x20b0007u, "sampleSize (%d) is more than maxSampleSize (%d)\n") \
    X(COMMEND_LOG_INVALID_FRAGMENT_NUMBER_dd, 0x20b0008u,                                                \
      "asserted invalid fragment number input, lastFragmentNum = %d > maxfrags = %d\n")                  \
    X(COMMEND_LOG_CREATE_s, 0x20b0009u, "!create %s\n")                                                  \
    X(COMMEND_LOG_INVALID_s, 0x20b000Au, "invalid %s\n")                                                \
    X(COMMEND_LOG_START_s, 0x20b000Bu, "!start %s\n")                                                    \
    X(COMMEND_LOG_GOTO_WR_s, 0x20b000Cu, "!goto WR %s\n")                                                \
    X(COMMEND_LOG_MODIFY_s, 0x20b000Du, "!modify %s\n")                                                  \
    X(COMMEND_LOG_GOTO_KEY_s, 0x20b000Eu, "!goto key %s\n")                                              \
    X(COMMEND_LOG_WRITER_FRAGMENTATION_xxxxdd, 0x20b000Fu,                                                \
      "[Local Participant: %x %x %x | Local Endpoint %x] Local writer will fragment samples if their "    \
      "serialized size is greater than %d bytes. When fragmenting samples, local writer will send a "     \
      "maximum of %d bytes per fragment.\n")                                                              \
    X(COMMEND_LOG_NO_DESTINATIONS_xxxxxxxxs, 0x20b0010u,                                                 \
      "[Local Participant: %x %x %x | Local Endpoint %x] [Remote Participant: %x %x %x | Remote Endpoint " \
      "%x] No destinations available to %s. This could prevent communication with the remote endpoint.\n") \
    X(COMMEND_LOG_ADD_TO_MIG_s, 0x20b0011u, "!add %s to MIG\n")                                          \
    X(COMMEND_LOG_LOCK_s, 0x20b0012u, "!lock %s\n")                                                      \
    X(COMMEND_LOG_REMOVE_RECORD_s, 0x20b0013u, "!remove record %s\n")                                    \
    X(COMMEND_LOG_REMOVE_TABLE_s, 0x20b0014u, "!remove table %s\n")                                      \
    X(COMMEND_LOG_CREATE_TABLE_s, 0x20b0015u, "!create table %s\n")                                      \
    X(COMMEND_LOG_CREATE_WORKER_SPECIFIC_OBJECT, 0x20b0016u, "!create worker-specific object\n")          \
    X(COMMEND_LOG_AVAILABLE_SPACE_dd, 0x20b0017u, "available space %d < %d\n")                           \
    X(COMMEND_LOG_SKIP_ERROR_s, 0x20b0018u, "skip error: %s\n")                                          \
    X(COMMEND_LOG_ASSERT_s, 0x20b0019u, "!assert %s\n")

#define COMMEND_LOG_DECLARE(NAME, CODE, FORMAT) static const QELLogMessage NAME = {CODE, FORMAT};
COMMEND_LOG_MESSAGES(COMMEND_LOG_DECLARE)
#undef COMMEND_LOG_DECLARE

#define COMMEND_LOG(SUBMODULE, LEVEL, RECORD, ...) \
    QELLog_log(COMMENDLog_g_masks, SUBMODULE, LEVEL, RECORD, ##__VA_ARGS__)

#endif
