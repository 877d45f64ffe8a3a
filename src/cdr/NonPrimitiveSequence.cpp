#include "cdr/CdrLog.h"
#include "cdr/Sequence.h"
#include "cdr/SequenceI.h"
#include "reda/BufferManager.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_STREAM);

namespace {

QELBool lengthAboveMaximum(const char *operation, uint32_t length, uint32_t maximum)
{
    if (length <= maximum) {
        return QEL_FALSE;
    }
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, QEL_CDR_LOG_SEQUENCE_LENGTH_EXCEEDS_MAXIMUM_dd, (int)length,
                  (int)maximum);
    return QEL_TRUE;
}

/*
 * Skips count elements. An element that took no bytes leaves the next one at
 * the same place with the same bytes ahead, so it takes none either: a huge
 * count read from the data then costs one call, not billions.
 */
QELBool skipElements(QELCdrStream *stream, uint32_t count, QELCdrSkipFunction skip, int32_t a, int32_t b,
                     void *userData, void *parameter)
{
    for (uint32_t i = 0; i < count; ++i) {
        char *before = stream->currentPosition;
        if (!skip(userData, stream, a, b, parameter)) {
            return QEL_FALSE;
        }
        if (stream->currentPosition == before) {
            return QEL_TRUE;
        }
    }
    return QEL_TRUE;
}

} // namespace

QELBool QELCdrStream_deserializeNonPrimitiveArray(QELCdrStream *stream, void *array, uint32_t count,
                                                  uint32_t elementSize, QELCdrDeserializeFunction deserialize,
                                                  int32_t a, int32_t b, void *userData, void *parameter)
{
    char *element = (char *)array;
    for (uint32_t i = 0; i < count; ++i, element += elementSize) {
        if (!deserialize(userData, element, stream, a, b, parameter)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrStream_skipNonPrimitiveArray(QELCdrStream *stream, uint32_t count, uint32_t /*elementSize*/,
                                           QELCdrSkipFunction skip, int32_t a, int32_t b, void *userData,
                                           void *parameter)
{
    return skipElements(stream, count, skip, a, b, userData, parameter);
}

QELBool QELCdrStream_serializeNonPrimitiveSequence(QELCdrStream *stream, const void *array, uint32_t length,
                                                   uint32_t maximum, uint32_t elementSize,
                                                   QELCdrSerializeFunction serialize, int32_t a, int32_t b,
                                                   int32_t c, void *userData, void *parameter)
{
    if (lengthAboveMaximum(__func__, length, maximum) || !QELCdrStream_writeSequenceLength(stream, length)) {
        return QEL_FALSE;
    }
    const char *element = (const char *)array;
    for (uint32_t i = 0; i < length; ++i, element += elementSize) {
        if (!serialize(userData, element, stream, a, b, c, parameter)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrStream_serializeNonPrimitivePointerSequence(QELCdrStream *stream, const void *const *elements,
                                                          uint32_t length, uint32_t maximum,
                                                          QELCdrSerializeFunction serialize, int32_t a, int32_t b,
                                                          int32_t c, void *userData, void *parameter)
{
    if (lengthAboveMaximum(__func__, length, maximum) || !QELCdrStream_writeSequenceLength(stream, length)) {
        return QEL_FALSE;
    }
    if (length > 0 && elements == nullptr) {
        return QEL_FALSE;
    }
    for (uint32_t i = 0; i < length; ++i) {
        if (elements[i] == nullptr || !serialize(userData, elements[i], stream, a, b, c, parameter)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrStream_deserializeNonPrimitiveSequence(QELCdrStream *stream, void *array, uint32_t *length,
                                                     uint32_t maximum, uint32_t elementSize,
                                                     QELCdrDeserializeFunction deserialize, int32_t a, int32_t b,
                                                     void *userData, void *parameter)
{
    uint32_t count = 0;
    if (!QELCdrStream_readSequenceLength(stream, &count)) {
        return QEL_FALSE;
    }
    if (length != nullptr) {
        *length = count;
    }
    if (count > maximum) {
        return QEL_FALSE;
    }
    return QELCdrStream_deserializeNonPrimitiveArray(stream, array, count, elementSize, deserialize, a, b, userData,
                                                     parameter);
}

QELBool QELCdrStream_deserializeNonPrimitivePointerSequence(QELCdrStream *stream, void *const *elements,
                                                            uint32_t *length, uint32_t maximum,
                                                            QELCdrDeserializeFunction deserialize, int32_t a,
                                                            int32_t b, void *userData, void *parameter)
{
    uint32_t count = 0;
    if (!QELCdrStream_readSequenceLength(stream, &count)) {
        return QEL_FALSE;
    }
    if (length != nullptr) {
        *length = count;
    }
    if (count > maximum || (count > 0 && elements == nullptr)) {
        return QEL_FALSE;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (elements[i] == nullptr || !deserialize(userData, elements[i], stream, a, b, parameter)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrStream_skipNonPrimitiveSequence(QELCdrStream *stream, uint32_t *length, uint32_t /*elementSize*/,
                                              QELCdrSkipFunction skip, int32_t a, int32_t b, void *userData,
                                              void *parameter)
{
    uint32_t count = 0;
    if (!QELCdrStream_readSequenceLength(stream, &count)) {
        return QEL_FALSE;
    }
    if (length != nullptr) {
        *length = count;
    }
    return skipElements(stream, count, skip, a, b, userData, parameter);
}

QELBool QELCdrStream_deserializeNonPrimitiveSequenceInline(void *userData, void **elements, uint32_t *length,
                                                           QELCdrInlineDeserializeFunction deserialize,
                                                           uint32_t elementSize, REDABufferManager *manager,
                                                           QELCdrStream *stream, void *parameter)
{
    uint32_t count = 0;
    *elements = nullptr;
    if (!QELCdrStream_readSequenceLength(stream, &count)) {
        return QEL_FALSE;
    }
    *length = count;
    if (count == 0) {
        return QEL_TRUE;
    }
    /* Every element takes at least one byte of data; more than the window holds is a lie, not a size. */
    int64_t bytes = (int64_t)count * elementSize;
    if ((int64_t)count > (int64_t)QELCdrStream_getRemainder(stream) || bytes > 0x7FFFFFFF) {
        return QEL_FALSE;
    }
    char *block = (char *)REDABufferManager_getBuffer(manager, (int32_t)bytes, 8);
    if (block == nullptr) {
        return QEL_FALSE;
    }
    *elements = block;
    for (uint32_t i = 0; i < count; ++i) {
        if (!deserialize(userData, block + (size_t)i * elementSize, stream, 0, 1, manager, parameter)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrStream_getNonPrimitiveSequenceDeserializedSize(void *userData, uint32_t *size,
                                                             QELCdrGetDeserializedSizeFunction elementSizeFunction,
                                                             uint32_t elementSize, uint32_t currentOffset,
                                                             QELCdrStream *stream, void *parameter)
{
    uint32_t count = 0;
    *size = 0;
    if (!QELCdrStream_readSequenceLength(stream, &count)) {
        return QEL_FALSE;
    }
    if (count == 0) {
        return QEL_TRUE;
    }
    if ((int64_t)count > (int64_t)QELCdrStream_getRemainder(stream)) {
        return QEL_FALSE;
    }
    uint64_t running = (uint64_t)count * elementSize + (((uint64_t)currentOffset + 7u) & ~(uint64_t)7u);
    for (uint32_t i = 0; i < count; ++i) {
        if (running > 0xFFFFFFFFull) {
            return QEL_FALSE;
        }
        uint32_t extra = 0;
        if (!elementSizeFunction(userData, &extra, (uint32_t)running, stream, parameter)) {
            return QEL_FALSE;
        }
        running += extra;
    }
    if (running - currentOffset > 0xFFFFFFFFull) {
        return QEL_FALSE;
    }
    *size = (uint32_t)(running - currentOffset);
    return QEL_TRUE;
}

QELBool QELCdrType_copyNonPrimitiveArrayInline(void *userData, void **elements, const void *source, uint32_t count,
                                               QELCdrInlineCopyFunction copy, uint32_t elementSize,
                                               REDABufferManager *manager)
{
    *elements = nullptr;
    if (count == 0) {
        return QEL_TRUE;
    }
    int64_t bytes = (int64_t)count * elementSize;
    if (bytes > 0x7FFFFFFF) {
        return QEL_FALSE;
    }
    char *block = (char *)REDABufferManager_getBuffer(manager, (int32_t)bytes, 8);
    if (block == nullptr) {
        return QEL_FALSE;
    }
    *elements = block;
    for (uint32_t i = 0; i < count; ++i) {
        if (!copy(userData, block + (size_t)i * elementSize, manager, (const char *)source + (size_t)i * elementSize)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}
