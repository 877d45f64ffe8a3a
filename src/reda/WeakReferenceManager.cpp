#include "reda/WeakReference.h"

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "reda/REDALog.h"
#include "reda/Skiplist.h"
#include "reda/Table.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_TABLE);

static const REDAWeakReference REDA_WEAK_REFERENCE_NIL = REDA_WEAK_REFERENCE_INITIALIZER;

REDAWeakReferent *REDAWeakReferenceManager_getReferent(const REDAWeakReferenceManager *self, uint32_t slot)
{
    uint32_t block = slot >> REDA_WEAK_REFERENCE_BLOCK_SHIFT;
    uint32_t index = slot & REDA_WEAK_REFERENCE_INDEX_MASK;
    /* Readers resolve references without the area while a taker grows: the count publishes the blocks below it. */
    if (slot == REDA_WEAK_REFERENCE_NEXT_FREE_NONE ||
        (int32_t)block >= __atomic_load_n(&self->blockCount, __ATOMIC_ACQUIRE) ||
        (int32_t)index >= self->blockSizes[block]) {
        return nullptr;
    }
    return &self->blocks[block][index];
}

REDAWeakReferenceManager *REDAWeakReferenceManager_new(int32_t initialCount, int32_t maximalCount,
                                                       REDAExclusiveArea *area)
{
    REDAWeakReferenceManager *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, REDAWeakReferenceManager) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(REDAWeakReferenceManager));
        return nullptr;
    }
    self->area = area;
    self->maximalCount = ((uint32_t)maximalCount > (uint32_t)REDA_WEAK_REFERENCE_MAX_COUNT)
                             ? REDA_WEAK_REFERENCE_MAX_COUNT
                             : maximalCount;
    const int32_t fromMaximal = (self->maximalCount + 0x1FFFF - 1) / 0x1FFFF;
    self->firstBlockSize = (initialCount > fromMaximal) ? initialCount : fromMaximal;
    /* The first block holds the first block size plus one slot: keep it inside one block's index range. */
    if (self->firstBlockSize > self->maximalCount) {
        self->firstBlockSize = self->maximalCount;
    }
    if (!REDAWeakReferenceManager_grow(self)) {
        REDAWeakReferenceManager_delete(self);
        return nullptr;
    }
    return self;
}

void REDAWeakReferenceManager_delete(REDAWeakReferenceManager *self)
{
    if (self == nullptr) {
        return;
    }
    for (int32_t k = 0; k < self->blockCount; ++k) {
        QELOsapiHeap_freeArray(self->blocks[k]);
    }
    QELOsapiHeap_freeStructure(self);
}

QELBool REDAWeakReferenceManager_grow(REDAWeakReferenceManager *self)
{
    if (self->capacity > self->usedCount) {
        return QEL_TRUE;
    }
    if (self->blockCount == REDA_WEAK_REFERENCE_MAX_BLOCKS || self->usedCount == self->maximalCount) {
        return QEL_FALSE;
    }
    const int32_t k = self->blockCount;
    int64_t size;
    if (k == 0) {
        size = (int64_t)self->firstBlockSize + 1;
    } else {
        size = (int64_t)self->firstBlockSize << k;
        if (size > (int64_t)self->maximalCount - self->usedCount) {
            size = (int64_t)self->maximalCount - self->usedCount;
        }
    }
    REDAWeakReferent *block = nullptr;
    if (QELOsapiHeap_allocateArray(&block, size, REDAWeakReferent) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd, (int)size,
                (int)sizeof(REDAWeakReferent));
        return QEL_FALSE;
    }
    const uint32_t base = (uint32_t)k << REDA_WEAK_REFERENCE_BLOCK_SHIFT;
    for (int64_t i = 0; i < size; ++i) {
        block[i].nextFree = (i + 1 < size) ? base + (uint32_t)(i + 1) : REDA_WEAK_REFERENCE_NEXT_FREE_NONE;
    }
    self->blocks[k] = block;
    self->blockSizes[k] = (int32_t)size;
    if (k == 0) {
        self->capacity = self->firstBlockSize;
        self->freeHead = 0;
    } else {
        self->capacity += (int32_t)size;
        self->blocks[self->freeTail >> REDA_WEAK_REFERENCE_BLOCK_SHIFT][self->freeTail & REDA_WEAK_REFERENCE_INDEX_MASK]
            .nextFree = base;
    }
    self->freeTail = base + (uint32_t)(size - 1);
    __atomic_store_n(&self->blockCount, k + 1, __ATOMIC_RELEASE);
    return QEL_TRUE;
}

QELBool REDAWeakReferenceManager_addWeakReferenceTableEA(REDAWeakReferenceManager *self, REDATable *table,
                                                         REDAWeakReference *reference, REDASkiplistNode *recordNode,
                                                         REDAWorker *worker)
{
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->area)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_FATAL_EXCEPTION);
        return QEL_FALSE;
    }
    QELBool ok = REDAWeakReferenceManager_grow(self);
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, REDA_LOG_OUT_OF_REFERENCES);
        *reference = REDA_WEAK_REFERENCE_NIL;
    } else {
        const uint32_t slot = self->freeHead;
        REDAWeakReferent *referent = REDAWeakReferenceManager_getReferent(self, slot);
        /*
         * Cursors follow a reference without the manager's area: the record goes in before the new epoch is
         * published, so whoever matches that epoch finds it; and a cursor holding an older reference that reads
         * this record then sees an epoch that no longer matches its own.
         */
        __atomic_store_n(&referent->recordNode, recordNode, __ATOMIC_RELEASE);
        __atomic_store_n(&referent->epoch, referent->epoch + 1, __ATOMIC_RELEASE);
        referent->table = table;
        __atomic_store_n(&REDATable_getRecordAdmin(table, recordNode->userData)->weakReferenceSlot, (int32_t)slot,
                         __ATOMIC_RELEASE);
        reference->manager = self;
        reference->slot = (int32_t)slot;
        reference->epoch = referent->epoch;
        self->freeHead = referent->nextFree;
        referent->nextFree = REDA_WEAK_REFERENCE_NEXT_FREE_NONE;
        ++self->usedCount;
        if (self->usedCount > self->highWaterMark) {
            self->highWaterMark = self->usedCount;
        }
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->area)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_FATAL_EXCEPTION);
        return QEL_FALSE;
    }
    return ok;
}

QELBool REDAWeakReferenceManager_assertWeakReferenceTableEA(REDAWeakReferenceManager *self,
                                                            REDAWeakReference *reference,
                                                            REDASkiplistNode *recordNode, REDATable *table,
                                                            REDAWorker *worker)
{
    const int32_t slot =
        __atomic_load_n(&REDATable_getRecordAdmin(table, recordNode->userData)->weakReferenceSlot, __ATOMIC_ACQUIRE);
    if (slot == REDA_WEAK_REFERENCE_SLOT_NONE) {
        return REDAWeakReferenceManager_addWeakReferenceTableEA(self, table, reference, recordNode, worker);
    }
    reference->manager = self;
    reference->slot = slot;
    reference->epoch =
        __atomic_load_n(&REDAWeakReferenceManager_getReferent(self, (uint32_t)slot)->epoch, __ATOMIC_ACQUIRE);
    return QEL_TRUE;
}

QELBool REDAWeakReferenceManager_getWeakReference(REDAWeakReferenceManager *self, REDAWeakReference *reference,
                                                  REDASkiplistNode *recordNode, REDATable *table)
{
    const REDARecordAdmin *admin = REDATable_getRecordAdmin(table, recordNode->userData);
    /* Read without the area, while the record may be losing its slot: the slot read again tells. */
    reference->slot = __atomic_load_n(&admin->weakReferenceSlot, __ATOMIC_ACQUIRE);
    if (reference->slot != REDA_WEAK_REFERENCE_SLOT_NONE) {
        const REDAWeakReferent *referent = REDAWeakReferenceManager_getReferent(self, (uint32_t)reference->slot);
        if (referent != nullptr) {
            reference->manager = self;
            reference->epoch = __atomic_load_n(&referent->epoch, __ATOMIC_ACQUIRE);
            /* A removal between the two reads leaves the slot changed: then the epoch may be stale. */
            if (__atomic_load_n(&admin->weakReferenceSlot, __ATOMIC_ACQUIRE) == reference->slot) {
                return QEL_TRUE;
            }
        }
    }
    *reference = REDA_WEAK_REFERENCE_NIL;
    return QEL_FALSE;
}

QELBool REDAWeakReferenceManager_removeWeakReferent(REDAWeakReferenceManager *self, int32_t slot, REDAWorker *worker)
{
    REDAWeakReferent *referent = REDAWeakReferenceManager_getReferent(self, (uint32_t)slot);
    if (referent == nullptr || referent->recordNode == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "slot not in use");
        return QEL_FALSE;
    }
    REDARecordAdmin *admin = REDATable_getRecordAdmin(referent->table, referent->recordNode->userData);
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->area)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_FATAL_EXCEPTION);
        return QEL_FALSE;
    }
    __atomic_store_n(&admin->weakReferenceSlot, REDA_WEAK_REFERENCE_SLOT_NONE, __ATOMIC_RELEASE);
    /*
     * The epoch moves first, and the node is published after it: a cursor that reads this node, or a later one,
     * then sees the moved epoch when it reads the epoch again.
     */
    __atomic_store_n(&referent->epoch, referent->epoch + 1, __ATOMIC_RELEASE);
    __atomic_store_n(&referent->recordNode, nullptr, __ATOMIC_RELEASE);
    referent->table = nullptr;
    REDAWeakReferenceManager_getReferent(self, self->freeTail)->nextFree = (uint32_t)slot;
    self->freeTail = (uint32_t)slot;
    --self->usedCount;
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->area)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_FATAL_EXCEPTION);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
