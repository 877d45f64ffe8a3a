#include "reda/Database.h"

#include "osapi/Heap.h"
#include "reda/DatabaseLog.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_DATABASE);

static void REDADatabase_free(REDADatabase *self, REDAWorker *worker)
{
    if (self->tableOfTablesCursors != nullptr) {
        REDAWorkerFactory_destroyObjectPerWorker(self->workerFactory, self->tableOfTablesCursors, worker);
    }
    if (self->tableOfTables != nullptr) {
        /* Drop the references the table took when it was made. */
        REDAExclusiveArea_release(self->databaseArea);
        REDAExclusiveArea_release(self->databaseArea);
        REDATable_delete(self->tableOfTables);
    }
    REDAWeakReferenceManager_delete(self->weakReferenceManager);
    if (self->description.createNode != nullptr) {
        REDASkiplist_deleteDefaultAllocatorSafe(&self->description);
    }
    QELOsapiHeap_freeStructure(self->areaList);
    QELOsapiHeap_freeStructure(self);
}

REDADatabase *REDADatabase_new(REDAWorkerFactory *workerFactory, REDAExclusiveArea *databaseArea,
                               const REDADatabaseProperty *property, REDAWorker *worker)
{
    static const REDADatabaseProperty DEFAULT_PROPERTY = REDA_DATABASE_PROPERTY_DEFAULT;
    if (property == nullptr) {
        property = &DEFAULT_PROPERTY;
    }
    REDADatabase *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, REDADatabase) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "database");
        return nullptr;
    }
    self->workerFactory = workerFactory;
    self->databaseArea = databaseArea;
    self->expectedSkiplistNodeCount = property->expectedSkiplistNodeCount;

    if (!REDASkiplist_newDefaultAllocatorSafe(&self->description, property->skiplistMaxLevel,
                                              property->expectedSkiplistNodeCount)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "allocator");
        REDADatabase_free(self, worker);
        return nullptr;
    }
    self->weakReferenceManager = REDAWeakReferenceManager_new(property->weakReferentInitialCount,
                                                              property->weakReferentMaximalCount, databaseArea);
    if (self->weakReferenceManager == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "weakReferenceManager");
        REDADatabase_free(self, worker);
        return nullptr;
    }
    /* The key is the table's address, compared as unsigned words. */
    REDAOrderedDataType keyType;
    REDAOrderedDataType_define(&keyType, (int32_t)sizeof(REDATable *), (int32_t)alignof(REDATable *),
                               REDAOrderedDataType_defineCompareFromSize((int32_t)sizeof(REDATable *)),
                               REDAOrderedDataType_printDoubleInt);
    self->tableOfTables = REDATable_new("tableOfTables", &keyType, nullptr, nullptr, nullptr, &self->description,
                                        &property->tableOfTablesGrowth, self->weakReferenceManager, databaseArea,
                                        databaseArea, nullptr, nullptr, REDADatabase_onTableRecordFinalized, self,
                                        nullptr, worker);
    if (self->tableOfTables == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "tableOfTables");
        REDADatabase_free(self, worker);
        return nullptr;
    }
    self->tableOfTablesCursors =
        REDAWorkerFactory_createObjectPerWorker(workerFactory, nullptr, REDADatabase_createTableOfTablesCursor, self,
                                                REDADatabase_destroyCursor, self);
    if (self->tableOfTablesCursors == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "tableOfTablesCursorPerWorker");
        REDADatabase_free(self, worker);
        return nullptr;
    }
    if (QELOsapiHeap_allocateStructure(&self->areaList, REDAInlineList) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "listOfEAs");
        REDADatabase_free(self, worker);
        return nullptr;
    }
    REDAInlineList_init(self->areaList);
    return self;
}

QELBool REDADatabase_delete(REDADatabase *self, REDAWorker *worker)
{
    /* A delete that found the database empty but met another worker's started cursor on the table of tables has
     * removed that table already (no table can be made since): only its finalization is left to retry. */
    if (__atomic_load_n(&self->tableOfTables->epoch, __ATOMIC_ACQUIRE) != REDA_TABLE_EPOCH_REMOVED) {
        QELBool empty = QEL_FALSE;
        if (!REDADatabase_cleanup(self, &empty, worker) || !empty) {
            return QEL_FALSE;
        }
        REDACursor *cursor = (REDACursor *)REDAWorker_assertObject(worker, self->tableOfTablesCursors);
        if (cursor == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_CREATE_WORKER_SPECIFIC_OBJECT);
            return QEL_FALSE;
        }
        if (!REDACursor_startAndResetFlags(cursor, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_START_s, "table");
            return QEL_FALSE;
        }
        QELBool removed = REDACursor_lockTable(cursor, nullptr) && REDACursor_removeTable(cursor, nullptr, nullptr);
        REDACursor_finish(cursor);
        if (!removed) {
            return QEL_FALSE;
        }
    }
    QELBool finalized = QEL_FALSE;
    if (!REDATable_cleanup(self->tableOfTables, &finalized, worker) || !finalized) {
        return QEL_FALSE;
    }
    REDATable_delete(self->tableOfTables);
    self->tableOfTables = nullptr; /* its area references went with its finalization */
    QELOsapiHeap_freeStructure(self->areaList);
    self->areaList = nullptr;
    REDADatabase_free(self, worker);
    return QEL_TRUE;
}

void REDADatabase_getProperty(const REDADatabase *self, REDADatabaseProperty *property)
{
    property->tableOfTablesGrowth = *REDATable_getRecordAllocatorProperty(self->tableOfTables);
    property->skiplistMaxLevel = REDASkiplistDescription_getMaxLevel(&self->description);
    property->expectedSkiplistNodeCount = self->expectedSkiplistNodeCount;
    property->weakReferentInitialCount = self->weakReferenceManager->firstBlockSize;
    property->weakReferentMaximalCount = self->weakReferenceManager->maximalCount;
}
