#include <string.h>

#include "cdr/Md5.h"
#include "cdr/String.h"
#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinTypesI.h"
#include "dds/infrastructure/String.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

bool isOctetType(int32_t builtinIndex)
{
    return builtinIndex == PRES_TYPEPLUGIN_BUILTIN_OCTETS || builtinIndex == PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS;
}

/* A string capacity (characters with the NUL) as the stream's bound. */
uint32_t capacityOf(DDS_Long capacity)
{
    return capacity > 0 ? (uint32_t)capacity : 0u;
}

/* Writes the 4-octet header: the id (6 and 7 written as 8 and 9) and the stream's options, both MSB first. */
bool writeHeader(QELCdrStream *stream, QELCdrEncapsulationId encapsulationId)
{
    QELCdrEncapsulationId id = encapsulationId;
    if (id == QEL_CDR_ENCAPSULATION_ID_CDR2_BE) {
        id = QEL_CDR_ENCAPSULATION_ID_D_CDR2_BE;
    } else if (id == QEL_CDR_ENCAPSULATION_ID_CDR2_LE) {
        id = QEL_CDR_ENCAPSULATION_ID_D_CDR2_LE;
    }
    return QELCdrStream_writeEncapsulationHeader(stream, id) != 0;
}

/* Reads the 4-octet header into the stream: id and options, byte order, alignment origin after it. */
bool readHeader(QELCdrStream *stream)
{
    if (!QELCdrStream_checkSize(stream, 2)) {
        return false;
    }
    const unsigned char *bytes = (const unsigned char *)stream->currentPosition;
    QELCdrEncapsulationId id = (QELCdrEncapsulationId)((bytes[0] << 8) | bytes[1]);
    if (!QELCdrEncapsulation_isValidId(id) || !QELCdrStream_checkSize(stream, 4)) {
        return false;
    }
    stream->encapsulationOptions = (uint16_t)((bytes[2] << 8) | bytes[3]);
    stream->currentPosition += QEL_CDR_ENCAPSULATION_HEADER_SIZE;
    QELCdrStream_setByteOrderFromEncapsulation(stream, id);
    stream->savedAlignmentOrigin = stream->alignmentOrigin;
    stream->alignmentOrigin = stream->currentPosition;
    return true;
}

/* The delimiter header of encoding version 2: reserved before the members, back-filled after them. */
struct DelimiterHeader {
    char *position; /* the 4 reserved octets, or NULL when the encoding has none */
};

bool reserveDelimiterHeader(QELCdrStream *stream, QELCdrEncapsulationId encapsulationId, DelimiterHeader *header)
{
    header->position = nullptr;
    if (!QELCdrEncapsulation_isVersion2(encapsulationId)) {
        return true;
    }
    if (!QELCdrStream_alignWithZeroPadding(stream, 4, QEL_TRUE) || !QELCdrStream_checkSize(stream, 4)) {
        return false;
    }
    header->position = stream->currentPosition;
    memset(stream->currentPosition, 0, 4);
    stream->currentPosition += 4;
    return true;
}

void fillDelimiterHeader(QELCdrStream *stream, const DelimiterHeader *header)
{
    if (header->position == nullptr) {
        return;
    }
    uint32_t count = (uint32_t)(stream->currentPosition - (header->position + 4));
    char *end = stream->currentPosition;
    stream->currentPosition = header->position;
    QELCdrStream_putBytes(stream, &count, 4);
    stream->currentPosition = end;
}

/* The window the members are read from when a delimiter header narrowed it. */
struct ReadWindow {
    bool narrowed;
    char *bufferStart;
    char *alignmentOrigin;
    int32_t bufferLength;
    char *end;
};

bool openReadWindow(QELCdrStream *stream, ReadWindow *window)
{
    window->narrowed = false;
    if (!QELCdrEncapsulation_isVersion2(stream->encapsulationId)) {
        return true;
    }
    uint32_t count = 0;
    if (!QELCdrStream_deserializePrimitive(stream, &count, 4, 4) ||
        count > (uint32_t)QELCdrStream_getRemainder(stream)) {
        return false;
    }
    window->narrowed = true;
    window->bufferStart = stream->bufferStart;
    window->alignmentOrigin = stream->alignmentOrigin;
    window->bufferLength = stream->bufferLength;
    window->end = stream->currentPosition + count;
    stream->bufferStart = stream->currentPosition;
    stream->alignmentOrigin = stream->currentPosition;
    stream->bufferLength = (int32_t)count;
    return true;
}

/* Back to the whole stream, after the counted octets: members this type does not know are skipped. */
void closeReadWindow(QELCdrStream *stream, const ReadWindow *window)
{
    if (!window->narrowed) {
        return;
    }
    stream->bufferStart = window->bufferStart;
    stream->alignmentOrigin = window->alignmentOrigin;
    stream->bufferLength = window->bufferLength;
    stream->currentPosition = window->end;
}

/* A string into its buffer of the given capacity; an unbounded one is re-allocated to the received count. */
bool readString(QELCdrStream *stream, char **string, DDS_Long capacity)
{
    if (capacity == DDS_BUILTIN_TYPE_UNBOUNDED) {
        return QELCdrStream_deserializeAndAllocateString(stream, string, (uint32_t)DDS_BUILTIN_TYPE_UNBOUNDED,
                                                         QEL_TRUE) != 0;
    }
    return QELCdrStream_deserializeString(stream, *string, capacityOf(capacity)) != 0;
}

/* A refused string write names its bound only when the string is what broke it. */
void logRefusedString(const char *method, const char *string, DDS_Long capacity, const char *text)
{
    if (string != nullptr && capacity != DDS_BUILTIN_TYPE_UNBOUNDED && (int64_t)strlen(string) >= capacity) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_TEXT_s, text);
    }
}

/* The checks made before a sample is written; the first that fails names the fault. */
const char *checkSample(int32_t builtinIndex, const void *sample, const DDS_BuiltinSampleView &view, DDS_Long alloc)
{
    if (builtinIndex == PRES_TYPEPLUGIN_BUILTIN_STRING) {
        return (sample == nullptr || *view.stringValue == nullptr) ? "string cannot be NULL" : nullptr;
    }
    if (sample == nullptr) {
        return builtinIndex == PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING ? "value cannot be NULL"
                                                                    : "length cannot be smaller than zero";
    }
    if (isOctetType(builtinIndex)) {
        if (*view.length < 0) {
            return "length cannot be smaller than zero";
        }
        if (*view.octets == nullptr && *view.length != 0) {
            return "value can be NULL only when length is zero";
        }
        if (builtinIndex == PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS && *view.key == nullptr) {
            return "key cannot be NULL";
        }
        if (*view.length > alloc) {
            return "value length cannot be greater than alloc size";
        }
        return nullptr;
    }
    if (*view.stringValue == nullptr) {
        return "value cannot be NULL";
    }
    if (*view.key == nullptr) {
        return "key cannot be NULL";
    }
    return nullptr;
}

uint32_t up(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1u) & ~(alignment - 1u);
}

/* The encapsulation header, when included, and the delimiter header of version 2; false for an invalid id. */
bool addHeaders(const char *method, QELBool includeEncapsulation, QELCdrEncapsulationId encapsulationId, uint32_t *c)
{
    if (includeEncapsulation) {
        if (!QELCdrEncapsulation_isValidId(encapsulationId)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_INVALID_ENCAPSULATION_d, (int)encapsulationId);
            return false;
        }
        *c = up(*c, 2) + 4;
    }
    if (QELCdrEncapsulation_isVersion2(encapsulationId)) {
        *c = up(*c, 4) + 4;
    }
    return true;
}

} // namespace

DDS_BuiltinSampleView DDS_BuiltinTypes_viewI(int32_t builtinIndex, const void *sample)
{
    DDS_BuiltinSampleView view = {nullptr, nullptr, nullptr, nullptr};
    if (sample == nullptr) {
        return view;
    }
    void *mutableSample = const_cast<void *>(sample);
    switch (builtinIndex) {
    case PRES_TYPEPLUGIN_BUILTIN_STRING:
        view.stringValue = &((DDS_StringWrapper *)mutableSample)->value;
        break;
    case PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING:
        view.key = &((DDS_KeyedString *)mutableSample)->key;
        view.stringValue = &((DDS_KeyedString *)mutableSample)->value;
        break;
    case PRES_TYPEPLUGIN_BUILTIN_OCTETS:
        view.length = &((DDS_Octets *)mutableSample)->length;
        view.octets = &((DDS_Octets *)mutableSample)->value;
        break;
    default:
        view.key = &((DDS_KeyedOctets *)mutableSample)->key;
        view.length = &((DDS_KeyedOctets *)mutableSample)->length;
        view.octets = &((DDS_KeyedOctets *)mutableSample)->value;
        break;
    }
    return view;
}

QELBool DDS_BuiltinTypes_serializeI(const char *method, int32_t builtinIndex, PRESTypePluginEndpointData endpointData,
                                    const void *sample, QELCdrStream *stream, QELBool serializeEncapsulation,
                                    QELCdrEncapsulationId encapsulationId, QELBool serializeSample)
{
    const DDS_BuiltinTypeSizes *sizes = DDS_BuiltinTypes_get_sizesI(endpointData);
    DDS_BuiltinSampleView view = DDS_BuiltinTypes_viewI(builtinIndex, sample);
    if (serializeSample) {
        const char *fault = checkSample(builtinIndex, sample, view, sizes->allocSize);
        if (fault != nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_TEXT_s, fault);
            return QEL_FALSE;
        }
    }
    if (serializeEncapsulation && !writeHeader(stream, encapsulationId)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_SERIALIZATION_ERROR_s, "cdr encapsulation");
        return QEL_FALSE;
    }
    if (!serializeSample) {
        return QEL_TRUE;
    }
    DelimiterHeader header;
    if (!reserveDelimiterHeader(stream, encapsulationId, &header)) {
        return QEL_FALSE;
    }
    if (view.key != nullptr && !QELCdrStream_serializeString(stream, *view.key, capacityOf(sizes->allocKeySize))) {
        logRefusedString(method, *view.key, sizes->allocKeySize,
                         "key length cannot be greater or equal than alloc key size");
        return QEL_FALSE;
    }
    if (view.stringValue != nullptr &&
        !QELCdrStream_serializeString(stream, *view.stringValue, capacityOf(sizes->allocSize))) {
        logRefusedString(method, *view.stringValue, sizes->allocSize,
                         builtinIndex == PRES_TYPEPLUGIN_BUILTIN_STRING
                             ? "string length cannot be greater or equal than alloc size"
                             : "value length cannot be greater or equal than alloc size");
        return QEL_FALSE;
    }
    if (view.length != nullptr) {
        if (!QELCdrStream_serializePrimitive(stream, view.length, 4, 4) ||
            !QELCdrStream_checkSize(stream, *view.length)) {
            return QEL_FALSE;
        }
        if (*view.length > 0) {
            memcpy(stream->currentPosition, *view.octets, (size_t)*view.length);
            stream->currentPosition += *view.length;
        }
    }
    fillDelimiterHeader(stream, &header);
    return QEL_TRUE;
}

QELBool DDS_BuiltinTypes_deserializeI(const char *method, int32_t builtinIndex, PRESTypePluginEndpointData endpointData,
                                      void **sample, QELCdrStream *stream, QELBool deserializeEncapsulation,
                                      QELBool deserializeSample)
{
    const DDS_BuiltinTypeSizes *sizes = DDS_BuiltinTypes_get_sizesI(endpointData);
    if (deserializeEncapsulation && !readHeader(stream)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_DESERIALIZATION_ERROR_s, "cdr encapsulation");
        return QEL_FALSE;
    }
    if (!deserializeSample) {
        return QEL_TRUE;
    }
    DDS_BuiltinSampleView view = DDS_BuiltinTypes_viewI(builtinIndex, sample != nullptr ? *sample : nullptr);
    if (view.key == nullptr && view.stringValue == nullptr && view.length == nullptr) {
        return QEL_FALSE;
    }
    ReadWindow window;
    if (!openReadWindow(stream, &window)) {
        return QEL_FALSE;
    }
    if (view.key != nullptr && !readString(stream, view.key, sizes->allocKeySize)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_DESERIALIZATION_ERROR_s, "key");
        return QEL_FALSE;
    }
    if (view.stringValue != nullptr && !readString(stream, view.stringValue, sizes->allocSize)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_DESERIALIZATION_ERROR_s, "value");
        return QEL_FALSE;
    }
    if (view.length != nullptr) {
        DDS_Long length = 0;
        if (!QELCdrStream_deserializePrimitive(stream, &length, 4, 4)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_DESERIALIZATION_ERROR_s, "length");
            return QEL_FALSE;
        }
        if (length > sizes->allocSize) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_TEXT_s,
                          "value length is greater than alloc size");
            return QEL_FALSE;
        }
        /* A negative count is no length: the sample keeps a valid one. */
        if (length < 0) {
            *view.length = 0;
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_DESERIALIZATION_ERROR_s, "length");
            return QEL_FALSE;
        }
        if (length > 0) {
            if (!QELCdrStream_checkSize(stream, length)) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_DESERIALIZATION_ERROR_s, "value");
                return QEL_FALSE;
            }
            if (sizes->allocSize == DDS_BUILTIN_TYPE_UNBOUNDED && (length != *view.length || *view.octets == nullptr)) {
                if (*view.octets != nullptr) {
                    QELOsapiHeap_freeArray(*view.octets);
                    *view.octets = nullptr;
                }
                *view.length = 0;
                if (QELOsapiHeap_allocateArray(view.octets, length, DDS_Octet) == nullptr) {
                    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_OUT_OF_RESOURCES_s, "sample value");
                    return QEL_FALSE;
                }
            }
            if (*view.octets == nullptr) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_DESERIALIZATION_ERROR_s, "value");
                return QEL_FALSE;
            }
            memcpy(*view.octets, stream->currentPosition, (size_t)length);
            stream->currentPosition += length;
        }
        *view.length = length;
    }
    closeReadWindow(stream, &window);
    return QEL_TRUE;
}

uint32_t DDS_BuiltinTypes_get_serialized_sizeI(const char *method, int32_t builtinIndex, int kind,
                                               PRESTypePluginEndpointData endpointData, QELBool includeEncapsulation,
                                               QELCdrEncapsulationId encapsulationId, uint32_t currentAlignment,
                                               const void *sample)
{
    const DDS_BuiltinTypeSizes *sizes = DDS_BuiltinTypes_get_sizesI(endpointData);
    const bool keyed = DDS_BuiltinTypes_is_keyedI(builtinIndex);
    const uint32_t alloc = capacityOf(sizes->allocSize);
    const uint32_t allocKey = capacityOf(sizes->allocKeySize);
    if (kind == DDS_BUILTIN_TYPES_SIZE_MAXIMUM && (sizes->allocSize == DDS_BUILTIN_TYPE_UNBOUNDED ||
                                                   (keyed && sizes->allocKeySize == DDS_BUILTIN_TYPE_UNBOUNDED))) {
        return DDS_BUILTIN_TYPE_MAX_SIZE_UNBOUNDED;
    }
    DDS_BuiltinSampleView view = DDS_BuiltinTypes_viewI(builtinIndex, sample);
    if (kind == DDS_BUILTIN_TYPES_SIZE_EXACT) {
        if (sample == nullptr) {
            return 0;
        }
        if (keyed && *view.key == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_TEXT_s, "key cannot be NULL");
            return 0;
        }
        if (builtinIndex == PRES_TYPEPLUGIN_BUILTIN_STRING && *view.stringValue == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_TEXT_s, "value cannot be NULL");
            return 0;
        }
    }
    uint32_t c = currentAlignment;
    if (!addHeaders(method, includeEncapsulation, encapsulationId, &c)) {
        return 1;
    }
    const uint32_t r = up(c, 4);
    /* The key's CDR string and the padding to the value's length word, or nothing for unkeyed types. */
    uint32_t keyEnd = r;
    if (keyed) {
        uint32_t keySize = allocKey;
        if (kind == DDS_BUILTIN_TYPES_SIZE_MINIMUM) {
            keySize = 1;
        } else if (kind == DDS_BUILTIN_TYPES_SIZE_EXACT) {
            keySize = (uint32_t)strlen(*view.key) + 1;
        }
        keyEnd = up(r + 4 + keySize, 4);
    }
    uint32_t valueSize = 0;
    if (kind == DDS_BUILTIN_TYPES_SIZE_MAXIMUM) {
        valueSize = alloc;
    } else if (isOctetType(builtinIndex)) {
        valueSize = (kind == DDS_BUILTIN_TYPES_SIZE_EXACT && *view.length > 0) ? (uint32_t)*view.length : 0u;
    } else if (kind == DDS_BUILTIN_TYPES_SIZE_MINIMUM) {
        valueSize = 1;
    } else {
        valueSize = *view.stringValue != nullptr ? (uint32_t)strlen(*view.stringValue) + 1 : 0u;
    }
    /*
     * In 64 bits: a key and a value each bounded near 2^31 need more than 32 bits together, and the sum wrapped to a
     * few octets. A size beyond the largest a plug-in gives is that largest, as for unbounded sizes.
     */
    const uint64_t size = (uint64_t)keyEnd + 4u + valueSize - currentAlignment;
    return size > DDS_BUILTIN_TYPE_MAX_SIZE_UNBOUNDED ? DDS_BUILTIN_TYPE_MAX_SIZE_UNBOUNDED : (uint32_t)size;
}

uint32_t DDS_BuiltinTypes_get_serialized_key_max_sizeI(const char *method, PRESTypePluginEndpointData endpointData,
                                                       QELBool includeEncapsulation,
                                                       QELCdrEncapsulationId encapsulationId, uint32_t currentAlignment)
{
    const DDS_BuiltinTypeSizes *sizes = DDS_BuiltinTypes_get_sizesI(endpointData);
    if (sizes->allocKeySize == DDS_BUILTIN_TYPE_UNBOUNDED) {
        return DDS_BUILTIN_TYPE_MAX_SIZE_UNBOUNDED;
    }
    uint32_t c = currentAlignment;
    if (!addHeaders(method, includeEncapsulation, encapsulationId, &c)) {
        return 1;
    }
    c = up(c, 4) + 4 + capacityOf(sizes->allocKeySize);
    return c - currentAlignment;
}

QELBool DDS_BuiltinTypes_serialize_keyI(const char *method, int32_t builtinIndex,
                                        PRESTypePluginEndpointData endpointData, const void *sample,
                                        QELCdrStream *stream, QELBool serializeEncapsulation,
                                        QELCdrEncapsulationId encapsulationId, QELBool serializeKey)
{
    const DDS_BuiltinTypeSizes *sizes = DDS_BuiltinTypes_get_sizesI(endpointData);
    DDS_BuiltinSampleView view = DDS_BuiltinTypes_viewI(builtinIndex, sample);
    if (serializeKey) {
        if (view.key == nullptr || *view.key == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_TEXT_s, "key cannot be NULL");
            return QEL_FALSE;
        }
        if (sizes->allocKeySize != DDS_BUILTIN_TYPE_UNBOUNDED &&
            (int64_t)strlen(*view.key) >= (int64_t)sizes->allocKeySize) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_TEXT_s,
                          "key length cannot be greater or equal than alloc key size");
            return QEL_FALSE;
        }
    }
    if (serializeEncapsulation && !writeHeader(stream, encapsulationId)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_SERIALIZATION_ERROR_s, "cdr encapsulation");
        return QEL_FALSE;
    }
    if (!serializeKey) {
        return QEL_TRUE;
    }
    DelimiterHeader header;
    if (!reserveDelimiterHeader(stream, encapsulationId, &header) ||
        !QELCdrStream_serializeString(stream, *view.key, capacityOf(sizes->allocKeySize))) {
        return QEL_FALSE;
    }
    fillDelimiterHeader(stream, &header);
    return QEL_TRUE;
}

QELBool DDS_BuiltinTypes_deserialize_keyI(const char *method, int32_t builtinIndex,
                                          PRESTypePluginEndpointData endpointData, void **keyHolder,
                                          QELCdrStream *stream, QELBool deserializeEncapsulation,
                                          QELBool deserializeKey)
{
    const DDS_BuiltinTypeSizes *sizes = DDS_BuiltinTypes_get_sizesI(endpointData);
    if (deserializeEncapsulation && !readHeader(stream)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_DESERIALIZATION_ERROR_s, "cdr encapsulation");
        return QEL_FALSE;
    }
    if (!deserializeKey) {
        return QEL_TRUE;
    }
    DDS_BuiltinSampleView view = DDS_BuiltinTypes_viewI(builtinIndex, keyHolder != nullptr ? *keyHolder : nullptr);
    if (view.key == nullptr) {
        return QEL_FALSE;
    }
    ReadWindow window;
    if (!openReadWindow(stream, &window)) {
        return QEL_FALSE;
    }
    if (*view.key == nullptr) {
        const DDS_Long capacity = sizes->allocKeySize;
        *view.key = DDS_String_alloc(capacity == DDS_BUILTIN_TYPE_UNBOUNDED ? 1u : (size_t)capacityOf(capacity - 1));
        if (*view.key == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_OUT_OF_RESOURCES_s, "sample key");
            return QEL_FALSE;
        }
    }
    if (!readString(stream, view.key, sizes->allocKeySize)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_DESERIALIZATION_ERROR_s, "key");
        return QEL_FALSE;
    }
    closeReadWindow(stream, &window);
    return QEL_TRUE;
}

QELBool DDS_BuiltinTypes_instance_to_keyhashI(const char *method, int32_t builtinIndex,
                                              PRESTypePluginEndpointData endpointData, MIGRtpsKeyHash *keyHash,
                                              const void *instance)
{
    PRESTypePluginDefaultEndpointData *data = (PRESTypePluginDefaultEndpointData *)endpointData;
    const DDS_BuiltinTypeSizes *sizes = DDS_BuiltinTypes_get_sizesI(endpointData);
    QELCdrStream *keyStream = &data->keyStream;
    keyStream->currentPosition = keyStream->bufferStart;
    keyStream->alignmentOrigin = keyStream->bufferStart;
    char *savedBuffer = keyStream->bufferStart;
    const int32_t savedLength = keyStream->bufferLength;
    char *temporary = nullptr;
    if (!DDS_BuiltinTypes_serialize_keyI(method, builtinIndex, endpointData, instance, keyStream, QEL_FALSE, 0,
                                         QEL_TRUE)) {
        /* The key may not fit the preallocated stream: then it is written once into a buffer of its own. */
        const uint32_t size = DDS_BuiltinTypes_get_serialized_sizeI(method, builtinIndex, DDS_BUILTIN_TYPES_SIZE_EXACT,
                                                                    endpointData, QEL_FALSE, 0, 0, instance);
        if (size <= (uint32_t)savedLength) {
            keyStream->currentPosition = savedBuffer;
            return QEL_FALSE;
        }
        if (QELOsapiHeap_allocateBufferAligned(&temporary, size, 8) == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_SERIALIZATION_ERROR_s, "key");
            return QEL_FALSE;
        }
        QELCdrStream_setBuffer(keyStream, temporary, (int32_t)size);
        if (!DDS_BuiltinTypes_serialize_keyI(method, builtinIndex, endpointData, instance, keyStream, QEL_FALSE, 0,
                                             QEL_TRUE)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_SERIALIZATION_ERROR_s, "key");
            QELCdrStream_setBuffer(keyStream, savedBuffer, savedLength);
            QELOsapiHeap_freeBufferAligned(temporary);
            return QEL_FALSE;
        }
    }
    const uint32_t maximumKeySize = 4u + (uint32_t)capacityOf(sizes->maxKeySize);
    QELCdrStream_computeKeyHash(keyStream, maximumKeySize, data->forceMd5KeyHash, keyHash);
    keyHash->length = MIG_RTPS_KEY_HASH_MAX_LENGTH;
    keyHash->kind = 0;
    if (temporary != nullptr) {
        QELCdrStream_setBuffer(keyStream, savedBuffer, savedLength);
        QELOsapiHeap_freeBufferAligned(temporary);
    }
    return QEL_TRUE;
}

QELBool DDS_BuiltinTypes_serialized_sample_to_keyhashI(const char *method, int32_t builtinIndex,
                                                       PRESTypePluginEndpointData endpointData, QELCdrStream *stream,
                                                       MIGRtpsKeyHash *keyHash, QELBool deserializeEncapsulation)
{
    PRESTypePluginDefaultEndpointData *data = (PRESTypePluginDefaultEndpointData *)endpointData;
    const DDS_BuiltinTypeSizes *sizes = DDS_BuiltinTypes_get_sizesI(endpointData);
    if (deserializeEncapsulation && !readHeader(stream)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_DESERIALIZATION_ERROR_s, "cdr encapsulation");
        return QEL_FALSE;
    }
    if (data->keyHashSample == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_GET_s, "sample");
        return QEL_FALSE;
    }
    DDS_BuiltinSampleView view = DDS_BuiltinTypes_viewI(builtinIndex, data->keyHashSample);
    ReadWindow window;
    if (!openReadWindow(stream, &window)) {
        return QEL_FALSE;
    }
    if (*view.key == nullptr && sizes->allocKeySize != DDS_BUILTIN_TYPE_UNBOUNDED) {
        return QEL_FALSE;
    }
    if (!readString(stream, view.key, sizes->allocKeySize)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_DESERIALIZATION_ERROR_s, "key");
        return QEL_FALSE;
    }
    closeReadWindow(stream, &window);
    if (!DDS_BuiltinTypes_instance_to_keyhashI(method, builtinIndex, endpointData, keyHash, data->keyHashSample)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_FAILURE_s, "instance to keyhash");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
