#include "cdr/Stream.h"

QELBool QELCdrStream_serializeShortAsLong(QELCdrStream *stream, uint16_t value)
{
    uint32_t wide = value;
    return QELCdrStream_serializePrimitive(stream, &wide, 4, 4);
}

QELBool QELCdrStream_deserializeLongAsShort(QELCdrStream *stream, uint16_t *value)
{
    uint32_t wide = 0;
    if (!QELCdrStream_deserializePrimitive(stream, &wide, 4, 4)) {
        return QEL_FALSE;
    }
    *value = (uint16_t)(wide & 0xFFFFu);
    return QEL_TRUE;
}

void QELCdrStream_serializeLongLong(QELCdrStream *stream, const void *value)
{
    QELCdrStream_putBytes(stream, value, 8);
}

void QELCdrStream_deserializeLongLong(QELCdrStream *stream, void *value)
{
    QELCdrStream_getBytes(stream, value, 8);
}

QELBool QELCdrStream_lookUnsignedLong(QELCdrStream *stream, uint32_t *value)
{
    char *saved = stream->currentPosition;
    QELBool ok = QELCdrStream_deserializePrimitive(stream, value, 4, 4);
    stream->currentPosition = saved;
    return ok;
}

QELBool QELCdrStream_serializeUnsignedLongByEndian(void * /*context*/, uint32_t value, QELCdrStream *stream)
{
    if (!QELCdrStream_checkSize(stream, 4)) {
        return QEL_FALSE;
    }
    unsigned char *out = (unsigned char *)stream->currentPosition;
    out[0] = (unsigned char)(value >> 24);
    out[1] = (unsigned char)(value >> 16);
    out[2] = (unsigned char)(value >> 8);
    out[3] = (unsigned char)value;
    stream->currentPosition += 4;
    return QEL_TRUE;
}

QELBool QELCdrStream_deserializeUnsignedLongByEndian(void * /*context*/, uint32_t *value, QELCdrStream *stream)
{
    if (!QELCdrStream_checkSize(stream, 4)) {
        return QEL_FALSE;
    }
    const unsigned char *in = (const unsigned char *)stream->currentPosition;
    *value = ((uint32_t)in[0] << 24) | ((uint32_t)in[1] << 16) | ((uint32_t)in[2] << 8) | (uint32_t)in[3];
    stream->currentPosition += 4;
    return QEL_TRUE;
}
