#include <string.h>

#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryMemoryI.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

void WriterHistoryMemoryPlugin_resetEndCoherentSetEntry(WriterHistoryMemory *history)
{
    WriterHistoryMemoryEntry *entry = &history->endCoherentSetEntry;
    memset(entry, 0, sizeof(*entry));
    entry->historyNode.userData = entry;
    entry->instanceNode.userData = entry;
    entry->waitingNode.userData = entry;
    entry->kind = WRITERHISTORY_KIND_END_COHERENT_SET;
    entry->removed = 1;
    entry->sampleCount = 1;
    REDAInlineList_init(&entry->virtualSamples);
    WriterHistoryMemoryEntry_initializeSessionSampleInfoList(entry);
}

/* Teardown: every step tests for presence, so a half-built history is destroyed the same way. */
int32_t WriterHistoryMemoryPlugin_destroyHistory(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Handle handle)
{
    (void)table;
    WriterHistoryMemory *history = (WriterHistoryMemory *)handle;
    if (history == nullptr) {
        return WRITERHISTORY_RESULT_OK;
    }
    int32_t result = WRITERHISTORY_RESULT_OK;
    const HUVA_WriterHistory_Callbacks *callbacks = &history->callbacks;

    /* 1. Instances, bucket by bucket; removed ones still loaned are released with them. */
    if (history->keyedList != nullptr) {
        REDASkiplistNode *node = REDAHashedSkiplist_getFirstNode(history->keyedList);
        while (node != nullptr) {
            WriterHistoryMemoryInstance *instance = (WriterHistoryMemoryInstance *)node->userData;
            REDASkiplistNode *next = REDASkiplistNode_getNext(node);
            if (next == nullptr) {
                next = node;
                if (!REDAHashedSkiplist_getNextNode(history->keyedList, &next)) {
                    next = nullptr;
                }
            }
            if (callbacks->finalizeInstance != nullptr &&
                callbacks->finalizeInstance(callbacks, &instance->base) != 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "finalize instance");
                result = WRITERHISTORY_RESULT_ERROR;
            }
            WriterHistoryMemoryPlugin_releaseInstance(history, instance);
            node = next;
        }
        REDAHashedSkiplist_delete(history->keyedList);
        history->keyedList = nullptr;
    }
    WriterHistoryMemoryPlugin_releaseRemovedLoanedInstances(history);

    /* 2. Entries, oldest first. */
    REDAInlineListNode *node = REDAInlineList_getFirst(&history->entryList);
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        WriterHistoryMemoryEntry *entry = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
        REDAInlineList_removeNodeEA(node);
        if (entry->kind != WRITERHISTORY_KIND_END_COHERENT_SET &&
            WriterHistoryMemoryPlugin_returnEntry(history, entry) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "return entry");
            result = WRITERHISTORY_RESULT_ERROR;
        }
        node = next;
    }

    /* 4. The marker's session samples and virtual sample. */
    if (history->sessionManager != nullptr && history->sessionSampleInfoPool != nullptr) {
        WriterHistoryMemoryPlugin_removeEntryFromSessions(history, &history->endCoherentSetEntry);
        WriterHistoryMemoryEntry_removeAllSessionSampleInfos(history, &history->endCoherentSetEntry);
    }

    /* 5. Pools and the session manager. */
    if (history->keyedDataPoolArray != nullptr) {
        for (int32_t i = 0; i < history->keyedDataPoolCount; ++i) {
            if (history->keyedDataPoolArray[i] != nullptr) {
                REDAFastBufferPool_delete(history->keyedDataPoolArray[i]);
            }
        }
        QELOsapiHeap_freeArray(history->keyedDataPoolArray);
        history->keyedDataPoolArray = nullptr;
    }
    if (history->keyDataArrayPool != nullptr) {
        REDAFastBufferPool_delete(history->keyDataArrayPool);
    }
    WriterHistorySessionManager_delete(history->sessionManager);
    history->sessionManager = nullptr;
    if (history->sessionIdArrayPool != nullptr) {
        int32_t *arrays[] = {history->sessionIds, history->nonCacheableSessionIds, history->nonCacheableSessionIdsMap};
        for (int32_t *array : arrays) {
            if (array != nullptr) {
                REDAFastBufferPool_returnBuffer(history->sessionIdArrayPool, array);
            }
        }
        REDAFastBufferPool_delete(history->sessionIdArrayPool);
    }
    REDAFastBufferPool *pools[] = {history->sessionSampleInfoPool, history->virtualSampleInfoPool,
                                   history->keyedEntryPool, history->entryPool};
    for (REDAFastBufferPool *pool : pools) {
        if (pool != nullptr) {
            REDAFastBufferPool_delete(pool);
        }
    }
    QELOsapiHeap_freeStructure(history->statistics);

    /* 6. */
    WriterHistoryMemoryPlugin_deleteManagers(history);
    if (history->skiplistDescriptionCreated) {
        REDASkiplist_deleteDefaultAllocator(&history->skiplistDescription);
    }
    memset(history, 0, sizeof(*history));
    QELOsapiHeap_freeStructure(history);
    return result;
}
