#include "mig/Rtps.h"

const char *MIGRtps_getSubmessageName(int32_t id)
{
    if (id < 0 || id > 0xFF) {
        return nullptr;
    }
    switch ((uint8_t)id) {
#define MIG_RTPS_SUBMESSAGE_NAME_CASE(name, id, printed, direction, fixedSize, octetsToInlineQos, flags) \
    case id:                                                                                             \
        return printed;
        MIG_RTPS_SUBMESSAGE_LIST(MIG_RTPS_SUBMESSAGE_NAME_CASE)
#undef MIG_RTPS_SUBMESSAGE_NAME_CASE
    default:
        return id <= MIG_RTPS_HEARTBEAT_VIRTUAL ? "UNKNOWN" : nullptr;
    }
}
