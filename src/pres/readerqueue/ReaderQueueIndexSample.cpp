#include <string.h>

#include "pres/readerqueue/ReaderQueueIndexI.h"
#include "pres/readerqueue/ReaderQueueLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

void PRESReaderQueueIndexSampleKey_copy(PRESReaderQueueIndexSampleKey *destination,
                                        const PRESReaderQueueIndexSampleKey *source)
{
    destination->sampleState = source->sampleState;
    destination->viewState = source->viewState;
    destination->instanceState = source->instanceState;
    destination->publicationSequenceNumber = source->publicationSequenceNumber;
    destination->receptionSequenceNumber = source->receptionSequenceNumber;
    destination->virtualWriterGuid = source->virtualWriterGuid;
    destination->virtualSequenceNumber = source->virtualSequenceNumber;
    destination->originalVirtualWriterGuid = source->originalVirtualWriterGuid;
    destination->originalVirtualSequenceNumber = source->originalVirtualSequenceNumber;
    destination->relatedOriginalVirtualWriterGuid = source->relatedOriginalVirtualWriterGuid;
    destination->relatedOriginalVirtualSequenceNumber = source->relatedOriginalVirtualSequenceNumber;
}

void PRESReaderQueueIndexSampleNode_fill(PRESReaderQueueIndexSampleNode *node, void *sample,
                                         const PRESReaderQueueIndexSampleKey *key)
{
    memset(node, 0, sizeof(*node));
    node->sample = sample;
    PRESReaderQueueIndexSampleKey_copy(&node->key, key);
    node->receptionSequenceNumber = key->receptionSequenceNumber;
    node->virtualSequenceNumber = key->virtualSequenceNumber;
}

void PRESReaderQueueIndexConditionCursor_begin(PRESReaderQueueIndexConditionCursor *self,
                                               const PRESReaderQueueIndex *index,
                                               const PRESReaderQueueIndexSampleKey *key)
{
    self->key = key;
    self->virtualSequenceNumber = key->virtualSequenceNumber;
    self->receptionSequenceNumber = key->receptionSequenceNumber;
    self->conditionList = &index->conditionList;
    self->isKeyInRange = index->isKeyInRange;
    /* A probe without an index: it stands before every condition starting at the same key. */
    PRESReaderQueueIndexCondition probe;
    memset(&probe, 0, sizeof(probe));
    PRESReaderQueueIndexSampleKey_copy(&probe.startKey, key);
    self->current = REDASkiplist_findLargerOrEqualNode(self->conditionList, &probe);
    self->exhausted = self->current == nullptr ? QEL_TRUE : QEL_FALSE;
}

PRESReaderQueueIndexCondition *PRESReaderQueueIndexConditionCursor_next(PRESReaderQueueIndexConditionCursor *self)
{
    if (self->exhausted) {
        return nullptr;
    }
    PRESReaderQueueIndexCondition *condition = static_cast<PRESReaderQueueIndexCondition *>(self->current->userData);
    if (self->isKeyInRange(&condition->startKey, self->key) != 0) {
        self->exhausted = QEL_TRUE;
        return nullptr;
    }
    self->current = REDASkiplistNode_getNext(self->current);
    self->exhausted = self->current == nullptr ? QEL_TRUE : QEL_FALSE;
    return condition;
}

/*
 * The conditions in the key's range count a sample in the states it enters
 * (null: none) and stop counting it in the states it leaves (null: none);
 * a count reaching or leaving zero moves the condition between the lists.
 */
static void PRESReaderQueueIndex_recountConditions(const PRESReaderQueueIndex *self,
                                                   const PRESReaderQueueIndexSampleKey *key,
                                                   const PRESReaderQueueIndexSampleKey *entering,
                                                   const PRESReaderQueueIndexSampleKey *leaving)
{
    PRESReaderQueueIndexConditionCursor cursor;
    PRESReaderQueueIndexConditionCursor_begin(&cursor, self, key);
    PRESReaderQueueIndexCondition *condition;
    while ((condition = PRESReaderQueueIndexConditionCursor_next(&cursor)) != nullptr) {
        if (entering != nullptr &&
            PRESReaderQueueIndexCondition_accepts(condition, entering->sampleState, entering->viewState,
                                                  entering->instanceState) &&
            condition->matchCount++ == 0) {
            PRESReaderQueueIndexCondition_moveToTriggered(condition);
            continue;
        }
        if (leaving != nullptr &&
            PRESReaderQueueIndexCondition_accepts(condition, leaving->sampleState, leaving->viewState,
                                                  leaving->instanceState) &&
            --condition->matchCount == 0) {
            PRESReaderQueueIndexCondition_moveToUntriggered(condition);
        }
    }
}

QELBool PRESReaderQueueIndex_addSample(PRESReaderQueueIndex *self, void *sample,
                                       const PRESReaderQueueIndexSampleKey *key)
{
    PRESReaderQueueIndexSampleNode *node =
        static_cast<PRESReaderQueueIndexSampleNode *>(REDAFastBufferPool_getBuffer(self->sampleNodePool, -1));
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "indexed sample");
        return QEL_FALSE;
    }
    PRESReaderQueueIndexSampleNode_fill(node, sample, key);
    QELBool existed = QEL_FALSE;
    REDASkiplistNode *listed = REDASkiplist_assertNodeEA(&self->sampleList, &existed, node, 0, 0);
    if (listed == nullptr || existed) {
        if (existed) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_ADD_s, "sample already exists");
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "sample to index");
        }
        REDAFastBufferPool_returnBuffer(self->sampleNodePool, node);
        return existed;
    }
    PRESReaderQueueIndex_recountConditions(self, key, key, nullptr);
    return QEL_TRUE;
}

QELBool PRESReaderQueueIndexManager_addSample(PRESReaderQueueIndexManager *self, void *sample,
                                              const PRESReaderQueueIndexSampleKey *key)
{
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->indexList); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        if (!PRESReaderQueueIndex_addSample(static_cast<PRESReaderQueueIndex *>(node->userData), sample, key)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "sample to index");
            PRESReaderQueueIndexManager_removeSample(self, key);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* Removing takes the sample out of every index; otherwise its states are updated where it stands. */
static QELBool PRESReaderQueueIndexManager_changeSample(PRESReaderQueueIndexManager *self,
                                                        const PRESReaderQueueIndexSampleKey *key, QELBool removing)
{
    QELBool result = QEL_TRUE;
    PRESReaderQueueIndexSampleNode probe;
    PRESReaderQueueIndexSampleNode_fill(&probe, nullptr, key);
    for (REDASkiplistNode *indexNode = REDASkiplist_getFirstNode(&self->indexList); indexNode != nullptr;
         indexNode = REDASkiplistNode_getNext(indexNode)) {
        PRESReaderQueueIndex *index = static_cast<PRESReaderQueueIndex *>(indexNode->userData);
        REDASkiplistNode *found = removing ? REDASkiplist_removeNodeEA(&index->sampleList, &probe)
                                           : REDASkiplist_findNode(&index->sampleList, &probe);
        if (found == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_ss,
                    removing ? "sample removal failed for index " : "update sample failed for index ", index->name);
            result = QEL_FALSE;
            continue;
        }
        PRESReaderQueueIndexSampleNode *sample = static_cast<PRESReaderQueueIndexSampleNode *>(found->userData);
        PRESReaderQueueIndex_recountConditions(index, key, removing ? nullptr : key, &sample->key);
        if (removing) {
            REDAFastBufferPool_returnBuffer(index->sampleNodePool, sample);
            REDASkiplist_deleteNode(&index->sampleList, found);
            continue;
        }
        sample->key.sampleState = key->sampleState;
        sample->key.viewState = key->viewState;
        sample->key.instanceState = key->instanceState;
    }
    return result;
}

QELBool PRESReaderQueueIndexManager_removeSample(PRESReaderQueueIndexManager *self,
                                                 const PRESReaderQueueIndexSampleKey *key)
{
    return PRESReaderQueueIndexManager_changeSample(self, key, QEL_TRUE);
}

QELBool PRESReaderQueueIndexManager_updateSample(PRESReaderQueueIndexManager *self,
                                                 const PRESReaderQueueIndexSampleKey *key)
{
    return PRESReaderQueueIndexManager_changeSample(self, key, QEL_FALSE);
}

void PRESReaderQueueIndexCondition_getSamples(const PRESReaderQueueIndexCondition *self, void **samples, int32_t *count,
                                              int32_t maximumCount)
{
    const PRESReaderQueueIndex *index = self->index;
    PRESReaderQueueIndexSampleNode probe;
    PRESReaderQueueIndexSampleNode_fill(&probe, nullptr, &self->startKey);
    int32_t collected = 0;
    for (REDASkiplistNode *node = REDASkiplist_findLargerOrEqualNode(&index->sampleList, &probe);
         node != nullptr && collected < maximumCount; node = REDASkiplistNode_getNext(node)) {
        const PRESReaderQueueIndexSampleNode *sample =
            static_cast<const PRESReaderQueueIndexSampleNode *>(node->userData);
        /* The range's own argument order (condition key, then sample key), as the counting uses it. */
        if (index->isKeyInRange(&self->startKey, &sample->key) != 0) {
            break;
        }
        if (PRESReaderQueueIndexCondition_accepts(self, sample->key.sampleState, sample->key.viewState,
                                                  sample->key.instanceState)) {
            samples[collected++] = sample->sample;
        }
    }
    *count = collected;
}
