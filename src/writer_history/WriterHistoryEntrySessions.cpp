#include <string.h>

#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryMemoryI.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

/*
 * The two-way link between an entry and its session samples: the entry keeps
 * one session sample info per session sample, the session sample keeps the
 * entries that refer to it in its virtualSamples.
 */

void WriterHistoryMemoryEntry_initializeSessionSampleInfoList(WriterHistoryMemoryEntry *entry)
{
    REDAInlineList_init(&entry->sessionSampleInfos);
}

WriterHistoryMemorySessionSampleInfo *WriterHistoryMemoryEntry_addSessionSampleInfo(WriterHistoryMemory *history,
                                                                                    WriterHistoryMemoryEntry *entry,
                                                                                    HUVA_WriterHistory_Sample *sample)
{
    WriterHistoryMemorySessionSampleInfo *info = nullptr;
    if (entry == &history->endCoherentSetEntry) {
        /* The marker's infos are reused: an emptied one is taken first. */
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sessionSampleInfos); node != nullptr;
             node = node->next) {
            WriterHistoryMemorySessionSampleInfo *candidate =
                WriterHistoryMemoryListNode_record<WriterHistoryMemorySessionSampleInfo>(node);
            if (candidate->sample == nullptr) {
                info = candidate;
                break;
            }
        }
    }
    if (info == nullptr) {
        info = (WriterHistoryMemorySessionSampleInfo *)REDAFastBufferPool_getBuffer(history->sessionSampleInfoPool, -1);
        if (info == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s, "SessionSampleInfo buffer");
            return nullptr;
        }
        memset(info, 0, sizeof(*info));
        info->node.userData = info;
        REDAInlineList_addNodeToBackEA(&entry->sessionSampleInfos, &info->node.node);
        ++entry->sessionSampleInfoCount;
    }
    info->sample = sample;
    info->entryIndex = sample->entryCount;
    info->cursorLength = 0;
    info->cursorPosition = 0;
    return info;
}

WriterHistoryMemorySessionSampleInfo *WriterHistoryMemoryEntry_findSessionSampleInfo(WriterHistoryMemoryEntry *entry,
                                                                                     int32_t sessionIndex)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sessionSampleInfos); node != nullptr;
         node = node->next) {
        WriterHistoryMemorySessionSampleInfo *info =
            WriterHistoryMemoryListNode_record<WriterHistoryMemorySessionSampleInfo>(node);
        if (info->sample != nullptr && info->sample->sessionIndex == sessionIndex) {
            return info;
        }
    }
    return nullptr;
}

void WriterHistoryMemoryEntry_removeAllSessionSampleInfos(WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry)
{
    REDAInlineListNode *node = nullptr;
    while ((node = REDAInlineList_getFirst(&entry->sessionSampleInfos)) != nullptr) {
        WriterHistoryMemorySessionSampleInfo *info =
            WriterHistoryMemoryListNode_record<WriterHistoryMemorySessionSampleInfo>(node);
        REDAInlineList_removeNodeEA(node);
        REDAFastBufferPool_returnBuffer(history->sessionSampleInfoPool, info);
    }
}

int32_t WriterHistoryMemoryPlugin_addEntryToSession(HUVA_WriterHistory_Sample **out, int32_t sessionIndex,
                                                    WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                                    WriterHistoryMemoryInstance *instance,
                                                    const WriterHistoryMemorySampleArguments *arguments)
{
    *out = nullptr;
    const bool sharePayload = arguments->allocate || entry->kind == WRITERHISTORY_KIND_DISPOSE ||
                              entry->kind == WRITERHISTORY_KIND_DISPOSE_UNREGISTER;
    /* The session manager reads one length per encapsulation: a writer with more than fit inline gets an array. */
    int32_t inlineKeyLengths[16];
    int32_t *heapKeyLengths = nullptr;
    int32_t *keyLengths = nullptr;
    if (instance != nullptr && instance->base.keyData != nullptr) {
        const int32_t count = history->property.encapsulationCount;
        keyLengths = inlineKeyLengths;
        if (count > (int32_t)(sizeof(inlineKeyLengths) / sizeof(inlineKeyLengths[0]))) {
            if (QELOsapiHeap_allocateArray(&heapKeyLengths, count, int32_t) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_NO_HEAP_ARRAY_dd, (int)count, (int)sizeof(int32_t));
                return WRITERHISTORY_RESULT_OUT_OF_RESOURCES;
            }
            keyLengths = heapKeyLengths;
        }
        for (int32_t i = 0; i < count; ++i) {
            keyLengths[i] = instance->base.keyData[i].length;
        }
    }
    int32_t result = WRITERHISTORY_RESULT_ERROR;
    HUVA_WriterHistory_Sample *sample = WriterHistorySessionManager_getNewSample(
        history->sessionManager, &result, sessionIndex, &entry->sn, entry->kind,
        instance != nullptr ? &instance->base.handle : nullptr, keyLengths, &arguments->coherentSetSn,
        &arguments->timestamp, &arguments->sourceTimestamp, arguments->directedReaderGuid, arguments->filterStatus,
        arguments->allocate, sharePayload ? arguments->sharedPayload : nullptr,
        sharePayload ? arguments->sharedRefCount : nullptr, (void *)arguments->userData,
        arguments->cookieByReference ? nullptr : arguments->cookie);
    if (heapKeyLengths != nullptr) {
        QELOsapiHeap_freeArray(heapKeyLengths);
    }
    if (sample == nullptr) {
        if (result != WRITERHISTORY_RESULT_OUT_OF_RESOURCES) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s, "session sample");
        }
        return result;
    }
    sample->instance = instance != nullptr ? &instance->base : nullptr;
    const HUVA_WriterHistory_Callbacks *callbacks = &history->callbacks;
    if (callbacks->initializeSample != nullptr &&
        callbacks->initializeSample(callbacks, sample, sample->instance, 1, arguments->endianness,
                                    arguments->originalWriterInfo, arguments->relatedOriginalWriterInfo,
                                    arguments->extraStatusBits, arguments->relatedIdentity, arguments->userData) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "initialize sample");
        WriterHistorySessionManager_returnSample(history->sessionManager, sample);
        return WRITERHISTORY_RESULT_ERROR;
    }
    sample->priority = arguments->priority;
    if (arguments->cookie != nullptr) {
        if (arguments->cookieByReference) {
            sample->cookie = *arguments->cookie;
        } else if (arguments->cookie->length > 0 && sample->cookie.pointer != nullptr &&
                   arguments->cookie->pointer != nullptr) {
            memcpy(sample->cookie.pointer, arguments->cookie->pointer, (size_t)arguments->cookie->length);
        }
    }
    if (!WriterHistorySessionManager_addSessionSample(history->sessionManager, sample)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ADD_s, "session sample");
        if (arguments->cookieByReference) {
            /* The cookie belongs to the first session's sample. */
            sample->cookie.pointer = nullptr;
            sample->cookie.length = 0;
        }
        WriterHistorySessionManager_returnSample(history->sessionManager, sample);
        return WRITERHISTORY_RESULT_ERROR;
    }
    if (WriterHistoryMemoryEntry_addSessionSampleInfo(history, entry, sample) == nullptr) {
        /* Without its link the sample could never be released: it leaves the session again. */
        WriterHistorySessionManager_removeSessionSample(history->sessionManager, sample);
        if (arguments->cookieByReference) {
            sample->cookie.pointer = nullptr;
            sample->cookie.length = 0;
        }
        WriterHistorySessionManager_returnSample(history->sessionManager, sample);
        return WRITERHISTORY_RESULT_OUT_OF_RESOURCES;
    }
    sample->virtualSamples[sample->entryCount] = entry;
    ++sample->entryCount;
    ++sample->entryRefCount;
    ++sample->loanCount;
    *out = sample;
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_addEntryToSessions(WriterHistoryMemory *history, int32_t *count,
                                                     HUVA_WriterHistory_Sample **samples, int32_t sessionCount,
                                                     const int32_t *sessionIndexes, WriterHistoryMemoryEntry *entry,
                                                     WriterHistoryMemoryInstance *instance,
                                                     const WriterHistoryMemorySampleArguments *arguments)
{
    *count = 0;
    WriterHistoryMemorySampleArguments first = *arguments;
    if (history->inCoherentSet) {
        first.coherentSetSn = history->coherentSetStartSn;
    } else {
        first.coherentSetSn.high = -1;
        first.coherentSetSn.low = 0xFFFFFFFFu;
    }
    first.allocate = arguments->userData != nullptr ? QEL_TRUE : arguments->allocate;
    HUVA_WriterHistory_Sample *firstSample = nullptr;
    for (int32_t i = 0; i < sessionCount; ++i) {
        HUVA_WriterHistory_Sample *sample = nullptr;
        int32_t result = WRITERHISTORY_RESULT_ERROR;
        if (firstSample == nullptr) {
            result = WriterHistoryMemoryPlugin_addEntryToSession(&sample, sessionIndexes[i], history, entry, instance,
                                                                 &first);
            if (result != WRITERHISTORY_RESULT_OK) {
                if (result != WRITERHISTORY_RESULT_OUT_OF_RESOURCES) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "add entry to first session");
                }
                return result;
            }
            firstSample = sample;
        } else {
            WriterHistoryMemorySampleArguments further = first;
            further.userData = nullptr;
            further.allocate = QEL_TRUE;
            further.sharedPayload = firstSample->serializedData;
            further.sharedRefCount = firstSample->refCount;
            further.cookie = &firstSample->cookie;
            further.cookieByReference = QEL_TRUE;
            result = WriterHistoryMemoryPlugin_addEntryToSession(&sample, sessionIndexes[i], history, entry, instance,
                                                                 &further);
            if (result != WRITERHISTORY_RESULT_OK) {
                if (result != WRITERHISTORY_RESULT_OUT_OF_RESOURCES) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "add entry to session");
                }
                return result;
            }
        }
        samples[*count] = sample;
        ++*count;
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_removeEntryFromSessionI(WriterHistoryMemorySessionSampleInfo *info,
                                                          WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry)
{
    HUVA_WriterHistory_Sample *sample = info->sample;
    if (sample == nullptr) {
        return WRITERHISTORY_RESULT_OK;
    }
    const HUVA_WriterHistory_Callbacks *callbacks = &history->callbacks;
    WriterHistorySessionManager *manager = history->sessionManager;
    const bool batching = history->property.batchingEnabled != 0;
    if (batching && callbacks->finalizeBatchSample != nullptr && sample->batchSampleInfoData != nullptr) {
        /* The cursor is an offset in the batch's first sample-info list. */
        REDABuffer cursor = {info->cursorLength, sample->batchSampleInfoData[0].pointer + info->cursorPosition};
        if (callbacks->finalizeBatchSample(callbacks, sample, &cursor, entry->sampleCount, 0) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "finalize sample in batch");
            return WRITERHISTORY_RESULT_ERROR;
        }
    }
    if (info->entryIndex >= 0 && sample->virtualSamples != nullptr) {
        sample->virtualSamples[info->entryIndex] = nullptr;
    }
    --sample->entryRefCount;
    int32_t result = WRITERHISTORY_RESULT_OK;
    if (sample->entryRefCount <= 0) {
        sample->entryRefCount = 0;
        if (!sample->notInSessionList) {
            WriterHistorySessionManager_removeSessionSample(manager, sample);
        }
        const WriterHistorySession *session = &manager->sessions[sample->sessionIndex];
        if (sample->loanCount <= 0 && (!batching || session->batchInProgress != sample)) {
            if (callbacks->finalizeSample != nullptr && callbacks->finalizeSample(callbacks, sample) != 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "finalize sample");
                result = WRITERHISTORY_RESULT_ERROR;
            }
            if (!WriterHistorySessionManager_returnSample(manager, sample)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "return session sample");
                result = WRITERHISTORY_RESULT_ERROR;
            }
        }
    }
    info->sample = nullptr;
    info->cursorPosition = 0;
    REDAInlineList_removeNodeEA(&info->node.node);
    REDAFastBufferPool_returnBuffer(history->sessionSampleInfoPool, info);
    return result;
}

int32_t WriterHistoryMemoryPlugin_removeEntryFromSession(WriterHistoryMemoryEntry *entry,
                                                         HUVA_WriterHistory_Sample *sample,
                                                         WriterHistoryMemory *history)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sessionSampleInfos); node != nullptr;
         node = node->next) {
        WriterHistoryMemorySessionSampleInfo *info =
            WriterHistoryMemoryListNode_record<WriterHistoryMemorySessionSampleInfo>(node);
        if (info->sample == sample) {
            if (WriterHistoryMemoryPlugin_removeEntryFromSessionI(info, history, entry) != 0) {
                break;
            }
            return WRITERHISTORY_RESULT_OK;
        }
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_REMOVE_s, "entry from session");
    return WRITERHISTORY_RESULT_ERROR;
}

int32_t WriterHistoryMemoryPlugin_removeEntryFromSessions(WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sessionSampleInfos);
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        WriterHistoryMemorySessionSampleInfo *info =
            WriterHistoryMemoryListNode_record<WriterHistoryMemorySessionSampleInfo>(node);
        if (info->sample != nullptr && WriterHistoryMemoryPlugin_removeEntryFromSessionI(info, history, entry) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_REMOVE_s, "entry from session");
            return WRITERHISTORY_RESULT_ERROR;
        }
        node = next;
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_getSessionsFirstAvailableSn(REDASequenceNumber *sessionSns,
                                                              REDASequenceNumber *historySns,
                                                              WriterHistoryMemory *history, int32_t count,
                                                              HUVA_WriterHistory_Sample **samples)
{
    for (int32_t i = 0; i < count; ++i) {
        WriterHistorySessionManager_getFirstAvailableSn(
            history->sessionManager, sessionSns != nullptr ? &sessionSns[i] : nullptr,
            historySns != nullptr ? &historySns[i] : nullptr, samples[i]->sessionIndex);
    }
    return WRITERHISTORY_RESULT_OK;
}
