/*
 * The batching write path: PRESWriterHistoryDriver_serializeSampleInBatch of
 * 64-byte samples into the in-memory history (a flush each time the batch is
 * full, its loan given back as a sent batch's would be), beside an anchor
 * copying the same 64 bytes with memcpy. The ratio of the two items/s figures
 * is the result. "allocsPerWrite" counts heap allocations (malloc calls, which
 * every heap-layer allocation ends in) during the measured loop, per write:
 * zero means a steady stream of writes allocates nothing.
 */
#include <benchmark/benchmark.h>
#include <string.h>

#include "cdr/Stream.h"
#include "osapi/Clock.h"
#include "pres/common/TypePlugin.h"
#include "writer_history/PRESWriterHistoryDriver.h"
#include "writer_history/WriterHistoryDriverBatchWrite.h"
#include "writer_history/WriterHistoryMemoryOps.h"

#include "MallocCallCounter.h"

namespace {

const int kPayload = 64;

struct BenchSample {
    unsigned char bytes[kPayload];
};

QELBool Serialize(PRESTypePluginEndpointData, const void *sample, QELCdrStream *stream, QELBool header,
                  QELCdrEncapsulationId id, QELBool withSample, void *)
{
    if (header && !QELCdrStream_writeEncapsulationHeader(stream, id)) {
        return QEL_FALSE;
    }
    if (!withSample || sample == nullptr) {
        return QEL_TRUE;
    }
    if (!QELCdrStream_checkSize(stream, kPayload)) {
        return QEL_FALSE;
    }
    memcpy(stream->currentPosition, ((const BenchSample *)sample)->bytes, kPayload);
    stream->currentPosition += kPayload;
    return QEL_TRUE;
}
int32_t NoKey()
{
    return PRES_TYPEPLUGIN_NO_KEY;
}
uint32_t MaxSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t)
{
    return kPayload + 4;
}
QELBool Now(QELClock *, QELNtpTime *time)
{
    time->sec = 1;
    time->frac = 0;
    return QEL_TRUE;
}

struct BatchBench {
    HUVA_WriterHistory_Plugin *table = nullptr;
    PRESTypePlugin type;
    PRESWriterHistoryDriverProperty property;
    QELClock clock;
    PRESWriterHistoryDriver *driver = nullptr;
    REDASequenceNumber sns[3] = {};
    int32_t sessionIndex = 0;

    BatchBench()
    {
        memset(&type, 0, sizeof(type));
        type.serialize = Serialize;
        type.get_key_kind = NoKey;
        type.get_serialized_sample_max_size = MaxSize;
        type.get_serialized_sample_min_size = MaxSize;
        type.kind = PRES_TYPEPLUGIN_KIND_BUILTIN;
        memset(&clock, 0, sizeof(clock));
        clock.getTime = Now;
        PRESWriterHistoryDriverProperty_initialize(&property);
        property.topicName = (char *)"Bench";
        property.typeName = (char *)"BenchSample";
        property.batchingEnabled = 1;
        property.batchMaxSamples = 32;
        property.initialBatches = 4;
        property.maxBatches = -1;
        property.initialSamples = 64;
        property.sessionCount = 1;
        HUVA_WriterHistory_MemoryPlugin_create(&table);
        MIGRtpsGuid guid = {{1, 2, 3}, 0x102};
        driver = PRESWriterHistoryDriver_new(&sns[0], &sns[1], &sns[2], &property, &guid, &guid, nullptr, nullptr, 0,
                                             nullptr, nullptr, &type, nullptr, PRES_WRITER_HISTORY_MEMORY_PLUGIN_NAME,
                                             table, 1, &sessionIndex, &clock, &clock, 0, nullptr, nullptr, nullptr,
                                             nullptr, nullptr);
    }
    ~BatchBench()
    {
        PRESWriterHistoryDriver_delete(driver);
        if (table != nullptr) {
            table->destroy(table);
        }
    }
    void flush()
    {
        HUVA_WriterHistory_Sample *batch = nullptr;
        int32_t index = 0;
        int32_t count = 0;
        int32_t reason = 0;
        PRESWriterHistoryDriver_flush(driver, &reason, &batch, &index, nullptr, nullptr, &count, QEL_TRUE, nullptr);
        if (count == 1) {
            int32_t freed = 0;
            table->return_sample_loan(table, &freed, driver->_whHnd, batch, nullptr);
        }
    }
    bool write(const BenchSample *sample)
    {
        int32_t reason = 0;
        QELBool flushNeeded = QEL_FALSE;
        QELBool ok = PRESWriterHistoryDriver_serializeSampleInBatch(driver, &reason, nullptr, &flushNeeded, 0, nullptr,
                                                                    nullptr, nullptr, nullptr, sample, nullptr, nullptr,
                                                                    0, 0, nullptr, nullptr);
        if (flushNeeded) {
            flush();
        }
        return ok || flushNeeded;
    }
};

void PRESWriterHistoryDriver_serializeSampleInBatch_64B(benchmark::State &state)
{
    BatchBench bench;
    if (bench.driver == nullptr) {
        state.SkipWithError("driver not created");
        return;
    }
    BenchSample sample;
    memset(sample.bytes, 0x5A, sizeof(sample.bytes));
    for (int i = 0; i < 1000; ++i) { /* warm the pools up */
        bench.write(&sample);
    }
    const unsigned long before = g_mallocCalls;
    for (auto _ : state) {
        if (!bench.write(&sample)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocsPerWrite"] = (double)(g_mallocCalls - before) / (double)state.iterations();
}
BENCHMARK(PRESWriterHistoryDriver_serializeSampleInBatch_64B);

/* The anchor: the same 64 bytes appended to a buffer that restarts when full. */
void Anchor_memcpy_64B(benchmark::State &state)
{
    static unsigned char buffer[32 * kPayload];
    BenchSample sample;
    memset(sample.bytes, 0x5A, sizeof(sample.bytes));
    size_t offset = 0;
    for (auto _ : state) {
        memcpy(buffer + offset, sample.bytes, kPayload);
        offset = offset + kPayload >= sizeof(buffer) ? 0 : offset + kPayload;
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Anchor_memcpy_64B);

} // namespace

BENCHMARK_MAIN();
