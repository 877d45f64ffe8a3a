#ifndef QEL_WRITER_HISTORY_WRITERHISTORYDRIVERLOG_H
#define QEL_WRITER_HISTORY_WRITERHISTORYDRIVERLOG_H

#include "pres/common/PRESLog.h"

/*
 * The writer-history driver's records, once: X(NAME, code, format). It logs
 * under the presentation module with its writer-history submodule; codes
 * 0x20d3000 to 0x20d3fff. Add new ones at the end with the next free code; a
 * test keeps the codes unique.
 */
#define PRES_WH_LOG_MESSAGES(X)                                                                                   \
    X(PRES_WH_LOG_FAILURE_s, 0x20d3000u, "!%s\n")                                                                 \
    X(PRES_WH_LOG_TEXT_s, 0x20d3001u, "%s\n")                                                                     \
    X(PRES_WH_LOG_PRECONDITION, 0x20d3002u, "!precondition\n")                                                    \
    X(PRES_WH_LOG_CREATE_s, 0x20d3003u, "!create %s\n")                                                           \
    X(PRES_WH_LOG_INIT_s, 0x20d3004u, "!init %s\n")                                                               \
    X(PRES_WH_LOG_GET_s, 0x20d3005u, "!get %s\n")                                                                 \
    X(PRES_WH_LOG_ADD_s, 0x20d3006u, "!add %s\n")                                                                 \
    X(PRES_WH_LOG_GET_BUFFER_FOR_s, 0x20d3007u, "!get buffer for %s\n")                                           \
    X(PRES_WH_LOG_DELETED_s, 0x20d3008u, "deleted %s\n")                                                          \
    X(PRES_WH_LOG_PLUGIN_RESULT_ss, 0x20d3009u, "!%s in topic '%s'\n")                                            \
    X(PRES_WH_LOG_SAMPLE_DISCARDED, 0x20d300Au, "Sample discarded (no matching sessions)\n")                      \
    X(PRES_WH_LOG_SAME_NAME_REGISTERED, 0x20d300Bu,                                                               \
      "A writer history plugin with the same name has already been registered\n")                                 \
    X(PRES_WH_LOG_SAME_PLUGIN_REGISTERED, 0x20d300Cu,                                                             \
      "The writer history plugin object has already been registered\n")                                           \
    X(PRES_WH_LOG_SN_OUT_OF_ORDER_du, 0x20d300Du,                                                                 \
      "sequence number out of order. Expected greater or equal to (%d,%u)\n")                                     \
    X(PRES_WH_LOG_SERIALIZE_ERROR_sssd, 0x20d300Eu,                                                               \
      "serialize %s error in topic '%s' with type '%s' and encapsulationId %d\n")                                 \
    X(PRES_WH_LOG_SECURITY_FUNCTION_xxxs, 0x20d300Fu, "[Local Participant: %x %x %x] !security function %s\n")    \
    X(PRES_WH_LOG_NO_HEAP_STRUCTURE_d, 0x20d3010u, "no space on heap for structure of size %d bytes\n")           \
    X(PRES_WH_LOG_NO_HEAP_ARRAY_dd, 0x20d3011u, "no space on heap for array with %d elements of size %d bytes\n") \
    X(PRES_WH_LOG_PROPERTY_REQUIRED_ssss, 0x20d3012u, " [Topic: %s, Type: %s]: property %s is required for %s\n") \
    X(PRES_WH_LOG_UNSECURE_WITH_TOKENS, 0x20d3013u,                                                               \
      "not using security, but retrieved non-empty crypto tokens from secure durable writer history.\n")          \
    X(PRES_WH_LOG_SECURE_WITHOUT_TOKENS, 0x20d3014u,                                                              \
      "using security, but retrieved empty crypto tokens from non-secure durable writer history.\n")              \
    X(PRES_WH_LOG_BUFFER_FUNCTIONS, 0x20d3015u,                                                                   \
      "typePlugin: getBuffer/returnBuffer can be either both NULL or both not NULL\n")                            \
    X(PRES_WH_LOG_SIGN_WITHOUT_SECURITY_PLUGIN, 0x20d3016u,                                                       \
      "samples cannot be signed: the participant has no security plugin\n")                                       \
    X(PRES_WH_LOG_DESERIALIZE_ERROR_sss, 0x20d3017u, "deserialize %s error in topic '%s' with type '%s'\n")       \
    X(PRES_WH_LOG_BATCH_PRIORITY_sdd, 0x20d3018u, "%s batch priority:%d, sample priority:%d\n")

PRES_WH_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
