/*
 * The in-memory writer history's steady state: add_sample with its
 * acknowledgement and removal per second (keep last depth 1, and keep all
 * acknowledged every 10 samples), and one acknowledgement point moved over
 * 10,000 stored samples. Each runs beside an anchor doing the same
 * bookkeeping in a plain ordered map: the ratio of the two items/s figures
 * is the result. "poolGrowth" counts entry-pool buffers made during the
 * measured loop: zero means no allocation per steady-state add.
 */
#include <benchmark/benchmark.h>
#include <string.h>

#include <map>

#include "osapi/Clock.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryMemory.h"
#include "writer_history/WriterHistoryMemoryOps.h"
#include "writer_history/WriterHistorySample.h"

#include "WriterHistoryBenchHistory.h"

namespace {

struct BenchHistory : WriterHistoryBenchHistory {
    BenchHistory(int32_t historyKind, int32_t depth) : WriterHistoryBenchHistory(historyKind, depth) { create(); }

    void add()
    {
        int32_t count = 0;
        HUVA_WriterHistory_Sample *samples[1] = {};
        int32_t indexes[1] = {};
        HUVA_WriterHistory_InstanceHandle key;
        memset(&key, 0, sizeof(key));
        key.keyHash[0] = 1;
        key.length = 16;
        static const int userSample = 1;
        PRESFilterStatus status = {};
        table->add_sample(table, &count, samples, indexes, nullptr, nullptr, handle, 0, &key, nullptr, 1, &userSample,
                          nullptr, &status, nullptr, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr);
        for (int32_t i = 0; i < count; ++i) {
            int32_t freed = 0;
            table->return_sample_loan(table, &freed, handle, samples[i], nullptr);
        }
    }

    void acknowledgeAll()
    {
        int32_t freed = 0;
        const WriterHistoryMemory *history = (const WriterHistoryMemory *)handle;
        table->change_first_non_reclaimable_sn(table, &freed, nullptr, handle, 0, nullptr, 0, &history->nextSn,
                                               nullptr);
    }

    int32_t poolBuffers() const { return ((const WriterHistoryMemory *)handle)->entryPool->bufferCount; }
};

struct AnchorSample {
    int key;
    bool acked;
};

void WriterHistory_AddAckKeepLast(benchmark::State &state)
{
    BenchHistory history(0, 1);
    for (int i = 0; i < 100; ++i) {
        history.add();
    }
    const int32_t before = history.poolBuffers();
    for (auto _ : state) {
        history.add();
        history.acknowledgeAll();
    }
    state.counters["poolGrowth"] = history.poolBuffers() - before;
    state.SetItemsProcessed(state.iterations());
}

void WriterHistory_AddAckKeepAllEvery10(benchmark::State &state)
{
    BenchHistory history(1, 1);
    const int32_t before = history.poolBuffers();
    int64_t n = 0;
    for (auto _ : state) {
        history.add();
        if (++n % 10 == 0) {
            history.acknowledgeAll();
        }
    }
    state.counters["poolGrowth"] = history.poolBuffers() - before;
    state.SetItemsProcessed(state.iterations());
}

void Anchor_OrderedMapAddAckEvery10(benchmark::State &state)
{
    std::map<int64_t, AnchorSample> samples;
    int64_t next = 1;
    for (auto _ : state) {
        samples[next++] = {1, false};
        if (next % 10 == 0) {
            samples.erase(samples.begin(), samples.lower_bound(next));
        }
        benchmark::DoNotOptimize(samples);
    }
    state.SetItemsProcessed(state.iterations());
}

void WriterHistory_AcknowledgeTenThousand(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        BenchHistory *history = new BenchHistory(1, 1);
        for (int i = 0; i < 10000; ++i) {
            history->add();
        }
        state.ResumeTiming();
        history->acknowledgeAll();
        state.PauseTiming();
        delete history;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

void Anchor_OrderedMapAcknowledgeTenThousand(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::map<int64_t, AnchorSample> samples;
        for (int64_t i = 1; i <= 10000; ++i) {
            samples[i] = {1, false};
        }
        state.ResumeTiming();
        for (auto &entry : samples) {
            entry.second.acked = true;
        }
        samples.clear();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

} /* namespace */

BENCHMARK(WriterHistory_AddAckKeepLast);
BENCHMARK(WriterHistory_AddAckKeepAllEvery10);
BENCHMARK(Anchor_OrderedMapAddAckEvery10);
BENCHMARK(WriterHistory_AcknowledgeTenThousand)->Unit(benchmark::kMicrosecond);
BENCHMARK(Anchor_OrderedMapAcknowledgeTenThousand)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
