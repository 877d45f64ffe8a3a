#include "reda/Cursor.h"
#include "reda/Table.h"

#include <string.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "reda/REDALog.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_TABLE);

void REDATable_initializeRecordAdmin(REDARecordAdmin *admin, REDAExclusiveArea *recordArea)
{
    admin->weakReferenceSlot = REDA_WEAK_REFERENCE_SLOT_NONE;
    admin->recordArea = recordArea;
    admin->nextRemoved = nullptr;
    admin->readWriteOwner = nullptr;
    admin->removalEpoch = 0;
    admin->readWriteVersion = 0;
}

static REDAOrderedDataType *REDATable_copyType(const REDAOrderedDataType *type, QELBool *failed)
{
    if (type == nullptr) {
        return nullptr;
    }
    REDAOrderedDataType *copy = nullptr;
    if (QELOsapiHeap_allocateStructure(&copy, REDAOrderedDataType) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(REDAOrderedDataType));
        *failed = QEL_TRUE;
        return nullptr;
    }
    *copy = *type;
    return copy;
}

/* Releases what REDATable_new made, in reverse order; the areas' references are the caller's business. */
static void REDATable_free(REDATable *self)
{
    REDAHashedSkiplist_delete(self->records);
    if (self->recordAllocator != nullptr) {
        if (self->allocatorState.pool != nullptr) {
            self->recordAllocator->finalizePool(self->allocatorState.pool);
        }
        QELOsapiHeap_freeStructure(self->recordAllocator);
    }
    QELOsapiHeap_freeStructure(self->readOnlyType);
    QELOsapiHeap_freeStructure(self->readWriteType);
    QELOsapiHeap_freeStructure(self);
}

REDATable *REDATable_new(const char *name, const REDAOrderedDataType *keyType, const REDAOrderedDataType *readOnlyType,
                         const REDAOrderedDataType *readWriteType, const REDAHashDefinition *hashDefinition,
                         REDASkiplistDescription *skiplistDescription,
                         const REDAFastBufferPoolGrowthProperty *recordPoolGrowth,
                         REDAWeakReferenceManager *weakReferenceManager, REDAExclusiveArea *tableArea,
                         REDAExclusiveArea *databaseArea, REDATableFinalizedCallback tableFinalizedCallback,
                         void *tableFinalizedParameter, REDATableRecordFinalizeCallback recordFinalizeCallback,
                         void *recordFinalizeParameter, void *tableValue, REDAWorker *worker)
{
    REDATable *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, REDATable) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(REDATable));
        return nullptr;
    }
    if (name != nullptr) {
        strncpy(self->name, name, REDA_TABLE_NAME_MAX_LENGTH);
        self->name[REDA_TABLE_NAME_MAX_LENGTH] = '\0';
    }
    self->keyType = *keyType;
    QELBool failed = QEL_FALSE;
    self->readOnlyType = REDATable_copyType(readOnlyType, &failed);
    self->readWriteType = REDATable_copyType(readWriteType, &failed);
    if (failed) {
        REDATable_free(self);
        return nullptr;
    }

    if (QELOsapiHeap_allocateStructure(&self->recordAllocator, REDARecordAllocator) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "initAllocators");
        REDATable_free(self);
        return nullptr;
    }
    REDARecordAllocatorDefault_initialize(self->recordAllocator);
    const int32_t readOnlySize = (readOnlyType != nullptr) ? readOnlyType->size : 0;
    const int32_t readOnlyAlignment = (readOnlyType != nullptr) ? readOnlyType->alignment : 1;
    const int32_t readWriteSize = (readWriteType != nullptr) ? readWriteType->size : 0;
    const int32_t readWriteAlignment = (readWriteType != nullptr) ? readWriteType->alignment : 1;
    if (!self->recordAllocator->initPool(&self->allocatorState, recordPoolGrowth, keyType->size, keyType->alignment,
                                         (int32_t)sizeof(REDARecordAdmin), (int32_t)alignof(REDARecordAdmin),
                                         readOnlySize, readOnlyAlignment, readWriteSize, readWriteAlignment)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "initAllocators");
        REDATable_free(self);
        return nullptr;
    }

    self->records = REDAHashedSkiplist_new(skiplistDescription, keyType->compare, hashDefinition);
    if (self->records == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "init hashed skiplist inside table");
        REDATable_free(self);
        return nullptr;
    }
    self->weakReferenceManager = weakReferenceManager;
    self->tableArea = tableArea;
    self->databaseArea = databaseArea;
    self->tableFinalizedCallback = tableFinalizedCallback;
    self->tableFinalizedParameter = tableFinalizedParameter;
    self->recordFinalizeCallback = recordFinalizeCallback;
    self->recordFinalizeParameter = recordFinalizeParameter;
    self->tableValue = tableValue;

    /* The table area is entered before the database area: its level must be lower (or the same area). */
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, tableArea)) {
        REDATable_free(self);
        return nullptr;
    }
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, databaseArea)) {
        REDAWorker_leaveExclusiveArea(worker, nullptr, tableArea);
        REDATable_free(self);
        return nullptr;
    }
    REDAExclusiveArea_addRef(tableArea);
    REDAExclusiveArea_addRef(databaseArea);
    QELBool left = REDAWorker_leaveExclusiveArea(worker, nullptr, databaseArea);
    left = REDAWorker_leaveExclusiveArea(worker, nullptr, tableArea) && left;
    if (!left) {
        REDAExclusiveArea_release(tableArea);
        REDAExclusiveArea_release(databaseArea);
        REDATable_free(self);
        return nullptr;
    }
    REDAInlineList_init(&self->cursors);
    self->removedRecords = nullptr;
    self->epoch = REDA_TABLE_EPOCH_INITIAL;
    return self;
}

void REDATable_delete(REDATable *self)
{
    if (self == nullptr) {
        return;
    }
    /* Removed records not yet finalized go back with the rest. */
    REDASkiplistNode *node = self->removedRecords;
    while (node != nullptr) {
        REDASkiplistNode *next = REDATable_getRecordAdmin(self, node->userData)->nextRemoved;
        REDAHashedSkiplist_deleteNode(self->records, node);
        node = next;
    }
    self->removedRecords = nullptr;
    REDATable_free(self);
}

const REDAFastBufferPoolGrowthProperty *REDATable_getRecordAllocatorProperty(const REDATable *self)
{
    return &REDARecordAllocatorDefault_getPoolProperty(&self->allocatorState)->growth;
}

QELBool REDATable_bindCursor(REDATable *self, REDACursor *cursor, REDAWorker *worker)
{
    cursor->node.list = nullptr;
    cursor->node.next = nullptr;
    cursor->node.prev = nullptr;
    cursor->flags = 0;
    cursor->current = nullptr;
    cursor->worker = worker;
    cursor->listArea = self->databaseArea;
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->databaseArea)) {
        return QEL_FALSE;
    }
    QELBool bound = QEL_FALSE;
    if (__atomic_load_n(&self->epoch, __ATOMIC_ACQUIRE) != REDA_TABLE_EPOCH_REMOVED) {
        REDAInlineList_addNodeToFrontEA(&self->cursors, &cursor->node);
        cursor->table = self;
        cursor->tableRemoved = 0;
        cursor->tableFinalized = 0;
        cursor->epoch = REDA_CURSOR_EPOCH_IDLE;
        cursor->readWriteVersion = 0;
        cursor->flags = REDA_CURSOR_FLAG_BOUND;
        bound = QEL_TRUE;
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->databaseArea)) {
        return QEL_FALSE;
    }
    return bound;
}

void REDATable_unlinkCursor(REDATable *, REDACursor *cursor)
{
    REDAInlineList_removeNodeEA(&cursor->node);
}
