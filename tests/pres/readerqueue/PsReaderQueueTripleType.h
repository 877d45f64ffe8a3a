#ifndef QEL_TESTS_PRES_READERQUEUE_PSREADERQUEUETRIPLETYPE_H
#define QEL_TESTS_PRES_READERQUEUE_PSREADERQUEUETRIPLETYPE_H

#include <string.h>

#include <vector>

#include "cdr/Stream.h"
#include "pres/common/TypePlugin.h"

/*
 * The 12-byte keyless struct {long a; long b; long c;} as a type plug-in
 * that really reads and writes its three words. The queue's samples come
 * from a store that outlives the queue, as a real plug-in's pool does;
 * installing the plug-in empties the store.
 */
inline uint32_t g_psTripleSamples[256][3];
inline int g_psTripleNext = 0;

inline void *PsTriple_getSample(PRESTypePluginEndpointData, void **handle)
{
    *handle = nullptr;
    return g_psTripleNext < 256 ? g_psTripleSamples[g_psTripleNext++] : nullptr;
}

inline void PsTriple_returnSample(PRESTypePluginEndpointData, void *, void *) {}

inline void *PsTriple_createSample(PRESTypePluginEndpointData)
{
    return new uint32_t[3]();
}

inline QELBool PsTriple_destroySample(PRESTypePluginEndpointData, void *sample)
{
    delete[] static_cast<uint32_t *>(sample);
    return QEL_TRUE;
}

inline QELBool PsTriple_deserialize(PRESTypePluginEndpointData, void **sample, QELBool *, QELCdrStream *stream,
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

inline QELBool PsTriple_serialize(PRESTypePluginEndpointData, const void *sample, QELCdrStream *stream,
                                  QELBool serializeEncapsulation, QELCdrEncapsulationId id, QELBool serializeSample,
                                  void *)
{
    if (serializeEncapsulation && !QELCdrStream_writeEncapsulationHeader(stream, id)) {
        return QEL_FALSE;
    }
    const uint32_t *words = static_cast<const uint32_t *>(sample);
    for (int i = 0; serializeSample && i < 3; ++i) {
        if (!QELCdrStream_serializeUnsignedLong(stream, words[i])) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/*
 * For tests that check every buffer went back: the samples lent from a
 * free list of N slots, counting those out. A test keeps its store past the
 * queue and names it to the plug-in functions below.
 */
template <int N>
struct PsTripleCountedStore {
    uint32_t words[N][3];
    std::vector<int> free;
    int outstanding = 0;
    void reset()
    {
        free.clear();
        for (int i = N - 1; i >= 0; --i) {
            free.push_back(i);
        }
        outstanding = 0;
    }
};

template <auto &store>
void *PsTripleCountedStore_getSample(PRESTypePluginEndpointData, void **handle)
{
    *handle = nullptr;
    if (store.free.empty()) {
        return nullptr;
    }
    const int slot = store.free.back();
    store.free.pop_back();
    ++store.outstanding;
    return store.words[slot];
}

template <auto &store>
void PsTripleCountedStore_returnSample(PRESTypePluginEndpointData, void *sample, void *)
{
    store.free.push_back((int)((static_cast<uint32_t(*)[3]>(sample)) - store.words));
    --store.outstanding;
}

/* Samples from the store, read as the three words: the plug-in's other functions are the test's. */
template <auto &store>
void PsTripleCountedStore_install(PRESTypePlugin *plugin)
{
    store.reset();
    plugin->get_sample = PsTripleCountedStore_getSample<store>;
    plugin->return_sample = PsTripleCountedStore_returnSample<store>;
    plugin->deserialize = PsTriple_deserialize;
}

inline uint32_t PsTriple_serializedSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t,
                                        const void *)
{
    return 16;
}

inline uint32_t PsTriple_maxSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t)
{
    return 16;
}

inline void PsTriple_install(PRESTypePlugin *plugin)
{
    g_psTripleNext = 0;
    memset(plugin, 0, sizeof(*plugin));
    plugin->create_sample = PsTriple_createSample;
    plugin->destroy_sample = PsTriple_destroySample;
    plugin->get_sample = PsTriple_getSample;
    plugin->return_sample = PsTriple_returnSample;
    plugin->deserialize = PsTriple_deserialize;
    plugin->serialize = PsTriple_serialize;
    plugin->get_serialized_sample_size = PsTriple_serializedSize;
    plugin->get_serialized_sample_max_size = PsTriple_maxSize;
}

#endif
