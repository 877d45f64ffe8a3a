#include "reda/Cursor.h"
#include "reda/Table.h"

#include "log/CommonMessages.h"
#include "reda/REDALog.h"

QELBool REDACursor_canReleaseRecord(const REDACursor *cursor, uint32_t removalEpoch)
{
    const uint32_t epoch = __atomic_load_n(&cursor->epoch, __ATOMIC_ACQUIRE);
    if (epoch == REDA_CURSOR_EPOCH_IDLE || epoch == REDA_CURSOR_EPOCH_STARTING) {
        return QEL_TRUE;
    }
    /* The cursor started at or after the removal: it can never reach the record. */
    return (uint32_t)(epoch - removalEpoch) < 0x80000000u;
}

QELBool REDATable_isRemovedAndIdle(const REDATable *self)
{
    /* Written by record removals on other threads while the cleanup thread looks. */
    if (__atomic_load_n(&self->epoch, __ATOMIC_ACQUIRE) != REDA_TABLE_EPOCH_REMOVED) {
        return QEL_FALSE;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->cursors); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        if (__atomic_load_n(&((const REDACursor *)node)->epoch, __ATOMIC_ACQUIRE) != REDA_CURSOR_EPOCH_IDLE) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool REDATable_finalizeRemovedRecord(REDATable *self, REDASkiplistNode *node, REDAWorker *worker)
{
    void *record = node->userData;
    REDAExclusiveArea *recordArea = REDATable_getRecordAdmin(self, record)->recordArea;
    if (recordArea != nullptr) {
        if (!REDAWorker_enterExclusiveArea(worker, nullptr, recordArea)) {
            return QEL_FALSE;
        }
        REDAExclusiveArea_release(recordArea);
        if (!REDAWorker_leaveExclusiveArea(worker, nullptr, recordArea)) {
            return QEL_FALSE;
        }
    }
    if (self->recordFinalizeCallback != nullptr) {
        self->recordFinalizeCallback(self->recordFinalizeParameter, record, REDATable_getReadOnlyArea(self, record),
                                     REDATable_getReadWriteArea(self, record), worker);
    }
    REDAHashedSkiplist_deleteNode(self->records, node);
    self->recordAllocator->returnRecord(self->allocatorState.pool, record);
    return QEL_TRUE;
}

static void REDATable_markCursorsFinalized(REDATable *self)
{
    REDAInlineListNode *node;
    while ((node = REDAInlineList_getFirst(&self->cursors)) != nullptr) {
        ((REDACursor *)node)->tableFinalized = 1;
        REDAInlineList_removeNodeEA(node);
    }
}

static QELBool REDATable_finalizeAllRemovedRecords(REDATable *self, REDAWorker *worker)
{
    QELBool ok = QEL_TRUE;
    while (self->removedRecords != nullptr) {
        REDASkiplistNode *node = self->removedRecords;
        self->removedRecords = REDATable_getRecordAdmin(self, node->userData)->nextRemoved;
        ok = REDATable_finalizeRemovedRecord(self, node, worker) && ok;
    }
    return ok;
}

static QELBool REDATable_isBlockedByACursor(const REDATable *self, uint32_t removalEpoch)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->cursors); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        if (!REDACursor_canReleaseRecord((const REDACursor *)node, removalEpoch)) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

/* Finalizes the removed records no started cursor can still stand on; the table area is held. */
static QELBool REDATable_finalizeReleasableRecords(REDATable *self, REDAWorker *worker)
{
    QELBool ok = QEL_TRUE;
    QELBool inDatabaseArea = QEL_FALSE;
    REDASkiplistNode **link = &self->removedRecords;
    while (*link != nullptr) {
        REDASkiplistNode *node = *link;
        REDARecordAdmin *admin = REDATable_getRecordAdmin(self, node->userData);
        if (!inDatabaseArea) {
            if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->databaseArea)) {
                return QEL_FALSE;
            }
            inDatabaseArea = QEL_TRUE;
        }
        if (REDATable_isBlockedByACursor(self, admin->removalEpoch)) {
            link = &admin->nextRemoved;
            continue;
        }
        *link = admin->nextRemoved;
        if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->databaseArea)) {
            return QEL_FALSE;
        }
        inDatabaseArea = QEL_FALSE;
        ok = REDATable_finalizeRemovedRecord(self, node, worker) && ok;
    }
    if (inDatabaseArea && !REDAWorker_leaveExclusiveArea(worker, nullptr, self->databaseArea)) {
        return QEL_FALSE;
    }
    return ok;
}

QELBool REDATable_cleanup(REDATable *self, QELBool *finalized, REDAWorker *worker)
{
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->tableArea)) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    if (self->finalized) {
        if (finalized != nullptr) {
            *finalized = QEL_TRUE;
        }
    } else if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->databaseArea)) {
        ok = QEL_FALSE;
    } else {
        const QELBool removedAndIdle = REDATable_isRemovedAndIdle(self);
        if (finalized != nullptr) {
            *finalized = removedAndIdle;
        }
        if (removedAndIdle) {
            REDATable_markCursorsFinalized(self);
            if (!self->areasGoWithRecord) {
                REDAExclusiveArea_release(self->databaseArea);
                REDAExclusiveArea_release(self->tableArea);
            }
            ok = REDAWorker_leaveExclusiveArea(worker, nullptr, self->databaseArea);
            ok = REDATable_finalizeAllRemovedRecords(self, worker) && ok;
            if (self->tableFinalizedCallback != nullptr) {
                self->tableFinalizedCallback(self->tableFinalizedParameter, self->recordFinalizeParameter,
                                             self->tableValue, worker);
            }
            self->finalized = QEL_TRUE;
        } else {
            ok = REDAWorker_leaveExclusiveArea(worker, nullptr, self->databaseArea);
            ok = REDATable_finalizeReleasableRecords(self, worker) && ok;
        }
    }
    return REDAWorker_leaveExclusiveArea(worker, nullptr, self->tableArea) && ok;
}
