#include <string.h>

#include "osapi/Heap.h"
#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"

namespace {

const char *const WriterHistoryOdbcPools_g_method = "WriterHistoryOdbcPlugin_createHistory";
/* Samples a history takes beyond its cache: loans, one-time reads and the row image. */
const int32_t WriterHistoryOdbcPools_g_sampleSlack = 34;

/* A pool of initial and maximal buffers (maximal -1: no limit), used under the writer's exclusive area. */
REDAFastBufferPool *WriterHistoryOdbcPools_new(int32_t size, int32_t alignment, int32_t initial, int32_t maximal)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    /* A pool holds at least one buffer, and never starts above its maximum. */
    if (maximal >= 0 && initial > maximal) {
        initial = maximal;
    }
    property.growth.initial = initial < 1 ? 1 : initial;
    property.growth.maximal = maximal >= 0 && maximal < property.growth.initial ? property.growth.initial : maximal;
    property.growth.increment = -1;
    return REDAFastBufferPool_new(size, alignment > 0 ? alignment : 1, &property);
}

/* A pool or nothing, with the failure logged ("!%s\n"). */
QELBool WriterHistoryOdbcPools_make(REDAFastBufferPool **pool, int32_t size, int32_t alignment, int32_t initial,
                                    int32_t maximal, const char *failure)
{
    *pool = WriterHistoryOdbcPools_new(size, alignment, initial, maximal);
    if (*pool == nullptr) {
        WRITERHISTORY_ODBC_FAIL(WriterHistoryOdbcPools_g_method, failure);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void WriterHistoryOdbcPools_delete(REDAFastBufferPool **pool)
{
    if (*pool != nullptr) {
        REDAFastBufferPool_delete(*pool);
        *pool = nullptr;
    }
}

int32_t WriterHistoryOdbcPools_plus(int32_t maximal, int32_t extra)
{
    return maximal < 0 ? -1 : maximal + extra;
}

QELBool WriterHistoryOdbcPools_keyDataPools(WriterHistoryOdbc *history)
{
    const int32_t count = history->property.encapsulationCount;
    QELOsapiHeap_allocateArray(&history->keyDataPools, count > 0 ? count : 1, REDAFastBufferPool *);
    if (history->keyDataPools == nullptr) {
        WRITERHISTORY_ODBC_FAIL(WriterHistoryOdbcPools_g_method, "allocate key data buffer pool array");
        return QEL_FALSE;
    }
    const int32_t initial = history->property.keyless ? 1 : history->instanceCacheInitial + 1;
    const int32_t maximal = history->property.keyless ? 1 : WriterHistoryOdbcPools_plus(history->instanceCacheMax, 2);
    for (int32_t i = 0; i < count; ++i) {
        history->keyDataPools[i] = nullptr;
        const HUVA_WriterHistory_BufferProperty &key = history->property.serializedKeyMaxSizes[i];
        if (key.size != 0 && !WriterHistoryOdbcPools_make(&history->keyDataPools[i], key.size, key.alignment, initial,
                                                          maximal, "allocate key data buffer pool")) {
            return QEL_FALSE;
        }
    }
    if (count > 1 && !WriterHistoryOdbcPools_make(&history->keyDataArrayPool, (int32_t)sizeof(REDABuffer) * count, 8,
                                                  initial, maximal, "allocate key data array pool")) {
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* The driver's sample allocator, sized for the largest encapsulation. */
QELBool WriterHistoryOdbcPools_allocator(WriterHistoryOdbc *history)
{
    int32_t size = 0;
    int32_t alignment = 1;
    for (int32_t i = 0; i < history->property.encapsulationCount; ++i) {
        const HUVA_WriterHistory_BufferProperty &sample = history->property.serializedSampleMaxSizes[i];
        size = sample.size > size ? sample.size : size;
        alignment = sample.alignment > alignment ? sample.alignment : alignment;
    }
    if (history->driverListener.createBufferPool != nullptr) {
        history->allocator = history->driverListener.createBufferPool(&history->driverListener, size, alignment,
                                                                      history->sampleCacheInitial + 1);
    }
    if (history->allocator == nullptr) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, WriterHistoryOdbcPools_g_method, WRITERHISTORY_LOG_CREATE_s,
                               "newAllocator");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPools_indicators(WriterHistoryOdbc *history)
{
    const int32_t count = history->property.encapsulationCount > 0 ? history->property.encapsulationCount : 1;
    QELOsapiHeap_allocateArray(&history->keyDataLengths, count, DLDRIVEROdbcLen);
    QELOsapiHeap_allocateArray(&history->serializedDataLengths, count, DLDRIVEROdbcLen);
    if (history->keyDataLengths == nullptr || history->serializedDataLengths == nullptr) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, WriterHistoryOdbcPools_g_method, WRITERHISTORY_LOG_NO_HEAP_ARRAY_dd,
                               count, (int)sizeof(DLDRIVEROdbcLen));
        return QEL_FALSE;
    }
    /*
     * The sample insert's user data and protocol parameters, the sample update's, the keys of the instance inserts
     * (one on each connection).
     */
    const int32_t variable = 3 * count + 2;
    if (QELOsapiHeap_allocateArray(&history->variableBindings, variable, WriterHistoryOdbcVariableBinding) == nullptr) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, WriterHistoryOdbcPools_g_method, WRITERHISTORY_LOG_NO_HEAP_ARRAY_dd,
                               variable, (int)sizeof(WriterHistoryOdbcVariableBinding));
        return QEL_FALSE;
    }
    history->variableBindingMax = variable;
    history->variableBindingCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        history->keyDataLengths[i] = DLDRIVER_ODBC_NULL_DATA;
        history->serializedDataLengths[i] = DLDRIVER_ODBC_NULL_DATA;
    }
    history->instanceKeyHashParameterIndicator = WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE;
    history->instanceKeyHashColumnIndicator = WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE;
    history->virtualGuidIndicator = WRITERHISTORY_ODBC_GUID_DATABASE_SIZE;
    history->registrationGuidIndicator = WRITERHISTORY_ODBC_GUID_DATABASE_SIZE;
    history->sourceGuidIndicator = WRITERHISTORY_ODBC_GUID_DATABASE_SIZE;
    history->relatedSourceGuidIndicator = WRITERHISTORY_ODBC_GUID_DATABASE_SIZE;
    history->relatedReaderGuidIndicator = WRITERHISTORY_ODBC_GUID_DATABASE_SIZE;
    return QEL_TRUE;
}

} // namespace

QELBool WriterHistoryOdbcPlugin_createPools(WriterHistoryOdbc *history)
{
    const char *method = WriterHistoryOdbcPools_g_method;
    const HUVA_WriterHistory_Property &property = history->property;
    REDAInlineList *lists[] = {&history->sampleInfoList,
                               &history->aliveInstances,
                               &history->disposedInstances,
                               &history->unregisteredInstances,
                               &history->emptyAliveInstances,
                               &history->emptyDisposedInstances,
                               &history->emptyUnregisteredInstances};
    for (REDAInlineList *list : lists) {
        REDAInlineList_init(list);
    }
    if (!WriterHistoryOdbcPools_indicators(history)) {
        return QEL_FALSE;
    }
    const int32_t instanceInitial = property.keyless ? 1 : history->instanceCacheInitial + 1;
    const int32_t instanceMax = property.keyless ? 1 : WriterHistoryOdbcPools_plus(history->instanceCacheMax, 2);
    if (!WriterHistoryOdbcPools_make(&history->instancePool, (int32_t)sizeof(WriterHistoryOdbcInstance), 8,
                                     instanceInitial, instanceMax, "allocate instance buffer pool")) {
        return QEL_FALSE;
    }
    if (!property.keyless) {
        if (!WriterHistoryOdbcCache_new(&history->instanceCache, WriterHistoryOdbcCache_compareKeyHashes,
                                        WriterHistoryOdbcPlugin_instanceCacheCanRemove,
                                        WriterHistoryOdbcPlugin_instanceCacheOnRemove, history,
                                        history->instanceCacheMax)) {
            WRITERHISTORY_ODBC_FAIL(method, "create instance cache");
            return QEL_FALSE;
        }
        history->instanceCacheCreated = QEL_TRUE;
    }
    const int32_t sampleInitial = history->sampleCacheInitial + 1;
    const int32_t sampleMax =
        WriterHistoryOdbcPools_plus(history->sampleCacheMax, WriterHistoryOdbcPools_g_sampleSlack);
    const int32_t encapsulations = property.encapsulationCount > 0 ? property.encapsulationCount : 1;
    if (!WriterHistoryOdbcPools_keyDataPools(history) ||
        !WriterHistoryOdbcPools_make(&history->samplePool, (int32_t)sizeof(WriterHistoryOdbcSample), 8, sampleInitial,
                                     sampleMax, "allocate sample buffer pool")) {
        return QEL_FALSE;
    }
    if (!WriterHistoryOdbcCache_new(&history->sampleCache, WriterHistoryOdbcCache_compareSequenceNumbers,
                                    WriterHistoryOdbcPlugin_sampleCacheCanRemove,
                                    WriterHistoryOdbcPlugin_sampleCacheOnRemove, history, history->sampleCacheMax)) {
        WRITERHISTORY_ODBC_FAIL(method, "create sample cache");
        return QEL_FALSE;
    }
    history->sampleCacheCreated = QEL_TRUE;
    if (!WriterHistoryOdbcPools_make(&history->serializedDataPool,
                                     (int32_t)sizeof(HUVA_WriterHistory_SerializedData) * encapsulations, 8,
                                     sampleInitial, sampleMax, "allocate serialized data buffer pool") ||
        !WriterHistoryOdbcPools_allocator(history)) {
        return QEL_FALSE;
    }
    /* Every sample may hold its own parameters and the copy last written. */
    const int32_t parameterSize = property.sampleInfoSize > 0 ? property.sampleInfoSize : 1;
    if (!WriterHistoryOdbcPools_make(&history->protocolParameterPool, parameterSize, property.sampleInfoAlignment,
                                     sampleInitial, sampleMax < 0 ? -1 : 2 * sampleMax,
                                     "allocate protocol parameter pool")) {
        return QEL_FALSE;
    }
    if (history->inMemoryState &&
        !WriterHistoryOdbcPools_make(&history->sampleInfoPool, (int32_t)sizeof(WriterHistoryOdbcSampleInfo), 8,
                                     property.initialSamples, property.maxSamples, "allocate sample info pool")) {
        return QEL_FALSE;
    }
    if (!WriterHistoryOdbcPlugin_allocateInstance(&history->odbcInstance, history)) {
        WRITERHISTORY_ODBC_FAIL(method, "allocate ODBC instance");
        return QEL_FALSE;
    }
    if (!WriterHistoryOdbcPlugin_allocateSample(&history->odbcSample, history, QEL_TRUE, nullptr,
                                                HUVA_WRITER_HISTORY_KIND_WRITE, QEL_TRUE)) {
        WRITERHISTORY_ODBC_FAIL(method, "allocate ODBC sample");
        return QEL_FALSE;
    }
    /* The zero key hash, as stored: a keyless topic's samples carry it. */
    history->odbcSample->parent.keyHash.length = 0;
    memset(history->odbcSample->parent.keyHash.value, 0, sizeof(history->odbcSample->parent.keyHash.value));
    reinterpret_cast<unsigned char *>(&history->odbcSample->parent.keyHash.length)[3] = 16;
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_deletePools(WriterHistoryOdbc *history, QELBool quiet)
{
    const char *method = "WriterHistoryOdbcPlugin_handleCleanup";
    QELBool ok = QEL_TRUE;
    if (history->odbcInstance != nullptr) {
        WriterHistoryOdbcPlugin_freeInstance(history, history->odbcInstance);
        history->odbcInstance = nullptr;
    }
    if (history->odbcSample != nullptr) {
        WriterHistoryOdbcPlugin_freeSample(history, history->odbcSample);
        history->odbcSample = nullptr;
    }
    if (history->sampleCacheCreated) {
        /* Each record leaves through the cache, which hands it to its release. */
        void *record = nullptr;
        while (WriterHistoryOdbcCache_resetIteration(&history->sampleCache) &&
               WriterHistoryOdbcCache_nextNode(&record, &history->sampleCache) && record != nullptr) {
            if (!WriterHistoryOdbcCache_removeNode(&history->sampleCache, record)) {
                ok = QEL_FALSE;
                if (!quiet) {
                    WRITERHISTORY_ODBC_FAIL(method, "free sample");
                }
            }
        }
        WriterHistoryOdbcCache_delete(&history->sampleCache);
        history->sampleCacheCreated = QEL_FALSE;
    }
    if (history->allocator != nullptr && history->driverListener.deleteBufferPool != nullptr) {
        history->driverListener.deleteBufferPool(history->allocator);
    }
    history->allocator = nullptr;
    WriterHistoryOdbcPools_delete(&history->serializedDataPool);
    WriterHistoryOdbcPools_delete(&history->protocolParameterPool);
    WriterHistoryOdbcPools_delete(&history->samplePool);
    if (history->instanceCacheCreated) {
        void *record = nullptr;
        while (WriterHistoryOdbcCache_resetIteration(&history->instanceCache) &&
               WriterHistoryOdbcCache_nextNode(&record, &history->instanceCache) && record != nullptr) {
            if (!WriterHistoryOdbcCache_removeNode(&history->instanceCache, record)) {
                ok = QEL_FALSE;
                if (!quiet) {
                    WRITERHISTORY_ODBC_FAIL(method, "free instance");
                }
            }
        }
        WriterHistoryOdbcCache_delete(&history->instanceCache);
        history->instanceCacheCreated = QEL_FALSE;
    }
    /* After the instances: leaving, they unlink the infos of their samples. */
    WriterHistoryOdbcPools_delete(&history->sampleInfoPool);
    if (history->keyDataPools != nullptr) {
        for (int32_t i = 0; i < history->property.encapsulationCount; ++i) {
            WriterHistoryOdbcPools_delete(&history->keyDataPools[i]);
        }
        QELOsapiHeap_freeArray(history->keyDataPools);
        history->keyDataPools = nullptr;
    }
    WriterHistoryOdbcPools_delete(&history->keyDataArrayPool);
    WriterHistoryOdbcPools_delete(&history->instancePool);
    if (history->keyDataLengths != nullptr) {
        QELOsapiHeap_freeArray(history->keyDataLengths);
        history->keyDataLengths = nullptr;
    }
    if (history->serializedDataLengths != nullptr) {
        QELOsapiHeap_freeArray(history->serializedDataLengths);
        history->serializedDataLengths = nullptr;
    }
    if (history->variableBindings != nullptr) {
        QELOsapiHeap_freeArray(history->variableBindings);
        history->variableBindings = nullptr;
    }
    history->variableBindingCount = 0;
    history->variableBindingMax = 0;
    return ok;
}

QELBool WriterHistoryOdbcPlugin_allocateInstance(WriterHistoryOdbcInstance **out, WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_allocateInstance";
    *out = nullptr;
    WriterHistoryOdbcInstance *instance =
        static_cast<WriterHistoryOdbcInstance *>(REDAFastBufferPool_getBuffer(history->instancePool, -1));
    if (instance == nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, "get buffer for instance");
        return QEL_FALSE;
    }
    memset(static_cast<void *>(instance), 0, sizeof(*instance));
    instance->parent.handle.length = HUVA_WRITER_HISTORY_KEY_HASH_LENGTH;
    const int32_t count = history->property.encapsulationCount;
    if (count <= 1) {
        instance->parent.keyData = &instance->parent.inlineKeyData;
    } else {
        instance->parent.keyData =
            static_cast<REDABuffer *>(REDAFastBufferPool_getBuffer(history->keyDataArrayPool, -1));
        if (instance->parent.keyData == nullptr) {
            REDAFastBufferPool_returnBuffer(history->instancePool, instance);
            WRITERHISTORY_ODBC_FAIL(method, "get buffer for key data");
            return QEL_FALSE;
        }
        memset(instance->parent.keyData, 0, sizeof(REDABuffer) * (size_t)count);
    }
    for (int32_t i = 0; i < count; ++i) {
        REDAFastBufferPool *pool = history->keyDataPools[i];
        if (pool == nullptr) {
            continue;
        }
        instance->parent.keyData[i].pointer = static_cast<char *>(REDAFastBufferPool_getBuffer(pool, -1));
        if (instance->parent.keyData[i].pointer == nullptr) {
            WriterHistoryOdbcPlugin_freeInstance(history, instance);
            WRITERHISTORY_ODBC_FAIL(method, "get buffer for key data");
            return QEL_FALSE;
        }
        instance->parent.keyData[i].length = REDAFastBufferPool_getBufferSize(pool);
    }
    *out = instance;
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_freeInstance(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance)
{
    REDABuffer *keyData = instance->parent.keyData;
    if (keyData != nullptr) {
        for (int32_t i = 0; i < history->property.encapsulationCount; ++i) {
            if (keyData[i].pointer != nullptr && history->keyDataPools[i] != nullptr) {
                REDAFastBufferPool_returnBuffer(history->keyDataPools[i], keyData[i].pointer);
            }
            keyData[i].pointer = nullptr;
            keyData[i].length = 0;
        }
        if (keyData != &instance->parent.inlineKeyData) {
            REDAFastBufferPool_returnBuffer(history->keyDataArrayPool, keyData);
        }
    }
    instance->parent.keyData = nullptr;
    REDAFastBufferPool_returnBuffer(history->instancePool, instance);
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_allocateSample(WriterHistoryOdbcSample **out, WriterHistoryOdbc *history,
                                               QELBool withDataBuffers, const void *sampleData, int32_t kind,
                                               QELBool withProtocolParameters)
{
    const char *method = "WriterHistoryOdbcPlugin_allocateSample";
    *out = nullptr;
    WriterHistoryOdbcSample *sample =
        static_cast<WriterHistoryOdbcSample *>(REDAFastBufferPool_getBuffer(history->samplePool, -1));
    if (sample == nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, "get sample buffer");
        return QEL_FALSE;
    }
    memset(static_cast<void *>(sample), 0, sizeof(*sample));
    sample->parent.keyHash.length = HUVA_WRITER_HISTORY_KEY_HASH_LENGTH;
    sample->parent.serializedData =
        static_cast<HUVA_WriterHistory_SerializedData *>(REDAFastBufferPool_getBuffer(history->serializedDataPool, -1));
    if (sample->parent.serializedData == nullptr) {
        REDAFastBufferPool_returnBuffer(history->samplePool, sample);
        WRITERHISTORY_ODBC_FAIL(method, "get sample serializedData buffer");
        return QEL_FALSE;
    }
    const int32_t count = history->property.encapsulationCount;
    memset(sample->parent.serializedData, 0,
           sizeof(HUVA_WriterHistory_SerializedData) * (size_t)(count > 0 ? count : 1));
    for (int32_t i = 0; i < count; ++i) {
        HUVA_WriterHistory_SerializedData &data = sample->parent.serializedData[i];
        data.encapsulationId = history->property.encapsulations[i].encapsulationId;
        if (!withDataBuffers) {
            continue;
        }
        int32_t size = 0;
        if (kind == HUVA_WRITER_HISTORY_KIND_WRITE) {
            size = history->property.serializedSampleMaxSizes[i].size;
        } else if (kind == HUVA_WRITER_HISTORY_KIND_DISPOSE || kind == HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER) {
            size = history->property.serializedKeyMaxSizes[i].size;
        }
        if (size == 0 && sampleData == nullptr) {
            continue;
        }
        data.length = size;
        if (history->driverListener.getBuffer == nullptr ||
            !history->driverListener.getBuffer(history->allocator, &data, data.encapsulationId, sampleData)) {
            WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_GET_s, "allocator.getBuffer");
            WriterHistoryOdbcPlugin_freeSample(history, sample);
            return QEL_FALSE;
        }
        if (data.buffer == nullptr) {
            WRITERHISTORY_ODBC_FAIL(method, "get sample serializedData serializedData buffer");
            WriterHistoryOdbcPlugin_freeSample(history, sample);
            return QEL_FALSE;
        }
    }
    /*
     * A new sample's inline QoS is built by the driver after the add: without the pool to take its buffer from, no
     * sample could be added through the driver at all.
     */
    sample->parent.inlineQosPool = history->protocolParameterPool;
    /* A row keeps no removable last parameter: read back, the driver must not cut one off. */
    sample->parent.trailingParameterEnd = -1;
    if (withProtocolParameters) {
        sample->parent.inlineQos =
            static_cast<char *>(REDAFastBufferPool_getBuffer(history->protocolParameterPool, -1));
        if (sample->parent.inlineQos == nullptr) {
            WRITERHISTORY_ODBC_FAIL(method, "get sample protocolParameters buffer");
            WriterHistoryOdbcPlugin_freeSample(history, sample);
            return QEL_FALSE;
        }
    }
    sample->oldProtocolParameters =
        static_cast<char *>(REDAFastBufferPool_getBuffer(history->protocolParameterPool, -1));
    if (sample->oldProtocolParameters == nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, "get sample oldProtocolParameters buffer");
        WriterHistoryOdbcPlugin_freeSample(history, sample);
        return QEL_FALSE;
    }
    sample->oldProtocolParametersLength = REDAFastBufferPool_getBufferSize(history->protocolParameterPool);
    *out = sample;
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_freeSample(WriterHistoryOdbc *history, WriterHistoryOdbcSample *sample)
{
    HUVA_WriterHistory_SerializedData *data = sample->parent.serializedData;
    if (data != nullptr) {
        for (int32_t i = 0; i < history->property.encapsulationCount; ++i) {
            if (data[i].buffer != nullptr && history->driverListener.returnBuffer != nullptr) {
                history->driverListener.returnBuffer(history->allocator, &data[i], data[i].encapsulationId);
            }
            data[i].buffer = nullptr;
            data[i].length = 0;
        }
        REDAFastBufferPool_returnBuffer(history->serializedDataPool, data);
        sample->parent.serializedData = nullptr;
    }
    if (sample->parent.inlineQos != nullptr) {
        REDAFastBufferPool_returnBuffer(history->protocolParameterPool, sample->parent.inlineQos);
        sample->parent.inlineQos = nullptr;
    }
    if (sample->oldProtocolParameters != nullptr) {
        REDAFastBufferPool_returnBuffer(history->protocolParameterPool, sample->oldProtocolParameters);
        sample->oldProtocolParameters = nullptr;
    }
    REDAFastBufferPool_returnBuffer(history->samplePool, sample);
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_sampleCacheOnRemove(void *record, void *owner)
{
    const char *method = "WriterHistoryOdbcPlugin_sampleCacheOnRemove";
    WriterHistoryOdbc *history = static_cast<WriterHistoryOdbc *>(owner);
    WriterHistoryOdbcSample *sample = static_cast<WriterHistoryOdbcSample *>(record);
    if (history->driverListener.finalizeSample != nullptr &&
        history->driverListener.finalizeSample(&history->driverListener, &sample->parent) != 0) {
        WRITERHISTORY_ODBC_FAIL(method, "finalize sample");
        return QEL_FALSE;
    }
    WriterHistoryOdbcInstance *instance = reinterpret_cast<WriterHistoryOdbcInstance *>(sample->parent.instance);
    if (!WriterHistoryOdbcPlugin_freeSample(history, sample)) {
        WRITERHISTORY_ODBC_FAIL(method, "free sample");
        return QEL_FALSE;
    }
    if (instance != nullptr && instance->cachedSampleCount > 0) {
        --instance->cachedSampleCount;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_instanceCacheCanRemove(const void *record)
{
    const WriterHistoryOdbcInstance *instance = static_cast<const WriterHistoryOdbcInstance *>(record);
    return instance->loanCount == 0 && instance->loanedSampleCount == 0 ? QEL_TRUE : QEL_FALSE;
}

QELBool WriterHistoryOdbcPlugin_sampleCacheCanRemove(const void *record)
{
    const WriterHistoryOdbcSample *sample = static_cast<const WriterHistoryOdbcSample *>(record);
    return sample->parent.loanCount == 0 && sample->parent.kind != HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET
               ? QEL_TRUE
               : QEL_FALSE;
}
