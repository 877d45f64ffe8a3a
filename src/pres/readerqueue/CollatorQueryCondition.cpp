#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "cdr/Stream.h"
#include "osapi/Heap.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/ReaderQueueSerializedFilterI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

PRESCstReaderCollatorSampleFilterMemberNode *PRESCstReaderCollatorQuery_ofSampleNode(REDAInlineListNode *node)
{
    return reinterpret_cast<PRESCstReaderCollatorSampleFilterMemberNode *>(
        reinterpret_cast<char *>(node) - offsetof(PRESCstReaderCollatorSampleFilterMemberNode, sampleNode));
}

PRESCstReaderCollatorSampleFilterMemberNode *PRESCstReaderCollatorQuery_ofNode(REDAInlineListNode *node)
{
    return reinterpret_cast<PRESCstReaderCollatorSampleFilterMemberNode *>(node);
}

QELBool PRESCstReaderCollatorQuery_usesInstanceNodes(const PRESCstReaderCollator *self)
{
    return self->instanceFilterMemberNodePool != nullptr;
}

/* A per-instance cache is valid only from the current generation, and only while that fits its 32-bit word. */
QELBool PRESCstReaderCollatorQuery_cacheValid(const PRESCstReaderCollator *self,
                                              const PRESCstReaderCollatorKeyedEntry *keyedEntry)
{
    return (self->filterGeneration >> 32) == 0 &&
           keyedEntry->queryConditionGeneration == (uint32_t)(self->filterGeneration & 0xFFFFFFFFu);
}

void PRESCstReaderCollatorQuery_count(PRESCstReaderCollator *self, int32_t slot, int32_t index, int32_t delta,
                                      uint32_t *changes)
{
    PRESCstReaderCollatorQueryConditionContentFilterEntry *entry = &self->queryConditionFilterInfo[slot];
    uint32_t before = entry->stateMask;
    if (delta > 0) {
        if (entry->counts[index]++ == 0) {
            entry->stateMask |= 1u << index;
        }
    } else if (entry->counts[index] > 0 && --entry->counts[index] == 0) {
        entry->stateMask &= ~(1u << index);
    }
    if (changes != nullptr && before != entry->stateMask) {
        changes[0] |= 1u << slot;
        changes[1 + slot] = entry->stateMask;
    }
}

void PRESCstReaderCollatorQuery_changeCount(PRESCstReaderCollator *self, PRESCstReaderCollatorInstanceEntry *instance,
                                            int32_t slot, int32_t sampleState, int32_t delta, uint32_t *changes)
{
    if (instance == nullptr || instance->queryConditionCounts == nullptr) {
        return;
    }
    PRESCstReaderCollatorInstanceQueryConditionCount *counts = &instance->queryConditionCounts[slot];
    int32_t *count = sampleState == PRES_READER_QUEUE_SAMPLE_STATE_READ ? &counts->readCount : &counts->notReadCount;
    int32_t index =
        PRESCstReaderCollator_getReadStateClass(self, sampleState, instance->viewState, instance->instanceState);
    if (delta > 0) {
        if ((*count)++ == 0) {
            PRESCstReaderCollatorQuery_count(self, slot, index, 1, changes);
        }
    } else if (*count > 0 && --*count == 0) {
        PRESCstReaderCollatorQuery_count(self, slot, index, -1, changes);
    }
}

void PRESCstReaderCollatorQuery_freeSampleNode(PRESCstReaderCollator *self,
                                               PRESCstReaderCollatorSampleFilterMemberNode *node)
{
    REDAInlineList_removeNodeEA(&node->node);
    REDAInlineList_removeNodeEA(&node->sampleNode);
    REDAFastBufferPool_returnBuffer(self->sampleFilterMemberNodePool, node);
}

} // namespace

QELBool PRESCstReaderCollator_hasCachedQueryVerdict(const PRESCstReaderCollator *self,
                                                    const PRESCstReaderCollatorKeyedEntry *keyedEntry, int32_t slot)
{
    return PRESCstReaderCollatorQuery_cacheValid(self, keyedEntry) &&
           (keyedEntry->queryConditionCachedMask & (1u << slot)) != 0;
}

void PRESCstReaderCollator_cacheQueryVerdict(const PRESCstReaderCollator *self,
                                             PRESCstReaderCollatorKeyedEntry *keyedEntry, int32_t slot, QELBool passed)
{
    const uint32_t bit = 1u << slot;
    if (!PRESCstReaderCollatorQuery_cacheValid(self, keyedEntry)) {
        keyedEntry->queryConditionCachedMask = 0;
    }
    keyedEntry->queryConditionPassMask = (keyedEntry->queryConditionPassMask & ~bit) | (passed ? bit : 0u);
    keyedEntry->queryConditionCachedMask |= bit;
    keyedEntry->queryConditionGeneration = (uint32_t)self->filterGeneration;
}

void PRESCstReaderCollator_xferInstanceStateInQueryConditionCounts(PRESCstReaderCollator *self,
                                                                   const PRESCstReaderCollatorInstanceEntry *instance,
                                                                   int32_t viewState, int32_t instanceState,
                                                                   uint32_t *changes, const char *transition)
{
    if (instance->viewState == 0 || instance->instanceState == 0 || viewState == 0 || instanceState == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_ss, "Illegal state change requested ", transition);
        return;
    }
    if (instance->queryConditionCounts == nullptr) {
        return;
    }
    /* A slot's trigger state says which states its samples are in: they move with their instance. */
    const int32_t states[] = {PRES_READER_QUEUE_SAMPLE_STATE_READ, PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ};
    for (int32_t slot = 0; slot < self->property.maxQueryConditionFilters && slot < 32; ++slot) {
        if ((self->installedQueryConditionMask & (1u << slot)) == 0) {
            continue;
        }
        const PRESCstReaderCollatorInstanceQueryConditionCount &counts = instance->queryConditionCounts[slot];
        const int32_t held[] = {counts.readCount, counts.notReadCount};
        for (int i = 0; i < 2; ++i) {
            if (held[i] > 0) {
                PRESCstReaderCollatorQuery_count(self, slot,
                                                 PRESCstReaderCollator_getReadStateClass(
                                                     self, states[i], instance->viewState, instance->instanceState),
                                                 -1, changes);
                PRESCstReaderCollatorQuery_count(
                    self, slot, PRESCstReaderCollator_getReadStateClass(self, states[i], viewState, instanceState), 1,
                    changes);
            }
        }
    }
}

void PRESCstReaderCollator_incrementQueryConditionNotReadCount(PRESCstReaderCollator *self,
                                                               PRESCstReaderCollatorInstanceEntry *instance,
                                                               int32_t slot, uint32_t *changes)
{
    PRESCstReaderCollatorQuery_changeCount(self, instance, slot, PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ, 1, changes);
}

void PRESCstReaderCollator_incrementQueryConditionReadCount(PRESCstReaderCollator *self,
                                                            PRESCstReaderCollatorInstanceEntry *instance, int32_t slot,
                                                            uint32_t *changes)
{
    PRESCstReaderCollatorQuery_changeCount(self, instance, slot, PRES_READER_QUEUE_SAMPLE_STATE_READ, 1, changes);
}

void PRESCstReaderCollator_decrementQueryConditionCounts(PRESCstReaderCollator *self,
                                                         PRESCstReaderCollatorInstanceEntry *instance,
                                                         const PRESCstReaderCollatorSample *sample, uint32_t *changes)
{
    for (int32_t slot = 0; slot < 32; ++slot) {
        if ((sample->queryConditionPassMask & (1u << slot)) != 0 &&
            (self->installedQueryConditionMask & (1u << slot)) != 0) {
            PRESCstReaderCollatorQuery_changeCount(self, instance, slot, sample->sampleState, -1, changes);
        }
    }
}

QELBool PRESCstReaderCollator_addSampleToQueryFilterQueueFnc(PRESCstReaderCollator *self,
                                                             PRESCstReaderCollatorInstanceEntry *instance,
                                                             PRESCstReaderCollatorSample *sample, int32_t slot)
{
    PRESCstReaderCollatorSampleFilterMemberNode *node = static_cast<PRESCstReaderCollatorSampleFilterMemberNode *>(
        REDAFastBufferPool_getBuffer(self->sampleFilterMemberNodePool, -1));
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "sampleFilterMemberNode");
        return QEL_FALSE;
    }
    memset(node, 0, sizeof(*node));
    node->sample = sample;
    node->slot = slot;
    REDAInlineList *list = &self->queryConditionFilterInfo[slot].members;
    if (PRESCstReaderCollatorQuery_usesInstanceNodes(self) && instance != nullptr &&
        instance->queryConditionCounts != nullptr) {
        PRESCstReaderCollatorInstanceQueryConditionCount *counts = &instance->queryConditionCounts[slot];
        if (counts->memberNode == nullptr) {
            counts->memberNode = static_cast<PRESCstReaderCollatorInstanceFilterMemberNode *>(
                REDAFastBufferPool_getBuffer(self->instanceFilterMemberNodePool, -1));
            if (counts->memberNode == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "instanceFilterMemberNode");
                REDAFastBufferPool_returnBuffer(self->sampleFilterMemberNodePool, node);
                return QEL_FALSE;
            }
            memset(counts->memberNode, 0, sizeof(*counts->memberNode));
            counts->memberNode->owner = counts;
            REDAInlineList_addNodeToBackEA(list, &counts->memberNode->node);
        }
        list = &counts->memberNode->samples;
    }
    REDAInlineList_addNodeToBackEA(list, &node->node);
    REDAInlineList_addNodeToBackEA(&sample->memberNodes, &node->sampleNode);
    return QEL_TRUE;
}

void PRESCstReaderCollator_removeSampleFromQueryFilterQueues(PRESCstReaderCollator *self,
                                                             PRESCstReaderCollatorSample *sample)
{
    REDAInlineListNode *own;
    while ((own = REDAInlineList_getFirst(&sample->memberNodes)) != nullptr) {
        PRESCstReaderCollatorSampleFilterMemberNode *node = PRESCstReaderCollatorQuery_ofSampleNode(own);
        REDAInlineList *holder = node->node.list;
        PRESCstReaderCollatorQuery_freeSampleNode(self, node);
        if (PRESCstReaderCollatorQuery_usesInstanceNodes(self) && holder != nullptr &&
            holder != &self->queryConditionFilterInfo[node->slot].members && REDAInlineList_getSize(holder) == 0) {
            PRESCstReaderCollatorInstanceFilterMemberNode *instanceNode =
                reinterpret_cast<PRESCstReaderCollatorInstanceFilterMemberNode *>(
                    reinterpret_cast<char *>(holder) -
                    offsetof(PRESCstReaderCollatorInstanceFilterMemberNode, samples));
            REDAInlineList_removeNodeEA(&instanceNode->node);
            instanceNode->owner->memberNode = nullptr;
            REDAFastBufferPool_returnBuffer(self->instanceFilterMemberNodePool, instanceNode);
        }
    }
}

void PRESCstReaderCollator_removeQueryFilterSampleNodes(PRESCstReaderCollator *self, REDAInlineListNode *first,
                                                        uint32_t mask)
{
    REDAInlineListNode *node = first;
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        PRESCstReaderCollatorSampleFilterMemberNode *member = PRESCstReaderCollatorQuery_ofNode(node);
        member->sample->queryConditionPassMask &= ~mask;
        PRESCstReaderCollatorQuery_freeSampleNode(self, member);
        node = next;
    }
}

QELBool PRESCstReaderCollator_setQueryCondition(PRESCstReaderCollator *self, int32_t slot, void *filterData,
                                                void *compileData, void *parameter0, void *parameter1,
                                                PRESCstReaderCollatorEvaluateFunction evaluate,
                                                PRESCstReaderCollatorEvaluateSerializedFunction evaluateSerialized,
                                                int32_t instanceBased, QELBool evaluateOnSerialized, uint32_t *changes)
{
    if (self->queryConditionFilterInfo == nullptr || slot < 0 || slot >= self->property.maxQueryConditionFilters ||
        slot >= 32) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    /*
     * A slot installed again (its condition's parameters changed) first lets go of what the old filter passed: its
     * member nodes, the samples' marks and the per-instance counts would otherwise outlive the list they belong to,
     * and the condition would count and lend samples the new filter refuses.
     */
    const uint32_t bit = 1u << slot;
    const uint32_t before =
        (self->installedQueryConditionMask & bit) != 0 ? self->queryConditionFilterInfo[slot].stateMask : 0u;
    PRESCstReaderCollator_removeQueryCondition(self, slot);
    PRESCstReaderCollatorQueryConditionContentFilterEntry *entry = &self->queryConditionFilterInfo[slot];
    memset(entry, 0, sizeof(*entry));
    entry->filterData = filterData;
    entry->compileData = compileData;
    entry->parameters[0] = parameter0;
    entry->parameters[1] = parameter1;
    entry->evaluate = evaluate;
    entry->evaluateSerialized = evaluateSerialized;
    entry->instanceBased = instanceBased;
    entry->evaluateOnSerialized = evaluateOnSerialized;
    self->installedQueryConditionMask |= bit;
    if (instanceBased) {
        ++self->instanceBasedQueryConditionCount;
        ++self->filterGeneration;
    }
    ++self->queryConditionEpoch;
    if (changes == nullptr) {
        return QEL_TRUE;
    }
    const QELBool result = PRESCstReaderCollator_initializeQueryConditionInventory(self, slot, changes);
    /* The inventory only hears of states rising from none: states the old filter's samples held may have gone. */
    if (entry->stateMask != before) {
        changes[0] |= bit;
        changes[1 + slot] = entry->stateMask;
    }
    return result;
}

void PRESCstReaderCollator_removeQueryCondition(PRESCstReaderCollator *self, int32_t slot)
{
    if (self->queryConditionFilterInfo == nullptr || (self->installedQueryConditionMask & (1u << slot)) == 0) {
        return;
    }
    PRESCstReaderCollatorQueryConditionContentFilterEntry *entry = &self->queryConditionFilterInfo[slot];
    const uint32_t bit = 1u << slot;
    if (entry->instanceBased) {
        --self->instanceBasedQueryConditionCount;
    }
    self->installedQueryConditionMask &= ~bit;
    REDAInlineListNode *node;
    while ((node = REDAInlineList_getFirst(&entry->members)) != nullptr) {
        if (PRESCstReaderCollatorQuery_usesInstanceNodes(self)) {
            PRESCstReaderCollatorInstanceFilterMemberNode *instanceNode =
                reinterpret_cast<PRESCstReaderCollatorInstanceFilterMemberNode *>(node);
            PRESCstReaderCollatorInstanceQueryConditionCount *counts = instanceNode->owner;
            PRESCstReaderCollator_removeQueryFilterSampleNodes(self, REDAInlineList_getFirst(&instanceNode->samples),
                                                               bit);
            counts->readCount = 0;
            counts->notReadCount = 0;
            counts->memberNode = nullptr;
            REDAInlineList_removeNodeEA(node);
            REDAFastBufferPool_returnBuffer(self->instanceFilterMemberNodePool, instanceNode);
        } else {
            PRESCstReaderCollator_removeQueryFilterSampleNodes(self, node, bit);
        }
    }
    for (PRESCstReaderCollatorInstanceEntry *instance = self->registeredHead; instance != nullptr;
         instance = instance->nextRegistered) {
        instance->keyedEntry->queryConditionPassMask &= ~bit;
        instance->keyedEntry->queryConditionCachedMask = 0;
        instance->keyedEntry->queryConditionGeneration = 0;
        if (instance->queryConditionCounts != nullptr) {
            instance->queryConditionCounts[slot].readCount = 0;
            instance->queryConditionCounts[slot].notReadCount = 0;
        }
    }
    memset(entry, 0, sizeof(*entry));
}

namespace {

/* Serialized into a buffer of the sample's own size; false (logged) when none can be had or it fails. */
QELBool PRESCstReaderCollatorQuery_evaluateInOwnBuffer(
    PRESCstReaderCollator *self, const PRESCstReaderCollatorQueryConditionContentFilterEntry *condition,
    const PRESCstReaderCollatorSample *sample, const PRESCstReaderCollatorEntry *entry, const char *caller,
    QELBool *passed)
{
    PRESTypePlugin *plugin = self->typePlugin;
    int64_t size = self->serializedSampleMaxSize;
    if (plugin->get_serialized_sample_size != nullptr) {
        const QELCdrEncapsulationId id = (self->property.dataRepresentationMask & 1) != 0 ? 1 : 7;
        size = plugin->get_serialized_sample_size(self->typePluginEndpointData, QEL_TRUE, id, 0, sample->userSample);
    }
    unsigned char *memory = nullptr;
    if (size > 0 && size <= INT32_MAX) {
        QELOsapiHeap_allocateBufferAligned(&memory, (int32_t)size, 4);
    }
    if (memory == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, caller, PRES_RQ_LOG_QUERY_CONDITION_MEMORY);
        return QEL_FALSE;
    }
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(memory), (int32_t)size);
    *passed = PRESReaderQueue_serializeForFilter(caller, plugin, self->typePluginEndpointData,
                                                 self->property.dataRepresentationMask, sample->userSample, &stream) &&
              condition->evaluateSerialized(condition->filterData, condition->compileData, condition->parameters[0],
                                            &stream, entry);
    QELOsapiHeap_freeBufferAligned(memory);
    return QEL_TRUE;
}

/*
 * The slot's verdict on a sample with data. A filter on serialized samples
 * reads the sample as serialized into the shared buffer, or into one of its
 * own size without it; a sample that cannot be serialized does not pass.
 * False only when no buffer could be had.
 */
QELBool PRESCstReaderCollatorQuery_evaluate(PRESCstReaderCollator *self,
                                            const PRESCstReaderCollatorQueryConditionContentFilterEntry *condition,
                                            const PRESCstReaderCollatorSample *sample, QELCdrStream *buffer,
                                            const PRESCstReaderCollatorEntry *entry, const char *caller,
                                            QELBool *passed)
{
    /* A serialized binding's sample already is its payload: the plain filter reads it. */
    if (condition->evaluateOnSerialized && condition->evaluateSerialized != nullptr &&
        PRESCstReaderCollator_readsSerializedSamples(self) &&
        self->typePlugin->kind != PRES_TYPEPLUGIN_KIND_SERIALIZED) {
        if (buffer == nullptr) {
            return PRESCstReaderCollatorQuery_evaluateInOwnBuffer(self, condition, sample, entry, caller, passed);
        }
        *passed =
            PRESReaderQueue_serializeForFilter(caller, self->typePlugin, self->typePluginEndpointData,
                                               self->property.dataRepresentationMask, sample->userSample, buffer) &&
            condition->evaluateSerialized(condition->filterData, condition->compileData, condition->parameters[0],
                                          buffer, entry);
        return QEL_TRUE;
    }
    *passed =
        condition->evaluate != nullptr && condition->evaluate(condition->filterData, condition->compileData,
                                                              condition->parameters[0], sample->userSample, entry);
    return QEL_TRUE;
}

} // namespace

QELBool PRESCstReaderCollator_evaluateEntryForQueryCondition(int32_t slot, QELCdrStream *buffer,
                                                             PRESCstReaderCollator *self, QELBool *filterRan,
                                                             PRESCstReaderCollatorEntry *entry, uint32_t *changes,
                                                             const char *caller)
{
    const PRESCstReaderCollatorQueryConditionContentFilterEntry *condition = &self->queryConditionFilterInfo[slot];
    const uint32_t bit = 1u << slot;
    PRESCstReaderCollatorInstanceEntry *instance = entry->instanceEntry;
    PRESCstReaderCollatorKeyedEntry *keyedEntry = instance != nullptr ? instance->keyedEntry : nullptr;
    const QELBool cacheValid =
        keyedEntry != nullptr && PRESCstReaderCollator_hasCachedQueryVerdict(self, keyedEntry, slot);
    if (entry->queryConditionGeneration == self->queryConditionEpoch) {
        if (condition->instanceBased && keyedEntry != nullptr && !cacheValid) {
            PRESCstReaderCollatorSample *first = &entry->firstSample;
            PRESCstReaderCollator_cacheQueryVerdict(self, keyedEntry, slot,
                                                    (first->queryConditionPassMask & bit) != 0 ? QEL_TRUE : QEL_FALSE);
        }
        return QEL_TRUE;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples); node != nullptr; node = node->next) {
        PRESCstReaderCollatorSample *sample = reinterpret_cast<PRESCstReaderCollatorSample *>(node);
        QELBool passed = QEL_FALSE;
        if (sample->hasData) {
            sample->queryConditionPassMask &= ~bit;
            if (condition->instanceBased && cacheValid) {
                passed = (keyedEntry->queryConditionPassMask & bit) != 0;
            } else {
                if (!PRESCstReaderCollatorQuery_evaluate(self, condition, sample, buffer, entry, caller, &passed)) {
                    return QEL_FALSE;
                }
                if (condition->instanceBased && keyedEntry != nullptr) {
                    PRESCstReaderCollator_cacheQueryVerdict(self, keyedEntry, slot, passed);
                    if (filterRan != nullptr) {
                        *filterRan = QEL_TRUE;
                    }
                }
            }
        } else {
            if (instance == nullptr || instance->lastEntry != entry) {
                continue;
            }
            passed = QEL_TRUE;
            if (!self->property.alwaysPassNotAliveSamples && condition->instanceBased && cacheValid) {
                passed = (keyedEntry->queryConditionPassMask & bit) != 0;
            }
        }
        if (!passed) {
            continue;
        }
        sample->queryConditionPassMask |= bit;
        PRESCstReaderCollatorQuery_changeCount(self, instance, slot, sample->sampleState, 1, changes);
        if (!PRESCstReaderCollator_addSampleToQueryFilterQueueFnc(self, instance, sample, slot)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* Every installed query condition looks at a new polled entry, lowest slot first. */
void PRESCstReaderCollator_evaluateEntryForQueryConditions(PRESCstReaderCollator *self,
                                                           PRESCstReaderCollatorEntry *entry, uint32_t *changes,
                                                           const char *caller)
{
    if (self->installedQueryConditionMask == 0) {
        return;
    }
    /*
     * Filters on serialized samples share one buffer of the type's largest
     * serialized size: the collator's own when it has one, else one for this
     * entry. Without it no condition sees the entry, but the entry is kept.
     */
    QELCdrStream stream;
    unsigned char *memory = nullptr;
    if (!PRESCstReaderCollator_borrowSerializationBuffer(self, QEL_TRUE, &stream, &memory)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, caller, PRES_RQ_LOG_QUERY_CONDITION_MEMORY);
        entry->queryConditionGeneration = self->queryConditionEpoch;
        return;
    }
    QELCdrStream *buffer = memory != nullptr ? &stream : nullptr;
    for (int32_t slot = 0; slot < 32; ++slot) {
        if ((self->installedQueryConditionMask & (1u << slot)) == 0) {
            continue;
        }
        if (!PRESCstReaderCollator_evaluateEntryForQueryCondition(slot, buffer, self, nullptr, entry, changes,
                                                                  caller)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, caller, PRES_RQ_LOG_FAILURE_s, "evaluate samples for query condition");
            break;
        }
    }
    PRESCstReaderCollator_returnSerializationBuffer(self, memory);
    entry->queryConditionGeneration = self->queryConditionEpoch;
}

QELBool PRESCstReaderCollator_initializeQueryConditionInventory(PRESCstReaderCollator *self, int32_t slot,
                                                                uint32_t *changes)
{
    changes[1 + slot] = 0;
    QELCdrStream stream;
    unsigned char *memory = nullptr;
    if (!PRESCstReaderCollator_borrowSerializationBuffer(
            self, self->queryConditionFilterInfo[slot].evaluateOnSerialized, &stream, &memory)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "buffer");
        return QEL_FALSE;
    }
    QELBool result = QEL_TRUE;
    for (PRESCstReaderCollatorEntry *entry = self->entryListHead; entry != nullptr; entry = entry->nextPolled) {
        QELBool ran = QEL_FALSE;
        if (!PRESCstReaderCollator_evaluateEntryForQueryCondition(slot, memory != nullptr ? &stream : nullptr, self,
                                                                  &ran, entry, changes,
                                                                  "initializeQueryConditionInventory")) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "evaluate entry for query condition");
            result = QEL_FALSE;
            break;
        }
        entry->queryConditionGeneration = self->queryConditionEpoch;
    }
    PRESCstReaderCollator_returnSerializationBuffer(self, memory);
    return result;
}

PRESCstReaderCollatorSample *
PRESCstReaderCollator_getNextQueryConditionSample(PRESCstReaderCollatorQueryConditionIterator *iterator,
                                                  PRESCstReaderCollator *self, int32_t slot,
                                                  const PRESCstReaderCollatorInstanceEntry *instance)
{
    for (;;) {
        if (iterator->sampleNode != nullptr) {
            iterator->sampleNode = iterator->sampleNode->next;
        }
        while (iterator->sampleNode == nullptr && iterator->instanceNode != nullptr && instance == nullptr) {
            iterator->instanceNode = iterator->instanceNode->next;
            if (iterator->instanceNode != nullptr) {
                iterator->sampleNode = REDAInlineList_getFirst(
                    &reinterpret_cast<PRESCstReaderCollatorInstanceFilterMemberNode *>(iterator->instanceNode)
                         ->samples);
            }
        }
        if (iterator->sampleNode == nullptr) {
            return nullptr;
        }
        PRESCstReaderCollatorSample *sample = PRESCstReaderCollatorQuery_ofNode(iterator->sampleNode)->sample;
        if (instance == nullptr || PRESCstReaderCollatorQuery_usesInstanceNodes(self) ||
            sample->entry->instanceEntry == instance) {
            (void)slot;
            return sample;
        }
    }
}

PRESCstReaderCollatorSample *
PRESCstReaderCollator_getFirstQueryConditionSample(PRESCstReaderCollatorQueryConditionIterator *iterator,
                                                   PRESCstReaderCollator *self, int32_t slot,
                                                   const PRESCstReaderCollatorInstanceEntry *instance)
{
    memset(iterator, 0, sizeof(*iterator));
    const REDAInlineList *members = &self->queryConditionFilterInfo[slot].members;
    if (PRESCstReaderCollatorQuery_usesInstanceNodes(self)) {
        if (instance != nullptr) {
            const PRESCstReaderCollatorInstanceFilterMemberNode *node =
                instance->queryConditionCounts != nullptr ? instance->queryConditionCounts[slot].memberNode : nullptr;
            iterator->sampleNode = node != nullptr ? REDAInlineList_getFirst(&node->samples) : nullptr;
        } else {
            iterator->instanceNode = REDAInlineList_getFirst(members);
            while (iterator->instanceNode != nullptr && iterator->sampleNode == nullptr) {
                iterator->sampleNode = REDAInlineList_getFirst(
                    &reinterpret_cast<PRESCstReaderCollatorInstanceFilterMemberNode *>(iterator->instanceNode)
                         ->samples);
                if (iterator->sampleNode == nullptr) {
                    iterator->instanceNode = iterator->instanceNode->next;
                }
            }
        }
    } else {
        iterator->sampleNode = REDAInlineList_getFirst(members);
    }
    if (iterator->sampleNode == nullptr) {
        return nullptr;
    }
    PRESCstReaderCollatorSample *sample = PRESCstReaderCollatorQuery_ofNode(iterator->sampleNode)->sample;
    if (instance == nullptr || PRESCstReaderCollatorQuery_usesInstanceNodes(self) ||
        sample->entry->instanceEntry == instance) {
        return sample;
    }
    return PRESCstReaderCollator_getNextQueryConditionSample(iterator, self, slot, instance);
}

void PRESCstReaderCollator_getQueryConditionStateMasks(const PRESCstReaderCollator *self, uint32_t *masks)
{
    masks[0] = self->installedQueryConditionMask;
    for (int32_t slot = 0; slot < 32; ++slot) {
        masks[1 + slot] = (self->installedQueryConditionMask & (1u << slot)) != 0 && self->queryConditionFilterInfo
                              ? self->queryConditionFilterInfo[slot].stateMask
                              : 0;
    }
}

void PRESCstReaderCollator_setContentFilter(PRESCstReaderCollator *self,
                                            const PRESCstReaderCollatorContentFilter *contentFilter)
{
    self->contentFilter = contentFilter;
    self->contentFilterSignature = contentFilter != nullptr ? contentFilter->signature : nullptr;
    self->contentFilterCaching = contentFilter != nullptr && contentFilter->setup != nullptr
                                     ? contentFilter->setup(contentFilter->filterData)
                                     : 0;
    /* Verdicts cached per instance carry the old epoch: stale from now on. */
    ++self->contentFilterEpoch;
}

QELBool PRESCstReaderCollator_borrowSerializationBuffer(PRESCstReaderCollator *self, QELBool evaluateOnSerialized,
                                                        QELCdrStream *stream, unsigned char **memory)
{
    *memory = nullptr;
    if (!evaluateOnSerialized || !PRESCstReaderCollator_readsSerializedSamples(self) ||
        self->serializedSampleBufferSize >= 0 || self->typePlugin->kind == PRES_TYPEPLUGIN_KIND_SERIALIZED) {
        return QEL_TRUE;
    }
    /* With a negative fast-pool limit the collator's own buffer, when it has one, holds the largest sample. */
    *memory = self->serializedSampleBuffer;
    if (*memory == nullptr && self->serializedSampleMaxSize > 0) {
        QELOsapiHeap_allocateBufferAligned(memory, self->serializedSampleMaxSize, 4);
    }
    if (*memory == nullptr) {
        return QEL_FALSE;
    }
    QELCdrStream_init(stream);
    QELCdrStream_setBuffer(stream, reinterpret_cast<char *>(*memory), self->serializedSampleMaxSize);
    return QEL_TRUE;
}

void PRESCstReaderCollator_returnSerializationBuffer(PRESCstReaderCollator *self, unsigned char *memory)
{
    if (memory != nullptr && memory != self->serializedSampleBuffer) {
        QELOsapiHeap_freeBufferAligned(memory);
    }
}
