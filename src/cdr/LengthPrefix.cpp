#include "cdr/ParameterList.h"

char *QELCdrStream_reserveLength(QELCdrStream *stream)
{
    if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 4)) {
        return nullptr;
    }
    char *placeholder = stream->currentPosition;
    memset(placeholder, 0, 4);
    stream->currentPosition += 4;
    return placeholder;
}

QELBool QELCdrStream_fillLength(QELCdrStream *stream, char *placeholder)
{
    int64_t distance = (int64_t)(stream->currentPosition - placeholder);
    if (placeholder == nullptr || distance < 4 || distance - 4 > 0xFFFFFFFFll) {
        return QEL_FALSE;
    }
    uint32_t length = (uint32_t)(distance - 4);
    char *end = stream->currentPosition;
    stream->currentPosition = placeholder;
    QELCdrStream_putBytes(stream, &length, 4);
    stream->currentPosition = end;
    return QEL_TRUE;
}

QELBool QELCdrStream_deserializeLengthPrefixedBuffer(QELCdrStream *stream, uint32_t *length, char **bodyStart,
                                                     QELCdrStreamWindow *window)
{
    uint32_t value = 0;
    if (!QELCdrStream_deserializePrimitive(stream, &value, 4, 4)) {
        return QEL_FALSE;
    }
    if (window != nullptr) {
        if (value > 0x7FFFFFFFu || (int64_t)value > (int64_t)stream->bufferLength ||
            (int64_t)value > (int64_t)QELCdrStream_getRemainder(stream)) {
            return QEL_FALSE;
        }
        window->bufferStart = stream->bufferStart;
        window->alignmentOrigin = stream->alignmentOrigin;
        window->bufferLength = stream->bufferLength;
        stream->bufferLength = (int32_t)value;
        stream->bufferStart = stream->currentPosition;
        stream->alignmentOrigin = stream->currentPosition;
    }
    *length = value;
    if (bodyStart != nullptr) {
        *bodyStart = stream->currentPosition;
    }
    return QEL_TRUE;
}
