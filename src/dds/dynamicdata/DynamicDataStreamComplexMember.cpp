#include "dds/dynamicdata/DynamicDataStreamI.h"
#include "dds/typecode/TypeCodeSizes.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

DDS_DynamicDataBufferSection *currentSection(DDS_DynamicDataBuffer *buffer)
{
    return &buffer->sections[buffer->currentSection == 2 ? 1 : 0];
}

/* The stream left at a parameter entry's data, aligned from that data's start. */
void atEntryData(DDS_DynamicDataStream *self, uint32_t length)
{
    QELCdrStream *cdr = &self->stream;
    char *data = cdr->currentPosition;
    ptrdiff_t offset = data - cdr->bufferStart;
    DDS_DynamicDataStream_refresh(self);
    cdr->bufferLength = (int32_t)currentSection(self->buffer)->endOffset;
    uint32_t sectionStart =
        self->buffer->currentSection == 2 ? DDS_DynamicData1_pad4(self->buffer->sections[0].endOffset) : 0;
    cdr->currentPosition = cdr->bufferStart + sectionStart + offset;
    cdr->savedAlignmentOrigin = cdr->alignmentOrigin;
    cdr->alignmentOrigin = cdr->currentPosition;
    self->memberLength = (uint16_t)length;
}

/* A parameter entry of at least size bytes for the member, the stream at its data. */
DDS_ReturnCode_t entryFor(DDS_DynamicDataStream *self, DDS_Long id, uint32_t size)
{
    if (DDS_DynamicData1_pad4(size) > 0xFFFFu) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_FAILURE_s, "sparsely stored member exceeds 65535 bytes");
        return DDS_RETCODE_ERROR;
    }
    uint32_t capacity = self->buffer->capacity;
    if (!DDS_DynamicDataStream_assert_sparse_member_space(self, (uint32_t)id, size)) {
        return self->buffer->capacity == capacity && self->buffer->owned ? DDS_RETCODE_OUT_OF_RESOURCES
                                                                         : DDS_RETCODE_ERROR;
    }
    atEntryData(self, DDS_DynamicData1_pad4(size));
    self->storedMemberCount = -1;
    self->cachedPositionCount = 0;
    return DDS_RETCODE_OK;
}

} // namespace

DDS_ReturnCode_t DDS_DynamicDataStream_assert_complex_member(DDS_DynamicDataStream *self, const char *name, DDS_Long id,
                                                             DDS_DynamicDataStream *value)
{
    DDS_DynamicDataBuffer *buffer = self->buffer;
    if (buffer == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (buffer->storage == nullptr || buffer->capacity == 0) {
        if (!DDS_DynamicDataBuffer_ensure_capacity(buffer, 1)) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        DDS_DynamicDataStream_refresh(self);
        self->stream.currentPosition = self->stream.bufferStart;
        self->storedMemberCount = 0;
        self->countedSectionLength = 0;
    }
    const DDS_TCKind owner = DDS_DynamicDataSearch_get_kind(&self->search);
    const bool sectionEmpty = currentSection(buffer)->endOffset == 0;
    if (sectionEmpty) {
        self->storedMemberCount = 0;
        self->countedSectionLength = 0;
    } else {
        DDS_DynamicDataStream_get_stored_member_count(self);
    }
    uint32_t valueSize = 0;
    if (value != nullptr) {
        valueSize =
            DDS_DynamicDataStream_get_serialized_size_with_align(value, DDS_BOOLEAN_FALSE, -1, DDS_BOOLEAN_FALSE);
    }

    if (!sectionEmpty && DDS_DynamicDataStream_goto_member(self, name, id)) {
        if (value == nullptr) {
            return DDS_DynamicDataStream_align_to_member(self) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
        }
        DDS_TypeCode *memberType = DDS_DynamicDataSearch_get_member_type(&self->search);
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        DDS_Boolean equal = DDS_TypeCode_equal(memberType, value->search.type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "equal")) {
            return DDS_RETCODE_ERROR;
        }
        if (!equal) {
            return DDS_RETCODE_ILLEGAL_OPERATION;
        }
        const bool entry = self->stream.savedAlignmentOrigin != nullptr;
        if (!entry && !DDS_DynamicDataStream_align_to_member(self)) {
            return DDS_RETCODE_ERROR;
        }
        uint32_t stored = DDS_DynamicDataStream_get_member_length(self);
        if (stored == valueSize) {
            return DDS_RETCODE_OK;
        }
        if (valueSize > 0xFFFFu) {
            return DDS_RETCODE_ERROR;
        }
        if (entry || owner == DDS_TK_UNION) {
            uint32_t capacity = buffer->capacity;
            if (DDS_DynamicDataStream_grow_current_entry(self, valueSize,
                                                         entry ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)) {
                self->storedMemberCount = -1;
                self->countedSectionLength = 0;
                return DDS_RETCODE_OK;
            }
            if (owner == DDS_TK_SPARSE || owner == DDS_TK_UNION) {
                return buffer->capacity == capacity ? DDS_RETCODE_OUT_OF_RESOURCES : DDS_RETCODE_ERROR;
            }
        }
        return entryFor(self, DDS_DynamicDataSearch_get_member_id(&self->search), valueSize);
    }

    /* Not stored yet. */
    if (!DDS_DynamicDataSearch_find_in_type(&self->search, name, id)) {
        return DDS_RETCODE_ERROR;
    }
    if (owner == DDS_TK_SPARSE && value != nullptr &&
        DDS_DynamicDataSearch_choose_representation_of_typeI(&self->search, value->search.type) == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    DDS_Long memberId = DDS_DynamicDataSearch_get_member_id(&self->search);
    DDS_Long memberIndex =
        self->search.memberIndex + (self->search.baseMemberCount > 0 ? self->search.baseMemberCount : 0);
    DDS_TypeCode *memberType = DDS_DynamicDataSearch_get_member_type(&self->search);
    if (memberType == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (value == nullptr) {
        valueSize = DDS_TypeCode_get_type_serialized_min_size(memberType, DDS_BOOLEAN_FALSE,
                                                              (DDS_UnsignedShort)buffer->encapsulationId, 0,
                                                              DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
    }
    if (owner == DDS_TK_SPARSE || buffer->currentSection == 2) {
        if (owner != DDS_TK_SPARSE && self->storedMemberCount < memberIndex &&
            !DDS_DynamicDataStream_sparse_section_zero_upto(self->storedMemberCount, self, memberIndex - 1)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_ADD_FAILURE_s, "default values to sparse section");
            return DDS_RETCODE_ERROR;
        }
        DDS_DynamicDataSearch_find_in_type(&self->search, name, id);
        return entryFor(self, memberId, valueSize);
    }
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    if (owner == DDS_TK_UNION) {
        /* The discriminator takes the member's label. */
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        const DDS_TypeCode *discriminatorType = DDS_TypeCode_discriminator_type(self->search.type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "discriminator_type")) {
            return DDS_RETCODE_ERROR;
        }
        if (!DDS_DynamicDataBuffer_ensure_capacity(buffer, 8u + valueSize + 4u)) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        DDS_DynamicData1_open_append(self);
        self->stream.currentPosition = self->stream.bufferStart;
        if (!DDS_DynamicDataUtility_serialize_discriminator(self, discriminatorType, memberId)) {
            return DDS_RETCODE_ERROR;
        }
        DDS_DynamicData1_close_append(self);
        self->storedMemberCount = 0;
    } else {
        rc = DDS_DynamicDataStream_append_default_members_upto(self, memberIndex);
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
    }
    uint32_t extra = valueSize + (owner == DDS_TK_UNION ? 4u : 0u) + 8u;
    if (!DDS_DynamicDataBuffer_ensure_extra(buffer, extra)) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    DDS_DynamicDataSearch_find_in_type(&self->search, name, id);
    DDS_DynamicData1_open_append(self);
    if (value == nullptr) {
        /* Stored with its default, the stream at it. */
        char *start = self->stream.currentPosition;
        if (!DDS_DynamicDataStream_zero_member(&self->stream, self)) {
            return DDS_RETCODE_ERROR;
        }
        DDS_DynamicData1_close_append(self);
        self->stream.currentPosition = start;
        self->storedMemberCount = -1;
        return DDS_RETCODE_OK;
    }
    return DDS_DynamicDataStream_align_to_member(self) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}
