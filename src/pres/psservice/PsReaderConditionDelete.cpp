#include "osapi/Heap.h"
#include "pres/psservice/PsReaderCondition.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/PsReaderQueue.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

static_assert(sizeof(PRESPsReadCondition) <= (size_t)PRES_PS_SERVICE_CONDITION_RECORD_SIZE,
              "a condition record fits a buffer of the service's condition pools");

namespace {

/* The union of the masks of the conditions left on a list (of one query index, or all for -1). */
uint32_t psUnionOfConditions(const REDAInlineList *list, int32_t queryIndex)
{
    uint32_t mask = 0;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(list); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        const PRESPsReadCondition *condition = (const PRESPsReadCondition *)node;
        if (queryIndex == -1 || condition->queryIndex == queryIndex) {
            mask |= condition->stateMask;
        }
    }
    return mask;
}

void psRemoveQueryFromQueue(PRESPsReaderQueue *queue, PRESCstReaderCollator *collator, int32_t slot)
{
    if (collator != nullptr) {
        PRESCstReaderCollator_removeQueryCondition(collator, slot);
    } else if (queue != nullptr) {
        PRESPsReaderQueue_removeQueryCondition(queue, slot);
    }
}

/* The last condition of a query index went: the slot's query goes from every queue of the reader. */
void psReleaseQuerySlot(PRESPsReader *reader, int32_t index)
{
    PRESPsReaderQuerySlot &slot = reader->querySlots[index];
    if (--slot.referenceCount > 0) {
        return;
    }
    if (slot.finalize != nullptr) {
        slot.finalize(slot.finalizeParameters[0], slot.finalizeParameters[1]);
    }
    for (char *&text : slot.strings) {
        if (text != nullptr) {
            QELOsapiHeap_freeString(text);
            text = nullptr;
        }
    }
    if (slot.alignedBuffer != nullptr) {
        QELOsapiHeap_freeBufferAligned(slot.alignedBuffer);
        slot.alignedBuffer = nullptr;
    }
    if (reader->endpointEntity.state == 1) {
        psRemoveQueryFromQueue(reader->enabled.queue, reader->enabled.collator, index);
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&reader->topicQueryQueues); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            PRESPsReaderTopicQueryQueue *entry = (PRESPsReaderTopicQueryQueue *)node;
            psRemoveQueryFromQueue(entry->queue, entry->collator, index);
        }
    }
    slot = PRESPsReaderQuerySlot{};
    if ((reader->querySlotMask & (1u << index)) != 0) {
        reader->querySlotMask &= ~(1u << index);
        --reader->querySlotCount;
    }
}

} // namespace

QELBool PRESPsReader_deleteReadOrQueryConditionWithCursor(PRESLocalEndpoint *reader, int32_t *failReason,
                                                          PRESPsReadCondition *condition, REDACursor *,
                                                          PRESPsReader *readerArea, REDAWorker *worker)
{
    int32_t ignored = 0;
    int32_t &reason = failReason != nullptr ? *failReason : ignored;
    reason = PRES_PS_SERVICE_RETCODE_ERROR;
    if (condition->reader != reader) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION_s, "reader not owner");
        return QEL_FALSE;
    }
    if (!PRESCondition_detach(&condition->condition, worker)) {
        return QEL_FALSE;
    }
    PRESPsService *service = (PRESPsService *)reader->service;
    const bool query = condition->queryIndex >= 0;
    if (query) {
        const int32_t index = condition->queryIndex & (PRES_PS_READER_QUERY_INDEX_COUNT - 1);
        psReleaseQuerySlot(readerArea, index);
        REDAInlineList_removeNodeEA(&condition->node);
        PRESPsReaderStateTriple &triple = readerArea->queryStates[index];
        triple.conditions = psUnionOfConditions(&readerArea->queryConditions, index);
        triple.reported &= triple.conditions;
    } else {
        REDAInlineList_removeNodeEA(&condition->node);
        PRESPsReaderStateTriple &triple = readerArea->readState;
        triple.conditions = psUnionOfConditions(&readerArea->readConditions, -1);
        triple.reported &= triple.conditions;
    }
    if (service->onConditionRemoved != nullptr && condition->userObject != nullptr) {
        service->onConditionRemoved(condition->userObject);
    }
    REDAFastBufferPool *pool =
        service->pools[query ? PRES_PS_SERVICE_POOL_QUERY_CONDITION : PRES_PS_SERVICE_POOL_READ_CONDITION];
    if (pool != nullptr) {
        REDAFastBufferPool_returnBuffer(pool, condition);
    }
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, service->tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TAKE_SEMAPHORE);
        return QEL_FALSE;
    }
    --(query ? readerArea->queryConditionCount : readerArea->readConditionCount);
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, service->tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GIVE_SEMAPHORE);
        return QEL_FALSE;
    }
    reason = PRES_PS_SERVICE_RETCODE_OK;
    return QEL_TRUE;
}

QELBool PRESPsReader_destroyAllConditionsWithCursor(PRESPsService *service, int32_t *failReason, REDACursor *cursor,
                                                    REDAWorker *worker)
{
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER];
    PRESPsReader *reader = (PRESPsReader *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
        return QEL_FALSE;
    }
    (void)service;
    QELBool ok = QEL_TRUE;
    if (reader->endpointEntity.state == 2 || reader->endpointEntity.state == 3) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, table);
        ok = QEL_FALSE;
    } else {
        REDAInlineList *const lists[] = {&reader->readConditions, &reader->queryConditions};
        for (REDAInlineList *list : lists) {
            REDAInlineListNode *node = REDAInlineList_getFirst(list);
            while (node != nullptr) {
                REDAInlineListNode *next = REDAInlineListNode_getNext(node);
                int32_t reason = PRES_PS_SERVICE_RETCODE_OK;
                if (!PRESPsReader_deleteReadOrQueryConditionWithCursor(
                        &reader->endpointEntity.head, &reason, (PRESPsReadCondition *)node, cursor, reader, worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_DELETE_s, "read condition");
                    if (failReason != nullptr) {
                        *failReason = reason;
                    }
                    ok = QEL_FALSE;
                }
                node = next;
            }
        }
    }
    REDACursor_finishReadWriteArea(cursor);
    return ok;
}
