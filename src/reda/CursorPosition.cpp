#include "reda/Cursor.h"

static void REDACursor_setFailReason(int32_t *failReason, int32_t reason)
{
    if (failReason != nullptr) {
        *failReason = reason;
    }
}

static QELBool REDACursor_positionOn(REDACursor *self, REDASkiplistNode *node)
{
    self->current = node;
    if (node == nullptr) {
        self->flags &= ~REDA_CURSOR_FLAG_POSITIONED;
        return QEL_FALSE;
    }
    self->flags |= REDA_CURSOR_FLAG_POSITIONED;
    return QEL_TRUE;
}

QELBool REDACursor_gotoTop(REDACursor *self)
{
    self->current = self->table->records->buckets[0]->head;
    self->flags &= ~REDA_CURSOR_FLAG_POSITIONED;
    return QEL_TRUE;
}

QELBool REDACursor_gotoNext(REDACursor *self)
{
    self->previous = self->current;
    if (self->current == nullptr) {
        return REDACursor_positionOn(self, nullptr);
    }
    REDASkiplistNode *next = REDASkiplistNode_getNext(self->current);
    if (next == nullptr) {
        next = self->current;
        REDAHashedSkiplist_getNextNode(self->table->records, &next);
    }
    if (next == nullptr) {
        /* Stay on the last node so that a later gotoNext sees the records added after it. */
        self->flags &= ~REDA_CURSOR_FLAG_POSITIONED;
        return QEL_FALSE;
    }
    return REDACursor_positionOn(self, next);
}

QELBool REDACursor_gotoKeyEqual(REDACursor *self, int32_t *failReason, const void *key)
{
    const REDAHashedSkiplist *records = self->table->records;
    const REDASkiplist *bucket = records->buckets[REDAHashedSkiplist_getBucketIndex(records, key)];
    REDASkiplistNode *node = REDASkiplist_findLargerOrEqualNode(bucket, key);
    if (node != nullptr && bucket->compare(node->userData, key) == 0) {
        return REDACursor_positionOn(self, node);
    }
    REDACursor_positionOn(self, node);
    self->flags &= ~REDA_CURSOR_FLAG_POSITIONED;
    REDACursor_setFailReason(failReason, REDA_FAIL_REASON_NOT_FOUND);
    return QEL_FALSE;
}

QELBool REDACursor_gotoKeyLargerOrEqual(REDACursor *self, int32_t *failReason, const void *key)
{
    const REDAHashedSkiplist *records = self->table->records;
    const REDASkiplist *bucket = records->buckets[REDAHashedSkiplist_getBucketIndex(records, key)];
    if (!REDACursor_positionOn(self, REDASkiplist_findLargerOrEqualNode(bucket, key))) {
        REDACursor_setFailReason(failReason, REDA_FAIL_REASON_NOT_FOUND);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool REDACursor_gotoWeakReference(REDACursor *self, int32_t *failReason, const REDAWeakReference *reference)
{
    const REDAWeakReferent *referent = nullptr;
    if (reference->manager != nullptr && reference->slot != REDA_WEAK_REFERENCE_SLOT_NONE) {
        referent = REDAWeakReferenceManager_getReferent(reference->manager, (uint32_t)reference->slot);
    }
    REDASkiplistNode *node = nullptr;
    if (referent != nullptr && __atomic_load_n(&referent->epoch, __ATOMIC_ACQUIRE) == reference->epoch) {
        node = __atomic_load_n(&referent->recordNode, __ATOMIC_ACQUIRE);
        /*
         * The record may be removed, and its slot taken again, between the two reads: the node read is the named
         * record's only while the epoch still matches, and a removal caught in between leaves no node at all.
         */
        if (__atomic_load_n(&referent->epoch, __ATOMIC_ACQUIRE) != reference->epoch) {
            node = nullptr;
        }
    }
    if (node == nullptr) {
        REDACursor_positionOn(self, nullptr);
        REDACursor_setFailReason(failReason, REDA_FAIL_REASON_STALE_WEAK_REFERENCE);
        return QEL_FALSE;
    }
    return REDACursor_positionOn(self, node);
}

void *REDACursor_getKey(const REDACursor *self)
{
    return self->current->userData;
}

void *REDACursor_getReadOnlyArea(const REDACursor *self)
{
    return REDATable_getReadOnlyArea(self->table, self->current->userData);
}

REDAExclusiveArea *REDACursor_getRecordExclusiveArea(const REDACursor *self)
{
    return REDATable_getRecordAdmin(self->table, self->current->userData)->recordArea;
}

int32_t REDACursor_getTableRecordCount(const REDACursor *self)
{
    return __atomic_load_n(&self->table->records->nodeCount, __ATOMIC_RELAXED);
}

QELBool REDACursor_getWeakReference(REDACursor *self, int32_t *failReason, REDAWeakReference *reference)
{
    /* A removed record gave its slot back and is freed by a later clean-up: a new slot would outlive it. */
    if (REDATable_getRecordAdmin(self->table, self->current->userData)->removalEpoch != 0) {
        REDACursor_setFailReason(failReason, REDA_FAIL_REASON_NO_RECORD);
        return QEL_FALSE;
    }
    if (!REDAWeakReferenceManager_assertWeakReferenceTableEA(self->table->weakReferenceManager, reference,
                                                             self->current, self->table, self->worker)) {
        REDACursor_setFailReason(failReason, REDA_FAIL_REASON_NO_RECORD);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool REDACursor_getExistingWeakReference(REDACursor *self, int32_t *failReason, REDAWeakReference *reference)
{
    if (!REDAWeakReferenceManager_getWeakReference(self->table->weakReferenceManager, reference, self->current,
                                                   self->table)) {
        REDACursor_setFailReason(failReason, REDA_FAIL_REASON_NO_RECORD);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
