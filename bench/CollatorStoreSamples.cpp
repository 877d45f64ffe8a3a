/*
 * Keyed 12-byte samples stored and filed per second by the keyed reader
 * queue's storage, with 1 and 1000 instances: per sample an entry from the
 * pool, its inline QoS read (key hash and status info), its instance found by
 * key hash, the entry filed under the instance and counted unread; taking it
 * gives it back. Beside the anchor measured in the same run with another
 * implementation's throughput tool (12 B samples, publisher and subscriber in
 * one process; about 1.07 M samples/s when first recorded), or "anchor
 * unavailable" without the tool. Steady state must not allocate:
 * "allocs_per_sample" counts malloc calls.
 */
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "DdsperfAnchor.h"
#include "MallocCallCounter.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorI.h"
#include "reda/FastBufferPool.h"

namespace {

const int kBatch = 64;

void *CollatorStoreBench_create(PRESTypePluginEndpointData)
{
    return new char[12]();
}

QELBool CollatorStoreBench_destroy(PRESTypePluginEndpointData, void *sample)
{
    delete[] static_cast<char *>(sample);
    return QEL_TRUE;
}

int32_t CollatorStoreBench_keyKind(void)
{
    return 1;
}

void BM_StoreAndFileKeyedSamples(benchmark::State &state)
{
    const int instances = (int)state.range(0);
    PRESTypePlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    plugin.get_key_kind = CollatorStoreBench_keyKind;
    plugin.create_sample = CollatorStoreBench_create;
    plugin.destroy_sample = CollatorStoreBench_destroy;
    PRESCstReaderCollatorProperty property;
    PRESCstReaderCollatorProperty_initialize(&property);
    property.instanceHashBuckets = 1024;
    property.sampleAllocation.initial = 2 * kBatch;
    property.instanceAllocation.initial = instances;
    property.totalInstanceAllocation.initial = instances;
    int reader = 0;
    PRESCstReaderCollator *collator =
        PRESCstReaderCollator_new(&property, &reader, &plugin, nullptr, nullptr, nullptr, &reader);
    if (collator == nullptr) {
        state.SkipWithError("no collator");
        return;
    }
    /* One inline QoS per instance: its key hash, an alive status, the sentinel; little-endian. */
    std::vector<std::vector<unsigned char>> lists((size_t)instances);
    QELNtpTime now = {1, 0};
    for (int i = 0; i < instances; ++i) {
        PRESCstReaderCollatorKeyHash keyHash;
        memset(&keyHash, 0, sizeof(keyHash));
        memcpy(keyHash.value, &i, sizeof(i));
        keyHash.length = 16;
        keyHash.kind = PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR;
        PRESCstReaderCollatorKeyedEntry *keyed = PRESCstReaderCollator_newKeyedEntry(collator, &keyHash, nullptr);
        PRESCstReaderCollatorInstanceEntry *instance =
            keyed != nullptr
                ? PRESCstReaderCollator_addRegisteredInstanceEntry(collator, keyed, QEL_TRUE, &now, nullptr)
                : nullptr;
        if (instance == nullptr) {
            state.SkipWithError("no instance");
            PRESCstReaderCollator_delete(collator);
            return;
        }
        instance->viewState = PRES_CST_READER_COLLATOR_VIEW_STATE_NEW;
        instance->instanceState = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
        std::vector<unsigned char> &list = lists[(size_t)i];
        const unsigned char header[4] = {0x70, 0, 16, 0};
        list.insert(list.end(), header, header + 4);
        list.insert(list.end(), keyHash.value, keyHash.value + 16);
        const unsigned char status[8] = {0x71, 0, 4, 0, 0, 0, 0, 0};
        list.insert(list.end(), status, status + 8);
        const unsigned char sentinel[4] = {1, 0, 0, 0};
        list.insert(list.end(), sentinel, sentinel + 4);
    }
    PRESCstReaderCollatorRemoteWriterQueue queue;
    memset(&queue, 0, sizeof(queue));
    queue.writerGuid.objectId = 0x102;
    queue.virtualGuid = queue.writerGuid;
    queue.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    PRESCstReaderCollatorReceivedData data;
    memset(&data, 0, sizeof(data));
    data.stream = &stream;
    data.submessageFlags = PRES_CST_READER_COLLATOR_DATA_FLAG_INLINE_QOS;
    PRESCstReaderCollatorEntry *filed[kBatch];
    int64_t stored = 0;
    int next = 0;
    bool failed = false;
    unsigned long mallocsBefore = 0;
    bool warm = false;
    for (auto _ : state) {
        if (!warm) {
            warm = true;
            mallocsBefore = g_mallocCalls;
        }
        for (int i = 0; i < kBatch; ++i, next = (next + 1) % instances) {
            int32_t reason = 0;
            PRESCstReaderCollatorEntry *entry = PRESCstReaderCollator_getCollatorEntry(
                collator, &reason, QEL_TRUE, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_TRUE);
            std::vector<unsigned char> &list = lists[(size_t)next];
            QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(list.data()), (int32_t)list.size());
            QELCdrStream_setEndianness(&stream, 1);
            data.inlineQosLength = (int32_t)list.size();
            PRESCstReaderCollatorKeyedEntry *keyed = nullptr;
            if (entry == nullptr ||
                !PRESCstReaderCollator_storeInlineQos(collator, &queue, entry, &reason, &data, nullptr, QEL_FALSE) ||
                (keyed = PRESCstReaderCollator_findKeyedEntry(collator, &entry->keyHash)) == nullptr ||
                PRESCstReaderCollator_addEntryToInstance(&entry->instanceEntryNode, collator, keyed->instanceEntry,
                                                         &reason, QEL_TRUE) == nullptr) {
                failed = true;
                break;
            }
            PRESCstReaderCollator_incrementReadConditionNotReadCount(collator, entry);
            filed[i] = entry;
            ++stored;
        }
        /* Taking the batch gives every entry back. */
        for (int i = 0; i < kBatch && !failed; ++i) {
            PRESCstReaderCollatorEntry *entry = filed[i];
            PRESCstReaderCollator_decrementReadConditionCounts(collator, entry);
            PRESCstReaderCollatorInstanceEntry *instance = entry->instanceEntry;
            REDAInlineList_removeNodeEA(&entry->instanceEntryNode);
            --instance->entryCount;
            --instance->sampleCount;
            if (REDAInlineList_getSize(&instance->entries) == 0) {
                REDAInlineList_removeNodeEA(&instance->node);
            }
            --collator->cachedSampleCount;
            REDAFastBufferPool_returnBuffer(collator->entryPool, entry);
        }
        if (failed)
            break;
    }
    unsigned long mallocs = g_mallocCalls - mallocsBefore;
    if (failed)
        state.SkipWithError("a sample was refused");
    state.counters["samples_per_s"] = benchmark::Counter((double)stored, benchmark::Counter::kIsRate);
    const double anchor = DdsperfAnchor_samplesPerSecond();
    if (anchor > 0) {
        state.counters["anchor_samples_per_s"] = anchor;
        state.counters["ratio_to_anchor"] = benchmark::Counter((double)stored / anchor, benchmark::Counter::kIsRate);
    } else {
        state.SetLabel("anchor unavailable");
    }
    state.counters["allocs_per_sample"] = stored > 0 ? (double)mallocs / (double)stored : 0;
    PRESCstReaderCollator_delete(collator);
}
BENCHMARK(BM_StoreAndFileKeyedSamples)->Arg(1)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
