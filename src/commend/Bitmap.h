#ifndef QEL_COMMEND_BITMAP_H
#define QEL_COMMEND_BITMAP_H

#include <stdint.h>

#include "osapi/Types.h"
#include "reda/SequenceNumber.h"

struct REDAFastBufferPool;
struct MIGRtpsBitmap;

/*
 * A reliable reader's window of which sequence numbers of a remote writer have
 * arrived (or no longer matter): bit i stands for lead + i, most significant
 * bit of each 32-bit word first. The storage comes from a pool of fixed-size
 * buffers, so windows are made and reset without touching the heap.
 */
struct COMMENDBitmap {
    REDASequenceNumber lead;
    int32_t bitCount;
    uint32_t *words;
    int32_t wordCapacity;
    int32_t ownerWords[3]; /* zeroed by init and reset; kept for the owner */
    int32_t chunkIndex;    /* first word of the next 256-bit piece to send; -1 when none */
    REDASequenceNumber chunkLead;
};

QELBool COMMENDBitmap_init(COMMENDBitmap *self, int32_t wordCapacity, REDAFastBufferPool *pool);
void COMMENDBitmap_finalize(COMMENDBitmap *self, REDAFastBufferPool *pool);
/* bitCount is clamped to the storage: wordCapacity x 32. */
void COMMENDBitmap_reset(COMMENDBitmap *self, const REDASequenceNumber *lead, int32_t bitCount);
QELBool COMMENDBitmap_getBit(const COMMENDBitmap *self, QELBool *value, const REDASequenceNumber *sn);
QELBool COMMENDBitmap_setBit(COMMENDBitmap *self, const REDASequenceNumber *sn, QELBool value);
QELBool COMMENDBitmap_findFirst(const COMMENDBitmap *self, REDASequenceNumber *sn, QELBool wantSet);
void COMMENDBitmap_merge(COMMENDBitmap *self, const MIGRtpsBitmap *wire);
void COMMENDBitmap_toRtpsBitmap(const COMMENDBitmap *self, MIGRtpsBitmap *wire, int32_t bitCount);
void COMMENDBitmap_getFirstChunk(COMMENDBitmap *self, MIGRtpsBitmap *wire);
QELBool COMMENDBitmap_getNextChunk(COMMENDBitmap *self, MIGRtpsBitmap *wire);
QELBool COMMENDBitmap_shiftLead(COMMENDBitmap *self, const REDASequenceNumber *newLead);
int32_t COMMENDBitmap_countClearUpTo(const COMMENDBitmap *self, const REDASequenceNumber *sn);

/* A range of sequence numbers the reliable reader has asked for again. */
struct COMMENDNackRange {
    REDASequenceNumber first;
    REDASequenceNumber last;
};

/* Orders outstanding NACK ranges by descending range; a range containing the other compares equal. */
int COMMENDNackRange_compare(const COMMENDNackRange *a, const COMMENDNackRange *b);

#endif
