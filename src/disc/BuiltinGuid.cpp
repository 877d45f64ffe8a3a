#include "disc/BuiltinParameter.h"

namespace {

void putBigEndian(QELCdrStream *stream, uint32_t word)
{
    unsigned char *out = (unsigned char *)stream->currentPosition;
    out[0] = (unsigned char)(word >> 24);
    out[1] = (unsigned char)(word >> 16);
    out[2] = (unsigned char)(word >> 8);
    out[3] = (unsigned char)word;
    stream->currentPosition += 4;
}

uint32_t getBigEndian(QELCdrStream *stream)
{
    const unsigned char *in = (const unsigned char *)stream->currentPosition;
    stream->currentPosition += 4;
    return ((uint32_t)in[0] << 24) | ((uint32_t)in[1] << 16) | ((uint32_t)in[2] << 8) | (uint32_t)in[3];
}

/* The GUID's words in wire order: host, application, instance, object id. */
void guidWords(const MIGRtpsGuid *guid, uint32_t words[4])
{
    words[0] = guid->prefix.hostId;
    words[1] = guid->prefix.appId;
    words[2] = guid->prefix.instanceId;
    words[3] = guid->objectId;
}

QELBool putNetworkOrderGuid(QELCdrStream *stream, const MIGRtpsGuid *guid)
{
    if (!QELCdrStream_checkSize(stream, 16)) {
        return QEL_FALSE;
    }
    uint32_t words[4];
    guidWords(guid, words);
    for (uint32_t word : words) {
        putBigEndian(stream, word);
    }
    return QEL_TRUE;
}

QELBool putSequenceNumber(QELCdrStream *stream, const REDASequenceNumber *sn)
{
    return (QELCdrStream_serializeLong(stream, sn->high) && QELCdrStream_serializeUnsignedLong(stream, sn->low))
               ? QEL_TRUE
               : QEL_FALSE;
}

} // namespace

QELBool DISCBuiltin_serializeUnsignedLong(void *, const void *value, QELCdrStream *stream, QELBool,
                                          QELCdrEncapsulationId, QELBool, void *)
{
    if (!QELCdrStream_checkSize(stream, 4)) {
        return QEL_FALSE;
    }
    putBigEndian(stream, *(const uint32_t *)value);
    return QEL_TRUE;
}

QELBool DISCBuiltin_deserializeUnsignedLong(void *, void *value, QELCdrStream *stream, QELBool, QELBool, void *)
{
    if (!QELCdrStream_checkSize(stream, 4)) {
        return QEL_FALSE;
    }
    *(uint32_t *)value = getBigEndian(stream);
    return QEL_TRUE;
}

QELBool DISCBuiltin_serializeGuid(void *, const void *value, QELCdrStream *stream, QELBool, QELCdrEncapsulationId,
                                  QELBool, void *)
{
    return putNetworkOrderGuid(stream, (const MIGRtpsGuid *)value);
}

QELBool DISCBuiltin_deserializeGuid(void *, void *value, QELCdrStream *stream, QELBool, QELBool, void *)
{
    if (!QELCdrStream_checkSize(stream, 16)) {
        return QEL_FALSE;
    }
    MIGRtpsGuid *guid = (MIGRtpsGuid *)value;
    guid->prefix.hostId = getBigEndian(stream);
    guid->prefix.appId = getBigEndian(stream);
    guid->prefix.instanceId = getBigEndian(stream);
    guid->objectId = getBigEndian(stream);
    return QEL_TRUE;
}

QELBool DISCBuiltin_serializeGuidWords(void *, const void *value, QELCdrStream *stream, QELBool, QELCdrEncapsulationId,
                                       QELBool, void *)
{
    uint32_t words[4];
    guidWords((const MIGRtpsGuid *)value, words);
    for (uint32_t word : words) {
        if (!QELCdrStream_serializeUnsignedLong(stream, word)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool DISCBuiltin_serializeSequenceNumber(void *, const void *value, QELCdrStream *stream, QELBool,
                                            QELCdrEncapsulationId, QELBool, void *)
{
    return putSequenceNumber(stream, (const REDASequenceNumber *)value);
}

QELBool DISCBuiltin_serializeOriginalWriterInfo(void *, const void *value, QELCdrStream *stream, QELBool,
                                                QELCdrEncapsulationId, QELBool, void *)
{
    const DISCBuiltinOriginalWriterInfo *info = (const DISCBuiltinOriginalWriterInfo *)value;
    return (putNetworkOrderGuid(stream, &info->guid) && putSequenceNumber(stream, &info->sn)) ? QEL_TRUE : QEL_FALSE;
}

QELBool DISCBuiltin_serializeSampleIdentity(void *, const void *value, QELCdrStream *stream, QELBool,
                                            QELCdrEncapsulationId, QELBool, void *)
{
    const DISCBuiltinSampleIdentity *identity = (const DISCBuiltinSampleIdentity *)value;
    const REDASequenceNumber sn = {identity->high, identity->low};
    return (putNetworkOrderGuid(stream, &identity->guid) && putSequenceNumber(stream, &sn)) ? QEL_TRUE : QEL_FALSE;
}

QELBool DISCBuiltin_serializeAlignedGuid(void *endpointData, const void *value, QELCdrStream *stream,
                                         QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                         QELBool serializeSample, void *endpointPluginQos)
{
    return DISCBuiltin_serializeGuidWords(endpointData, value, stream, serializeEncapsulation, encapsulationId,
                                          serializeSample, endpointPluginQos);
}
