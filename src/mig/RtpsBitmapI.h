#ifndef QEL_MIG_RTPSBITMAPI_H
#define QEL_MIG_RTPSBITMAPI_H

#include "mig/Rtps.h"
#include "mig/RtpsBitmap.h"

/*
 * Sequence numbers as wide integers, so that no difference or step past the
 * ends of the 64-bit range overflows; results wrap back as the wire's do.
 */
inline __int128 MIGRtpsBitmap_wide(const REDASequenceNumber *sn)
{
    return (__int128)MIGRtps_snToInt64(sn);
}

inline REDASequenceNumber MIGRtpsBitmap_fromWide(__int128 value)
{
    return MIGRtps_snFromInt64((int64_t)(uint64_t)(unsigned __int128)value);
}

/* numBits within 0..256, whatever a caller stored. */
inline int32_t MIGRtpsBitmap_clampedBits(const MIGRtpsBitmap *self)
{
    return self->numBits < 0 ? 0 : (self->numBits > MIG_RTPS_BITMAP_BITS_MAX ? MIG_RTPS_BITMAP_BITS_MAX : self->numBits);
}

inline QELBool MIGRtpsBitmap_bitAt(const MIGRtpsBitmap *self, int32_t index)
{
    return (QELBool)((self->bits[index >> 5] >> (31 - (index & 31))) & 1u);
}

inline void MIGRtpsBitmap_putBit(MIGRtpsBitmap *self, int32_t index, QELBool value)
{
    uint32_t mask = 1u << (31 - (index & 31));
    if (value) {
        self->bits[index >> 5] |= mask;
    } else {
        self->bits[index >> 5] &= ~mask;
    }
}

/* The bit index of sn, or -1 when sn lies outside the set. */
inline int32_t MIGRtpsBitmap_indexOf(const MIGRtpsBitmap *self, const REDASequenceNumber *sn)
{
    __int128 distance = MIGRtpsBitmap_wide(sn) - MIGRtpsBitmap_wide(&self->lead);
    if (distance < 0 || distance >= MIGRtpsBitmap_clampedBits(self)) {
        return -1;
    }
    return (int32_t)distance;
}

#endif
