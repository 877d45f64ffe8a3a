#ifndef QEL_REDA_WEAKREFERENCE_H
#define QEL_REDA_WEAKREFERENCE_H

#include <stdint.h>

#include "osapi/Types.h"
#include "reda/ExclusiveArea.h"
#include "reda/Worker.h"

struct REDASkiplistNode;
struct REDATable;
struct REDAWeakReferenceManager;

/*
 * Names one table record without keeping it alive. The record's slot in the
 * manager changes its epoch when the record is removed, which makes every
 * reference to it stale at once.
 */
struct REDAWeakReference {
    REDAWeakReferenceManager *manager;
    int32_t slot; /* -1: no slot */
    uint32_t epoch;
};

#define REDA_WEAK_REFERENCE_SLOT_NONE (-1)
#define REDA_WEAK_REFERENCE_INITIALIZER {nullptr, REDA_WEAK_REFERENCE_SLOT_NONE, 0}

/* Slot index: block in the high 4 bits, position within the block in the low 28. */
#define REDA_WEAK_REFERENCE_BLOCK_SHIFT 28
#define REDA_WEAK_REFERENCE_INDEX_MASK 0x0FFFFFFFu
#define REDA_WEAK_REFERENCE_MAX_BLOCKS 16
#define REDA_WEAK_REFERENCE_MAX_COUNT 0x0FFFFFFF
#define REDA_WEAK_REFERENCE_NEXT_FREE_NONE 0xFFFFFFFFu

struct REDAWeakReferent {
    REDASkiplistNode *recordNode; /* null when the slot is free */
    uint32_t epoch;               /* odd while in use */
    REDATable *table;             /* null when free */
    uint32_t nextFree;            /* 0xFFFFFFFF for a slot in use and for the last free slot */
};

struct REDAWeakReferenceManager {
    REDAExclusiveArea *area; /* the database area */
    int32_t maximalCount;
    int32_t firstBlockSize;
    REDAWeakReferent *blocks[REDA_WEAK_REFERENCE_MAX_BLOCKS];
    int32_t blockCount;
    int32_t blockSizes[REDA_WEAK_REFERENCE_MAX_BLOCKS];
    uint32_t freeHead;
    uint32_t freeTail;
    int32_t usedCount;
    int32_t highWaterMark;
    int32_t capacity; /* one less than the slots allocated: the free list never runs empty */
};

REDAWeakReferenceManager *REDAWeakReferenceManager_new(int32_t initialCount, int32_t maximalCount,
                                                       REDAExclusiveArea *area);
void REDAWeakReferenceManager_delete(REDAWeakReferenceManager *self);
QELBool REDAWeakReferenceManager_grow(REDAWeakReferenceManager *self);

QELBool REDAWeakReferenceManager_assertWeakReferenceTableEA(REDAWeakReferenceManager *self,
                                                            REDAWeakReference *reference,
                                                            REDASkiplistNode *recordNode, REDATable *table,
                                                            REDAWorker *worker);
QELBool REDAWeakReferenceManager_getWeakReference(REDAWeakReferenceManager *self, REDAWeakReference *reference,
                                                  REDASkiplistNode *recordNode, REDATable *table);
QELBool REDAWeakReferenceManager_addWeakReferenceTableEA(REDAWeakReferenceManager *self, REDATable *table,
                                                         REDAWeakReference *reference, REDASkiplistNode *recordNode,
                                                         REDAWorker *worker);
QELBool REDAWeakReferenceManager_removeWeakReferent(REDAWeakReferenceManager *self, int32_t slot, REDAWorker *worker);

/* The referent of a slot index; null for an index outside the allocated blocks. */
REDAWeakReferent *REDAWeakReferenceManager_getReferent(const REDAWeakReferenceManager *self, uint32_t slot);

/* Order and print of references (slot, then epoch, then manager address). */
int REDAWeakReference_compare(const void *left, const void *right);
void REDAWeakReference_print(const void *value, const char *name, int indent);

#endif
