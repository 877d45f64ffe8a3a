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

/*
 * Writes an EMHEADER. Returns the position of the zero NEXTINT placeholder
 * (length code 4), else null; *failed tells a null success from a failure.
 */
char *QELXCdrStream_serializeMemberHeader(QELCdrStream *stream, QELBool *failed, uint32_t memberId,
                                          QELBool mustUnderstand, uint32_t lengthCode);
/*
 * Reads an EMHEADER and its body length (length codes 5-7 leave the position
 * at the NEXTINT, which belongs to the body). The length is computed in 64
 * bits and must fit in the bytes left. With a window the body becomes the
 * stream's window and the enclosing one is saved in it.
 */
QELBool QELXCdrStream_deserializeMemberHeader(QELCdrStream *stream, QELCdrStreamWindow *window, uint32_t *memberId,
                                              uint32_t *length, QELBool *mustUnderstand);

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

/* Counting streams: pass over the room a header takes. */
QELBool QELXCdrStream_skipMemberHeader(QELCdrStream *stream, uint32_t lengthCode);
QELBool QELXCdrStream_skipParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window, QELBool extended);

#endif
