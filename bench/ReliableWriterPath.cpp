/*
 * The reliable path in one process: our reliable writer to our reliable
 * reader, both ways over a seeded path that drops 0 %, 1 % or 10 % of each
 * side's messages (no duplicates, no reordering), for 64-byte and 1 KiB
 * samples. One iteration writes a batch of samples and drives the pair
 * (pushes, piggyback and periodic heartbeats, ACKNACKs, repairs) until the
 * writer has them all acknowledged; items/s are samples/s.
 *
 * "timesMemcpy" is our time over the time memcpy takes to copy the same
 * samples' bytes once, both measured in the same run: the anchor.
 * "allocsPerWrite" and "allocsPerAckNack" count heap calls (malloc, calloc,
 * realloc, which every heap-layer and operator new allocation ends in) made
 * inside the writer's write and inside the writer's handling of each message
 * from the reader, after a warm-up; the test transport's own recording of
 * sent messages and the test listeners' records are left out. Zero means
 * the steady path allocates nothing. "ackNacksPerSample" and
 * "droppedPerSample" (messages lost either way) show the path did its work.
 */
#include <benchmark/benchmark.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "commend/SrWriterLossyFixture.h"

namespace {

unsigned long g_allocCalls = 0;
bool g_counting = false;

const int64_t kBatch = 128;
const int64_t kWarmUp = 1024;
const int kMaxRounds = 10000;

class ReliablePath : public SrWriterLossyFixture {
public:
    ReliablePath(int32_t payloadSize, int dropPercent)
        : payload((size_t)payloadSize), toReader(2026u, dropPercent, 0, 1), toWriter(7919u, dropPercent, 0, 1)
    {}
    void TestBody() override {}

    bool start()
    {
        SetUp();
        if (writerService == nullptr || service == nullptr) {
            return false;
        }
        writerSender.transport.plugin.send = recordUncounted;
        readerSender.transport.plugin.send = recordUncounted;
        payload[0] = 0x00;
        payload[1] = 0x01;
        queue.freeCount = 1000;
        sampleListener.onFirstUnackedSnChange = &firstUnackedUncounted;
        return createWriter(1, 0) && assertWriter() && matchReader();
    }
    void stop() { TearDown(); }

    /* Writes the next batch and drives both sides until the writer has it all acknowledged. */
    bool batch()
    {
        const int64_t end = next + kBatch;
        while (next < end) {
            if (!writeCounted(next++)) {
                return false;
            }
            pump(toReader, toWriter, false);
        }
        pump(toReader, toWriter, true);
        for (int round = 0; firstUnacked() < end; ++round) {
            if (round == kMaxRounds) {
                return false;
            }
            /* The writer's periodic heartbeat keeps asking when every answer was lost. */
            clock.advance(0, 1u << 28);
            fireDueWriterEvents();
            for (int i = 0; i < 4 && pump(toReader, toWriter, true); ++i) {
            }
        }
        trim();
        return true;
    }
    bool warmUp()
    {
        while (next <= kWarmUp) {
            if (!batch()) {
                return false;
            }
        }
        writeAllocs = 0;
        ackNackAllocs = 0;
        writes = 0;
        ackNacks = 0;
        toReader.dropped = 0;
        toWriter.dropped = 0;
        return true;
    }
    uint64_t dropped() const { return toReader.dropped + toWriter.dropped; }
    bool allDelivered() const { return delivered == (uint64_t)(next - 1) && loans == 0; }

    unsigned long writeAllocs = 0;
    unsigned long ackNackAllocs = 0;
    uint64_t writes = 0;
    uint64_t ackNacks = 0;

private:
    static QELBool recordUncounted(HUVA_Transport_Plugin *p, const HUVA_Transport_SendResource_t *r, const uint8_t *a,
                                   int32_t b, int32_t c, const HUVA_Transport_Buffer *buffers, int32_t count,
                                   REDAWorker *w)
    {
        const bool was = g_counting;
        g_counting = false;
        const QELBool ok = RecordingTransport::record(p, r, a, b, c, buffers, count, w);
        g_counting = was;
        return ok;
    }
    /* The test listener records each change in a growing list: the path's own cost is what is counted. */
    static QELBool firstUnackedUncounted(COMMENDWriterSampleListener *self, const REDASequenceNumber *a, const void *b,
                                         const void *c, int32_t perReader, const REDASequenceNumber *firstUnackedSn,
                                         REDAWorker *w)
    {
        const bool was = g_counting;
        g_counting = false;
        const QELBool ok = onFirstUnackedSnChange(self, a, b, c, perReader, firstUnackedSn, w);
        g_counting = was;
        return ok;
    }
    void deliverToWriter(const std::vector<unsigned char> &m) override
    {
        const unsigned long before = g_allocCalls;
        g_counting = true;
        parse(writerInterpreter, m);
        g_counting = false;
        ackNackAllocs += g_allocCalls - before;
        ++ackNacks;
    }
    bool writeCounted(int64_t value)
    {
        Stored *stored = new Stored();
        const REDASequenceNumber s = sn(value);
        const REDABuffer bytes = {(int32_t)payload.size(), (char *)payload.data()};
        MIGGeneratorSample_set(&stored->sample, &s, &s, nullptr, 0, nullptr, nullptr, nullptr, MIG_RTPS_DATA_FLAG_D, 0,
                               &bytes, nullptr, nullptr, nullptr, nullptr, nullptr);
        history[value] = stored;
        REDASequenceNumber firstUnackedSn = {0, 0};
        const unsigned long before = g_allocCalls;
        g_counting = true;
        const bool ok = COMMENDSrWriterService_write(&writerService->base, &firstUnackedSn, &srWriter, nullptr, nullptr,
                                                     &stored->sample, 0, nullptr, nullptr, worker) != 0;
        g_counting = false;
        writeAllocs += g_allocCalls - before;
        ++writes;
        return ok;
    }
    /* Lets go of what the writer no longer needs and of what the recorders kept. */
    void trim()
    {
        const int64_t acknowledged = firstUnacked();
        while (!history.empty() && history.begin()->first < acknowledged) {
            delete history.begin()->second;
            history.erase(history.begin());
        }
        if (writerRead == writerSender.messages.size()) {
            writerSender.messages.clear();
            writerSender.gatherLists.clear();
            writerRead = 0;
        }
        if (readerRead == readerSender.messages.size()) {
            readerSender.messages.clear();
            readerSender.gatherLists.clear();
            readerRead = 0;
        }
        delivered += queue.delivered.size();
        queue.delivered.clear();
        queue.calls.clear();
        queue.commits.clear();
        firstUnackedChanges.clear();
    }

    std::vector<unsigned char> payload;
    LossyPath toReader;
    LossyPath toWriter;
    int64_t next = 1;
    uint64_t delivered = 0;
};

double memcpySeconds(size_t size, uint64_t samples)
{
    std::vector<unsigned char> from(size, 0x5A), to(size);
    const auto begin = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < samples; ++i) {
        from[0] = (unsigned char)i;
        memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_ReliablePath(benchmark::State &state)
{
    const int32_t size = (int32_t)state.range(0);
    ReliablePath path(size, (int)state.range(1));
    if (!path.start() || !path.warmUp()) {
        state.SkipWithError("the reliable pair did not start");
        path.stop();
        return;
    }
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!path.batch()) {
            state.SkipWithError("a batch was not acknowledged");
            break;
        }
    }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const uint64_t samples = (uint64_t)state.iterations() * (uint64_t)kBatch;
    if (!path.allDelivered()) {
        state.SkipWithError("a sample was not delivered");
    }
    state.SetItemsProcessed((int64_t)samples);
    state.SetBytesProcessed((int64_t)samples * size);
    const double anchor = memcpySeconds((size_t)size, samples);
    state.counters["timesMemcpy"] = anchor > 0 ? ours / anchor : 0.0;
    state.counters["allocsPerWrite"] = path.writes != 0 ? (double)path.writeAllocs / (double)path.writes : 0.0;
    state.counters["allocsPerAckNack"] = path.ackNacks != 0 ? (double)path.ackNackAllocs / (double)path.ackNacks : 0.0;
    state.counters["ackNacksPerSample"] = samples != 0 ? (double)path.ackNacks / (double)samples : 0.0;
    state.counters["droppedPerSample"] = samples != 0 ? (double)path.dropped() / (double)samples : 0.0;
    path.stop();
}
BENCHMARK(BM_ReliablePath)
    ->ArgNames({"bytes", "lossPercent"})
    ->ArgsProduct({{64, 1024}, {0, 1, 10}})
    ->Unit(benchmark::kMicrosecond);

/* The anchor on its own: memcpy of one batch of the same samples' bytes. */
void BM_MemcpyAnchor(benchmark::State &state)
{
    const size_t size = (size_t)state.range(0);
    std::vector<unsigned char> from(size, 0x5A), to(size);
    for (auto _ : state) {
        for (int64_t i = 0; i < kBatch; ++i) {
            from[0] = (unsigned char)i;
            memcpy(to.data(), from.data(), size);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kBatch);
    state.SetBytesProcessed((int64_t)state.iterations() * kBatch * (int64_t)size);
}
BENCHMARK(BM_MemcpyAnchor)->ArgName("bytes")->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond);

} // namespace

extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t count, size_t size);
extern "C" void *__libc_realloc(void *block, size_t size);
extern "C" void *malloc(size_t size)
{
    if (g_counting) {
        ++g_allocCalls;
    }
    return __libc_malloc(size);
}
extern "C" void *calloc(size_t count, size_t size)
{
    if (g_counting) {
        ++g_allocCalls;
    }
    return __libc_calloc(count, size);
}
extern "C" void *realloc(void *block, size_t size)
{
    if (g_counting) {
        ++g_allocCalls;
    }
    return __libc_realloc(block, size);
}

BENCHMARK_MAIN();
