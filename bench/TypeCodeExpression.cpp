/*
 * Constant expressions of XML type definitions evaluated per second (bounds,
 * masks, labels naming constants), beside strtoll converting as many decimal
 * literals as the expressions hold, as the anchor. The ratio counter is the
 * time of one evaluation over the time of converting its literals: the cost
 * of tokenizing and parsing on top of reading the numbers.
 */
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "dds/typecode/TypeCodeExpression.h"
#include "osapi/Heap.h"

namespace {

/* Expressions with their literal count; identifiers count as one literal each. */
struct Sample {
    const char *text;
    int literals;
};

const Sample samples[] = {
    {"100", 1},
    {"2 * N + 1", 3},
    {"0xFF << 8 | 0x0F", 3},
    {"(1 << 4) - 1", 3},
    {"-M::N", 1},
    {"'A' + 1", 2},
    {"MAX_LEN / 4 * 3 + (MAX_LEN % 4)", 6},
    {"~0x0 & 0xFFFF0000", 3},
    {"9223372036854775807 - 7 * 1024", 3},
    {"(N + 1) * (N - 1) ^ 0x55AA", 5},
};

int constants(DDS_ExpressionEvaluator *, DDS_ExpressionValue *value, const char *identifier, void *)
{
    value->kind = DDS_TK_LONGLONG;
    value->value.longLongValue = strcmp(identifier, "MAX_LEN") == 0 ? 255 : 16;
    return 0;
}

struct Fixture {
    Fixture()
    {
        for (const Sample &s : samples) {
            literalCount += s.literals;
        }
        /* Literal texts of typical widths for the anchor. */
        for (int i = 0; i < literalCount; ++i) {
            literals.push_back(std::to_string((i * 2654435761u) % (i % 3 == 0 ? 100000u : 100u)));
        }
        evaluator = DDS_ExpressionEvaluator_new(constants, nullptr, 1);
    }
    ~Fixture() { QELOsapiHeap_freeStructure(evaluator); }
    int literalCount = 0;
    std::vector<std::string> literals;
    DDS_ExpressionEvaluator *evaluator = nullptr;
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

int64_t evaluateAll(Fixture &f)
{
    int64_t sum = 0;
    for (const Sample &s : samples) {
        DDS_ExpressionValue value;
        value.kind = DDS_TK_LONGLONG;
        if (DDS_ExpressionEvaluator_evaluate(f.evaluator, &value, s.text) == 0) {
            sum += value.value.longLongValue;
        }
    }
    return sum;
}

int64_t convertAll(Fixture &f)
{
    int64_t sum = 0;
    for (const std::string &literal : f.literals) {
        sum += strtoll(literal.c_str(), nullptr, 10);
    }
    return sum;
}

void BM_ExpressionEvaluate(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluateAll(f));
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)(sizeof(samples) / sizeof(samples[0])));
}

void BM_StrtollAnchor(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(convertAll(f));
    }
    /* One item per expression's worth of literals, comparable with the evaluation's items. */
    state.SetItemsProcessed(state.iterations() * (int64_t)(sizeof(samples) / sizeof(samples[0])));
}

/* Both in one loop: expressions per second of each and their ratio. */
void BM_ExpressionEvaluate_RatioToStrtoll(benchmark::State &state)
{
    Fixture &f = fixture();
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{};
    Clock::duration anchor{};
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        for (int i = 0; i < 100; ++i) {
            benchmark::DoNotOptimize(evaluateAll(f));
        }
        Clock::time_point t1 = Clock::now();
        for (int i = 0; i < 100; ++i) {
            benchmark::DoNotOptimize(convertAll(f));
        }
        anchor += Clock::now() - t1;
        ours += t1 - t0;
    }
    double expressions = (double)state.iterations() * 100.0 * (double)(sizeof(samples) / sizeof(samples[0]));
    double oursSeconds = std::chrono::duration<double>(ours).count();
    double anchorSeconds = std::chrono::duration<double>(anchor).count();
    state.counters["expressions_per_s"] = expressions / oursSeconds;
    state.counters["strtoll_equivalent_per_s"] = expressions / anchorSeconds;
    state.counters["ratio_ours_over_strtoll"] = oursSeconds / anchorSeconds;
}

BENCHMARK(BM_ExpressionEvaluate);
BENCHMARK(BM_StrtollAnchor);
BENCHMARK(BM_ExpressionEvaluate_RatioToStrtoll);

} // namespace

BENCHMARK_MAIN();
