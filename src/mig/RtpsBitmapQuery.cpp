#include "mig/Rtps.h"
#include "mig/RtpsBitmap.h"
#include "mig/RtpsBitmapI.h"

QELBool MIGRtpsBitmap_getBit(const MIGRtpsBitmap *self, QELBool *value, const REDASequenceNumber *sn)
{
    int32_t index = MIGRtpsBitmap_indexOf(self, sn);
    if (index < 0) {
        return QEL_FALSE;
    }
    *value = MIGRtpsBitmap_bitAt(self, index);
    return QEL_TRUE;
}

QELBool MIGRtpsBitmap_setBit(MIGRtpsBitmap *self, const REDASequenceNumber *sn, QELBool value)
{
    int32_t index = MIGRtpsBitmap_indexOf(self, sn);
    if (index < 0) {
        return QEL_FALSE;
    }
    MIGRtpsBitmap_putBit(self, index, value);
    return QEL_TRUE;
}

QELBool MIGRtpsBitmap_findFirstBit(const MIGRtpsBitmap *self, REDASequenceNumber *sn, QELBool value)
{
    int32_t numBits = MIGRtpsBitmap_clampedBits(self);
    const uint32_t skip = value ? 0u : 0xFFFFFFFFu;
    int32_t fullWords = numBits / 32;
    for (int32_t word = 0; word < MIGRtpsBitmap_getWordCount(self); ++word) {
        if (word < fullWords && self->bits[word] == skip) {
            continue;
        }
        int32_t end = word < fullWords ? 32 : numBits % 32;
        for (int32_t bit = 0; bit < end; ++bit) {
            if (MIGRtpsBitmap_bitAt(self, word * 32 + bit) == (value ? 1 : 0)) {
                *sn = MIGRtpsBitmap_fromWide(MIGRtpsBitmap_wide(&self->lead) + word * 32 + bit);
                return QEL_TRUE;
            }
        }
    }
    *sn = MIGRtpsBitmap_fromWide(MIGRtpsBitmap_wide(&self->lead) + numBits);
    return QEL_FALSE;
}

QELBool MIGRtpsBitmap_findLastBit(const MIGRtpsBitmap *self, REDASequenceNumber *sn, QELBool value)
{
    int32_t numBits = MIGRtpsBitmap_clampedBits(self);
    const uint32_t skip = value ? 0u : 0xFFFFFFFFu;
    int32_t fullWords = numBits / 32;
    for (int32_t word = MIGRtpsBitmap_getWordCount(self) - 1; word >= 0; --word) {
        if (word < fullWords && self->bits[word] == skip) {
            continue;
        }
        int32_t end = word < fullWords ? 32 : numBits % 32;
        for (int32_t bit = end - 1; bit >= 0; --bit) {
            if (MIGRtpsBitmap_bitAt(self, word * 32 + bit) == (value ? 1 : 0)) {
                *sn = MIGRtpsBitmap_fromWide(MIGRtpsBitmap_wide(&self->lead) + word * 32 + bit);
                return QEL_TRUE;
            }
        }
    }
    *sn = MIGRtpsBitmap_fromWide(MIGRtpsBitmap_wide(&self->lead) - 1);
    return QEL_FALSE;
}

int32_t MIGRtpsBitmap_countBits(const MIGRtpsBitmap *self, QELBool value)
{
    int32_t numBits = MIGRtpsBitmap_clampedBits(self);
    int32_t ones = 0;
    /* The words of the clamped count: a numBits above 256 must not walk past the record. */
    for (int32_t word = 0; word < (numBits + 31) / 32; ++word) {
        int32_t used = numBits - word * 32 >= 32 ? 32 : numBits - word * 32;
        uint32_t mask = used == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> used);
        ones += __builtin_popcount(self->bits[word] & mask);
    }
    return value ? ones : numBits - ones;
}

int32_t MIGRtpsBitmap_countClearBitsUntil(const MIGRtpsBitmap *self, const REDASequenceNumber *sn)
{
    __int128 distance = MIGRtpsBitmap_wide(sn) - MIGRtpsBitmap_wide(&self->lead);
    if (distance < 0) {
        return 0;
    }
    if (distance >= MIGRtpsBitmap_clampedBits(self)) {
        return -1;
    }
    int32_t clear = 0;
    for (int32_t i = 0; i <= (int32_t)distance; ++i) {
        clear += MIGRtpsBitmap_bitAt(self, i) ? 0 : 1;
    }
    return clear;
}
