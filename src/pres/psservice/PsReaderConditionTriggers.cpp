#include <string.h>

#include "pres/psservice/PsReaderCondition.h"
#include "pres/psservice/PsReaderI.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/GroupSampleList.h"
#include "pres/readerqueue/PsReaderQueue.h"

namespace {

/* The bits of each requested value, in the order of the standard's state bits; 0 ends a row. */
struct PsStateMaskRow {
    int32_t value;
    uint32_t mask;
};
const PsStateMaskRow kSampleStateRows[] = {{1, 0x555555u}, {2, 0xAAAAAAu}, {3, 0xFFFFFFu}, {-1, 0xFFFFFFu}, {0, 0}};
const PsStateMaskRow kViewStateRows[] = {{1, 0x333333u}, {2, 0xCCCCCCu}, {3, 0xFFFFFFu}, {-1, 0xFFFFFFu}, {0, 0}};
const PsStateMaskRow kInstanceStateRows[] = {{1, 0x00F00Fu}, {2, 0x0F00F0u},  {4, 0xF00F00u}, {6, 0xFF0FF0u},
                                             {7, 0xFFFFFFu}, {-1, 0xFFFFFFu}, {0, 0}};
const PsStateMaskRow kStreamRows[] = {{1, 0x000FFFu}, {2, 0xFFF000u}, {3, 0xFFFFFFu}, {-1, 0xFFFFFFu}, {0, 0}};

/* The row's mask, or 0 for a value no row names. */
uint32_t psStateMaskRowOf(const PsStateMaskRow *rows, int32_t value)
{
    for (; rows->mask != 0; ++rows) {
        if (rows->value == value) {
            return rows->mask;
        }
    }
    return 0;
}

/*
 * The row's mask, or `otherwise` for a value no row names. A value made only of known state bits selects the
 * states of each bit: alive or disposed (3) and alive or no writers (5) have no row of their own, and taking
 * them as unknown would select every instance state, those that lost their writers too.
 */
uint32_t psStateMaskOf(const PsStateMaskRow *rows, int32_t value, uint32_t otherwise)
{
    const uint32_t named = psStateMaskRowOf(rows, value);
    if (named != 0 || value <= 0) {
        return named != 0 ? named : otherwise;
    }
    uint32_t composed = 0;
    for (uint32_t bits = (uint32_t)value; bits != 0; bits &= bits - 1) {
        const uint32_t one = psStateMaskRowOf(rows, (int32_t)(bits & (0u - bits)));
        if (one == 0) {
            return otherwise;
        }
        composed |= one;
    }
    return composed;
}

PRESPsReadCondition *psConditionOf(REDAInlineListNode *node)
{
    return (PRESPsReadCondition *)node; /* the node comes first */
}

/*
 * One list against its triple; key -1 takes every condition, else those of that query index. Deferred, rising states
 * only mark; falling ones clear at once either way.
 */
void psUpdateList(REDAInlineList *list, PRESPsReaderStateTriple *triple, int32_t key, bool deferred, REDAWorker *worker)
{
    const uint32_t current = triple->current;
    const uint32_t present = current & triple->conditions;
    if (present == triple->reported) {
        return;
    }
    const uint32_t rising = current & (triple->conditions ^ triple->reported);
    const uint32_t falling = (present ^ triple->reported) & ~current;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(list); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        PRESPsReadCondition *condition = psConditionOf(node);
        if (key != -1 && condition->queryIndex != key) {
            continue;
        }
        if ((condition->stateMask & rising) != 0) {
            if (deferred) {
                condition->pending = QEL_TRUE;
            } else {
                PRESCondition_set_trigger_valueI(&condition->condition, PRES_CONDITION_TRIGGER_TRUE, worker);
            }
        }
        if ((condition->stateMask & falling) != 0 && (condition->stateMask & current) == 0) {
            PRESCondition_set_trigger_valueI(&condition->condition, PRES_CONDITION_TRIGGER_FALSE, worker);
        }
    }
    triple->reported = triple->conditions & current;
}

void psTriggerPendingList(REDAInlineList *list, PRESPsReader *reader, REDAWorker *worker)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(list); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        PRESPsReadCondition *condition = psConditionOf(node);
        if (!condition->pending) {
            continue;
        }
        condition->pending = QEL_FALSE;
        const PRESPsReaderStateTriple &triple =
            condition->queryIndex < 0 ? reader->readState : reader->queryStates[condition->queryIndex & 31];
        PRESCondition_set_trigger_valueI(&condition->condition,
                                         (triple.current & condition->stateMask) != 0 ? PRES_CONDITION_TRIGGER_TRUE
                                                                                      : PRES_CONDITION_TRIGGER_PULSE,
                                         worker);
    }
}

/* The index manager's lists of the reader's own queue: conditions to set, conditions to clear. */
bool psIndexConditionLists(PRESPsReader *reader, REDAInlineList **triggered, REDAInlineList **untriggered)
{
    *triggered = nullptr;
    *untriggered = nullptr;
    if (reader->enabled.collator != nullptr) {
        PRESCstReaderCollator_getIndexConditionLists(reader->enabled.collator, triggered, untriggered);
    } else if (reader->enabled.queue != nullptr) {
        PRESPsReaderQueue_getIndexConditionLists(reader->enabled.queue, triggered, untriggered);
    }
    return *triggered != nullptr || *untriggered != nullptr;
}

PRESReaderQueueIndexCondition *psIndexConditionOf(REDAInlineListNode *node)
{
    return ((PRESReaderQueueIndexConditionNode *)node)->condition;
}

void psSetIndexCondition(PRESReaderQueueIndexCondition *condition, int32_t value, REDAWorker *worker)
{
    if (condition != nullptr && condition->triggerCondition != nullptr) {
        PRESCondition_set_trigger_valueI(condition->triggerCondition, value, worker);
    }
}

/* Every condition of the second list is cleared; the first list's are set, or only marked when deferred. */
bool psUpdateIndexConditions(PRESPsReader *reader, bool deferred, REDAWorker *worker)
{
    REDAInlineList *triggered = nullptr;
    REDAInlineList *untriggered = nullptr;
    if (!psIndexConditionLists(reader, &triggered, &untriggered)) {
        return false;
    }
    bool marked = false;
    for (REDAInlineListNode *node = triggered != nullptr ? REDAInlineList_getFirst(triggered) : nullptr;
         node != nullptr; node = REDAInlineListNode_getNext(node)) {
        PRESReaderQueueIndexCondition *condition = psIndexConditionOf(node);
        if (condition == nullptr) {
            continue;
        }
        if (deferred) {
            condition->triggerPending = QEL_TRUE;
            marked = true;
        } else {
            condition->triggerPending = QEL_FALSE;
            psSetIndexCondition(condition, PRES_CONDITION_TRIGGER_TRUE, worker);
        }
    }
    for (REDAInlineListNode *node = untriggered != nullptr ? REDAInlineList_getFirst(untriggered) : nullptr;
         node != nullptr; node = REDAInlineListNode_getNext(node)) {
        psSetIndexCondition(psIndexConditionOf(node), PRES_CONDITION_TRIGGER_FALSE, worker);
    }
    return marked;
}

/* Adds one queue's query indexes and their masks to the union. */
void psAddQueueQueryMasks(const PRESPsReaderQueue *queue, const PRESCstReaderCollator *collator, uint32_t masks[1 + 32])
{
    uint32_t one[1 + 32] = {};
    if (collator != nullptr) {
        PRESCstReaderCollator_getQueryConditionStateMasks(collator, one);
    } else if (queue != nullptr) {
        one[0] = queue->installedQueryConditionMask;
        for (int32_t slot = 0; slot < 32; ++slot) {
            if ((one[0] & (1u << slot)) != 0 && queue->queryConditionFilterInfo != nullptr) {
                const PRESPsReaderQueueQueryConditionContentFilterEntry &s = queue->queryConditionFilterInfo[slot];
                one[1 + slot] = PRESReaderQueue_getConditionStateMask(s.readCount, s.notReadCount, queue->viewState,
                                                                      queue->instanceState, queue->kind);
            }
        }
    }
    for (int32_t i = 0; i < 1 + 32; ++i) {
        masks[i] |= one[i];
    }
}

} // namespace

uint32_t PRESPsReader_getQueueReadStateMaskI(const PRESPsReaderQueue *queue, const PRESCstReaderCollator *collator)
{
    return queue != nullptr      ? PRESPsReaderQueue_getReadStateMask(queue)
           : collator != nullptr ? PRESCstReaderCollator_getReadStateMask(collator)
                                 : 0;
}

uint32_t PRESPsReader_getStateMask(int32_t sampleStates, int32_t viewStates, int32_t instanceStates,
                                   int32_t streamSelector)
{
    uint32_t mask = psStateMaskOf(kSampleStateRows, sampleStates, 0);
    mask &= psStateMaskOf(kViewStateRows, viewStates, 0xFFFFFFu);
    mask &= psStateMaskOf(kInstanceStateRows, instanceStates, 0xFFFFFFu);
    mask &= psStateMaskOf(kStreamRows, streamSelector, 0xFFFFFFu);
    return mask;
}

void PRESPsReader_updateReadConditionTriggers(PRESPsReader *reader, REDAWorker *worker)
{
    psUpdateList(&reader->readConditions, &reader->readState, -1, false, worker);
}

QELBool PRESPsReader_markReadConditionTriggers(PRESPsReader *reader, REDAWorker *worker)
{
    psUpdateList(&reader->readConditions, &reader->readState, -1, true, worker);
    return QEL_TRUE;
}

void PRESPsReader_updateQueryConditionTriggers(PRESPsReader *reader, int32_t queryIndex, REDAWorker *worker)
{
    if (queryIndex < 0 || queryIndex >= PRES_PS_READER_QUERY_INDEX_COUNT) {
        return;
    }
    psUpdateList(&reader->queryConditions, &reader->queryStates[queryIndex], queryIndex, false, worker);
}

QELBool PRESPsReader_markQueryConditionTriggers(PRESPsReader *reader, int32_t queryIndex, REDAWorker *worker)
{
    if (queryIndex >= 0 && queryIndex < PRES_PS_READER_QUERY_INDEX_COUNT) {
        psUpdateList(&reader->queryConditions, &reader->queryStates[queryIndex], queryIndex, true, worker);
    }
    return QEL_TRUE;
}

void PRESPsReader_triggerPendingReadConditions(PRESPsReader *reader, REDAWorker *worker)
{
    psTriggerPendingList(&reader->readConditions, reader, worker);
    psTriggerPendingList(&reader->queryConditions, reader, worker);
}

void PRESPsReader_updateIndexConditionTriggers(PRESPsReader *reader, REDAWorker *worker)
{
    psUpdateIndexConditions(reader, false, worker);
}

QELBool PRESPsReader_markIndexConditionTriggers(PRESPsReader *reader, REDAWorker *worker)
{
    return psUpdateIndexConditions(reader, true, worker) ? QEL_TRUE : QEL_FALSE;
}

void PRESPsReader_triggerPendingIndexConditions(PRESPsReader *reader, REDAWorker *worker)
{
    REDAInlineList *triggered = nullptr;
    REDAInlineList *untriggered = nullptr;
    if (!psIndexConditionLists(reader, &triggered, &untriggered) || triggered == nullptr) {
        return;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(triggered); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        PRESReaderQueueIndexCondition *condition = psIndexConditionOf(node);
        if (condition != nullptr && condition->triggerPending) {
            condition->triggerPending = QEL_FALSE;
            psSetIndexCondition(condition, PRES_CONDITION_TRIGGER_TRUE, worker);
        }
    }
}

uint32_t PRESPsReader_getReadStateMask(const PRESPsReader *reader)
{
    uint32_t mask = PRESPsReader_getQueueReadStateMaskI(reader->enabled.queue, reader->enabled.collator);
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&reader->topicQueryQueues); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        const PRESPsReaderTopicQueryQueue *entry = (const PRESPsReaderTopicQueryQueue *)node;
        mask |= PRESPsReader_getQueueReadStateMaskI(entry->queue, entry->collator);
    }
    return mask;
}

void PRESPsReader_getQueryConditionStateMasks(const PRESPsReader *reader, uint32_t masks[1 + 32])
{
    for (int32_t i = 0; i < 1 + 32; ++i) {
        masks[i] = 0;
    }
    psAddQueueQueryMasks(reader->enabled.queue, reader->enabled.collator, masks);
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&reader->topicQueryQueues); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        const PRESPsReaderTopicQueryQueue *entry = (const PRESPsReaderTopicQueryQueue *)node;
        psAddQueueQueryMasks(entry->queue, entry->collator, masks);
    }
}

void PRESPsReader_applyQueueStateChangesI(PRESPsReader *reader, uint32_t readStateMask, const uint32_t *changes,
                                          QELBool deferred, REDAWorker *worker)
{
    const bool topicQueries = reader->topicQueryCount > 0;
    reader->readState.current = topicQueries ? PRESPsReader_getReadStateMask(reader) : readStateMask;
    if (REDAInlineList_getSize(&reader->readConditions) > 0) {
        psUpdateList(&reader->readConditions, &reader->readState, -1, deferred != 0, worker);
    }
    uint32_t combined[1 + 32];
    if (topicQueries && changes != nullptr && changes[0] != 0) {
        memset(combined, 0, sizeof(combined));
        PRESPsReader_getQueryConditionStateMasks(reader, combined);
        combined[0] = changes[0];
        changes = combined;
    }
    /* Only the indexes named in word 0 changed: a read usually changes none of them. */
    uint32_t pending = changes != nullptr ? changes[0] : 0;
    while (pending != 0) {
        const int32_t index = __builtin_ctz(pending);
        pending &= pending - 1;
        reader->queryStates[index].current = changes[1 + index];
        psUpdateList(&reader->queryConditions, &reader->queryStates[index], index, deferred != 0, worker);
    }
    if (reader->hasIndexConditions) {
        psUpdateIndexConditions(reader, deferred != 0, worker);
    }
}

void PRESPsReader_pruneAndApplyI(PRESPsReader *reader, const QELNtpTime *now, REDAWorker *worker)
{
    uint32_t mask = PRESPsReader_getQueueReadStateMaskI(reader->enabled.queue, reader->enabled.collator);
    uint32_t changes[1 + PRES_PS_READER_QUERY_INDEX_COUNT] = {};
    if (reader->enabled.collator != nullptr) {
        PRESCstReaderCollator_pruneAndUpdate(reader->enabled.collator, now, 0, QEL_FALSE, nullptr, 0, nullptr,
                                             QEL_FALSE, &mask, changes);
    } else if (reader->enabled.queue != nullptr) {
        PRESPsReaderQueue_pruneAndUpdate(reader->enabled.queue, now, 0, QEL_FALSE, nullptr, 0, nullptr, QEL_FALSE,
                                         &mask, (PRESReaderQueueQueryConditionChanges *)changes);
    }
    PRESPsReader_applyQueueStateChangesI(reader, mask, changes, QEL_FALSE, worker);
}
