#include "writer_history/WriterHistoryMemoryI.h"

/*
 * Counting of samples that may not be reclaimed yet. One ordering rule lives
 * here: a dispose or unregister of an instance is not reclaimable before every
 * older entry of its instance is; until then it waits in the instance's
 * waiting list with the number of older samples it still waits for.
 */
static bool WriterHistoryMemoryEntry_isPending(const WriterHistoryMemoryEntry *entry)
{
    return entry->pendingSessionCount != 0 || entry->appAckPending > 0 || entry->durAckPending > 0;
}

static bool WriterHistoryMemoryEntry_isWaitingKind(int32_t kind)
{
    return kind == WRITERHISTORY_KIND_UNREGISTER || kind == WRITERHISTORY_KIND_DISPOSE ||
           kind == WRITERHISTORY_KIND_DISPOSE_UNREGISTER;
}

static int32_t WriterHistoryMemoryEntry_countVirtualSamples(const WriterHistoryMemoryEntry *entry, bool acked)
{
    int32_t count = 0;
    for (const REDAInlineListNode *node = REDAInlineList_getFirst(&entry->virtualSamples); node != nullptr;
         node = node->next) {
        const WriterHistoryVirtualSampleInfo *info =
            WriterHistoryMemoryListNode_record<WriterHistoryVirtualSampleInfo>(node);
        const bool both = info->appAcked && info->durAcked;
        if (both == acked) {
            ++count;
        }
    }
    return count;
}

static void WriterHistoryMemoryPlugin_subtractNonReclaimable(WriterHistoryMemory *history,
                                                             WriterHistoryMemoryInstance *instance, int32_t n)
{
    history->nonReclaimableSampleCount -= n;
    if (instance != nullptr) {
        instance->nonReclaimableSampleCount -= n;
    }
}

void WriterHistoryMemoryPlugin_addNonReclaimableSamples(WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                                        WriterHistoryMemoryInstance *instance, int32_t n)
{
    history->nonReclaimableSampleCount += n;
    if (instance != nullptr) {
        instance->nonReclaimableSampleCount += n;
    }
    if (entry->appAckPending > 0) {
        for (const REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sessionSampleInfos); node != nullptr;
             node = node->next) {
            const WriterHistoryMemorySessionSampleInfo *info =
                WriterHistoryMemoryListNode_record<WriterHistoryMemorySessionSampleInfo>(node);
            if (info->sample != nullptr) {
                WriterHistorySessionManager_addNonReclaimableCount(history->sessionManager, info->sample, n);
            }
        }
    }
}

QELBool WriterHistoryMemoryPlugin_checkOlderEntriesReclaimable(WriterHistoryMemory *history,
                                                               WriterHistoryMemoryEntry *entry)
{
    (void)history;
    WriterHistoryMemoryInstance *instance = entry->instance;
    if (instance == nullptr) {
        return QEL_TRUE;
    }
    if (entry->waitingNode.node.list != nullptr) {
        return QEL_FALSE;
    }
    QELBool result = QEL_TRUE;
    entry->waitCount = 0;
    for (const REDAInlineListNode *node = REDAInlineList_getFirst(&instance->entries); node != nullptr;
         node = node->next) {
        WriterHistoryMemoryEntry *older = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
        if (older == entry) {
            break;
        }
        if (!WriterHistoryMemoryEntry_isPending(older)) {
            continue;
        }
        if (older->appAckPending < older->sampleCount && older->durAckPending < older->sampleCount &&
            older->pendingSessionCount == 0) {
            entry->waitCount += WriterHistoryMemoryEntry_countVirtualSamples(older, false);
        } else {
            entry->waitCount += older->sampleCount;
        }
        if (entry->waitingNode.node.list == nullptr) {
            REDAInlineList_addNodeToBackEA(&instance->waitingEntries, &entry->waitingNode.node);
            result = QEL_FALSE;
        }
    }
    return result;
}

void WriterHistoryMemoryPlugin_releaseWaitingEntries(WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                                     int32_t n)
{
    WriterHistoryMemoryInstance *instance = entry->instance;
    if (instance == nullptr || n <= 0) {
        return;
    }
    /* Entries whose wait is over are set aside first: releasing them reaches entries after them. */
    REDAInlineList released;
    REDAInlineList_init(&released);
    REDAInlineListNode *node = REDAInlineList_getFirst(&instance->waitingEntries);
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        WriterHistoryMemoryEntry *waiting = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
        if (waiting->waitCount > 0 && REDASequenceNumber_compare(&waiting->sn, &entry->sn) > 0) {
            waiting->waitCount -= n;
            if (waiting->waitCount <= 0) {
                waiting->waitCount = 0;
                WriterHistoryMemoryPlugin_subtractNonReclaimable(history, instance, waiting->sampleCount);
                REDAInlineList_removeNodeEA(&waiting->waitingNode.node);
                REDAInlineList_addNodeToBackEA(&released, &waiting->waitingNode.node);
            }
        }
        node = next;
    }
    while ((node = REDAInlineList_getFirst(&released)) != nullptr) {
        WriterHistoryMemoryEntry *waiting = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
        REDAInlineList_removeNodeEA(node);
        WriterHistoryMemoryPlugin_releaseWaitingEntries(history, waiting, waiting->sampleCount);
    }
}

void WriterHistoryMemoryPlugin_makeEntryReclaimable(WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                                    int32_t n)
{
    if (n == -1) {
        if (entry->appAckPending == 0 && entry->durAckPending == 0) {
            n = entry->pendingSessionCount == 0 ? entry->sampleCount : 0;
        } else {
            n = entry->pendingSessionCount == 0 ? WriterHistoryMemoryEntry_countVirtualSamples(entry, true) : 0;
        }
    } else if (n < -1) {
        n = entry->pendingSessionCount == 0 ? WriterHistoryMemoryEntry_countVirtualSamples(entry, false)
                                            : entry->sampleCount;
    }
    if (!WriterHistoryMemoryEntry_isWaitingKind(entry->kind) ||
        (n > 0 && WriterHistoryMemoryPlugin_checkOlderEntriesReclaimable(history, entry))) {
        WriterHistoryMemoryPlugin_subtractNonReclaimable(history, entry->instance, n);
    }
    if (entry->instance != nullptr && REDAInlineList_getSize(&entry->instance->waitingEntries) > 0) {
        WriterHistoryMemoryPlugin_releaseWaitingEntries(history, entry, n);
    }
}
