/*
 * Virtual samples asserted and committed per second by a reader queue's
 * virtual writer list: every virtual sample arrives once from each of its
 * physical writers (1 or 3, redundant delivery), then the commit loop takes
 * it, moves the last committed number and removes it. Beside the anchor
 * measured with another implementation's throughput tool (1.07 M samples/s
 * of 12 B over UDPv4 loopback).
 */
#include <benchmark/benchmark.h>
#include <string.h>

#include "pres/readerqueue/VirtualWriter.h"
#include "pres/readerqueue/VirtualWriterList.h"

namespace {

const double kAnchorSamplesPerSecond = 1.07e6;
const int kBatch = 64;

MIGRtpsGuid VirtualWriterCommitBench_guid(uint32_t host, uint32_t object)
{
    MIGRtpsGuid guid;
    memset(&guid, 0, sizeof(guid));
    guid.prefix.hostId = host;
    guid.objectId = object;
    return guid;
}

void BM_AssertAndCommitVirtualSamples(benchmark::State &state)
{
    const int physicalWriters = (int)state.range(0);
    PRESReaderQueueVirtualWriterListProperty property;
    PRESReaderQueueVirtualWriterListProperty_initialize(&property);
    PRESReaderQueueVirtualWriterList *list = PRESReaderQueueVirtualWriterList_new(&property, nullptr, nullptr);
    MIGRtpsGuid readerGuid = VirtualWriterCommitBench_guid(0xAA, 0xC7);
    PRESReaderQueueVirtualReader *reader =
        list != nullptr ? PRESReaderQueueVirtualWriterList_assertVirtualReader(list, &readerGuid, nullptr, nullptr)
                        : nullptr;
    MIGRtpsGuid writerGuid = VirtualWriterCommitBench_guid(0x01020304, 1);
    PRESReaderQueueVirtualWriter *writer =
        reader != nullptr
            ? PRESReaderQueueVirtualWriterList_assertVirtualWriter(list, reader, nullptr, &writerGuid, QEL_FALSE)
            : nullptr;
    if (writer == nullptr) {
        state.SkipWithError("no virtual writer");
        PRESReaderQueueVirtualWriterList_delete(list);
        return;
    }
    MIGRtpsGuid physical[3];
    for (int i = 0; i < 3; ++i)
        physical[i] = VirtualWriterCommitBench_guid(0xEE, 0x100u + (uint32_t)i);
    int64_t next = 1;
    int64_t committed = 0;
    bool failed = false;
    for (auto _ : state) {
        for (int i = 0; i < kBatch && !failed; ++i, ++next) {
            REDASequenceNumber sn = REDASequenceNumber_fromInt64(next);
            for (int p = 0; p < physicalWriters; ++p) {
                void *copy = reinterpret_cast<void *>(static_cast<uintptr_t>(0x1000u + (unsigned)p));
                if (PRESReaderQueueVirtualWriter_assertVirtualSample(
                        writer, nullptr, nullptr, nullptr, nullptr, &sn, copy, &physical[p], nullptr, nullptr,
                        PRES_READER_QUEUE_RELIABILITY_RELIABLE, nullptr, nullptr, copy) == nullptr) {
                    failed = true;
                }
            }
        }
        PRESReaderQueueVirtualSample *sample;
        while ((sample = PRESReaderQueueVirtualWriter_getNextCommittableVirtualSample(writer)) != nullptr) {
            benchmark::DoNotOptimize(sample->commitValue);
            writer->lastCommittedVirtualSn = sample->virtualSn;
            PRESReaderQueueVirtualWriter_removeVirtualSample(writer, sample);
            ++committed;
        }
    }
    if (failed || committed != next - 1)
        state.SkipWithError("a virtual sample was refused or never committed");
    state.counters["samples_per_s"] = benchmark::Counter((double)committed, benchmark::Counter::kIsRate);
    state.counters["anchor_samples_per_s"] = kAnchorSamplesPerSecond;
    state.counters["ratio_to_anchor"] =
        benchmark::Counter((double)committed / kAnchorSamplesPerSecond, benchmark::Counter::kIsRate);
    PRESReaderQueueVirtualWriterList_delete(list);
}
BENCHMARK(BM_AssertAndCommitVirtualSamples)->Arg(1)->Arg(3);

} // namespace

BENCHMARK_MAIN();
