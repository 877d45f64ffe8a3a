#include <string.h>

#include "osapi/Heap.h"
#include "pres/common/PRESLog.h"
#include "pres/common/TypePluginDefault.h"
#include "pres/common/TypePluginDefaultI.h"
#include "reda/Buffer.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_TYPE_PLUGIN);

namespace {

const char *const kPoolBufferMaxSizeProperty = "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size";
const char *const kPoolInitialBuffersProperty = "dds.data_writer.history.memory_manager.fast_pool.pool_initial_buffers";
const char *const kPoolMaxBuffersProperty = "dds.data_writer.history.memory_manager.fast_pool.pool_max_buffers";
const char *const kDynamicMemoryMaxBytesProperty =
    "dds.data_writer.history.memory_manager.fast_pool.dynamic_memory_max_bytes";

/* Logs a failed array allocation under the pool creation's name. */
bool checkArray(bool allocated, int32_t count)
{
    if (!allocated) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "PRESTypePluginDefaultEndpointData_createWriterPool",
                      PRES_LOG_NO_HEAP_ARRAY_dd, (int)count, 4);
    }
    return allocated;
}

#define PRES_ALLOCATE_ARRAY(ARRAY, COUNT, TYPE) \
    checkArray(QELOsapiHeap_allocateArray((ARRAY), (COUNT), TYPE) != nullptr, (COUNT))

int32_t roundUpTo4(int64_t size)
{
    return (int32_t)((size + 3) & ~(int64_t)3);
}

/* The header word of a buffer handed out by getBuffer: -1 for a pool buffer, else the heap allocation's size. */
int32_t *headerOf(char *payload)
{
    return (int32_t *)(payload - PRES_TYPEPLUGIN_BUFFER_HEADER_SIZE);
}

} // namespace

int32_t PRESTypePluginPool_findEncapsulation(const PRESTypePluginPool *pool, QELCdrEncapsulationId encapsulationId)
{
    for (int32_t i = 0; i < pool->encapsulationCount; ++i) {
        if (pool->encapsulationIds[i] == encapsulationId) {
            return i;
        }
    }
    return -1;
}

void PRESTypePluginPool_deleteWriterPools(PRESTypePluginPool *pool)
{
    if (pool->serializationBufferPools != nullptr) {
        for (int32_t i = 0; i < pool->encapsulationCount; ++i) {
            if (pool->serializationBufferPools[i] != nullptr) {
                REDAFastBufferPool_delete(pool->serializationBufferPools[i]);
            }
        }
        QELOsapiHeap_freeArray(pool->serializationBufferPools);
    }
    QELOsapiHeap_freeArray(pool->poolBufferMaxSizes);
    QELOsapiHeap_freeArray(pool->dynamicMemoryMaxSizes);
    QELOsapiHeap_freeArray(pool->dynamicMemoryInUse);
    QELOsapiHeap_freeArray(pool->batchBufferSizes);
    QELOsapiHeap_freeArray(pool->encapsulationIds);
    pool->serializationBufferPools = nullptr;
    pool->poolBufferMaxSizes = nullptr;
    pool->dynamicMemoryMaxSizes = nullptr;
    pool->dynamicMemoryInUse = nullptr;
    pool->batchBufferSizes = nullptr;
    pool->encapsulationIds = nullptr;
    pool->encapsulationCount = 0;
}

QELBool PRESTypePluginDefaultEndpointData_createWriterPool(
    PRESTypePluginDefaultEndpointData *self, const PRESTypePluginEndpointInfo *endpointInfo,
    PRESTypePluginGetSerializedSampleMaxSizeFunction getSerializedSampleMaxSizeFnc,
    void *getSerializedSampleMaxSizeParam, PRESTypePluginGetSerializedSampleSizeFunction getSerializedSampleSizeFnc,
    void *getSerializedSampleSizeParam)
{
    PRESTypePluginPool *pool = self->pool;
    const PRESTypePluginPropertyList *property = &endpointInfo->property;
    const PRESTypePluginDefaultParticipantData *participantData = self->participantData;

    /* A second call replaces what the first made. */
    PRESTypePluginPool_deleteWriterPools(pool);

    const char *historyPlugin =
        PRESTypePlugin_getPropertyValue(property, PRES_TYPEPLUGIN_WRITER_HISTORY_PLUGIN_NAME_PROPERTY);
    const bool databaseHistory = historyPlugin != nullptr
                                     ? strcmp(historyPlugin, PRES_TYPEPLUGIN_DATABASE_HISTORY_PLUGIN_NAME) == 0
                                     : (participantData != nullptr && participantData->databaseHistory);

    const bool fromInfo = endpointInfo->encapsulationCount > 0 && endpointInfo->encapsulations != nullptr;
    const int32_t count = fromInfo ? endpointInfo->encapsulationCount : 1;
    if (!PRES_ALLOCATE_ARRAY(&pool->encapsulationIds, count, QELCdrEncapsulationId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_FAILURE_s, "allocate encapsulations array");
        return QEL_FALSE;
    }
    pool->encapsulationCount = count;
    for (int32_t i = 0; i < count; ++i) {
        pool->encapsulationIds[i] =
            fromInfo ? endpointInfo->encapsulations[i].encapsulationId : QEL_CDR_ENCAPSULATION_ID_CDR_LE;
    }
    int32_t *bufferSizes = nullptr;
    int32_t *serializedSampleMaxSizes = nullptr;
    QELBool ok = QEL_FALSE;
    if (!PRES_ALLOCATE_ARRAY(&pool->serializationBufferPools, count, REDAFastBufferPool *) ||
        !PRES_ALLOCATE_ARRAY(&pool->poolBufferMaxSizes, count, int32_t) ||
        !PRES_ALLOCATE_ARRAY(&pool->dynamicMemoryMaxSizes, count, int32_t) ||
        !PRES_ALLOCATE_ARRAY(&pool->dynamicMemoryInUse, count, int32_t) ||
        !PRES_ALLOCATE_ARRAY(&pool->batchBufferSizes, count, int32_t) ||
        !PRES_ALLOCATE_ARRAY(&bufferSizes, count, int32_t) ||
        !PRES_ALLOCATE_ARRAY(&serializedSampleMaxSizes, count, int32_t)) {
        goto done;
    }
    for (int32_t i = 0; i < count; ++i) {
        pool->poolBufferMaxSizes[i] = -1;
        pool->dynamicMemoryMaxSizes[i] = -2;
        pool->dynamicMemoryInUse[i] = 0;
    }
    {
        if (!PRESTypePlugin_getEncapsulationPropertyValueAsInt(pool->poolBufferMaxSizes, nullptr,
                                                               kPoolBufferMaxSizeProperty, property, count,
                                                               pool->encapsulationIds)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_ERROR_PARSING_PROPERTY_s, kPoolBufferMaxSizeProperty);
            goto done;
        }
        bool limited = false;
        for (int32_t i = 0; i < count; ++i) {
            limited = limited || pool->poolBufferMaxSizes[i] != -1;
        }
        if (limited && getSerializedSampleSizeFnc == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_CREATE_s,
                    "writer buffer pool (getSerializedSampleSizeFnc not provided but bufferPoolThreshold != "
                    "UNLIMITED)");
            goto done;
        }
        pool->getSerializedSampleSizeFnc = getSerializedSampleSizeFnc;
        pool->getSerializedSampleSizeParam =
            getSerializedSampleSizeParam != nullptr ? getSerializedSampleSizeParam : (void *)self;

        if (!PRESTypePlugin_configurePreallocatedBufferSizes(
                nullptr, bufferSizes, pool->batchBufferSizes, serializedSampleMaxSizes, pool->poolBufferMaxSizes,
                participantData, endpointInfo, getSerializedSampleMaxSizeFnc, getSerializedSampleMaxSizeParam)) {
            goto done;
        }

        int32_t initial;
        int32_t maximal;
        if (databaseHistory) {
            const int32_t fallback = participantData != nullptr ? participantData->sampleCacheInitialSize
                                                                : PRES_TYPEPLUGIN_SAMPLE_CACHE_INIT_SIZE_DEFAULT;
            /* The cache size is a property's number, up to the largest count: one more stays that count. */
            const int32_t cached = PRESTypePlugin_getSampleCacheInitialSize(property, fallback);
            initial = cached < INT32_MAX ? cached + 1 : INT32_MAX;
            maximal = -1;
        } else if (endpointInfo->batchingEnabled) {
            initial = endpointInfo->initialBatchCount;
            maximal = endpointInfo->maxBatchCount > 0 ? endpointInfo->maxBatchCount + 1 : endpointInfo->maxBatchCount;
        } else {
            initial = endpointInfo->initialSampleCount;
            maximal = endpointInfo->maxSampleCount == 0 ? -1 : endpointInfo->maxSampleCount;
        }
        const char *initialText = PRESTypePlugin_getPropertyValue(property, kPoolInitialBuffersProperty);
        if (initialText != nullptr) {
            if (!PRESTypePlugin_parseDecimal(initialText, &initial) || initial < 1) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INCONSISTENT_VALUE_s, kPoolInitialBuffersProperty);
                goto done;
            }
        } else if (initial < 1) {
            /* A pool starts with at least one buffer. */
            initial = 1;
        }
        const char *maximalText = PRESTypePlugin_getPropertyValue(property, kPoolMaxBuffersProperty);
        if (maximalText != nullptr) {
            if (!PRESTypePlugin_parseDecimal(maximalText, &maximal)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INCONSISTENT_VALUE_s, kPoolMaxBuffersProperty);
                goto done;
            }
            if (maximal < initial) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INVALID_s,
                        "inconsistent writer fast buffer memory limit (cannot be smaller than initial_sample)");
                goto done;
            }
        }
        if (maximal < 1 && maximal != -1) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INCONSISTENT_VALUE_s, kPoolMaxBuffersProperty);
            goto done;
        }
        if (maximal != -1 && maximal < initial) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INCONSISTENT_VALUES_ss, kPoolInitialBuffersProperty,
                    kPoolMaxBuffersProperty);
            goto done;
        }

        if (!PRESTypePlugin_getEncapsulationPropertyValueAsInt(pool->dynamicMemoryMaxSizes, nullptr,
                                                               kDynamicMemoryMaxBytesProperty, property, count,
                                                               pool->encapsulationIds)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_ERROR_PARSING_PROPERTY_s, kDynamicMemoryMaxBytesProperty);
            goto done;
        }
        for (int32_t i = 0; i < count; ++i) {
            if (pool->dynamicMemoryMaxSizes[i] != -1 && pool->dynamicMemoryMaxSizes[i] < serializedSampleMaxSizes[i]) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INVALID_s,
                        "inconsistent writer dynamic buffer memory limit (cannot be smaller than "
                        "serializesSampleMaxSize)");
                goto done;
            }
        }

        REDAFastBufferPoolProperty poolProperty = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        poolProperty.growth.initial = initial;
        poolProperty.growth.maximal = maximal;
        poolProperty.growth.increment = -1;
        for (int32_t i = 0; i < count; ++i) {
            if (pool->poolBufferMaxSizes[i] == 0 || bufferSizes[i] <= 0) {
                continue; /* every buffer of this encapsulation comes from the heap */
            }
            pool->serializationBufferPools[i] = REDAFastBufferPool_new(bufferSizes[i], 4, &poolProperty);
            if (pool->serializationBufferPools[i] == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_CREATE_s, "writer buffer pool");
                goto done;
            }
        }
        ok = QEL_TRUE;
    }
done:
    QELOsapiHeap_freeArray(bufferSizes);
    QELOsapiHeap_freeArray(serializedSampleMaxSizes);
    if (!ok) {
        PRESTypePluginPool_deleteWriterPools(pool);
    }
    return ok;
}

QELBool PRESTypePluginDefaultEndpointData_getBuffer(PRESTypePluginEndpointData endpointData, REDABuffer *buffer,
                                                    QELCdrEncapsulationId encapsulationId, const void *sample)
{
    PRESTypePluginDefaultEndpointData *self = (PRESTypePluginDefaultEndpointData *)endpointData;
    PRESTypePluginPool *pool = self->pool;
    const int32_t index = PRESTypePluginPool_findEncapsulation(pool, encapsulationId);
    if (index < 0) {
        return QEL_FALSE;
    }
    const bool batching = pool->endpointInfo.batchingEnabled != 0;
    const int32_t poolMax = pool->poolBufferMaxSizes[index];
    int64_t needed = buffer->length > 0 ? buffer->length : 0;
    if (poolMax >= 0 && !batching && sample != nullptr && pool->getSerializedSampleSizeFnc != nullptr) {
        const uint32_t size =
            pool->getSerializedSampleSizeFnc(pool->getSerializedSampleSizeParam, QEL_TRUE, encapsulationId, 0u, sample);
        needed = PRESTypePlugin_transformSerializedSize(self->participantData, &pool->endpointInfo, size);
        if (needed > (int64_t)PRES_TYPEPLUGIN_SERIALIZED_SIZE_MAX) {
            needed = PRES_TYPEPLUGIN_SERIALIZED_SIZE_MAX;
        }
    }
    REDAFastBufferPool *bufferPool = pool->serializationBufferPools[index];
    if (bufferPool != nullptr && (poolMax == -1 || batching || needed <= poolMax)) {
        char *block = (char *)REDAFastBufferPool_getBuffer(bufferPool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
        if (block == nullptr) {
            buffer->length = 0;
            buffer->pointer = nullptr;
            return QEL_TRUE;
        }
        *(int32_t *)block = PRES_TYPEPLUGIN_BUFFER_FROM_POOL;
        buffer->length = REDAFastBufferPool_getBufferSize(bufferPool) - PRES_TYPEPLUGIN_BUFFER_HEADER_SIZE;
        buffer->pointer = block + PRES_TYPEPLUGIN_BUFFER_HEADER_SIZE;
        return QEL_TRUE;
    }
    const int32_t payload = batching ? pool->batchBufferSizes[index] + 4 : roundUpTo4(needed);
    const int32_t allocation = payload + PRES_TYPEPLUGIN_BUFFER_HEADER_SIZE;
    const int32_t dynamicMax = pool->dynamicMemoryMaxSizes[index];
    if (dynamicMax > 0) {
        if ((int64_t)pool->dynamicMemoryInUse[index] + allocation > (int64_t)dynamicMax) {
            buffer->length = 0;
            buffer->pointer = nullptr;
            return QEL_TRUE;
        }
    }
    char *block = nullptr;
    if (QELOsapiHeap_allocateBufferAligned(&block, (uint32_t)allocation, 4) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_CREATE_s, "Out of dynamic memory (malloc failure)");
        return QEL_FALSE;
    }
    if (dynamicMax > 0) {
        pool->dynamicMemoryInUse[index] += allocation;
    }
    *(int32_t *)block = allocation;
    buffer->length = payload;
    buffer->pointer = block + PRES_TYPEPLUGIN_BUFFER_HEADER_SIZE;
    return QEL_TRUE;
}

void PRESTypePluginDefaultEndpointData_returnBuffer(PRESTypePluginEndpointData endpointData, REDABuffer *buffer,
                                                    QELCdrEncapsulationId encapsulationId)
{
    PRESTypePluginPool *pool = ((PRESTypePluginDefaultEndpointData *)endpointData)->pool;
    const int32_t index = PRESTypePluginPool_findEncapsulation(pool, encapsulationId);
    if (index < 0 || buffer == nullptr || buffer->pointer == nullptr) {
        return;
    }
    int32_t *header = headerOf(buffer->pointer);
    if (*header == PRES_TYPEPLUGIN_BUFFER_FROM_POOL) {
        if (pool->serializationBufferPools[index] != nullptr) {
            REDAFastBufferPool_returnBuffer(pool->serializationBufferPools[index], header);
        }
        return;
    }
    if (pool->dynamicMemoryMaxSizes[index] > 0) {
        pool->dynamicMemoryInUse[index] -= *header;
    }
    QELOsapiHeap_freeBufferAligned(header);
}

QELBool PRESTypePluginDefaultEndpointData_getPoolBuffer(PRESTypePluginEndpointData endpointData, REDABuffer *buffer,
                                                        QELCdrEncapsulationId encapsulationId)
{
    PRESTypePluginPool *pool = ((PRESTypePluginDefaultEndpointData *)endpointData)->pool;
    const int32_t index = PRESTypePluginPool_findEncapsulation(pool, encapsulationId);
    if (index < 0) {
        return QEL_FALSE;
    }
    buffer->length = 0;
    buffer->pointer = nullptr;
    REDAFastBufferPool *bufferPool = pool->serializationBufferPools[index];
    if (bufferPool == nullptr) {
        return QEL_TRUE;
    }
    char *block = (char *)REDAFastBufferPool_getBuffer(bufferPool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    if (block != nullptr) {
        buffer->length = REDAFastBufferPool_getBufferSize(bufferPool);
        buffer->pointer = block;
    }
    return QEL_TRUE;
}

void PRESTypePluginDefaultEndpointData_returnPoolBuffer(PRESTypePluginEndpointData endpointData, REDABuffer *buffer,
                                                        QELCdrEncapsulationId encapsulationId)
{
    PRESTypePluginPool *pool = ((PRESTypePluginDefaultEndpointData *)endpointData)->pool;
    const int32_t index = PRESTypePluginPool_findEncapsulation(pool, encapsulationId);
    if (index < 0 || buffer->pointer == nullptr || pool->serializationBufferPools[index] == nullptr) {
        return;
    }
    REDAFastBufferPool_returnBuffer(pool->serializationBufferPools[index], buffer->pointer);
    buffer->length = 0;
    buffer->pointer = nullptr;
}
