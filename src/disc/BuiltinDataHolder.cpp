#include "disc/BuiltinDataHolder.h"

#include "cdr/String.h"
#include "disc/DISCLog.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_BUILTIN);

namespace {

QELBool failWith(const char *step)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_FAILURE_s, step);
    return QEL_FALSE;
}

uint64_t roundUp8(uint64_t size)
{
    return (size + 7u) & ~(uint64_t)7u;
}

uint32_t stringSize(uint32_t currentAlignment, const char *text)
{
    const uint32_t padding = ((currentAlignment + 3u) & ~3u) - currentAlignment;
    return padding + 4u + (text == nullptr ? 0u : (uint32_t)strlen(text) + 1u);
}

/* A string's octets in memory, its zero included even when the wire sends none. */
QELBool measureString(QELCdrStream *stream, uint64_t *size, const char *step)
{
    uint32_t length = 0;
    if (!QELCdrStream_deserializeStringLength(stream, DISC_BUILTIN_DATA_HOLDER_STRING_MAX, &length)) {
        return failWith(step);
    }
    *size += length == 0u ? 1u : length;
    return QEL_TRUE;
}

/* Reserves room for the string at the stream's position (its zero included) and moves past it. */
QELBool carveString(QELCdrStream *stream, REDABufferManager *manager, char **into, const char *skipStep,
                    const char *bufferStep)
{
    uint32_t length = 0;
    if (!QELCdrStream_deserializeStringLength(stream, DISC_BUILTIN_DATA_HOLDER_STRING_MAX, &length)) {
        return failWith(skipStep);
    }
    char *room = (char *)REDABufferManager_getBuffer(manager, length == 0u ? 1 : (int32_t)length, 1);
    if (room == nullptr) {
        return failWith(bufferStep);
    }
    *into = room;
    return QEL_TRUE;
}

/* Reads a count and reserves its zeroed entry array at a multiple of 8; the count never outgrows the buffer. */
void *carveEntries(QELCdrStream *stream, REDABufferManager *manager, size_t entrySize, uint32_t *count,
                   const char *step)
{
    if (!QELCdrStream_deserializeUnsignedLong(stream, count)) {
        failWith(step);
        return nullptr;
    }
    const uint64_t octets = (uint64_t)*count * entrySize;
    void *entries = octets > 0x7FFFFFFFu ? nullptr : REDABufferManager_getBuffer(manager, (int32_t)octets, 8);
    if (entries == nullptr) {
        failWith(step);
        return nullptr;
    }
    memset(entries, 0, (size_t)octets);
    return entries;
}

/* Reads a string into room carved for it; the buffer's end bounds it whatever the stream says. */
QELBool readCarvedString(QELCdrStream *stream, char *into, const char *bufferEnd)
{
    return into != nullptr && into < bufferEnd &&
           QELCdrStream_deserializeString(stream, into, (uint32_t)(bufferEnd - into));
}

/* A count no larger than the entries carved for it. */
QELBool lookAtCount(QELCdrStream *stream, DDS_Long carved, uint32_t *count)
{
    return QELCdrStream_deserializeUnsignedLong(stream, count) && *count <= (uint32_t)carved;
}

} // namespace

QELBool DISCBuiltin_serializePropertyDdsSequence(QELCdrStream *stream, const DDS_PropertySeq *properties)
{
    DDS_PropertySeq *sequence = (DDS_PropertySeq *)properties;
    const DDS_Long length = DDS_PropertySeq_get_length(sequence);
    uint32_t count = 0;
    for (DDS_Long i = 0; i < length; ++i) {
        count += DDS_PropertySeq_get_reference(sequence, i)->propagate ? 1u : 0u;
    }
    if (!QELCdrStream_serializeUnsignedLong(stream, count)) {
        return failWith("serialize length");
    }
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Property_t *property = DDS_PropertySeq_get_reference(sequence, i);
        if (!property->propagate) {
            continue;
        }
        if (property->name == nullptr || property->value == nullptr) {
            return QEL_FALSE;
        }
        if (!QELCdrStream_serializeString(stream, property->name, DISC_BUILTIN_DATA_HOLDER_STRING_MAX)) {
            return failWith("serialize name");
        }
        if (!QELCdrStream_serializeString(stream, property->value, DISC_BUILTIN_DATA_HOLDER_STRING_MAX)) {
            return failWith("serialize value");
        }
    }
    return QEL_TRUE;
}

QELBool DISCBuiltin_serializeBinaryPropertyDdsSequence(QELCdrStream *stream,
                                                       const DDS_BinaryPropertySeq *binaryProperties)
{
    DDS_BinaryPropertySeq *sequence = (DDS_BinaryPropertySeq *)binaryProperties;
    const DDS_Long length = DDS_BinaryPropertySeq_get_length(sequence);
    if (!QELCdrStream_serializeUnsignedLong(stream, (uint32_t)length)) {
        return failWith("serialize length");
    }
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_BinaryProperty_t *property = DDS_BinaryPropertySeq_get_reference(sequence, i);
        if (property->name == nullptr) {
            return QEL_FALSE;
        }
        if (!QELCdrStream_serializeString(stream, property->name, DISC_BUILTIN_DATA_HOLDER_STRING_MAX)) {
            return failWith("serialize name");
        }
        const DDS_Long octets = DDS_OctetSeq_get_length(&property->value);
        if (!QELCdrStream_serializePrimitiveSequence(stream, DDS_OctetSeq_get_contiguous_bufferI(&property->value),
                                                     (uint32_t)octets, (uint32_t)octets, QEL_CDR_PRIMITIVE_OCTET)) {
            return failWith("serialize value");
        }
    }
    return QEL_TRUE;
}

QELBool DISCBuiltin_serializeDataHolder(void *, const void *value, QELCdrStream *stream, QELBool, QELCdrEncapsulationId,
                                        QELBool, void *)
{
    const DDS_DataHolder_t *holder = (const DDS_DataHolder_t *)value;
    if (!QELCdrStream_serializeString(stream, holder->class_id, DISC_BUILTIN_DATA_HOLDER_STRING_MAX)) {
        return failWith("serialize class_id");
    }
    if (!DISCBuiltin_serializePropertyDdsSequence(stream, &holder->properties)) {
        return failWith("serialize properties");
    }
    if (!DISCBuiltin_serializeBinaryPropertyDdsSequence(stream, &holder->binary_properties)) {
        return failWith("serialize binary_properties");
    }
    return QEL_TRUE;
}

QELBool DISCBuiltin_getDataHolderDeserializedSize(uint32_t *size, QELCdrStream *stream)
{
    uint64_t total = 4u;
    if (!measureString(stream, &total, "skip class_id")) {
        return QEL_FALSE;
    }
    uint32_t count = 0;
    if (!QELCdrStream_deserializeUnsignedLong(stream, &count)) {
        return failWith("get number of properties");
    }
    total = roundUp8(total) + (uint64_t)count * sizeof(DDS_Property_t);
    for (uint32_t i = 0; i < count; ++i) {
        if (!measureString(stream, &total, "skip property name") ||
            !measureString(stream, &total, "skip property value")) {
            return QEL_FALSE;
        }
    }
    if (!QELCdrStream_deserializeUnsignedLong(stream, &count)) {
        return failWith("get number of binary_properties");
    }
    total = roundUp8(total) + (uint64_t)count * sizeof(DDS_BinaryProperty_t);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t octets = 0;
        if (!measureString(stream, &total, "skip binary_property name")) {
            return QEL_FALSE;
        }
        if (!QELCdrStream_skipPrimitiveSequence(stream, &octets, QEL_CDR_PRIMITIVE_OCTET)) {
            return failWith("skip binary_property value");
        }
        total += octets;
    }
    if (total > 0x7FFFFFFFu) {
        return failWith("DataHolder size");
    }
    *size = (uint32_t)total;
    return QEL_TRUE;
}

char *DISCBuiltin_createDataHolderBuffer(REDAFastBufferPool *pool, uint32_t size)
{
    char *buffer = nullptr;
    if (pool == nullptr || (uint32_t)REDAFastBufferPool_getBufferSize(pool) < size) {
        if (QELOsapiHeap_allocateBufferAligned(&buffer, size, 8) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_CREATE_FAILURE_s, "DataHolder dynamic buffer");
            return nullptr;
        }
        *(uint32_t *)buffer = DISC_BUILTIN_DATA_HOLDER_FROM_HEAP;
        return buffer;
    }
    buffer = (char *)REDAFastBufferPool_getBuffer(pool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    if (buffer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_CREATE_FAILURE_s, "DataHolder fast buffer");
        return nullptr;
    }
    *(uint32_t *)buffer = DISC_BUILTIN_DATA_HOLDER_FROM_POOL;
    return buffer;
}

QELBool DISCBuiltin_initializePropertyDeserializationBufferPointersFromStream(DDS_Property_t *property,
                                                                              QELCdrStream *stream,
                                                                              REDABufferManager *manager)
{
    return carveString(stream, manager, &property->name, "skip name", "get name buffer") &&
           carveString(stream, manager, &property->value, "skip value", "get value buffer");
}

QELBool DISCBuiltin_initializeBinaryPropertyDeserializationBufferPointersFromStream(
    DDS_BinaryProperty_t *binaryProperty, QELCdrStream *stream, REDABufferManager *manager)
{
    if (!carveString(stream, manager, &binaryProperty->name, "skip name", "get name buffer")) {
        return QEL_FALSE;
    }
    uint32_t octets = 0;
    if (!QELCdrStream_skipPrimitiveSequence(stream, &octets, QEL_CDR_PRIMITIVE_OCTET)) {
        return failWith("skip value");
    }
    DDS_Octet *value = (DDS_Octet *)REDABufferManager_getBuffer(manager, (int32_t)octets, 1);
    if (value == nullptr) {
        return failWith("get value buffer");
    }
    DDS_OctetSeq_initialize(&binaryProperty->value);
    if (!DDS_OctetSeq_loan_contiguous(&binaryProperty->value, value, (DDS_Long)octets, (DDS_Long)octets)) {
        return failWith("get value buffer");
    }
    return QEL_TRUE;
}

QELBool DISCBuiltin_initializeDataHolderDeserializationBufferPointersFromStream(DDS_DataHolder_t *holder,
                                                                                QELCdrStream *stream,
                                                                                REDABufferManager *manager)
{
    if (REDABufferManager_getBuffer(manager, 4, 4) == nullptr) {
        return failWith("get allocationKind buffer");
    }
    if (!carveString(stream, manager, &holder->class_id, "skip class_id", "get class_id buffer")) {
        return QEL_FALSE;
    }
    uint32_t count = 0;
    DDS_Property_t *properties =
        (DDS_Property_t *)carveEntries(stream, manager, sizeof(DDS_Property_t), &count, "get properties buffer");
    if (properties == nullptr) {
        return QEL_FALSE;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!DISCBuiltin_initializePropertyDeserializationBufferPointersFromStream(&properties[i], stream, manager)) {
            return failWith("initialize properties buffer pointers");
        }
    }
    if (!DDS_PropertySeq_loan_contiguous(&holder->properties, properties, (DDS_Long)count, (DDS_Long)count)) {
        return failWith("initialize properties buffer pointers");
    }
    DDS_BinaryProperty_t *binary = (DDS_BinaryProperty_t *)carveEntries(stream, manager, sizeof(DDS_BinaryProperty_t),
                                                                        &count, "get binary_properties buffer");
    if (binary == nullptr) {
        return QEL_FALSE;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!DISCBuiltin_initializeBinaryPropertyDeserializationBufferPointersFromStream(&binary[i], stream, manager)) {
            return failWith("initialize binary_properties buffer pointers");
        }
    }
    if (!DDS_BinaryPropertySeq_loan_contiguous(&holder->binary_properties, binary, (DDS_Long)count, (DDS_Long)count)) {
        return failWith("initialize binary_properties buffer pointers");
    }
    return QEL_TRUE;
}

QELBool DISCBuiltin_deserializeProperty(QELCdrStream *stream, DDS_Property_t *property, const char *bufferEnd)
{
    if (!readCarvedString(stream, property->name, bufferEnd)) {
        return failWith("deserialize name");
    }
    if (!readCarvedString(stream, property->value, bufferEnd)) {
        return failWith("deserialize value");
    }
    property->propagate = DDS_BOOLEAN_TRUE;
    return QEL_TRUE;
}

QELBool DISCBuiltin_deserializeBinaryProperty(QELCdrStream *stream, DDS_BinaryProperty_t *binaryProperty,
                                              const char *bufferEnd)
{
    if (!readCarvedString(stream, binaryProperty->name, bufferEnd)) {
        return failWith("deserialize name");
    }
    uint32_t octets = 0;
    const DDS_Long room = DDS_OctetSeq_get_maximum(&binaryProperty->value);
    if (!QELCdrStream_lookUnsignedLong(stream, &octets) || octets > (uint32_t)room) {
        return failWith("look at value length");
    }
    if (!QELCdrStream_deserializePrimitiveSequence(stream, DDS_OctetSeq_get_contiguous_bufferI(&binaryProperty->value),
                                                   &octets, (uint32_t)room, QEL_CDR_PRIMITIVE_OCTET) ||
        !DDS_OctetSeq_set_length(&binaryProperty->value, (DDS_Long)octets)) {
        return failWith("deserialize value");
    }
    return QEL_TRUE;
}

QELBool DISCBuiltin_deserializeDataHolderNoAlloc(DDS_DataHolder_t *holder, QELCdrStream *stream, const char *bufferEnd)
{
    if (!readCarvedString(stream, holder->class_id, bufferEnd)) {
        return failWith("deserialize class_id");
    }
    uint32_t count = 0;
    if (!lookAtCount(stream, DDS_PropertySeq_get_maximum(&holder->properties), &count)) {
        return failWith("look at properties length");
    }
    DDS_PropertySeq_set_length(&holder->properties, (DDS_Long)count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!DISCBuiltin_deserializeProperty(stream, DDS_PropertySeq_get_reference(&holder->properties, (DDS_Long)i),
                                             bufferEnd)) {
            return failWith("deserialize properties");
        }
    }
    if (!lookAtCount(stream, DDS_BinaryPropertySeq_get_maximum(&holder->binary_properties), &count)) {
        return failWith("look at binary_properties length");
    }
    DDS_BinaryPropertySeq_set_length(&holder->binary_properties, (DDS_Long)count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!DISCBuiltin_deserializeBinaryProperty(
                stream, DDS_BinaryPropertySeq_get_reference(&holder->binary_properties, (DDS_Long)i), bufferEnd)) {
            return failWith("deserialize binary_properties");
        }
    }
    return QEL_TRUE;
}

QELBool DISCBuiltin_deserializeDataHolderToBuffer(DDS_DataHolder_t *holder, QELCdrStream *stream, char *buffer,
                                                  uint32_t size)
{
    char *start = stream->currentPosition;
    REDABufferManager manager = {(int32_t)size, buffer, buffer, 0};
    if (!DISCBuiltin_initializeDataHolderDeserializationBufferPointersFromStream(holder, stream, &manager)) {
        return failWith("initialize buffer pointers");
    }
    stream->currentPosition = start;
    return DISCBuiltin_deserializeDataHolderNoAlloc(holder, stream, buffer + size) || failWith("deserialize sample");
}

QELBool DISCBuiltin_deserializeDataHolder(DDS_DataHolder_t *holder, REDAFastBufferPool *pool, QELCdrStream *stream)
{
    const QELCdrStreamWindow saved = {stream->bufferStart, stream->alignmentOrigin, stream->bufferLength};
    char *start = stream->currentPosition;
    stream->bufferLength = QELCdrStream_getRemainder(stream);
    stream->bufferStart = start;
    stream->alignmentOrigin = start;
    uint32_t size = 0;
    QELBool ok = DISCBuiltin_getDataHolderDeserializedSize(&size, stream);
    if (!ok) {
        failWith("get deserialized sample size of DataHolder");
    }
    char *buffer = nullptr;
    if (ok) {
        stream->currentPosition = start;
        buffer = DISCBuiltin_createDataHolderBuffer(pool, size);
        ok = buffer != nullptr || failWith("create DataHolder buffer");
    }
    if (ok) {
        ok = DISCBuiltin_deserializeDataHolderToBuffer(holder, stream, buffer, size);
        if (!ok) {
            failWith("deserialize DataHolder");
            /* The holder's class_id marks the buffer's kind word for the delete. */
            holder->class_id = buffer + 4;
            DISCBuiltin_deleteDataHolder(pool, holder);
        }
    }
    stream->bufferStart = saved.bufferStart;
    stream->alignmentOrigin = saved.alignmentOrigin;
    stream->bufferLength = saved.bufferLength;
    return ok;
}

QELBool DISCBuiltin_deleteDataHolder(REDAFastBufferPool *pool, DDS_DataHolder_t *holder)
{
    if (holder->class_id == nullptr) {
        return QEL_TRUE;
    }
    char *buffer = holder->class_id - 4;
    const uint32_t kind = *(const uint32_t *)buffer;
    if (kind != DISC_BUILTIN_DATA_HOLDER_FROM_HEAP && (kind != DISC_BUILTIN_DATA_HOLDER_FROM_POOL || pool == nullptr)) {
        return failWith("unexpected allocationKind");
    }
    if (!DDS_PropertySeq_has_ownership(&holder->properties)) {
        DDS_PropertySeq_unloan(&holder->properties);
    }
    if (!DDS_BinaryPropertySeq_has_ownership(&holder->binary_properties)) {
        DDS_BinaryPropertySeq_unloan(&holder->binary_properties);
    }
    holder->class_id = nullptr;
    if (kind == DISC_BUILTIN_DATA_HOLDER_FROM_HEAP) {
        QELOsapiHeap_freeBufferAligned(buffer);
    } else {
        REDAFastBufferPool_returnBuffer(pool, buffer);
    }
    return QEL_TRUE;
}

uint32_t DISCBuiltin_getPropertySerializedSize(uint32_t currentAlignment, const DDS_Property_t *property)
{
    if (!property->propagate) {
        return 0u;
    }
    const uint32_t name = stringSize(currentAlignment, property->name);
    return name + stringSize(currentAlignment + name, property->value);
}

uint32_t DISCBuiltin_getBinaryPropertySerializedSize(uint32_t currentAlignment,
                                                     const DDS_BinaryProperty_t *binaryProperty)
{
    const uint32_t name = stringSize(currentAlignment, binaryProperty->name);
    const uint32_t at = currentAlignment + name;
    DDS_OctetSeq *value = (DDS_OctetSeq *)&binaryProperty->value;
    return name + (((at + 3u) & ~3u) - at) + 4u + (uint32_t)DDS_OctetSeq_get_length(value);
}

uint32_t DISCBuiltin_getDataHolderSerializedSize(const DDS_DataHolder_t *holder)
{
    if (holder == nullptr) {
        return 0u;
    }
    uint32_t at = stringSize(0u, holder->class_id);
    at += ((at + 3u) & ~3u) - at + 4u;
    DDS_PropertySeq *properties = (DDS_PropertySeq *)&holder->properties;
    for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(properties); ++i) {
        at += DISCBuiltin_getPropertySerializedSize(at, DDS_PropertySeq_get_reference(properties, i));
    }
    at += ((at + 3u) & ~3u) - at + 4u;
    DDS_BinaryPropertySeq *binary = (DDS_BinaryPropertySeq *)&holder->binary_properties;
    for (DDS_Long i = 0; i < DDS_BinaryPropertySeq_get_length(binary); ++i) {
        at += DISCBuiltin_getBinaryPropertySerializedSize(at, DDS_BinaryPropertySeq_get_reference(binary, i));
    }
    return at;
}
