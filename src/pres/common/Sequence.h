#ifndef QEL_PRES_COMMON_SEQUENCE_H
#define QEL_PRES_COMMON_SEQUENCE_H

#include <stdint.h>

#include "osapi/Types.h"

/*
 * The presentation layer's small sequences and the helpers every component
 * uses on them: buffers from fixed-size pools, named values packed into one
 * string area, packed string lists, and the words of QoS sub-records.
 */

struct REDAFastBufferPool;
struct REDAFastBufferPoolProperty;
struct REDAWorker;
struct PRESPropertyQosPolicy;

/* {maximum, length, buffer}: the shape every pooled sequence shares. */
struct PRESSequence {
    int32_t maximum;
    int32_t length;
    void *buffer;
};

/* Two 32-bit words. */
struct PRESPair {
    int32_t first;
    int32_t second;
};

struct PRESPairSequence {
    int32_t maximum;
    int32_t length;
    PRESPair *buffer;
};

/* Bytes on the heap: length is also the buffer's capacity. */
struct PRESSequenceString {
    int32_t flags;
    int32_t length;
    char *buffer;
};

struct PRESNamedValue {
    char *name; /* in the sequence's string area */
    int32_t value;
};

/* Named values whose strings are packed, in order, into one area the owner supplies. */
struct PRESNamedValueSeq {
    int32_t maximum;
    int32_t length;
    PRESNamedValue *elements;
    int32_t stringCapacity;
    int32_t stringUsed;
    char *stringArea;
};

/* Five header words (the third and fifth unsigned) before a named-value sequence. */
struct PRESHeaderAndNamedValueSeq {
    int32_t word0;
    int32_t word1;
    uint32_t word2;
    int32_t word3;
    uint32_t word4;
    PRESNamedValueSeq sequence;
};

struct PRES16ByteItem {
    unsigned char bytes[16];
};

/* Eight header words (six, then two more) before a sequence of 16-byte items. */
struct PRESHeaderAnd16ByteSeq {
    int32_t words[8];
    int32_t maximum;
    int32_t length;
    PRES16ByteItem *elements;
};

/* Strings packed one after another, each null-terminated, in length bytes; none when flag is 0. */
struct PRESPackedStrings {
    int32_t length;
    int32_t flag;
    const char *buffer;
};

struct PRESSizedBuffer {
    char *data;
    int32_t length;
    int32_t size;
    int32_t capacity;
};

/* ---- Sequences and pools ---- */

void PRESSequence_clear(PRESSequence *self);
/* Frees the heap buffer; length and flags become 0. */
void PRESSequence_finalizeArray(PRESSequenceString *self);
/* One pool buffer: maximum becomes the pool's buffer size, length 0. False when the pool is empty. */
QELBool PRESSequence_initializeFromPool(PRESSequence *self, REDAFastBufferPool *pool);
/* One pool buffer for maximum elements, length 0. False when the pool is empty. */
QELBool PRESCommon_initializeSequenceFromPool(int32_t maximum, PRESSequence *self, REDAFastBufferPool *pool);
/*
 * One pool buffer holds entryCount entries followed by the string area; the
 * string capacity is stringBytes plus a terminator for every name and value.
 */
QELBool PRESPropertyQosPolicy_initializeFromPool(int32_t entryCount, int32_t stringBytes, PRESPropertyQosPolicy *self,
                                                 REDAFastBufferPool *pool);
/* One pool buffer holds elementCount pairs followed by stringCapacity bytes. */
QELBool PRESPairSequence_initializeFromPool(int32_t elementCount, int32_t stringCapacity, PRESPairSequence *self,
                                            REDAFastBufferPool *pool);
/* A pool whose buffers hold entryCount property entries and stringBytes of strings (see above); null on failure. */
REDAFastBufferPool *PRESCommon_createSequenceBufferPool(int32_t entryCount, int32_t stringBytes,
                                                        const REDAFastBufferPoolProperty *property);
/* Maximum and length become 0; the buffer, if any, goes back to the pool. */
void PRESSequence_returnBufferToPool(PRESSequence *self, REDAFastBufferPool *pool);
void PRESSequence_finalizeToPool(PRESSequence *self, REDAFastBufferPool *pool);
void PRESPairSequence_finalizeToPool(PRESPairSequence *self, REDAFastBufferPool *pool);

/* ---- Copies and comparisons ---- */

/* False, copying nothing, when the destination's maximum is below the source's length. */
QELBool PRESPairSequence_copy(PRESPairSequence *destination, const PRESPairSequence *source);
/* Flags, length and bytes; a destination shorter than the source gets a new heap buffer. False when it cannot. */
QELBool PRESSequenceString_copy(PRESSequenceString *destination, const PRESSequenceString *source);
/*
 * Copies the elements, each string printed into the destination's own area.
 * The source may come from a remote peer: when the destination lacks the
 * element slots or the string room, nothing is written and the copy fails.
 */
QELBool PRESCommon_copyNamedValueSequence(PRESNamedValueSeq *destination, const PRESNamedValueSeq *source);
QELBool PRESCommon_copyHeaderAndNamedValueSequence(PRESHeaderAndNamedValueSeq *destination,
                                                   const PRESHeaderAndNamedValueSeq *source);
/* The eight words, then the items; false, writing nothing, without the destination's room for the items. */
QELBool PRESCommon_copyHeaderAnd16ByteSequence(PRESHeaderAnd16ByteSeq *destination,
                                               const PRESHeaderAnd16ByteSeq *source);
/* Length (the longer is greater), then per element the string (byte order) and the integer (signed). */
int PRESCommon_compareNamedValueSequence(const PRESNamedValueSeq *left, const PRESNamedValueSeq *right);
/* The five header words (signed, signed, unsigned, signed, unsigned), then the sequences. */
int PRESCommon_compareHeaderAndNamedValueSequence(const PRESHeaderAndNamedValueSeq *left,
                                                  const PRESHeaderAndNamedValueSeq *right);

/*
 * Orders of QoS sub-records read as 32-bit words, returning at the first
 * difference: "signed" and "unsigned" words give -1 or 1, "difference" words
 * the arithmetic difference (held to the int range), a time is seconds
 * (signed) then fraction (unsigned).
 */
int PRESCommon_compareKind(const void *left, const void *right);         /* signed */
int PRESCommon_compareKindInt(const void *left, const void *right);      /* signed, difference */
int PRESCommon_compareKindIntInt(const void *left, const void *right);   /* signed, difference, difference */
int PRESCommon_compareIntKind(const void *left, const void *right);      /* difference, signed */
int PRESCommon_compareKindKindTime(const void *left, const void *right); /* signed, signed, time */
int PRESCommon_compareKindTimeKind(const void *left, const void *right); /* signed, time, signed */
int PRESCommon_compareKindBytes(const void *left, const void *right);    /* signed, six bytes by difference */
int PRESCommon_compareEightInts(const void *left, const void *right);    /* eight signed */
/* Time, three signed words, then the eight words that follow as PRESCommon_compareEightInts. */
int PRESCommon_compareTimeIntsRecord(const void *left, const void *right);
/* 1 when both two-word values are absent (null) or both present and equal, else 0. */
QELBool PRESCommon_equalWordPairs(const int32_t *left, const int32_t *right);
/* True when the first two words are not negative and the third and fourth are zero. */
QELBool PRESCommon_isTimeRecordUnset(const int32_t words[4]);

/* ---- GUID words ---- */

/* 16 network-order octets into four host-order words. */
void PRESCommon_guidFromNetworkOrder(uint32_t destination[4], const unsigned char source[16]);
QELBool PRESCommon_isGuidZero(const uint32_t guid[4]);
void PRESCommon_clearGuid(uint32_t guid[4]);
/* The 16 bytes in memory order: -1, 0 or 1. */
int PRESCommon_compareGuidWords(const uint32_t left[4], const uint32_t right[4]);

/* ---- Small utilities ---- */

/* Strings whose terminator lies within the length; 0 when the flag is 0. */
int32_t PRESCommon_countPackedStrings(const PRESPackedStrings *strings);
/* Data set, length 0, size and capacity both size. */
void PRESCommon_initializeBuffer(PRESSizedBuffer *self, char *data, int32_t size);
/* Per-worker object callbacks: a binary semaphore. */
void *PRESCommon_createWorkerSemaphore(void *parameter, REDAWorker *worker);
void PRESCommon_deleteWorkerSemaphore(void *semaphore, void *parameter, REDAWorker *worker);
/* The participant's string-table hash: the string's length modulo the bucket count. */
int32_t PRESCommon_hashStringLength(const void *string, int32_t bucketCount);

#endif
