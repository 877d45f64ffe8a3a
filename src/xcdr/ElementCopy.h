#ifndef QEL_XCDR_ELEMENTCOPY_H
#define QEL_XCDR_ELEMENTCOPY_H

#include <stdint.h>
#include <string.h>

#include "xcdr/ExecutionContext.h"

/* Why a step failed: stream class (data or room too short) or data class, with the message and its values. */
struct QELXCdrFailure {
    uint8_t streamClass;
    int32_t messageKind; /* 0: the routine's generic message */
    uint32_t values[2];
};

/*
 * Copies count values of the copy unit between memory and the stream (the
 * byte order of the stream), with the enumerator check. Units 1 (one block
 * of count bytes), 2, 4, 8, 16; a wide character of an XCDR1 program is 2
 * bytes in memory and 4 on the wire.
 */
QELBool QELXCdrElementCopy_write(QELCdrStream *stream, const char *sample, uint32_t count, uint32_t unit,
                                 uint32_t primitiveKind, QELBool xcdr2, const DDS_TypeCode *enumType,
                                 QELXCdrFailure *failure);
QELBool QELXCdrElementCopy_read(QELCdrStream *stream, char *sample, uint32_t count, uint32_t unit,
                                uint32_t primitiveKind, QELBool xcdr2, const DDS_TypeCode *enumType,
                                const QELXCdrDeserializeOptions *options, int32_t defaultEnumerator,
                                QELXCdrFailure *failure);

/*
 * The copy most members take, inline: no enumerators to check and the
 * stream in memory's byte order, so the values are one block. False, with
 * nothing moved, for anything else (the caller then takes the general copy
 * above, which also reports the failure).
 */
inline bool QELXCdrElementCopy_isBlock(const QELCdrStream *stream, uint32_t unit, uint32_t primitiveKind, QELBool xcdr2,
                                       const DDS_TypeCode *enumType)
{
    return enumType == nullptr && (unit == 1 || (!stream->byteSwap && (unit & (unit - 1)) == 0 && unit <= 16)) &&
           (primitiveKind != DDS_TK_WCHAR || xcdr2);
}

/* A block copy, with the sizes of single members copied inline rather than through the library call. */
inline void QELXCdrElementCopy_copyBytes(char *target, const char *source, size_t n)
{
    switch (n) {
    case 4:
        memcpy(target, source, 4);
        break;
    case 8:
        memcpy(target, source, 8);
        break;
    default:
        memcpy(target, source, n);
        break;
    }
}

inline bool QELXCdrElementCopy_writeBlock(QELCdrStream *stream, const char *sample, uint32_t count, uint32_t unit,
                                          uint32_t primitiveKind, QELBool xcdr2, const DDS_TypeCode *enumType)
{
    size_t n = (size_t)count * unit;
    if (!QELXCdrElementCopy_isBlock(stream, unit, primitiveKind, xcdr2, enumType) ||
        !QELCdrStream_checkSize(stream, (int64_t)n))
        return false;
    QELXCdrElementCopy_copyBytes(stream->currentPosition, sample, n);
    stream->currentPosition += n;
    return true;
}

inline bool QELXCdrElementCopy_readBlock(QELCdrStream *stream, char *sample, uint32_t count, uint32_t unit,
                                         uint32_t primitiveKind, QELBool xcdr2, const DDS_TypeCode *enumType)
{
    size_t n = (size_t)count * unit;
    if (!QELXCdrElementCopy_isBlock(stream, unit, primitiveKind, xcdr2, enumType) ||
        !QELCdrStream_checkSize(stream, (int64_t)n))
        return false;
    QELXCdrElementCopy_copyBytes(sample, stream->currentPosition, n);
    stream->currentPosition += n;
    return true;
}

#endif
