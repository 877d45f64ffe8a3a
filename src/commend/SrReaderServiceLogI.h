#ifndef QEL_COMMEND_SRREADERSERVICELOGI_H
#define QEL_COMMEND_SRREADERSERVICELOGI_H

#include "commend/CommendLogI.h"

/* The reliable reader's own records, codes 0x20b0400 to 0x20b04ff; the module's shared ones are in CommendLog.h. */
#define COMMEND_LOG_MESSAGES_SR_READER(X)                                                                              \
    X(COMMEND_LOG_SRR_CREATE_WR_s, 0x20b0400u, "!create WR %s\n")                                                      \
    X(COMMEND_LOG_SRR_ADD_s, 0x20b0401u, "!add %s\n")                                                                  \
    X(COMMEND_LOG_SRR_REMOVE_s, 0x20b0402u, "!remove %s\n")                                                            \
    X(COMMEND_LOG_SRR_DESERIALIZATION_ERROR_s, 0x20b0403u, "deserialization error: %s\n")                              \
    X(COMMEND_LOG_SRR_NON_ADDRESSABLE_LOCATOR_ss, 0x20b0404u,                                                          \
      "Discovered %s with GUID %s using a non-addressable locator.\n"                                                  \
      "This can occur if the transport is not installed and/or enabled in the local participant.\n"                    \
      "See README.md, section \"Non-addressable locators\", for additional info.\n")                                   \
    X(COMMEND_LOG_SRR_LOCATOR_DELETED_ssxxxx, 0x20b0405u, "%s: locator %s deleted for writer (0x%x,0x%x,0x%x,0x%x)\n") \
    X(COMMEND_LOG_SRR_LOCATOR_ADDED_ssxxxx, 0x20b0406u, "%s: locator %s added for writer (0x%x,0x%x,0x%x,0x%x)\n")     \
    X(COMMEND_LOG_SRR_DATA_FRAG_SIZES_INCONSISTENT_xxxxxxxx, 0x20b0407u,                                               \
      "[Local Participant: %x %x %x | Local Endpoint %x] [Remote Participant: %x %x %x | Remote Endpoint %x]: "        \
      "DATA_FRAG deserialized sizes are inconsistent. Dropping fragment...\n")

COMMEND_LOG_MESSAGES_SR_READER(QEL_LOG_MESSAGE_DECLARE)

#endif
