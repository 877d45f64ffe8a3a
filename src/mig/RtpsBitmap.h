#ifndef QEL_MIG_RTPSBITMAP_H
#define QEL_MIG_RTPSBITMAP_H

#include <stdint.h>

#include "osapi/Types.h"
#include "reda/SequenceNumber.h"

/*
 * A sequence-number or fragment-number set of at most 256 bits: bit i stands
 * for lead + i and lies at bit 31 - (i mod 32) of word i / 32, the wire's own
 * order. Fixed size; nothing allocates.
 */
#define MIG_RTPS_BITMAP_BITS_MAX 256
#define MIG_RTPS_BITMAP_WORDS_MAX 8

struct MIGRtpsBitmap {
    REDASequenceNumber lead;
    int32_t numBits;
    uint32_t bits[MIG_RTPS_BITMAP_WORDS_MAX];
};

/* Words the set occupies on the wire. */
inline int32_t MIGRtpsBitmap_getWordCount(const MIGRtpsBitmap *self)
{
    return self->numBits <= 0 ? 0 : (self->numBits + 31) / 32;
}

QELBool MIGRtpsBitmap_setBit(MIGRtpsBitmap *self, const REDASequenceNumber *sn, QELBool value);
QELBool MIGRtpsBitmap_getBit(const MIGRtpsBitmap *self, QELBool *value, const REDASequenceNumber *sn);
QELBool MIGRtpsBitmap_findFirstBit(const MIGRtpsBitmap *self, REDASequenceNumber *sn, QELBool value);
QELBool MIGRtpsBitmap_findLastBit(const MIGRtpsBitmap *self, REDASequenceNumber *sn, QELBool value);
int32_t MIGRtpsBitmap_countBits(const MIGRtpsBitmap *self, QELBool value);
int32_t MIGRtpsBitmap_countClearBitsUntil(const MIGRtpsBitmap *self, const REDASequenceNumber *sn);
QELBool MIGRtpsBitmap_setRange(MIGRtpsBitmap *self, const REDASequenceNumber *first,
                               const REDASequenceNumber *last, QELBool value);
void MIGRtpsBitmap_merge(MIGRtpsBitmap *target, const MIGRtpsBitmap *source);
void MIGRtpsBitmap_copyResized(MIGRtpsBitmap *target, const MIGRtpsBitmap *source, int32_t numBits);
QELBool MIGRtpsBitmap_shiftLead(MIGRtpsBitmap *self, const REDASequenceNumber *newLead);
void MIGRtpsBitmap_truncateAfter(MIGRtpsBitmap *self, const REDASequenceNumber *sn);
void MIGRtpsBitmap_truncateBefore(MIGRtpsBitmap *self, const REDASequenceNumber *sn, int32_t maxClear);
void MIGRtpsBitmap_invert(MIGRtpsBitmap *self);
void MIGRtpsBitmap_trimTrailingOnes(MIGRtpsBitmap *self);

/*
 * Decoders of the wire sets at *cursor, with length bytes left in the
 * submessage; swap when the submessage's order is not the host's. A numBits
 * below 0 or above 256, or words that do not fit in length, refuse the set:
 * numBits 0, cursor unmoved, false.
 */
QELBool MIGRtpsBitmap_deserialize(MIGRtpsBitmap *self, const unsigned char **cursor, QELBool swap, int32_t length);
QELBool MIGRtpsBitmap_deserializeFragmentNumberSet(MIGRtpsBitmap *self, const unsigned char **cursor, QELBool swap,
                                                   int32_t length);

#endif
