#ifndef QEL_TESTS_PRES_READERQUEUE_PSREADERQUEUETRIPLETYPE_H
#define QEL_TESTS_PRES_READERQUEUE_PSREADERQUEUETRIPLETYPE_H

#include <string.h>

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
