#include "dds/dynamicdata/DynamicDataSkip.h"

#include "cdr/Sequence.h"
#include "cdr/String.h"
#include "dds/dynamicdata/DynamicData1Log.h"
#include "dds/dynamicdata/DynamicDataSparse.h"
#include "dds/dynamicdata/DynamicDataStreamI.h"
#include "dds/typecode/TypeCodeSizes.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

/* Kind and the TypeCode it belongs to, aliases followed; DDS_TK_NULL on error. */
DDS_TCKind resolve(const DDS_TypeCode **tc)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(*tc, &ex);
    if (DDS_DynamicData1_tcFailed(ex, "kind")) {
        return DDS_TK_NULL;
    }
    while (kind == DDS_TK_ALIAS) {
        *tc = DDS_TypeCode_content_type(*tc, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "content_type")) {
            return DDS_TK_NULL;
        }
        kind = DDS_TypeCode_kind(*tc, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "kind")) {
            return DDS_TK_NULL;
        }
    }
    return kind;
}

const char *typeName(const DDS_TypeCode *tc)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    const char *name = DDS_TypeCode_name(tc, &ex);
    return ex == DDS_TC_ERROR_NONE && name != nullptr ? name : "";
}

/* A failure at the very end of the stream is how callers learn a value is stored only partly: not logged. */
bool bytesLeft(const DDS_DynamicDataStream *self)
{
    return QELCdrStream_getRemainder(&self->stream) > 0;
}

bool readDiscriminator(DDS_DynamicDataStream *self, const DDS_TypeCode *tc, DDS_Long *value)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    const DDS_TypeCode *discriminatorType = DDS_TypeCode_discriminator_type(tc, &ex);
    if (DDS_DynamicData1_tcFailed(ex, "discriminator_type")) {
        return false;
    }
    if (!DDS_DynamicDataUtility_deserialize_discriminator(self, discriminatorType, value)) {
        if (bytesLeft(self)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_STREAM_ERROR_OF_TYPE_ss, "union discriminator",
                    typeName(tc));
        }
        return false;
    }
    return true;
}

bool skipMembers(DDS_DynamicDataStream *self, const DDS_TypeCode *tc)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &ex);
    if (DDS_DynamicData1_tcFailed(ex, "member_count")) {
        return false;
    }
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        const DDS_TypeCode *memberType = DDS_TypeCode_member_type(tc, i, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "member_type")) {
            return false;
        }
        if (!DDS_DynamicDataUtility_skip_compact_type(self, memberType)) {
            if (bytesLeft(self)) {
                const char *member = DDS_TypeCode_member_name(tc, i, &ex);
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_STREAM_ERROR_MEMBER_ss,
                        member != nullptr ? member : "", typeName(tc));
            }
            return false;
        }
    }
    return true;
}

bool skipCollection(DDS_DynamicDataStream *self, const DDS_TypeCode *tc, bool sequence)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TypeCode *element = DDS_TypeCode_content_type(tc, &ex);
    if (DDS_DynamicData1_tcFailed(ex, "content_type")) {
        return false;
    }
    DDS_UnsignedLong count = 0;
    if (!sequence) {
        count = DDS_TypeCode_element_count(tc, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "element_count")) {
            return false;
        }
    }
    DDS_TCKind elementKind = DDS_TypeCode_kind(element, &ex);
    if (DDS_DynamicData1_tcFailed(ex, "kind")) {
        return false;
    }
    QELCdrStream *cdr = &self->stream;
    uint32_t length = 0;
    bool ok = false;
    const char *what = nullptr;
    if (DDS_TCKind_is_primitive(elementKind) || elementKind == DDS_TK_ENUM) {
        QELCdrPrimitiveKind primitive = (QELCdrPrimitiveKind)DDS_TCKind_to_primitive_index(elementKind);
        ok = sequence ? QELCdrStream_skipPrimitiveSequence(cdr, &length, primitive)
                      : QELCdrStream_skipPrimitiveArray(cdr, count, primitive);
        what = sequence ? "primitive sequence" : "primitive array";
    } else if (elementKind == DDS_TK_STRING || elementKind == DDS_TK_WSTRING) {
        DDS_UnsignedLong bound = DDS_TypeCode_length(element, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "length")) {
            return false;
        }
        int32_t wide = elementKind == DDS_TK_WSTRING ? 1 : 0;
        ok = sequence ? QELCdrStream_skipStringSequence(cdr, &length, bound + 1, wide)
                      : QELCdrStream_skipStringArray(cdr, count, bound + 1, wide);
        what = sequence ? "string sequence" : "string array";
    } else {
        ok = sequence ? QELCdrStream_skipNonPrimitiveSequence(
                            cdr, &length, 0, DDS_DynamicDataUtility_skip_compact_element, 0, 0, self, element)
                      : QELCdrStream_skipNonPrimitiveArray(cdr, count, 0, DDS_DynamicDataUtility_skip_compact_element,
                                                           0, 0, self, element);
        if (!ok && bytesLeft(self)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_STREAM_ERROR_OF_TYPE_ss, sequence ? "sequence" : "array",
                    typeName(element));
        }
        return ok;
    }
    if (!ok && bytesLeft(self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_STREAM_ERROR_s, what);
    }
    return ok;
}

} // namespace

DDS_Boolean DDS_DynamicDataUtility_deserialize_discriminator(DDS_DynamicDataStream *self,
                                                             const DDS_TypeCode *discriminatorType, DDS_Long *value)
{
    DDS_TCKind kind = resolve(&discriminatorType);
    QELCdrStream *cdr = &self->stream;
    if (cdr->bufferStart == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    switch (kind) {
    case DDS_TK_SHORT: {
        int16_t v = 0;
        if (!QELCdrStream_deserializePrimitive(cdr, &v, 2, 2)) {
            return DDS_BOOLEAN_FALSE;
        }
        *value = v;
        return DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_USHORT: {
        uint16_t v = 0;
        if (!QELCdrStream_deserializePrimitive(cdr, &v, 2, 2)) {
            return DDS_BOOLEAN_FALSE;
        }
        *value = v;
        return DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_ENUM: {
        int32_t v = 0;
        if (!QELCdrStream_deserializePrimitive(cdr, &v, 4, 4)) {
            return DDS_BOOLEAN_FALSE;
        }
        *value = v;
        return DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_BOOLEAN:
    case DDS_TK_OCTET: {
        uint8_t v = 0;
        if (!QELCdrStream_deserializePrimitive(cdr, &v, 1, 1)) {
            return DDS_BOOLEAN_FALSE;
        }
        *value = v;
        return DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_CHAR: {
        int8_t v = 0;
        if (!QELCdrStream_deserializePrimitive(cdr, &v, 1, 1)) {
            return DDS_BOOLEAN_FALSE;
        }
        *value = v;
        return DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_WCHAR: {
        /* Stored in four bytes, its value held in 16 bits. */
        uint32_t v = 0;
        if (!QELCdrStream_deserializePrimitive(cdr, &v, 4, 4)) {
            return DDS_BOOLEAN_FALSE;
        }
        *value = (DDS_Long)(uint16_t)v;
        return DDS_BOOLEAN_TRUE;
    }
    default:
        return DDS_BOOLEAN_FALSE;
    }
}

DDS_Boolean DDS_DynamicDataUtility_skip_compact_type(DDS_DynamicDataStream *self, const DDS_TypeCode *type)
{
    DDS_TCKind kind = resolve(&type);
    QELCdrStream *cdr = &self->stream;
    uint32_t size = 0;
    int32_t alignment = 0;
    if (DDS_DynamicData1_primitive_layout(kind, &size, &alignment)) {
        return QELCdrStream_align(cdr, alignment) && QELCdrStream_checkSize(cdr, size)
                   ? (cdr->currentPosition += size, DDS_BOOLEAN_TRUE)
                   : DDS_BOOLEAN_FALSE;
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    switch (kind) {
    case DDS_TK_UNION: {
        DDS_Long discriminator = 0;
        if (!readDiscriminator(self, type, &discriminator)) {
            return DDS_BOOLEAN_FALSE;
        }
        bool failed = false;
        DDS_Long index = DDS_DynamicData1_selected_member(type, discriminator, &failed);
        if (failed) {
            return DDS_BOOLEAN_FALSE;
        }
        if (index < 0) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_DYNAMICDATA1_LOG_UNKNOWN_DISCRIMINATOR_d, (int)discriminator);
            return DDS_BOOLEAN_TRUE;
        }
        const DDS_TypeCode *memberType = DDS_TypeCode_member_type(type, (DDS_UnsignedLong)index, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "member_type")) {
            return DDS_BOOLEAN_FALSE;
        }
        if (!DDS_DynamicDataUtility_skip_compact_type(self, memberType)) {
            if (bytesLeft(self)) {
                const char *member = DDS_TypeCode_member_name(type, (DDS_UnsignedLong)index, &ex);
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_STREAM_ERROR_MEMBER_ss,
                        member != nullptr ? member : "", typeName(type));
            }
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_STRING:
    case DDS_TK_WSTRING: {
        DDS_UnsignedLong bound = DDS_TypeCode_length(type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "length")) {
            return DDS_BOOLEAN_FALSE;
        }
        /* Wide strings: the length prefix counts characters; the CDR layer checks it against the stream. */
        bool ok = kind == DDS_TK_STRING ? QELCdrStream_skipString(cdr, bound + 1) : QELCdrStream_skipWstring(cdr);
        if (!ok && bytesLeft(self)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_STREAM_ERROR_s,
                    kind == DDS_TK_STRING ? "string" : "wstring");
        }
        return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
        return skipCollection(self, type, kind == DDS_TK_SEQUENCE) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    case DDS_TK_VALUE: {
        const DDS_TypeCode *base = DDS_TypeCode_get_concrete_base_type_no_alias(type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "concrete_base_type")) {
            return DDS_BOOLEAN_FALSE;
        }
        if (base != nullptr && !DDS_DynamicDataUtility_skip_compact_type(self, base)) {
            if (bytesLeft(self)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_STREAM_ERROR_OF_TYPE_ss, "base type", typeName(type));
            }
            return DDS_BOOLEAN_FALSE;
        }
        return skipMembers(self, type) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    case DDS_TK_STRUCT:
        return skipMembers(self, type) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    case DDS_TK_SPARSE:
        if (!QELCdrStream_align(cdr, 4)) {
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_DynamicDataStream_skip_sparse_typeI(self);
    default:
        return DDS_BOOLEAN_FALSE;
    }
}

QELBool DDS_DynamicDataUtility_skip_compact_element(void *userData, QELCdrStream *, int32_t, int32_t, void *parameter)
{
    return DDS_DynamicDataUtility_skip_compact_type(static_cast<DDS_DynamicDataStream *>(userData),
                                                    static_cast<const DDS_TypeCode *>(parameter))
               ? QEL_TRUE
               : QEL_FALSE;
}

uint32_t DDS_DynamicDataUtility_get_compact_value_size(DDS_DynamicDataStream *self, const DDS_TypeCode *type)
{
    char *saved = self->stream.currentPosition;
    uint32_t size = 0;
    if (DDS_DynamicDataUtility_skip_compact_type(self, type)) {
        size = (uint32_t)(self->stream.currentPosition - saved);
    }
    self->stream.currentPosition = saved;
    return size;
}

namespace {

uint32_t countMembers(DDS_DynamicDataStream *self, const DDS_TypeCode *tc)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &ex);
    if (DDS_DynamicData1_tcFailed(ex, "member_count")) {
        return 0;
    }
    uint32_t passed = 0;
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        const DDS_TypeCode *memberType = DDS_TypeCode_member_type(tc, i, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "member_type") ||
            !DDS_DynamicDataUtility_skip_compact_type(self, memberType)) {
            break;
        }
        ++passed;
    }
    return passed;
}

} // namespace

uint32_t DDS_DynamicDataUtility_count_compact_members(DDS_DynamicDataStream *self, const DDS_TypeCode *type)
{
    DDS_TCKind kind = resolve(&type);
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    uint32_t size = 0;
    int32_t alignment = 0;
    if (DDS_DynamicData1_primitive_layout(kind, &size, &alignment) || kind == DDS_TK_STRING || kind == DDS_TK_WSTRING) {
        return DDS_DynamicDataUtility_skip_compact_type(self, type) ? 1u : 0u;
    }
    switch (kind) {
    case DDS_TK_UNION: {
        DDS_Long discriminator = 0;
        if (!readDiscriminator(self, type, &discriminator)) {
            return 0;
        }
        bool failed = false;
        DDS_Long index = DDS_DynamicData1_selected_member(type, discriminator, &failed);
        if (failed || index < 0) {
            return 0;
        }
        const DDS_TypeCode *memberType = DDS_TypeCode_member_type(type, (DDS_UnsignedLong)index, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "member_type")) {
            return 0;
        }
        return DDS_DynamicDataUtility_skip_compact_type(self, memberType) ? 1u : 0u;
    }
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY: {
        const DDS_TypeCode *element = DDS_TypeCode_content_type(type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "content_type")) {
            return 0;
        }
        uint32_t limit = 0;
        if (kind == DDS_TK_SEQUENCE) {
            limit = DDS_TypeCode_length(type, &ex);
            if (DDS_DynamicData1_tcFailed(ex, "length")) {
                return 0;
            }
            uint32_t stored = 0;
            if (!QELCdrStream_deserializePrimitive(&self->stream, &stored, 4, 4)) {
                return 0;
            }
            if (stored < limit) {
                limit = stored;
            }
        } else {
            limit = DDS_TypeCode_element_count(type, &ex);
            if (DDS_DynamicData1_tcFailed(ex, "element_count")) {
                return 0;
            }
        }
        uint32_t passed = 0;
        while (passed < limit && DDS_DynamicDataUtility_skip_compact_type(self, element)) {
            ++passed;
        }
        return passed;
    }
    case DDS_TK_VALUE: {
        const DDS_TypeCode *base = DDS_TypeCode_get_concrete_base_type_no_alias(type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "concrete_base_type")) {
            return 0;
        }
        uint32_t counted = 0;
        if (base != nullptr) {
            counted = DDS_DynamicDataUtility_count_compact_members(self, base);
            DDS_UnsignedLong baseTotal = DDS_TypeCode_total_member_count(base, &ex);
            if (DDS_DynamicData1_tcFailed(ex, "member_count") || counted < baseTotal) {
                return counted; /* the base is stored only partly: nothing of this level follows */
            }
        }
        return counted + countMembers(self, type);
    }
    case DDS_TK_STRUCT:
        return countMembers(self, type);
    default:
        return 0;
    }
}

namespace {

bool peek16(QELCdrStream *cdr, uint16_t *value)
{
    if (!QELCdrStream_checkSize(cdr, 2)) {
        return false;
    }
    QELCdrStream_getBytes(cdr, value, 2);
    cdr->currentPosition -= 2;
    return true;
}

bool put16(QELCdrStream *cdr, uint16_t value)
{
    if (!QELCdrStream_checkSize(cdr, 2)) {
        return false;
    }
    QELCdrStream_putBytes(cdr, &value, 2);
    return true;
}

} // namespace

uint16_t DDS_DynamicDataStream_sparse_free_run_length(DDS_DynamicDataStream *self, uint16_t length)
{
    QELCdrStream *cdr = &self->stream;
    char *saved = cdr->currentPosition;
    uint32_t run = length;
    if (QELCdrStream_checkSize(cdr, length)) {
        cdr->currentPosition += length;
        uint16_t id = 0;
        uint16_t next = 0;
        while (QELCdrStream_align(cdr, 2) && peek16(cdr, &id) && id == DDS_DYNAMIC_DATA_SPARSE_FREE_ID) {
            cdr->currentPosition += 2;
            if (!peek16(cdr, &next)) {
                break;
            }
            cdr->currentPosition += 2;
            if (!QELCdrStream_checkSize(cdr, next)) {
                break;
            }
            cdr->currentPosition += next;
            run += (uint32_t)next + 4u;
        }
    }
    cdr->currentPosition = saved;
    /* Entry lengths are 16-bit: a longer run can take any entry, so it is held at the maximum. */
    return (uint16_t)(run > 0xFFFFu ? 0xFFFFu : run);
}

DDS_Boolean DDS_DynamicDataStream_find_sparse_free_space(DDS_DynamicDataStream *self, uint16_t needed)
{
    QELCdrStream *cdr = &self->stream;
    for (;;) {
        uint16_t length = 0;
        int32_t position = 0;
        if (!DDS_DynamicDataStream_find_sparse_entry(self, DDS_DYNAMIC_DATA_SPARSE_FREE_ID, &length, &position)) {
            return DDS_BOOLEAN_FALSE;
        }
        uint16_t run = DDS_DynamicDataStream_sparse_free_run_length(self, length);
        if (run >= needed) {
            if (!DDS_DynamicDataStream_split_sparse_remainder(self, needed, (uint32_t)(run - needed))) {
                return DDS_BOOLEAN_FALSE;
            }
            cdr->currentPosition = cdr->bufferStart + position;
            return DDS_BOOLEAN_TRUE;
        }
        if (!QELCdrStream_checkSize(cdr, length)) {
            return DDS_BOOLEAN_FALSE;
        }
        cdr->currentPosition += length;
    }
}

DDS_Boolean DDS_DynamicDataStream_split_sparse_remainder(DDS_DynamicDataStream *self, uint32_t offset,
                                                         uint32_t remainder)
{
    if (remainder < 4) {
        return DDS_BOOLEAN_TRUE;
    }
    QELCdrStream *cdr = &self->stream;
    char *saved = cdr->currentPosition;
    bool ok = QELCdrStream_checkSize(cdr, (int64_t)offset + 4);
    if (ok) {
        cdr->currentPosition += offset;
        ok = put16(cdr, DDS_DYNAMIC_DATA_SPARSE_FREE_ID) && put16(cdr, (uint16_t)(remainder - 4));
    }
    cdr->currentPosition = saved;
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DynamicDataStream_mark_sparse_entry_free(DDS_DynamicDataStream *self)
{
    QELCdrStream *cdr = &self->stream;
    if (QELCdrStream_getCurrentPositionOffset(cdr) < 4) {
        return DDS_BOOLEAN_FALSE;
    }
    char *saved = cdr->currentPosition;
    cdr->currentPosition -= 4;
    bool ok = put16(cdr, DDS_DYNAMIC_DATA_SPARSE_FREE_ID);
    cdr->currentPosition = saved;
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
