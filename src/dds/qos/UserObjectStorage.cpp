#include "dds/qos/UserObjectStorage.h"

#include <stdint.h>

/* The minimum alignment of each kind's record, by kind. */
static const DDS_UnsignedLong DDS_UserObjectStorage_g_minimumAlignment[DDS_USER_OBJECT_KIND_COUNT] = {
    8u, /* participant */
    4u, /* topic */
    4u, /* content-filtered topic */
    4u, /* publisher */
    4u, /* data writer */
    4u, /* subscriber */
    8u, /* data reader */
    4u, /* read condition */
    4u, /* query condition */
    4u, /* index condition */
    4u, /* flow controller */
};

DDS_UnsignedLong DDS_UserObjectStorage_get_minimum_alignmentI(DDS_UserObjectEntityKind kind)
{
    if (kind < 0 || kind >= DDS_USER_OBJECT_KIND_COUNT) {
        return 0u;
    }
    return DDS_UserObjectStorage_g_minimumAlignment[kind];
}

DDS_UserObjectStorage DDS_UserObjectStorage_get_sizeI(DDS_UserObjectEntityKind kind, DDS_Long recordSize,
                                                      DDS_Long userSize, DDS_Long userAlignment)
{
    DDS_UserObjectStorage result = {-1, 0u};
    const DDS_UnsignedLong minimum = DDS_UserObjectStorage_get_minimum_alignmentI(kind);
    if (minimum == 0u || recordSize < 0) {
        return result;
    }
    if (userSize <= 0) {
        result.size = recordSize;
        result.alignment = minimum;
        return result;
    }
    /* The alignment is compared as unsigned; zero would give no multiple to round to. */
    const uint64_t alignment = (DDS_UnsignedLong)userAlignment == 0u ? 1u : (DDS_UnsignedLong)userAlignment;
    const uint64_t offset = ((uint64_t)recordSize + alignment - 1u) / alignment * alignment;
    const uint64_t total = offset + (uint64_t)userSize;
    if (total > (uint64_t)INT32_MAX) {
        return result;
    }
    result.size = (DDS_Long)total;
    result.alignment = (DDS_UnsignedLong)userAlignment > minimum ? (DDS_UnsignedLong)userAlignment : minimum;
    return result;
}
