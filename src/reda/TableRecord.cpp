#include "reda/Cursor.h"
#include "reda/Table.h"

#include <string.h>

#include "log/CommonMessages.h"
#include "reda/REDALog.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_TABLE);

static void REDATable_setFailReason(int32_t *failReason, int32_t reason)
{
    if (failReason != nullptr) {
        *failReason = reason;
    }
}

REDASkiplistNode *REDATable_assertRecordTableEA(REDATable *self, int32_t *failReason, QELBool *alreadyExisted,
                                                const void *key, const void *readOnlyArea,
                                                REDAExclusiveArea *recordArea)
{
    if (self->epoch == REDA_TABLE_EPOCH_REMOVED) {
        REDATable_setFailReason(failReason, REDA_FAIL_REASON_TABLE_REMOVED);
        return nullptr;
    }
    REDASkiplistNode *node = REDAHashedSkiplist_findNode(self->records, key);
    if (node != nullptr) {
        REDARecordAdmin *admin = REDATable_getRecordAdmin(self, node->userData);
        if (admin->recordArea != recordArea ||
            (readOnlyArea != nullptr && self->readOnlyType != nullptr && self->readOnlyType->compare != nullptr &&
             self->readOnlyType->compare(readOnlyArea, REDATable_getReadOnlyArea(self, node->userData)) != 0)) {
            REDATable_setFailReason(failReason, REDA_FAIL_REASON_RECORD_MISMATCH);
            return nullptr;
        }
        if (alreadyExisted != nullptr) {
            *alreadyExisted = QEL_TRUE;
        }
        return node;
    }

    QELBool failed = QEL_FALSE;
    void *record = self->recordAllocator->getRecord(self->allocatorState.pool, &failed);
    if (record == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "record");
        REDATable_setFailReason(failReason, REDA_FAIL_REASON_NO_RECORD);
        return nullptr;
    }
    REDATable_initializeRecordAdmin(REDATable_getRecordAdmin(self, record), recordArea);
    if (self->keyType.size > 0) {
        memcpy(record, key, (size_t)self->keyType.size);
    }
    if (readOnlyArea != nullptr && self->readOnlyType != nullptr && self->readOnlyType->size > 0) {
        memcpy(REDATable_getReadOnlyArea(self, record), readOnlyArea, (size_t)self->readOnlyType->size);
    }
    QELBool existed = QEL_FALSE;
    node = REDAHashedSkiplist_assertNodeEA(self->records, &existed, record, 0);
    if (node == nullptr || existed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "assertNodeEA");
        REDATable_setFailReason(failReason, REDA_FAIL_REASON_NO_RECORD);
        self->recordAllocator->returnRecord(self->allocatorState.pool, record);
        return nullptr;
    }
    if (recordArea != nullptr) {
        REDAExclusiveArea_addRef(recordArea);
    }
    if (alreadyExisted != nullptr) {
        *alreadyExisted = QEL_FALSE;
    }
    return node;
}

QELBool REDATable_removeRecordTableEA(REDATable *self, int32_t *failReason, const void *key, REDAWorker *worker)
{
    REDASkiplistNode *node = REDAHashedSkiplist_removeNodeEA(self->records, key);
    if (node == nullptr) {
        REDATable_setFailReason(failReason, REDA_FAIL_REASON_NO_RECORD);
        return QEL_FALSE;
    }
    REDARecordAdmin *admin = REDATable_getRecordAdmin(self, node->userData);
    if (admin->weakReferenceSlot != REDA_WEAK_REFERENCE_SLOT_NONE) {
        REDAWeakReferenceManager_removeWeakReferent(self->weakReferenceManager, admin->weakReferenceSlot, worker);
    }
    uint32_t epoch = self->epoch;
    if (epoch != REDA_TABLE_EPOCH_REMOVED) {
        epoch += 1;
        if (epoch < REDA_TABLE_EPOCH_INITIAL) {
            epoch = REDA_TABLE_EPOCH_INITIAL; /* never 0, 1 or 2 after wrapping */
        }
    }
    admin->removalEpoch = epoch;
    __atomic_store_n(&self->epoch, epoch, __ATOMIC_RELEASE);
    admin->nextRemoved = self->removedRecords;
    self->removedRecords = node;
    return QEL_TRUE;
}

QELBool REDATable_removeTableTableEA(REDATable *self, int32_t *failReason, REDAWorker *worker)
{
    REDASkiplistNode *first;
    while ((first = REDAHashedSkiplist_getFirstNode(self->records)) != nullptr) {
        if (!REDATable_removeRecordTableEA(self, failReason, first->userData, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ALREADY_DESTROYED_s, "node");
            return QEL_FALSE;
        }
    }
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->databaseArea)) {
        return QEL_FALSE;
    }
    __atomic_store_n(&self->epoch, REDA_TABLE_EPOCH_REMOVED, __ATOMIC_RELEASE);
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->cursors); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        __atomic_store_n(&((REDACursor *)node)->tableRemoved, 1u, __ATOMIC_RELEASE);
    }
    return REDAWorker_leaveExclusiveArea(worker, nullptr, self->databaseArea);
}
