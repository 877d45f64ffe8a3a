#include "cdr/Sequence.h"

namespace {

struct KindInfo {
    uint8_t wireSize;
    uint8_t alignment;
    uint8_t memorySize;
};

/* Indexed by QELCdrPrimitiveKind. */
const KindInfo kKinds[14] = {
    {1, 1, 1},   /* char */
    {4, 4, 2},   /* wchar */
    {1, 1, 1},   /* octet */
    {2, 2, 2},   /* short */
    {2, 2, 2},   /* unsigned short */
    {4, 4, 4},   /* long */
    {4, 4, 4},   /* unsigned long */
    {8, 8, 8},   /* long long */
    {8, 8, 8},   /* unsigned long long */
    {4, 4, 4},   /* float */
    {8, 8, 8},   /* double */
    {16, 8, 16}, /* long double */
    {1, 1, 1},   /* boolean */
    {4, 4, 4},   /* enum */
};

bool validKind(QELCdrPrimitiveKind kind) { return kind >= 0 && kind < 14; }

/* An unknown kind has no bytes: nothing to move, but nothing it could be swapped by either. */
QELBool unknownKind(bool mustSwap) { return mustSwap ? QEL_FALSE : QEL_TRUE; }

/* count elements of the kind on the wire, or -1 beyond what a window can hold. */
int64_t wireBytes(uint32_t count, QELCdrPrimitiveKind kind)
{
    int64_t bytes = (int64_t)count * QELCdrPrimitiveKind_getWireSize(kind);
    return bytes > 0x7FFFFFFF ? -1 : bytes;
}

QELBool serializeArray(QELCdrStream *stream, const void *array, uint32_t count, QELCdrPrimitiveKind kind, bool align)
{
    if (!validKind(kind)) {
        return unknownKind(stream->byteSwap != 0);
    }
    if (align && !QELCdrStream_align(stream, (int32_t)kKinds[kind].alignment)) {
        return QEL_FALSE;
    }
    int64_t bytes = wireBytes(count, kind);
    if (bytes < 0 || !QELCdrStream_checkSize(stream, bytes)) {
        return QEL_FALSE;
    }
    if (bytes == 0) {
        return QEL_TRUE;
    }
    const unsigned char *in = (const unsigned char *)array;
    if (kind == QEL_CDR_PRIMITIVE_WCHAR) {
        const char16_t *characters = (const char16_t *)array;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t wide = characters[i];
            QELCdrStream_putBytes(stream, &wide, 4);
        }
    } else if (!stream->byteSwap) {
        memcpy(stream->currentPosition, in, (size_t)bytes);
        stream->currentPosition += bytes;
    } else {
        uint32_t size = kKinds[kind].wireSize;
        for (uint32_t i = 0; i < count; ++i) {
            QELCdrStream_putBytes(stream, in + (size_t)i * size, size);
        }
    }
    return QEL_TRUE;
}

QELBool deserializeArray(QELCdrStream *stream, void *array, uint32_t count, QELCdrPrimitiveKind kind, bool align)
{
    if (!validKind(kind)) {
        return unknownKind(stream->byteSwap != 0);
    }
    if (align && !QELCdrStream_align(stream, (int32_t)kKinds[kind].alignment)) {
        return QEL_FALSE;
    }
    int64_t bytes = wireBytes(count, kind);
    if (bytes < 0 || !QELCdrStream_checkSize(stream, bytes)) {
        return QEL_FALSE;
    }
    if (bytes == 0) {
        return QEL_TRUE;
    }
    unsigned char *out = (unsigned char *)array;
    if (kind == QEL_CDR_PRIMITIVE_WCHAR) {
        char16_t *characters = (char16_t *)array;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t wide = 0;
            QELCdrStream_getBytes(stream, &wide, 4);
            characters[i] = (char16_t)(wide & 0xFFFFu);
        }
    } else if (!stream->byteSwap) {
        memcpy(out, stream->currentPosition, (size_t)bytes);
        stream->currentPosition += bytes;
    } else {
        uint32_t size = kKinds[kind].wireSize;
        for (uint32_t i = 0; i < count; ++i) {
            QELCdrStream_getBytes(stream, out + (size_t)i * size, size);
        }
    }
    return QEL_TRUE;
}

} // namespace

uint32_t QELCdrPrimitiveKind_getWireSize(QELCdrPrimitiveKind kind)
{
    return validKind(kind) ? kKinds[kind].wireSize : 0u;
}

uint32_t QELCdrPrimitiveKind_getAlignment(QELCdrPrimitiveKind kind)
{
    return validKind(kind) ? kKinds[kind].alignment : 0u;
}

uint32_t QELCdrPrimitiveKind_getMemorySize(QELCdrPrimitiveKind kind)
{
    return validKind(kind) ? kKinds[kind].memorySize : 0u;
}

QELBool QELCdrStream_serializePrimitiveArray(QELCdrStream *stream, const void *array, uint32_t count,
                                             QELCdrPrimitiveKind kind)
{
    return serializeArray(stream, array, count, kind, true);
}

QELBool QELCdrStream_serializePrimitiveArrayNoAlign(QELCdrStream *stream, const void *array, uint32_t count,
                                                    QELCdrPrimitiveKind kind)
{
    return serializeArray(stream, array, count, kind, false);
}

QELBool QELCdrStream_deserializePrimitiveArray(QELCdrStream *stream, void *array, uint32_t count,
                                               QELCdrPrimitiveKind kind)
{
    return deserializeArray(stream, array, count, kind, true);
}

QELBool QELCdrStream_deserializePrimitiveArrayNoAlign(QELCdrStream *stream, void *array, uint32_t count,
                                                      QELCdrPrimitiveKind kind)
{
    return deserializeArray(stream, array, count, kind, false);
}

QELBool QELCdrStream_copyPrimitiveArray(QELCdrStream *destination, QELCdrStream *source, uint32_t count,
                                        QELCdrPrimitiveKind kind)
{
    if (!validKind(kind)) {
        return unknownKind((destination->byteSwap != 0) != (source->byteSwap != 0));
    }
    int32_t alignment = (int32_t)kKinds[kind].alignment;
    if (!QELCdrStream_align(destination, alignment) || !QELCdrStream_align(source, alignment)) {
        return QEL_FALSE;
    }
    int64_t bytes = wireBytes(count, kind);
    if (bytes < 0 || !QELCdrStream_checkSize(source, bytes) || !QELCdrStream_checkSize(destination, bytes)) {
        return QEL_FALSE;
    }
    if (bytes == 0) {
        return QEL_TRUE;
    }
    if ((destination->byteSwap != 0) == (source->byteSwap != 0) || kKinds[kind].wireSize == 1) {
        memmove(destination->currentPosition, source->currentPosition, (size_t)bytes);
        destination->currentPosition += bytes;
        source->currentPosition += bytes;
        return QEL_TRUE;
    }
    uint32_t size = kKinds[kind].wireSize;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char *in = (const unsigned char *)source->currentPosition;
        unsigned char *out = (unsigned char *)destination->currentPosition;
        for (uint32_t j = 0; j < size; ++j) {
            out[j] = in[size - 1 - j];
        }
        source->currentPosition += size;
        destination->currentPosition += size;
    }
    return QEL_TRUE;
}

QELBool QELCdrStream_skipPrimitiveArray(QELCdrStream *stream, uint32_t count, QELCdrPrimitiveKind kind)
{
    if (!validKind(kind)) {
        return QEL_TRUE;
    }
    if (!QELCdrStream_align(stream, (int32_t)kKinds[kind].alignment)) {
        return QEL_FALSE;
    }
    int64_t bytes = wireBytes(count, kind);
    if (bytes < 0 || !QELCdrStream_checkSize(stream, bytes)) {
        return QEL_FALSE;
    }
    stream->currentPosition += bytes;
    return QEL_TRUE;
}

QELBool QELCdrStream_skipPrimitiveArrayAndGetSize(QELCdrStream *stream, uint32_t count, QELCdrPrimitiveKind kind,
                                                  uint32_t *size)
{
    *size = 0;
    if (!validKind(kind)) {
        return QEL_TRUE;
    }
    int64_t offset = (int64_t)(stream->currentPosition - stream->alignmentOrigin);
    int32_t alignment = (int32_t)kKinds[kind].alignment;
    int64_t aligned = (offset + alignment - 1) & ~(int64_t)(alignment - 1);
    int64_t bytes = wireBytes(count, kind);
    if (bytes < 0) {
        return QEL_FALSE;
    }
    stream->currentPosition = stream->alignmentOrigin + aligned + bytes;
    *size = (uint32_t)bytes;
    return QEL_TRUE;
}
