/*
 * Application acknowledgement in the in-memory writer history: assert_app_ack
 * per second with 100 readers needing it. Each round writes one sample,
 * acknowledges it at the protocol level, then every reader states its whole
 * acknowledged set [1, n]; the last reader's APP_ACK releases the sample.
 * Beside it an anchor keeps each reader's highest acknowledged SN in a plain
 * ordered map and recomputes the minimum over all readers per APP_ACK: the
 * ratio of the two items/s figures is the result.
 */
#include <benchmark/benchmark.h>
#include <string.h>

#include <map>
#include <vector>

#include "mig/AppAck.h"
#include "osapi/Clock.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryMemory.h"
#include "writer_history/WriterHistoryMemoryOps.h"
#include "writer_history/WriterHistorySample.h"

#include "WriterHistoryBenchHistory.h"

namespace {

const int kReaders = 100;

struct AppAckHistory : WriterHistoryBenchHistory {
    std::vector<MIGRtpsGuid> readers;
    int64_t written = 0;

    AppAckHistory() : WriterHistoryBenchHistory(1, 1)
    {
        guid.prefix.hostId = 1;
        guid.objectId = 0x102;
        property.keepVirtualWriters = 1;
        property.ackKind = 1;
        property.maxRemoteReaders = -1;
        property.maxAppAckRemoteReaders = -1;
        property.initialVirtualWriters = 2;
        property.maxVirtualWriters = -1;
        property.virtualWriterIncrement = -1;
        create();
        for (int i = 0; i < kReaders; ++i) {
            MIGRtpsGuid reader = guid;
            reader.prefix.hostId = 100 + (uint32_t)i;
            reader.objectId = 0x107;
            readers.push_back(reader);
            int32_t freed = 0;
            table->assert_remote_reader(table, &freed, handle, nullptr, &reader, nullptr, 1, 0, 1);
        }
    }

    void writeAndProtocolAck()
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
        ++written;
        int32_t freed = 0;
        const WriterHistoryMemory *history = (const WriterHistoryMemory *)handle;
        table->change_first_non_reclaimable_sn(table, &freed, nullptr, handle, 0, nullptr, 0, &history->nextSn,
                                               nullptr);
    }

    void appAck(const MIGRtpsGuid &reader)
    {
        MIGRtpsAppAckInterval interval;
        memset(&interval, 0, sizeof(interval));
        interval.firstSn = REDASequenceNumber_fromInt64(1);
        interval.lastSn = REDASequenceNumber_fromInt64(written);
        MIGRtpsAppAckPerVirtualWriter ack;
        memset(&ack, 0, sizeof(ack));
        MIGRtpsAppAckPerVirtualWriter_initialize(&ack, &guid, nullptr, &interval, 1);
        int32_t freed = 0;
        table->assert_app_ack(table, &freed, handle, &ack, nullptr, &reader, 0, nullptr, nullptr);
    }

    int32_t sampleCount() const { return ((const WriterHistoryMemory *)handle)->sampleCount; }
};

void WriterHistory_AssertAppAck100Readers(benchmark::State &state)
{
    AppAckHistory history;
    int64_t acks = 0;
    for (auto _ : state) {
        history.writeAndProtocolAck();
        for (const MIGRtpsGuid &reader : history.readers) {
            history.appAck(reader);
        }
        acks += kReaders;
    }
    state.counters["samplesLeft"] = history.sampleCount();
    state.SetItemsProcessed(acks);
}

void Anchor_OrderedMapMinimumOver100Readers(benchmark::State &state)
{
    std::map<int, int64_t> acked;
    std::map<int64_t, bool> samples;
    for (int i = 0; i < kReaders; ++i) {
        acked[i] = 0;
    }
    int64_t written = 0;
    int64_t acks = 0;
    for (auto _ : state) {
        samples[++written] = false;
        for (int i = 0; i < kReaders; ++i) {
            acked[i] = written;
            int64_t minimum = written;
            for (const auto &reader : acked) {
                minimum = reader.second < minimum ? reader.second : minimum;
            }
            samples.erase(samples.begin(), samples.upper_bound(minimum));
        }
        acks += kReaders;
        benchmark::DoNotOptimize(samples);
    }
    state.SetItemsProcessed(acks);
}

} /* namespace */

BENCHMARK(WriterHistory_AssertAppAck100Readers);
BENCHMARK(Anchor_OrderedMapMinimumOver100Readers);

BENCHMARK_MAIN();
