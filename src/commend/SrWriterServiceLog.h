#ifndef QEL_COMMEND_SRWRITERSERVICELOG_H
#define QEL_COMMEND_SRWRITERSERVICELOG_H

#include "commend/CommendLog.h"

/* The reliable writer's submodule bit in the module's masks. */
#define COMMEND_SUBMODULE_MASK_SR_WRITER 0x040u

/* The reliable writer's own records, codes 0x20b0500 to 0x20b06ff; the module's shared ones are in CommendLog.h. */
#define COMMEND_LOG_MESSAGES_SR_WRITER(X)                                                                    \
    X(COMMEND_LOG_SRW_NO_SPACE_STRUCTURE_d, 0x20b0500u, "no space on heap for structure of size %d bytes\n") \
    X(COMMEND_LOG_SRW_PRECONDITION_s, 0x20b0501u, "!precondition: %s\n")                                     \
    X(COMMEND_LOG_SRW_ADD_s, 0x20b0502u, "!add %s\n")                                                        \
    X(COMMEND_LOG_SRW_CREATE_WR_s, 0x20b0503u, "!create WR %s\n")                                            \
    X(COMMEND_LOG_SRW_GET_WEAK_REFERENCE_s, 0x20b0504u, "!getWeakReference %s\n")                            \
    X(COMMEND_LOG_SRW_DELETE_GUID_xxxx, 0x20b0505u, "!delete %x.%x.%x.%x\n")                                 \
    X(COMMEND_LOG_SRW_OVERRIDES_LEFT_OUT_sd, 0x20b0506u, "%s override locators beyond %d left out\n")        \
    X(COMMEND_LOG_SRW_SENDS_GAP_TO_READER_sduxdudux, 0x20b0507u,                                             \
      "%s:[%d,%u] writer oid 0x%x sends GAP for sn [(%#010d,%08u)-(%#010d,%08u)) to reader 0x%x\n")          \
    X(COMMEND_LOG_SRW_WINDOW_INCREASED_d, 0x20b0540u, "send window size increased, new value %d\n")          \
    X(COMMEND_LOG_SRW_WINDOW_DECREASED_d, 0x20b0541u, "send window size decreased, new value %d\n")

COMMEND_LOG_MESSAGES_SR_WRITER(QEL_LOG_MESSAGE_DECLARE)

#endif
