#include <string.h>

#include "osapi/Heap.h"
#include "pres/psservice/PsReaderI.h"
#include "pres/readerqueue/CollatorQueue.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/*
 * The keyless queue gives back every record it is handed: its own records are moved to the front of the array
 * (read and take mark them with its TopicQuery GUID) and only those reach it. Returns how many there were.
 */
int32_t psFrontOfQueue(PRESReaderQueueSampleInfo **infos, int32_t count, const MIGRtpsGuid &topicQueryGuid)
{
    int32_t mine = 0;
    for (int32_t i = 0; i < count; ++i) {
        PRESReaderQueueSampleInfo *info = infos[i];
        if (info != nullptr && memcmp(&info->topicQueryGuid, &topicQueryGuid, sizeof(topicQueryGuid)) == 0) {
            infos[i] = infos[mine];
            infos[mine++] = info;
        }
    }
    return mine;
}

void psFinishQueue(PRESPsReader *area, PRESPsReaderQueue *queue, PRESCstReaderCollator *collator, void **samples,
                   int32_t sampleCount, PRESReaderQueueSampleInfo **infos, int32_t infoCount, uint32_t *mask,
                   uint32_t *changes, REDAWorker *worker)
{
    if (collator != nullptr) {
        PRESCstReaderCollator_finish(collator, samples, sampleCount, infos, infoCount, mask, worker);
        uint32_t masks[1 + PRES_PS_READER_QUERY_INDEX_COUNT] = {};
        PRESCstReaderCollator_getQueryConditionStateMasks(collator, masks);
        PRESPsReader_mergeQueryChangesI(changes, masks);
        return;
    }
    if (queue == nullptr || infos == nullptr) {
        return;
    }
    const bool shared = area->topicQueryCount > 0 || REDAInlineList_getSize(&area->topicQueryLoanQueues) > 0;
    const int32_t count = shared ? psFrontOfQueue(infos, infoCount, queue->topicQueryGuid) : infoCount;
    PRESReaderQueueQueryConditionChanges queueChanges = {};
    PRESPsReaderQueue_finish(queue, infos, count, mask, &queueChanges);
    PRESPsReader_mergeQueryChangesI(changes, (const uint32_t *)&queueChanges);
}

/* Posts the reader's retry-commit event for the queue of the TopicQuery (null: its own queue); false when refused. */
bool psPostRetryCommit(PRESPsService *service, const PRESPsReader *area, const MIGRtpsGuid *topicQueryGuid)
{
    PRESPsServiceEventListener *record = &service->eventListeners[PRES_PS_SERVICE_EVENT_READER_RETRY_COMMIT];
    QELEventGenerator *generator = service->facade != nullptr ? service->facade->eventGenerator : nullptr;
    if (generator == nullptr || record->listener.onEvent == nullptr) {
        return false;
    }
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    PRESPsReaderRetryCommitEventData data = {};
    data.reader = area->endpointEntity.self;
    if (topicQueryGuid != nullptr) {
        const uint32_t words[4] = {topicQueryGuid->prefix.hostId, topicQueryGuid->prefix.appId,
                                   topicQueryGuid->prefix.instanceId, topicQueryGuid->objectId};
        for (int32_t i = 0; i < 4; ++i) {
            data.topicQueryGuid[i] = __builtin_bswap32(words[i]);
        }
    }
    static_assert(sizeof(data) <= sizeof(storage), "the event data fits an event");
    memcpy(storage, &data, sizeof(data));
    const QELNtpTime now = {0, 0};
    return generator->postEvent(generator, &now, &now, &record->listener, storage, (int32_t)sizeof(data)) != 0;
}

void psDeleteTopicQueryQueue(PRESPsReaderTopicQueryQueue *entry)
{
    REDAInlineList_removeNodeEA(&entry->loanNode);
    REDAInlineList_removeNodeEA(&entry->node);
    if (entry->collator != nullptr) {
        PRESCstReaderCollator_delete(entry->collator);
    } else if (entry->queue != nullptr) {
        PRESPsReaderQueue_delete(entry->queue);
    }
    QELOsapiHeap_freeStructure(entry);
}

} // namespace

void PRESPsReader_deleteTopicQueryQueuesI(PRESPsReader *reader)
{
    while (REDAInlineList_getFirst(&reader->topicQueryQueues) != nullptr) {
        psDeleteTopicQueryQueue((PRESPsReaderTopicQueryQueue *)REDAInlineList_getFirst(&reader->topicQueryQueues));
    }
    while (REDAInlineList_getFirst(&reader->topicQueryLoanQueues) != nullptr) {
        REDAInlineListNode *node = REDAInlineList_getFirst(&reader->topicQueryLoanQueues);
        psDeleteTopicQueryQueue(
            (PRESPsReaderTopicQueryQueue *)((char *)node - offsetof(PRESPsReaderTopicQueryQueue, loanNode)));
    }
    reader->topicQueryCount = 0;
}

void PRESPsReader_finish(PRESLocalEndpoint *reader, void **samples, int32_t sampleCount,
                         PRESReaderQueueSampleInfo **infos, int32_t infoCount, QELBool retryCommitAllowed,
                         REDAWorker *worker)
{
    REDACursor *cursor = nullptr;
    PRESPsReader *area = PRESPsReader_enterI(reader, &cursor, worker);
    if (area == nullptr) {
        return;
    }
    PRESPsService *service = (PRESPsService *)reader->service;
    if (area->endpointEntity.state == 1) {
        uint32_t mask = PRESPsReader_getQueueReadStateMaskI(area->enabled.queue, area->enabled.collator);
        uint32_t changes[1 + PRES_PS_READER_QUERY_INDEX_COUNT] = {};
        /*
         * A refused post only withdraws the retry for the rest of the walk: every queue still gets its loans back,
         * else the TopicQuery queues' records would stay lent for good.
         */
        bool retry = retryCommitAllowed != 0 && area->enabled.collator != nullptr;
        psFinishQueue(area, area->enabled.queue, area->enabled.collator, samples, sampleCount, infos, infoCount, &mask,
                      changes, worker);
        if (retry && PRESCstReaderCollator_isCommitRetryPending(area->enabled.collator) &&
            !psPostRetryCommit(service, area, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "reader retry commit event");
            retry = false;
        }
        REDAInlineListNode *node = REDAInlineList_getFirst(&area->topicQueryLoanQueues);
        while (node != nullptr) {
            REDAInlineListNode *next = REDAInlineListNode_getNext(node);
            PRESPsReaderTopicQueryQueue *entry =
                (PRESPsReaderTopicQueryQueue *)((char *)node - offsetof(PRESPsReaderTopicQueryQueue, loanNode));
            uint32_t entryMask = PRESPsReader_getQueueReadStateMaskI(entry->queue, entry->collator);
            psFinishQueue(area, entry->queue, entry->collator, samples, sampleCount, infos, infoCount, &entryMask,
                          changes, worker);
            retry = retry && !entry->deleted;
            if (retry && entry->collator != nullptr && PRESCstReaderCollator_isCommitRetryPending(entry->collator) &&
                !psPostRetryCommit(service, area, &entry->topicQueryGuid)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "reader retry commit event");
                retry = false;
            }
            const bool loaned = entry->collator != nullptr ? PRESCstReaderCollator_hasOutstandingLoans(entry->collator)
                                                           : PRESPsReaderQueue_hasOutstandingLoans(entry->queue);
            if (entry->deleted && !loaned) {
                psDeleteTopicQueryQueue(entry);
            }
            node = next;
        }
        PRESPsReader_applyQueueStateChangesI(area, mask, changes, QEL_FALSE, worker);
    }
    PRESPsReader_returnSampleArraysI(area, &samples, &infos);
    REDACursor_finish(cursor);
}
