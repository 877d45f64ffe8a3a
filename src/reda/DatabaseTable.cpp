#include "reda/Database.h"

#include "osapi/Heap.h"
#include "reda/DatabaseLog.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_DATABASE);

static REDACursor *REDADatabase_tableOfTablesCursor(REDADatabase *self, REDAWorker *worker)
{
    REDACursor *cursor = (REDACursor *)REDAWorker_assertObject(worker, self->tableOfTablesCursors);
    if (cursor == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_CREATE_WORKER_SPECIFIC_OBJECT);
    }
    return cursor;
}

/* A table made but not recorded: give back its area references, then free it. */
static void REDADatabase_discardTable(REDATable *table, REDAWorker *worker)
{
    if (REDAWorker_enterExclusiveArea(worker, nullptr, table->tableArea)) {
        if (REDAWorker_enterExclusiveArea(worker, nullptr, table->databaseArea)) {
            REDAExclusiveArea_release(table->databaseArea);
            REDAExclusiveArea_release(table->tableArea);
            REDAWorker_leaveExclusiveArea(worker, nullptr, table->databaseArea);
        }
        REDAWorker_leaveExclusiveArea(worker, nullptr, table->tableArea);
    }
    REDATable_delete(table);
}

QELBool REDADatabase_createTable(REDADatabase *self, REDAWeakReference *tableReference, const char *name,
                                 const REDAOrderedDataType *keyType, const REDAOrderedDataType *readOnlyType,
                                 const REDAOrderedDataType *readWriteType, const REDAHashDefinition *hashDefinition,
                                 REDAExclusiveArea *tableArea, REDATableFinalizedCallback tableFinalizedCallback,
                                 void *tableFinalizedParameter, REDATableRecordFinalizeCallback recordFinalizeCallback,
                                 void *recordFinalizeParameter,
                                 const REDAFastBufferPoolGrowthProperty *recordPoolGrowth, void *tableValue,
                                 REDAWorker *worker)
{
    REDACursor *cursor = REDADatabase_tableOfTablesCursor(self, worker);
    if (cursor == nullptr || !REDACursor_startAndResetFlags(cursor, nullptr)) {
        return QEL_FALSE;
    }
    REDATable *table = REDATable_new(name, keyType, readOnlyType, readWriteType, hashDefinition, &self->description,
                                     recordPoolGrowth, self->weakReferenceManager, tableArea, self->databaseArea,
                                     tableFinalizedCallback, tableFinalizedParameter, recordFinalizeCallback,
                                     recordFinalizeParameter, tableValue, worker);
    if (table == nullptr) {
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    table->areasGoWithRecord = QEL_TRUE;
    QELBool recorded = REDACursor_lockTable(cursor, nullptr) &&
                       REDACursor_assertRecord(cursor, nullptr, nullptr, tableReference, &table, nullptr);
    if (!recorded && (cursor->flags & REDA_CURSOR_FLAG_POSITIONED) &&
        *(REDATable **)REDACursor_getKey(cursor) == table) {
        /* Recorded without its reference: take the record out again. Other walks of the table of tables may
         * have seen the table already, so it goes (with its area references) when that record is finalized. */
        REDACursor_removeRecord(cursor, nullptr, nullptr);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    REDACursor_finish(cursor);
    if (!recorded) {
        REDADatabase_discardTable(table, worker);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool REDADatabase_bindCursor(REDADatabase *self, REDACursor *cursor, const REDAWeakReference *tableReference,
                                REDAWorker *worker)
{
    REDACursor *tables = REDADatabase_tableOfTablesCursor(self, worker);
    if (tables == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_startAndResetFlags(tables, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_START_s, "table");
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(tables, nullptr, tableReference)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, REDA_LOG_GOTO_WEAK_REFERENCE_s, "table");
        REDACursor_finish(tables);
        return QEL_FALSE;
    }
    REDATable *table = *(REDATable **)REDACursor_getKey(tables);
    QELBool bound = REDATable_bindCursor(table, cursor, worker);
    REDACursor_finish(tables);
    return bound;
}

void *REDADatabase_createTableOfTablesCursor(void *database, REDAWorker *worker)
{
    REDADatabase *self = (REDADatabase *)database;
    REDACursor *cursor = nullptr;
    if (QELOsapiHeap_allocateStructure(&cursor, REDACursor) == nullptr) {
        return nullptr;
    }
    if (!REDATable_bindCursor(self->tableOfTables, cursor, worker)) {
        QELOsapiHeap_freeStructure(cursor);
        return nullptr;
    }
    return cursor;
}

void *REDADatabase_createTableCursor(void *registration, REDAWorker *worker)
{
    REDACursorPerWorker *self = (REDACursorPerWorker *)registration;
    REDACursor *cursor = nullptr;
    if (QELOsapiHeap_allocateStructure(&cursor, REDACursor) == nullptr) {
        return nullptr;
    }
    if (!REDADatabase_bindCursor(self->database, cursor, &self->tableReference, worker)) {
        QELOsapiHeap_freeStructure(cursor);
        return nullptr;
    }
    return cursor;
}

void REDADatabase_destroyCursor(void *cursor, void *, REDAWorker *worker)
{
    REDACursor_unbind((REDACursor *)cursor, worker);
    QELOsapiHeap_freeStructure(cursor);
}

/* Runs inside the table of tables' clean-up, whose area is the database's: the references are dropped under it. */
void REDADatabase_onTableRecordFinalized(void *, void *key, void *, void *, REDAWorker *worker)
{
    REDATable *table = *(REDATable **)key;
    if (table->areasGoWithRecord && REDAWorker_enterExclusiveArea(worker, nullptr, table->databaseArea)) {
        REDAExclusiveArea_release(table->databaseArea);
        REDAExclusiveArea_release(table->tableArea);
        REDAWorker_leaveExclusiveArea(worker, nullptr, table->databaseArea);
    }
    REDATable_delete(table);
}

REDACursorPerWorker *REDADatabase_createCursorPerWorker(REDADatabase *self, const REDAWeakReference *tableReference)
{
    REDACursorPerWorker *registration = nullptr;
    if (QELOsapiHeap_allocateStructure(&registration, REDACursorPerWorker) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_CREATION_FAILURE_s, "cursor per worker");
        return nullptr;
    }
    registration->database = self;
    registration->tableReference = *tableReference;
    registration->slot = REDAWorkerFactory_createObjectPerWorker(self->workerFactory, nullptr,
                                                                 REDADatabase_createTableCursor, registration,
                                                                 REDADatabase_destroyCursor, registration);
    if (registration->slot == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, REDA_LOG_CREATE_WORKER_SPECIFIC_OBJECT);
        QELOsapiHeap_freeStructure(registration);
        return nullptr;
    }
    return registration;
}

void REDADatabase_destroyCursorPerWorker(REDADatabase *self, REDACursorPerWorker *registration, REDAWorker *worker)
{
    if (registration == nullptr) {
        return;
    }
    REDAWorkerFactory_destroyObjectPerWorker(self->workerFactory, registration->slot, worker);
    QELOsapiHeap_freeStructure(registration);
}

REDACursorPerWorker *REDADatabase_createCursorPerWorkerFor(REDADatabase *self, const REDAWeakReference *tableReference,
                                                           REDAWorker *worker)
{
    REDACursorPerWorker *registration = REDADatabase_createCursorPerWorker(self, tableReference);
    if (registration != nullptr && REDACursorPerWorker_assertCursor(registration, worker) == nullptr) {
        REDADatabase_destroyCursorPerWorker(self, registration, worker);
        return nullptr;
    }
    return registration;
}
