/*
 * The unbatched write path of a keyed writer: PRESWriterHistoryDriver_addWrite
 * of one 8-byte keyed sample into the in-memory history (keep last, depth 1,
 * writes cycling over 16 instances), then PRESWriterHistoryDriver_finish of
 * its session sample as a sent sample's would be. Beside it an anchor keeps
 * the newest bytes of each key in an ordered map. The ratio of the two
 * items/s figures is the result. "allocsPerWrite" counts heap allocations
 * (malloc calls, which every heap-layer allocation ends in) during the
 * measured loop, per write: zero means a steady stream of writes allocates
 * nothing.
 */
#include <benchmark/benchmark.h>
#include <string.h>

#include <map>

#include "cdr/Stream.h"
#include "osapi/Clock.h"
#include "pres/common/TypePlugin.h"
#include "writer_history/PRESWriterHistoryDriver.h"
#include "writer_history/WriterHistoryMemoryOps.h"

#include "MallocCallCounter.h"

namespace {

const int32_t kInstances = 16;

struct KeyedSample {
    int32_t key;
    int32_t value;
};

QELBool Serialize(PRESTypePluginEndpointData, const void *sample, QELCdrStream *stream, QELBool header,
                  QELCdrEncapsulationId id, QELBool withSample, void *)
{
    if (header && !QELCdrStream_writeEncapsulationHeader(stream, id)) {
        return QEL_FALSE;
    }
    if (!withSample || sample == nullptr) {
        return QEL_TRUE;
    }
    const KeyedSample *s = (const KeyedSample *)sample;
    return QELCdrStream_serializeLong(stream, s->key) && QELCdrStream_serializeLong(stream, s->value) ? QEL_TRUE
                                                                                                      : QEL_FALSE;
}
QELBool SerializeKey(PRESTypePluginEndpointData, const void *sample, QELCdrStream *stream, QELBool header,
                     QELCdrEncapsulationId id, QELBool, void *)
{
    if (header && !QELCdrStream_writeEncapsulationHeader(stream, id)) {
        return QEL_FALSE;
    }
    return QELCdrStream_serializeLong(stream, ((const KeyedSample *)sample)->key);
}
QELBool ToKeyHash(PRESTypePluginEndpointData, MIGRtpsKeyHash *keyHash, const void *sample, QELCdrEncapsulationId)
{
    memset(keyHash, 0, sizeof(*keyHash));
    const uint32_t key = (uint32_t)((const KeyedSample *)sample)->key;
    keyHash->value[0] = (unsigned char)(key >> 24);
    keyHash->value[1] = (unsigned char)(key >> 16);
    keyHash->value[2] = (unsigned char)(key >> 8);
    keyHash->value[3] = (unsigned char)key;
    keyHash->length = 16;
    return QEL_TRUE;
}
int32_t UserKey()
{
    return PRES_TYPEPLUGIN_USER_KEY;
}
uint32_t MaxSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t)
{
    return 12;
}
uint32_t KeyMaxSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t)
{
    return 8;
}
QELBool Now(QELClock *, QELNtpTime *time)
{
    time->sec = 1;
    time->frac = 0;
    return QEL_TRUE;
}

struct KeyedWriteBench {
    HUVA_WriterHistory_Plugin *table = nullptr;
    PRESTypePlugin type;
    PRESWriterHistoryDriverProperty property;
    QELClock clock;
    PRESWriterHistoryDriver *driver = nullptr;
    REDASequenceNumber sns[3] = {};
    int32_t sessionIndex = 0;

    KeyedWriteBench()
    {
        memset(&type, 0, sizeof(type));
        type.get_key_kind = UserKey;
        type.serialize = Serialize;
        type.serialize_key = SerializeKey;
        type.instance_to_keyhash = ToKeyHash;
        type.get_serialized_sample_max_size = MaxSize;
        type.get_serialized_sample_min_size = MaxSize;
        type.get_serialized_key_max_size = KeyMaxSize;
        type.kind = PRES_TYPEPLUGIN_KIND_BUILTIN;
        memset(&clock, 0, sizeof(clock));
        clock.getTime = Now;
        PRESWriterHistoryDriverProperty_initialize(&property);
        property.topicName = (char *)"Bench";
        property.typeName = (char *)"KeyedSample";
        property.historyKind = 0;
        property.historyDepth = 1;
        property.initialSamples = 64;
        property.sessionCount = 1;
        HUVA_WriterHistory_MemoryPlugin_create(&table);
        MIGRtpsGuid guid = {{1, 2, 3}, 0x102};
        driver = PRESWriterHistoryDriver_new(&sns[0], &sns[1], &sns[2], &property, &guid, &guid, nullptr, nullptr, 0,
                                             nullptr, nullptr, &type, nullptr, PRES_WRITER_HISTORY_MEMORY_PLUGIN_NAME,
                                             table, 1, &sessionIndex, &clock, &clock, 0, nullptr, nullptr, nullptr,
                                             nullptr, nullptr);
    }
    ~KeyedWriteBench()
    {
        PRESWriterHistoryDriver_delete(driver);
        if (table != nullptr) {
            table->destroy(table);
        }
    }
    /* One write and the finish of every session sample it made. */
    bool write(const KeyedSample *sample)
    {
        HUVA_WriterHistory_InstanceHandle unset;
        memset(&unset, 0, sizeof(unset));
        unset.length = 16;
        HUVA_WriterHistory_Sample *samples[1] = {};
        int32_t indexes[1] = {};
        int32_t count = 0;
        PRESWriterHistoryDriverWriteParams params;
        memset(&params, 0, sizeof(params));
        params.sessionSampleCount = &count;
        params.sessionSamples = samples;
        params.sessionIndexes = indexes;
        params.handle = &unset;
        params.userSample = sample;
        params.endianness = 1;
        int32_t reason = 0;
        if (!PRESWriterHistoryDriver_addWrite(driver, &reason, nullptr, &params, nullptr)) {
            return false;
        }
        for (int32_t i = 0; i < count; ++i) {
            if (PRESWriterHistoryDriver_finish(driver, samples[i], nullptr, nullptr) != 0) {
                return false;
            }
        }
        return true;
    }
};

void PRESWriterHistoryDriver_addWriteFinish_KeepLast1Keyed(benchmark::State &state)
{
    KeyedWriteBench bench;
    if (bench.driver == nullptr) {
        state.SkipWithError("driver not created");
        return;
    }
    KeyedSample sample = {0, 7};
    for (int i = 0; i < 1000; ++i) { /* every instance made, the pools warmed up */
        sample.key = i % kInstances;
        bench.write(&sample);
    }
    const unsigned long before = g_mallocCalls;
    int32_t n = 0;
    for (auto _ : state) {
        sample.key = n++ % kInstances;
        if (!bench.write(&sample)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocsPerWrite"] = (double)(g_mallocCalls - before) / (double)state.iterations();
}
BENCHMARK(PRESWriterHistoryDriver_addWriteFinish_KeepLast1Keyed);

/* The anchor: the newest 8 bytes of each key, replaced in an ordered map. */
void Anchor_OrderedMapKeepLast1Keyed(benchmark::State &state)
{
    std::map<int32_t, KeyedSample> newest;
    KeyedSample sample = {0, 7};
    int32_t n = 0;
    for (auto _ : state) {
        sample.key = n++ % kInstances;
        newest[sample.key] = sample;
        benchmark::DoNotOptimize(newest);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Anchor_OrderedMapKeepLast1Keyed);

} // namespace

BENCHMARK_MAIN();
