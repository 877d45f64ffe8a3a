#include <string.h>

#include "cdr/ParameterList.h"
#include "xcdr/InterpreterStream.h"

void QELXCdrStream_initialize(QELCdrStream *stream)
{
    stream->nativeEndianness = 1;
    stream->zeroPadding = 0;
}

void QELXCdrStream_initializeWithBuffer(QELCdrStream *stream, char *buffer, int32_t length)
{
    QELXCdrStream_initialize(stream);
    stream->bufferStart = buffer;
    stream->alignmentOrigin = buffer;
    stream->currentPosition = buffer;
    stream->bufferLength = length;
}

QELBool QELXCdrStream_align(QELCdrStream *stream, int32_t alignment)
{
    return QELCdrStream_align(stream, alignment);
}

QELBool QELCdrStream_deserializeEncapsulation(QELCdrStream *stream)
{
    if (!QELCdrStream_checkSize(stream, 4)) {
        return QEL_FALSE;
    }
    const unsigned char *p = (const unsigned char *)stream->currentPosition;
    QELCdrEncapsulationId id = (QELCdrEncapsulationId)((p[0] << 8) | p[1]);
    stream->currentPosition += 4;
    stream->encapsulationId = id;
    QELCdrStream_setEndianness(stream, QELCdrEncapsulation_isLittleEndian(id) ? 1 : 0);
    return QEL_TRUE;
}

QELBool QELCdrStream_serializeEncapsulation(QELCdrStream *stream)
{
    if (!QELCdrStream_checkSize(stream, 4)) {
        return QEL_FALSE;
    }
    unsigned char *p = (unsigned char *)stream->currentPosition;
    p[0] = (unsigned char)(stream->encapsulationId >> 8);
    p[1] = (unsigned char)(stream->encapsulationId & 0xFFu);
    p[2] = 0;
    p[3] = 0;
    stream->currentPosition += 4;
    return QEL_TRUE;
}

char *QELXCdrStream_serializeParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window, QELBool extended,
                                             uint32_t memberId, QELBool mustUnderstand)
{
    char *start = stream->currentPosition;
    char *lengthPosition = QELCdrStream_serializeParameterHeader(stream, window, extended, memberId, mustUnderstand);
    if (lengthPosition == nullptr) {
        stream->currentPosition = start;
    }
    return lengthPosition;
}

QELBool QELXCdrStream_finishParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window, QELBool extended,
                                            char *lengthPosition)
{
    QELBool ok = QELCdrStream_alignWithZeroPadding(stream, 4, lengthPosition != nullptr ? QEL_TRUE : QEL_FALSE);
    if (ok && lengthPosition != nullptr) {
        int64_t bodyLength = (int64_t)(stream->currentPosition - lengthPosition) - (extended ? 4 : 2);
        if (extended) {
            uint32_t value = (uint32_t)bodyLength;
            char *position = stream->currentPosition;
            stream->currentPosition = lengthPosition;
            QELCdrStream_putBytes(stream, &value, 4);
            stream->currentPosition = position;
        } else if (bodyLength > 0xFFFF) {
            /* The 16-bit length cannot describe this body: every reader would cut it short. */
            ok = QEL_FALSE;
        } else {
            uint16_t value = (uint16_t)bodyLength;
            char *position = stream->currentPosition;
            stream->currentPosition = lengthPosition;
            QELCdrStream_putBytes(stream, &value, 2);
            stream->currentPosition = position;
        }
    }
    if (window != nullptr) {
        stream->bufferStart = window->bufferStart;
        stream->bufferLength = window->bufferLength;
    }
    return ok;
}

QELBool QELXCdrStream_deserializeParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window,
                                                 uint32_t *memberId, uint32_t *length, QELBool *extended,
                                                 QELBool *mustUnderstand)
{
    char *start = stream->currentPosition;
    if (!QELCdrStream_deserializeParameterHeader(stream, window, memberId, length, extended, mustUnderstand)) {
        stream->currentPosition = start;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELXCdrStream_skipParameter(QELCdrStream *stream, QELBool *isSentinel)
{
    QELCdrStreamWindow window;
    uint32_t id = 0, length = 0;
    QELBool extended = QEL_FALSE;
    if (!QELXCdrStream_deserializeParameterHeader(stream, &window, &id, &length, &extended, nullptr)) {
        return QEL_FALSE;
    }
    if (isSentinel != nullptr) {
        /* Only the short form ends the list: an extended header's 32-bit id is a member's, whatever its value. */
        *isSentinel = !extended && id == QEL_CDR_PID_LIST_END ? QEL_TRUE : QEL_FALSE;
    }
    const QELXCdrParameterBody body = {window, stream->bufferStart + length};
    QELXCdrStream_leaveParameterBody(stream, &body);
    return QEL_TRUE;
}

QELBool QELXCdrStream_enterParameterBody(QELCdrStream *stream, QELXCdrParameterBody *body, QELBool *empty)
{
    uint32_t id = 0, length = 0;
    QELBool extended = QEL_FALSE;
    if (!QELXCdrStream_deserializeParameterHeader(stream, &body->window, &id, &length, &extended, nullptr))
        return QEL_FALSE;
    body->end = stream->bufferStart + length;
    *empty = length == 0 ? QEL_TRUE : QEL_FALSE;
    if (*empty)
        QELXCdrStream_leaveParameterBody(stream, body);
    return QEL_TRUE;
}

QELBool QELXCdrStream_skipMemberHeader(QELCdrStream *stream, uint32_t lengthCode)
{
    char *start = stream->currentPosition;
    if (!QELCdrStream_align(stream, 4) || !QELCdrStream_incrementCurrentPosition(stream, 4)) {
        stream->currentPosition = start;
        return QEL_FALSE;
    }
    if (lengthCode == QEL_XCDR_LENGTH_CODE_NEXTINT &&
        (!QELCdrStream_align(stream, 4) || !QELCdrStream_incrementCurrentPosition(stream, 4))) {
        stream->currentPosition = start;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELXCdrStream_skipParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window, QELBool extended)
{
    char *start = stream->currentPosition;
    if (!QELCdrStream_align(stream, 4) || !QELCdrStream_incrementCurrentPosition(stream, extended ? 12 : 4)) {
        stream->currentPosition = start;
        return QEL_FALSE;
    }
    if (window != nullptr) {
        window->bufferStart = stream->bufferStart;
        window->alignmentOrigin = stream->alignmentOrigin;
        window->bufferLength = stream->bufferLength;
        stream->bufferLength -= (int32_t)(stream->currentPosition - stream->bufferStart);
        stream->bufferStart = stream->currentPosition;
    } else {
        stream->savedAlignmentOrigin = stream->alignmentOrigin;
    }
    stream->alignmentOrigin = stream->currentPosition;
    return QEL_TRUE;
}
