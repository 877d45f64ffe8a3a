#include <string.h>

#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryMemoryI.h"
#include "writer_history/WriterHistoryMemoryOps.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

/* Adding samples: sequence numbers, instances, sessions, limits and the end-of-coherent-set marker. */

static bool WriterHistoryMemoryPlugin_isZeroGuid(const MIGRtpsGuid *guid)
{
    static const MIGRtpsGuid zero = {};
    return guid == nullptr || memcmp(guid, &zero, sizeof(zero)) == 0;
}

static bool WriterHistoryMemoryPlugin_sameGuid(const MIGRtpsGuid *a, const MIGRtpsGuid *b)
{
    return memcmp(a, b, sizeof(*a)) == 0;
}

int32_t WriterHistoryMemoryPlugin_getUsableSessionCount(const WriterHistoryMemory *history)
{
    return history->sessionManager->sessionCount - (history->topicQuerySessionIndex != -1 ? 1 : 0);
}

/* Gives back every session sample's entry hold and clears the outputs. */
static void WriterHistoryMemoryPlugin_releaseSampleLoans(int32_t *count, HUVA_WriterHistory_Sample **samples)
{
    for (int32_t i = 0; i < *count; ++i) {
        if (samples[i] != nullptr && samples[i]->loanCount > 0) {
            --samples[i]->loanCount;
        }
        samples[i] = nullptr;
    }
    *count = 0;
}

int32_t WriterHistoryMemoryPlugin_getEntry(WriterHistoryMemory *history, WriterHistoryMemoryEntry **out,
                                           int32_t *sampleCount, HUVA_WriterHistory_Sample **samples,
                                           int32_t sessionCount, const int32_t *sessionIndexes, int32_t kind,
                                           WriterHistoryMemoryInstance *instance,
                                           const WriterHistoryMemorySampleArguments *arguments, const QELNtpTime *now)
{
    *out = nullptr;
    *sampleCount = 0;
    const HUVA_WriterHistory_Property *p = &history->property;
    if (p->maxSamples >= 0 && history->sampleCount >= p->maxSamples) {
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
    entry->pendingSessionCount = sessionCount;
    entry->sampleCount = 1;
    entry->timestamp = *now;
    const HUVA_WriterHistory_OriginalWriterInfo *original = arguments->originalWriterInfo;
    if (original != nullptr && WriterHistoryMemoryPlugin_sameGuid(&original->guid, &history->writerGuid)) {
        entry->sn = original->sn;
        history->nextSn = original->sn;
    } else {
        entry->sn = history->nextSn;
    }
    REDASequenceNumber_plusplus(&history->nextSn);

    WriterHistoryVirtualSampleInfo *info =
        (WriterHistoryVirtualSampleInfo *)REDAFastBufferPool_getBuffer(history->virtualSampleInfoPool, -1);
    int32_t result = WRITERHISTORY_RESULT_OK;
    if (info == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s, "virtual sample info");
        result = WRITERHISTORY_MEMORY_RESULT_POOL_EXHAUSTED;
    } else {
        memset(info, 0, sizeof(*info));
        info->node.userData = info;
        info->timestamp = *now;
        info->sn = entry->sn;
        info->entry = entry;
        info->appAcked = 1;
        info->durAcked = 1;
        REDAInlineList_addNodeToBackEA(&entry->virtualSamples, &info->node.node);
        result = WriterHistoryMemoryPlugin_addEntryToSessions(history, sampleCount, samples, sessionCount,
                                                              sessionIndexes, entry, instance, arguments);
        if (result != WRITERHISTORY_RESULT_OK && result != WRITERHISTORY_RESULT_OUT_OF_RESOURCES) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ADD_s, "virtual sample to sessions");
            result = WRITERHISTORY_MEMORY_RESULT_POOL_EXHAUSTED;
        }
    }
    if (result == WRITERHISTORY_RESULT_OK) {
        if (original != nullptr) {
            info->virtualWriterGuid = original->guid;
            info->virtualSn = original->sn;
        } else {
            info->virtualWriterGuid = history->writerGuid;
            info->virtualSn = entry->sn;
        }
        if (arguments->relatedOriginalWriterInfo != nullptr) {
            info->relatedSampleGuid = arguments->relatedOriginalWriterInfo->guid;
            info->relatedSampleSn = arguments->relatedOriginalWriterInfo->sn;
        }
    }
    if (result == WRITERHISTORY_RESULT_OK && history->virtualWriterList != nullptr &&
        WriterHistoryMemoryPlugin_initializeAckState(history, entry, info) != WRITERHISTORY_RESULT_OK) {
        /* A sample that cannot be tracked is refused, never taken as acknowledged. */
        result = WRITERHISTORY_RESULT_OUT_OF_RESOURCES;
    }
    if (result != WRITERHISTORY_RESULT_OK) {
        WriterHistoryMemoryPlugin_releaseSampleLoans(sampleCount, samples);
        WriterHistoryMemoryPlugin_removeEntryFromSessions(history, entry);
        WriterHistoryMemoryEntry_removeAllSessionSampleInfos(history, entry);
        if (info != nullptr) {
            REDAInlineList_removeNodeEA(&info->node.node);
            REDAFastBufferPool_returnBuffer(history->virtualSampleInfoPool, info);
        }
        REDAFastBufferPool_returnBuffer(history->entryPool, entry);
        return result;
    }
    ++history->sampleCount;
    if (history->statistics != nullptr) {
        history->statistics->sampleCount = history->sampleCount;
        if (history->sampleCount > history->statistics->peakSampleCount) {
            history->statistics->peakSampleCount = history->sampleCount;
        }
    }
    *out = entry;
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_dropInstanceEntry(HUVA_WriterHistory_Plugin *table, WriterHistoryMemory *history,
                                                    int32_t needed, WriterHistoryMemoryInstance *instance)
{
    int32_t freed = 0;
    REDAInlineListNode *node = REDAInlineList_getFirst(&instance->entries);
    while (node != nullptr && freed < needed) {
        REDAInlineListNode *next = node->next;
        WriterHistoryMemoryEntry *entry = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
        if (WriterHistoryMemoryEntry_isReclaimable(entry) && entry->sampleCount <= instance->sampleCount) {
            const int32_t count = entry->sampleCount;
            QELBool removed = QEL_FALSE;
            if (history->removeEntryFnc(table, &removed, history, entry, QEL_FALSE, QEL_TRUE) != 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample");
                return WRITERHISTORY_RESULT_ERROR;
            }
            if (removed) {
                freed += count;
            }
        }
        node = next;
    }
    if (freed >= needed) {
        return WRITERHISTORY_RESULT_OK;
    }
    if (history->sampleCount == history->nonReclaimableSampleCount) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_HISTORY_FULL);
        return HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_LOANED_ENTRY);
    return WRITERHISTORY_MEMORY_RESULT_LOANED;
}

static int32_t WriterHistoryMemoryPlugin_addEntryToInstance(HUVA_WriterHistory_Plugin *table,
                                                            WriterHistoryMemory *history,
                                                            WriterHistoryMemoryEntry *entry)
{
    (void)table;
    WriterHistoryMemoryInstance *instance = entry->instance;
    const int32_t limit = history->property.maxSamplesPerInstance;
    if (limit >= 0 && limit < instance->sampleCount + entry->sampleCount) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_EXCEEDED_MAX_ENTRIES);
        return WRITERHISTORY_MEMORY_RESULT_FULL;
    }
    REDAInlineList_addNodeToBackEA(&instance->entries, &entry->instanceNode.node);
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_addSampleToWH(WriterHistoryMemoryInstance *instance, WriterHistoryMemory *history,
                                                WriterHistoryMemoryEntry *entry, HUVA_WriterHistory_Plugin *table)
{
    const HUVA_WriterHistory_Property *p = &history->property;
    entry->instance = instance;
    if (p->keepVirtualWriterInfoList &&
        WriterHistoryMemoryPlugin_recordVirtualWriterInfos(history, entry) != WRITERHISTORY_RESULT_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "update virtual writer info list");
        return WRITERHISTORY_RESULT_ERROR;
    }
    if (instance != nullptr && !p->keyless) {
        int32_t result = WriterHistoryMemoryPlugin_addEntryToInstance(table, history, entry);
        if (result == WRITERHISTORY_MEMORY_RESULT_FULL && p->historyKind == 1 && p->dropAcknowledgedWhenFull) {
            const int32_t needed = instance->sampleCount + entry->sampleCount - p->maxSamplesPerInstance;
            const int32_t dropped = WriterHistoryMemoryPlugin_dropInstanceEntry(table, history, needed, instance);
            if (dropped == WRITERHISTORY_RESULT_OK) {
                result = WriterHistoryMemoryPlugin_addEntryToInstance(table, history, entry);
            } else if (dropped != HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL &&
                       dropped != WRITERHISTORY_MEMORY_RESULT_LOANED) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "add keyed entry");
                return WRITERHISTORY_RESULT_ERROR;
            }
        }
        if (result != WRITERHISTORY_RESULT_OK) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_FAILURE_s, "add keyed entry");
            return WRITERHISTORY_MEMORY_RESULT_FULL;
        }
    }
    if (REDAInlineList_getFirst(&history->entryList) == nullptr) {
        history->entryTimestampsUnordered = QEL_FALSE;
        history->latestEntryTimestamp = entry->timestamp;
    } else if (WriterHistoryTime_compare(&entry->timestamp, &history->latestEntryTimestamp) < 0) {
        history->entryTimestampsUnordered = QEL_TRUE;
    } else {
        history->latestEntryTimestamp = entry->timestamp;
    }
    REDAInlineList_addNodeToBackEA(&history->entryList, &entry->historyNode.node);
    if (instance != nullptr) {
        instance->sampleCount += entry->sampleCount;
        if (p->replaceEmptyInstances) {
            REDAInlineList_removeNodeEA(&instance->emptyNode.node);
        }
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_linkEntry(const char *method, WriterHistoryMemoryInstance *instance,
                                            WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                            HUVA_WriterHistory_Plugin *table, bool *linked)
{
    const int32_t result = WriterHistoryMemoryPlugin_addSampleToWH(instance, history, entry, table);
    if (result == WRITERHISTORY_MEMORY_RESULT_FULL) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_HISTORY_FULL);
        return HUVA_WRITER_HISTORY_RETCODE_INSTANCE_HISTORY_FULL;
    }
    if (result != WRITERHISTORY_RESULT_OK) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_FAILURE_s, "add sample");
        return WRITERHISTORY_RESULT_ERROR;
    }
    *linked = true;
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_removeReclaimableHeadMarker(const char *method, WriterHistoryMemory *history,
                                                              HUVA_WriterHistory_Plugin *table)
{
    WriterHistoryMemoryEntry *oldest =
        WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(REDAInlineList_getFirst(&history->entryList));
    if (oldest != nullptr && oldest->kind == WRITERHISTORY_KIND_END_COHERENT_SET && !oldest->removed &&
        WriterHistoryMemoryEntry_isReclaimable(oldest)) {
        QELBool removed = QEL_FALSE;
        if (history->removeEntryFnc(table, &removed, history, oldest, QEL_TRUE, QEL_TRUE) != 0) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample");
            return WRITERHISTORY_RESULT_ERROR;
        }
    }
    return WRITERHISTORY_RESULT_OK;
}

static void WriterHistoryMemoryPlugin_fillSns(WriterHistoryMemory *history, REDASequenceNumber *firstSns,
                                              REDASequenceNumber *secondSns, int32_t count,
                                              HUVA_WriterHistory_Sample **samples)
{
    if ((firstSns != nullptr || secondSns != nullptr) && count > 0) {
        WriterHistoryMemoryPlugin_getSessionsFirstAvailableSn(firstSns, secondSns, history, count, samples);
    }
}

int32_t WriterHistoryMemoryPlugin_addEndCoherentChangeSample(
    HUVA_WriterHistory_Plugin *table, int32_t *count, HUVA_WriterHistory_Sample **samples, REDASequenceNumber *firstSns,
    REDASequenceNumber *secondSns, WriterHistoryMemory *history, const WriterHistoryMemorySampleArguments *arguments,
    const QELNtpTime *now, const WriterHistoryMemoryBatchTargets *batch)
{
    if (count != nullptr) {
        *count = 0;
    }
    if (REDASequenceNumber_compare(&history->coherentSetStartSn, &history->nextSn) == 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_EMPTY_COHERENT_SET);
        return HUVA_WRITER_HISTORY_RETCODE_EMPTY_COHERENT_SET;
    }
    history->inCoherentSet = 0;
    WriterHistoryMemoryEntry *entry = &history->endCoherentSetEntry;
    if (!entry->removed) {
        QELBool removed = QEL_FALSE;
        if (history->removeEntryFnc(table, &removed, history, entry, QEL_TRUE, QEL_TRUE) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample");
            history->inCoherentSet = 1;
            return WRITERHISTORY_RESULT_ERROR;
        }
    }
    /* In a batch the marker goes to the group's sessions, whose open batches already hold its bytes. */
    const int32_t usable =
        batch != nullptr ? batch->sessionCount : WriterHistoryMemoryPlugin_getUsableSessionCount(history);
    REDAInlineList_removeNodeEA(&entry->historyNode.node);
    entry->kind = WRITERHISTORY_KIND_END_COHERENT_SET;
    entry->sn = history->nextSn;
    entry->sampleCount = 1;
    entry->removed = 0;
    entry->pendingSessionCount = usable;
    entry->timestamp = *now;
    entry->appAckPending = 0;
    entry->durAckPending = 0;
    entry->instance = nullptr;
    WriterHistoryVirtualSampleInfo *info = &history->endCoherentSetVirtualSample;
    REDAInlineList_removeNodeEA(&info->node.node);
    memset(info, 0, sizeof(*info));
    info->node.userData = info;
    info->timestamp = *now;
    info->sn = history->nextSn;
    info->virtualSn = history->nextSn;
    info->virtualWriterGuid = history->writerGuid;
    info->entry = entry;
    info->appAcked = 1;
    info->durAcked = 1;
    REDAInlineList_addNodeToBackEA(&entry->virtualSamples, &info->node.node);
    REDASequenceNumber_plusplus(&history->nextSn);

    int32_t result = batch != nullptr
                         ? WriterHistoryMemoryPlugin_addBatchSampleGroupEntryToSessions(
                               entry, history, batch->sessionCount, batch->sessionIndexes, batch->cursors)
                         : WriterHistoryMemoryPlugin_addEntryToSessions(history, count, samples, usable,
                                                                        history->sessionIds, entry, nullptr, arguments);
    /* A marker that cannot be stored whole leaves nothing of it: the set stays open for the caller to end again. */
    const auto undo = [&]() {
        if (batch == nullptr) {
            WriterHistoryMemoryPlugin_releaseSampleLoans(count, samples);
        }
        WriterHistoryMemoryPlugin_removeEntryFromSessions(history, entry);
        REDAInlineList_removeNodeEA(&info->node.node);
        entry->removed = 1;
        history->inCoherentSet = 1;
    };
    if (result != WRITERHISTORY_RESULT_OK) {
        undo();
        if (result == WRITERHISTORY_RESULT_OUT_OF_RESOURCES) {
            return result;
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ADD_s, "virtual sample to sessions");
        return WRITERHISTORY_RESULT_ERROR;
    }
    if (WriterHistoryMemoryPlugin_addSampleToWH(nullptr, history, entry, table) != WRITERHISTORY_RESULT_OK) {
        /* The sessions recorded before the failure are taken out of the virtual writers' summaries again. */
        if (history->property.keepVirtualWriterInfoList) {
            WriterHistoryMemoryPlugin_updateVirtualWriterInfoListOnRemoveSample(info, history);
        }
        undo();
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ADD_s, "virtual sample");
        return WRITERHISTORY_RESULT_ERROR;
    }
    if (batch == nullptr) {
        WriterHistoryMemoryPlugin_fillSns(history, firstSns, secondSns, *count, samples);
    }
    return WRITERHISTORY_RESULT_OK;
}

/* The sessions a sample goes to; 0, or the result to return. */
static int32_t WriterHistoryMemoryPlugin_chooseSessions(WriterHistoryMemory *history,
                                                        WriterHistoryMemoryInstance *instance, bool newInstance,
                                                        int32_t kind, const void *userSample,
                                                        const HUVA_WriterHistory_RelatedIdentity *relatedIdentity,
                                                        int32_t *chosen, int32_t *chosenCount)
{
    *chosenCount = 0;
    const int32_t capacity = history->sessionManager->sessionCount;
    if (relatedIdentity != nullptr && !WriterHistoryMemoryPlugin_isZeroGuid(&relatedIdentity->topicQueryGuid)) {
        if (history->topicQuerySessionIndex == -1) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "topic queries not enabled");
            return 1;
        }
        chosen[(*chosenCount)++] = history->topicQuerySessionIndex;
        return WRITERHISTORY_RESULT_OK;
    }
    const HUVA_WriterHistory_Callbacks *callbacks = &history->callbacks;
    if (callbacks->evaluateSample == nullptr) {
        chosen[(*chosenCount)++] = 0;
        return WRITERHISTORY_RESULT_OK;
    }
    const int32_t usable = WriterHistoryMemoryPlugin_getUsableSessionCount(history);
    auto take = [&](int32_t session) -> bool {
        if (*chosenCount >= capacity) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_OUT_OF_RESOURCES);
            return false;
        }
        chosen[(*chosenCount)++] = session;
        return true;
    };
    if (newInstance) {
        instance->base.sessionIdCount = 0;
        for (int32_t j = 0; j < usable; ++j) {
            const bool nonCacheable = history->nonCacheableSessionIdsMap[j] != 0;
            if (kind != WRITERHISTORY_KIND_WRITE && nonCacheable) {
                if (!take(j)) {
                    return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
                }
                continue;
            }
            int32_t accepted = 0;
            if (callbacks->evaluateSample(callbacks, &accepted, j, userSample, &instance->base) != 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "evaluate_sample");
                return WRITERHISTORY_RESULT_ERROR;
            }
            if (accepted) {
                if (!take(j)) {
                    return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
                }
                if (!nonCacheable && instance->base.sessionIdCount < capacity) {
                    instance->base.sessionIds[instance->base.sessionIdCount++] = j;
                }
            }
        }
        return WRITERHISTORY_RESULT_OK;
    }
    for (int32_t i = 0; i < instance->base.sessionIdCount; ++i) {
        if (!take(instance->base.sessionIds[i])) {
            return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
        }
    }
    for (int32_t j = 0; j < usable; ++j) {
        if (!history->nonCacheableSessionIdsMap[j]) {
            continue;
        }
        int32_t accepted = 0;
        const void *input = kind == WRITERHISTORY_KIND_WRITE ? userSample : nullptr;
        if (callbacks->evaluateSample(callbacks, &accepted, j, input, &instance->base) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "evaluate_sample");
            return WRITERHISTORY_RESULT_ERROR;
        }
        if (accepted && !take(j)) {
            return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
        }
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_addSample(
    HUVA_WriterHistory_Plugin *table, int32_t *sessionSampleCount, HUVA_WriterHistory_Sample **sessionSamples,
    int32_t *sessionIndexes, REDASequenceNumber *firstAvailableSns, REDASequenceNumber *secondSns,
    HUVA_WriterHistory_Handle handle, int32_t kind, const HUVA_WriterHistory_InstanceHandle *instanceHandle,
    const QELNtpTime *sourceTimestamp, int32_t endianness, const void *userSample, void *handedOn1,
    const PRESFilterStatus *filterStatus, const MIGRtpsGuid *guid,
    const HUVA_WriterHistory_OriginalWriterInfo *originalWriterInfo,
    const HUVA_WriterHistory_OriginalWriterInfo *relatedSampleIdentity, const QELNtpTime *nowArgument, void *handedOn2,
    int32_t createInstance, void *handedOn3, const HUVA_WriterHistory_RelatedIdentity *relatedIdentity)
{
    (void)handedOn2;
    (void)handedOn3;
    WriterHistoryMemory *history = (WriterHistoryMemory *)handle;
    *sessionSampleCount = 0;
    /* A kind outside 0-4 stores nothing: refused before anything changes. */
    if (kind < WRITERHISTORY_KIND_WRITE || kind > WRITERHISTORY_KIND_END_COHERENT_SET) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_PRECONDITION);
        return 1;
    }
    history->savedNextSn = history->nextSn;
    const QELNtpTime now = WriterHistoryMemoryPlugin_now(history, nowArgument);
    QELNtpTime timestamp = sourceTimestamp != nullptr ? *sourceTimestamp : history->lastSourceTimestamp;
    WriterHistoryMemoryInstance *instance = nullptr;
    int32_t result = WRITERHISTORY_RESULT_OK;
    if (kind != WRITERHISTORY_KIND_END_COHERENT_SET || history->property.orderBySourceTimestamp) {
        result = WriterHistoryMemoryPlugin_findInstanceEntry(&instance, history, instanceHandle);
        if (result != WRITERHISTORY_RESULT_OK && result != HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "find instance entry");
            return WRITERHISTORY_RESULT_ERROR;
        }
    }
    result = WriterHistoryMemoryPlugin_checkOrder(history, instance, &timestamp);
    if (result != WRITERHISTORY_RESULT_OK) {
        return result;
    }

    WriterHistoryMemorySampleArguments arguments;
    memset(&arguments, 0, sizeof(arguments));
    arguments.endianness = endianness;
    arguments.cookie = (const REDABuffer *)handedOn1;
    arguments.timestamp = now;
    arguments.sourceTimestamp = timestamp;
    arguments.originalWriterInfo = originalWriterInfo;
    arguments.relatedOriginalWriterInfo = relatedSampleIdentity;
    arguments.filterStatus = filterStatus;
    arguments.relatedIdentity = relatedIdentity;
    arguments.userData = userSample;

    if (kind == WRITERHISTORY_KIND_END_COHERENT_SET) {
        result = WriterHistoryMemoryPlugin_addEndCoherentChangeSample(table, sessionSampleCount, sessionSamples,
                                                                      firstAvailableSns, secondSns, history, &arguments,
                                                                      &now, nullptr);
        if (result != WRITERHISTORY_RESULT_OK) {
            history->nextSn = history->savedNextSn;
            return result;
        }
        for (int32_t i = 0; i < *sessionSampleCount; ++i) {
            sessionIndexes[i] = sessionSamples[i]->sessionIndex;
        }
        return WRITERHISTORY_RESULT_OK;
    }

    bool newInstance = false;
    if (instance == nullptr) {
        if (!createInstance) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_INSTANCE_NOT_FOUND);
            return HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND;
        }
        if (userSample == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_PRECONDITION);
            return 1;
        }
        result =
            WriterHistoryMemoryPlugin_addInstance(table, &instance, history, instanceHandle, userSample, nullptr, &now);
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

    WriterHistoryMemoryEntry *entry = nullptr;
    bool linked = false;
    int32_t chosenCount = 0;
    result = WriterHistoryMemoryPlugin_chooseSessions(history, instance, newInstance, kind, userSample, relatedIdentity,
                                                      sessionIndexes, &chosenCount);
    if (result == WRITERHISTORY_RESULT_OK && chosenCount == 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_SAMPLE_DISCARDED);
        result = HUVA_WRITER_HISTORY_RETCODE_NO_MATCHING_SESSIONS;
    }
    const HUVA_WriterHistory_Property *p = &history->property;
    if (result == WRITERHISTORY_RESULT_OK && p->historyKind == 0 && instance->sampleCount >= p->historyDepth &&
        p->historyDepth > 0) {
        WriterHistoryMemoryEntry *oldest = nullptr;
        const REDAInlineList *list = p->keyless ? &history->entryList : &instance->entries;
        for (const REDAInlineListNode *node = REDAInlineList_getFirst(list); node != nullptr; node = node->next) {
            WriterHistoryMemoryEntry *candidate = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
            if (candidate->kind != WRITERHISTORY_KIND_END_COHERENT_SET) {
                oldest = candidate;
                break;
            }
        }
        QELBool removed = QEL_FALSE;
        if (oldest != nullptr && history->removeEntryFnc(table, &removed, history, oldest, QEL_FALSE, QEL_TRUE) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample");
            result = WRITERHISTORY_RESULT_ERROR;
        }
    }
    if (result == WRITERHISTORY_RESULT_OK) {
        result = WriterHistoryMemoryPlugin_getEntry(history, &entry, sessionSampleCount, sessionSamples, chosenCount,
                                                    sessionIndexes, kind, instance, &arguments, &now);
        if (result == WRITERHISTORY_MEMORY_RESULT_FULL) {
            QELBool dropped = QEL_FALSE;
            const int32_t drop = history->dropSamplesFnc(table, &dropped, nullptr, history, 1, instance, &now);
            if (dropped) {
                result =
                    WriterHistoryMemoryPlugin_getEntry(history, &entry, sessionSampleCount, sessionSamples, chosenCount,
                                                       sessionIndexes, kind, instance, &arguments, &now);
                if (result == WRITERHISTORY_MEMORY_RESULT_FULL) {
                    QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_HISTORY_FULL);
                    result = HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
                } else if (result != WRITERHISTORY_RESULT_OK && result != WRITERHISTORY_RESULT_OUT_OF_RESOURCES) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "get entry");
                    result = WRITERHISTORY_RESULT_ERROR;
                }
            } else if (drop == WRITERHISTORY_MEMORY_RESULT_LOANED) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_RESOURCE_CONTENTION);
                result = HUVA_WRITER_HISTORY_RETCODE_RESOURCE_CONTENTION;
            } else if (drop == 1 || drop == WRITERHISTORY_RESULT_ERROR || drop == WRITERHISTORY_RESULT_OK) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "drop entry");
                result = WRITERHISTORY_RESULT_ERROR;
            } else {
                result = drop;
            }
        } else if (result != WRITERHISTORY_RESULT_OK && result != WRITERHISTORY_RESULT_OUT_OF_RESOURCES) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "get entry");
            result = WRITERHISTORY_RESULT_ERROR;
        }
    }
    if (result == WRITERHISTORY_RESULT_OK) {
        result = WriterHistoryMemoryPlugin_linkEntry("WriterHistoryMemoryPlugin_addSample", instance, history, entry,
                                                     table, &linked);
    }
    if (result == WRITERHISTORY_RESULT_OK) {
        result = WriterHistoryMemoryPlugin_removeReclaimableHeadMarker("WriterHistoryMemoryPlugin_addSample", history,
                                                                       table);
    }
    if (result == WRITERHISTORY_RESULT_OK) {
        WriterHistoryMemoryPlugin_fillSns(history, firstAvailableSns, secondSns, *sessionSampleCount, sessionSamples);
        WriterHistoryMemoryPlugin_storeLastSourceTimestamp(history, instance, &timestamp);
        const bool keepRegistered = !WriterHistoryMemoryPlugin_isZeroGuid(guid);
        switch (kind) {
        case WRITERHISTORY_KIND_WRITE:
            instance->base.disposed = 0;
            instance->base.registered = 1;
            instance->writeTime = now;
            instance->lastUpdateTime = now;
            WriterHistoryMemoryPlugin_moveInstanceToList(history, instance, &history->aliveInstanceList);
            if (WriterHistoryMemoryPlugin_getExpiredSampleCount(history, &now, entry) > 0) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_LIFESPAN_EXPIRED);
                result = HUVA_WRITER_HISTORY_RETCODE_LIFESPAN_EXPIRED;
            }
            break;
        case WRITERHISTORY_KIND_UNREGISTER:
            if (!keepRegistered) {
                instance->base.registered = 0;
                instance->unregisterTime = now;
                instance->unregisterSourceTimestamp = timestamp;
                WriterHistoryMemoryPlugin_moveInstanceToList(history, instance, &history->unregisteredInstanceList);
            }
            break;
        default: /* dispose, or dispose and unregister */
            instance->base.disposed = 1;
            instance->disposeTime = now;
            instance->disposeSourceTimestamp = timestamp;
            instance->base.registered = 1;
            instance->lastUpdateTime = now;
            if (kind == WRITERHISTORY_KIND_DISPOSE_UNREGISTER && !keepRegistered) {
                instance->base.registered = 0;
                instance->unregisterTime = now;
                instance->unregisterSourceTimestamp = timestamp;
                WriterHistoryMemoryPlugin_moveInstanceToList(history, instance, &history->unregisteredInstanceList);
            } else {
                WriterHistoryMemoryPlugin_moveInstanceToList(history, instance, &history->disposedInstanceList);
            }
            break;
        }
        WriterHistoryMemoryPlugin_addNonReclaimableSamples(history, entry, instance, entry->sampleCount);
        if (result == WRITERHISTORY_RESULT_OK) {
            return WRITERHISTORY_RESULT_OK;
        }
    }

    /* Rollback: nothing of the failed add remains. */
    WriterHistoryMemoryPlugin_releaseSampleLoans(sessionSampleCount, sessionSamples);
    const HUVA_WriterHistory_InstanceHandle handleCopy = instance->base.handle;
    if (entry != nullptr) {
        if (linked) {
            if (result != HUVA_WRITER_HISTORY_RETCODE_LIFESPAN_EXPIRED) {
                WriterHistoryMemoryPlugin_addNonReclaimableSamples(history, entry, instance, entry->sampleCount);
            }
            QELBool removed = QEL_FALSE;
            history->removeEntryFnc(table, &removed, history, entry, QEL_TRUE, QEL_FALSE);
        } else {
            WriterHistoryMemoryPlugin_returnEntry(history, entry);
        }
    }
    if (newInstance) {
        /* Looked up again: removing the entry may have taken the instance with it. */
        WriterHistoryMemoryInstance *still = nullptr;
        if (WriterHistoryMemoryPlugin_findInstanceEntry(&still, history, &handleCopy) == 0 && still != nullptr &&
            still->sampleCount == 0) {
            WriterHistoryMemoryPlugin_removeInstanceEntry(history, still);
        }
    }
    history->nextSn = history->savedNextSn;
    return result;
}
