#include "cdr/ParameterList.h"
#include "disc/BuiltinParameter.h"
#include "mig/RtpsParameter.h"

namespace {

/* Id and reserved length of a short header; returns the header's offset through headerOffset. */
QELBool beginShortParameter(QELCdrStream *stream, uint16_t parameterId, int32_t *headerOffset, int32_t *valueOffset)
{
    *headerOffset = QELCdrStream_getCurrentPositionOffset(stream);
    if (!QELCdrStream_serializeUnsignedShort(stream, parameterId) || !QELCdrStream_checkSize(stream, 2)) {
        return QEL_FALSE;
    }
    stream->currentPosition += 2;
    *valueOffset = QELCdrStream_getCurrentPositionOffset(stream);
    return QEL_TRUE;
}

/* Pads the value with zeros and patches its length, or rewinds to the header. */
QELBool endShortParameter(QELCdrStream *stream, int32_t headerOffset, int32_t valueOffset, QELBool ok)
{
    ok = ok && QELCdrStream_alignWithZeroPadding(stream, 4, QEL_TRUE);
    const uint32_t valueLength = ok ? (uint32_t)(QELCdrStream_getCurrentPositionOffset(stream) - valueOffset) : 0u;
    return DISCBuiltin_patchParameterLength(stream, headerOffset, valueLength, QEL_FALSE, ok);
}

/* The 32-bit id a reader sees for a short header: vendor bit 15 to 31, must-understand bit 14 to 30. */
uint32_t widenShortId(uint16_t id)
{
    uint32_t wide = id & QEL_CDR_PID_ID_MASK;
    if (id & 0x8000u) {
        wide |= DISC_BUILTIN_PARAMETER_ID_VENDOR;
    }
    if (id & QEL_CDR_PID_MUST_UNDERSTAND) {
        wide |= DISC_BUILTIN_PARAMETER_ID_MUST_UNDERSTAND;
    }
    return wide;
}

/* Reads one header; the position ends at the value's first octet. */
QELBool readHeader(QELCdrStream *stream, uint32_t *parameterId, uint32_t *valueLength)
{
    uint16_t shortId = 0;
    if (!QELCdrStream_deserializeUnsignedShort(stream, &shortId)) {
        return QEL_FALSE;
    }
    if ((shortId & QEL_CDR_PID_ID_MASK) == QEL_CDR_PID_EXTENDED) {
        uint16_t markerLength = 0;
        if (!QELCdrStream_deserializeUnsignedShort(stream, &markerLength) ||
            !QELCdrStream_deserializeUnsignedLong(stream, parameterId) ||
            !QELCdrStream_deserializeUnsignedLong(stream, valueLength)) {
            return QEL_FALSE;
        }
        /* A longer marker leaves room for fields this reader does not know. */
        return markerLength <= 8u || QELCdrStream_incrementCurrentPosition(stream, (int32_t)markerLength - 8);
    }
    uint16_t shortLength = 0;
    if (!QELCdrStream_deserializeUnsignedShort(stream, &shortLength)) {
        return QEL_FALSE;
    }
    *parameterId = widenShortId(shortId);
    *valueLength = shortLength;
    return QEL_TRUE;
}

} // namespace

QELBool DISCBuiltin_serializePrimitiveParameter(QELCdrStream *stream, const void *value, QELCdrPrimitiveKind kind,
                                                uint16_t parameterId)
{
    int32_t headerOffset = 0;
    int32_t valueOffset = 0;
    QELBool ok = beginShortParameter(stream, parameterId, &headerOffset, &valueOffset);
    /* Written at the value's start: an 8-octet value is not aligned to 8 inside the parameter. */
    ok = ok && QELCdrStream_serializePrimitiveArrayNoAlign(stream, value, 1, kind);
    return endShortParameter(stream, headerOffset, valueOffset, ok);
}

QELBool DISCBuiltin_serializeStringParameterWithLength(QELCdrStream *stream, const void *elements, uint32_t count,
                                                       uint32_t bound, QELCdrPrimitiveKind kind, uint16_t parameterId)
{
    int32_t headerOffset = 0;
    int32_t valueOffset = 0;
    QELBool ok = beginShortParameter(stream, parameterId, &headerOffset, &valueOffset);
    if (ok) {
        if (QELCdrPrimitiveKind_getWireSize(kind) == 8u) {
            /* 8-octet elements align from the value's first octet. */
            const QELCdrStreamWindow saved = {stream->bufferStart, stream->alignmentOrigin, stream->bufferLength};
            stream->bufferLength = QELCdrStream_getRemainder(stream);
            stream->bufferStart = stream->currentPosition;
            stream->alignmentOrigin = stream->currentPosition;
            ok = QELCdrStream_serializePrimitiveSequence(stream, elements, count, bound, kind);
            stream->bufferStart = saved.bufferStart;
            stream->alignmentOrigin = saved.alignmentOrigin;
            stream->bufferLength = saved.bufferLength;
        } else {
            ok = QELCdrStream_serializePrimitiveSequence(stream, elements, count, bound, kind);
        }
    }
    return endShortParameter(stream, headerOffset, valueOffset, ok);
}

QELBool DISCBuiltin_serializeStringParameter(QELCdrStream *stream, const char *string, uint32_t bound,
                                             uint16_t parameterId)
{
    return DISCBuiltin_serializeStringParameterWithLength(stream, string, (uint32_t)strlen(string) + 1u, bound,
                                                          QEL_CDR_PRIMITIVE_CHAR, parameterId);
}

QELBool DISCBuiltin_serializeSentinel(QELCdrStream *stream)
{
    const int32_t start = QELCdrStream_getCurrentPositionOffset(stream);
    if (QELCdrStream_serializeUnsignedShort(stream, MIG_RTPS_PID_SENTINEL) &&
        QELCdrStream_serializeUnsignedShort(stream, 0)) {
        return QEL_TRUE;
    }
    QELCdrStream_setCurrentPositionOffset(stream, start);
    return QEL_FALSE;
}

QELBool DISCBuiltin_serializeParameterList(QELCdrStream *stream, const void *sample,
                                           DISCBuiltinValueSerializer parameterWriter, QELBool serializeEncapsulation,
                                           QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                           void *endpointData, void *endpointPluginQos)
{
    if (!parameterWriter(endpointData, sample, stream, serializeEncapsulation, encapsulationId, serializeSample,
                         endpointPluginQos)) {
        return QEL_FALSE;
    }
    return DISCBuiltin_serializeSentinel(stream);
}

QELBool DISCBuiltin_deserializeParameterList(void *sample, QELCdrStream *stream, DISCBuiltinSetDefaults setDefaults,
                                             DISCBuiltinParameterReader reader, QELBool deserializeEncapsulation,
                                             QELBool deserializeSample, void *endpointData, void *endpointPluginQos)
{
    if (setDefaults != nullptr) {
        setDefaults(sample);
    }
    for (;;) {
        uint32_t parameterId = 0;
        uint32_t valueLength = 0;
        if (!readHeader(stream, &parameterId, &valueLength)) {
            return QEL_FALSE;
        }
        if ((int32_t)valueLength < 0 || (int32_t)valueLength > QELCdrStream_getRemainder(stream)) {
            return QEL_FALSE;
        }
        if (parameterId == MIG_RTPS_PID_SENTINEL) {
            return QEL_TRUE;
        }
        char *valueStart = stream->currentPosition;
        const QELCdrStreamWindow saved = {stream->bufferStart, stream->alignmentOrigin, stream->bufferLength};
        /* The window ends at the declared length: a value codec cannot read the next parameter's octets. */
        stream->bufferStart = valueStart;
        stream->alignmentOrigin = valueStart;
        stream->bufferLength = (int32_t)valueLength;
        QELBool accepted = QEL_FALSE;
        reader(endpointData, &accepted, sample, stream, parameterId, valueLength, deserializeEncapsulation,
               deserializeSample, endpointPluginQos);
        stream->bufferStart = saved.bufferStart;
        stream->alignmentOrigin = saved.alignmentOrigin;
        stream->bufferLength = saved.bufferLength;
        if (!accepted) {
            return QEL_FALSE;
        }
        /* However much the reader consumed, the next header follows the declared value. */
        stream->currentPosition = valueStart + valueLength;
    }
}

QELBool DISCBuiltin_findParameter(const QELCdrStream *stream, uint32_t parameterId, QELBool last, QELCdrStream *value)
{
    QELCdrStream walk = *stream;
    QELBool found = QEL_FALSE;
    for (;;) {
        uint32_t id = 0;
        uint32_t valueLength = 0;
        if (!readHeader(&walk, &id, &valueLength) || (int32_t)valueLength < 0 ||
            (int32_t)valueLength > QELCdrStream_getRemainder(&walk) || id == MIG_RTPS_PID_SENTINEL) {
            return found;
        }
        if (id == parameterId) {
            *value = walk;
            value->bufferStart = walk.currentPosition;
            value->alignmentOrigin = walk.currentPosition;
            value->bufferLength = (int32_t)valueLength;
            found = QEL_TRUE;
            if (!last) {
                return QEL_TRUE;
            }
        }
        walk.currentPosition += valueLength;
    }
}

QELBool DISCBuiltin_findVendorId(const QELCdrStream *stream, uint16_t *vendorId)
{
    QELCdrStream value;
    return DISCBuiltin_findParameter(stream, MIG_RTPS_PID_VENDOR_ID, QEL_TRUE, &value) &&
                   DISCBuiltin_deserializeShortBigEndian(nullptr, vendorId, &value, QEL_FALSE, QEL_TRUE, nullptr)
               ? QEL_TRUE
               : QEL_FALSE;
}
