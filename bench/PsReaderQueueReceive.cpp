/*
 * Keyless 12-byte samples through the keyless reader queue per second: each
 * DATA of a reliable writer stored by newData (entry from the pool, payload
 * deserialized) in the writer's queue, committed in order by commitData
 * every 64 samples, then taken and the loans finished. Beside the anchor
 * measured in the same run with another implementation's throughput tool
 * (12 B samples, publisher and subscriber in one process), or "anchor
 * unavailable" without the tool. Steady state must not allocate:
 * "allocs_per_sample" counts malloc calls.
 */
#include <benchmark/benchmark.h>
#include <string.h>

#include "DdsperfAnchor.h"
#include "MallocCallCounter.h"
#include "commend/BeReaderService.h"
#include "pres/readerqueue/PsReaderQueue.h"

namespace {

const int kBatch = 64;

uint32_t g_benchSamples[2 * kBatch][3];
bool g_benchSampleUsed[2 * kBatch];

void *PsReaderQueueBench_getSample(PRESTypePluginEndpointData, void **handle)
{
    for (int i = 0; i < 2 * kBatch; ++i) {
        if (!g_benchSampleUsed[i]) {
            g_benchSampleUsed[i] = true;
            *handle = nullptr;
            return g_benchSamples[i];
        }
    }
    return nullptr;
}

void PsReaderQueueBench_returnSample(PRESTypePluginEndpointData, void *sample, void *)
{
    g_benchSampleUsed[(static_cast<uint32_t(*)[3]>(sample) - g_benchSamples)] = false;
}

void *PsReaderQueueBench_create(PRESTypePluginEndpointData)
{
    return new uint32_t[3]();
}

QELBool PsReaderQueueBench_destroy(PRESTypePluginEndpointData, void *sample)
{
    delete[] static_cast<uint32_t *>(sample);
    return QEL_TRUE;
}

QELBool PsReaderQueueBench_deserialize(PRESTypePluginEndpointData, void **sample, QELBool *, QELCdrStream *stream,
                                       QELBool deserializeEncapsulation, QELBool deserializeSample, void *)
{
    if (deserializeEncapsulation && !QELCdrStream_readEncapsulationHeader(stream)) {
        return QEL_FALSE;
    }
    uint32_t *words = static_cast<uint32_t *>(*sample);
    for (int i = 0; deserializeSample && i < 3; ++i) {
        if (!QELCdrStream_deserializeUnsignedLong(stream, &words[i])) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

PRESPsReaderQueue *PsReaderQueueBench_queue(PRESTypePlugin *plugin)
{
    memset(plugin, 0, sizeof(*plugin));
    plugin->create_sample = PsReaderQueueBench_create;
    plugin->destroy_sample = PsReaderQueueBench_destroy;
    plugin->get_sample = PsReaderQueueBench_getSample;
    plugin->return_sample = PsReaderQueueBench_returnSample;
    plugin->deserialize = PsReaderQueueBench_deserialize;
    PRESPsReaderQueueProperty p;
    memset(&p, 0, sizeof(p));
    p.sampleAllocation = {2 * kBatch, 2 * kBatch, 1};
    p.maxSamplesPerRemoteWriter = -1;
    p.remoteWriterAllocation = {1, 1, 1};
    p.remoteVirtualWriterAllocation = {1, 1, 1};
    p.infoAllocation = {kBatch, kBatch, 1};
    p.outstandingReadAllocation = {1, 1, 1};
    p.maxSamplesPerRead = kBatch;
    p.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    p.deadline = QEL_NTP_TIME_INFINITE_INITIALIZER;
    p.autopurgeNoWriterSamplesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
    p.autopurgeDisposedSamplesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
    p.autopurgeDisposedInstancesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
    p.history.kind = 1;
    p.checkpointFrequency = 1;
    p.serviceAllocation.localReaderAllocation = {1, 1, 1};
    p.serviceAllocation.remoteWriterAllocation = {1, 1, 1};
    p.serializedSampleBufferSize = -1;
    p.dataRepresentationMask = 1;
    static int reader = 0;
    return PRESPsReaderQueue_new(&p, nullptr, nullptr, nullptr, plugin, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, &reader);
}

void BM_NewDataCommitTake(benchmark::State &state)
{
    memset(g_benchSampleUsed, 0, sizeof(g_benchSampleUsed));
    PRESTypePlugin plugin;
    PRESPsReaderQueue *queue = PsReaderQueueBench_queue(&plugin);
    if (queue == nullptr) {
        state.SkipWithError("no queue");
        return;
    }
    PRESPsReaderQueueRemoteWriterSettings settings;
    memset(&settings, 0, sizeof(settings));
    settings.remoteWriterGuid.prefix.hostId = 1;
    settings.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
    PRESPsReaderQueueRemoteWriterQueue *writer =
        PRESPsReaderQueue_getRemoteWriterQueue(queue, nullptr, nullptr, &settings, QEL_FALSE);
    if (writer == nullptr) {
        state.SkipWithError("no writer");
        PRESPsReaderQueue_delete(queue);
        return;
    }
    unsigned char payload[16] = {0, 1, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    COMMENDReceivedSample received;
    memset(&received, 0, sizeof(received));
    received.sample.flags = 0x1 | 0x4;
    received.sample.data.pointer = reinterpret_cast<char *>(payload);
    received.sample.data.length = sizeof(payload);
    received.writerGuid = settings.remoteWriterGuid;
    received.vendorId = 0x0101;
    const QELNtpTime now = {1, 0};
    uint32_t sn = 0;
    int64_t samples = 0;
    unsigned long mallocs = 0;
    bool failed = false;
    /* One round: a batch stored, committed, taken and given back. */
    auto round = [&]() {
        const REDASequenceNumber first = {0, sn + 1};
        for (int i = 0; i < kBatch; ++i) {
            received.sample.writerSn = {0, ++sn};
            QELBool available = QEL_FALSE;
            int32_t lost = 0, lostReason = 0, rejected = 0, rejectedReason = 0;
            uint32_t qosMask = 0, mask = 0;
            if (!PRESPsReaderQueue_newData(queue, &available, &lost, &lostReason, &rejected, &rejectedReason, &qosMask,
                                           writer, &first, &first, QEL_TRUE, &received, nullptr, nullptr, 0, -1, &now,
                                           &now, &mask, nullptr, nullptr)) {
                failed = true;
            }
        }
        const REDASequenceNumber next = {0, sn + 1};
        uint32_t mask = 0;
        PRESPsReaderQueue_commitData(queue, nullptr, writer, &next, 0, &now, &now, &mask, nullptr);
        void **data = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t count = 0, infoCount = 0, status = 0;
        PRESPsReaderQueue_take(queue, nullptr, &data, &count, &infos, &infoCount, &status, kBatch, 0xFFFF, 0xFFFF,
                               0xFFFF, -1, &mask, nullptr);
        if (count != kBatch) {
            failed = true;
        }
        if (infoCount > 0) {
            PRESPsReaderQueue_finish(queue, infos, infoCount, &mask, nullptr);
            void **infoArray = reinterpret_cast<void **>(infos);
            PRESPsReaderQueue_returnSampleArray(queue, &infoArray, &data);
        }
    };
    round(); /* the pools' first use */
    for (auto _ : state) {
        const unsigned long before = g_mallocCalls;
        round();
        mallocs += g_mallocCalls - before;
        samples += kBatch;
        if (failed) {
            state.SkipWithError("a sample was refused or not taken");
            break;
        }
    }
    state.SetItemsProcessed(samples);
    state.counters["samples_per_s"] = benchmark::Counter((double)samples, benchmark::Counter::kIsRate);
    const double anchor = DdsperfAnchor_samplesPerSecond();
    if (anchor > 0) {
        state.counters["anchor_samples_per_s"] = anchor;
        state.counters["ratio_to_anchor"] = benchmark::Counter((double)samples / anchor, benchmark::Counter::kIsRate);
    } else {
        state.SetLabel("anchor unavailable");
    }
    state.counters["allocs_per_sample"] = samples > 0 ? (double)mallocs / (double)samples : 0;
    PRESPsReaderQueue_returnAllRemoteWriterQueues(queue);
    PRESPsReaderQueue_delete(queue);
}
BENCHMARK(BM_NewDataCommitTake);

} // namespace

BENCHMARK_MAIN();
