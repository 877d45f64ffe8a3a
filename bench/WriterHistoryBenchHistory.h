/*
 * The in-memory writer history the writer history benchmarks drive: buffers
 * from fast buffer pools, a clock standing at one second, unlimited
 * resources and infinite durations. A benchmark's history derives from it,
 * adjusts guid and property in its constructor, then calls create().
 */
#ifndef QEL_BENCH_WRITER_HISTORY_BENCH_HISTORY_H
#define QEL_BENCH_WRITER_HISTORY_BENCH_HISTORY_H

#include <string.h>

#include "osapi/Clock.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryMemory.h"
#include "writer_history/WriterHistoryMemoryOps.h"

struct WriterHistoryBenchHistory {
    HUVA_WriterHistory_Plugin *table = nullptr;
    HUVA_WriterHistory_Handle handle = nullptr;
    HUVA_WriterHistory_Callbacks callbacks;
    HUVA_WriterHistory_Property property;
    QELEncapsulationInfo encapsulation = {1, 0};
    HUVA_WriterHistory_BufferProperty sampleMax = {64, 4};
    HUVA_WriterHistory_BufferProperty keyMax = {16, 4};
    MIGRtpsGuid guid;
    QELClock clock;

    static void *createPool(const HUVA_WriterHistory_Callbacks *, int32_t size, int32_t alignment, int32_t initial)
    {
        REDAFastBufferPoolProperty pool = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        pool.growth.initial = initial < 1 ? 1 : initial;
        return REDAFastBufferPool_new(size < 4 ? 4 : size, alignment, &pool);
    }
    static void deletePool(void *pool) { REDAFastBufferPool_delete((REDAFastBufferPool *)pool); }
    static int32_t getBuffer(void *pool, HUVA_WriterHistory_SerializedData *element, int32_t, const void *)
    {
        element->buffer = (char *)REDAFastBufferPool_getBuffer((REDAFastBufferPool *)pool, -1);
        element->length = REDAFastBufferPool_getBufferSize((REDAFastBufferPool *)pool);
        return 1;
    }
    static void returnBuffer(void *pool, HUVA_WriterHistory_SerializedData *element, int32_t)
    {
        REDAFastBufferPool_returnBuffer((REDAFastBufferPool *)pool, element->buffer);
    }

    static QELBool getTime(QELClock *, QELNtpTime *time)
    {
        time->sec = 1;
        time->frac = 0;
        return QEL_TRUE;
    }

    WriterHistoryBenchHistory(int32_t historyKind, int32_t depth)
    {
        memset(&callbacks, 0, sizeof(callbacks));
        memset(&property, 0, sizeof(property));
        memset(&guid, 0, sizeof(guid));
        memset(&clock, 0, sizeof(clock));
        clock.getTime = getTime;
        callbacks.createBufferPool = createPool;
        callbacks.deleteBufferPool = deletePool;
        callbacks.getBuffer = getBuffer;
        callbacks.returnBuffer = returnBuffer;
        const QELNtpTime infinite = {0x7FFFFFFF, 0xFFFFFFFFu};
        property.initialSamples = 64;
        property.maxSamples = -1;
        property.sampleIncrement = -1;
        property.initialInstances = 4;
        property.maxInstances = -1;
        property.instanceIncrement = -1;
        property.maxSamplesPerInstance = -1;
        property.instanceHashBuckets = 1;
        property.deadlinePeriod = infinite;
        property.historyKind = historyKind;
        property.historyDepth = depth;
        property.lifespan = infinite;
        property.sampleInfoSize = 268;
        property.sampleInfoAlignment = 4;
        property.minSampleKeepDuration = infinite;
        property.maxSampleKeepDuration = infinite;
        property.sessionCount = 1;
        property.sourceTimestampTolerance = infinite;
        property.encapsulationCount = 1;
        property.encapsulations = &encapsulation;
        property.serializedSampleMaxSizes = &sampleMax;
        property.serializedKeyMaxSizes = &keyMax;
        property.poolBufferMaxSize = -1;
        property.initialSn.high = -1;
        property.initialSn.low = 0xFFFFFFFFu;
        property.autopurgeUnregisteredInstancesDelay = infinite;
        property.autopurgeDisposedInstancesDelay = infinite;
    }
    ~WriterHistoryBenchHistory()
    {
        table->destroy_history(table, handle);
        table->destroy(table);
    }
    WriterHistoryBenchHistory(const WriterHistoryBenchHistory &) = delete;
    WriterHistoryBenchHistory &operator=(const WriterHistoryBenchHistory &) = delete;

    void create()
    {
        HUVA_WriterHistory_MemoryPlugin_create(&table);
        table->create_history(table, &handle, &property, &callbacks, &guid, &guid, nullptr, &clock, &clock, nullptr);
    }
};

#endif
