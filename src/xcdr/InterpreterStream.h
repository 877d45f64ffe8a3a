#ifndef QEL_XCDR_INTERPRETERSTREAM_H
#define QEL_XCDR_INTERPRETERSTREAM_H

#include <stdint.h>
#include <string.h>

#include "cdr/Stream.h"

/*
 * The stream operations the interpreter runs on: set-up, alignment, the
 * encapsulation header, and member headers of both encoding versions with
 * the windows that make a member's body the stream's buffer. Every
 * operation fails without moving when its bytes would leave the window;
 * none logs.
 */

/* XCDR2 member header (EMHEADER): bit 31 must-understand, bits 28-30 length code, bits 0-27 id. */
#define QEL_XCDR_EMHEADER_MUST_UNDERSTAND 0x80000000u
#define QEL_XCDR_EMHEADER_LENGTH_CODE_SHIFT 28
#define QEL_XCDR_EMHEADER_ID_MASK 0x0FFFFFFFu
/* Length code 4: a NEXTINT after the header gives the body length. */
#define QEL_XCDR_LENGTH_CODE_NEXTINT 4u

/* Native little-endian, no zero padding; nothing else is touched. */
void QELXCdrStream_initialize(QELCdrStream *stream);
void QELXCdrStream_initializeWithBuffer(QELCdrStream *stream, char *buffer, int32_t length);
QELBool QELXCdrStream_align(QELCdrStream *stream, int32_t alignment);

/* The 4-byte header; neither moves alignmentOrigin. */
QELBool QELCdrStream_deserializeEncapsulation(QELCdrStream *stream);
QELBool QELCdrStream_serializeEncapsulation(QELCdrStream *stream);

/* XCDR1 parameter headers. */
char *QELXCdrStream_serializeParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window, QELBool extended,
                                             uint32_t memberId, QELBool mustUnderstand);
/* Pads to 4 (zeroed only with a length position), back-fills the length, and always restores the window. */
QELBool QELXCdrStream_finishParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window, QELBool extended,
                                            char *lengthPosition);
QELBool QELXCdrStream_deserializeParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window,
                                                 uint32_t *memberId, uint32_t *length, QELBool *extended,
                                                 QELBool *mustUnderstand);
/* Passes over one parameter; isSentinel (may be null) tells the list end. */
QELBool QELXCdrStream_skipParameter(QELCdrStream *stream, QELBool *isSentinel);

/* A parameter whose body is read in place (a present optional member's): the enclosing window and the body's end. */
struct QELXCdrParameterBody {
    QELCdrStreamWindow window;
    char *end;
};
/*
 * Reads the parameter's header and enters its body; false, the stream unmoved, on a damaged header. *empty when the
 * body has no byte (a member the writer left out): the stream is then back in the enclosing window, past the header.
 */
QELBool QELXCdrStream_enterParameterBody(QELCdrStream *stream, QELXCdrParameterBody *body, QELBool *empty);
/*
 * On to the body's end, whatever was read of it, back in the enclosing window. The alignment origin stays where the
 * body's own parameter headers left it: the writer aligns what follows the member from there.
 */
inline void QELXCdrStream_leaveParameterBody(QELCdrStream *stream, const QELXCdrParameterBody *body)
{
    stream->currentPosition = body->end;
    stream->bufferStart = body->window.bufferStart;
    stream->bufferLength = body->window.bufferLength;
}

/*
 * Pads to 4 and writes a 4-byte count (in the stream's order), with room for
 * n more bytes after it checked in the same comparison; returns where those
 * bytes go. Null, with nothing written, when they do not all fit: the caller
 * then takes the steps one by one, so a failure stops where it always did.
 */
inline char *QELXCdrStream_putCount(QELCdrStream *stream, uint32_t count, uint64_t n)
{
    char *position = stream->currentPosition;
    uint32_t padding = (uint32_t)(-(uintptr_t)(position - stream->alignmentOrigin)) & 3u;
    if (n > 0x7FFFFFFFu || !QELCdrStream_checkSize(stream, (int64_t)(padding + 4 + n)))
        return nullptr;
    /* Zeroing 4 bytes covers any padding; the count then overwrites the rest. */
    if (stream->zeroPadding)
        memset(position, 0, 4);
    if (stream->byteSwap)
        count = __builtin_bswap32(count);
    memcpy(position + padding, &count, 4);
    return position + padding + 4;
}

/*
 * Reads the 4-byte count after padding to 4 and leaves the position past it;
 * false, with the position unmoved, when the padding and count are not all there.
 */
inline bool QELXCdrStream_getCount(QELCdrStream *stream, uint32_t *count)
{
    char *position = stream->currentPosition;
    uint32_t padding = (uint32_t)(-(uintptr_t)(position - stream->alignmentOrigin)) & 3u;
    if (!QELCdrStream_checkSize(stream, (int64_t)padding + 4))
        return false;
    uint32_t value;
    memcpy(&value, position + padding, 4);
    *count = stream->byteSwap ? __builtin_bswap32(value) : value;
    stream->currentPosition = position + padding + 4;
    return true;
}

/*
 * Writes an EMHEADER. Returns the position of the zero NEXTINT placeholder
 * (length code 4), else null; *failed tells a null success from a failure.
 * Both member header operations are inline: every member of a mutable type
 * passes through one.
 */
inline char *QELXCdrStream_serializeMemberHeader(QELCdrStream *stream, QELBool *failed, uint32_t memberId,
                                                 QELBool mustUnderstand, uint32_t lengthCode)
{
    *failed = QEL_TRUE;
    uint32_t word = (memberId & QEL_XCDR_EMHEADER_ID_MASK) | (mustUnderstand ? QEL_XCDR_EMHEADER_MUST_UNDERSTAND : 0u) |
                    ((lengthCode & 0x7u) << QEL_XCDR_EMHEADER_LENGTH_CODE_SHIFT);
    bool nextInt = lengthCode == QEL_XCDR_LENGTH_CODE_NEXTINT;
    /* The padding, the header word and its NEXTINT checked at once; nothing is written when they do not fit. */
    char *after = QELXCdrStream_putCount(stream, word, nextInt ? 4 : 0);
    if (after == nullptr) {
        return nullptr;
    }
    char *placeholder = nullptr;
    if (nextInt) {
        placeholder = after;
        memset(placeholder, 0, 4);
        after += 4;
    }
    stream->currentPosition = after;
    *failed = QEL_FALSE;
    return placeholder;
}

/*
 * Reads an EMHEADER and its body length (length codes 5-7 leave the position
 * at the NEXTINT, which belongs to the body). The length is computed in 64
 * bits and must fit in the bytes left. With a window the body becomes the
 * stream's window and the enclosing one is saved in it.
 */
inline QELBool QELXCdrStream_deserializeMemberHeader(QELCdrStream *stream, QELCdrStreamWindow *window,
                                                     uint32_t *memberId, uint32_t *length, QELBool *mustUnderstand)
{
    char *start = stream->currentPosition;
    uint32_t word = 0;
    /* The padding and the header word checked at once: a reading stream pads without writing. */
    if (!QELXCdrStream_getCount(stream, &word)) {
        stream->currentPosition = start;
        return QEL_FALSE;
    }
    uint32_t lengthCode = (word >> QEL_XCDR_EMHEADER_LENGTH_CODE_SHIFT) & 0x7u;
    uint64_t bodyLength = 0;
    if (lengthCode < 4) {
        bodyLength = 1ull << lengthCode;
    } else {
        if (!QELCdrStream_checkSize(stream, 4)) {
            stream->currentPosition = start;
            return QEL_FALSE;
        }
        uint32_t nextInt = 0;
        QELCdrStream_getBytes(stream, &nextInt, 4);
        switch (lengthCode) {
        case 4:
            bodyLength = nextInt;
            break;
        case 5:
            bodyLength = (uint64_t)nextInt + 4u;
            break;
        case 6:
            bodyLength = 4u * (uint64_t)nextInt + 4u;
            break;
        default:
            bodyLength = 8u * (uint64_t)nextInt + 4u;
            break;
        }
        if (lengthCode > 4) {
            stream->currentPosition -= 4; /* the NEXTINT is the body's first word */
        }
    }
    /* A body longer than the data can only come from a corrupt or truncated packet. */
    if (bodyLength > (uint64_t)(int64_t)QELCdrStream_getRemainder(stream)) {
        stream->currentPosition = start;
        return QEL_FALSE;
    }
    if (window != nullptr) {
        window->bufferStart = stream->bufferStart;
        window->alignmentOrigin = stream->alignmentOrigin;
        window->bufferLength = stream->bufferLength;
        stream->bufferStart = stream->currentPosition;
        stream->alignmentOrigin = stream->currentPosition;
        stream->bufferLength = (int32_t)bodyLength;
    }
    *memberId = word & QEL_XCDR_EMHEADER_ID_MASK;
    *length = (uint32_t)bodyLength;
    *mustUnderstand = (word & QEL_XCDR_EMHEADER_MUST_UNDERSTAND) ? QEL_TRUE : QEL_FALSE;
    return QEL_TRUE;
}

/* Counting streams: pass over the room a header takes. */
QELBool QELXCdrStream_skipMemberHeader(QELCdrStream *stream, uint32_t lengthCode);
QELBool QELXCdrStream_skipParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window, QELBool extended);

#endif
