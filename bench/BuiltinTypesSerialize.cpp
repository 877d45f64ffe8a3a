/*
 * The predefined types' encoding: serialize and deserialize per second for a
 * KeyedString with a 64-octet value and for 1 KiB of Octets, under XCDR2
 * little-endian, beside Cyclone DDS's serializer on the IDL twins of the two
 * types in the same run; and key hashes per second. "allocsPerSerialize"
 * counts the heap allocations of a steady serialize: it must stay 0.
 */
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>
#include <vector>

#include "MallocCallCounter.h"
#include "builtin/CycloneBuiltinBench.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "osapi/Heap.h"

namespace {

/* One reader-and-writer endpoint of a type with the default limits. */
class Endpoint {
public:
    explicit Endpoint(PRESTypePlugin *plugin) : plugin_(plugin)
    {
        memset(&participantInfo_, 0, sizeof(participantInfo_));
        participantData_ =
            plugin_->on_participant_attached(nullptr, &participantInfo_, QEL_TRUE, nullptr, plugin_->typeCode);
        memset(&endpointInfo_, 0, sizeof(endpointInfo_));
        endpointInfo_.endpointKind = PRES_TYPEPLUGIN_ENDPOINT_READER;
        endpointInfo_.guidLength = 16;
        endpointInfo_.reservedOne = 1;
        endpointInfo_.initialSampleCount = 1;
        endpointInfo_.maxSampleCount = 1;
        endpointInfo_.keyed = QEL_TRUE;
        endpointInfo_.typePlugin = plugin_;
        endpointData_ = plugin_->on_endpoint_attached(participantData_, &endpointInfo_, QEL_TRUE, nullptr);
        buffer_.resize(8192);
    }
    ~Endpoint()
    {
        plugin_->on_endpoint_detached(endpointData_);
        plugin_->on_participant_detached(participantData_);
        QELOsapiHeap_freeStructure(plugin_);
    }
    PRESTypePlugin *plugin() { return plugin_; }
    PRESTypePluginEndpointData data() { return endpointData_; }
    int32_t serialize(const void *sample)
    {
        QELCdrStream_init(&stream_);
        QELCdrStream_setBuffer(&stream_, buffer_.data(), (int32_t)buffer_.size());
        stream_.zeroPadding = QEL_TRUE;
        plugin_->serialize(endpointData_, sample, &stream_, QEL_TRUE, QEL_CDR_ENCAPSULATION_ID_CDR2_LE, QEL_TRUE,
                           nullptr);
        return QELCdrStream_getCurrentPositionOffset(&stream_);
    }
    bool deserialize(void *sample, int32_t length)
    {
        QELCdrStream input;
        QELCdrStream_init(&input);
        QELCdrStream_setBuffer(&input, buffer_.data(), length);
        return plugin_->deserialize(endpointData_, &sample, nullptr, &input, QEL_TRUE, QEL_TRUE, nullptr) != 0;
    }

private:
    PRESTypePlugin *plugin_;
    PRESTypePluginParticipantInfo participantInfo_;
    PRESTypePluginEndpointInfo endpointInfo_;
    PRESTypePluginParticipantData participantData_ = nullptr;
    PRESTypePluginEndpointData endpointData_ = nullptr;
    std::vector<char> buffer_;
    QELCdrStream stream_;
};

std::string g_key = "sensor/42/temperature";
std::string g_value(63, 'v');
std::vector<DDS_Octet> g_octets(1024, 0xA5);

void BM_KeyedStringSerialize(benchmark::State &state)
{
    Endpoint endpoint(DDS_KeyedStringPlugin_new());
    DDS_KeyedString sample = {const_cast<char *>(g_key.c_str()), const_cast<char *>(g_value.c_str())};
    endpoint.serialize(&sample);
    unsigned long before = g_mallocCalls;
    for (auto _ : state) {
        benchmark::DoNotOptimize(endpoint.serialize(&sample));
    }
    state.counters["allocsPerSerialize"] =
        benchmark::Counter((double)(g_mallocCalls - before) / (double)state.iterations());
    state.SetItemsProcessed(state.iterations());
}

void BM_KeyedStringDeserialize(benchmark::State &state)
{
    Endpoint endpoint(DDS_KeyedStringPlugin_new());
    DDS_KeyedString sample = {const_cast<char *>(g_key.c_str()), const_cast<char *>(g_value.c_str())};
    int32_t length = endpoint.serialize(&sample);
    void *target = endpoint.plugin()->create_sample(endpoint.data());
    for (auto _ : state) {
        benchmark::DoNotOptimize(endpoint.deserialize(target, length));
    }
    endpoint.plugin()->destroy_sample(endpoint.data(), target);
    state.SetItemsProcessed(state.iterations());
}

void BM_OctetsSerialize(benchmark::State &state)
{
    Endpoint endpoint(DDS_OctetsPlugin_new());
    DDS_Octets sample = {(DDS_Long)g_octets.size(), g_octets.data()};
    endpoint.serialize(&sample);
    unsigned long before = g_mallocCalls;
    for (auto _ : state) {
        benchmark::DoNotOptimize(endpoint.serialize(&sample));
    }
    state.counters["allocsPerSerialize"] =
        benchmark::Counter((double)(g_mallocCalls - before) / (double)state.iterations());
    state.SetItemsProcessed(state.iterations());
}

void BM_OctetsDeserialize(benchmark::State &state)
{
    Endpoint endpoint(DDS_OctetsPlugin_new());
    DDS_Octets sample = {(DDS_Long)g_octets.size(), g_octets.data()};
    int32_t length = endpoint.serialize(&sample);
    void *target = endpoint.plugin()->create_sample(endpoint.data());
    for (auto _ : state) {
        benchmark::DoNotOptimize(endpoint.deserialize(target, length));
    }
    endpoint.plugin()->destroy_sample(endpoint.data(), target);
    state.SetItemsProcessed(state.iterations());
}

void BM_KeyedStringInstanceToKeyHash(benchmark::State &state)
{
    Endpoint endpoint(DDS_KeyedStringPlugin_new());
    DDS_KeyedString sample = {const_cast<char *>(g_key.c_str()), const_cast<char *>(g_value.c_str())};
    MIGRtpsKeyHash keyHash;
    for (auto _ : state) {
        benchmark::DoNotOptimize(endpoint.plugin()->instance_to_keyhash(endpoint.data(), &keyHash, &sample, 0));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CycloneKeyedStringWrite(benchmark::State &state)
{
    cycloneBenchSetKeyedString(g_key.c_str(), g_value.c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(cycloneBenchWrite(0));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CycloneKeyedStringRead(benchmark::State &state)
{
    cycloneBenchSetKeyedString(g_key.c_str(), g_value.c_str());
    cycloneBenchWrite(0);
    for (auto _ : state) {
        cycloneBenchRead(0);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CycloneOctetsWrite(benchmark::State &state)
{
    cycloneBenchSetOctets(g_octets.data(), (uint32_t)g_octets.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(cycloneBenchWrite(1));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CycloneOctetsRead(benchmark::State &state)
{
    cycloneBenchSetOctets(g_octets.data(), (uint32_t)g_octets.size());
    cycloneBenchWrite(1);
    for (auto _ : state) {
        cycloneBenchRead(1);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_KeyedStringSerialize);
BENCHMARK(BM_CycloneKeyedStringWrite);
BENCHMARK(BM_KeyedStringDeserialize);
BENCHMARK(BM_CycloneKeyedStringRead);
BENCHMARK(BM_OctetsSerialize);
BENCHMARK(BM_CycloneOctetsWrite);
BENCHMARK(BM_OctetsDeserialize);
BENCHMARK(BM_CycloneOctetsRead);
BENCHMARK(BM_KeyedStringInstanceToKeyHash);

BENCHMARK_MAIN();
