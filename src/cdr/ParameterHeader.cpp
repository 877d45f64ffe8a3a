#include "cdr/ParameterList.h"

namespace {

QELBool writeUnsignedShort(QELCdrStream *stream, uint16_t value)
{
    return QELCdrStream_serializePrimitive(stream, &value, 2, 2);
}

QELBool writeUnsignedLong(QELCdrStream *stream, uint32_t value)
{
    return QELCdrStream_serializePrimitive(stream, &value, 4, 4);
}

/* A value written back at a position already passed, in the stream's byte order. */
void backFill(QELCdrStream *stream, char *position, const void *value, uint32_t n)
{
    char *saved = stream->currentPosition;
    stream->currentPosition = position;
    QELCdrStream_putBytes(stream, value, n);
    stream->currentPosition = saved;
}

} // namespace

char *QELCdrStream_serializeParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window, QELBool extended,
                                            uint32_t memberId, QELBool mustUnderstand)
{
    /* The short form has 16 bits for the id (bit 15 is the vendor bit of wire parameter ids). */
    if (!extended && memberId > 0xFFFFu) {
        return nullptr;
    }
    if (!QELCdrStream_align(stream, 4)) {
        return nullptr;
    }
    uint16_t word = extended ? (uint16_t)(QEL_CDR_PID_EXTENDED | QEL_CDR_PID_MUST_UNDERSTAND)
                             : (uint16_t)((memberId & 0xFFFFu) | (mustUnderstand ? QEL_CDR_PID_MUST_UNDERSTAND : 0u));
    if (!writeUnsignedShort(stream, word)) {
        return nullptr;
    }
    char *lengthPosition = nullptr;
    if (!QELCdrStream_align(stream, 2) || !QELCdrStream_checkSize(stream, 2)) {
        return nullptr;
    }
    lengthPosition = stream->currentPosition;
    if (!writeUnsignedShort(stream, extended ? 8 : 0)) {
        return nullptr;
    }
    if (extended) {
        uint32_t id = memberId | (mustUnderstand ? QEL_CDR_EXTENDED_MUST_UNDERSTAND : 0u);
        if (!writeUnsignedLong(stream, id)) {
            return nullptr;
        }
        if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 4)) {
            return nullptr;
        }
        lengthPosition = stream->currentPosition;
        if (!writeUnsignedLong(stream, 0)) {
            return nullptr;
        }
    }
    if (window != nullptr) {
        window->bufferStart = stream->bufferStart;
        window->alignmentOrigin = stream->alignmentOrigin;
        window->bufferLength = stream->bufferLength;
        stream->bufferLength -= (int32_t)(stream->currentPosition - stream->bufferStart);
        stream->bufferStart = stream->currentPosition;
        stream->alignmentOrigin = stream->currentPosition;
    } else {
        stream->savedAlignmentOrigin = stream->alignmentOrigin;
        stream->alignmentOrigin = stream->currentPosition;
    }
    return lengthPosition;
}

QELBool QELCdrStream_finishParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window, QELBool extended,
                                           char *lengthPosition)
{
    if (!QELCdrStream_alignWithZeroPadding(stream, 4, QEL_TRUE)) {
        return QEL_FALSE;
    }
    if (extended) {
        uint32_t length = (uint32_t)(stream->currentPosition - lengthPosition - 4);
        backFill(stream, lengthPosition, &length, 4);
    } else {
        /* A body the 16-bit length cannot describe would be cut short for every reader: refuse it. */
        int64_t bodyLength = (int64_t)(stream->currentPosition - lengthPosition - 2);
        if (bodyLength > 0xFFFF) {
            return QEL_FALSE;
        }
        uint16_t length = (uint16_t)bodyLength;
        backFill(stream, lengthPosition, &length, 2);
    }
    if (window != nullptr) {
        stream->bufferLength = window->bufferLength;
        stream->bufferStart = window->bufferStart;
    }
    return QEL_TRUE;
}

QELBool QELCdrStream_serializeParameterListEnd(QELCdrStream *stream)
{
    return QELCdrStream_serializeParameterHeader(stream, nullptr, QEL_FALSE, QEL_CDR_PID_LIST_END, QEL_TRUE) !=
                   nullptr
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool QELCdrStream_deserializeParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window,
                                                uint32_t *memberId, uint32_t *length, QELBool *extended,
                                                QELBool *mustUnderstand)
{
    uint16_t word = 0;
    uint16_t shortLength = 0;
    if (!QELCdrStream_align(stream, 4) || !QELCdrStream_deserializePrimitive(stream, &word, 2, 2) ||
        !QELCdrStream_deserializePrimitive(stream, &shortLength, 2, 2)) {
        return QEL_FALSE;
    }
    QELBool understand = (word & QEL_CDR_PID_MUST_UNDERSTAND) ? QEL_TRUE : QEL_FALSE;
    uint32_t id = word & QEL_CDR_PID_ID_MASK;
    uint32_t bodyLength = shortLength;
    QELBool isExtended = QEL_FALSE;
    if (id == QEL_CDR_PID_EXTENDED) {
        isExtended = QEL_TRUE;
        uint32_t longId = 0;
        if (!QELCdrStream_deserializePrimitive(stream, &longId, 4, 4) ||
            !QELCdrStream_deserializePrimitive(stream, &bodyLength, 4, 4)) {
            return QEL_FALSE;
        }
        understand = (longId & QEL_CDR_EXTENDED_MUST_UNDERSTAND) ? QEL_TRUE : QEL_FALSE;
        id = longId & QEL_CDR_EXTENDED_ID_MASK;
        if (shortLength > 8 && !QELCdrStream_incrementCurrentPosition(stream, (int32_t)shortLength - 8)) {
            return QEL_FALSE;
        }
    }
    if (bodyLength > 0x7FFFFFFFu || (int64_t)bodyLength > (int64_t)QELCdrStream_getRemainder(stream)) {
        return QEL_FALSE;
    }
    window->bufferStart = stream->bufferStart;
    window->alignmentOrigin = stream->alignmentOrigin;
    window->bufferLength = stream->bufferLength;
    stream->bufferLength = (int32_t)bodyLength;
    stream->bufferStart = stream->currentPosition;
    stream->alignmentOrigin = stream->currentPosition;
    *memberId = id;
    *length = bodyLength;
    *extended = isExtended;
    if (mustUnderstand != nullptr) {
        *mustUnderstand = understand;
    }
    return QEL_TRUE;
}

void QELCdrStream_restoreParameterBuffer(QELCdrStream *stream, const QELCdrStreamWindow *window, uint32_t length)
{
    stream->currentPosition = stream->bufferStart + length;
    stream->bufferLength = window->bufferLength;
    stream->bufferStart = window->bufferStart;
}
