#ifndef QEL_REDA_SEQUENCENUMBER_H
#define QEL_REDA_SEQUENCENUMBER_H

#include <stdint.h>

#include "osapi/Types.h"
#include "reda/Buffer.h"
#include "reda/FastBufferPool.h"
#include "reda/InlineList.h"
#include "reda/Skiplist.h"

/* A 64-bit sample sequence number kept as two words: high × 2^32 + low. */
struct REDASequenceNumber {
    int32_t high;
    uint32_t low;
};

/* The largest number; as a mark it means "no mark". */
#define REDA_SEQUENCE_NUMBER_HIGH_MAX 0x7FFFFFFF
#define REDA_SEQUENCE_NUMBER_LOW_MAX 0xFFFFFFFFu
#define REDA_SEQUENCE_NUMBER_MAX_INITIALIZER {REDA_SEQUENCE_NUMBER_HIGH_MAX, REDA_SEQUENCE_NUMBER_LOW_MAX}

inline int REDASequenceNumber_compare(const REDASequenceNumber *left, const REDASequenceNumber *right)
{
    if (left->high != right->high) {
        return (left->high < right->high) ? -1 : 1;
    }
    if (left->low != right->low) {
        return (left->low < right->low) ? -1 : 1;
    }
    return 0;
}

inline void REDASequenceNumber_plusplus(REDASequenceNumber *self)
{
    ++self->low;
    if (self->low == 0) {
        self->high = (int32_t)((uint32_t)self->high + 1u);
    }
}

inline void REDASequenceNumber_minusminus(REDASequenceNumber *self)
{
    if (self->low == 0) {
        self->high = (int32_t)((uint32_t)self->high - 1u);
    }
    --self->low;
}

inline int64_t REDASequenceNumber_toInt64(const REDASequenceNumber *self)
{
    return (int64_t)(((uint64_t)(uint32_t)self->high << 32) | (uint64_t)self->low);
}

inline REDASequenceNumber REDASequenceNumber_fromInt64(int64_t value)
{
    REDASequenceNumber result;
    result.high = (int32_t)(uint32_t)((uint64_t)value >> 32);
    result.low = (uint32_t)(uint64_t)value;
    return result;
}

void REDASequenceNumber_print(const REDASequenceNumber *self, const char *description, int indent);

/* One closed interval [first, last] of an interval list; records come from the list's interval pool. */
struct REDASequenceNumberInterval {
    REDAInlineListNode touchNode; /* on the touch list only while open */
    REDASkiplistNode *node;
    REDASequenceNumber first;
    REDASequenceNumber last;
    REDABuffer userData; /* {0, null} when none */
    int32_t open;
    REDASequenceNumber mark;
};

#define REDA_SEQUENCE_NUMBER_INTERVAL_LIST_MAGIC 0x7344

/* An ordered set of disjoint intervals; the user serialises calls on one list. */
struct REDASequenceNumberIntervalList {
    REDASkiplist skiplist;
    int32_t magic;
    REDAInlineList touchList; /* open intervals, least recently touched first */
    REDAFastBufferPool *intervalPool;
    REDAFastBufferPool *userDataPool; /* null: the list takes no user data */
    REDASkiplistNode *position;       /* node of the current iteration */
    int32_t ordered;
};

/* The interval a node of the list's skip list holds; null for a null node. */
inline REDASequenceNumberInterval *REDASequenceNumberIntervalList_intervalOf(const REDASkiplistNode *node)
{
    return (node == nullptr) ? nullptr : (REDASequenceNumberInterval *)node->userData;
}

int REDASequenceNumberIntervalList_compareInterval(const void *listInterval, const void *probe);

QELBool REDASequenceNumberIntervalList_initialize(REDASequenceNumberIntervalList *self,
                                                  REDASkiplistDescription *description,
                                                  REDAFastBufferPool *intervalPool,
                                                  REDAFastBufferPool *userDataPool, QELBool ordered);
REDASequenceNumberIntervalList *REDASequenceNumberIntervalList_new(REDASkiplistDescription *description,
                                                                   REDAFastBufferPool *intervalPool,
                                                                   REDAFastBufferPool *userDataPool,
                                                                   QELBool ordered);
void REDASequenceNumberIntervalList_finalize(REDASequenceNumberIntervalList *self);
void REDASequenceNumberIntervalList_delete(REDASequenceNumberIntervalList *self);
void REDASequenceNumberIntervalList_clear(REDASequenceNumberIntervalList *self);

/* Building blocks of the operations below. */
REDASkiplistNode *REDASequenceNumberIntervalList_createInterval(REDASequenceNumberIntervalList *self,
                                                                const REDASequenceNumber *first,
                                                                const REDASequenceNumber *last, QELBool insertAtEnd,
                                                                const REDABuffer *userData,
                                                                const REDASequenceNumber *mark);
void REDASequenceNumberIntervalList_removeInterval(REDASequenceNumberIntervalList *self,
                                                   REDASequenceNumberInterval *interval);
/* Gives an interval back to its pools once its node (null when it has none) is out of the skiplist. */
void REDASequenceNumberIntervalList_freeUnlinkedInterval(REDASequenceNumberIntervalList *self,
                                                         REDASequenceNumberInterval *interval, REDASkiplistNode *node);
void REDASequenceNumberIntervalList_touchInterval(REDASequenceNumberIntervalList *self,
                                                  REDASequenceNumberInterval *interval,
                                                  const REDASequenceNumber *mark);
/* True when the request's user data may share the interval. */
QELBool REDASequenceNumberIntervalList_matchesRequest(const REDASequenceNumberInterval *interval,
                                                      const REDABuffer *userData);

REDASequenceNumberInterval *REDASequenceNumberIntervalList_assertExplicitSequenceNumberWithUserData(
    REDASequenceNumberIntervalList *self, QELBool *alreadyPresent, const REDASequenceNumber *sn,
    const REDABuffer *userData, const REDASequenceNumber *mark);
REDASequenceNumberInterval *REDASequenceNumberIntervalList_assertOrderedSequenceNumberWithUserData(
    REDASequenceNumberIntervalList *self, QELBool *alreadyPresent, const REDASequenceNumber *sn,
    const REDABuffer *userData, const REDASequenceNumber *mark);
QELBool REDASequenceNumberIntervalList_assertInterval(REDASequenceNumberIntervalList *self, QELBool *added,
                                                      const REDASequenceNumber *first, const REDASequenceNumber *last,
                                                      const REDABuffer *userData, const REDASequenceNumber *mark);
QELBool REDASequenceNumberIntervalList_containsSequenceNumber(const REDASequenceNumberIntervalList *self,
                                                              const REDASequenceNumber *sn);
QELBool REDASequenceNumberIntervalList_deleteSequenceNumber(REDASequenceNumberIntervalList *self,
                                                            const REDASequenceNumber *sn);

QELBool REDASequenceNumberIntervalList_merge(REDASequenceNumberIntervalList *self, QELBool *changed,
                                             const REDASequenceNumberIntervalList *other);
QELBool REDASequenceNumberIntervalList_mergeWithUserData(REDASequenceNumberIntervalList *self, QELBool *changed,
                                                         const REDASequenceNumberIntervalList *other,
                                                         const REDABuffer *userData, const REDASequenceNumber *mark);
QELBool REDASequenceNumberIntervalList_intersect(REDASequenceNumberIntervalList *result,
                                                 const REDASequenceNumberIntervalList *a,
                                                 const REDASequenceNumberIntervalList *b);
QELBool REDASequenceNumberIntervalList_substract(REDASequenceNumberIntervalList *result,
                                                 const REDASequenceNumberIntervalList *a,
                                                 const REDASequenceNumberIntervalList *b);

REDASequenceNumberInterval *REDASequenceNumberIntervalList_getFirstInterval(REDASequenceNumberIntervalList *self);
REDASequenceNumberInterval *REDASequenceNumberIntervalList_getNextInterval(REDASequenceNumberIntervalList *self);
REDASequenceNumberInterval *REDASequenceNumberIntervalList_getLastInterval(const REDASequenceNumberIntervalList *self);
void REDASequenceNumberIntervalList_getContiguousEnd(const REDASequenceNumberIntervalList *self,
                                                     REDASequenceNumber *sn);
uint64_t REDASequenceNumberIntervalList_getSequenceNumberCount(REDASequenceNumberIntervalList *self);
void REDASequenceNumberIntervalList_closeIntervalsUpToMark(REDASequenceNumberIntervalList *self,
                                                           const REDASequenceNumber *mark);
/* Returns the user data of the intervals that start at or below sn, joining each with its bare neighbours. */
void REDASequenceNumberIntervalList_releaseUserDataUpTo(REDASequenceNumberIntervalList *self,
                                                        const REDASequenceNumber *sn);

/* Storage form: 16 bytes per interval, {first.high, first.low, last.high, last.low} in host order. */
#define REDA_SEQUENCE_NUMBER_INTERVAL_BUFFER_ENTRY_SIZE 16
QELBool REDASequenceNumberIntervalList_toBuffer(const REDASequenceNumberIntervalList *self, REDABuffer *buffer,
                                                int32_t maxLength, QELBool coalesce, QELBool stopWhenFull);
QELBool REDASequenceNumberIntervalList_fromBuffer(REDASequenceNumberIntervalList *self, const REDABuffer *buffer);

#endif
