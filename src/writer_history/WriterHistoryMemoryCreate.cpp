#include <string.h>

#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryMemoryI.h"
#include "writer_history/WriterHistoryMemoryInstanceKey.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

static REDAFastBufferPool *WriterHistoryMemoryPlugin_newPool(int32_t size, int32_t alignment, int32_t initial,
                                                             int32_t maximal, int32_t increment, QELBool zero)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    if (maximal == 0) {
        maximal = 1;
    }
    if (initial < 1) {
        initial = 1;
    }
    if (maximal > 0 && initial > maximal) {
        initial = maximal;
    }
    property.growth.initial = initial;
    property.growth.maximal = maximal < 0 ? -1 : maximal;
    property.growth.increment = increment;
    property.zeroBufferContent = zero;
    return REDAFastBufferPool_new(size < 1 ? 1 : size, alignment < 1 ? 1 : alignment, &property);
}

static int32_t WriterHistoryMemoryPlugin_multiply(int32_t value, int32_t factor)
{
    if (value < 0) {
        return -1;
    }
    const int64_t product = (int64_t)value * (int64_t)factor;
    return product > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)product;
}

static void WriterHistoryMemoryPlugin_fillSessionManagerProperty(const WriterHistoryMemory *history,
                                                                 const MIGRtpsGuid *virtualGuid,
                                                                 WriterHistorySessionManagerProperty *out)
{
    const HUVA_WriterHistory_Property *p = &history->property;
    memset(out, 0, sizeof(*out));
    out->sessionCount = p->sessionCount;
    out->sampleSize = p->sampleInfoSize;
    out->sampleAlignment = 4;
    if (p->batchingEnabled) {
        out->serializedSampleMaxSize = p->batchMaxDataBytes;
        out->serializedSampleAlignment = p->batchDataAlignment;
    } else {
        for (int32_t i = 0; i < p->encapsulationCount; ++i) {
            if (p->serializedSampleMaxSizes == nullptr) {
                break;
            }
            if (p->serializedSampleMaxSizes[i].size > out->serializedSampleMaxSize) {
                out->serializedSampleMaxSize = p->serializedSampleMaxSizes[i].size;
            }
            if (p->serializedSampleMaxSizes[i].alignment > out->serializedSampleAlignment) {
                out->serializedSampleAlignment = p->serializedSampleMaxSizes[i].alignment;
            }
        }
    }
    out->serializedDataArraySize = (int32_t)sizeof(HUVA_WriterHistory_SerializedData) * p->encapsulationCount;
    out->serializedDataArrayAlignment = 4;
    if (p->batchingEnabled) {
        out->batchSampleInfoSize = p->batchMaxMetaDataBytes;
        out->batchSampleInfoAlignment = p->batchMetaDataAlignment;
    }
    out->inlineQosSize = p->sampleInfoSize;
    out->inlineQosAlignment = p->sampleInfoAlignment;
    if (p->batchingEnabled) {
        out->initialFactor = p->initialBatches;
        out->maxFactor = p->maxBatches;
    } else {
        out->initialFactor = p->initialSamples;
        out->maxFactor = -1;
    }
    out->increment = -1;
    out->initialBatches = p->initialBatches;
    out->maxBatches = p->maxBatches;
    out->batchIncrement = p->batchIncrement;
    out->batchingEnabled = p->batchingEnabled;
    out->batchMaxSamples = p->batchMaxSamples;
    out->minKeepDuration = p->minSampleKeepDuration;
    out->maxKeepDuration = p->maxSampleKeepDuration;
    out->adaptiveKeepDuration = p->sampleKeepDurationMode;
    out->keepDurationStep = p->sampleKeepDurationStep;
    out->writerMaxSamples = p->maxSamples;
    out->callbacks = &history->callbacks;
    out->encapsulationCount = p->encapsulationCount;
    out->encapsulations = p->encapsulations;
    out->serializedKeyMaxSizes = p->serializedKeyMaxSizes;
    out->cookieSize = p->sessionManagerBufferSize;
    if (virtualGuid != nullptr) {
        out->baseGuid[0] = ((uint32_t)virtualGuid->prefix.hostId);
        out->baseGuid[1] = ((uint32_t)virtualGuid->prefix.appId);
        out->baseGuid[2] = ((uint32_t)virtualGuid->prefix.instanceId);
        out->baseGuid[3] = virtualGuid->objectId;
    }
    out->filterCount = p->maxRemoteReaderFilters;
    out->writerSideFiltering = p->remoteReaderFilterFlag;
}

#define WRITERHISTORY_MEMORY_CREATE_FAIL(NAME)                          \
    do {                                                                \
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, NAME); \
        WriterHistoryMemoryPlugin_destroyHistory(table, history);       \
        return WRITERHISTORY_RESULT_ERROR;                              \
    } while (0)

int32_t WriterHistoryMemoryPlugin_createHistory(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Handle *out,
                                                const HUVA_WriterHistory_Property *property,
                                                const HUVA_WriterHistory_Callbacks *callbacks,
                                                const MIGRtpsGuid *virtualGuid, const MIGRtpsGuid *writerGuid,
                                                const HUVA_WriterHistory_AttributeSeq *attributes, QELClock *clock,
                                                QELClock *sourceTimestampClock, void *passThrough)
{
    (void)attributes;
    (void)passThrough;
    *out = nullptr;
    if (property == nullptr || callbacks == nullptr || property->sessionCount < 1 || property->encapsulationCount < 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_PRECONDITION);
        return WRITERHISTORY_RESULT_ERROR;
    }
    WriterHistoryMemory *history = nullptr;
    QELOsapiHeap_allocateStructure(&history, struct WriterHistoryMemory);
    if (history == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(WriterHistoryMemory));
        return WRITERHISTORY_RESULT_ERROR;
    }
    history->property = *property;
    history->property.cryptoTokensLength = 0;
    history->property.cryptoTokens = nullptr;
    history->topicQuerySessionIndex = -1;
    QELOsapiHeap_allocateStructure(&history->statistics, struct HUVA_WriterHistory_Statistics);
    if (history->statistics == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(HUVA_WriterHistory_Statistics));
        QELOsapiHeap_freeStructure(history);
        return WRITERHISTORY_RESULT_ERROR;
    }
    const HUVA_WriterHistory_Property *p = &history->property;

    /* 2. */
    history->neverFull =
        p->historyKind == 0 &&
        (p->maxSamples == -1 ||
         (p->maxInstances != -1 && (int64_t)p->maxSamples >= (int64_t)p->historyDepth * (int64_t)p->maxInstances));
    history->callbacks = *callbacks;
    history->clock = clock;
    history->sourceTimestampClock = sourceTimestampClock;
    if (writerGuid != nullptr) {
        history->writerGuid = *writerGuid;
    }
    history->dropSamplesFnc =
        p->keyless ? WriterHistoryMemoryPlugin_dropSingleInstanceSamples : WriterHistoryMemoryPlugin_dropSamples;
    history->removeEntryFnc =
        p->keyless ? WriterHistoryMemoryPlugin_removeSingleInstanceEntry : WriterHistoryMemoryPlugin_removeEntry;

    /* 3. The instance index. */
    if (!REDASkiplist_newDefaultAllocator(&history->skiplistDescription,
                                          REDASkiplist_getLevelFromCount(p->maxInstances), p->initialInstances)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_INIT_s, "skiplistDescription");
        WriterHistoryMemoryPlugin_destroyHistory(table, history);
        return WRITERHISTORY_RESULT_ERROR;
    }
    history->skiplistDescriptionCreated = QEL_TRUE;
    REDAInlineList *lists[] = {&history->entryList,
                               &history->disposedInstanceList,
                               &history->aliveInstanceList,
                               &history->unregisteredInstanceList,
                               &history->emptyDisposedInstanceList,
                               &history->emptyAliveInstanceList,
                               &history->emptyUnregisteredInstanceList};
    for (REDAInlineList *list : lists) {
        REDAInlineList_init(list);
    }
    const REDAHashDefinition hash = {WriterHistoryMemoryPlugin_hashInstanceKey, p->instanceHashBuckets};
    history->keyedList =
        REDAHashedSkiplist_new(&history->skiplistDescription, WriterHistoryMemoryPlugin_compareInstanceKey, &hash);
    if (history->keyedList == nullptr) {
        WRITERHISTORY_MEMORY_CREATE_FAIL("keyedList");
    }

    /* 4.-5. The virtual writer info list is kept by its own part; the entry pools. */
    history->entryPool = WriterHistoryMemoryPlugin_newPool(
        (int32_t)sizeof(WriterHistoryMemoryEntry), 8, p->initialSamples, p->maxSamples, p->sampleIncrement, QEL_FALSE);
    if (history->entryPool == nullptr) {
        WRITERHISTORY_MEMORY_CREATE_FAIL("entryPool");
    }
    history->virtualSampleInfoPool =
        WriterHistoryMemoryPlugin_newPool((int32_t)sizeof(WriterHistoryVirtualSampleInfo), 8, p->initialSamples,
                                          p->maxSamples, p->sampleIncrement, QEL_FALSE);
    if (history->virtualSampleInfoPool == nullptr) {
        WRITERHISTORY_MEMORY_CREATE_FAIL("virtualSampleInfoPool");
    }

    /* 6. The sessions. */
    if (!(p->initialSn.high == -1 && p->initialSn.low == 0xFFFFFFFFu)) {
        history->nextSn = p->initialSn;
        REDASequenceNumber_minusminus(&history->nextSn);
    }
    WriterHistorySessionManagerProperty managerProperty;
    WriterHistoryMemoryPlugin_fillSessionManagerProperty(history, virtualGuid, &managerProperty);
    history->sessionManager = WriterHistorySessionManager_new(
        &managerProperty, &history->nextSn, !p->batchingEnabled && p->sessionCount < 2 ? QEL_TRUE : QEL_FALSE);
    if (history->sessionManager == nullptr) {
        WRITERHISTORY_MEMORY_CREATE_FAIL("sessionManager");
    }

    /* 7. Session index arrays: three buffers above the instances' own. */
    history->sessionIdArrayPool = WriterHistoryMemoryPlugin_newPool(
        (int32_t)sizeof(int32_t) * p->sessionCount, 4, p->initialInstances,
        p->maxInstances < 0 ? -1 : p->maxInstances + 3, p->instanceIncrement, QEL_FALSE);
    if (history->sessionIdArrayPool == nullptr) {
        WRITERHISTORY_MEMORY_CREATE_FAIL("sessionIdArrayPool");
    }
    history->sessionIds = (int32_t *)REDAFastBufferPool_getBuffer(history->sessionIdArrayPool, -1);
    if (history->sessionIds == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s, "sessionIds");
        WriterHistoryMemoryPlugin_destroyHistory(table, history);
        return WRITERHISTORY_RESULT_ERROR;
    }
    for (int32_t i = 0; i < p->sessionCount; ++i) {
        history->sessionIds[i] = i;
    }
    history->topicQuerySessionIndex = p->reserveTopicQuerySession ? p->sessionCount - 1 : -1;
    if (history->topicQuerySessionIndex != -1) {
        WriterHistorySessionManager_excludeSessionFromCounts(history->sessionManager, history->topicQuerySessionIndex);
    }
    history->nonCacheableSessionIds = (int32_t *)REDAFastBufferPool_getBuffer(history->sessionIdArrayPool, -1);
    if (history->nonCacheableSessionIds == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s, "nonCacheableSessionIds");
        WriterHistoryMemoryPlugin_destroyHistory(table, history);
        return WRITERHISTORY_RESULT_ERROR;
    }
    int32_t nonCacheable = p->nonCacheableSessionCount;
    if (nonCacheable < 0 || p->nonCacheableSessionIds == nullptr) {
        nonCacheable = 0;
    }
    if (nonCacheable > p->sessionCount) {
        nonCacheable = p->sessionCount;
    }
    history->nonCacheableSessionIdCount = nonCacheable;
    memset(history->nonCacheableSessionIds, 0, sizeof(int32_t) * (size_t)p->sessionCount);
    if (nonCacheable > 0) {
        memcpy(history->nonCacheableSessionIds, p->nonCacheableSessionIds, sizeof(int32_t) * (size_t)nonCacheable);
    }
    history->nonCacheableSessionIdsMap = (int32_t *)REDAFastBufferPool_getBuffer(history->sessionIdArrayPool, -1);
    if (history->nonCacheableSessionIdsMap == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s, "nonCacheableSessionIdsMap");
        WriterHistoryMemoryPlugin_destroyHistory(table, history);
        return WRITERHISTORY_RESULT_ERROR;
    }
    memset(history->nonCacheableSessionIdsMap, 0, sizeof(int32_t) * (size_t)p->sessionCount);
    for (int32_t i = 0; i < nonCacheable; ++i) {
        const int32_t index = history->nonCacheableSessionIds[i];
        if (index >= 0 && index < p->sessionCount) {
            history->nonCacheableSessionIdsMap[index] = 1;
        }
    }

    /* 8. Instances and their key data. */
    history->sessionSampleInfoPool = WriterHistoryMemoryPlugin_newPool(
        (int32_t)sizeof(WriterHistoryMemorySessionSampleInfo), 8,
        WriterHistoryMemoryPlugin_multiply(p->initialSamples, p->sessionCount), -1,
        p->sampleIncrement < 0 ? -1 : WriterHistoryMemoryPlugin_multiply(p->sampleIncrement, p->sessionCount),
        QEL_FALSE);
    if (history->sessionSampleInfoPool == nullptr) {
        WRITERHISTORY_MEMORY_CREATE_FAIL("sessionSampleInfoPool");
    }
    const int32_t instanceInitial = p->keyless ? 1 : p->initialInstances;
    const int32_t instanceMaximal = p->keyless ? 1 : p->maxInstances;
    history->keyedEntryPool =
        WriterHistoryMemoryPlugin_newPool((int32_t)sizeof(WriterHistoryMemoryInstance), 8, instanceInitial,
                                          instanceMaximal, p->instanceIncrement, QEL_FALSE);
    if (history->keyedEntryPool == nullptr) {
        WRITERHISTORY_MEMORY_CREATE_FAIL("keyedEntryPool");
    }
    QELOsapiHeap_allocateArray(&history->keyedDataPoolArray, p->encapsulationCount, REDAFastBufferPool *);
    if (history->keyedDataPoolArray == nullptr) {
        WRITERHISTORY_MEMORY_CREATE_FAIL("keyedDataPoolArray");
    }
    history->keyedDataPoolCount = p->encapsulationCount;
    for (int32_t i = 0; i < p->encapsulationCount; ++i) {
        const HUVA_WriterHistory_BufferProperty *key =
            p->serializedKeyMaxSizes != nullptr ? &p->serializedKeyMaxSizes[i] : nullptr;
        if (key == nullptr || key->size == 0) {
            continue;
        }
        int32_t size = key->size;
        if (p->poolBufferMaxSize >= 0 && p->poolBufferMaxSize < size) {
            size = (p->poolBufferMaxSize + 3) & ~3;
            history->keyDataTruncated = 1;
        }
        history->keyedDataPoolArray[i] =
            WriterHistoryMemoryPlugin_newPool(size + 4, key->alignment < 4 ? 4 : key->alignment, instanceInitial,
                                              instanceMaximal, p->instanceIncrement, QEL_FALSE);
        if (history->keyedDataPoolArray[i] == nullptr) {
            WRITERHISTORY_MEMORY_CREATE_FAIL("keyDataPool");
        }
    }
    if (p->encapsulationCount > 1) {
        history->keyDataArrayPool =
            WriterHistoryMemoryPlugin_newPool((int32_t)sizeof(REDABuffer) * p->encapsulationCount, 8, instanceInitial,
                                              instanceMaximal, p->instanceIncrement, QEL_TRUE);
        if (history->keyDataArrayPool == nullptr) {
            WRITERHISTORY_MEMORY_CREATE_FAIL("keyDataArrayPool");
        }
    }

    /* 9.-10. Virtual writers, remote readers and durable subscriptions, when asked for. */
    if (WriterHistoryMemoryPlugin_createManagers(history, virtualGuid) != WRITERHISTORY_RESULT_OK) {
        WriterHistoryMemoryPlugin_destroyHistory(table, history);
        return WRITERHISTORY_RESULT_ERROR;
    }

    /* 11.-12. */
    WriterHistoryMemoryPlugin_resetEndCoherentSetEntry(history);
    REDASequenceNumber_plusplus(&history->nextSn);
    history->coherentSetStartSn.high = -1;
    history->coherentSetStartSn.low = 0xFFFFFFFFu;
    history->inCoherentSet = 0;
    history->instanceIterationNode = nullptr;
    history->instanceIterationPendingNode = nullptr;
    *out = history;
    return WRITERHISTORY_RESULT_OK;
}
