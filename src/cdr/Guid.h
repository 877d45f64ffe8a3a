#ifndef QEL_CDR_GUID_H
#define QEL_CDR_GUID_H

#include <stddef.h>
#include <stdint.h>

/*
 * A GUID as every layer keeps it in memory: the prefix's three words (host,
 * application, instance) and the entity id word, all in host byte order, the
 * entity kind in the entity id's low byte. One record for the wire layer, the
 * presentation layer and the DDS layer's conversions: histories and tables
 * compare and copy it as 16 plain bytes, so it has no padding.
 */
struct MIGRtpsGuidPrefix {
    uint32_t hostId;
    uint32_t appId;
    uint32_t instanceId;
};

struct MIGRtpsGuid {
    MIGRtpsGuidPrefix prefix;
    uint32_t objectId;
};

static_assert(sizeof(MIGRtpsGuidPrefix) == 12, "a GUID prefix is three words");
static_assert(offsetof(MIGRtpsGuid, objectId) == 12, "the entity id follows the prefix");
static_assert(sizeof(MIGRtpsGuid) == 16, "a GUID is 16 bytes without padding");

#endif
