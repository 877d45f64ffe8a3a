#include <string.h>

#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryMemoryBatch.h"
#include "writer_history/WriterHistoryMemoryI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

/*
 * Batches in the in-memory history: the open batch of each session, the
 * entry that stores one batch sample group (one virtual sample per sample),
 * the flush that puts the batches into their sessions, and making room at
 * batch granularity.
 */

namespace {

bool Batch_sameGuid(const MIGRtpsGuid *a, const MIGRtpsGuid *b)
{
    return memcmp(a, b, sizeof(*a)) == 0;
}

/* Whether the session already holds as many batch samples as its manager allows. */
bool Batch_sessionAtLimit(const WriterHistoryMemory *history, int32_t sessionIndex)
{
    const WriterHistorySessionManager *manager = history->sessionManager;
    if (!manager->property.batchingEnabled || manager->property.maxBatches < 0 || sessionIndex < 0 ||
        sessionIndex >= manager->sessionCount) {
        return false;
    }
    return manager->sessions[sessionIndex].sampleList.nodeCount >= manager->property.maxBatches;
}

/* The result of a dropBatch that made no room, as the caller reports it. */
int32_t Batch_noRoom(int32_t drop)
{
    if (drop == 1 || drop == WRITERHISTORY_RESULT_ERROR) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "drop entry");
        return WRITERHISTORY_RESULT_ERROR;
    }
    if (drop == WRITERHISTORY_MEMORY_RESULT_LOANED) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_RESOURCE_CONTENTION);
        return HUVA_WRITER_HISTORY_RETCODE_RESOURCE_CONTENTION;
    }
    return drop;
}

void Batch_releaseEntry(WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(&entry->virtualSamples);
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        REDAInlineList_removeNodeEA(node);
        WriterHistoryVirtualSampleInfo *info = WriterHistoryMemoryListNode_record<WriterHistoryVirtualSampleInfo>(node);
        /*
         * The virtual writer list already knows the sample by its number: left there, it would point into a freed
         * record, and the group's next try, under the same number, would be refused as a sample the writer has.
         */
        WriterHistoryMemoryPlugin_forgetVirtualSample(history, info);
        REDAFastBufferPool_returnBuffer(history->virtualSampleInfoPool, info);
        node = next;
    }
    REDAFastBufferPool_returnBuffer(history->entryPool, entry);
}

/* Removes entries of the session's history from the oldest until the session is below its limit. */
int32_t Batch_removeUntilBelow(HUVA_WriterHistory_Plugin *table, WriterHistoryMemory *history, int32_t sessionIndex,
                               bool reclaimableOnly, QELBool *dropped)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(&history->entryList);
    while (node != nullptr && Batch_sessionAtLimit(history, sessionIndex)) {
        REDAInlineListNode *next = node->next;
        WriterHistoryMemoryEntry *entry = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
        if (entry->kind != WRITERHISTORY_KIND_END_COHERENT_SET &&
            (!reclaimableOnly || WriterHistoryMemoryEntry_isReclaimable(entry))) {
            QELBool removed = QEL_FALSE;
            if (history->removeEntryFnc(table, &removed, history, entry, QEL_FALSE, QEL_TRUE) != 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample");
                return WRITERHISTORY_RESULT_ERROR;
            }
        }
        node = next;
    }
    *dropped = Batch_sessionAtLimit(history, sessionIndex) ? QEL_FALSE : QEL_TRUE;
    return WRITERHISTORY_RESULT_OK;
}

/* The group's sample-info cursors as the sessions' infos keep them: offsets carried in the pointer word. */
void Batch_fillCursors(REDABuffer *cursors, const PRESWriterHistoryDriverBatchSampleGroup *group)
{
    for (int32_t t = 0; t < group->sessionCount; ++t) {
        cursors[t].length = group->sampleInfo[t].length;
        cursors[t].pointer = (char *)(intptr_t)group->sampleInfo[t].position;
    }
}

/*
 * An end-of-coherent-set group: the history's single marker entry joins the
 * open batches of the group's sessions. A group of several ends keeps only
 * the last, as successive unbatched ends replace each other; the earlier ones
 * leave the batches but keep their numbers, so the next sample cannot reuse a
 * number already in a batch. A failure leaves nextSn as it was.
 */
int32_t Batch_addEndCoherentSetGroup(HUVA_WriterHistory_Plugin *table, PRESWriterHistoryDriverBatchSampleGroup *group,
                                     WriterHistoryMemory *history, const QELNtpTime *now)
{
    if (group->sampleCount > 1 && REDASequenceNumber_compare(&history->coherentSetStartSn, &history->nextSn) != 0) {
        const int32_t replaced = group->sampleCount - 1;
        if (WriterHistoryMemoryPlugin_removeSamplesFromGroup(group, replaced, history) != WRITERHISTORY_RESULT_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample from group");
            return WRITERHISTORY_RESULT_ERROR;
        }
        for (int32_t i = 0; i < replaced; ++i) {
            REDASequenceNumber_plusplus(&history->nextSn);
        }
    }
    REDABuffer inlineCursors[32];
    REDABuffer *cursors = inlineCursors;
    if (group->sessionCount > (int32_t)(sizeof(inlineCursors) / sizeof(inlineCursors[0]))) {
        QELOsapiHeap_allocateArray(&cursors, group->sessionCount, REDABuffer);
        if (cursors == nullptr) {
            return WRITERHISTORY_RESULT_OUT_OF_RESOURCES;
        }
    }
    Batch_fillCursors(cursors, group);
    WriterHistoryMemorySampleArguments arguments;
    memset(&arguments, 0, sizeof(arguments));
    const WriterHistoryMemoryBatchTargets targets = {group->sessionCount, group->sessionIds, cursors};
    const int32_t result = WriterHistoryMemoryPlugin_addEndCoherentChangeSample(
        table, nullptr, nullptr, nullptr, nullptr, history, &arguments, now, &targets);
    if (cursors != inlineCursors) {
        QELOsapiHeap_freeArray(cursors);
    }
    if (result != WRITERHISTORY_RESULT_OK) {
        history->nextSn = history->savedNextSn;
    }
    return result;
}

} // namespace

int32_t WriterHistoryMemoryPlugin_getBatchInProgressFcn(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Sample **out,
                                                        HUVA_WriterHistory_Handle handle, int32_t n,
                                                        const int32_t *sessionIndexes, int32_t endianness,
                                                        const MIGRtpsGuid *directedReaderGuid, int32_t coherentSet,
                                                        const QELNtpTime *sourceTimestamp,
                                                        const QELNtpTime *nowArgument)
{
    WriterHistoryMemory *history = (WriterHistoryMemory *)handle;
    WriterHistorySessionManager *manager = history->sessionManager;
    history->inCoherentSet = coherentSet;
    const QELNtpTime now = WriterHistoryMemoryPlugin_now(history, nowArgument);
    const QELNtpTime timestamp = sourceTimestamp != nullptr ? *sourceTimestamp : now;
    const REDASequenceNumber unknown = {-1, 0xFFFFFFFFu};
    PRESFilterStatus noFilter;
    memset(&noFilter, 0, sizeof(noFilter));
    HUVA_WriterHistory_RelatedIdentity noIdentity;
    memset(&noIdentity, 0, sizeof(noIdentity));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t index = sessionIndexes[i];
        if (index < 0 || index >= manager->sessionCount) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_PRECONDITION);
            return WRITERHISTORY_RESULT_ERROR;
        }
        HUVA_WriterHistory_Sample *batch = manager->sessions[index].batchInProgress;
        if (batch == nullptr) {
            int32_t result = WRITERHISTORY_RESULT_ERROR;
            batch = WriterHistorySessionManager_getNewSample(
                manager, &result, index, &history->nextSn, WRITERHISTORY_KIND_BATCH, nullptr, nullptr,
                coherentSet ? &history->coherentSetStartSn : &unknown, &now, &timestamp, directedReaderGuid, &noFilter,
                QEL_TRUE, nullptr, nullptr, nullptr, nullptr);
            if (batch == nullptr || result != WRITERHISTORY_RESULT_OK) {
                if (result == WRITERHISTORY_RESULT_OUT_OF_RESOURCES) {
                    return result;
                }
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s, "session sample");
                return result != WRITERHISTORY_RESULT_OK ? result : WRITERHISTORY_RESULT_ERROR;
            }
            if (history->callbacks.initializeSample == nullptr ||
                history->callbacks.initializeSample(&history->callbacks, batch, nullptr, 1, endianness, nullptr,
                                                    nullptr, 0, &noIdentity, nullptr) != 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "initialize session sample");
                WriterHistorySessionManager_returnSample(manager, batch);
                out[i] = nullptr;
                return WRITERHISTORY_RESULT_ERROR;
            }
            batch->batchSampleCount = 0;
        }
        out[i] = batch;
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_getBatchSampleGroupEntry(WriterHistoryMemory *history, WriterHistoryMemoryEntry **out,
                                                           int32_t pendingSessionCount, int32_t sampleCount,
                                                           int32_t kind, const QELNtpTime *timestamp,
                                                           const QELNtpTime *writeTimes,
                                                           const HUVA_WriterHistory_SampleIdentity *identities)
{
    *out = nullptr;
    const HUVA_WriterHistory_Property *p = &history->property;
    if (p->maxSamples >= 0 && history->sampleCount + sampleCount > p->maxSamples) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_EXCEEDED_MAX_ENTRIES);
        return WRITERHISTORY_MEMORY_RESULT_FULL;
    }
    WriterHistoryMemoryEntry *entry = (WriterHistoryMemoryEntry *)REDAFastBufferPool_getBuffer(history->entryPool, -1);
    if (entry == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, "entry");
        return WRITERHISTORY_MEMORY_RESULT_POOL_EXHAUSTED;
    }
    memset(entry, 0, sizeof(*entry));
    entry->historyNode.userData = entry;
    entry->instanceNode.userData = entry;
    entry->waitingNode.userData = entry;
    entry->kind = kind;
    entry->pendingSessionCount = pendingSessionCount;
    entry->sampleCount = sampleCount;
    entry->timestamp = *timestamp;
    /* An entry is as old as its oldest sample: the lifespan walks stop at the first entry later than their limit. */
    if (writeTimes != nullptr && sampleCount > 0) {
        entry->timestamp = writeTimes[0];
    }
    if (identities != nullptr && Batch_sameGuid(&identities[0].guid, &history->writerGuid)) {
        entry->sn = identities[0].sn;
        history->nextSn = identities[0].sn;
    } else {
        entry->sn = history->nextSn;
    }
    REDASequenceNumber_plusplus(&history->nextSn);

    int32_t result = WRITERHISTORY_RESULT_OK;
    for (int32_t i = 0; i < sampleCount && result == WRITERHISTORY_RESULT_OK; ++i) {
        WriterHistoryVirtualSampleInfo *info =
            (WriterHistoryVirtualSampleInfo *)REDAFastBufferPool_getBuffer(history->virtualSampleInfoPool, -1);
        if (info == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s, "virtual sample info");
            result = WRITERHISTORY_MEMORY_RESULT_POOL_EXHAUSTED;
            break;
        }
        memset(info, 0, sizeof(*info));
        info->node.userData = info;
        info->timestamp = writeTimes != nullptr ? writeTimes[i] : entry->timestamp;
        if (i == 0) {
            info->sn = entry->sn;
        } else {
            if (identities != nullptr && Batch_sameGuid(&identities[i].guid, &history->writerGuid)) {
                history->nextSn = identities[i].sn;
            }
            info->sn = history->nextSn;
            REDASequenceNumber_plusplus(&history->nextSn);
        }
        if (identities != nullptr) {
            info->virtualWriterGuid = identities[i].guid;
            info->virtualSn = identities[i].sn;
        } else {
            info->virtualWriterGuid = history->writerGuid;
            info->virtualSn = info->sn;
        }
        info->relatedSampleSn.high = -1;
        info->relatedSampleSn.low = 0xFFFFFFFFu;
        info->entry = entry;
        info->appAcked = 1;
        info->durAcked = 1;
        /* The sample's place in its batch. */
        info->ackWord3 = i;
        REDAInlineList_addNodeToBackEA(&entry->virtualSamples, &info->node.node);
        if (history->virtualWriterList != nullptr &&
            WriterHistoryMemoryPlugin_initializeAckState(history, entry, info) != WRITERHISTORY_RESULT_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_INIT_s, "sample app ack status");
            result = WRITERHISTORY_RESULT_ERROR;
        }
    }
    if (result != WRITERHISTORY_RESULT_OK) {
        Batch_releaseEntry(history, entry);
        return result;
    }
    history->sampleCount += sampleCount;
    if (history->statistics != nullptr) {
        history->statistics->sampleCount = history->sampleCount;
        if (history->sampleCount > history->statistics->peakSampleCount) {
            history->statistics->peakSampleCount = history->sampleCount;
        }
    }
    *out = entry;
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_removeSamplesFromGroup(PRESWriterHistoryDriverBatchSampleGroup *group, int32_t count,
                                                         WriterHistoryMemory *history)
{
    if (count <= 0) {
        return WRITERHISTORY_RESULT_OK;
    }
    WriterHistorySessionManager *manager = history->sessionManager;
    const HUVA_WriterHistory_Callbacks *callbacks = &history->callbacks;
    for (int32_t t = 0; t < group->sessionCount; ++t) {
        const int32_t index = group->sessionIds[t];
        HUVA_WriterHistory_Sample *batch =
            (index >= 0 && index < manager->sessionCount) ? manager->sessions[index].batchInProgress : nullptr;
        if (batch == nullptr || batch->batchSampleInfoData == nullptr) {
            continue;
        }
        /* The group's samples are not counted in the batch yet: count them before taking them out. */
        batch->batchSampleCount += count;
        PRESWriterHistoryDriverGroupSampleInfo *cursor = &group->sampleInfo[t];
        REDABuffer list = {cursor->length, batch->batchSampleInfoData[0].pointer + cursor->position};
        if (callbacks->finalizeBatchSample == nullptr ||
            callbacks->finalizeBatchSample(callbacks, batch, &list, count, 0) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "finalize sample in batch");
            return WRITERHISTORY_RESULT_ERROR;
        }
        cursor->position = (int32_t)(list.pointer - batch->batchSampleInfoData[0].pointer);
        cursor->length = list.length;
    }
    group->sampleCount -= count;
    if (group->writeTimes != nullptr) {
        group->writeTimes += count;
    }
    if (group->identities != nullptr) {
        group->identities += count;
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_dropBatch(int32_t sessionIndex, WriterHistoryMemory *history, const QELNtpTime *now,
                                            HUVA_WriterHistory_Plugin *table, QELBool *dropped)
{
    *dropped = QEL_FALSE;
    int32_t freed = 0;
    if (WriterHistoryMemoryPlugin_pruneExpiredSamplesI(table, &freed, history, now, QEL_FALSE) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "prune expired samples");
        return WRITERHISTORY_RESULT_ERROR;
    }
    if (!Batch_sessionAtLimit(history, sessionIndex)) {
        *dropped = QEL_TRUE;
        return WRITERHISTORY_RESULT_OK;
    }
    if (WriterHistoryMemoryPlugin_pruneSampleKeepDurationExpiredSamplesI(table, &freed, nullptr, nullptr, history,
                                                                         history->sessionManager->sessionCount,
                                                                         history->sessionIds, now) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "prune sample keep duration expired samples");
        return WRITERHISTORY_RESULT_ERROR;
    }
    if (!Batch_sessionAtLimit(history, sessionIndex)) {
        *dropped = QEL_TRUE;
        return WRITERHISTORY_RESULT_OK;
    }
    const HUVA_WriterHistory_Property *p = &history->property;
    if (p->dropAcknowledgedWhenFull) {
        /* Without enough acknowledged batches the keep kind decides, as for a single sample: full, not failed. */
        const int32_t result = Batch_removeUntilBelow(table, history, sessionIndex, true, dropped);
        if (result != WRITERHISTORY_RESULT_OK || *dropped) {
            return result;
        }
    }
    const bool keepAll = p->historyKind == 1;
    if (keepAll || p->acknowledgeOnLoanReturn) {
        if (history->sampleCount != history->nonReclaimableSampleCount) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_LOANED_ENTRY);
            return WRITERHISTORY_MEMORY_RESULT_LOANED;
        }
        QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_HISTORY_FULL);
        return HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
    }
    if (p->replaceUnacknowledgedSamples) {
        int32_t result = Batch_removeUntilBelow(table, history, sessionIndex, false, dropped);
        if (result == WRITERHISTORY_RESULT_OK && !*dropped) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_LOANED_ENTRY);
            return WRITERHISTORY_MEMORY_RESULT_LOANED;
        }
        return result;
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_HISTORY_FULL);
    return HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
}

int32_t WriterHistoryMemoryPlugin_addBatchSampleGroup(HUVA_WriterHistory_Plugin *table,
                                                      PRESWriterHistoryDriverBatchSampleGroup *group,
                                                      HUVA_WriterHistory_Handle handle,
                                                      const QELNtpTime *groupTimestamp, const QELNtpTime *nowArgument)
{
    WriterHistoryMemory *history = (WriterHistoryMemory *)handle;
    WriterHistorySessionManager *manager = history->sessionManager;
    const HUVA_WriterHistory_Property *p = &history->property;
    history->savedNextSn = history->nextSn;
    const QELNtpTime now = WriterHistoryMemoryPlugin_now(history, nowArgument);
    const QELNtpTime timestamp = groupTimestamp != nullptr ? *groupTimestamp : now;
    int32_t n = group->sampleCount;
    int32_t result = WRITERHISTORY_RESULT_OK;
    WriterHistoryMemoryInstance *instance = nullptr;
    WriterHistoryMemoryEntry *entry = nullptr;
    bool newInstance = false;
    bool linked = false;
    int32_t droppedFromGroup = 0;
    int32_t expired = 0;
    bool counted = false; /* the group's samples already count as not reclaimable */
    REDABuffer cursors[32];
    REDABuffer *cursorArray = cursors;

    if (group->kind == WRITERHISTORY_KIND_END_COHERENT_SET) {
        return Batch_addEndCoherentSetGroup(table, group, history, &now);
    }
    /* 3. Room in the sessions */
    for (int32_t t = 0; t < group->sessionCount; ++t) {
        if (!Batch_sessionAtLimit(history, group->sessionIds[t])) {
            continue;
        }
        QELBool dropped = QEL_FALSE;
        int32_t drop = WriterHistoryMemoryPlugin_dropBatch(group->sessionIds[t], history, &now, table, &dropped);
        if (!dropped) {
            return Batch_noRoom(drop == WRITERHISTORY_RESULT_OK ? WRITERHISTORY_RESULT_ERROR : drop);
        }
    }
    /* 4. Instance (a keyless history's single instance is made on first use, as any other) */
    {
        HUVA_WriterHistory_InstanceHandle handleOfGroup;
        memset(&handleOfGroup, 0, sizeof(handleOfGroup));
        memcpy(handleOfGroup.keyHash, group->keyHash.value, sizeof(handleOfGroup.keyHash));
        handleOfGroup.length = group->keyHash.length;
        result = WriterHistoryMemoryPlugin_findInstanceEntry(&instance, history, &handleOfGroup);
        if (result != WRITERHISTORY_RESULT_OK && result != HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "find instance entry");
            return WRITERHISTORY_RESULT_ERROR;
        }
        if (instance == nullptr) {
            result = WriterHistoryMemoryPlugin_addInstance(table, &instance, history, &handleOfGroup, nullptr,
                                                           group->serializedKeys, &now);
            if (result == HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_OUT_OF_RESOURCES);
                return result;
            }
            if (result == HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_HISTORY_FULL);
                return result;
            }
            if (result != WRITERHISTORY_RESULT_OK) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "add instance");
                return WRITERHISTORY_RESULT_ERROR;
            }
            newInstance = true;
        }
    }
    result = WRITERHISTORY_RESULT_OK;
    /* 5. Keep last: older entries go or are cut, then the group's own front */
    if (p->historyKind == 0 && p->historyDepth > 0 && instance != nullptr &&
        p->historyDepth < instance->sampleCount + n) {
        REDAInlineList *list = p->keyless ? &history->entryList : &instance->entries;
        REDAInlineListNode *node = REDAInlineList_getFirst(list);
        while (node != nullptr && result == WRITERHISTORY_RESULT_OK && p->historyDepth < instance->sampleCount + n) {
            REDAInlineListNode *next = node->next;
            WriterHistoryMemoryEntry *old = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
            if (old->kind != WRITERHISTORY_KIND_END_COHERENT_SET) {
                if (instance->sampleCount + n - old->sampleCount < p->historyDepth) {
                    const int32_t cut = instance->sampleCount + n - p->historyDepth;
                    if (WriterHistoryMemoryPlugin_removeSampleFromEntry(history, old, cut, nullptr) != 0) {
                        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s,
                                "remove virtual sample from group entry");
                        result = WRITERHISTORY_RESULT_ERROR;
                    }
                    break;
                }
                QELBool removed = QEL_FALSE;
                if (history->removeEntryFnc(table, &removed, history, old, QEL_FALSE, QEL_TRUE) != 0) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample");
                    result = WRITERHISTORY_RESULT_ERROR;
                }
            }
            node = next;
        }
        if (result == WRITERHISTORY_RESULT_OK && p->historyDepth < n) {
            const int32_t cut = n - p->historyDepth;
            if (WriterHistoryMemoryPlugin_removeSamplesFromGroup(group, cut, history) != 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample from group");
                result = WRITERHISTORY_RESULT_ERROR;
            } else {
                droppedFromGroup += cut;
                n = p->historyDepth;
            }
        }
    }
    /* 6. The entry, making room once */
    if (result == WRITERHISTORY_RESULT_OK) {
        result = WriterHistoryMemoryPlugin_getBatchSampleGroupEntry(
            history, &entry, group->sessionCount, n, group->kind, &timestamp, group->writeTimes, group->identities);
        if (result == WRITERHISTORY_MEMORY_RESULT_FULL) {
            QELBool dropped = QEL_FALSE;
            const int32_t before = group->sampleCount;
            const int32_t drop = history->dropSamplesFnc(table, &dropped, group, history,
                                                         history->sampleCount + n - p->maxSamples, instance, &now);
            if (dropped) {
                droppedFromGroup += before - group->sampleCount;
                n = group->sampleCount;
                result = WriterHistoryMemoryPlugin_getBatchSampleGroupEntry(history, &entry, group->sessionCount, n,
                                                                            group->kind, &timestamp, group->writeTimes,
                                                                            group->identities);
                if (result == WRITERHISTORY_MEMORY_RESULT_FULL) {
                    QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_HISTORY_FULL);
                    result = HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
                } else if (result != WRITERHISTORY_RESULT_OK) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "get entry");
                    result = WRITERHISTORY_RESULT_ERROR;
                }
            } else if (drop == HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL) {
                result = drop;
            } else {
                result = Batch_noRoom(drop == WRITERHISTORY_RESULT_OK ? WRITERHISTORY_RESULT_ERROR : drop);
            }
        } else if (result != WRITERHISTORY_RESULT_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "get entry");
            result = WRITERHISTORY_RESULT_ERROR;
        }
    }
    /* 7. Linking */
    if (result == WRITERHISTORY_RESULT_OK) {
        result = WriterHistoryMemoryPlugin_linkEntry("WriterHistoryMemoryPlugin_addBatchSampleGroup", instance, history,
                                                     entry, table, &linked);
    }
    /*
     * 8. Samples dropped from the group keep their numbers. Numbers taken from
     * the writer's own identities already skipped them: advancing again would
     * leave a gap the writer never made.
     */
    if (result == WRITERHISTORY_RESULT_OK && group->identities != nullptr && droppedFromGroup > 0 &&
        !Batch_sameGuid(&group->identities[0].guid, &history->writerGuid)) {
        for (int32_t i = 0; i < droppedFromGroup; ++i) {
            REDASequenceNumber_plusplus(&history->nextSn);
        }
    }
    /* 9. A reclaimable marker at the head leaves */
    if (result == WRITERHISTORY_RESULT_OK) {
        result = WriterHistoryMemoryPlugin_removeReclaimableHeadMarker("WriterHistoryMemoryPlugin_addBatchSampleGroup",
                                                                       history, table);
    }
    /* 10. The entry in its sessions' open batches */
    if (result == WRITERHISTORY_RESULT_OK) {
        if (group->sessionCount > (int32_t)(sizeof(cursors) / sizeof(cursors[0]))) {
            QELOsapiHeap_allocateArray(&cursorArray, group->sessionCount, REDABuffer);
        }
        if (cursorArray == nullptr) {
            result = WRITERHISTORY_RESULT_OUT_OF_RESOURCES;
        } else {
            Batch_fillCursors(cursorArray, group);
            result = WriterHistoryMemoryPlugin_addBatchSampleGroupEntryToSessions(entry, history, group->sessionCount,
                                                                                  group->sessionIds, cursorArray);
            if (result != WRITERHISTORY_RESULT_OK) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ADD_s, "virtual sample to sessions");
            }
        }
        if (cursorArray != cursors && cursorArray != nullptr) {
            QELOsapiHeap_freeArray(cursorArray);
        }
    }
    /* 12. The instance's state by kind */
    if (result == WRITERHISTORY_RESULT_OK) {
        HUVA_WriterHistory_Sample *firstBatch =
            group->sessionCount > 0 ? manager->sessions[group->sessionIds[0]].batchInProgress : nullptr;
        static const MIGRtpsGuid zero = {};
        const bool directed = firstBatch != nullptr && !Batch_sameGuid(&firstBatch->directedReaderGuid, &zero);
        switch (group->kind) {
        case WRITERHISTORY_KIND_WRITE:
            instance->base.disposed = 0;
            instance->base.registered = 1;
            instance->writeTime = now;
            WriterHistoryMemoryPlugin_moveInstanceToList(history, instance, &history->aliveInstanceList);
            expired = WriterHistoryMemoryPlugin_getExpiredSampleCount(history, &now, entry);
            if (expired >= entry->sampleCount) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_LIFESPAN_EXPIRED);
                result = HUVA_WRITER_HISTORY_RETCODE_LIFESPAN_EXPIRED;
            } else {
                instance->lastUpdateTime = now;
            }
            break;
        case WRITERHISTORY_KIND_UNREGISTER:
            if (!directed) {
                instance->base.registered = 0;
                instance->unregisterTime = now;
                instance->unregisterSourceTimestamp = timestamp;
                WriterHistoryMemoryPlugin_moveInstanceToList(history, instance, &history->unregisteredInstanceList);
            }
            break;
        case WRITERHISTORY_KIND_DISPOSE:
            instance->base.disposed = 1;
            instance->disposeTime = now;
            instance->disposeSourceTimestamp = timestamp;
            instance->base.registered = 1;
            instance->lastUpdateTime = now;
            WriterHistoryMemoryPlugin_moveInstanceToList(history, instance, &history->disposedInstanceList);
            break;
        case WRITERHISTORY_KIND_DISPOSE_UNREGISTER:
            instance->base.disposed = 1;
            instance->disposeTime = now;
            instance->disposeSourceTimestamp = timestamp;
            instance->lastUpdateTime = now;
            if (directed) {
                instance->base.registered = 1;
                WriterHistoryMemoryPlugin_moveInstanceToList(history, instance, &history->disposedInstanceList);
            } else {
                instance->base.registered = 0;
                instance->unregisterTime = now;
                instance->unregisterSourceTimestamp = timestamp;
                WriterHistoryMemoryPlugin_moveInstanceToList(history, instance, &history->unregisteredInstanceList);
            }
            break;
        default:
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_PRECONDITION);
            break;
        }
        WriterHistoryMemoryPlugin_addNonReclaimableSamples(history, entry, instance, entry->sampleCount);
        counted = true;
        /*
         * The group's first samples waited in the open batch past their lifespan: they leave it now, or the batch
         * would carry them to its readers as if they were alive. Done once they count, as removal uncounts them.
         */
        if (result == WRITERHISTORY_RESULT_OK && expired > 0 &&
            WriterHistoryMemoryPlugin_removeSampleFromEntry(history, entry, expired, nullptr) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample from group entry");
            result = WRITERHISTORY_RESULT_ERROR;
        }
        if (result == WRITERHISTORY_RESULT_OK) {
            return WRITERHISTORY_RESULT_OK;
        }
    }
    /* Nothing of the failed group stays (what keep last took from its front is gone). */
    if (entry != nullptr) {
        if (linked) {
            if (result != HUVA_WRITER_HISTORY_RETCODE_LIFESPAN_EXPIRED && !counted) {
                WriterHistoryMemoryPlugin_addNonReclaimableSamples(history, entry, instance, entry->sampleCount);
            }
            QELBool removed = QEL_FALSE;
            history->removeEntryFnc(table, &removed, history, entry, QEL_TRUE, QEL_FALSE);
        } else {
            /* Back by the common path: the sample count and its statistics go down together. */
            WriterHistoryMemoryPlugin_returnEntry(history, entry);
        }
    }
    if (result == HUVA_WRITER_HISTORY_RETCODE_LIFESPAN_EXPIRED) {
        return WRITERHISTORY_RESULT_OK;
    }
    if (newInstance && instance != nullptr && instance->sampleCount == 0) {
        WriterHistoryMemoryPlugin_removeInstanceEntry(history, instance);
    }
    history->nextSn = history->savedNextSn;
    return result;
}

int32_t WriterHistoryMemoryPlugin_flushBatch(HUVA_WriterHistory_Plugin *table, int32_t *count,
                                             HUVA_WriterHistory_Sample **batchSamples, int32_t *outSessionIndexes,
                                             REDASequenceNumber *firstAvailableSns, REDASequenceNumber *secondSns,
                                             HUVA_WriterHistory_Handle handle, int32_t n, const int32_t *sessionIndexes)
{
    WriterHistoryMemory *history = (WriterHistoryMemory *)handle;
    WriterHistorySessionManager *manager = history->sessionManager;
    *count = 0;
    const QELNtpTime now = WriterHistoryMemoryPlugin_now(history, nullptr);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t index = sessionIndexes[i];
        if (index < 0 || index >= manager->sessionCount) {
            continue;
        }
        HUVA_WriterHistory_Sample *batch = manager->sessions[index].batchInProgress;
        if (batch == nullptr || batch->batchSampleCount <= 0 || !Batch_sessionAtLimit(history, index)) {
            continue;
        }
        QELBool dropped = QEL_FALSE;
        int32_t drop = WriterHistoryMemoryPlugin_dropBatch(index, history, &now, table, &dropped);
        if (!dropped) {
            return Batch_noRoom(drop == WRITERHISTORY_RESULT_OK ? WRITERHISTORY_RESULT_ERROR : drop);
        }
    }
    int32_t result = WRITERHISTORY_RESULT_OK;
    for (int32_t i = 0; i < n && result == WRITERHISTORY_RESULT_OK; ++i) {
        const int32_t index = sessionIndexes[i];
        if (index < 0 || index >= manager->sessionCount) {
            continue;
        }
        WriterHistorySession *session = &manager->sessions[index];
        HUVA_WriterHistory_Sample *batch = session->batchInProgress;
        if (batch == nullptr) {
            continue;
        }
        if (batch->batchSampleCount <= 0) {
            if (!WriterHistorySessionManager_returnSample(manager, batch)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "return session sample");
            }
            session->batchInProgress = nullptr;
            continue;
        }
        if (history->callbacks.closeBatch == nullptr ||
            history->callbacks.closeBatch(&history->callbacks, batch) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "close batch");
            result = WRITERHISTORY_RESULT_ERROR;
            break;
        }
        /*
         * The batch keeps the source timestamp it was opened with, its first sample's: that sample's information
         * carries no stamp of its own, and a reader gives it the batch's.
         */
        if (!session->positiveAcksDisabled) {
            batch->keepDeadline = now;
        } else if (WriterHistoryTime_isInfinite(&session->keepMark)) {
            session->keepMark = WriterHistoryTime_add(&now, &manager->property.minKeepDuration);
            batch->keepDeadline = session->keepMark;
        } else {
            batch->keepDeadline = WriterHistoryTime_add(&session->keepMark, &manager->keepStep);
            session->keepMark = WriterHistoryTime_add(&now, &manager->property.minKeepDuration);
            /*
             * The mark was set when the batch opened: a batch that stayed open, or waited for room, longer than
             * the keep duration would be past its deadline as it leaves, and the next flush would drop it before a
             * reader that lost it could ask for it again. Its keep starts when it leaves.
             */
            if (WriterHistoryTime_compare(&batch->keepDeadline, &session->keepMark) < 0) {
                batch->keepDeadline = session->keepMark;
            }
        }
        if (!WriterHistorySessionManager_addSessionSample(manager, batch)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ADD_s, "session sample");
            result = WRITERHISTORY_RESULT_ERROR;
            break;
        }
        ++batch->loanCount;
        batchSamples[*count] = batch;
        outSessionIndexes[*count] = index;
        if (firstAvailableSns != nullptr || secondSns != nullptr) {
            REDASequenceNumber first;
            REDASequenceNumber second;
            if (!WriterHistorySessionManager_getFirstAvailableSn(manager, &first, &second, index)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s, "first available session sn");
                ++*count;
                result = WRITERHISTORY_RESULT_ERROR;
                break;
            }
            if (firstAvailableSns != nullptr) {
                firstAvailableSns[*count] = first;
            }
            if (secondSns != nullptr) {
                secondSns[*count] = second;
            }
        }
        ++*count;
    }
    if (result != WRITERHISTORY_RESULT_OK) {
        for (int32_t i = 0; i < *count; ++i) {
            if (batchSamples[i] != nullptr && batchSamples[i]->loanCount > 0) {
                --batchSamples[i]->loanCount;
            }
            batchSamples[i] = nullptr;
        }
        *count = 0;
    }
    return result;
}
