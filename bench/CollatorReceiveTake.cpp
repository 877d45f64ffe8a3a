/*
 * Keyed 12-byte samples of a reliable writer through the keyed reader queue
 * per second, with 1, 100 and 10,000 instances: each sample received in
 * order (newData, which commits and admits it), then every sample taken and
 * its loan finished; by a reader that takes every sample as it comes, and by
 * readers that filter redundant samples (of TOPIC and of INSTANCE access).
 * Beside Cyclone DDS writing and taking the same samples in this process,
 * measured in the same run ("cyclone_samples_per_s" and the ratio). Steady
 * state must not allocate: "allocs_per_sample" counts malloc calls.
 */
#include <benchmark/benchmark.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <vector>

#include "MallocCallCounter.h"
#include "commend/BeReaderService.h"
#include "dds/dds.h"
#include "mig/Generator.h"
#include "pres/readerqueue/CollatorQueue.h"

#include "Sample12.h"

namespace {

const int kBatch = 64;

/* User samples from a free list filled up front: the queue's steady state then allocates nothing. */
struct CollatorBenchSamples {
    std::vector<std::vector<char>> storage;
    std::vector<void *> free;
};
CollatorBenchSamples g_samples;

void *CollatorBench_get(PRESTypePluginEndpointData, void **handle)
{
    *handle = nullptr;
    if (g_samples.free.empty()) {
        return nullptr;
    }
    void *sample = g_samples.free.back();
    g_samples.free.pop_back();
    return sample;
}

void CollatorBench_giveBack(PRESTypePluginEndpointData, void *sample, void *)
{
    g_samples.free.push_back(sample);
}

void *CollatorBench_create(PRESTypePluginEndpointData)
{
    return new char[16]();
}

QELBool CollatorBench_destroy(PRESTypePluginEndpointData, void *sample)
{
    delete[] static_cast<char *>(sample);
    return QEL_TRUE;
}

int32_t CollatorBench_keyKind(void)
{
    return PRES_CST_READER_COLLATOR_KEY_KIND_HASH;
}

/* The payload: a 4-octet header, then the 4-octet key and 8 more octets. */
QELBool CollatorBench_deserialize(PRESTypePluginEndpointData, void **sample, QELBool *, QELCdrStream *stream, QELBool,
                                  QELBool, void *)
{
    if (!QELCdrStream_checkSize(stream, 16)) {
        return QEL_FALSE;
    }
    QELCdrStream_incrementCurrentPosition(stream, 4);
    memcpy(*sample, stream->currentPosition, 12);
    QELCdrStream_incrementCurrentPosition(stream, 12);
    return QEL_TRUE;
}

QELBool CollatorBench_toKeyHash(PRESTypePluginEndpointData, QELCdrStream *stream, MIGRtpsKeyHash *keyHash, QELBool,
                                void *)
{
    if (!QELCdrStream_checkSize(stream, 8)) {
        return QEL_FALSE;
    }
    memset(keyHash, 0, sizeof(*keyHash));
    memcpy(keyHash->value, stream->currentPosition + 4, 4);
    keyHash->length = 16;
    return QEL_TRUE;
}

/* Cyclone writing and taking the same samples, in samples per second; measured once per instance count. */
double CollatorBench_cyclone(int instances)
{
    static std::map<int, double> measured;
    const auto known = measured.find(instances);
    if (known != measured.end()) {
        return known->second;
    }
    setenv("CYCLONEDDS_URI",
           "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface address=\"127.0.0.1\"/>"
           "</Interfaces><AllowMulticast>false</AllowMulticast></General></Domain></CycloneDDS>",
           1);
    const dds_entity_t participant = dds_create_participant((dds_domainid_t)(1 + getpid() % 200), nullptr, nullptr);
    const dds_entity_t topic = dds_create_topic(participant, &Oracle_Sample12_desc, "collator_bench", nullptr, nullptr);
    dds_qos_t *qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
    dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, kBatch);
    const dds_entity_t reader = dds_create_reader(participant, topic, qos, nullptr);
    const dds_entity_t writer = dds_create_writer(participant, topic, qos, nullptr);
    dds_delete_qos(qos);
    Oracle_Sample12 buffers[kBatch];
    void *samples[kBatch];
    dds_sample_info_t infos[kBatch];
    for (int i = 0; i < kBatch; ++i) {
        samples[i] = &buffers[i];
    }
    int64_t moved = 0;
    int next = 0;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = std::chrono::duration<double>(0);
    while (elapsed.count() < 1.0) {
        for (int i = 0; i < kBatch; ++i, next = (next + 1) % instances) {
            Oracle_Sample12 sample = {next, i, 0};
            dds_write(writer, &sample);
        }
        int32_t taken;
        while ((taken = dds_take(reader, samples, infos, kBatch, kBatch)) > 0) {
            moved += taken;
        }
        elapsed = std::chrono::steady_clock::now() - start;
    }
    dds_delete(participant);
    measured[instances] = (double)moved / elapsed.count();
    return measured[instances];
}

/*
 * The reader's virtual writer mode: 0 takes every sample as it comes; 1 (every user reader's default) filters the
 * samples a redundant writer delivered already, keeping what each virtual writer delivered per instance (access
 * scope INSTANCE) or per writer (TOPIC).
 */
void KeyedReceiveCommitTake(benchmark::State &state, int32_t virtualWriterMode, int32_t accessScope)
{
    const int instances = (int)state.range(0);
    g_samples.storage.assign((size_t)(4 * kBatch + 16), std::vector<char>(16, 0));
    g_samples.free.clear();
    for (std::vector<char> &sample : g_samples.storage) {
        g_samples.free.push_back(sample.data());
    }
    PRESTypePlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    plugin.get_key_kind = CollatorBench_keyKind;
    plugin.create_sample = CollatorBench_create;
    plugin.destroy_sample = CollatorBench_destroy;
    plugin.get_sample = CollatorBench_get;
    plugin.return_sample = CollatorBench_giveBack;
    plugin.deserialize = CollatorBench_deserialize;
    plugin.serialized_sample_to_keyhash = CollatorBench_toKeyHash;
    PRESCstReaderCollatorProperty property;
    PRESCstReaderCollatorProperty_initialize(&property);
    property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    property.instanceHashBuckets = 1024;
    property.sampleAllocation = {2 * kBatch, -1, -1};
    property.instanceAllocation = {instances, -1, -1};
    property.totalInstanceAllocation = {instances, -1, -1};
    property.history.depth = kBatch;
    property.infoAllocation = {2 * kBatch, -1, -1};
    property.maxSamplesPerRead = kBatch;
    property.keepMinimumStateForInstances = QEL_FALSE;
    property.virtualWriterMode = virtualWriterMode;
    property.presentation.accessScope = accessScope;
    int reader = 0;
    PRESCstReaderCollator *collator =
        PRESCstReaderCollator_new(&property, &reader, &plugin, nullptr, nullptr, nullptr, &reader);
    if (collator == nullptr || !PRESCstReaderCollator_createVirtualState(collator, nullptr)) {
        PRESCstReaderCollator_delete(collator);
        state.SkipWithError("no collator");
        return;
    }
    MIGRtpsGuid writerGuid;
    memset(&writerGuid, 0, sizeof(writerGuid));
    writerGuid.objectId = 0x102;
    QELNtpTime lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
    REDASequenceNumber firstVirtual;
    int32_t reason = 0;
    PRESCstReaderCollatorRemoteWriterQueue *writer = PRESCstReaderCollator_getRemoteWriterQueue(
        collator, &reason, &firstVirtual, &writerGuid, nullptr, nullptr, &lifespan, 0, 0, nullptr,
        PRES_READER_QUEUE_RELIABILITY_RELIABLE, nullptr, QEL_FALSE, 0, QEL_FALSE);
    std::vector<std::vector<unsigned char>> payloads((size_t)instances, std::vector<unsigned char>(16, 0));
    std::vector<COMMENDReceivedSample> received((size_t)instances);
    for (int i = 0; i < instances; ++i) {
        payloads[(size_t)i][1] = 1;
        memcpy(&payloads[(size_t)i][4], &i, 4);
        COMMENDReceivedSample &r = received[(size_t)i];
        memset(&r, 0, sizeof(r));
        r.sample.flags = 0x1 | PRES_CST_READER_COLLATOR_DATA_FLAG_DATA;
        r.sample.data.pointer = reinterpret_cast<char *>(payloads[(size_t)i].data());
        r.sample.data.length = 16;
        r.writerGuid = writerGuid;
    }
    const QELNtpTime now = {10, 0};
    uint32_t changes[33] = {};
    int64_t moved = 0;
    int64_t sn = 0;
    int next = 0;
    bool failed = writer == nullptr;
    unsigned long mallocsBefore = 0;
    bool warm = false;
    for (auto _ : state) {
        if (failed) {
            break;
        }
        for (int i = 0; i < kBatch; ++i, next = (next + 1) % instances) {
            COMMENDReceivedSample &r = received[(size_t)next];
            r.sample.writerSn = REDASequenceNumber_fromInt64(++sn);
            const REDASequenceNumber first = r.sample.writerSn;
            const REDASequenceNumber after = REDASequenceNumber_fromInt64(sn + 1);
            QELBool available = QEL_FALSE;
            int32_t lost = 0, lostReason = 0, rejected = 0, rejectedReason = 0;
            PRESCstReaderCollatorKeyHash rejectedInstance;
            uint32_t qosMask = 0, mask = 0;
            if (!PRESCstReaderCollator_newData(collator, &available, &lost, &lostReason, &rejected, &rejectedReason,
                                               &rejectedInstance, &qosMask, writer, &first, &after, QEL_TRUE, &r,
                                               nullptr, nullptr, 0, -1, &now, &now, &mask, changes, nullptr) ||
                rejected != 0) {
                failed = true;
                break;
            }
        }
        void **data = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t dataCount = 0, infoCount = 0, status = 0;
        uint32_t mask = 0;
        PRESCstReaderCollator_take(collator, nullptr, &data, &dataCount, &infos, &infoCount, &status, -1, 0xFFFFFFFFu,
                                   0xFFFFFFFFu, 0xFFFFFFFFu, -1, nullptr, &mask, changes);
        moved += infoCount;
        if (infos != nullptr) {
            PRESCstReaderCollator_finish(collator, data, dataCount, infos, infoCount, &mask, nullptr);
            void **infoArray = reinterpret_cast<void **>(infos);
            PRESCstReaderCollator_returnSampleArrays(collator, &infoArray, &data);
        }
        if (infoCount != kBatch) {
            failed = true;
        }
        if (!warm && sn >= instances) {
            /* The first batches register the instances; the steady state starts after them. */
            warm = true;
            mallocsBefore = g_mallocCalls;
            moved = 0;
        }
    }
    const unsigned long mallocs = g_mallocCalls - mallocsBefore;
    if (failed) {
        state.SkipWithError("a sample was refused or not taken");
    }
    state.counters["samples_per_s"] = benchmark::Counter((double)moved, benchmark::Counter::kIsRate);
    PRESCstReaderCollator_delete(collator);
    const double cyclone = CollatorBench_cyclone(instances);
    state.counters["cyclone_samples_per_s"] = cyclone;
    state.counters["ratio_to_cyclone"] =
        benchmark::Counter(cyclone > 0 ? (double)moved / cyclone : 0, benchmark::Counter::kIsRate);
    state.counters["allocs_per_sample"] = moved > 0 ? (double)mallocs / (double)moved : 0;
}

void BM_KeyedReceiveCommitTake(benchmark::State &state)
{
    KeyedReceiveCommitTake(state, 0, PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC);
}
BENCHMARK(BM_KeyedReceiveCommitTake)->Arg(1)->Arg(100)->Arg(10000);

void BM_KeyedReceiveCommitTakeFilteringTopic(benchmark::State &state)
{
    KeyedReceiveCommitTake(state, 1, PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC);
}
BENCHMARK(BM_KeyedReceiveCommitTakeFilteringTopic)->Arg(1)->Arg(100)->Arg(10000);

void BM_KeyedReceiveCommitTakeFilteringInstance(benchmark::State &state)
{
    KeyedReceiveCommitTake(state, 1, PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE);
}
BENCHMARK(BM_KeyedReceiveCommitTakeFilteringInstance)->Arg(1)->Arg(100)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
