#include "cdr/ParameterList.h"
#include "disc/BuiltinParameter.h"

namespace {

/* The value's room: the stream is narrowed to it so alignment inside the value counts from its first octet. */
struct StreamWindow {
    char *bufferStart;
    char *alignmentOrigin;
    int32_t bufferLength;
};

StreamWindow rebaseOnPosition(QELCdrStream *stream)
{
    StreamWindow saved = {stream->bufferStart, stream->alignmentOrigin, stream->bufferLength};
    const int32_t remaining = QELCdrStream_getRemainder(stream);
    stream->bufferStart = stream->currentPosition;
    stream->alignmentOrigin = stream->currentPosition;
    stream->bufferLength = remaining;
    return saved;
}

void restore(QELCdrStream *stream, const StreamWindow &saved)
{
    stream->bufferStart = saved.bufferStart;
    stream->alignmentOrigin = saved.alignmentOrigin;
    stream->bufferLength = saved.bufferLength;
}

QELBool reserve(QELCdrStream *stream, int32_t octets)
{
    if (!QELCdrStream_checkSize(stream, octets)) {
        return QEL_FALSE;
    }
    stream->currentPosition += octets;
    return QEL_TRUE;
}

} // namespace

QELBool DISCBuiltin_patchParameterLength(QELCdrStream *stream, int32_t headerOffset, uint32_t valueLength,
                                         QELBool extended, QELBool succeeded)
{
    char *header = stream->bufferStart + headerOffset;
    /* A short header cannot hold a longer value: writing a cut length would corrupt the list. */
    if (!succeeded || (!extended && valueLength > 0xFFFFu)) {
        stream->currentPosition = header;
        return QEL_FALSE;
    }
    char *end = stream->currentPosition;
    stream->currentPosition = header + (extended ? 8 : 2);
    const QELBool written = extended ? QELCdrStream_serializeUnsignedLong(stream, valueLength)
                                     : QELCdrStream_serializeUnsignedShort(stream, (uint16_t)valueLength);
    if (!written) {
        stream->currentPosition = header;
        return QEL_FALSE;
    }
    stream->currentPosition = end;
    return QEL_TRUE;
}

QELBool DISCBuiltin_serializeParameterHeader(QELCdrStream *stream, const void *value,
                                             DISCBuiltinValueSerializer serializer, uint32_t parameterId,
                                             QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                             QELBool serializeSample, QELBool extended, void *endpointData,
                                             void *endpointPluginQos)
{
    const int32_t headerOffset = QELCdrStream_getCurrentPositionOffset(stream);
    QELBool ok;
    if (extended) {
        ok = QELCdrStream_serializeUnsignedShort(stream, (uint16_t)QEL_CDR_PID_EXTENDED) &&
             QELCdrStream_serializeUnsignedShort(stream, 8u) &&
             QELCdrStream_serializeUnsignedLong(stream, parameterId) && reserve(stream, 4);
    } else {
        ok = QELCdrStream_serializeUnsignedShort(stream, (uint16_t)parameterId) && reserve(stream, 2);
    }
    int32_t valueOffset = 0;
    if (ok) {
        valueOffset = QELCdrStream_getCurrentPositionOffset(stream);
        const StreamWindow saved = rebaseOnPosition(stream);
        ok = serializer != nullptr && serializer(endpointData, value, stream, serializeEncapsulation, encapsulationId,
                                                 serializeSample, endpointPluginQos);
        restore(stream, saved);
        /* The padding leaves the process with the list: always zeros. */
        ok = ok && QELCdrStream_alignWithZeroPadding(stream, 4, QEL_TRUE);
    }
    const uint32_t valueLength = ok ? (uint32_t)(QELCdrStream_getCurrentPositionOffset(stream) - valueOffset) : 0u;
    return DISCBuiltin_patchParameterLength(stream, headerOffset, valueLength, extended, ok);
}

QELBool DISCBuiltin_serializeParameter(QELCdrStream *stream, const void *value, DISCBuiltinValueSerializer serializer,
                                       uint16_t parameterId, QELBool serializeEncapsulation,
                                       QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                       void *endpointData, void *endpointPluginQos)
{
    return DISCBuiltin_serializeParameterHeader(stream, value, serializer, parameterId, serializeEncapsulation,
                                                encapsulationId, serializeSample, QEL_FALSE, endpointData,
                                                endpointPluginQos);
}

QELBool DISCBuiltin_serializeExtendedParameter(QELCdrStream *stream, const void *value,
                                               DISCBuiltinValueSerializer serializer, uint32_t parameterId,
                                               QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                               QELBool serializeSample, void *endpointData, void *endpointPluginQos)
{
    return DISCBuiltin_serializeParameterHeader(stream, value, serializer, parameterId, serializeEncapsulation,
                                                encapsulationId, serializeSample, QEL_TRUE, endpointData,
                                                endpointPluginQos);
}
