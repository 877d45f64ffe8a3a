/*
 * Decoding and encoding one publication announcement of about 400 octets
 * through the publication type plug-in of a reader endpoint, beside memcpy of
 * the same octets measured in the same run: "xMemcpy" is our time per sample
 * over memcpy's. A received sample must take all it holds from the endpoint's
 * pools: "allocsPerSample" counts the heap allocations per decode and is 0.
 */
#include <benchmark/benchmark.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "MallocCallCounter.h"
#include "disc/PublicationData.h"

namespace {

PRESTypePluginProperty kPublicationLimits[] = {
    {"DiscBuiltinUserDataMaxLength", "256", QEL_FALSE},
    {"DiscBuiltinTopicDataMaxLength", "256", QEL_FALSE},
    {"DiscBuiltinTopicGroupDataMaxLength", "256", QEL_FALSE},
    {"DiscBuiltinPartitionMaxLength", "256", QEL_FALSE},
    {"DiscBuiltinMaxPartitions", "64", QEL_FALSE},
    {"DiscBuiltinPropertyListMaxLength", "32", QEL_FALSE},
    {"DiscBuiltinPropertyStringMaxLength", "1024", QEL_FALSE},
    {"DiscBTOLST", "-1", QEL_FALSE},
};

/* A reader endpoint of the publication plug-in and one encoded announcement. */
struct PublicationBench {
    PublicationBench()
    {
        PRESTypePluginEndpointInfo info;
        memset(&info, 0, sizeof(info));
        info.endpointKind = 1;
        info.guidLength = 16;
        info.reservedOne = 1;
        info.initialSampleCount = 4;
        info.maxSampleCount = 4;
        info.keyed = QEL_TRUE;
        info.initialInstanceCount = 1;
        info.maxInstanceCount = 4;
        info.maxSamplesPerBatch = -1;
        info.maxDataBytesPerBatch = -1;
        info.initialBatchCount = 1;
        info.maxBatchCount = -1;
        info.property.count = (int32_t)(sizeof(kPublicationLimits) / sizeof(kPublicationLimits[0]));
        info.property.entries = kPublicationLimits;
        endpoint = DISCBuiltinTopicPublicationDataPlugin_onEndpointAttached(nullptr, &info, QEL_TRUE, nullptr);
        sample = (DISCBuiltinTopicPublicationData *)DISCBuiltinTopicPublicationDataPool_getSample(endpoint, &handle);
        DISCBuiltinTopicPublicationData_initializeDefaults(sample);
        DISCBuiltinTopicPublicationParameterData *p = sample->parameters;
        sample->key = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x00000102u};
        strcpy(p->topic_name, "Example Squares");
        strcpy(p->type_name, "ShapeTypeExtended");
        for (int i = 0; i < 2; ++i) {
            p->unicast_locators.locator[i].kind = 1;
            p->unicast_locators.locator[i].address[12] = 10;
            p->unicast_locators.locator[i].address[15] = (unsigned char)(i + 1);
            p->unicast_locators.locator[i].port = 7411;
        }
        p->unicast_locators.count = 2;
        p->reliability.max_blocking_time.sec = 1;
        p->durability.kind = 1;
        p->liveliness.lease_duration = {10, 0u};
        p->deadline = {1, 0u};
        static DDS_Octet userData[96];
        memset(userData, 7, sizeof(userData));
        p->user_data = {96, 96, userData};
        static char partition[] = "sensors,actuators";
        p->partition = {(int32_t)sizeof(partition), (int32_t)sizeof(partition) - 1, partition};
        static char name[] = "squares writer";
        p->publication_name.name = name;
        p->publisher_entity_id = 0x000003C8u;
        p->type_max_size_serialized = 48;
        encoded.resize(DISCBuiltinTopicPublicationDataPlugin_getSerializedSampleMaxSize(endpoint, QEL_TRUE, 3, 0));
        encodedLength = encode(encoded.data(), (int32_t)encoded.size());
        encoded.resize((size_t)encodedLength);
        /* The values above are the bench's own, not the pools'. */
        p->user_data = {0, 0, nullptr};
        p->partition = {0, 0, nullptr};
        p->publication_name.name = nullptr;
        DISCBuiltinTopicPublicationDataPool_returnSample(endpoint, sample, handle);
        sample = nullptr;
    }
    ~PublicationBench() { DISCBuiltinTopicPublicationDataPlugin_onEndpointDetached(endpoint); }
    int32_t encode(char *buffer, int32_t capacity) const
    {
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, buffer, capacity);
        if (!DISCBuiltinTopicPublicationDataPlugin_serialize(endpoint, sample, &stream, QEL_TRUE, 3, QEL_TRUE,
                                                             nullptr)) {
            return -1;
        }
        return QELCdrStream_getCurrentPositionOffset(&stream);
    }
    bool decode()
    {
        void *taken = nullptr;
        void *received = DISCBuiltinTopicPublicationDataPool_getSample(endpoint, &taken);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, encoded.data(), (int32_t)encoded.size());
        const bool ok = received != nullptr && DISCBuiltinTopicPublicationDataPlugin_deserialize(
                                                   endpoint, &received, nullptr, &stream, QEL_TRUE, QEL_TRUE, nullptr);
        if (received != nullptr)
            DISCBuiltinTopicPublicationDataPool_returnSample(endpoint, received, taken);
        return ok;
    }
    PRESTypePluginEndpointData endpoint = nullptr;
    DISCBuiltinTopicPublicationData *sample = nullptr;
    void *handle = nullptr;
    std::vector<char> encoded;
    int32_t encodedLength = 0;
};

/* Nanoseconds per memcpy of the encoded octets, measured now. */
double memcpyNanoseconds(const std::vector<char> &encoded)
{
    std::vector<char> copy(encoded.size());
    const int rounds = 1000000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        memcpy(copy.data(), encoded.data(), encoded.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void reportBeside(benchmark::State &state, const PublicationBench &bench, double ourNanoseconds)
{
    state.counters["octets"] = (double)bench.encoded.size();
    state.counters["xMemcpy"] = ourNanoseconds / memcpyNanoseconds(bench.encoded);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bench.encoded.size());
}

void BM_DecodePublication(benchmark::State &state)
{
    PublicationBench bench;
    if (bench.encodedLength <= 0 || !bench.decode()) {
        state.SkipWithError("the announcement does not round-trip");
        return;
    }
    const unsigned long before = g_mallocCalls;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.decode());
    }
    const double elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.counters["allocsPerSample"] =
        benchmark::Counter((double)(g_mallocCalls - before), benchmark::Counter::kAvgIterations);
    reportBeside(state, bench, elapsed / (double)state.iterations());
}
BENCHMARK(BM_DecodePublication);

void BM_EncodePublication(benchmark::State &state)
{
    PublicationBench bench;
    void *handle = nullptr;
    bench.sample =
        (DISCBuiltinTopicPublicationData *)DISCBuiltinTopicPublicationDataPool_getSample(bench.endpoint, &handle);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, bench.encoded.data(), (int32_t)bench.encoded.size());
    if (bench.sample == nullptr ||
        !DISCBuiltinTopicPublicationDataPlugin_deserialize(bench.endpoint, (void **)&bench.sample, nullptr, &stream,
                                                           QEL_TRUE, QEL_TRUE, nullptr)) {
        state.SkipWithError("the announcement does not decode");
        return;
    }
    std::vector<char> out(bench.encoded.size() + 64);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.encode(out.data(), (int32_t)out.size()));
    }
    const double elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    reportBeside(state, bench, elapsed / (double)state.iterations());
    DISCBuiltinTopicPublicationDataPool_returnSample(bench.endpoint, bench.sample, handle);
    bench.sample = nullptr;
}
BENCHMARK(BM_EncodePublication);

} // namespace

BENCHMARK_MAIN();
