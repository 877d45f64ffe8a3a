#ifndef QEL_PRES_READERQUEUE_READERQUEUELOG_H
#define QEL_PRES_READERQUEUE_READERQUEUELOG_H

#include "pres/common/PRESLog.h"

/*
 * The reader queues' records, once: X(NAME, code, format). They log under the
 * presentation module with the reader-queue submodule; codes 0x20d5000 to
 * 0x20d5fff. Add new ones at the end with the next free code; a test keeps the
 * codes unique.
 */
#define PRES_RQ_LOG_MESSAGES(X)                                                                                   \
    X(PRES_RQ_LOG_FAILURE_s, 0x20d5000u, "!%s\n")                                                                 \
    X(PRES_RQ_LOG_TEXT_s, 0x20d5001u, "%s\n")                                                                     \
    X(PRES_RQ_LOG_PRECONDITION, 0x20d5002u, "!precondition\n")                                                    \
    X(PRES_RQ_LOG_CREATE_s, 0x20d5003u, "!create %s\n")                                                           \
    X(PRES_RQ_LOG_INIT_s, 0x20d5004u, "!init %s\n")                                                               \
    X(PRES_RQ_LOG_GET_s, 0x20d5005u, "!get %s\n")                                                                 \
    X(PRES_RQ_LOG_ADD_s, 0x20d5006u, "!add %s\n")                                                                 \
    X(PRES_RQ_LOG_ASSERT_s, 0x20d5007u, "!assert %s\n")                                                           \
    X(PRES_RQ_LOG_NO_HEAP_STRUCTURE_d, 0x20d5008u, "no space on heap for structure of size %d bytes\n")           \
    X(PRES_RQ_LOG_ODBC_ERROR_s, 0x20d5009u, "ODBC error: %s\n")                                                   \
    X(PRES_RQ_LOG_NO_HEAP_ARRAY_dd, 0x20d500Au, "no space on heap for array with %d elements of size %d bytes\n") \
    X(PRES_RQ_LOG_FAILURE_ss, 0x20d500Bu, "!%s%s\n")                                                              \
    X(PRES_RQ_LOG_SECURITY_FUNCTION_xxxs, 0x20d500Cu, "[Local Participant: %x %x %x] !security function %s\n")    \
    X(PRES_RQ_LOG_NO_HEAP_STRING_d, 0x20d5100u, "no space on heap for string of %d characters\n")                 \
    X(PRES_RQ_LOG_REMOVE_s, 0x20d5101u, "!remove %s\n")                                                           \
    X(PRES_RQ_LOG_EXCEEDED_MAX_s, 0x20d5102u, "exceeded max %s\n")                                                \
    X(PRES_RQ_LOG_DESERIALIZATION_ERROR_s, 0x20d5103u, "deserialization error: %s\n")                             \
    X(PRES_RQ_LOG_DESERIALIZE_sss, 0x20d5104u, "deserialize %s error in topic '%s' with type '%s'\n")             \
    X(PRES_RQ_LOG_ALREADY_CREATED_s, 0x20d5110u, "%s already created\n")                                          \
    X(PRES_RQ_LOG_BATCH_REJECTED_dsd, 0x20d5120u,                                                                 \
      "Batch rejected. The number of samples in the batch, %d, exceeds the DataReader's %s resource limit, %d\n") \
    X(PRES_RQ_LOG_QUERY_CONDITION_MEMORY, 0x20d6002u,                                                             \
      "There was an error allocating memory while evaluating query conditions. This may lead to incomplete "      \
      "QueryCondition results. All samples are still available to read or take from the reader queue without a "  \
      "condition.\n")

PRES_RQ_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
