#include "cdr/CdrLog.h"
#include "cdr/Sequence.h"
#include "cdr/SequenceI.h"
#include "cdr/String.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_STREAM);

QELBool QELCdrStream_serializeString(QELCdrStream *stream, const char *string, uint32_t maximum)
{
    if (string == nullptr) {
        return QELCdrStream_writeSequenceLength(stream, 0);
    }
    size_t characters = strlen(string);
    if (characters + 1 > maximum) {
        return QEL_FALSE;
    }
    uint32_t length = (uint32_t)characters + 1;
    if (!QELCdrStream_writeSequenceLength(stream, length) || !QELCdrStream_checkSize(stream, length)) {
        return QEL_FALSE;
    }
    memcpy(stream->currentPosition, string, length);
    stream->currentPosition += length;
    return QEL_TRUE;
}

QELBool QELCdrStream_deserializeString(QELCdrStream *stream, char *buffer, uint32_t capacity)
{
    uint32_t length = 0;
    if (!QELCdrStream_readSequenceLength(stream, &length) || !QELCdrStream_checkSize(stream, length)) {
        return QEL_FALSE;
    }
    if (buffer == nullptr) {
        return QEL_FALSE;
    }
    if (length == 0) {
        if (capacity == 0) {
            return QEL_FALSE;
        }
        buffer[0] = '\0';
        return QEL_TRUE;
    }
    if (length > capacity) {
        return QEL_FALSE;
    }
    memcpy(buffer, stream->currentPosition, length);
    stream->currentPosition += length;
    return buffer[length - 1] == '\0' ? QEL_TRUE : QEL_FALSE;
}

QELBool QELCdrStream_deserializeAndAllocateString(QELCdrStream *stream, char **string, uint32_t maximum,
                                                  QELBool allocate)
{
    if (allocate) {
        uint32_t length = 0;
        if (!QELCdrStream_lookUnsignedLong(stream, &length)) {
            return QEL_FALSE;
        }
        /* The length comes from the data: allocate only for characters that are actually there. */
        char *saved = stream->currentPosition;
        bool fits = QELCdrStream_align(stream, 4) && QELCdrStream_checkSize(stream, 4 + (int64_t)length);
        stream->currentPosition = saved;
        if (!fits) {
            return QEL_FALSE;
        }
        QELOsapiHeap_freeString(*string);
        *string = nullptr;
        uint32_t size = length > 1 ? length : 1;
        if (QELOsapiHeap_allocateString(string, size - 1) == nullptr) {
            return QEL_FALSE;
        }
    }
    return QELCdrStream_deserializeString(stream, *string, maximum);
}

QELBool QELCdrStream_copyString(QELCdrStream *destination, QELCdrStream *source, uint32_t maximum)
{
    uint32_t length = 0;
    return QELCdrStream_copyPrimitiveSequence(destination, source, &length, maximum, QEL_CDR_PRIMITIVE_CHAR);
}

QELBool QELCdrStream_skipString(QELCdrStream *stream, uint32_t maximum)
{
    uint32_t length = 0;
    if (!QELCdrStream_readSequenceLength(stream, &length) || !QELCdrStream_checkSize(stream, length) ||
        length > maximum) {
        return QEL_FALSE;
    }
    stream->currentPosition += length;
    return QEL_TRUE;
}

QELBool QELCdrStream_deserializeStringLength(QELCdrStream *stream, uint32_t maximum, uint32_t *length)
{
    uint32_t value = 0;
    if (!QELCdrStream_readSequenceLength(stream, &value) || value > maximum) {
        return QEL_FALSE;
    }
    /* Never past the window, whatever the data claims. */
    if (!QELCdrStream_checkSize(stream, value)) {
        return QEL_FALSE;
    }
    stream->currentPosition += value;
    *length = value;
    return QEL_TRUE;
}

uint32_t QELCdrWstring_length(const QELCdrWchar *string)
{
    uint32_t length = 0;
    while (string[length] != 0) {
        ++length;
    }
    return length;
}

QELBool QELCdrStream_serializeWstring(QELCdrStream *stream, const QELCdrWchar *string, uint32_t maximum)
{
    if (string == nullptr) {
        return QELCdrStream_writeSequenceLength(stream, 0);
    }
    uint64_t count = (uint64_t)QELCdrWstring_length(string) + 1;
    if (count > maximum) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "QELCdrStream_serializePrimitiveSequence",
                      QEL_CDR_LOG_SEQUENCE_LENGTH_EXCEEDS_MAXIMUM_dd, (int)count, (int)maximum);
        return QEL_FALSE;
    }
    if (!QELCdrStream_writeSequenceLength(stream, (uint32_t)count)) {
        return QEL_FALSE;
    }
    return QELCdrStream_serializePrimitiveArrayNoAlign(stream, string, (uint32_t)count, QEL_CDR_PRIMITIVE_WCHAR);
}

QELBool QELCdrStream_deserializeWstring(QELCdrStream *stream, QELCdrWchar *buffer, uint32_t capacity)
{
    uint32_t count = 0;
    if (!QELCdrStream_readSequenceLength(stream, &count) || count > capacity) {
        return QEL_FALSE;
    }
    if (count == 0) {
        return QEL_TRUE;
    }
    if (buffer == nullptr || !QELCdrStream_primitiveElementsFit(stream, count, QEL_CDR_PRIMITIVE_WCHAR)) {
        return QEL_FALSE;
    }
    if (!QELCdrStream_deserializePrimitiveArrayNoAlign(stream, buffer, count, QEL_CDR_PRIMITIVE_WCHAR)) {
        return QEL_FALSE;
    }
    /* Unterminated text would be read past its end by every later user. */
    return buffer[count - 1] == 0 ? QEL_TRUE : QEL_FALSE;
}

QELBool QELCdrStream_deserializeAndAllocateWstring(QELCdrStream *stream, QELCdrWchar **string, uint32_t maximum,
                                                   QELBool allocate)
{
    if (allocate) {
        uint32_t count = 0;
        if (!QELCdrStream_lookUnsignedLong(stream, &count)) {
            return QEL_FALSE;
        }
        char *saved = stream->currentPosition;
        bool fits = QELCdrStream_align(stream, 4) && QELCdrStream_checkSize(stream, 4 + 4 * (int64_t)count);
        stream->currentPosition = saved;
        if (!fits) {
            return QEL_FALSE;
        }
        QELOsapiHeap_freeArray(*string);
        *string = nullptr;
        uint32_t size = count > 1 ? count : 1;
        if (QELOsapiHeap_allocateArray(string, size, QELCdrWchar) == nullptr) {
            return QEL_FALSE;
        }
    }
    if (*string == nullptr) {
        return QEL_FALSE;
    }
    /* A null wide string reads back as an empty one. */
    (*string)[0] = 0;
    return QELCdrStream_deserializeWstring(stream, *string, maximum);
}

QELBool QELCdrStream_copyWstring(QELCdrStream *destination, QELCdrStream *source, uint32_t maximum)
{
    uint32_t length = 0;
    return QELCdrStream_copyPrimitiveSequence(destination, source, &length, maximum, QEL_CDR_PRIMITIVE_WCHAR);
}

QELBool QELCdrStream_skipWstring(QELCdrStream *stream)
{
    return QELCdrStream_skipPrimitiveSequence(stream, nullptr, QEL_CDR_PRIMITIVE_WCHAR);
}

QELBool QELCdrStream_getWstringSerializedByteLength(QELCdrStream *stream, uint32_t /*unused*/, uint32_t *size)
{
    uint32_t count = 0;
    if (!QELCdrStream_skipPrimitiveSequence(stream, &count, QEL_CDR_PRIMITIVE_WCHAR)) {
        return QEL_FALSE;
    }
    *size = count * 4u;
    return QEL_TRUE;
}
