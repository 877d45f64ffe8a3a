#include <string.h>

#include "mig/Rtps.h"
#include "mig/RtpsBitmap.h"
#include "mig/RtpsBitmapI.h"

namespace {

void putRange(MIGRtpsBitmap *self, int32_t from, int32_t to, QELBool value)
{
    for (int32_t i = from; i <= to; ++i) {
        MIGRtpsBitmap_putBit(self, i, value);
    }
}

} // namespace

QELBool MIGRtpsBitmap_setRange(MIGRtpsBitmap *self, const REDASequenceNumber *first,
                               const REDASequenceNumber *last, QELBool value)
{
    __int128 low = MIGRtpsBitmap_wide(first);
    __int128 high = MIGRtpsBitmap_wide(last);
    if (high < low) {
        return QEL_FALSE;
    }
    int32_t numBits = MIGRtpsBitmap_clampedBits(self);
    __int128 lead = MIGRtpsBitmap_wide(&self->lead);
    if (numBits == 0) {
        return QEL_TRUE;
    }
    __int128 from = low > lead ? low : lead;
    __int128 to = high < lead + numBits - 1 ? high : lead + numBits - 1;
    if (from <= to) {
        putRange(self, (int32_t)(from - lead), (int32_t)(to - lead), value);
    }
    return QEL_TRUE;
}

void MIGRtpsBitmap_merge(MIGRtpsBitmap *target, const MIGRtpsBitmap *source)
{
    int32_t targetBits = MIGRtpsBitmap_clampedBits(target);
    int32_t sourceBits = MIGRtpsBitmap_clampedBits(source);
    if (targetBits == 0 || sourceBits == 0) {
        return;
    }
    __int128 targetLead = MIGRtpsBitmap_wide(&target->lead);
    __int128 sourceLead = MIGRtpsBitmap_wide(&source->lead);
    __int128 from = targetLead > sourceLead ? targetLead : sourceLead;
    __int128 targetEnd = targetLead + targetBits - 1;
    __int128 sourceEnd = sourceLead + sourceBits - 1;
    __int128 to = targetEnd < sourceEnd ? targetEnd : sourceEnd;
    for (__int128 n = from; n <= to; ++n) {
        if (MIGRtpsBitmap_bitAt(source, (int32_t)(n - sourceLead))) {
            MIGRtpsBitmap_putBit(target, (int32_t)(n - targetLead), QEL_TRUE);
        }
    }
}

void MIGRtpsBitmap_copyResized(MIGRtpsBitmap *target, const MIGRtpsBitmap *source, int32_t numBits)
{
    MIGRtpsBitmap copy;
    memset(&copy, 0, sizeof(copy));
    copy.lead = source->lead;
    copy.numBits = numBits < 0 ? 0 : (numBits > MIG_RTPS_BITMAP_BITS_MAX ? MIG_RTPS_BITMAP_BITS_MAX : numBits);
    int32_t kept = MIGRtpsBitmap_clampedBits(source);
    if (kept > copy.numBits) {
        kept = copy.numBits;
    }
    for (int32_t i = 0; i < kept; ++i) {
        MIGRtpsBitmap_putBit(&copy, i, MIGRtpsBitmap_bitAt(source, i));
    }
    *target = copy;
}

QELBool MIGRtpsBitmap_shiftLead(MIGRtpsBitmap *self, const REDASequenceNumber *newLead)
{
    __int128 shift = MIGRtpsBitmap_wide(newLead) - MIGRtpsBitmap_wide(&self->lead);
    if (shift < 0) {
        return QEL_FALSE;
    }
    if (shift == 0) {
        return QEL_TRUE;
    }
    self->lead = *newLead;
    int32_t numBits = MIGRtpsBitmap_clampedBits(self);
    if (shift >= numBits) {
        memset(self->bits, 0, sizeof(self->bits));
        return QEL_TRUE;
    }
    uint32_t shifted[MIG_RTPS_BITMAP_WORDS_MAX] = {0};
    int32_t wordShift = (int32_t)(shift / 32);
    int32_t bitShift = (int32_t)(shift % 32);
    for (int32_t word = 0; word + wordShift < MIG_RTPS_BITMAP_WORDS_MAX; ++word) {
        uint32_t value = self->bits[word + wordShift] << bitShift;
        if (bitShift != 0 && word + wordShift + 1 < MIG_RTPS_BITMAP_WORDS_MAX) {
            value |= self->bits[word + wordShift + 1] >> (32 - bitShift);
        }
        shifted[word] = value;
    }
    memcpy(self->bits, shifted, sizeof(shifted));
    /* The numbers newly covered at the end start clear. */
    putRange(self, numBits - (int32_t)shift, numBits - 1, QEL_FALSE);
    return QEL_TRUE;
}

void MIGRtpsBitmap_truncateAfter(MIGRtpsBitmap *self, const REDASequenceNumber *sn)
{
    __int128 distance = MIGRtpsBitmap_wide(sn) - MIGRtpsBitmap_wide(&self->lead);
    if (distance < 0) {
        self->numBits = 0;
    } else if (distance < self->numBits) {
        self->numBits = (int32_t)distance + 1;
    }
}

void MIGRtpsBitmap_truncateBefore(MIGRtpsBitmap *self, const REDASequenceNumber *sn, int32_t maxClear)
{
    int32_t numBits = MIGRtpsBitmap_clampedBits(self);
    __int128 distance = MIGRtpsBitmap_wide(sn) - MIGRtpsBitmap_wide(&self->lead);
    int32_t start = distance < 0 ? 0 : (distance > numBits ? numBits : (int32_t)distance);
    if (start >= numBits) {
        return;
    }
    if (maxClear <= 0) {
        self->numBits = start;
        return;
    }
    if (maxClear >= numBits - start) {
        return;
    }
    int32_t clear = 0;
    for (int32_t i = start; i < numBits; ++i) {
        if (!MIGRtpsBitmap_bitAt(self, i) && ++clear == maxClear) {
            self->numBits = i + 1;
            return;
        }
    }
}

void MIGRtpsBitmap_invert(MIGRtpsBitmap *self)
{
    for (int32_t word = 0; word < MIGRtpsBitmap_getWordCount(self) && word < MIG_RTPS_BITMAP_WORDS_MAX; ++word) {
        self->bits[word] = ~self->bits[word];
    }
}

void MIGRtpsBitmap_trimTrailingOnes(MIGRtpsBitmap *self)
{
    int32_t numBits = MIGRtpsBitmap_clampedBits(self);
    int32_t partial = numBits % 32;
    if (partial != 0) {
        uint32_t mask = ~(0xFFFFFFFFu >> partial);
        if ((self->bits[numBits / 32] & mask) != mask) {
            return;
        }
        numBits -= partial;
    }
    while (numBits > 0 && self->bits[numBits / 32 - 1] == 0xFFFFFFFFu) {
        numBits -= 32;
    }
    if (numBits > 0) {
        uint32_t last = self->bits[numBits / 32 - 1];
        int32_t start = numBits - 32;
        if ((last & 0xFFFFFFu) == 0xFFFFFFu) {
            numBits = start + 8;
        } else if ((last & 0xFFFFu) == 0xFFFFu) {
            numBits = start + 16;
        } else if ((last & 0xFFu) == 0xFFu) {
            numBits = start + 24;
        }
    }
    self->numBits = numBits;
}
