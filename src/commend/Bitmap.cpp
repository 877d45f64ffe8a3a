#include "commend/Bitmap.h"

#include <string.h>

#include "commend/CommendLogI.h"
#include "commend/SequenceNumberMathI.h"
#include "mig/RtpsBitmap.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_ENDPOINT);

namespace {

inline QELBool bitAt(const uint32_t *words, int32_t index)
{
    return (words[index >> 5] >> (31 - (index & 31))) & 1u ? QEL_TRUE : QEL_FALSE;
}

inline void putBit(uint32_t *words, int32_t index, QELBool value)
{
    const uint32_t mask = 1u << (31 - (index & 31));
    if (value) {
        words[index >> 5] |= mask;
    } else {
        words[index >> 5] &= ~mask;
    }
}

/* Index of sn in the window, or -1 when it lies outside. */
int32_t indexOf(const COMMENDBitmap *self, const REDASequenceNumber *sn)
{
    if (self->bitCount <= 0 || REDASequenceNumber_compare(sn, &self->lead) < 0) {
        return -1;
    }
    const uint32_t distance = MIGRtpsSequenceNumber_getDistance(sn, &self->lead);
    return distance >= (uint32_t)self->bitCount ? -1 : (int32_t)distance;
}

void clearOwnerState(COMMENDBitmap *self)
{
    memset(self->ownerWords, 0, sizeof(self->ownerWords));
    self->chunkIndex = -1;
    self->chunkLead.high = 0;
    self->chunkLead.low = 0;
}

/* Copies bits [from, from + count) of the window into a wire set at lead. */
void copyPiece(const COMMENDBitmap *self, MIGRtpsBitmap *wire, const REDASequenceNumber *lead, int32_t from,
               int32_t count)
{
    memset(wire, 0, sizeof(*wire));
    wire->lead = *lead;
    wire->numBits = count;
    for (int32_t i = 0; i < count; ++i) {
        if (bitAt(self->words, from + i)) {
            wire->bits[i >> 5] |= 1u << (31 - (i & 31));
        }
    }
}

} // namespace

QELBool COMMENDBitmap_init(COMMENDBitmap *self, int32_t wordCapacity, REDAFastBufferPool *pool)
{
    memset(self, 0, sizeof(*self));
    self->chunkIndex = -1;
    if (pool == nullptr || wordCapacity < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INIT_s, "bitmap");
        return QEL_FALSE;
    }
    self->words = (uint32_t *)REDAFastBufferPool_getBuffer(pool, -1);
    if (self->words == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INIT_s, "bitmap");
        return QEL_FALSE;
    }
    self->wordCapacity = wordCapacity;
    memset(self->words, 0, (size_t)wordCapacity * sizeof(uint32_t));
    return QEL_TRUE;
}

void COMMENDBitmap_finalize(COMMENDBitmap *self, REDAFastBufferPool *pool)
{
    if (self->words != nullptr && pool != nullptr) {
        REDAFastBufferPool_returnBuffer(pool, self->words);
    }
    self->words = nullptr;
    self->wordCapacity = 0;
    self->bitCount = 0;
}

void COMMENDBitmap_reset(COMMENDBitmap *self, const REDASequenceNumber *lead, int32_t bitCount)
{
    if (self->words != nullptr) {
        memset(self->words, 0, (size_t)self->wordCapacity * sizeof(uint32_t));
    }
    self->lead = *lead;
    const int32_t capacityBits = self->wordCapacity * 32;
    self->bitCount = bitCount < 0 ? 0 : (bitCount > capacityBits ? capacityBits : bitCount);
    clearOwnerState(self);
}

QELBool COMMENDBitmap_getBit(const COMMENDBitmap *self, QELBool *value, const REDASequenceNumber *sn)
{
    const int32_t index = indexOf(self, sn);
    if (index < 0) {
        return QEL_FALSE;
    }
    *value = bitAt(self->words, index);
    return QEL_TRUE;
}

QELBool COMMENDBitmap_setBit(COMMENDBitmap *self, const REDASequenceNumber *sn, QELBool value)
{
    const int32_t index = indexOf(self, sn);
    if (index < 0) {
        return QEL_FALSE;
    }
    putBit(self->words, index, value);
    return QEL_TRUE;
}

QELBool COMMENDBitmap_findFirst(const COMMENDBitmap *self, REDASequenceNumber *sn, QELBool wantSet)
{
    /* Every reliable sample received looks for the first clear bit: a word at a time, not a bit at a time. */
    const uint32_t flip = wantSet ? 0u : 0xFFFFFFFFu;
    const int32_t bitCount = self->bitCount < 0 ? 0 : self->bitCount;
    const int32_t wordCount = (bitCount + 31) / 32;
    for (int32_t w = 0; w < wordCount; ++w) {
        uint32_t wanted = self->words[w] ^ flip;
        const int32_t bitsHere = bitCount - w * 32;
        if (bitsHere < 32) {
            wanted &= ~(0xFFFFFFFFu >> bitsHere);
        }
        if (wanted != 0) {
            COMMENDSequenceNumber_addInt(sn, &self->lead, (uint32_t)(w * 32 + __builtin_clz(wanted)));
            return QEL_TRUE;
        }
    }
    COMMENDSequenceNumber_addInt(sn, &self->lead, (uint32_t)bitCount);
    return QEL_FALSE;
}

void COMMENDBitmap_merge(COMMENDBitmap *self, const MIGRtpsBitmap *wire)
{
    if (self->bitCount <= 0 || wire->numBits <= 0) {
        return;
    }
    const int32_t wireBits = wire->numBits > MIG_RTPS_BITMAP_BITS_MAX ? MIG_RTPS_BITMAP_BITS_MAX : wire->numBits;
    for (int32_t i = 0; i < wireBits; ++i) {
        if (((wire->bits[i >> 5] >> (31 - (i & 31))) & 1u) == 0) {
            continue;
        }
        REDASequenceNumber sn;
        COMMENDSequenceNumber_addInt(&sn, &wire->lead, (uint32_t)i);
        const int32_t index = indexOf(self, &sn);
        if (index >= 0) {
            putBit(self->words, index, QEL_TRUE);
        }
    }
}

void COMMENDBitmap_toRtpsBitmap(const COMMENDBitmap *self, MIGRtpsBitmap *wire, int32_t bitCount)
{
    int32_t copied = self->bitCount < MIG_RTPS_BITMAP_BITS_MAX ? self->bitCount : MIG_RTPS_BITMAP_BITS_MAX;
    if (copied < 0) {
        copied = 0;
    }
    int32_t count = bitCount < MIG_RTPS_BITMAP_BITS_MAX ? bitCount : MIG_RTPS_BITMAP_BITS_MAX;
    if (count < 0) {
        count = 0;
    }
    if (copied > count) {
        copied = count;
    }
    copyPiece(self, wire, &self->lead, 0, copied);
    wire->numBits = count;
}

void COMMENDBitmap_getFirstChunk(COMMENDBitmap *self, MIGRtpsBitmap *wire)
{
    if (self->bitCount <= MIG_RTPS_BITMAP_BITS_MAX) {
        copyPiece(self, wire, &self->lead, 0, self->bitCount < 0 ? 0 : self->bitCount);
        self->chunkIndex = -1;
        return;
    }
    copyPiece(self, wire, &self->lead, 0, MIG_RTPS_BITMAP_BITS_MAX);
    self->chunkIndex = MIG_RTPS_BITMAP_WORDS_MAX;
    COMMENDSequenceNumber_addInt(&self->chunkLead, &self->lead, MIG_RTPS_BITMAP_BITS_MAX);
}

QELBool COMMENDBitmap_getNextChunk(COMMENDBitmap *self, MIGRtpsBitmap *wire)
{
    if (self->chunkIndex < 0) {
        return QEL_FALSE;
    }
    const int32_t from = self->chunkIndex * 32;
    const int32_t remaining = self->bitCount - from;
    const REDASequenceNumber lead = self->chunkLead;
    if (remaining <= MIG_RTPS_BITMAP_BITS_MAX) {
        copyPiece(self, wire, &lead, from, remaining < 0 ? 0 : remaining);
        self->chunkIndex = -1;
    } else {
        copyPiece(self, wire, &lead, from, MIG_RTPS_BITMAP_BITS_MAX);
        self->chunkIndex += MIG_RTPS_BITMAP_WORDS_MAX;
        COMMENDSequenceNumber_addInt(&self->chunkLead, &lead, MIG_RTPS_BITMAP_BITS_MAX);
    }
    return QEL_TRUE;
}

QELBool COMMENDBitmap_shiftLead(COMMENDBitmap *self, const REDASequenceNumber *newLead)
{
    const int cmp = REDASequenceNumber_compare(newLead, &self->lead);
    if (cmp < 0) {
        return QEL_FALSE;
    }
    if (cmp == 0) {
        return QEL_TRUE;
    }
    const uint32_t distance = MIGRtpsSequenceNumber_getDistance(newLead, &self->lead);
    if (distance >= (uint32_t)(self->bitCount < 0 ? 0 : self->bitCount)) {
        COMMENDBitmap_reset(self, newLead, self->bitCount);
        return QEL_TRUE;
    }
    /* Here 0 < distance < bitCount: at least the last word keeps a source. */
    const int32_t bitCount = self->bitCount;
    const int32_t wordCount = (bitCount + 31) / 32;
    const int32_t wordShift = (int32_t)(distance / 32);
    const int32_t bitShift = (int32_t)(distance % 32);
    const int32_t kept = wordCount - wordShift;
    uint32_t *words = self->words;
    if (bitShift == 0) {
        memmove(words, words + wordShift, (size_t)kept * sizeof(uint32_t));
    } else {
        for (int32_t w = 0; w + 1 < kept; ++w) {
            words[w] = (words[w + wordShift] << bitShift) | (words[w + wordShift + 1] >> (32 - bitShift));
        }
        words[kept - 1] = words[wordCount - 1] << bitShift;
    }
    /* The positions that entered at the end, and anything past bitCount in the last word, are clear. */
    const int32_t clearFrom = bitCount - (int32_t)distance;
    words[clearFrom >> 5] &= ~(0xFFFFFFFFu >> (clearFrom & 31));
    for (int32_t w = (clearFrom >> 5) + 1; w < wordCount; ++w) {
        words[w] = 0;
    }
    self->lead = *newLead;
    return QEL_TRUE;
}

int32_t COMMENDBitmap_countClearUpTo(const COMMENDBitmap *self, const REDASequenceNumber *sn)
{
    if (self->bitCount <= 0 || REDASequenceNumber_compare(sn, &self->lead) < 0) {
        return 0;
    }
    uint32_t last = MIGRtpsSequenceNumber_getDistance(sn, &self->lead);
    if (last >= (uint32_t)self->bitCount) {
        last = (uint32_t)self->bitCount - 1u;
    }
    int32_t count = 0;
    for (int32_t i = 0; i <= (int32_t)last; ++i) {
        if (!bitAt(self->words, i)) {
            ++count;
        }
    }
    return count;
}

int COMMENDNackRange_compare(const COMMENDNackRange *a, const COMMENDNackRange *b)
{
    if (REDASequenceNumber_compare(&a->first, &b->first) > 0) {
        return -1;
    }
    if (REDASequenceNumber_compare(&a->last, &b->last) < 0) {
        return 1;
    }
    return 0;
}
