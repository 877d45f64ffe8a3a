#include <string.h>

#include "writer_history/WriterHistoryMemoryBatch.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

/*
 * Making room when the history holds maxSamples samples: expired samples
 * first, then by keep kind and policy. Freed counts the samples the history
 * lost since the call began.
 */

namespace {

struct WriterHistoryMemoryRoom {
    HUVA_WriterHistory_Plugin *table;
    WriterHistoryMemory *history;
    int32_t before;
    int32_t needed;
    int32_t fromGroup; /* samples cut from the front of the group being added, never stored */

    int32_t freed() const { return before - history->sampleCount + fromGroup; }
    bool enough() const { return freed() >= needed; }
};

bool WriterHistoryMemoryRoom_remove(WriterHistoryMemoryRoom *room, WriterHistoryMemoryEntry *entry,
                                    QELBool removeEmptyInstance, int32_t *result)
{
    QELBool removed = QEL_FALSE;
    if (room->history->removeEntryFnc(room->table, &removed, room->history, entry, removeEmptyInstance, QEL_TRUE) !=
        0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample");
        *result = WRITERHISTORY_RESULT_ERROR;
        return false;
    }
    return true;
}

bool WriterHistoryMemoryRoom_cut(WriterHistoryMemoryRoom *room, WriterHistoryMemoryEntry *entry, int32_t count,
                                 int32_t *result)
{
    if (WriterHistoryMemoryPlugin_removeSampleFromEntry(room->history, entry, count, nullptr) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample from group entry");
        *result = WRITERHISTORY_RESULT_ERROR;
        return false;
    }
    return true;
}

bool WriterHistoryMemory_sameInstance(const WriterHistoryMemoryInstance *a, const WriterHistoryMemoryInstance *b)
{
    return a != nullptr && b != nullptr && a->base.handle.length == b->base.handle.length &&
           memcmp(a->base.handle.keyHash, b->base.handle.keyHash, sizeof(a->base.handle.keyHash)) == 0;
}

int32_t WriterHistoryMemoryRoom_full(const WriterHistoryMemory *history)
{
    if (history->sampleCount == history->nonReclaimableSampleCount) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_HISTORY_FULL);
        return HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_LOANED_ENTRY);
    return WRITERHISTORY_MEMORY_RESULT_LOANED;
}

int32_t WriterHistoryMemoryRoom_loaned()
{
    QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_LOANED_ENTRY);
    return WRITERHISTORY_MEMORY_RESULT_LOANED;
}

/* Steps 1 and 2: expired samples and keep durations; true when that made enough room. */
bool WriterHistoryMemoryRoom_pruneSteps(WriterHistoryMemoryRoom *room, const QELNtpTime *now, int32_t *result)
{
    WriterHistoryMemory *history = room->history;
    int32_t freed = 0;
    if (WriterHistoryMemoryPlugin_pruneExpiredSamplesI(room->table, &freed, history, now, QEL_FALSE) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "prune expired samples");
        *result = WRITERHISTORY_RESULT_ERROR;
        return true;
    }
    if (room->enough()) {
        *result = WRITERHISTORY_RESULT_OK;
        return true;
    }
    if (WriterHistoryMemoryPlugin_pruneSampleKeepDurationExpiredSamplesI(room->table, &freed, nullptr, nullptr, history,
                                                                         history->sessionManager->sessionCount,
                                                                         history->sessionIds, now) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "prune sample keep duration expired samples");
        *result = WRITERHISTORY_RESULT_ERROR;
        return true;
    }
    /* Entries that became reclaimable are removed by the walks below. */
    if (room->enough()) {
        *result = WRITERHISTORY_RESULT_OK;
        return true;
    }
    return false;
}

/*
 * Steps 1 and 2 for a sample of the instance: it stays whatever the purges and acknowledgements of these steps would do
 * to it, as the caller goes on with it.
 */
bool WriterHistoryMemoryRoom_prune(WriterHistoryMemoryRoom *room, WriterHistoryMemoryInstance *instance,
                                   const QELNtpTime *now, int32_t *result)
{
    WriterHistoryMemoryInstance *outer = room->history->roomInstance;
    room->history->roomInstance = instance;
    const bool done = WriterHistoryMemoryRoom_pruneSteps(room, now, result);
    room->history->roomInstance = outer;
    return done;
}

/* Removes reclaimable non-marker entries from the oldest until enough. */
bool WriterHistoryMemoryRoom_dropReclaimable(WriterHistoryMemoryRoom *room, WriterHistoryMemoryInstance *instance,
                                             bool cutLarger, int32_t *result)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(&room->history->entryList);
    while (node != nullptr && !room->enough()) {
        REDAInlineListNode *next = node->next;
        WriterHistoryMemoryEntry *entry = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
        if (entry->kind != WRITERHISTORY_KIND_END_COHERENT_SET && WriterHistoryMemoryEntry_isReclaimable(entry)) {
            const int32_t remaining = room->needed - room->freed();
            if (cutLarger && remaining < entry->sampleCount) {
                if (!WriterHistoryMemoryRoom_cut(room, entry, remaining, result)) {
                    return false;
                }
            } else if (!WriterHistoryMemoryRoom_remove(room, entry, entry->instance != instance, result)) {
                return false;
            }
        }
        node = next;
    }
    return true;
}

/* Removes, acknowledged or not, entries holding fewer samples than their instance, or all of I's. */
bool WriterHistoryMemoryRoom_replace(WriterHistoryMemoryRoom *room, WriterHistoryMemoryInstance *instance,
                                     int32_t *result)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(&room->history->entryList);
    while (node != nullptr && !room->enough()) {
        REDAInlineListNode *next = node->next;
        WriterHistoryMemoryEntry *entry = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
        if (entry->kind != WRITERHISTORY_KIND_END_COHERENT_SET && entry->instance != nullptr &&
            (entry->sampleCount < entry->instance->sampleCount ||
             WriterHistoryMemory_sameInstance(entry->instance, instance))) {
            if (!WriterHistoryMemoryRoom_remove(room, entry, QEL_FALSE, result)) {
                return false;
            }
        }
        node = next;
    }
    return true;
}

} /* namespace */

int32_t WriterHistoryMemoryPlugin_dropSamples(HUVA_WriterHistory_Plugin *table, QELBool *dropped, void *batchGroup,
                                              WriterHistoryMemory *history, int32_t needed,
                                              WriterHistoryMemoryInstance *instance, const QELNtpTime *now)
{
    *dropped = QEL_FALSE;
    WriterHistoryMemoryRoom room = {table, history, history->sampleCount, needed, 0};
    const HUVA_WriterHistory_Property *p = &history->property;
    int32_t result = WRITERHISTORY_RESULT_OK;
    if (WriterHistoryMemoryRoom_prune(&room, instance, now, &result)) {
        *dropped = result == WRITERHISTORY_RESULT_OK;
        return result;
    }
    if (p->historyKind == 1) {
        if (p->dropAcknowledgedWhenFull) {
            if (!WriterHistoryMemoryRoom_dropReclaimable(&room, instance, true, &result)) {
                return result;
            }
            if (room.enough()) {
                *dropped = QEL_TRUE;
                return WRITERHISTORY_RESULT_OK;
            }
        }
        return WriterHistoryMemoryRoom_full(history);
    }
    if (history->neverFull) {
        return WriterHistoryMemoryRoom_loaned();
    }
    if (p->dropAcknowledgedWhenFull) {
        /* a) the instance's own reclaimable entries. */
        if (instance != nullptr) {
            REDAInlineListNode *node = REDAInlineList_getFirst(&instance->entries);
            while (node != nullptr && !room.enough()) {
                REDAInlineListNode *next = node->next;
                WriterHistoryMemoryEntry *entry = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
                if (WriterHistoryMemoryEntry_isReclaimable(entry) && entry->sampleCount <= instance->sampleCount) {
                    const int32_t remaining = room.needed - room.freed();
                    if (remaining < entry->sampleCount) {
                        if (!WriterHistoryMemoryRoom_cut(&room, entry, remaining, &result)) {
                            return result;
                        }
                    } else if (!WriterHistoryMemoryRoom_remove(&room, entry, QEL_FALSE, &result)) {
                        return result;
                    }
                }
                node = next;
            }
        }
        /* b) other entries, keeping the last sample of an instance. */
        REDAInlineListNode *node = REDAInlineList_getFirst(&history->entryList);
        while (node != nullptr && !room.enough()) {
            REDAInlineListNode *next = node->next;
            WriterHistoryMemoryEntry *entry = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
            if (entry->kind != WRITERHISTORY_KIND_END_COHERENT_SET && WriterHistoryMemoryEntry_isReclaimable(entry) &&
                entry->instance != nullptr) {
                if (entry->sampleCount < entry->instance->sampleCount) {
                    if (!WriterHistoryMemoryRoom_remove(&room, entry, entry->instance != instance, &result)) {
                        return result;
                    }
                } else if (entry->sampleCount > 1) {
                    const int32_t remaining = room.needed - room.freed();
                    const int32_t cut = entry->sampleCount - 1 < remaining ? entry->sampleCount - 1 : remaining;
                    if (!WriterHistoryMemoryRoom_cut(&room, entry, cut, &result)) {
                        return result;
                    }
                }
            }
            node = next;
        }
        /* c) the new group gives up its own oldest samples, keeping its last one. */
        PRESWriterHistoryDriverBatchSampleGroup *group = (PRESWriterHistoryDriverBatchSampleGroup *)batchGroup;
        if (!room.enough() && group != nullptr && group->sampleCount >= 2) {
            const int32_t remaining = room.needed - room.freed();
            const int32_t cut = group->sampleCount - 1 < remaining ? group->sampleCount - 1 : remaining;
            if (WriterHistoryMemoryPlugin_removeSamplesFromGroup(group, cut, history) != WRITERHISTORY_RESULT_OK) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample from group");
                return WRITERHISTORY_RESULT_ERROR;
            }
            room.fromGroup += cut;
        }
        if (room.enough()) {
            *dropped = QEL_TRUE;
            return WRITERHISTORY_RESULT_OK;
        }
    }
    const bool fewerSamplesThanInstances =
        p->batchingEnabled || (p->maxSamples != -1 && (p->maxInstances == -1 || p->maxSamples < p->maxInstances));
    if (fewerSamplesThanInstances) {
        if (!p->acknowledgeOnLoanReturn && !WriterHistoryMemoryRoom_replace(&room, instance, &result)) {
            return result;
        }
        if (!room.enough() && p->dropAcknowledgedWhenFull &&
            !WriterHistoryMemoryRoom_dropReclaimable(&room, instance, false, &result)) {
            return result;
        }
        if (!room.enough() && p->acknowledgeOnLoanReturn) {
            return WriterHistoryMemoryRoom_loaned();
        }
        if (!room.enough()) {
            REDAInlineListNode *node = REDAInlineList_getFirst(&history->entryList);
            while (node != nullptr && !room.enough()) {
                REDAInlineListNode *next = node->next;
                WriterHistoryMemoryEntry *entry = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
                if (entry->kind != WRITERHISTORY_KIND_END_COHERENT_SET &&
                    !WriterHistoryMemoryRoom_remove(&room, entry, QEL_FALSE, &result)) {
                    return result;
                }
                node = next;
            }
        }
        if (room.enough()) {
            *dropped = QEL_TRUE;
            return WRITERHISTORY_RESULT_OK;
        }
        return WriterHistoryMemoryRoom_loaned();
    }
    if (p->acknowledgeOnLoanReturn) {
        if (history->sampleCount == history->nonReclaimableSampleCount) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_HISTORY_FULL);
            return HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
        }
        return WriterHistoryMemoryRoom_loaned();
    }
    if (p->replaceUnacknowledgedSamples) {
        if (!WriterHistoryMemoryRoom_replace(&room, instance, &result)) {
            return result;
        }
        if (room.enough()) {
            *dropped = QEL_TRUE;
            return WRITERHISTORY_RESULT_OK;
        }
        return WriterHistoryMemoryRoom_loaned();
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_HISTORY_FULL);
    return HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
}

int32_t WriterHistoryMemoryPlugin_dropSingleInstanceSamples(HUVA_WriterHistory_Plugin *table, QELBool *dropped,
                                                            void *batchGroup, WriterHistoryMemory *history,
                                                            int32_t needed, WriterHistoryMemoryInstance *instance,
                                                            const QELNtpTime *now)
{
    (void)batchGroup;
    *dropped = QEL_FALSE;
    WriterHistoryMemoryRoom room = {table, history, history->sampleCount, needed, 0};
    const HUVA_WriterHistory_Property *p = &history->property;
    int32_t result = WRITERHISTORY_RESULT_OK;
    if (WriterHistoryMemoryRoom_prune(&room, instance, now, &result)) {
        *dropped = result == WRITERHISTORY_RESULT_OK;
        return result;
    }
    if (p->historyKind == 1) {
        if (p->dropAcknowledgedWhenFull && !WriterHistoryMemoryRoom_dropReclaimable(&room, instance, false, &result)) {
            return result;
        }
        if (room.enough()) {
            *dropped = QEL_TRUE;
            return WRITERHISTORY_RESULT_OK;
        }
        return WriterHistoryMemoryRoom_full(history);
    }
    if (history->neverFull) {
        return WriterHistoryMemoryRoom_loaned();
    }
    if (p->dropAcknowledgedWhenFull && !WriterHistoryMemoryRoom_dropReclaimable(&room, instance, false, &result)) {
        return result;
    }
    if (room.enough()) {
        *dropped = QEL_TRUE;
        return WRITERHISTORY_RESULT_OK;
    }
    if (p->acknowledgeOnLoanReturn) {
        return WriterHistoryMemoryRoom_full(history);
    }
    if (!p->replaceUnacknowledgedSamples) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_HISTORY_FULL);
        return HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
    }
    REDAInlineListNode *node = REDAInlineList_getFirst(&history->entryList);
    while (node != nullptr && !room.enough()) {
        REDAInlineListNode *next = node->next;
        WriterHistoryMemoryEntry *entry = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
        if (entry->kind != WRITERHISTORY_KIND_END_COHERENT_SET &&
            !WriterHistoryMemoryRoom_remove(&room, entry, QEL_FALSE, &result)) {
            return result;
        }
        node = next;
    }
    if (room.enough()) {
        *dropped = QEL_TRUE;
        return WRITERHISTORY_RESULT_OK;
    }
    return WriterHistoryMemoryRoom_loaned();
}
