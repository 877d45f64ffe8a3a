#ifndef QEL_MIG_STREAMREAD_H
#define QEL_MIG_STREAMREAD_H

#include "cdr/Stream.h"
#include "mig/Rtps.h"

/* Reads of received bodies: aligned to 4 from the body start and checked against its end. */

inline QELBool MIGStream_readUInt(QELCdrStream *stream, uint32_t *value)
{
    return QELCdrStream_deserializeUnsignedLong(stream, value);
}

inline QELBool MIGStream_readUShort(QELCdrStream *stream, uint16_t *value)
{
    return QELCdrStream_deserializeUnsignedShort(stream, value);
}

/* A 32-bit word that is big-endian whatever the body's order. */
inline QELBool MIGStream_readBigEndianUInt(QELCdrStream *stream, uint32_t *value)
{
    if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 4)) {
        return QEL_FALSE;
    }
    *value = MIGRtps_read32((const unsigned char *)stream->currentPosition, QEL_FALSE);
    stream->currentPosition += 4;
    return QEL_TRUE;
}

inline QELBool MIGStream_readGuid(QELCdrStream *stream, MIGRtpsGuid *guid)
{
    if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 16)) {
        return QEL_FALSE;
    }
    MIGRtps_readGuid((const unsigned char *)stream->currentPosition, guid);
    stream->currentPosition += 16;
    return QEL_TRUE;
}

inline QELBool MIGStream_readSequenceNumber(QELCdrStream *stream, REDASequenceNumber *sn)
{
    uint32_t high;
    if (!MIGStream_readUInt(stream, &high) || !MIGStream_readUInt(stream, &sn->low)) {
        return QEL_FALSE;
    }
    sn->high = (int32_t)high;
    return QEL_TRUE;
}

/* A read-only stream over received bytes in the order of a submessage's E flag. */
inline void MIGStream_initForReading(QELCdrStream *stream, const unsigned char *body, int32_t length, uint8_t flags)
{
    QELCdrStream_init(stream);
    QELCdrStream_setBuffer(stream, (char *)body, length < 0 ? 0 : length);
    QELCdrStream_setEndianness(stream, (flags & MIG_RTPS_FLAG_E) ? 1 : 0);
    stream->zeroPadding = 0; /* the received buffer is never written */
}

#endif
