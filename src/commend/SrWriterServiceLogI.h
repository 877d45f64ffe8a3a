#ifndef QEL_COMMEND_SRWRITERSERVICELOGI_H
#define QEL_COMMEND_SRWRITERSERVICELOGI_H

#include "commend/CommendLogI.h"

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
    X(COMMEND_LOG_SRW_REMOVE_s, 0x20b0510u, "!remove %s\n")                                                  \
    X(COMMEND_LOG_SRW_SENDS_PREEMPTIVE_HB_sxdudu, 0x20b0511u,                                                \
      "%s: writer oid 0x%x sends preemptive HB for sn (%#010d,%08u)-(%#010d,%08u)\n")                        \
    X(COMMEND_LOG_SRW_SENDS_PREEMPTIVE_GAP_sduxxxxx, 0x20b0512u,                                             \
      "%s:[%d,%u] writer oid 0x%x sends preemptive GAP to volatile reader (0x%x,0x%x,0x%x,0x%x)\n")          \
    X(COMMEND_LOG_SRW_SENDS_RESPONSE_HB_sduxdududu, 0x20b0513u,                                              \
      "%s:[%d,%u] writer oid 0x%x sends response HB for sn (%#010d,%08u)-(%#010d,%08u) epoch(%d)\n")         \
    X(COMMEND_LOG_SRW_RECEIVES_ACKNACK_sduxxxxxdudddd, 0x20b0514u,                                           \
      "%s:[%d,%u] writer oid 0x%x receives ACKNACK from reader 0x%x.%x.%x.%x for lead [(%#010d,%08u)] "      \
      "bitcount(%d), epoch(%d), isPureNack(%d)\n")                                                           \
    X(COMMEND_LOG_SRW_RESENDS_sdusXXXXdu, 0x20b0515u,                                                        \
      "%s:[%d,%u] writer oid 0x%x resends %s to reader (0x%X,0x%X,0x%X,0x%X), sn [(%#010d,%08u)]\n")         \
    X(COMMEND_LOG_SRW_SENDS_PIGGYBACK_HB_sduxdududu, 0x20b0516u,                                             \
      "%s:[%d,%u] writer oid 0x%x sends piggyback HB for sn (%#010d,%08u)-(%#010d,%08u, epoch(%d))\n")       \
    X(COMMEND_LOG_SRW_SENDS_HB_sduxdududu, 0x20b0517u,                                                       \
      "%s:[%d,%u] writer oid 0x%x sends HB for sn (%#010d,%08u)-(%#010d,%08u), epoch(%d)\n")                 \
    X(COMMEND_LOG_SRW_SCHEDULES_REPAIR_sduxdu, 0x20b0518u,                                                   \
      "%s:[%d,%u] writer oid 0x%x schedules repair job for sn (%#010d,%08u)\n")                              \
    X(COMMEND_LOG_SRW_SENDS_GAP_TO_READER_sduxdudux, 0x20b0507u,                                             \
      "%s:[%d,%u] writer oid 0x%x sends GAP for sn [(%#010d,%08u)-(%#010d,%08u)) to reader 0x%x\n")          \
    X(COMMEND_LOG_SRW_WINDOW_INCREASED_d, 0x20b0540u, "send window size increased, new value %d\n")          \
    X(COMMEND_LOG_SRW_WINDOW_DECREASED_d, 0x20b0541u, "send window size decreased, new value %d\n")

COMMEND_LOG_MESSAGES_SR_WRITER(QEL_LOG_MESSAGE_DECLARE)

#endif
