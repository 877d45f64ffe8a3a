#include <string.h>

#include "cdr/Sequence.h"
#include "dds/dynamicdata/DynamicDataStreamI.h"
#include "dds/typecode/TypeCodeSizes.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

uint32_t alignUp(uint32_t offset, uint32_t alignment)
{
    return alignment > 1 ? (uint32_t)(((uint64_t)offset + alignment - 1) & ~(uint64_t)(alignment - 1)) : offset;
}

/*
 * Where a measured value has got to, and the offset its alignment is
 * counted from: every member header (and the list end) moves that origin to
 * its end, and it stays there after the member.
 */
struct Position {
    uint32_t offset;
    uint32_t origin;

    uint32_t aligned(uint32_t alignment) const
    {
        return offset < origin ? offset : origin + alignUp(offset - origin, alignment);
    }
    void header(uint32_t length)
    {
        offset = aligned(4) + length;
        origin = offset;
    }
};

bool isMutable(const DDS_TypeCode *tc, bool *failed)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_ExtensibilityKind extensibility = DDS_TypeCode_extensibility_kind(tc, &ex);
    if (DDS_DynamicData1_tcFailed(ex, "extensibility kind")) {
        *failed = true;
        return false;
    }
    return extensibility == DDS_MUTABLE_EXTENSIBILITY;
}

bool sizeType(DDS_DynamicDataStream *self, const DDS_TypeCode *type, Position *size, bool headers);

/* A member's size with its header when it carries one; the body is padded to 4 bytes. */
bool sizeMember(DDS_DynamicDataStream *self, const DDS_TypeCode *memberType, DDS_Long memberId, bool header,
                Position *size, bool headers)
{
    if (!header) {
        return sizeType(self, memberType, size, headers);
    }
    const DDS_TypeCode *resolved = memberType;
    DDS_TCKind kind = DDS_DynamicData1_resolve(&resolved);
    size->header(DDS_TypeCode_member_needs_extended_header(kind, memberId) ? 12u : 4u);
    const uint32_t body = size->offset;
    if (!sizeType(self, memberType, size, headers)) {
        return false;
    }
    size->offset = body + alignUp(size->offset - body, 4);
    return true;
}

bool sizeMembers(DDS_DynamicDataStream *self, const DDS_TypeCode *tc, DDS_TCKind kind, Position *size, bool headers)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    if (kind == DDS_TK_VALUE) {
        const DDS_TypeCode *base = DDS_TypeCode_get_concrete_base_type_no_alias(tc, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "concrete_base_type")) {
            return false;
        }
        if (base != nullptr && !sizeMembers(self, base, DDS_TK_VALUE, size, headers)) {
            return false;
        }
    }
    bool failed = false;
    const bool mutableOwner = headers && isMutable(tc, &failed);
    if (failed) {
        return false;
    }
    DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &ex);
    if (DDS_DynamicData1_tcFailed(ex, "member_count")) {
        return false;
    }
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        const DDS_TypeCode *memberType = DDS_TypeCode_member_type(tc, i, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "member_type")) {
            return false;
        }
        bool header = mutableOwner;
        if (headers && !mutableOwner) {
            DDS_Boolean required = DDS_TypeCode_is_member_required(tc, i, &ex);
            if (DDS_DynamicData1_tcFailed(ex, "is_member_required")) {
                return false;
            }
            header = required == 0;
        }
        DDS_Long id = header ? DDS_TypeCode_member_id(tc, i, &ex) : 0;
        if (header && DDS_DynamicData1_tcFailed(ex, "member_id")) {
            return false;
        }
        if (!sizeMember(self, memberType, id, header, size, headers)) {
            return false;
        }
    }
    if (mutableOwner) {
        size->header(4u); /* the list end */
    }
    return true;
}

/* Entries of a stored sparse value: each aligned 4 with its header and length, then the 2-byte end. */
bool sizeSparse(DDS_DynamicDataStream *self, Position *size)
{
    QELCdrStream *cdr = &self->stream;
    int32_t alignment = 4;
    for (;;) {
        uint16_t id = 0;
        uint16_t length = 0;
        if (!QELCdrStream_deserializePrimitive(cdr, &id, 2, alignment)) {
            return false;
        }
        if (id == DDS_DYNAMIC_DATA_SPARSE_END_ID) {
            size->offset = size->aligned(2) + 2u;
            return true;
        }
        alignment = 2;
        if (!QELCdrStream_deserializePrimitive(cdr, &length, 2, 1) || !QELCdrStream_checkSize(cdr, length)) {
            return false;
        }
        cdr->currentPosition += length;
        if (id != DDS_DYNAMIC_DATA_SPARSE_FREE_ID) {
            size->offset = size->aligned(4) + 4u + length;
        }
    }
}

bool sizeType(DDS_DynamicDataStream *self, const DDS_TypeCode *type, Position *size, bool headers)
{
    DDS_TCKind kind = DDS_DynamicData1_resolve(&type);
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    QELCdrStream *cdr = &self->stream;
    uint32_t primitiveSize = 0;
    int32_t alignment = 0;
    if (DDS_DynamicData1_primitive_layout(kind, &primitiveSize, &alignment)) {
        if (!DDS_DynamicDataUtility_skip_compact_type(self, type)) {
            return false;
        }
        size->offset = size->aligned((uint32_t)alignment) + primitiveSize;
        return true;
    }
    switch (kind) {
    case DDS_TK_STRING:
    case DDS_TK_WSTRING: {
        uint32_t length = 0;
        if (!QELCdrStream_align(cdr, 4) || !QELCdrStream_lookUnsignedLong(cdr, &length)) {
            return false;
        }
        if (!DDS_DynamicDataUtility_skip_compact_type(self, type)) {
            return false;
        }
        uint64_t total = (uint64_t)size->aligned(4) + 4u + (uint64_t)length * (kind == DDS_TK_WSTRING ? 4u : 1u);
        if (total > 0xFFFFFFFFull) {
            return false;
        }
        size->offset = (uint32_t)total;
        return true;
    }
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY: {
        const DDS_TypeCode *element = DDS_TypeCode_content_type(type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "content_type")) {
            return false;
        }
        uint32_t count = 0;
        if (kind == DDS_TK_SEQUENCE) {
            if (!QELCdrStream_deserializePrimitive(cdr, &count, 4, 4)) {
                return false;
            }
            size->offset = size->aligned(4) + 4u;
        } else {
            count = DDS_TypeCode_element_count(type, &ex);
            if (DDS_DynamicData1_tcFailed(ex, "element_count")) {
                return false;
            }
        }
        const DDS_TypeCode *resolved = element;
        DDS_TCKind elementKind = DDS_DynamicData1_resolve(&resolved);
        if (DDS_DynamicData1_primitive_layout(elementKind, &primitiveSize, &alignment)) {
            if (count == 0) {
                return true; /* no element, no padding before one */
            }
            QELCdrPrimitiveKind primitive = (QELCdrPrimitiveKind)DDS_TCKind_to_primitive_index(elementKind);
            if (!QELCdrStream_skipPrimitiveArray(cdr, count, primitive)) {
                return false;
            }
            uint64_t total = (uint64_t)size->aligned((uint32_t)alignment) + (uint64_t)count * primitiveSize;
            if (total > 0xFFFFFFFFull) {
                return false;
            }
            size->offset = (uint32_t)total;
            return true;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (!sizeType(self, element, size, headers)) {
                return false;
            }
        }
        return true;
    }
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
        return sizeMembers(self, type, kind, size, headers);
    case DDS_TK_UNION: {
        const DDS_TypeCode *discriminatorType = DDS_TypeCode_discriminator_type(type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "discriminator_type")) {
            return false;
        }
        DDS_Long discriminator = 0;
        if (!DDS_DynamicDataUtility_deserialize_discriminator(self, discriminatorType, &discriminator)) {
            return false;
        }
        bool failed = false;
        bool header = headers && isMutable(type, &failed);
        if (failed) {
            return false;
        }
        /* In a parameter list the discriminator is a member too: its short header, then its value. */
        if (header) {
            size->header(4u);
        }
        size->offset += DDS_TypeCodeSupport_get_type_serialized_max_size(discriminatorType, DDS_BOOLEAN_FALSE, 0,
                                                                         size->offset - size->origin);
        DDS_Long index = DDS_DynamicData1_selected_member(type, discriminator, &failed);
        if (failed) {
            return false;
        }
        if (index < 0) {
            if (header) {
                size->header(4u); /* the list still ends */
            }
            return true;
        }
        const DDS_TypeCode *memberType = DDS_TypeCode_member_type(type, (DDS_UnsignedLong)index, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "member_type")) {
            return false;
        }
        if (!sizeMember(self, memberType, discriminator, header, size, headers)) {
            return false;
        }
        if (header) {
            size->header(4u);
        }
        return true;
    }
    case DDS_TK_SPARSE:
        return sizeSparse(self, size);
    case DDS_TK_NULL:
        return false;
    default:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_TYPE_NOT_SUPPORTED_s, "unexpected kind");
        return false;
    }
}

/* Whether the current member of the walked value carries a header. */
bool currentMemberHasHeader(DDS_DynamicDataStream *self, bool *failed)
{
    DDS_TCKind owner = DDS_DynamicDataSearch_get_kind(&self->search);
    if (owner != DDS_TK_STRUCT && owner != DDS_TK_VALUE && owner != DDS_TK_UNION) {
        return false;
    }
    if (isMutable(self->search.type, failed)) {
        return true;
    }
    if (*failed || owner == DDS_TK_UNION || self->search.memberIndex < 0) {
        return false;
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    const DDS_TypeCode *declaring = self->search.currentType != nullptr ? self->search.currentType : self->search.type;
    DDS_Boolean required = DDS_TypeCode_is_member_required(declaring, (DDS_UnsignedLong)self->search.memberIndex, &ex);
    if (DDS_DynamicData1_tcFailed(ex, "is_member_required")) {
        *failed = true;
        return false;
    }
    return required == 0;
}

/* The current member of the walked value, measured from where the walk has got to. */
bool sizeCurrentMember(DDS_DynamicDataStream *self, Position *size, DDS_Boolean withHeaders)
{
    DDS_TypeCode *memberType = DDS_DynamicDataSearch_get_member_type(&self->search);
    if (memberType == nullptr || self->stream.bufferStart == nullptr) {
        return false;
    }
    if (DDS_DynamicDataSearch_get_kind(&self->search) == DDS_TK_SPARSE) {
        /* An entry of a stored sparse value: its header and its recorded length. */
        size->offset = size->aligned(4) + 4u + self->memberLength;
        return true;
    }
    bool failed = false;
    bool header = withHeaders && currentMemberHasHeader(self, &failed);
    if (failed) {
        return false;
    }
    DDS_Long id = header ? DDS_DynamicDataSearch_get_member_mutable_id(&self->search) : 0;
    if (DDS_DynamicDataSearch_get_kind(&self->search) == DDS_TK_UNION) {
        id = DDS_DynamicDataSearch_get_member_id(&self->search);
    }
    return sizeMember(self, memberType, id, header, size, withHeaders != 0);
}

} // namespace

DDS_Boolean DDS_DynamicDataStream_get_size_member(DDS_DynamicDataStream *self, uint32_t *size, DDS_Boolean withHeaders)
{
    Position position{*size, 0};
    if (!sizeCurrentMember(self, &position, withHeaders)) {
        return DDS_BOOLEAN_FALSE;
    }
    *size = position.offset;
    return DDS_BOOLEAN_TRUE;
}

uint32_t DDS_DynamicDataStream_get_serialized_size_with_align(DDS_DynamicDataStream *self,
                                                              DDS_Boolean withEncapsulation, DDS_Long currentAlignment,
                                                              DDS_Boolean withHeaders)
{
    DDS_TCKind kind = DDS_DynamicDataSearch_get_kind(&self->search);
    bool mutableType = false;
    if (kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE || kind == DDS_TK_UNION || kind == DDS_TK_SPARSE) {
        bool failed = false;
        mutableType = isMutable(self->search.type, &failed);
        if (failed) {
            return 0;
        }
    }
    DDS_DynamicDataBuffer *buffer = self->buffer;
    const uint32_t sectionLength =
        buffer != nullptr ? buffer->sections[buffer->currentSection == 2 ? 1 : 0].endOffset : 0;
    if (DDS_DynamicDataStream_is_plain_layout(self) && currentAlignment == -1 && !withHeaders) {
        return sectionLength + (kind == DDS_TK_SEQUENCE ? 4u : 0u);
    }
    uint32_t start = currentAlignment >= 0 ? (uint32_t)currentAlignment
                                           : (buffer != nullptr ? (uint32_t)buffer->originOffset % 8u : 0u);
    Position position{start, 0};
    if (kind == DDS_TK_SEQUENCE && withEncapsulation) {
        position.offset = position.aligned(4) + 4u;
    }
    const bool headers = withHeaders != 0;
    if (buffer == nullptr || buffer->storage == nullptr || sectionLength == 0) {
        /* Nothing stored: every member at its default. */
        if (kind == DDS_TK_SPARSE && withEncapsulation) {
            position.offset += 2;
        }
        return position.offset - start;
    }
    DDS_DynamicDataStream_refresh(self);
    self->stream.currentPosition = self->stream.bufferStart;
    if (kind == DDS_TK_UNION) {
        /* The stored discriminator, then its member, sized as a whole. */
        self->stream.currentPosition = self->stream.bufferStart;
        if (!sizeType(self, self->search.type, &position, headers)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_s, "get_size_member");
            return 0;
        }
        return position.offset - start;
    }
    DDS_Long stored = DDS_DynamicDataStream_get_stored_member_count(self);
    if (!DDS_DynamicDataStream_first_member(self)) {
        if (kind != DDS_TK_SPARSE && kind != DDS_TK_SEQUENCE) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_s, "init stream");
            return 0;
        }
        stored = 0;
    }
    for (DDS_Long i = 0; kind == DDS_TK_SPARSE || i < stored; ++i) {
        if (kind != DDS_TK_SPARSE && kind != DDS_TK_SEQUENCE && kind != DDS_TK_ARRAY) {
            DDS_DynamicDataStream_align_to_member(self);
        }
        if (!sizeCurrentMember(self, &position, withHeaders)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_s, "get_size_member");
            return 0;
        }
        if (i + 1 >= stored && kind != DDS_TK_SPARSE) {
            break;
        }
        if (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY) {
            continue; /* elements follow one another; their count may pass the 16-bit member index */
        }
        if (!DDS_DynamicDataStream_next_member(self)) {
            break;
        }
    }
    if (kind == DDS_TK_SPARSE && withEncapsulation) {
        position.offset += 2;
    }
    if (mutableType && headers) {
        position.header(4u);
    }
    return position.offset - start;
}
