#include "cdr/CdrLog.h"
#include "cdr/Sequence.h"
#include "cdr/SequenceI.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_STREAM);

QELBool QELCdrStream_readSequenceLength(QELCdrStream *stream, uint32_t *length)
{
    return QELCdrStream_deserializePrimitive(stream, length, 4, 4);
}

QELBool QELCdrStream_writeSequenceLength(QELCdrStream *stream, uint32_t length)
{
    return QELCdrStream_serializePrimitive(stream, &length, 4, 4);
}

QELBool QELCdrStream_primitiveElementsFit(const QELCdrStream *stream, uint32_t count, QELCdrPrimitiveKind kind)
{
    uint32_t size = QELCdrPrimitiveKind_getWireSize(kind);
    uint32_t alignment = QELCdrPrimitiveKind_getAlignment(kind);
    int64_t offset = (int64_t)(stream->currentPosition - stream->alignmentOrigin);
    int64_t padding = alignment > 1 ? (((offset + alignment - 1) & ~(int64_t)(alignment - 1)) - offset) : 0;
    if (count == 0 || size == 0) {
        return QEL_TRUE;
    }
    return QELCdrStream_checkSize(stream, padding + (int64_t)count * size);
}

QELBool QELCdrStream_serializePrimitiveSequence(QELCdrStream *stream, const void *array, uint32_t length,
                                                uint32_t maximum, QELCdrPrimitiveKind kind)
{
    if (length > maximum) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_CDR_LOG_SEQUENCE_LENGTH_EXCEEDS_MAXIMUM_dd, (int)length, (int)maximum);
        return QEL_FALSE;
    }
    if (!QELCdrStream_writeSequenceLength(stream, length)) {
        return QEL_FALSE;
    }
    return length == 0 ? QEL_TRUE : QELCdrStream_serializePrimitiveArray(stream, array, length, kind);
}

QELBool QELCdrStream_serializePrimitivePointerSequence(QELCdrStream *stream, const void *const *elements,
                                                       uint32_t length, uint32_t maximum, QELCdrPrimitiveKind kind)
{
    if (length > maximum) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_CDR_LOG_SEQUENCE_LENGTH_EXCEEDS_MAXIMUM_dd, (int)length, (int)maximum);
        return QEL_FALSE;
    }
    if (!QELCdrStream_writeSequenceLength(stream, length)) {
        return QEL_FALSE;
    }
    if (length > 0 && elements == nullptr) {
        return QEL_FALSE;
    }
    for (uint32_t i = 0; i < length; ++i) {
        if (elements[i] == nullptr || !QELCdrStream_serializePrimitiveArray(stream, elements[i], 1, kind)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrStream_deserializePrimitiveSequence(QELCdrStream *stream, void *array, uint32_t *length,
                                                  uint32_t maximum, QELCdrPrimitiveKind kind)
{
    uint32_t count = 0;
    *length = 0;
    if (!QELCdrStream_readSequenceLength(stream, &count)) {
        return QEL_FALSE;
    }
    if (count > maximum || !QELCdrStream_primitiveElementsFit(stream, count, kind)) {
        return QEL_FALSE;
    }
    if (count > 0 && !QELCdrStream_deserializePrimitiveArray(stream, array, count, kind)) {
        return QEL_FALSE;
    }
    *length = count;
    return QEL_TRUE;
}

QELBool QELCdrStream_deserializePrimitivePointerSequence(QELCdrStream *stream, void *const *elements,
                                                         uint32_t *length, uint32_t maximum,
                                                         QELCdrPrimitiveKind kind)
{
    uint32_t count = 0;
    if (!QELCdrStream_readSequenceLength(stream, &count)) {
        return QEL_FALSE;
    }
    *length = count;
    if (count > maximum || !QELCdrStream_primitiveElementsFit(stream, count, kind)) {
        return QEL_FALSE;
    }
    if (count > 0 && elements == nullptr) {
        return QEL_FALSE;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (elements[i] == nullptr || !QELCdrStream_deserializePrimitiveArray(stream, elements[i], 1, kind)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrStream_copyPrimitiveSequence(QELCdrStream *destination, QELCdrStream *source, uint32_t *length,
                                           uint32_t maximum, QELCdrPrimitiveKind kind)
{
    uint32_t count = 0;
    if (!QELCdrStream_readSequenceLength(source, &count)) {
        return QEL_FALSE;
    }
    *length = count;
    if (count > maximum || !QELCdrStream_primitiveElementsFit(source, count, kind)) {
        return QEL_FALSE;
    }
    if (!QELCdrStream_writeSequenceLength(destination, count)) {
        return QEL_FALSE;
    }
    return count == 0 ? QEL_TRUE : QELCdrStream_copyPrimitiveArray(destination, source, count, kind);
}

QELBool QELCdrStream_skipPrimitiveSequence(QELCdrStream *stream, uint32_t *length, QELCdrPrimitiveKind kind)
{
    uint32_t count = 0;
    if (!QELCdrStream_readSequenceLength(stream, &count)) {
        return QEL_FALSE;
    }
    if (length != nullptr) {
        *length = count;
    }
    return count == 0 ? QEL_TRUE : QELCdrStream_skipPrimitiveArray(stream, count, kind);
}

QELBool QELCdrStream_skipPrimitiveSequenceAndGetSize(QELCdrStream *stream, uint32_t *length,
                                                     QELCdrPrimitiveKind kind, uint32_t *size)
{
    uint32_t count = 0;
    *size = 0;
    if (!QELCdrStream_readSequenceLength(stream, &count)) {
        return QEL_FALSE;
    }
    if (length != nullptr) {
        *length = count;
    }
    if (count == 0) {
        return QEL_TRUE;
    }
    /* The length came from the data: it must describe bytes that are there before the position moves. */
    if (!QELCdrStream_primitiveElementsFit(stream, count, kind)) {
        return QEL_FALSE;
    }
    return QELCdrStream_skipPrimitiveArrayAndGetSize(stream, count, kind, size);
}
