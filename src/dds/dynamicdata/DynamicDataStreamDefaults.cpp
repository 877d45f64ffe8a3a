#include <string.h>

#include "dds/dynamicdata/DynamicDataStreamI.h"
#include "dds/typecode/TypeCodeSizes.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

DDS_TCKind DDS_DynamicData1_resolve(const DDS_TypeCode **tc)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    if (*tc == nullptr) {
        return DDS_TK_NULL;
    }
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

bool DDS_DynamicData1_primitive_layout(DDS_TCKind kind, uint32_t *size, int32_t *alignment)
{
    switch (kind) {
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
    case DDS_TK_BOOLEAN:
        *size = 1;
        *alignment = 1;
        return true;
    case DDS_TK_SHORT:
    case DDS_TK_USHORT:
        *size = 2;
        *alignment = 2;
        return true;
    case DDS_TK_WCHAR:
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_FLOAT:
    case DDS_TK_ENUM:
        *size = 4;
        *alignment = 4;
        return true;
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
    case DDS_TK_DOUBLE:
        *size = 8;
        *alignment = 8;
        return true;
    case DDS_TK_LONGDOUBLE:
        *size = 16;
        *alignment = 8;
        return true;
    default:
        return false;
    }
}

DDS_Long DDS_DynamicData1_selected_member(const DDS_TypeCode *tc, DDS_Long discriminator, bool *failed)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_Long index = DDS_TypeCode_find_member_by_label(tc, discriminator, &ex);
    if (DDS_DynamicData1_tcFailed(ex, "find_member_by_label")) {
        *failed = true;
        return -1;
    }
    if (index < 0) {
        index = DDS_TypeCode_default_index(tc, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "default_index")) {
            *failed = true;
            return -1;
        }
    }
    return index;
}

namespace {

DDS_DynamicDataBufferSection *currentSection(DDS_DynamicDataBuffer *buffer)
{
    return &buffer->sections[buffer->currentSection == 2 ? 1 : 0];
}

bool put(QELCdrStream *out, const void *value, uint32_t size, int32_t alignment)
{
    return QELCdrStream_serializePrimitive(out, value, size, alignment) != 0;
}

bool zeroMembers(QELCdrStream *out, const DDS_TypeCode *tc, DDS_TCKind kind, DDS_Long *remaining);

bool zeroUnion(QELCdrStream *out, const DDS_TypeCode *tc)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_Long discriminator = DDS_TypeCode_get_default_discriminator(tc, &ex);
    if (DDS_DynamicData1_tcFailed(ex, "select default discriminator")) {
        return false;
    }
    const DDS_TypeCode *discriminatorType = DDS_TypeCode_discriminator_type(tc, &ex);
    if (DDS_DynamicData1_tcFailed(ex, "discriminator_type")) {
        return false;
    }
    DDS_DynamicDataStream writer;
    memset(&writer, 0, sizeof writer);
    writer.stream = *out;
    if (!DDS_DynamicDataUtility_serialize_discriminator(&writer, discriminatorType, discriminator)) {
        return false;
    }
    out->currentPosition = writer.stream.currentPosition;
    bool failed = false;
    DDS_Long index = DDS_DynamicData1_selected_member(tc, discriminator, &failed);
    if (failed) {
        return false;
    }
    if (index < 0) {
        return true; /* no member selected: the discriminator alone */
    }
    const DDS_TypeCode *memberType = DDS_TypeCode_member_type(tc, (DDS_UnsignedLong)index, &ex);
    if (DDS_DynamicData1_tcFailed(ex, "member_type")) {
        return false;
    }
    return DDS_DynamicDataUtility_zero_type(out, memberType) != 0;
}

/* Defaults of the members of a struct or value (bases first), at most *remaining of them when not negative. */
bool zeroMembers(QELCdrStream *out, const DDS_TypeCode *tc, DDS_TCKind kind, DDS_Long *remaining)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    if (kind == DDS_TK_VALUE) {
        const DDS_TypeCode *base = DDS_TypeCode_get_concrete_base_type_no_alias(tc, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "concrete_base_type")) {
            return false;
        }
        if (base != nullptr && !zeroMembers(out, base, DDS_TK_VALUE, remaining)) {
            return false;
        }
    }
    DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &ex);
    if (DDS_DynamicData1_tcFailed(ex, "member_count")) {
        return false;
    }
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        if (*remaining == 0) {
            return true;
        }
        const DDS_TypeCode *memberType = DDS_TypeCode_member_type(tc, i, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "member_type") || !DDS_DynamicDataUtility_zero_type(out, memberType)) {
            return false;
        }
        if (*remaining > 0) {
            --*remaining;
        }
    }
    return true;
}

} // namespace

DDS_Boolean DDS_DynamicDataUtility_zero_type(QELCdrStream *output, const DDS_TypeCode *type)
{
    DDS_TCKind kind = DDS_DynamicData1_resolve(&type);
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    static const unsigned char zeros[16] = {0};
    uint32_t size = 0;
    int32_t alignment = 0;
    if (kind == DDS_TK_ENUM) {
        DDS_Long ordinal = DDS_TypeCode_member_ordinal(type, 0, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "member_ordinal")) {
            return DDS_BOOLEAN_FALSE;
        }
        int32_t v = ordinal;
        return put(output, &v, 4, 4) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (DDS_DynamicData1_primitive_layout(kind, &size, &alignment)) {
        return put(output, zeros, size, alignment) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    switch (kind) {
    case DDS_TK_STRING:
    case DDS_TK_WSTRING: {
        uint32_t length = 1;
        return put(output, &length, 4, 4) && put(output, zeros, kind == DDS_TK_STRING ? 1u : 4u, 1) ? DDS_BOOLEAN_TRUE
                                                                                                    : DDS_BOOLEAN_FALSE;
    }
    case DDS_TK_SEQUENCE: {
        uint32_t length = 0;
        return put(output, &length, 4, 4) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    case DDS_TK_ARRAY: {
        DDS_UnsignedLong count = DDS_TypeCode_element_count(type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "element_count")) {
            return DDS_BOOLEAN_FALSE;
        }
        const DDS_TypeCode *element = DDS_TypeCode_content_type(type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "content_type")) {
            return DDS_BOOLEAN_FALSE;
        }
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            if (!DDS_DynamicDataUtility_zero_type(output, element)) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        return DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE: {
        DDS_Long all = -1;
        return zeroMembers(output, type, kind, &all) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    case DDS_TK_UNION:
        return zeroUnion(output, type) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    case DDS_TK_SPARSE: {
        uint16_t end = 0;
        return QELCdrStream_align(output, 4) && put(output, &end, 2, 2) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    case DDS_TK_NULL:
        return DDS_BOOLEAN_FALSE;
    default:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_TYPE_NOT_SUPPORTED_s, "unexpected kind");
        return DDS_BOOLEAN_FALSE;
    }
}

DDS_Boolean DDS_DynamicDataStream_zero_member(QELCdrStream *output, DDS_DynamicDataStream *self)
{
    DDS_TypeCode *memberType = DDS_DynamicDataSearch_get_member_type(&self->search);
    if (memberType == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_DynamicDataUtility_zero_type(output, memberType);
}

DDS_Boolean DDS_DynamicDataStream_zero_members(QELCdrStream *output, DDS_DynamicDataStream *self, DDS_Long count)
{
    const DDS_TypeCode *type = self->search.type;
    DDS_TCKind kind = DDS_DynamicData1_resolve(&type);
    if (kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE) {
        return zeroMembers(output, type, kind, &count) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (kind == DDS_TK_ARRAY || kind == DDS_TK_SEQUENCE) {
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        const DDS_TypeCode *element = DDS_TypeCode_content_type(type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "content_type")) {
            return DDS_BOOLEAN_FALSE;
        }
        DDS_Long n = count;
        if (n < 0) {
            if (kind == DDS_TK_SEQUENCE) {
                return DDS_BOOLEAN_TRUE;
            }
            n = (DDS_Long)DDS_TypeCode_element_count(type, &ex);
            if (DDS_DynamicData1_tcFailed(ex, "element_count")) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        for (DDS_Long i = 0; i < n; ++i) {
            if (!DDS_DynamicDataUtility_zero_type(output, element)) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_DynamicDataUtility_zero_type(output, type);
}

void DDS_DynamicData1_open_append(DDS_DynamicDataStream *self)
{
    DDS_DynamicDataBuffer *buffer = self->buffer;
    QELCdrStream *cdr = &self->stream;
    self->view = DDS_BOOLEAN_FALSE;
    uint32_t end = currentSection(buffer)->endOffset;
    DDS_DynamicDataStream_refresh(self);
    char *storage = reinterpret_cast<char *>(buffer->storage);
    uint32_t room = buffer->capacity > (uint32_t)buffer->originOffset ? buffer->capacity - buffer->originOffset : 0;
    cdr->bufferStart = storage != nullptr ? storage + buffer->originOffset : nullptr;
    cdr->alignmentOrigin = storage;
    cdr->savedAlignmentOrigin = nullptr;
    cdr->bufferLength = (int32_t)(room > 0x7FFFFFFFu ? 0x7FFFFFFFu : room);
    cdr->currentPosition = cdr->bufferStart != nullptr ? cdr->bufferStart + (end < room ? end : room) : nullptr;
}

void DDS_DynamicData1_close_append(DDS_DynamicDataStream *self)
{
    QELCdrStream *cdr = &self->stream;
    if (cdr->bufferStart != nullptr) {
        cdr->alignmentOrigin = reinterpret_cast<char *>(self->buffer->storage);
        cdr->savedAlignmentOrigin = nullptr;
        DDS_DynamicDataBuffer_set_length(self->buffer, (uint32_t)QELCdrStream_getCurrentPositionOffset(cdr));
    }
    DDS_DynamicDataStream_refresh(self);
}

namespace {

/* Grows the storage so that extra bytes fit after the current section's end. */
bool growBy(DDS_DynamicDataStream *self, uint64_t extra)
{
    uint64_t need = (uint64_t)currentSection(self->buffer)->endOffset + extra;
    return need <= 0xFFFFFFFFull && DDS_DynamicDataBuffer_ensure_capacity(self->buffer, (uint32_t)need);
}

/* Grows the storage when a write ran out of room: false when it cannot grow any more. */
bool growAfterShortWrite(DDS_DynamicDataStream *self)
{
    uint64_t capacity = (uint64_t)self->buffer->capacity * 2u + 64u;
    return capacity <= 0xFFFFFFFFull && growBy(self, capacity - currentSection(self->buffer)->endOffset);
}

DDS_TypeCode *memberTypeAt(DDS_DynamicDataStream *self, DDS_Long index)
{
    DDS_TCKind kind = DDS_DynamicDataSearch_get_kind(&self->search);
    if (kind != DDS_TK_SEQUENCE && kind != DDS_TK_ARRAY && !DDS_DynamicDataSearch_reset_index(&self->search, index)) {
        return nullptr;
    }
    return DDS_DynamicDataSearch_get_member_type(&self->search);
}

uint32_t minSize(const DDS_DynamicDataStream *self, const DDS_TypeCode *type, uint32_t alignment)
{
    return DDS_TypeCode_get_type_serialized_min_size(type, DDS_BOOLEAN_FALSE,
                                                     (DDS_UnsignedShort)self->buffer->encapsulationId, alignment,
                                                     DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
}

/* Where new entries of the current parameter section go: its end marker when it has one, else its end. */
void toSparseAppendPoint(DDS_DynamicDataStream *self)
{
    DDS_DynamicDataBuffer *buffer = self->buffer;
    DDS_DynamicDataStream_refresh(self);
    QELCdrStream *cdr = &self->stream;
    uint32_t start = buffer->currentSection == 2 ? DDS_DynamicData1_pad4(buffer->sections[0].endOffset) : 0;
    uint32_t end = currentSection(buffer)->endOffset;
    if (end > start && cdr->bufferStart != nullptr && (int64_t)end <= cdr->bufferLength) {
        cdr->alignmentOrigin = reinterpret_cast<char *>(buffer->storage);
        cdr->savedAlignmentOrigin = nullptr;
        cdr->currentPosition = cdr->bufferStart + start;
        int32_t position = 0;
        if (DDS_DynamicDataStream_find_sparse_entry(self, DDS_DYNAMIC_DATA_SPARSE_END_ID, nullptr, &position) &&
            (uint32_t)position < end) {
            DDS_DynamicDataBuffer_set_length(buffer, (uint32_t)position);
        }
    }
}

/*
 * One default entry at the position: header, the default aligned from the
 * data's own start, the length rewritten to what was written padded to 4.
 */
bool writeDefaultEntry(DDS_DynamicDataStream *self, DDS_Long id, const DDS_TypeCode *type, const char *tooLarge)
{
    QELCdrStream *cdr = &self->stream;
    if (!DDS_DynamicDataStream_write_sparse_header(self, (uint32_t)id, 0)) {
        return false;
    }
    char *data = cdr->currentPosition;
    char *origin = cdr->alignmentOrigin;
    cdr->alignmentOrigin = data;
    bool ok = DDS_DynamicDataUtility_zero_type(cdr, type) != 0;
    uint32_t written = (uint32_t)(cdr->currentPosition - data);
    uint32_t length = DDS_DynamicData1_pad4(written);
    if (ok && length > 0xFFFFu) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_FAILURE_s, tooLarge);
        ok = false;
    }
    if (ok && QELCdrStream_checkSize(cdr, length - written)) {
        memset(cdr->currentPosition, 0, length - written);
        cdr->currentPosition += length - written;
    } else {
        ok = false;
    }
    cdr->alignmentOrigin = origin;
    if (!ok) {
        return false;
    }
    char *after = cdr->currentPosition;
    cdr->currentPosition = data;
    DDS_DynamicDataStream_rewrite_sparse_length(self, (uint16_t)length);
    cdr->currentPosition = after;
    return true;
}

/* Writes entries by calling write until it succeeds, growing the storage after a short write. */
template <typename Write>
int appendWithGrowth(DDS_DynamicDataStream *self, uint64_t expected, bool sparse, Write write)
{
    if (!growBy(self, expected)) {
        return 5;
    }
    for (;;) {
        if (sparse) {
            toSparseAppendPoint(self);
        }
        uint32_t end = currentSection(self->buffer)->endOffset;
        DDS_DynamicData1_open_append(self);
        int written = write();
        if (written == 0) {
            DDS_DynamicData1_close_append(self);
            return 0;
        }
        DDS_DynamicDataBuffer_set_length(self->buffer, end);
        DDS_DynamicDataStream_refresh(self);
        if (written != 5) {
            return written;
        }
        if (!growAfterShortWrite(self)) {
            return 5;
        }
    }
}

/* 0 written, 5 out of room, 1 other failure. */
int shortOrFailed(const DDS_DynamicDataStream *self)
{
    return QELCdrStream_getRemainder(&self->stream) < 64 ? 5 : 1;
}

} // namespace

DDS_ReturnCode_t DDS_DynamicDataStream_append_default_members_upto(DDS_DynamicDataStream *self, DDS_Long memberIndex)
{
    DDS_DynamicDataBuffer *buffer = self->buffer;
    if (buffer == nullptr || self->view || buffer->currentSection == 2) {
        return DDS_RETCODE_ERROR; /* a plain section cannot grow under a parameter section */
    }
    DDS_Long stored = buffer->storage != nullptr && buffer->sections[0].endOffset > 0
                          ? DDS_DynamicDataStream_get_stored_member_count(self)
                          : 0;
    if (stored >= memberIndex) {
        return DDS_RETCODE_OK;
    }
    uint64_t total = 0;
    uint32_t alignment = (uint32_t)buffer->originOffset + buffer->sections[0].endOffset;
    for (DDS_Long i = stored; i < memberIndex; ++i) {
        DDS_TypeCode *type = memberTypeAt(self, i);
        if (type == nullptr) {
            return DDS_RETCODE_ERROR;
        }
        uint32_t size = minSize(self, type, alignment);
        total += size;
        alignment += size;
    }
    DDS_Long added = 0;
    int rc = appendWithGrowth(self, total, false, [&]() {
        added = 0;
        for (DDS_Long i = stored; i < memberIndex; ++i) {
            DDS_TypeCode *type = memberTypeAt(self, i);
            if (type == nullptr) {
                return 1;
            }
            if (!DDS_DynamicDataUtility_zero_type(&self->stream, type)) {
                return shortOrFailed(self);
            }
            ++added;
        }
        return 0;
    });
    if (rc != 0) {
        return rc;
    }
    self->storedMemberCount = stored + added;
    buffer->sections[0].highestId = self->storedMemberCount;
    self->countedSectionLength = buffer->sections[0].endOffset;
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_DynamicDataStream_sparse_section_zero_upto(DDS_Long firstMemberIndex, DDS_DynamicDataStream *self,
                                                           DDS_Long lastMemberIndex)
{
    DDS_DynamicDataBuffer *buffer = self->buffer;
    if (buffer == nullptr || firstMemberIndex > lastMemberIndex) {
        return DDS_BOOLEAN_TRUE;
    }
    uint64_t total = 0;
    for (DDS_Long i = firstMemberIndex; i <= lastMemberIndex; ++i) {
        DDS_TypeCode *type = memberTypeAt(self, i);
        if (type == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        uint32_t length = DDS_DynamicData1_pad4(minSize(self, type, 0));
        if (length > 0xFFFFu) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_FAILURE_s, "sparsely stored member exceeds 65535 bytes");
            return DDS_BOOLEAN_FALSE;
        }
        total += (uint64_t)length + 4u;
        if (DDS_DynamicDataBuffer_begin_parameter_section(buffer, DDS_DynamicDataSearch_get_member_id(&self->search)) <
            0) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    DDS_Long added = 0;
    int rc = appendWithGrowth(self, total + 3u, true, [&]() {
        added = 0;
        for (DDS_Long i = firstMemberIndex; i <= lastMemberIndex; ++i) {
            DDS_TypeCode *type = memberTypeAt(self, i);
            if (type == nullptr) {
                return 1;
            }
            DDS_Long id = DDS_DynamicDataSearch_get_member_id(&self->search);
            if (!writeDefaultEntry(self, id, type, "sparsely stored member exceeds 65535 bytes")) {
                return shortOrFailed(self);
            }
            ++added;
        }
        return 0;
    });
    if (rc != 0) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self->storedMemberCount >= 0) {
        self->storedMemberCount += added;
        self->countedSectionLength = currentSection(buffer)->endOffset;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicDataStream_assert_default_sparse_member(DDS_DynamicDataStream *self)
{
    DDS_DynamicDataBuffer *buffer = self->buffer;
    DDS_TypeCode *type = DDS_DynamicDataSearch_get_member_type(&self->search);
    DDS_Long id = DDS_DynamicDataSearch_get_member_id(&self->search);
    if (buffer == nullptr || type == nullptr || id == 0) {
        return DDS_BOOLEAN_FALSE;
    }
    uint32_t length = DDS_DynamicData1_pad4(minSize(self, type, 0));
    if (length > 0xFFFFu) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_FAILURE_s, "sparse member exceeds 65535 bytes");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_DynamicDataBuffer_begin_parameter_section(buffer, id) < 0) {
        return DDS_BOOLEAN_FALSE;
    }
    int rc = appendWithGrowth(self, (uint64_t)length + 7u, true, [&]() {
        return writeDefaultEntry(self, id, type, "sparse member exceeds 65535 bytes") ? 0 : shortOrFailed(self);
    });
    if (rc != 0) {
        return DDS_BOOLEAN_FALSE;
    }
    self->storedMemberCount = -1;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicDataStream_assert_default_sparse_members(DDS_DynamicDataStream *self, DDS_Boolean keyOnly)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_UnsignedLong total = DDS_TypeCode_total_member_count(self->search.type, &ex);
    if (DDS_DynamicData1_tcFailed(ex, "total_member_count")) {
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_UnsignedLong i = 0; i < total; ++i) {
        if (!DDS_DynamicDataSearch_reset_index(&self->search, (DDS_Long)i)) {
            return DDS_BOOLEAN_FALSE;
        }
        bool wanted = keyOnly ? DDS_DynamicDataSearch_is_member_key(&self->search) != 0
                              : DDS_DynamicDataSearch_is_member_required(&self->search) != 0;
        if (!wanted) {
            continue;
        }
        DDS_Long id = DDS_DynamicDataSearch_get_member_id(&self->search);
        bool present = false;
        if (self->buffer->storage != nullptr && currentSection(self->buffer)->endOffset > 0) {
            DDS_DynamicDataStream_refresh(self);
            self->stream.currentPosition = self->stream.bufferStart;
            int32_t position = 0;
            present = DDS_DynamicDataStream_find_sparse_entry(self, (uint32_t)id, nullptr, &position) != 0;
        }
        if (!present) {
            DDS_DynamicDataSearch_reset_index(&self->search, (DDS_Long)i);
            if (!DDS_DynamicDataStream_assert_default_sparse_member(self)) {
                return DDS_BOOLEAN_FALSE;
            }
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicDataStream_append_default_members(DDS_DynamicDataStream *self)
{
    DDS_TCKind kind = DDS_DynamicDataSearch_get_kind(&self->search);
    DDS_DynamicDataBuffer *buffer = self->buffer;
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    if (buffer == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    switch (kind) {
    case DDS_TK_SEQUENCE:
    case DDS_TK_SPARSE:
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_UNION: {
        if (buffer->storage != nullptr && currentSection(buffer)->endOffset > 0) {
            return DDS_BOOLEAN_TRUE;
        }
        const DDS_TypeCode *type = self->search.type;
        DDS_TypeCode_discriminator_type(type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "discriminator_type")) {
            return DDS_BOOLEAN_FALSE;
        }
        uint32_t expected = minSize(self, type, (uint32_t)buffer->originOffset);
        int rc = appendWithGrowth(self, (uint64_t)expected + 8u, false, [&]() {
            return DDS_DynamicDataUtility_zero_type(&self->stream, type) ? 0 : shortOrFailed(self);
        });
        if (rc == 0) {
            self->storedMemberCount = 1;
            self->countedSectionLength = currentSection(buffer)->endOffset;
        }
        return rc == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    case DDS_TK_ARRAY: {
        DDS_UnsignedLong count = DDS_TypeCode_element_count(self->search.type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "element_count")) {
            return DDS_BOOLEAN_FALSE;
        }
        DDS_TypeCode_content_type(self->search.type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "content_type")) {
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_DynamicDataStream_append_default_members_upto(self, (DDS_Long)count) == DDS_RETCODE_OK
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
    }
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE: {
        DDS_UnsignedLong total = DDS_TypeCode_total_member_count(self->search.type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "total_member_count")) {
            return DDS_BOOLEAN_FALSE;
        }
        if (buffer->currentSection == 2) {
            DDS_Long stored = DDS_DynamicDataStream_get_stored_member_count(self);
            return DDS_DynamicDataStream_sparse_section_zero_upto(stored, self, (DDS_Long)total - 1);
        }
        return DDS_DynamicDataStream_append_default_members_upto(self, (DDS_Long)total) == DDS_RETCODE_OK
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
    }
    default:
        return DDS_BOOLEAN_TRUE;
    }
}
