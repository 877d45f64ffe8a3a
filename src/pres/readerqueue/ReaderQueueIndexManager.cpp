#include <string.h>

#include "osapi/Heap.h"
#include "pres/readerqueue/ReaderQueueIndexI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriterListI.h"
#include "reda/String.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

int PRESReaderQueueIndexManager_compareName(const void *index, const void *name)
{
    return REDAString_compare(static_cast<const PRESReaderQueueIndex *>(index)->name, static_cast<const char *>(name));
}

int PRESReaderQueueIndex_compareSampleNodes(const void *left, const void *right, void *index)
{
    return static_cast<PRESReaderQueueIndex *>(index)->compare(
        &static_cast<const PRESReaderQueueIndexSampleNode *>(left)->key,
        &static_cast<const PRESReaderQueueIndexSampleNode *>(right)->key);
}

/*
 * Greatest start key first. A search probe (no index) stands before every
 * condition with its start key; real conditions with one start key are kept
 * apart by address.
 */
int PRESReaderQueueIndex_compareConditions(const void *listed, const void *key, void *index)
{
    const PRESReaderQueueIndexCondition *left = static_cast<const PRESReaderQueueIndexCondition *>(listed);
    const PRESReaderQueueIndexCondition *right = static_cast<const PRESReaderQueueIndexCondition *>(key);
    int order = static_cast<PRESReaderQueueIndex *>(index)->compare(&right->startKey, &left->startKey);
    if (order != 0 || right->index == nullptr || left == right) {
        return order;
    }
    return (uintptr_t)left < (uintptr_t)right ? -1 : 1;
}

void PRESReaderQueueIndex_clearUntriggered(REDAInlineList *list)
{
    REDAInlineListNode *node;
    while ((node = REDAInlineList_getFirst(list)) != nullptr) {
        REDAInlineList_removeNodeEA(node);
    }
}

void PRESReaderQueueIndex_finalize(PRESReaderQueueIndex *self)
{
    if (self->sampleList.magic == REDA_SKIPLIST_MAGIC) {
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->sampleList); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            REDAFastBufferPool_returnBuffer(self->sampleNodePool, node->userData);
        }
        REDASkiplist_finalize(&self->sampleList);
    }
    if (self->conditionList.magic == REDA_SKIPLIST_MAGIC) {
        REDASkiplistNode *node;
        while ((node = REDASkiplist_getFirstNode(&self->conditionList)) != nullptr) {
            PRESReaderQueueIndexCondition *condition = static_cast<PRESReaderQueueIndexCondition *>(node->userData);
            PRESReaderQueueIndex_deleteCondition(self, condition);
        }
        REDASkiplist_finalize(&self->conditionList);
    }
    if (self->sampleNodePool != nullptr) {
        REDAFastBufferPool_delete(self->sampleNodePool);
    }
    if (self->conditionNodePool != nullptr) {
        REDAFastBufferPool_delete(self->conditionNodePool);
    }
    memset(self, 0, sizeof(*self));
}

} // namespace

PRESReaderQueueIndexManager *PRESReaderQueueIndexManager_new(const PRESReaderQueueIndexManagerProperty *property)
{
    PRESReaderQueueIndexManager *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, PRESReaderQueueIndexManager);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "reader queue index manager");
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->property = *property;
    const PRESReaderQueueAllocation growth = {property->indexGrowthInitial, property->indexGrowthMaximal,
                                              property->indexGrowthIncrement};
    const QELLogMessage *record = &PRES_RQ_LOG_CREATE_s;
    const char *failure = nullptr;
    self->indexPool = PRESReaderQueueVirtualWriterList_newPool(sizeof(PRESReaderQueueIndex), 8, growth);
    if (self->indexPool == nullptr) {
        failure = "index pool";
    } else if (!(self->sampleListDescriptionCreated = REDASkiplist_newDefaultAllocator(
                     &self->sampleListDescription, REDASkiplist_getLevelFromCount(property->expectedSampleCount), 1))) {
        failure = "sample list description";
    } else if (!(self->indexConditionListDescriptionCreated = REDASkiplist_newDefaultAllocator(
                     &self->indexConditionListDescription,
                     REDASkiplist_getLevelFromCount(property->expectedIndexConditionCount), 1))) {
        failure = "index condition list description";
    } else if (!(self->indexListDescriptionCreated = REDASkiplist_newDefaultAllocator(
                     &self->indexListDescription, REDASkiplist_getLevelFromCount(property->expectedIndexCount), 1))) {
        failure = "index list description";
    } else if (!(self->indexListInitialized =
                     REDASkiplist_init(&self->indexList, &self->indexListDescription,
                                       PRESReaderQueueIndexManager_compareName, nullptr, 0, 0))) {
        record = &PRES_RQ_LOG_INIT_s;
        failure = "index list";
    }
    if (failure != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, *record, failure);
        PRESReaderQueueIndexManager_delete(self);
        return nullptr;
    }
    return self;
}

void PRESReaderQueueIndexManager_delete(PRESReaderQueueIndexManager *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->indexListInitialized) {
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->indexList); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            PRESReaderQueueIndex *index = static_cast<PRESReaderQueueIndex *>(node->userData);
            PRESReaderQueueIndex_finalize(index);
            REDAFastBufferPool_returnBuffer(self->indexPool, index);
        }
        REDASkiplist_finalize(&self->indexList);
    }
    if (self->indexPool != nullptr) {
        REDAFastBufferPool_delete(self->indexPool);
    }
    if (self->indexListDescriptionCreated) {
        REDASkiplist_deleteDefaultAllocator(&self->indexListDescription);
    }
    if (self->indexConditionListDescriptionCreated) {
        REDASkiplist_deleteDefaultAllocator(&self->indexConditionListDescription);
    }
    if (self->sampleListDescriptionCreated) {
        REDASkiplist_deleteDefaultAllocator(&self->sampleListDescription);
    }
    QELOsapiHeap_freeStructure(self);
}

PRESReaderQueueIndex *PRESReaderQueueIndexManager_findIndex(const PRESReaderQueueIndexManager *self, const char *name)
{
    REDASkiplistNode *node = REDASkiplist_findNode(&self->indexList, name);
    return node == nullptr ? nullptr : static_cast<PRESReaderQueueIndex *>(node->userData);
}

PRESReaderQueueIndex *PRESReaderQueueIndexManager_createIndex(PRESReaderQueueIndexManager *self, const char *name,
                                                              PRESReaderQueueIndexCompareFunction compare,
                                                              PRESReaderQueueIndexKeyInRangeFunction isKeyInRange)
{
    if (name == nullptr || strlen(name) >= PRES_READER_QUEUE_INDEX_NAME_LENGTH || compare == nullptr ||
        isKeyInRange == nullptr || PRESReaderQueueIndexManager_findIndex(self, name) != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
        return nullptr;
    }
    PRESReaderQueueIndex *index =
        static_cast<PRESReaderQueueIndex *>(REDAFastBufferPool_getBuffer(self->indexPool, -1));
    if (index == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "index");
        return nullptr;
    }
    memset(index, 0, sizeof(*index));
    strcpy(index->name, name);
    index->compare = compare;
    index->isKeyInRange = isKeyInRange;
    index->manager = self;
    index->triggeredList = &self->triggeredConditionList;
    index->untriggeredList = &self->untriggeredConditionList;
    index->untriggeredFlag = &self->untriggeredListHandedOut;
    const PRESReaderQueueAllocation sampleGrowth = {self->property.indexGrowthInitial, -1,
                                                    self->property.indexGrowthIncrement};
    const PRESReaderQueueAllocation conditionGrowth = {self->property.expectedIndexConditionCount, -1, -1};
    index->sampleNodePool =
        PRESReaderQueueVirtualWriterList_newPool(sizeof(PRESReaderQueueIndexSampleNode), 8, sampleGrowth);
    index->conditionNodePool =
        PRESReaderQueueVirtualWriterList_newPool(sizeof(PRESReaderQueueIndexConditionNode), 8, conditionGrowth);
    QELBool ready =
        index->sampleNodePool != nullptr && index->conditionNodePool != nullptr &&
        REDASkiplist_init(&index->sampleList, &self->sampleListDescription, nullptr, nullptr, 0, 0) &&
        REDASkiplist_init(&index->conditionList, &self->indexConditionListDescription, nullptr, nullptr, 0, 0);
    if (ready) {
        index->sampleList.compareWithParameter = PRESReaderQueueIndex_compareSampleNodes;
        index->sampleList.compareParameter = index;
        index->conditionList.compareWithParameter = PRESReaderQueueIndex_compareConditions;
        index->conditionList.compareParameter = index;
        QELBool existed = QEL_FALSE;
        ready = REDASkiplist_assertNodeEA(&self->indexList, &existed, index, 0, 0) != nullptr && !existed;
    }
    if (!ready) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "index");
        PRESReaderQueueIndex_finalize(index);
        REDAFastBufferPool_returnBuffer(self->indexPool, index);
        return nullptr;
    }
    return index;
}

PRESReaderQueueIndexCondition *PRESReaderQueueIndex_createCondition(PRESReaderQueueIndex *self,
                                                                    const PRESReaderQueueIndexSampleKey *startKey,
                                                                    uint32_t sampleStateMask, uint32_t viewStateMask,
                                                                    uint32_t instanceStateMask)
{
    PRESReaderQueueIndexCondition *condition = nullptr;
    QELOsapiHeap_allocateStructure(&condition, PRESReaderQueueIndexCondition);
    PRESReaderQueueIndexConditionNode *listNode =
        static_cast<PRESReaderQueueIndexConditionNode *>(REDAFastBufferPool_getBuffer(self->conditionNodePool, -1));
    if (condition == nullptr || listNode == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "index condition");
        if (listNode != nullptr) {
            REDAFastBufferPool_returnBuffer(self->conditionNodePool, listNode);
        }
        if (condition != nullptr) {
            QELOsapiHeap_freeStructure(condition);
        }
        return nullptr;
    }
    memset(condition, 0, sizeof(*condition));
    memset(listNode, 0, sizeof(*listNode));
    listNode->condition = condition;
    condition->listNode = listNode;
    condition->index = self;
    condition->startKey = *startKey;
    condition->sampleStateMask = sampleStateMask;
    condition->viewStateMask = viewStateMask;
    condition->instanceStateMask = instanceStateMask;
    QELBool existed = QEL_FALSE;
    if (REDASkiplist_assertNodeEA(&self->conditionList, &existed, condition, 0, 0) == nullptr || existed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "index condition");
        REDAFastBufferPool_returnBuffer(self->conditionNodePool, listNode);
        QELOsapiHeap_freeStructure(condition);
        return nullptr;
    }
    /* Count the samples already in range: they start at the condition's key. */
    PRESReaderQueueIndexSampleNode probe;
    PRESReaderQueueIndexSampleNode_fill(&probe, nullptr, startKey);
    for (REDASkiplistNode *node = REDASkiplist_findLargerOrEqualNode(&self->sampleList, &probe); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        const PRESReaderQueueIndexSampleNode *sample =
            static_cast<const PRESReaderQueueIndexSampleNode *>(node->userData);
        if (self->isKeyInRange(startKey, &sample->key) != 0) {
            break;
        }
        if (PRESReaderQueueIndexCondition_accepts(condition, sample->key.sampleState, sample->key.viewState,
                                                  sample->key.instanceState)) {
            ++condition->matchCount;
        }
    }
    if (condition->matchCount > 0) {
        PRESReaderQueueIndexCondition_moveToTriggered(condition);
    }
    return condition;
}

void PRESReaderQueueIndex_deleteCondition(PRESReaderQueueIndex *self, PRESReaderQueueIndexCondition *condition)
{
    if (condition->listNode->node.list != nullptr) {
        REDAInlineList_removeNodeEA(&condition->listNode->node);
    }
    REDAFastBufferPool_returnBuffer(self->conditionNodePool, condition->listNode);
    REDASkiplist_deleteNode(&self->conditionList, REDASkiplist_removeNodeEA(&self->conditionList, condition));
    QELOsapiHeap_freeStructure(condition);
}

void PRESReaderQueueIndexCondition_moveToTriggered(PRESReaderQueueIndexCondition *condition)
{
    REDAInlineListNode *node = &condition->listNode->node;
    if (node->list == condition->index->triggeredList) {
        return;
    }
    if (node->list != nullptr) {
        REDAInlineList_removeNodeEA(node);
    }
    REDAInlineList_addNodeToBackEA(condition->index->triggeredList, node);
}

void PRESReaderQueueIndexCondition_moveToUntriggered(PRESReaderQueueIndexCondition *condition)
{
    PRESReaderQueueIndex *index = condition->index;
    REDAInlineListNode *node = &condition->listNode->node;
    if (node->list != nullptr) {
        REDAInlineList_removeNodeEA(node);
    }
    if (*index->untriggeredFlag) {
        PRESReaderQueueIndex_clearUntriggered(index->untriggeredList);
        *index->untriggeredFlag = QEL_FALSE;
    }
    REDAInlineList_addNodeToBackEA(index->untriggeredList, node);
}

void PRESReaderQueueIndexManager_getIndexConditionLists(PRESReaderQueueIndexManager *self, REDAInlineList **triggered,
                                                        REDAInlineList **untriggered)
{
    if (!self->untriggeredListHandedOut) {
        self->untriggeredListHandedOut = QEL_TRUE;
    } else {
        PRESReaderQueueIndex_clearUntriggered(&self->untriggeredConditionList);
        self->untriggeredListHandedOut = QEL_FALSE;
    }
    *triggered = &self->triggeredConditionList;
    *untriggered = &self->untriggeredConditionList;
}

void PRESReaderQueueSampleArrayIterator_initialize(PRESReaderQueueSampleArrayIterator *self, void **items,
                                                   int32_t count)
{
    self->items = items;
    self->nextIndex = 0;
    self->count = count;
}

void *PRESReaderQueueSampleArrayIterator_next(PRESReaderQueueSampleArrayIterator *self)
{
    if (self->nextIndex >= self->count) {
        return nullptr;
    }
    return self->items[self->nextIndex++];
}
