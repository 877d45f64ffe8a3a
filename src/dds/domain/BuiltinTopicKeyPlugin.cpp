#include <string.h>

#include "dds/domain/BuiltinTopicDataPlugin.h"

namespace {

const int32_t kKeyOctets = 16;

} // namespace

QELBool DDS_BuiltinTopicKeyPlugin_serializeKeyI(PRESTypePluginEndpointData endpointData, const void *key,
                                                QELCdrStream *stream, QELBool serializeEncapsulation,
                                                QELCdrEncapsulationId encapsulationId, QELBool serializeKey,
                                                void *endpointPluginQos)
{
    (void)endpointData;
    (void)encapsulationId;
    (void)endpointPluginQos;
    char *savedOrigin = stream->alignmentOrigin;
    if (serializeEncapsulation) {
        /*
         * The stream's own identifier and options, most significant octet first as every encapsulation header
         * is: written in a little-endian stream's order, the identifier would read back as another one.
         */
        if (!QELCdrStream_checkSize(stream, 4)) {
            return QEL_FALSE;
        }
        unsigned char *bytes = (unsigned char *)stream->currentPosition;
        bytes[0] = (unsigned char)(stream->encapsulationId >> 8);
        bytes[1] = (unsigned char)stream->encapsulationId;
        bytes[2] = (unsigned char)(stream->encapsulationOptions >> 8);
        bytes[3] = (unsigned char)stream->encapsulationOptions;
        stream->currentPosition += 4;
        stream->alignmentOrigin = stream->currentPosition;
    }
    if (serializeKey) {
        if (key == nullptr || !QELCdrStream_checkSize(stream, kKeyOctets)) {
            stream->alignmentOrigin = savedOrigin;
            return QEL_FALSE;
        }
        memcpy(stream->currentPosition, key, kKeyOctets);
        stream->currentPosition += kKeyOctets;
    }
    stream->alignmentOrigin = savedOrigin;
    return QEL_TRUE;
}

QELBool DDS_BuiltinTopicKeyPlugin_deserializeKeyI(PRESTypePluginEndpointData endpointData, void *key,
                                                  QELCdrStream *stream, QELBool deserializeEncapsulation,
                                                  QELBool deserializeKey, void *endpointPluginQos)
{
    (void)endpointData;
    (void)endpointPluginQos;
    char *savedOrigin = stream->alignmentOrigin;
    if (deserializeEncapsulation) {
        if (!QELCdrStream_checkSize(stream, 4)) {
            return QEL_FALSE;
        }
        const unsigned char *bytes = (const unsigned char *)stream->currentPosition;
        const QELCdrEncapsulationId id = (QELCdrEncapsulationId)((bytes[0] << 8) | bytes[1]);
        if (!QELCdrEncapsulation_isValidId(id)) {
            return QEL_FALSE;
        }
        stream->currentPosition += 4;
        QELCdrStream_setByteOrderFromEncapsulation(stream, id);
        stream->alignmentOrigin = stream->currentPosition;
    }
    if (deserializeKey) {
        if (key == nullptr || !QELCdrStream_checkSize(stream, kKeyOctets)) {
            stream->alignmentOrigin = savedOrigin;
            return QEL_FALSE;
        }
        memcpy(key, stream->currentPosition, kKeyOctets);
        stream->currentPosition += kKeyOctets;
    }
    stream->alignmentOrigin = savedOrigin;
    return QEL_TRUE;
}

uint32_t DDS_BuiltinTopicKeyPlugin_getSerializedKeyMaxSizeI(PRESTypePluginEndpointData endpointData,
                                                            QELBool includeEncapsulation,
                                                            QELCdrEncapsulationId encapsulationId,
                                                            uint32_t currentAlignment)
{
    (void)endpointData;
    (void)encapsulationId;
    if (!includeEncapsulation) {
        return kKeyOctets;
    }
    return (currentAlignment & 1u) + 4u + kKeyOctets;
}
