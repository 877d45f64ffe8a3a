#ifndef QEL_WRITER_HISTORY_WRITERHISTORYLOG_H
#define QEL_WRITER_HISTORY_WRITERHISTORYLOG_H

#include "log/Log.h"

/* This module's mask pair (defined and registered in WriterHistoryLogMasks.cpp). */
extern QELLogModuleMasks WriterHistoryLog_g_masks;
void WriterHistoryLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

/* Submodule bits of the writer-history module (0x216). */
#define WRITERHISTORY_SUBMODULE_MASK_MEMORY 0x1u
#define WRITERHISTORY_SUBMODULE_MASK_SESSION 0x2u
#define WRITERHISTORY_SUBMODULE_MASK_MANAGERS 0x4u
#define WRITERHISTORY_SUBMODULE_MASK_DATABASE 0x4000u

/*
 * Every record of the module, once: {name, code, format}. Add new ones at the
 * end with the next free code; a test keeps the codes unique and in range.
 */
#define WRITERHISTORY_LOG_MESSAGES(X)                                                                         \
    X(WRITERHISTORY_LOG_INSTANCE_NOT_FOUND, 0x2160000u, "instance not found\n")                               \
    X(WRITERHISTORY_LOG_OUT_OF_ORDER, 0x2160001u, "out of order\n")                                           \
    X(WRITERHISTORY_LOG_LIFESPAN_EXPIRED, 0x2160002u, "lifespan expired\n")                                   \
    X(WRITERHISTORY_LOG_HISTORY_FULL, 0x2160003u, "writer history full\n")                                    \
    X(WRITERHISTORY_LOG_RESOURCE_CONTENTION, 0x2160004u, "resource contention\n")                             \
    X(WRITERHISTORY_LOG_OUT_OF_RESOURCES, 0x2160005u, "out of resources\n")                                   \
    X(WRITERHISTORY_LOG_EMPTY_COHERENT_SET, 0x2160006u, "empty coherent set\n")                               \
    X(WRITERHISTORY_LOG_SAMPLE_DISCARDED, 0x2160007u, "Sample discarded (no matching sessions)\n")            \
    X(WRITERHISTORY_LOG_NO_FULLY_ACKED_INSTANCES, 0x2160008u, "no fully acked instances for replacement\n")   \
    X(WRITERHISTORY_LOG_NO_INSTANCES, 0x2160009u, "no instances for replacement\n")                           \
    X(WRITERHISTORY_LOG_EXCEEDED_MAX_ENTRIES, 0x216000Au, "exceeded max entries\n")                           \
    X(WRITERHISTORY_LOG_LOANED_ENTRY, 0x216000Bu, "loaned entry\n")                                           \
    X(WRITERHISTORY_LOG_FAILURE_s, 0x216000Cu, "!%s\n")                                                       \
    X(WRITERHISTORY_LOG_CREATE_s, 0x216000Du, "!create %s\n")                                                 \
    X(WRITERHISTORY_LOG_GET_s, 0x216000Eu, "!get %s\n")                                                       \
    X(WRITERHISTORY_LOG_INIT_s, 0x216000Fu, "!init %s\n")                                                     \
    X(WRITERHISTORY_LOG_ADD_s, 0x2160010u, "!add %s\n")                                                       \
    X(WRITERHISTORY_LOG_REMOVE_s, 0x2160011u, "!remove %s\n")                                                 \
    X(WRITERHISTORY_LOG_PRECONDITION, 0x2160012u, "!precondition\n")                                          \
    X(WRITERHISTORY_LOG_PRECONDITION_s, 0x2160013u, "!precondition: %s\n")                                    \
    X(WRITERHISTORY_LOG_MALLOC_lu, 0x2160014u, "!malloc %lu bytes\n")                                         \
    X(WRITERHISTORY_LOG_NO_HEAP_STRUCTURE_d, 0x2160015u, "no space on heap for structure of size %d bytes\n") \
    X(WRITERHISTORY_LOG_NO_HEAP_ARRAY_dd, 0x2160016u,                                                         \
      "no space on heap for array with %d elements of size %d bytes\n")                                       \
    X(WRITERHISTORY_LOG_EXCEEDED_MAX_VIRTUAL_WRITERS, 0x2160100u, "exceeded max virtual writers\n")           \
    X(WRITERHISTORY_LOG_VIRTUAL_SAMPLE_NOT_FOUND, 0x2160101u, "virtual sample not found\n")                   \
    X(WRITERHISTORY_LOG_ASSERT_s, 0x2160200u, "!assert %s\n")                                                 \
    X(WRITERHISTORY_LOG_MESSAGE_s, 0x2160201u, "%s\n")                                                        \
    X(WRITERHISTORY_LOG_DURABLE_SUBSCRIPTION_NAME_TOO_LONG_d, 0x2160202u,                                     \
      "durable subscription name too long: at most %d characters\n")                                          \
    X(WRITERHISTORY_LOG_ODBC_PREVIOUS_ERROR, 0x2160203u,                                                      \
      "Operations on the ODBC writer history are not allowed due to previous error\n")                        \
    X(WRITERHISTORY_LOG_DELETED_s, 0x2160204u, "deleted %s\n")

WRITERHISTORY_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
