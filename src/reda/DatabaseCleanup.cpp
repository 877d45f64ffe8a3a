#include "reda/Database.h"

#include "osapi/Heap.h"
#include "reda/DatabaseLog.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_DATABASE);

/* Cleans every table; a finalized one leaves the table of tables. */
static QELBool REDADatabase_cleanupTables(REDADatabase *self, REDAWorker *worker)
{
    REDACursor *cursor = (REDACursor *)REDAWorker_assertObject(worker, self->tableOfTablesCursors);
    if (cursor == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_CREATE_WORKER_SPECIFIC_OBJECT);
        return QEL_FALSE;
    }
    if (!REDACursor_startAndResetFlags(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_START_s, "table");
        return QEL_FALSE;
    }
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        REDATable *table = *(REDATable **)REDACursor_getKey(cursor);
        QELBool finalized = QEL_FALSE;
        if (!REDATable_cleanup(table, &finalized, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_CLEAN_UP_TABLE_s, table->name);
            REDACursor_finish(cursor);
            return QEL_FALSE;
        }
        if (finalized) {
            if (!REDACursor_lockTable(cursor, nullptr)) {
                REDACursor_finish(cursor);
                return QEL_FALSE;
            }
            QELBool removed = REDACursor_removeRecord(cursor, nullptr, nullptr);
            REDACursor_unlockTable(cursor);
            if (!removed) {
                REDACursor_finish(cursor);
                return QEL_FALSE;
            }
        }
    }
    REDACursor_finish(cursor);
    return QEL_TRUE;
}

/* Destroys the listed areas nobody references any more. */
static QELBool REDADatabase_destroyUnusedAreas(REDADatabase *self, REDAWorker *worker)
{
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->databaseArea)) {
        return QEL_FALSE;
    }
    REDAInlineListNode *node = REDAInlineList_getFirst(self->areaList);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        REDADatabaseEANode *entry = (REDADatabaseEANode *)node;
        if (REDAExclusiveArea_getRefCount(entry->area) == 0) {
            REDAInlineList_removeNodeEA(node);
            REDAWorkerFactory_destroyExclusiveArea(self->workerFactory, entry->area);
            QELOsapiHeap_freeStructure(entry);
        }
        node = next;
    }
    return REDAWorker_leaveExclusiveArea(worker, nullptr, self->databaseArea);
}

QELBool REDADatabase_cleanup(REDADatabase *self, QELBool *empty, REDAWorker *worker)
{
    if (!REDADatabase_cleanupTables(self, worker)) {
        return QEL_FALSE;
    }
    if (!REDATable_cleanup(self->tableOfTables, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_CLEAN_UP_TABLE_s, self->tableOfTables->name);
        return QEL_FALSE;
    }
    if (!REDADatabase_destroyUnusedAreas(self, worker)) {
        return QEL_FALSE;
    }
    if (empty != nullptr) {
        /* Another thread's clean-up may be removing tables at the same time: count under the database's area. */
        if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->databaseArea)) {
            return QEL_FALSE;
        }
        *empty = (__atomic_load_n(&self->tableOfTables->records->nodeCount, __ATOMIC_RELAXED) == 0 &&
                  REDAInlineList_getSize(self->areaList) == 0)
                     ? QEL_TRUE
                     : QEL_FALSE;
        return REDAWorker_leaveExclusiveArea(worker, nullptr, self->databaseArea);
    }
    return QEL_TRUE;
}
