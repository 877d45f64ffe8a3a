#include <string.h>

#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryMemoryI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

/* How entries and parts of batch entries leave the history. */

static bool WriterHistoryMemoryEntry_isPending(const WriterHistoryMemoryEntry *entry)
{
    return entry->pendingSessionCount != 0 || entry->appAckPending > 0 || entry->durAckPending > 0;
}

QELBool WriterHistoryMemoryEntry_isReclaimable(const WriterHistoryMemoryEntry *entry)
{
    if (WriterHistoryMemoryEntry_isPending(entry)) {
        return QEL_FALSE;
    }
    /* A dispose or unregister still waiting for older entries of its instance is held. */
    return entry->waitingNode.node.list == nullptr;
}

static int32_t WriterHistoryMemoryEntry_unackedVirtualSamples(const WriterHistoryMemoryEntry *entry)
{
    int32_t count = 0;
    for (const REDAInlineListNode *node = REDAInlineList_getFirst(&entry->virtualSamples); node != nullptr;
         node = node->next) {
        const WriterHistoryVirtualSampleInfo *info =
            WriterHistoryMemoryListNode_record<WriterHistoryVirtualSampleInfo>(node);
        if (!(info->appAcked && info->durAcked)) {
            ++count;
        }
    }
    return count;
}

static void WriterHistoryMemoryPlugin_updateStatistics(WriterHistoryMemory *history)
{
    if (history->statistics != nullptr) {
        history->statistics->sampleCount = history->sampleCount;
    }
}

static void WriterHistoryMemoryPlugin_releaseVirtualSamples(WriterHistoryMemory *history,
                                                            WriterHistoryMemoryEntry *entry)
{
    REDAInlineListNode *node = nullptr;
    while ((node = REDAInlineList_getFirst(&entry->virtualSamples)) != nullptr) {
        WriterHistoryVirtualSampleInfo *info = WriterHistoryMemoryListNode_record<WriterHistoryVirtualSampleInfo>(node);
        REDAInlineList_removeNodeEA(node);
        WriterHistoryMemoryPlugin_forgetVirtualSample(history, info);
        if (info != &history->endCoherentSetVirtualSample) {
            REDAFastBufferPool_returnBuffer(history->virtualSampleInfoPool, info);
        }
    }
}

/*
 * Takes a not yet reclaimable entry out of the non-reclaimable counts. A
 * waiting dispose or unregister still counts all its samples: they go too, so
 * the counts never keep samples the history no longer holds.
 */
static void WriterHistoryMemoryPlugin_uncountRemovedEntry(WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry)
{
    if (entry->kind == WRITERHISTORY_KIND_END_COHERENT_SET || WriterHistoryMemoryEntry_isReclaimable(entry)) {
        return;
    }
    int32_t pending = 0;
    if (WriterHistoryMemoryEntry_isPending(entry)) {
        pending =
            entry->pendingSessionCount > 0 ? entry->sampleCount : WriterHistoryMemoryEntry_unackedVirtualSamples(entry);
    }
    const bool waiting = entry->waitingNode.node.list != nullptr;
    const int32_t held = waiting ? entry->sampleCount : pending;
    history->nonReclaimableSampleCount -= held;
    WriterHistoryMemoryInstance *instance = entry->instance;
    if (instance != nullptr) {
        instance->nonReclaimableSampleCount -= held;
        if (waiting) {
            REDAInlineList_removeNodeEA(&entry->waitingNode.node);
        }
        if (REDAInlineList_getSize(&instance->waitingEntries) > 0) {
            WriterHistoryMemoryPlugin_releaseWaitingEntries(history, entry, pending);
        }
    }
}

static int32_t WriterHistoryMemoryPlugin_notifyRemoval(WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry)
{
    if (entry->kind != WRITERHISTORY_KIND_WRITE) {
        return WRITERHISTORY_RESULT_OK;
    }
    const REDAInlineListNode *first = REDAInlineList_getFirst(&entry->sessionSampleInfos);
    const WriterHistoryMemorySessionSampleInfo *info =
        WriterHistoryMemoryListNode_record<WriterHistoryMemorySessionSampleInfo>(first);
    if (info == nullptr || info->sample == nullptr || info->sample->cookie.pointer == nullptr ||
        info->sample->cookie.length <= 0) {
        return WRITERHISTORY_RESULT_OK;
    }
    const HUVA_WriterHistory_Callbacks *callbacks = &history->callbacks;
    if (callbacks->onRemoveSample != nullptr && callbacks->onRemoveSample(callbacks, &info->sample->cookie) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "on remove sample");
        return WRITERHISTORY_RESULT_ERROR;
    }
    return WRITERHISTORY_RESULT_OK;
}

/* Steps shared by both removal forms up to the marker's end; 1 in *done when the entry was the marker. */
static int32_t WriterHistoryMemoryPlugin_removeEntryCommon(WriterHistoryMemory *history,
                                                           WriterHistoryMemoryEntry *entry, QELBool notify, bool *done)
{
    *done = false;
    WriterHistoryMemoryPlugin_uncountRemovedEntry(history, entry);
    REDAInlineList_removeNodeEA(&entry->historyNode.node);
    if (notify && WriterHistoryMemoryPlugin_notifyRemoval(history, entry) != 0) {
        return WRITERHISTORY_RESULT_ERROR;
    }
    if (WriterHistoryMemoryPlugin_removeEntryFromSessions(history, entry) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove session samples");
        return WRITERHISTORY_RESULT_ERROR;
    }
    if (entry->kind == WRITERHISTORY_KIND_END_COHERENT_SET) {
        entry->removed = 1;
        WriterHistoryMemoryPlugin_releaseVirtualSamples(history, entry);
        *done = true;
    }
    return WRITERHISTORY_RESULT_OK;
}

static void WriterHistoryMemoryPlugin_finishRemoval(WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry)
{
    history->sampleCount -= entry->sampleCount;
    WriterHistoryMemoryPlugin_updateStatistics(history);
    WriterHistoryMemoryPlugin_releaseVirtualSamples(history, entry);
    REDAFastBufferPool_returnBuffer(history->entryPool, entry);
}

int32_t WriterHistoryMemoryPlugin_removeEntry(HUVA_WriterHistory_Plugin *table, QELBool *removed,
                                              WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                              QELBool removeEmptyUnregisteredInstance, QELBool notify)
{
    (void)table;
    *removed = QEL_FALSE;
    bool done = false;
    if (WriterHistoryMemoryPlugin_removeEntryCommon(history, entry, notify, &done) != 0) {
        return WRITERHISTORY_RESULT_ERROR;
    }
    if (done) {
        return WRITERHISTORY_RESULT_OK;
    }
    WriterHistoryMemoryInstance *instance = entry->instance;
    entry->removed = 1;
    int32_t result = WRITERHISTORY_RESULT_OK;
    if (instance != nullptr) {
        REDAInlineList_removeNodeEA(&entry->instanceNode.node);
        REDAInlineList_removeNodeEA(&entry->waitingNode.node);
        instance->sampleCount -= entry->sampleCount;
        if (history->property.replaceEmptyInstances && instance->sampleCount == 0) {
            WriterHistoryMemoryPlugin_fileEmptyInstance(history, instance);
        }
        if ((entry->kind == WRITERHISTORY_KIND_UNREGISTER || entry->kind == WRITERHISTORY_KIND_DISPOSE_UNREGISTER) &&
            removeEmptyUnregisteredInstance && instance->sampleCount == 0 && !instance->base.registered &&
            instance != history->roomInstance) {
            const int32_t removal = WriterHistoryMemoryPlugin_removeInstanceEntry(history, instance);
            if (removal != WRITERHISTORY_RESULT_OK && removal != WRITERHISTORY_MEMORY_RESULT_LOANED) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove instance");
                result = WRITERHISTORY_RESULT_ERROR;
            }
        }
    }
    WriterHistoryMemoryPlugin_finishRemoval(history, entry);
    *removed = QEL_TRUE;
    return result;
}

int32_t WriterHistoryMemoryPlugin_removeSingleInstanceEntry(HUVA_WriterHistory_Plugin *table, QELBool *removed,
                                                            WriterHistoryMemory *history,
                                                            WriterHistoryMemoryEntry *entry,
                                                            QELBool removeEmptyUnregisteredInstance, QELBool notify)
{
    (void)table;
    (void)removeEmptyUnregisteredInstance;
    *removed = QEL_FALSE;
    bool done = false;
    if (WriterHistoryMemoryPlugin_removeEntryCommon(history, entry, notify, &done) != 0) {
        return WRITERHISTORY_RESULT_ERROR;
    }
    if (done) {
        return WRITERHISTORY_RESULT_OK;
    }
    entry->removed = 1;
    if (entry->instance != nullptr) {
        entry->instance->sampleCount -= entry->sampleCount;
    }
    WriterHistoryMemoryPlugin_finishRemoval(history, entry);
    *removed = QEL_TRUE;
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_returnEntry(WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry)
{
    int32_t result = WRITERHISTORY_RESULT_OK;
    if (WriterHistoryMemoryPlugin_removeEntryFromSessions(history, entry) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove session samples");
        result = WRITERHISTORY_RESULT_ERROR;
    }
    WriterHistoryMemoryEntry_removeAllSessionSampleInfos(history, entry);
    WriterHistoryMemoryPlugin_finishRemoval(history, entry);
    return result;
}

int32_t WriterHistoryMemoryPlugin_removeSampleFromEntry(WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                                        int32_t count, WriterHistoryVirtualSampleInfo *virtualSample)
{
    const HUVA_WriterHistory_Callbacks *callbacks = &history->callbacks;
    if (callbacks->finalizeBatchSample != nullptr) {
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sessionSampleInfos); node != nullptr;
             node = node->next) {
            WriterHistoryMemorySessionSampleInfo *info =
                WriterHistoryMemoryListNode_record<WriterHistoryMemorySessionSampleInfo>(node);
            if (info->sample == nullptr || info->sample->batchSampleInfoData == nullptr) {
                continue;
            }
            /* The cursor is an offset in the batch's first sample-info list; it moves past the removed samples. */
            char *list = info->sample->batchSampleInfoData[0].pointer;
            REDABuffer cursor = {info->cursorLength, list + info->cursorPosition};
            if (callbacks->finalizeBatchSample(callbacks, info->sample, &cursor, count, 0) != 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "finalize sample in batch");
                return WRITERHISTORY_RESULT_ERROR;
            }
            info->cursorPosition = (int32_t)(cursor.pointer - list);
            info->cursorLength = cursor.length;
        }
    }
    /*
     * Held as a whole while a session still waits for the entry or the instance order holds it; otherwise each
     * sample counts by its own flags, as the others' pending acknowledgements were never counted for it.
     */
    const bool entryHeld = entry->pendingSessionCount != 0 || entry->waitingNode.node.list != nullptr;
    int32_t removedCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        WriterHistoryVirtualSampleInfo *info = virtualSample != nullptr
                                                   ? virtualSample
                                                   : WriterHistoryMemoryListNode_record<WriterHistoryVirtualSampleInfo>(
                                                         REDAInlineList_getFirst(&entry->virtualSamples));
        if (info == nullptr) {
            break;
        }
        const bool unacked = !(info->appAcked && info->durAcked) || entryHeld;
        if (unacked && !entry->removed) {
            --history->nonReclaimableSampleCount;
            if (entry->instance != nullptr) {
                --entry->instance->nonReclaimableSampleCount;
            }
        }
        REDAInlineList_removeNodeEA(&info->node.node);
        WriterHistoryMemoryPlugin_forgetVirtualSample(history, info);
        REDAFastBufferPool_returnBuffer(history->virtualSampleInfoPool, info);
        ++removedCount;
        if (virtualSample != nullptr) {
            break;
        }
    }
    const WriterHistoryVirtualSampleInfo *first = WriterHistoryMemoryListNode_record<WriterHistoryVirtualSampleInfo>(
        REDAInlineList_getFirst(&entry->virtualSamples));
    if (first != nullptr) {
        entry->timestamp = first->timestamp;
    }
    entry->sampleCount -= removedCount;
    history->sampleCount -= removedCount;
    WriterHistoryMemoryPlugin_updateStatistics(history);
    WriterHistoryMemoryInstance *instance = entry->instance;
    if (instance != nullptr) {
        instance->sampleCount -= removedCount;
        if (history->property.replaceEmptyInstances && instance->sampleCount == 0) {
            WriterHistoryMemoryPlugin_fileEmptyInstance(history, instance);
        }
    }
    return WRITERHISTORY_RESULT_OK;
}
