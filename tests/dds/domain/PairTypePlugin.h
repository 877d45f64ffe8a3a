#ifndef QEL_TESTS_DDS_DOMAIN_PAIRTYPEPLUGIN_H
#define QEL_TESTS_DDS_DOMAIN_PAIRTYPEPLUGIN_H

#include <string.h>

#include "cdr/Stream.h"
#include "pres/common/TypePlugin.h"

/*
 * A {key, value} type of two 32-bit words that needs no endpoint data: the
 * serialized form is a little-endian CDR header and the eight octets as they
 * lie in memory. The key is the first word; the unkeyed plug-in has none.
 */
struct PairSample {
    int32_t key;
    int32_t value;
};

struct PairTypePlugin {
    static int32_t keyed() { return PRES_TYPEPLUGIN_USER_KEY; }
    static int32_t unkeyed() { return PRES_TYPEPLUGIN_NO_KEY; }
    static uint32_t maxSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t) { return 12; }
    static uint32_t keyMaxSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t) { return 8; }
    static void *create(PRESTypePluginEndpointData) { return new PairSample(); }
    static QELBool destroy(PRESTypePluginEndpointData, void *sample)
    {
        delete static_cast<PairSample *>(sample);
        return QEL_TRUE;
    }
    static void *get(PRESTypePluginEndpointData, void **handle)
    {
        PairSample *sample = new PairSample();
        *handle = sample;
        return sample;
    }
    static void giveBack(PRESTypePluginEndpointData, void *sample, void *) { delete static_cast<PairSample *>(sample); }
    static QELBool copy(PRESTypePluginEndpointData, void *destination, const void *source)
    {
        memcpy(destination, source, sizeof(PairSample));
        return QEL_TRUE;
    }
    static QELBool put(QELCdrStream *stream, const void *bytes, uint32_t length, QELBool header)
    {
        static const char kHeader[4] = {0, 1, 0, 0};
        if (!QELCdrStream_checkSize(stream, (header ? 4 : 0) + length)) {
            return QEL_FALSE;
        }
        if (header) {
            QELCdrStream_putBytes(stream, kHeader, 4);
        }
        if (length > 0) {
            QELCdrStream_putBytes(stream, bytes, length);
        }
        return QEL_TRUE;
    }
    static QELBool serialize(PRESTypePluginEndpointData, const void *sample, QELCdrStream *stream, QELBool header,
                             QELCdrEncapsulationId, QELBool withSample, void *)
    {
        return put(stream, sample, withSample && sample != nullptr ? sizeof(PairSample) : 0, header);
    }
    static QELBool serializeKey(PRESTypePluginEndpointData, const void *sample, QELCdrStream *stream, QELBool header,
                                QELCdrEncapsulationId, QELBool, void *)
    {
        return put(stream, sample, sizeof(int32_t), header);
    }
    static QELBool take(void **sample, QELBool *dropSample, QELCdrStream *stream, QELBool header, uint32_t length)
    {
        if (header) {
            if (!QELCdrStream_checkSize(stream, 4)) {
                return QEL_FALSE;
            }
            char bytes[4];
            QELCdrStream_getBytes(stream, bytes, 4);
        }
        if (QELCdrStream_getRemainder(stream) == 0) {
            *dropSample = QEL_TRUE;
            return QEL_TRUE;
        }
        if (!QELCdrStream_checkSize(stream, length)) {
            return QEL_FALSE;
        }
        QELCdrStream_getBytes(stream, *sample, length);
        return QEL_TRUE;
    }
    static QELBool deserialize(PRESTypePluginEndpointData, void **sample, QELBool *dropSample, QELCdrStream *stream,
                               QELBool header, QELBool, void *)
    {
        return take(sample, dropSample, stream, header, sizeof(PairSample));
    }
    static QELBool deserializeKey(PRESTypePluginEndpointData, void **sample, QELBool *dropSample, QELCdrStream *stream,
                                  QELBool header, QELBool, void *)
    {
        return take(sample, dropSample, stream, header, sizeof(int32_t));
    }
    static QELBool toKeyHash(PRESTypePluginEndpointData, MIGRtpsKeyHash *keyHash, const void *sample,
                             QELCdrEncapsulationId)
    {
        memset(keyHash, 0, sizeof(*keyHash));
        const uint32_t key = (uint32_t) static_cast<const PairSample *>(sample)->key;
        keyHash->value[0] = (unsigned char)(key >> 24);
        keyHash->value[1] = (unsigned char)(key >> 16);
        keyHash->value[2] = (unsigned char)(key >> 8);
        keyHash->value[3] = (unsigned char)key;
        keyHash->length = 16;
        return QEL_TRUE;
    }

    static PRESTypePlugin make(bool withKey)
    {
        PRESTypePlugin plugin;
        memset(&plugin, 0, sizeof(plugin));
        plugin.get_key_kind = withKey ? keyed : unkeyed;
        plugin.create_sample = create;
        plugin.destroy_sample = destroy;
        plugin.get_sample = get;
        plugin.return_sample = giveBack;
        plugin.copy_sample = copy;
        plugin.serialize = serialize;
        plugin.deserialize = deserialize;
        plugin.serialize_key = serializeKey;
        plugin.deserialize_key = deserializeKey;
        plugin.instance_to_keyhash = toKeyHash;
        plugin.get_serialized_sample_max_size = maxSize;
        plugin.get_serialized_sample_min_size = maxSize;
        plugin.get_serialized_key_max_size = keyMaxSize;
        plugin.kind = PRES_TYPEPLUGIN_KIND_BUILTIN;
        plugin.endpointTypeName = withKey ? "KeyedPair" : "Pair";
        return plugin;
    }
};

#endif
