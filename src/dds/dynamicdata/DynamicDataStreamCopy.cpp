#include <string.h>

#include "cdr/Sequence.h"
#include "cdr/String.h"
#include "dds/dynamicdata/DynamicDataStreamI.h"
#include "dds/typecode/TypeCodeSizes.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

enum Direction { FROM_STORED, TO_STORED };

uint32_t stringMaximum(DDS_UnsignedLong bound)
{
    return bound == 0 || bound >= 0xFFFFFFFEu ? 0xFFFFFFFFu : bound + 1u;
}

uint32_t sequenceMaximum(DDS_UnsignedLong bound)
{
    return bound == 0 ? 0xFFFFFFFFu : bound;
}

/* A primitive read in the source's order and written in the destination's. */
bool copyPrimitive(QELCdrStream *dst, QELCdrStream *src, uint32_t size, int32_t alignment)
{
    unsigned char value[16];
    return QELCdrStream_deserializePrimitive(src, value, size, alignment) &&
           QELCdrStream_serializePrimitive(dst, value, size, alignment);
}

bool writeDiscriminator(QELCdrStream *dst, const DDS_TypeCode *discriminatorType, DDS_Long value)
{
    DDS_DynamicDataStream writer;
    memset(&writer, 0, sizeof writer);
    writer.stream = *dst;
    if (!DDS_DynamicDataUtility_serialize_discriminator(&writer, discriminatorType, value)) {
        return false;
    }
    dst->currentPosition = writer.stream.currentPosition;
    return true;
}

bool readDiscriminator(QELCdrStream *src, const DDS_TypeCode *discriminatorType, DDS_Long *value)
{
    DDS_DynamicDataStream reader;
    memset(&reader, 0, sizeof reader);
    reader.stream = *src;
    if (!DDS_DynamicDataUtility_deserialize_discriminator(&reader, discriminatorType, value)) {
        return false;
    }
    src->currentPosition = reader.stream.currentPosition;
    return true;
}

bool skipValue(QELCdrStream *src, const DDS_TypeCode *type)
{
    DDS_DynamicDataStream reader;
    memset(&reader, 0, sizeof reader);
    reader.stream = *src;
    if (!DDS_DynamicDataUtility_skip_compact_type(&reader, type)) {
        return false;
    }
    src->currentPosition = reader.stream.currentPosition;
    return true;
}

bool copyType(QELCdrStream *dst, QELCdrStream *src, const DDS_TypeCode *type, bool keyOnly, Direction direction);

bool copyMembers(QELCdrStream *dst, QELCdrStream *src, const DDS_TypeCode *tc, DDS_TCKind kind, bool keyOnly,
                 Direction direction)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    if (kind == DDS_TK_VALUE) {
        const DDS_TypeCode *base = DDS_TypeCode_get_concrete_base_type_no_alias(tc, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "concrete_base_type")) {
            return false;
        }
        if (base != nullptr && !copyMembers(dst, src, base, DDS_TK_VALUE, keyOnly, direction)) {
            return false;
        }
    }
    DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &ex);
    if (DDS_DynamicData1_tcFailed(ex, "member_count")) {
        return false;
    }
    /* A type without keys is its own key as a whole. */
    const bool keyed = keyOnly && DDS_TypeCode_is_type_keyed(tc);
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        const DDS_TypeCode *memberType = DDS_TypeCode_member_type(tc, i, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "member_type")) {
            return false;
        }
        bool key = true;
        if (keyed) {
            key = DDS_TypeCode_is_member_key(tc, i, &ex) != 0;
            if (DDS_DynamicData1_tcFailed(ex, "is_member_key")) {
                return false;
            }
        }
        bool ok = false;
        if (key) {
            ok = copyType(dst, src, memberType, keyOnly, direction);
        } else if (direction == FROM_STORED) {
            ok = skipValue(src, memberType);
        } else {
            ok = DDS_DynamicDataUtility_zero_type(dst, memberType) != 0;
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

/* A stored sparse value to sparse entries in the output, ended by a 16-bit 0. */
bool copySparse(QELCdrStream *dst, QELCdrStream *src, const DDS_TypeCode *type)
{
    int32_t alignment = 4;
    for (;;) {
        uint16_t id = 0;
        uint16_t length = 0;
        if (!QELCdrStream_deserializePrimitive(src, &id, 2, alignment)) {
            return false;
        }
        if (id == DDS_DYNAMIC_DATA_SPARSE_END_ID) {
            break;
        }
        alignment = 2;
        if (!QELCdrStream_deserializePrimitive(src, &length, 2, 1) || !QELCdrStream_checkSize(src, length)) {
            return false;
        }
        char *entryEnd = src->currentPosition + length;
        if (id == DDS_DYNAMIC_DATA_SPARSE_FREE_ID) {
            src->currentPosition = entryEnd;
            continue;
        }
        DDS_DynamicDataSearch search;
        DDS_DynamicDataSearch_initialize(&search, const_cast<DDS_TypeCode *>(type));
        DDS_TypeCode *memberType = DDS_DynamicDataSearch_find_in_type(&search, nullptr, id)
                                       ? DDS_DynamicDataSearch_get_member_type(&search)
                                       : nullptr;
        if (memberType == nullptr) {
            return false;
        }
        uint16_t header[2] = {id, 0};
        if (!QELCdrStream_serializePrimitive(dst, &header[0], 2, 4) ||
            !QELCdrStream_serializePrimitive(dst, &header[1], 2, 2)) {
            return false;
        }
        char *lengthField = dst->currentPosition - 2;
        char *srcOrigin = src->alignmentOrigin;
        char *dstOrigin = dst->alignmentOrigin;
        char *data = dst->currentPosition;
        src->alignmentOrigin = src->currentPosition;
        dst->alignmentOrigin = data;
        bool ok = copyType(dst, src, memberType, false, FROM_STORED);
        uint32_t written = (uint32_t)(dst->currentPosition - data);
        uint32_t padded = DDS_DynamicData1_pad4(written);
        ok = ok && padded <= 0xFFFFu && QELCdrStream_checkSize(dst, padded - written);
        if (ok) {
            memset(dst->currentPosition, 0, padded - written);
            dst->currentPosition += padded - written;
            char *after = dst->currentPosition;
            dst->currentPosition = lengthField;
            uint16_t value = (uint16_t)padded;
            QELCdrStream_putBytes(dst, &value, 2);
            dst->currentPosition = after;
        }
        src->alignmentOrigin = srcOrigin;
        dst->alignmentOrigin = dstOrigin;
        if (!ok || src->currentPosition > entryEnd) {
            return false;
        }
        src->currentPosition = entryEnd;
    }
    uint16_t end = 0;
    return QELCdrStream_serializePrimitive(dst, &end, 2, 2) != 0;
}

bool copyCollection(QELCdrStream *dst, QELCdrStream *src, const DDS_TypeCode *type, bool sequence, bool keyOnly,
                    Direction direction)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    const DDS_TypeCode *element = DDS_TypeCode_content_type(type, &ex);
    if (DDS_DynamicData1_tcFailed(ex, "content_type")) {
        return false;
    }
    DDS_UnsignedLong bound = 0;
    uint32_t count = 0;
    if (sequence) {
        bound = DDS_TypeCode_length(type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "length")) {
            return false;
        }
    } else {
        count = DDS_TypeCode_element_count(type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "element_count")) {
            return false;
        }
    }
    const DDS_TypeCode *resolved = element;
    DDS_TCKind elementKind = DDS_DynamicData1_resolve(&resolved);
    if (DDS_TCKind_is_primitive(elementKind) || elementKind == DDS_TK_ENUM) {
        QELCdrPrimitiveKind primitive = (QELCdrPrimitiveKind)DDS_TCKind_to_primitive_index(elementKind);
        if (sequence) {
            uint32_t length = 0;
            return QELCdrStream_copyPrimitiveSequence(dst, src, &length, sequenceMaximum(bound), primitive) != 0;
        }
        return QELCdrStream_copyPrimitiveArray(dst, src, count, primitive) != 0;
    }
    if (sequence) {
        if (!QELCdrStream_deserializePrimitive(src, &count, 4, 4) || count > sequenceMaximum(bound) ||
            !QELCdrStream_serializePrimitive(dst, &count, 4, 4)) {
            return false;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!copyType(dst, src, element, keyOnly, direction)) {
            return false;
        }
    }
    return true;
}

bool copyType(QELCdrStream *dst, QELCdrStream *src, const DDS_TypeCode *type, bool keyOnly, Direction direction)
{
    DDS_TCKind kind = DDS_DynamicData1_resolve(&type);
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    uint32_t size = 0;
    int32_t alignment = 0;
    if (DDS_DynamicData1_primitive_layout(kind, &size, &alignment)) {
        return copyPrimitive(dst, src, size, alignment);
    }
    switch (kind) {
    case DDS_TK_STRING:
    case DDS_TK_WSTRING: {
        DDS_UnsignedLong bound = DDS_TypeCode_length(type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "length")) {
            return false;
        }
        return (kind == DDS_TK_STRING ? QELCdrStream_copyString(dst, src, stringMaximum(bound))
                                      : QELCdrStream_copyWstring(dst, src, stringMaximum(bound))) != 0;
    }
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
        return copyCollection(dst, src, type, kind == DDS_TK_SEQUENCE, keyOnly, direction);
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
        return copyMembers(dst, src, type, kind, keyOnly, direction);
    case DDS_TK_UNION: {
        const DDS_TypeCode *discriminatorType = DDS_TypeCode_discriminator_type(type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "discriminator_type")) {
            return false;
        }
        DDS_Long discriminator = 0;
        if (!readDiscriminator(src, discriminatorType, &discriminator) ||
            !writeDiscriminator(dst, discriminatorType, discriminator)) {
            return false;
        }
        bool failed = false;
        DDS_Long index = DDS_DynamicData1_selected_member(type, discriminator, &failed);
        if (failed) {
            return false;
        }
        if (index < 0) {
            return true;
        }
        const DDS_TypeCode *memberType = DDS_TypeCode_member_type(type, (DDS_UnsignedLong)index, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "member_type")) {
            return false;
        }
        return copyType(dst, src, memberType, false, direction);
    }
    case DDS_TK_SPARSE:
        return direction == FROM_STORED && copySparse(dst, src, type);
    case DDS_TK_NULL:
        return false;
    default:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_TYPE_NOT_SUPPORTED_s, "unexpected kind");
        return false;
    }
}

} // namespace

DDS_Boolean DDS_DynamicDataStream_reserialize_from_member(QELCdrStream *output, DDS_DynamicDataStream *self,
                                                          DDS_Boolean keyOnly)
{
    DDS_TypeCode *memberType = DDS_DynamicDataSearch_get_member_type(&self->search);
    if (output == nullptr || memberType == nullptr || self->stream.bufferStart == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return copyType(output, &self->stream, memberType, keyOnly != 0, FROM_STORED) ? DDS_BOOLEAN_TRUE
                                                                                  : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DynamicDataStream_reserialize_to_member(DDS_DynamicDataStream *self, QELCdrStream *input,
                                                        DDS_Boolean keyOnly)
{
    DDS_TypeCode *memberType = DDS_DynamicDataSearch_get_member_type(&self->search);
    if (input == nullptr || memberType == nullptr || self->stream.bufferStart == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return copyType(&self->stream, input, memberType, keyOnly != 0, TO_STORED) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
