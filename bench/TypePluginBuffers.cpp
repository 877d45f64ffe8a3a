/*
 * A writer's serialization buffers: getBuffer/returnBuffer pairs per second
 * from the writer's buffer pool and from the heap (a pool limit of 0), beside
 * plain malloc/free pairs of the same sizes in the same run. "allocsPerPair"
 * counts malloc calls in the measured loop: zero on the pool path.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include "MallocCallCounter.h"
#include "pres/common/TypePluginDefault.h"
#include "reda/Buffer.h"

namespace {

const char *const kPoolBufferMaxSize = "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size";

uint32_t maxSerializedSize(PRESTypePluginEndpointData parameter, QELBool, QELCdrEncapsulationId, uint32_t)
{
    return (uint32_t) * (const int *)parameter;
}

uint32_t serializedSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t, const void *sample)
{
    return (uint32_t) * (const int *)sample;
}

void *createSample()
{
    return calloc(1, sizeof(int));
}

void destroySample(void *sample)
{
    free(sample);
}

/* One writer whose samples serialize to at most maxSize bytes, its pool limit given as text. */
struct BenchWriter {
    int maxSize;
    PRESTypePluginProperty property;
    PRESTypePluginEndpointInfo info;
    PRESTypePluginDefaultParticipantData *participant = nullptr;
    PRESTypePluginDefaultEndpointData *data = nullptr;

    BenchWriter(int size, const char *poolLimit) : maxSize(size), property{kPoolBufferMaxSize, poolLimit, QEL_FALSE}
    {
        memset(&info, 0, sizeof(info));
        info.endpointKind = 2;
        info.guidLength = 16;
        info.reservedOne = 1;
        info.initialSampleCount = 4;
        info.maxSampleCount = -1;
        info.initialInstanceCount = 1;
        info.maxInstanceCount = -1;
        info.maxSamplesPerBatch = -1;
        info.maxDataBytesPerBatch = -1;
        info.initialBatchCount = 1;
        info.maxBatchCount = -1;
        info.property = {1, &property};
        participant = PRESTypePluginDefaultParticipantData_new(nullptr);
        data = PRESTypePluginDefaultEndpointData_newWithSampleFunctions(participant, &info, createSample, destroySample,
                                                                        nullptr, nullptr);
        if (data == nullptr || !PRESTypePluginDefaultEndpointData_createWriterPool(data, &info, maxSerializedSize,
                                                                                   &maxSize, serializedSize, nullptr)) {
            abort();
        }
    }
    ~BenchWriter()
    {
        PRESTypePluginDefaultEndpointData_delete(data);
        PRESTypePluginDefaultParticipantData_delete(participant);
    }
};

void runPairs(benchmark::State &state, const char *poolLimit)
{
    const int size = (int)state.range(0);
    BenchWriter writer(size, poolLimit);
    const unsigned long before = g_mallocCalls;
    for (auto _ : state) {
        REDABuffer buffer = {0, nullptr};
        if (!PRESTypePluginDefaultEndpointData_getBuffer(writer.data, &buffer, 1, &size) || buffer.pointer == nullptr) {
            state.SkipWithError("no buffer");
            break;
        }
        benchmark::DoNotOptimize(buffer.pointer);
        PRESTypePluginDefaultEndpointData_returnBuffer(writer.data, &buffer, 1);
    }
    state.counters["allocsPerPair"] =
        benchmark::Counter((double)(g_mallocCalls - before), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());
}

void BM_PoolBufferPairs(benchmark::State &state)
{
    runPairs(state, "-1");
}

void BM_HeapBufferPairs(benchmark::State &state)
{
    runPairs(state, "0");
}

/* The anchor: malloc/free of what the heap path allocates (the size and its header word). */
void BM_MallocFreePairs(benchmark::State &state)
{
    const size_t size = (size_t)state.range(0) + 4;
    const unsigned long before = g_mallocCalls;
    for (auto _ : state) {
        void *block = malloc(size);
        benchmark::DoNotOptimize(block);
        free(block);
    }
    state.counters["allocsPerPair"] =
        benchmark::Counter((double)(g_mallocCalls - before), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PoolBufferPairs)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_HeapBufferPairs)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_MallocFreePairs)->Arg(64)->Arg(1024)->Arg(65536);

} // namespace

BENCHMARK_MAIN();
