#ifndef QEL_MIG_MIGLOG_H
#define QEL_MIG_MIGLOG_H

#include "log/Log.h"

/* This module's mask pair (defined and registered in MigLogMasks.cpp). */
extern QELLogModuleMasks MIGLog_g_masks;
void MIGLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

/* Submodule bits of the RTPS messages module (0x20a). */
#define MIG_SUBMODULE_MASK_GENERATOR 0x01u
#define MIG_SUBMODULE_MASK_INTERPRETER 0x02u
#define MIG_SUBMODULE_MASK_RTPS 0x04u

/*
 * Every record of the module, once: {name, code, format}. Add new ones at the
 * end with the next free code; a test keeps the codes unique.
 */
#define MIG_LOG_MESSAGES(X)                                                                              \
    X(MIG_LOG_TEXT_s, 0x20a0000u, "%s\n")                                                                \
    X(MIG_LOG_FAILURE_s, 0x20a0001u, "!%s\n")                                                            \
    X(MIG_LOG_PRECONDITION, 0x20a0002u, "!precondition\n")                                               \
    X(MIG_LOG_INVALID_APP_ACK, 0x20a0003u, "!invalid APP_ACK message\n")                                 \
    X(MIG_LOG_GET_s, 0x20a0004u, "!get %s\n")                                                            \
    X(MIG_LOG_GET_TIME, 0x20a0005u, "!getTime\n")                                                        \
    X(MIG_LOG_SPACE_ASSERT, 0x20a0006u, "!space assert\n")                                               \
    X(MIG_LOG_SERIALIZE_BUFFER_TOO_SMALL, 0x20a0007u, "serialize buffer too small\n")                    \
    X(MIG_LOG_MESSAGE_SIZE_MAX_CHANGED_dds, 0x20a0008u, "changing message_size_max from %d to %d %s\n")  \
    X(MIG_LOG_ENCODE_SUBMESSAGE, 0x20a0009u, "!encode_submessage\n")                                     \
    X(MIG_LOG_ENCODE_RTPS_MESSAGE, 0x20a000Au, "!encode_rtps_message\n")                                 \
    X(MIG_LOG_ENCODED_MESSAGE_TOO_LARGE_dd, 0x20a000Bu,                                                  \
      "resulting encoded RTPS message is too large: it has a size of %d > message_size_max %d.\n")       \
    X(MIG_LOG_CREATE_WORKER_SPECIFIC_OBJECT, 0x20a000Cu, "!create worker-specific object\n")             \
    X(MIG_LOG_NO_HEAP_STRUCTURE_d, 0x20a000Du, "no space on heap for structure of size %d bytes\n")      \
    X(MIG_LOG_NO_HEAP_ALIGNED_dd, 0x20a000Eu,                                                            \
      "no space on heap for structure of size %d bytes aligned at %d bytes\n")                           \
    X(MIG_LOG_AVAILABLE_SPACE_dd, 0x20a000Fu, "available space %d < %d\n")                               \
    X(MIG_LOG_NOT_ALIGNED_d, 0x20a0010u, "submessage not aligned to %d\n")                               \
    X(MIG_LOG_SUBMESSAGE_FROM_sxx, 0x20a0011u, "%s from %#X,%#X\n")                                      \
    X(MIG_LOG_START_s, 0x20a0012u, "!start %s\n")                                                        \
    X(MIG_LOG_LOCK_s, 0x20a0013u, "!lock %s\n")                                                          \
    X(MIG_LOG_ASSERT_s, 0x20a0014u, "!assert %s\n")                                                      \
    X(MIG_LOG_ALREADY_CREATED_s, 0x20a0015u, "%s already created\n")                                     \
    X(MIG_LOG_GOTO_KEY_s, 0x20a0016u, "!goto key %s\n")                                                  \
    X(MIG_LOG_REMOVE_RECORD_s, 0x20a0017u, "!remove record %s\n")                                        \
    X(MIG_LOG_REMOVE_TABLE_s, 0x20a0018u, "!remove table %s\n")                                          \
    X(MIG_LOG_STOPPED_s, 0x20a0019u, "stopped %s\n")                                                     \
    X(MIG_LOG_CREATE_TABLE_s, 0x20a001Au, "!create table %s\n")                                          \
    X(MIG_LOG_GET_WORKER_SPECIFIC_OBJECT, 0x20a001Bu, "!get worker-specific object\n")                   \
    X(MIG_LOG_INCORRECT_CRC, 0x20a001Cu, "Incorrect CRC detected. Updating statistics. Dropping entire message\n") \
    X(MIG_LOG_SENT_s, 0x20a001Du, "sent %s\n")

MIG_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
