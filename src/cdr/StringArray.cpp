#include "cdr/CdrLog.h"
#include "cdr/Sequence.h"
#include "cdr/SequenceI.h"
#include "cdr/String.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_STREAM);

namespace {

bool isWide(int32_t wide) { return wide == 1; }

QELBool serializeOne(QELCdrStream *stream, const void *string, uint32_t maximum, int32_t wide)
{
    return isWide(wide) ? QELCdrStream_serializeWstring(stream, (const QELCdrWchar *)string, maximum)
                        : QELCdrStream_serializeString(stream, (const char *)string, maximum);
}

QELBool deserializeOne(QELCdrStream *stream, void **string, uint32_t maximum, int32_t wide, QELBool allocate)
{
    return isWide(wide) ? QELCdrStream_deserializeAndAllocateWstring(stream, (QELCdrWchar **)string, maximum, allocate)
                        : QELCdrStream_deserializeAndAllocateString(stream, (char **)string, maximum, allocate);
}

QELBool lengthAboveMaximum(const char *operation, uint32_t length, uint32_t maximum)
{
    if (length <= maximum) {
        return QEL_FALSE;
    }
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, QEL_CDR_LOG_SEQUENCE_LENGTH_EXCEEDS_MAXIMUM_dd, (int)length,
                  (int)maximum);
    return QEL_TRUE;
}

uint32_t paddingTo4(uint32_t offset)
{
    return ((offset + 3u) & ~3u) - offset;
}

uint32_t stringSize(uint32_t offset, const void *string, int32_t wide)
{
    uint32_t size = paddingTo4(offset) + 4;
    if (string == nullptr) {
        return isWide(wide) ? size + 4 : size;
    }
    return isWide(wide) ? size + 4 * QELCdrWstring_length((const QELCdrWchar *)string) + 4
                        : size + (uint32_t)strlen((const char *)string) + 1;
}

} // namespace

QELBool QELCdrStream_serializeStringArray(QELCdrStream *stream, void *const *strings, uint32_t count,
                                          uint32_t maximum, int32_t wide)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (!serializeOne(stream, strings[i], maximum, wide)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrStream_serializeStringPointerArray(QELCdrStream *stream, void *const *const *elements, uint32_t count,
                                                 uint32_t maximum, int32_t wide)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (elements[i] == nullptr || !serializeOne(stream, *elements[i], maximum, wide)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrStream_deserializeStringArray(QELCdrStream *stream, void **strings, uint32_t count, uint32_t maximum,
                                            int32_t wide, QELBool allocate)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (!deserializeOne(stream, &strings[i], maximum, wide, allocate)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrStream_deserializeStringPointerArray(QELCdrStream *stream, void **const *elements, uint32_t count,
                                                   uint32_t maximum, int32_t wide, QELBool allocate)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (elements[i] == nullptr || !deserializeOne(stream, elements[i], maximum, wide, allocate)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrStream_skipStringArray(QELCdrStream *stream, uint32_t count, uint32_t maximum, int32_t wide)
{
    for (uint32_t i = 0; i < count; ++i) {
        QELBool ok = isWide(wide) ? QELCdrStream_skipWstring(stream) : QELCdrStream_skipString(stream, maximum);
        if (!ok) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrStream_serializeStringSequence(QELCdrStream *stream, void *const *strings, uint32_t length,
                                             uint32_t maximum, uint32_t elementMaximum, int32_t wide)
{
    if (lengthAboveMaximum(__func__, length, maximum) || !QELCdrStream_writeSequenceLength(stream, length)) {
        return QEL_FALSE;
    }
    if (length > 0 && strings == nullptr) {
        return QEL_FALSE;
    }
    return QELCdrStream_serializeStringArray(stream, strings, length, elementMaximum, wide);
}

QELBool QELCdrStream_serializeStringPointerSequence(QELCdrStream *stream, void *const *const *elements,
                                                    uint32_t length, uint32_t maximum, uint32_t elementMaximum,
                                                    int32_t wide)
{
    if (lengthAboveMaximum(__func__, length, maximum) || !QELCdrStream_writeSequenceLength(stream, length)) {
        return QEL_FALSE;
    }
    if (length > 0 && elements == nullptr) {
        return QEL_FALSE;
    }
    return QELCdrStream_serializeStringPointerArray(stream, elements, length, elementMaximum, wide);
}

QELBool QELCdrStream_deserializeStringSequence(QELCdrStream *stream, void **strings, uint32_t *length,
                                               uint32_t maximum, uint32_t elementMaximum, int32_t wide,
                                               QELBool allocate)
{
    uint32_t count = 0;
    if (!QELCdrStream_readSequenceLength(stream, &count)) {
        return QEL_FALSE;
    }
    if (length != nullptr) {
        *length = count;
    }
    if (count > maximum || (count > 0 && strings == nullptr)) {
        return QEL_FALSE;
    }
    return QELCdrStream_deserializeStringArray(stream, strings, count, elementMaximum, wide, allocate);
}

QELBool QELCdrStream_deserializeStringPointerSequence(QELCdrStream *stream, void **const *elements, uint32_t *length,
                                                      uint32_t maximum, uint32_t elementMaximum, int32_t wide,
                                                      QELBool allocate)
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
    return QELCdrStream_deserializeStringPointerArray(stream, elements, count, elementMaximum, wide, allocate);
}

QELBool QELCdrStream_skipStringSequence(QELCdrStream *stream, uint32_t *length, uint32_t maximum, int32_t wide)
{
    uint32_t count = 0;
    if (!QELCdrStream_readSequenceLength(stream, &count)) {
        return QEL_FALSE;
    }
    if (length != nullptr) {
        *length = count;
    }
    /* Every string takes at least its 4-byte length. */
    if ((int64_t)count * 4 > (int64_t)QELCdrStream_getRemainder(stream)) {
        return QEL_FALSE;
    }
    return QELCdrStream_skipStringArray(stream, count, maximum, wide);
}

QELBool QELCdrType_copyString(char **destination, const char *source, uint32_t capacity, QELBool reallocate)
{
    if (source == nullptr) {
        return QEL_FALSE;
    }
    size_t length = strlen(source);
    if (reallocate) {
        if (QELOsapiHeap_reallocateString(destination, length) == nullptr) {
            return QEL_FALSE;
        }
    }
    if ((uint64_t)capacity < (uint64_t)length + 1 || *destination == nullptr) {
        return QEL_FALSE;
    }
    memcpy(*destination, source, length + 1);
    return QEL_TRUE;
}

QELBool QELCdrType_initializeStringArray(void **array, uint32_t count, uint32_t capacity, int32_t wide)
{
    for (uint32_t i = 0; i < count; ++i) {
        array[i] = nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        void *entry = nullptr;
        if (isWide(wide)) {
            QELCdrWchar *characters = nullptr;
            entry = QELOsapiHeap_allocateArray(&characters, capacity, QELCdrWchar);
        } else {
            char *characters = nullptr;
            /* capacity bytes: the heap adds the terminator's byte to the length it is given. */
            entry = QELOsapiHeap_allocateString(&characters, capacity > 0 ? capacity - 1 : 0);
        }
        if (entry == nullptr) {
            QELCdrType_finalizeStringArray(array, count, wide);
            return QEL_FALSE;
        }
        array[i] = entry;
    }
    return QEL_TRUE;
}

QELBool QELCdrType_finalizeStringArray(void **array, uint32_t count, int32_t wide)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (array[i] != nullptr) {
            if (isWide(wide)) {
                QELOsapiHeap_freeArray(array[i]);
            } else {
                QELOsapiHeap_freeString(array[i]);
            }
        }
        array[i] = nullptr;
    }
    return QEL_TRUE;
}

uint32_t QELCdrType_getStringArrayTypeSerializedSize(uint32_t currentAlignment, uint32_t count, uint32_t maximumLength,
                                                     int32_t wide)
{
    if (count == 0) {
        return 0;
    }
    uint32_t length = maximumLength;
    uint32_t padding = paddingTo4(currentAlignment);
    if (isWide(wide)) {
        return padding + 4 + 4 * length + (count - 1) * (4 * length + 4);
    }
    return padding + 4 + length + (count - 1) * ((length + 7u) & ~3u);
}

uint32_t QELCdrType_getStringSequenceTypeSerializedSize(uint32_t currentAlignment, uint32_t count,
                                                        uint32_t maximumLength, int32_t wide)
{
    uint32_t padding = paddingTo4(currentAlignment);
    if (count == 0) {
        return padding + 4;
    }
    uint32_t length = maximumLength;
    if (isWide(wide)) {
        return padding + 8 + 4 * length + (count - 1) * (4 * length + 4);
    }
    return padding + 8 + length + (count - 1) * ((length + 7u) & ~3u);
}

uint32_t QELCdrType_getStringArraySerializedSize(uint32_t currentAlignment, uint32_t count, void *const *strings,
                                                 int32_t wide)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += stringSize(currentAlignment + sum, strings[i], wide);
    }
    return sum;
}

uint32_t QELCdrType_getStringPointerArraySerializedSize(uint32_t currentAlignment, uint32_t count,
                                                        void *const *const *elements, int32_t wide)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += stringSize(currentAlignment + sum, elements[i] != nullptr ? *elements[i] : nullptr, wide);
    }
    return sum;
}

uint32_t QELCdrType_getStringSequenceSerializedSize(uint32_t currentAlignment, void *const *strings, uint32_t count,
                                                    int32_t wide)
{
    uint32_t header = paddingTo4(currentAlignment) + 4;
    return header + QELCdrType_getStringArraySerializedSize(currentAlignment + header, count, strings, wide);
}

uint32_t QELCdrType_getStringPointerSequenceSerializedSize(uint32_t currentAlignment, void *const *const *elements,
                                                           uint32_t count, int32_t wide)
{
    uint32_t header = paddingTo4(currentAlignment) + 4;
    return header + QELCdrType_getStringPointerArraySerializedSize(currentAlignment + header, count, elements, wide);
}
