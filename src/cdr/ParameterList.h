#ifndef QEL_CDR_PARAMETERLIST_H
#define QEL_CDR_PARAMETERLIST_H

#include <stdint.h>
#include <string.h>

#include "cdr/Stream.h"

/*
 * Member headers of parameter lists (short: 16-bit id and length; extended:
 * PID_EXTENDED, then 32-bit id and length) and 4-byte length prefixes. While a
 * body is read it is the stream's window, so a reader cannot run past it and
 * an unknown member is skipped by its length.
 */
#define QEL_CDR_PID_EXTENDED 0x3F01u
#define QEL_CDR_PID_LIST_END 0x3F02u
#define QEL_CDR_PID_IGNORE 0x3F03u
#define QEL_CDR_PID_MUST_UNDERSTAND 0x4000u
#define QEL_CDR_PID_ID_MASK 0x3FFFu
#define QEL_CDR_EXTENDED_ID_MASK 0x0FFFFFFFu
#define QEL_CDR_EXTENDED_MUST_UNDERSTAND 0x40000000u
/* Largest id the short form can carry. */
#define QEL_CDR_SHORT_MEMBER_ID_MAX 0x3F00u

/* Writes a header; returns where its length goes (null on failure). The window may be null (list end). */
char *QELCdrStream_serializeParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window, QELBool extended,
                                            uint32_t memberId, QELBool mustUnderstand);
/* Pads the body with zeros to 4, back-fills its length and restores the window. */
QELBool QELCdrStream_finishParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window, QELBool extended,
                                           char *lengthPosition);
/* Reads a header and makes the body the window; mustUnderstand may be null. */
QELBool QELCdrStream_deserializeParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window,
                                                uint32_t *memberId, uint32_t *length, QELBool *extended,
                                                QELBool *mustUnderstand);
/* Moves to the end of the body read last and restores the enclosing window (not the origin). */
void QELCdrStream_restoreParameterBuffer(QELCdrStream *stream, const QELCdrStreamWindow *window, uint32_t length);
/* Writes the list end: 0x7F02, 0. */
QELBool QELCdrStream_serializeParameterListEnd(QELCdrStream *stream);

/*
 * Length prefixes with back-fill. Inline: every appendable or mutable sample
 * takes one on each side of the wire, and the call would cost more than they do.
 */
inline char *QELCdrStream_reserveLength(QELCdrStream *stream)
{
    if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 4)) {
        return nullptr;
    }
    char *placeholder = stream->currentPosition;
    memset(placeholder, 0, 4);
    stream->currentPosition += 4;
    return placeholder;
}

inline QELBool QELCdrStream_fillLength(QELCdrStream *stream, char *placeholder)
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

inline QELBool QELCdrStream_deserializeLengthPrefixedBuffer(QELCdrStream *stream, uint32_t *length, char **bodyStart,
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

#endif
