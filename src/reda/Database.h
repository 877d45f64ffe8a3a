#ifndef QEL_REDA_DATABASE_H
#define QEL_REDA_DATABASE_H

#include <stdint.h>

#include "osapi/Types.h"
#include "reda/Cursor.h"
#include "reda/ExclusiveArea.h"
#include "reda/FastBufferPool.h"
#include "reda/HashedSkiplist.h"
#include "reda/InlineList.h"
#include "reda/Skiplist.h"
#include "reda/Table.h"
#include "reda/WeakReference.h"
#include "reda/Worker.h"

/*
 * A group of tables kept as records of the database's own table of tables,
 * each named by the weak reference of its record. The clean-up finalizes
 * removed tables and records and destroys areas nobody references.
 */
struct REDADatabaseProperty {
    REDAFastBufferPoolGrowthProperty tableOfTablesGrowth;
    uint8_t skiplistMaxLevel;
    int32_t expectedSkiplistNodeCount;
    int32_t weakReferentInitialCount;
    int32_t weakReferentMaximalCount;
};

#define REDA_DATABASE_PROPERTY_DEFAULT {{2, -1, -1}, 7, 128, 1, -1}

struct REDADatabaseEANode {
    REDAInlineListNode node;
    REDAExclusiveArea *area;
};

struct REDADatabase {
    REDAWorkerFactory *workerFactory;
    REDAExclusiveArea *databaseArea;
    REDASkiplistDescription description;
    REDAWeakReferenceManager *weakReferenceManager;
    REDATable *tableOfTables;
    REDAObjectPerWorker *tableOfTablesCursors;
    REDAInlineList *areaList; /* of REDADatabaseEANode */
    int32_t expectedSkiplistNodeCount;
};

/* A table's cursor registration: each worker's cursor is made on its first request. */
struct REDACursorPerWorker {
    REDAObjectPerWorker *slot;
    REDADatabase *database;
    REDAWeakReference tableReference;
};

REDADatabase *REDADatabase_new(REDAWorkerFactory *workerFactory, REDAExclusiveArea *databaseArea,
                               const REDADatabaseProperty *property, REDAWorker *worker);
QELBool REDADatabase_delete(REDADatabase *self, REDAWorker *worker);
void REDADatabase_getProperty(const REDADatabase *self, REDADatabaseProperty *property);

REDAExclusiveArea *REDADatabase_createExclusiveArea(REDADatabase *self, int32_t level, REDAWorker *worker);
void REDADatabase_releaseExclusiveArea(REDADatabase *self, REDAExclusiveArea *area, REDAWorker *worker);

QELBool REDADatabase_createTable(REDADatabase *self, REDAWeakReference *tableReference, const char *name,
                                 const REDAOrderedDataType *keyType, const REDAOrderedDataType *readOnlyType,
                                 const REDAOrderedDataType *readWriteType, const REDAHashDefinition *hashDefinition,
                                 REDAExclusiveArea *tableArea, REDATableFinalizedCallback tableFinalizedCallback,
                                 void *tableFinalizedParameter, REDATableRecordFinalizeCallback recordFinalizeCallback,
                                 void *recordFinalizeParameter,
                                 const REDAFastBufferPoolGrowthProperty *recordPoolGrowth, void *tableValue,
                                 REDAWorker *worker);

REDACursorPerWorker *REDADatabase_createCursorPerWorker(REDADatabase *self, const REDAWeakReference *tableReference);
void REDADatabase_destroyCursorPerWorker(REDADatabase *self, REDACursorPerWorker *registration, REDAWorker *worker);
/*
 * A registration whose cursor for the given worker is made at once; null,
 * nothing left, when either cannot be. For an owner made on that worker: a
 * creation that fails further on shuts the owner down on the same worker,
 * through each of its tables, and must not need memory for that.
 */
REDACursorPerWorker *REDADatabase_createCursorPerWorkerFor(REDADatabase *self, const REDAWeakReference *tableReference,
                                                           REDAWorker *worker);
QELBool REDADatabase_bindCursor(REDADatabase *self, REDACursor *cursor, const REDAWeakReference *tableReference,
                                REDAWorker *worker);
/*
 * For an owner that could not be made whole or cannot be given its per-worker
 * cursor any more (no memory left): a cursor of the caller's own stack, bound
 * to the table, started and the table locked, which needs no heap once the
 * table exists. The caller finishes and unbinds it.
 */
QELBool REDADatabase_startStackCursor(REDADatabase *self, REDACursor *cursor, const REDAWeakReference *tableReference,
                                      REDAWorker *worker);
/*
 * Removes a table through such a cursor, so that the database's clean-up
 * finalizes it before its owner is freed. False when the table could not be
 * removed; the caller logs that as its own "!remove table".
 */
QELBool REDADatabase_removeTableByReference(REDADatabase *self, const REDAWeakReference *tableReference,
                                            REDAWorker *worker);
/*
 * Removes a registration's table through the worker's cursor, or through one
 * of the stack when the worker has none and no memory is left to make it:
 * a shutdown that left its table for want of a cursor would keep the
 * database from ever shutting down. False when the table could not be
 * removed; the caller logs that.
 */
QELBool REDACursorPerWorker_removeTable(const REDACursorPerWorker *self, REDAWorker *worker);
QELBool REDADatabase_cleanup(REDADatabase *self, QELBool *empty, REDAWorker *worker);

/* Per-worker callbacks of the cursor slots, and the table of tables' record-finalize callback. */
void *REDADatabase_createTableOfTablesCursor(void *database, REDAWorker *worker);
void *REDADatabase_createTableCursor(void *registration, REDAWorker *worker);
void REDADatabase_destroyCursor(void *cursor, void *parameter, REDAWorker *worker);
void REDADatabase_onTableRecordFinalized(void *parameter, void *key, void *readOnlyArea, void *readWriteArea,
                                         REDAWorker *worker);

/* The worker's cursor of a registration, made and bound on first use; null when it cannot be. */
inline REDACursor *REDACursorPerWorker_assertCursor(const REDACursorPerWorker *self, REDAWorker *worker)
{
    return (REDACursor *)REDAWorker_assertObject(worker, self->slot);
}

#endif
