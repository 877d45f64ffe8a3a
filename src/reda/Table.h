#ifndef QEL_REDA_TABLE_H
#define QEL_REDA_TABLE_H

#include <stdint.h>

#include "osapi/Types.h"
#include "reda/ExclusiveArea.h"
#include "reda/FastBufferPool.h"
#include "reda/HashedSkiplist.h"
#include "reda/InlineList.h"
#include "reda/OrderedDataType.h"
#include "reda/RecordAllocator.h"
#include "reda/Skiplist.h"
#include "reda/WeakReference.h"
#include "reda/Worker.h"

struct REDACursor;
struct REDATable;

/*
 * The administration area of a table record, between the key and the
 * read-only area.
 */
struct REDARecordAdmin {
    int32_t weakReferenceSlot;     /* -1 until somebody asks for the record's weak reference */
    REDAExclusiveArea *recordArea; /* guards the read-write area, or null */
    REDASkiplistNode *nextRemoved; /* the record removed just before this one */
    REDACursor *readWriteOwner;    /* the cursor modifying the read-write area, or null */
    uint32_t removalEpoch;         /* 0 while the record is in the table */
    uint32_t readWriteVersion;     /* 0 before the first modification and during one */
};

/* Fail reasons of tables and cursors. */
#define REDA_FAIL_REASON_NOT_FOUND 0x2042C03
#define REDA_FAIL_REASON_TABLE_REMOVED 0x2042C06
#define REDA_FAIL_REASON_STALE_WEAK_REFERENCE 0x2042C07
#define REDA_FAIL_REASON_RECORD_MISMATCH 0x2042C09
#define REDA_FAIL_REASON_NO_RECORD 0x2042C0A

#define REDA_TABLE_NAME_MAX_LENGTH 80
#define REDA_TABLE_EPOCH_REMOVED 2u
#define REDA_TABLE_EPOCH_INITIAL 3u

typedef void (*REDATableFinalizedCallback)(void *parameter, void *recordFinalizeParameter, void *tableValue,
                                           REDAWorker *worker);
typedef void (*REDATableRecordFinalizeCallback)(void *parameter, void *key, void *readOnlyArea, void *readWriteArea,
                                                REDAWorker *worker);

struct REDATable {
    REDARecordAllocatorState allocatorState; /* first: the pool and the area offsets */
    REDAHashedSkiplist *records;
    REDAExclusiveArea *databaseArea;
    REDAExclusiveArea *tableArea;
    REDAWeakReferenceManager *weakReferenceManager;
    REDAOrderedDataType keyType;
    REDAOrderedDataType *readOnlyType;  /* private copy, or null */
    REDAOrderedDataType *readWriteType; /* private copy, or null */
    REDATableFinalizedCallback tableFinalizedCallback;
    void *tableFinalizedParameter;
    QELBool finalized;
    /* Set for a table recorded in a database: its area references then go with that record, once no other
     * clean-up's walk of the table of tables can still be entering its areas. */
    QELBool areasGoWithRecord;
    REDATableRecordFinalizeCallback recordFinalizeCallback;
    void *recordFinalizeParameter;
    REDARecordAllocator *recordAllocator;
    uint32_t epoch; /* 3 or more while alive; 2 once removed */
    REDAInlineList cursors;
    REDASkiplistNode *removedRecords; /* most recent first, linked through the admin area */
    void *tableValue;
    char name[REDA_TABLE_NAME_MAX_LENGTH + 1];
};

REDATable *REDATable_new(const char *name, const REDAOrderedDataType *keyType, const REDAOrderedDataType *readOnlyType,
                         const REDAOrderedDataType *readWriteType, const REDAHashDefinition *hashDefinition,
                         REDASkiplistDescription *skiplistDescription,
                         const REDAFastBufferPoolGrowthProperty *recordPoolGrowth,
                         REDAWeakReferenceManager *weakReferenceManager, REDAExclusiveArea *tableArea,
                         REDAExclusiveArea *databaseArea, REDATableFinalizedCallback tableFinalizedCallback,
                         void *tableFinalizedParameter, REDATableRecordFinalizeCallback recordFinalizeCallback,
                         void *recordFinalizeParameter, void *tableValue, REDAWorker *worker);
void REDATable_delete(REDATable *self);

QELBool REDATable_bindCursor(REDATable *self, REDACursor *cursor, REDAWorker *worker);
void REDATable_unlinkCursor(REDATable *self, REDACursor *cursor);

REDASkiplistNode *REDATable_assertRecordTableEA(REDATable *self, int32_t *failReason, QELBool *alreadyExisted,
                                                const void *key, const void *readOnlyArea,
                                                REDAExclusiveArea *recordArea);
QELBool REDATable_removeRecordTableEA(REDATable *self, int32_t *failReason, const void *key, REDAWorker *worker);
QELBool REDATable_removeTableTableEA(REDATable *self, int32_t *failReason, REDAWorker *worker);
QELBool REDATable_cleanup(REDATable *self, QELBool *finalized, REDAWorker *worker);
const REDAFastBufferPoolGrowthProperty *REDATable_getRecordAllocatorProperty(const REDATable *self);

QELBool REDATable_isRemovedAndIdle(const REDATable *self);
QELBool REDACursor_canReleaseRecord(const REDACursor *cursor, uint32_t removalEpoch);
QELBool REDATable_finalizeRemovedRecord(REDATable *self, REDASkiplistNode *node, REDAWorker *worker);

void REDATable_initializeRecordAdmin(REDARecordAdmin *admin, REDAExclusiveArea *recordArea);

/* Every table begins with its record allocator's state, which holds the area offsets. */
inline REDARecordAdmin *REDATable_getRecordAdmin(const REDATable *table, void *record)
{
    return (REDARecordAdmin *)((char *)record + ((const REDARecordAllocatorState *)table)->adminOffset);
}

inline void *REDATable_getReadOnlyArea(const REDATable *table, void *record)
{
    return (char *)record + ((const REDARecordAllocatorState *)table)->readOnlyOffset;
}

inline void *REDATable_getReadWriteArea(const REDATable *table, void *record)
{
    return (char *)record + ((const REDARecordAllocatorState *)table)->readWriteOffset;
}

#endif
