#include "pres/common/SampleSignature.h"

namespace {

inline bool bit(uint32_t word, unsigned index)
{
    return ((word >> index) & 1u) != 0u;
}

} // namespace

uint32_t PRESEndpointSecurityAttributes_toMask(uint32_t attributes, int32_t endpointKind)
{
    uint32_t mask = 0x40000000u; /* always set */
    if ((endpointKind == PRES_SECURITY_ENDPOINT_KIND_READER && bit(attributes, 0)) ||
        (endpointKind == PRES_SECURITY_ENDPOINT_KIND_WRITER && bit(attributes, 1))) {
        mask |= 1u << 0;
    }
    if (bit(attributes, 2)) {
        mask |= 1u << 1;
    }
    if (bit(attributes, 3)) {
        mask |= 1u << 2;
    }
    if (bit(attributes, 4) && !bit(attributes, 5)) {
        mask |= 1u << 3;
    }
    if (bit(attributes, 5)) {
        mask |= 1u << 4;
    }
    if (bit(attributes, 6)) {
        mask |= 1u << 5;
    }
    if (!bit(attributes, 31)) {
        mask |= 1u << 31;
    }
    return mask;
}

uint32_t PRESParticipantSecurityAttributes_toMask(uint32_t attributes)
{
    uint32_t mask = 1u << 31; /* always set */
    if (bit(attributes, 0)) {
        mask |= (1u << 0) | (1u << 1);
    }
    if (bit(attributes, 1)) {
        mask |= 1u << 2;
    }
    if (bit(attributes, 2)) {
        mask |= 1u << 3;
    }
    if (bit(attributes, 3) || bit(attributes, 4)) {
        mask |= 1u << 4;
    }
    if (bit(attributes, 4)) {
        mask |= 1u << 5;
    }
    if (bit(attributes, 5)) {
        mask |= 1u << 6;
    }
    return mask;
}
