#include "mig/Rtps.h"

namespace {

/* Ids 6, 16, 17 and 22 keep the names of the protocol's first generation. */
const char *const kSubmessageNames[] = {
    "INVALID",       "PAD",          "VAR",           "ISSUE",      "UNKNOWN",         "UNKNOWN",
    "ACK",           "HEARTBEAT",    "GAP",           "INFO_TS",    "UNKNOWN",         "UNKNOWN",
    "INFO_SRC",      "INFO_REPLY_IP4", "INFO_DST",    "INFO_REPLY", "DATA_FRAG",       "NOKEY_DATA_FRAG",
    "NACK_FRAG",     "HEARTBEAT_FRAG", "DATA_SESSION", "DATA",      "DATA_FRAG_X",     "ACK_BATCH",
    "DATA_BATCH",    "HEARTBEAT_BATCH", "ACK_SESSION", "HEARTBEAT_SESSION", "APP_ACK", "APP_ACK_CONF",
    "HEARTBEAT_VIRTUAL",
};

} // namespace

const char *MIGRtps_getSubmessageName(int32_t id)
{
    if (id < 0 || id >= (int32_t)(sizeof(kSubmessageNames) / sizeof(kSubmessageNames[0]))) {
        return nullptr;
    }
    return kSubmessageNames[id];
}
