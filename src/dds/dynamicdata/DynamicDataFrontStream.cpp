#include <string.h>

#include "dds/dynamicdata/DynamicData1FrontI.h"
#include "dds/dynamicdata/DynamicDataBufferOptionalMemberTree.h"
#include "dds/dynamicdata/DynamicDataStreamI.h"
#include "dds/typecode/TypeCodeSizes.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

const DDS_UnsignedLong ENCAPSULATION_UNSET = 0x7FFFFFFFu;

DDS_DynamicDataBufferSection *currentSection(DDS_DynamicDataBuffer *buffer)
{
    return &buffer->sections[buffer->currentSection == 2 ? 1 : 0];
}

void resetCache(DDS_DynamicData *self)
{
    self->_cache.memberCount = -1;
    self->_cache.walkerWord = 0;
    self->_cache.positionCount = 0;
}

/* The checks every stream operation makes first; OK when they pass. */
DDS_ReturnCode_t commonChecks(DDS_DynamicData *self, QELCdrStream *stream, bool needsType)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->_hasBoundMember) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BOUND_TO_MEMBER_d, (int)self->_boundMemberId);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (stream == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "stream");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (needsType && self->_type == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_TYPE_NOT_INITIALIZED);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (stream->encapsulationId != 0 && stream->encapsulationId != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "encapsulation_kind of stream");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->_type == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_TYPE_NOT_INITIALIZED);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t serializationError(const char *what)
{
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_DYNAMICDATA1_LOG_SERIALIZATION_ERROR_s, what);
    return DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t deserializationError(const char *what)
{
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_DYNAMICDATA1_LOG_DESERIALIZATION_ERROR_s, what);
    return DDS_RETCODE_ERROR;
}

/* A sparse entry header {id, length} at the output's position, aligned 4. */
bool writeEntryHeader(QELCdrStream *out, DDS_Long id, uint16_t length)
{
    uint16_t header[2] = {(uint16_t)((uint32_t)id & 0xFFFFu), length};
    return QELCdrStream_serializePrimitive(out, &header[0], 2, 4) &&
           QELCdrStream_serializePrimitive(out, &header[1], 2, 1);
}

/* Copies the walker's current member into out as an entry of the stored length. */
bool copyEntry(QELCdrStream *out, DDS_DynamicDataStream *w)
{
    uint16_t length = w->memberLength;
    if (!writeEntryHeader(out, DDS_DynamicDataSearch_get_member_id(&w->search), length)) {
        return false;
    }
    char *data = out->currentPosition;
    char *origin = out->alignmentOrigin;
    out->alignmentOrigin = data;
    bool ok = DDS_DynamicDataStream_reserialize_from_member(out, w, DDS_BOOLEAN_FALSE) != 0;
    out->alignmentOrigin = origin;
    int64_t written = out->currentPosition - data;
    if (!ok || written > length || !QELCdrStream_checkSize(out, length - written)) {
        return false;
    }
    memset(out->currentPosition, 0, (size_t)(length - written));
    out->currentPosition += length - written;
    return true;
}

DDS_ReturnCode_t writeMembers(DDS_DynamicData *self, DDS_DynamicDataStream *w, QELCdrStream *out, DDS_TCKind kind)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_Long stored = DDS_DynamicDataStream_get_stored_member_count(w);
    bool present = DDS_DynamicDataStream_first_member(w) != 0;
    if (!present && kind != DDS_TK_SEQUENCE && kind != DDS_TK_SPARSE && kind != DDS_TK_STRUCT && kind != DDS_TK_VALUE &&
        kind != DDS_TK_ARRAY) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_s, "init self_stream");
        return DDS_RETCODE_ERROR;
    }
    int64_t remaining = -1;
    if (kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE) {
        remaining = DDS_TypeCode_total_member_count(self->_type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "total_member_count")) {
            return DDS_RETCODE_ERROR;
        }
    } else if (kind == DDS_TK_ARRAY) {
        remaining = DDS_TypeCode_element_count(w->search.type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "element_count")) {
            return DDS_RETCODE_ERROR;
        }
    } else if (kind == DDS_TK_UNION) {
        const DDS_TypeCode *discriminatorType = DDS_TypeCode_discriminator_type(w->search.type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "discriminator_type")) {
            return DDS_RETCODE_ERROR;
        }
        DDS_DynamicDataStream writer;
        memset(&writer, 0, sizeof writer);
        writer.stream = *out;
        if (!DDS_DynamicDataUtility_serialize_discriminator(&writer, discriminatorType,
                                                            DDS_DynamicDataSearch_get_member_id(&w->search))) {
            return serializationError("discriminator");
        }
        out->currentPosition = writer.stream.currentPosition;
    }
    if (!present && remaining < 0) {
        return DDS_RETCODE_OK;
    }
    if (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY) {
        /* Elements follow one another; their count may pass the walker's 16-bit member index. */
        int64_t count = kind == DDS_TK_SEQUENCE ? stored : remaining;
        for (int64_t i = 0; i < count; ++i) {
            if (i < stored) {
                if (!DDS_DynamicDataStream_align_to_member(w) ||
                    !DDS_DynamicDataStream_reserialize_from_member(out, w, DDS_BOOLEAN_FALSE)) {
                    return serializationError("reserialize member");
                }
            } else if (!DDS_DynamicDataStream_zero_member(out, w)) {
                return serializationError("zero member");
            }
        }
        return DDS_RETCODE_OK;
    }
    const bool hasSparseSection = self->_buffer.currentSection == 2;
    while (remaining != 0) {
        bool isStored = present && (kind == DDS_TK_SPARSE || kind == DDS_TK_UNION || hasSparseSection ||
                                    (DDS_Long)w->memberIndex < stored);
        if (kind == DDS_TK_SPARSE) {
            if (!copyEntry(out, w)) {
                return serializationError("parameter header");
            }
        } else if (isStored) {
            if (w->stream.savedAlignmentOrigin == nullptr && !DDS_DynamicDataStream_align_to_member(w)) {
                return serializationError("align for next member");
            }
            if (!DDS_DynamicDataStream_reserialize_from_member(out, w, DDS_BOOLEAN_FALSE)) {
                return serializationError("reserialize member");
            }
        } else if (!DDS_DynamicDataStream_zero_member(out, w)) {
            return serializationError("zero member");
        }
        if (remaining > 0) {
            --remaining;
        }
        if (remaining == 0) {
            break;
        }
        present = DDS_DynamicDataStream_next_member(w) != 0;
        if (!present && remaining < 0) {
            break;
        }
        if (!present && hasSparseSection) {
            /* Neither section holds it: the search still moved there for its default. */
            DDS_DynamicDataSearch_reset_index(&w->search, (DDS_Long)w->memberIndex);
        }
    }
    return DDS_RETCODE_OK;
}

} // namespace

void DDS_DynamicDataStream_initialize_over(DDS_DynamicDataStream *self, DDS_DynamicData *data)
{
    DDS_DynamicDataStream_initialize(self, &data->_buffer, data->_type, &data->_cache);
    self->data = data;
    int32_t id = data->_buffer.encapsulationId;
    if (id >= 0 && id <= 0xFFFF) {
        self->stream.encapsulationId = (uint16_t)id;
    }
}

DDS_Boolean DDS_DynamicData_add_required_membersI(DDS_DynamicData *self, DDS_Boolean keyOnly)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->_hasBoundMember) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BOUND_TO_MEMBER_d, (int)self->_boundMemberId);
        return DDS_BOOLEAN_FALSE;
    }
    if (self->_type == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_DynamicDataStream w;
    DDS_DynamicDataStream_initialize_over(&w, self);
    bool ok = true;
    if (DDS_DynamicDataSearch_get_kind(&w.search) == DDS_TK_SPARSE) {
        if (!DDS_DynamicDataStream_assert_default_sparse_members(&w, keyOnly)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_s, "append required sparse members");
            ok = false;
        }
    } else if (!DDS_DynamicDataStream_append_default_members(&w)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_s, "append default members");
        ok = false;
    }
    DDS_DynamicDataStream_store_cache(&w, &self->_cache);
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DynamicData1_to_stream(DDS_DynamicData *self, QELCdrStream *out)
{
    DDS_ReturnCode_t rc = commonChecks(self, out, true);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (!DDS_DynamicData_add_required_membersI(self, DDS_BOOLEAN_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_s, "add required members");
        return DDS_RETCODE_ERROR;
    }
    DDS_DynamicDataStream w;
    DDS_DynamicDataStream_initialize_over(&w, self);
    DDS_TCKind kind = DDS_DynamicDataSearch_get_kind(&w.search);
    if (kind == DDS_TK_SEQUENCE) {
        /* The elements are stored without their count: it is counted, not taken from a cache that may be unset. */
        uint32_t count = (uint32_t)DDS_DynamicDataStream_get_stored_member_count(&w);
        if (!QELCdrStream_serializePrimitive(out, &count, 4, 4)) {
            return DDS_RETCODE_ERROR;
        }
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        const DDS_TypeCode *element = DDS_TypeCode_content_type(w.search.type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "content_type")) {
            return DDS_RETCODE_ERROR;
        }
        DDS_Long alignment = DDS_TypeCode_get_alignment(element);
        if (alignment > 1 && !QELCdrStream_align(out, alignment)) {
            return DDS_RETCODE_ERROR;
        }
    }
    const DDS_DynamicDataBuffer *buffer = &self->_buffer;
    const int64_t outPhase = out->currentPosition - out->alignmentOrigin;
    if (buffer->encapsulationId == (int32_t)out->encapsulationId && DDS_DynamicDataStream_is_plain_layout(&w) &&
        ((outPhase - buffer->originOffset) % 8 + 8) % 8 == 0 && !out->zeroPadding) {
        DDS_DynamicDataStream_refresh(&w);
        w.stream.currentPosition = w.stream.bufferStart;
        if (w.stream.bufferStart != nullptr &&
            !QELCdrStream_setCurrentPositionOffset(&w.stream, w.stream.bufferLength)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_s, "set CDR stream offset");
            return DDS_RETCODE_ERROR;
        }
        if (!QELCdrStream_copyStreamContent(out, &w.stream)) {
            return serializationError("append");
        }
    } else {
        rc = writeMembers(self, &w, out, kind);
        DDS_DynamicDataStream_store_cache(&w, &self->_cache);
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
    }
    if (kind == DDS_TK_SPARSE) {
        uint16_t end = 0;
        if (!QELCdrStream_serializePrimitive(out, &end, 2, 2)) {
            return serializationError("parameter sentinel");
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData1_from_stream(DDS_DynamicData *self, QELCdrStream *in)
{
    DDS_ReturnCode_t rc = commonChecks(self, in, true);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_get_kind_no_alias(self->_type, &ex);
    uint32_t elements = 0;
    if (kind == DDS_TK_SEQUENCE) {
        /* A stored sequence keeps its elements only, their count in the cache: the length is taken off here. */
        const DDS_TypeCode *type = self->_type;
        DDS_DynamicData1_resolve(&type);
        DDS_UnsignedLong bound = DDS_TypeCode_length(type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "length")) {
            return DDS_RETCODE_ERROR;
        }
        if (!QELCdrStream_deserializePrimitive(in, &elements, 4, 4) || elements > 0x7FFFFFFFu ||
            (bound != 0 && elements > bound)) {
            return deserializationError("sequence length");
        }
    }
    int32_t remaining = QELCdrStream_getRemainder(in);
    rc = DDS_DynamicData_initialize_from_bufferI(
        self, in->currentPosition, (DDS_UnsignedLong)(remaining > 0 ? remaining : 0),
        (DDS_Long)(in->currentPosition - in->alignmentOrigin), in->encapsulationId,
        kind == DDS_TK_SPARSE ? DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST : DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    if (rc == DDS_RETCODE_OK && remaining > 0) {
        in->currentPosition += remaining;
    }
    if (rc == DDS_RETCODE_OK && kind == DDS_TK_SEQUENCE) {
        self->_cache.memberCount = (int32_t)elements;
        self->_cache.walkerWord = currentSection(&self->_buffer)->endOffset;
    }
    return rc;
}

DDS_ReturnCode_t DDS_DynamicData1_to_key_stream(DDS_DynamicData *self, QELCdrStream *out)
{
    DDS_ReturnCode_t rc = commonChecks(self, out, false);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (!DDS_DynamicData_add_required_membersI(self, DDS_BOOLEAN_TRUE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_s, "add required members");
        return DDS_RETCODE_ERROR;
    }
    DDS_DynamicDataStream w;
    DDS_DynamicDataStream_initialize_over(&w, self);
    if (!DDS_DynamicDataStream_first_member(&w)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_s, "init self_stream");
        return DDS_RETCODE_ERROR;
    }
    DDS_Long stored = DDS_DynamicDataStream_get_stored_member_count(&w);
    const DDS_TCKind kind = DDS_DynamicDataSearch_get_kind(&w.search);
    const bool counted = kind != DDS_TK_SPARSE && kind != DDS_TK_UNION && self->_buffer.currentSection != 2;
    if (kind == DDS_TK_UNION) {
        /* A union is its own key: its member means nothing without the discriminator that selects it. */
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        const DDS_TypeCode *discriminatorType = DDS_TypeCode_discriminator_type(w.search.type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "discriminator_type")) {
            return DDS_RETCODE_ERROR;
        }
        DDS_DynamicDataStream writer;
        memset(&writer, 0, sizeof writer);
        writer.stream = *out;
        if (!DDS_DynamicDataUtility_serialize_discriminator(&writer, discriminatorType,
                                                            DDS_DynamicDataSearch_get_member_id(&w.search))) {
            return serializationError("discriminator");
        }
        out->currentPosition = writer.stream.currentPosition;
    }
    for (;;) {
        if (w.stream.savedAlignmentOrigin == nullptr && !DDS_DynamicDataStream_align_to_member(&w)) {
            return DDS_RETCODE_ERROR;
        }
        bool more = false;
        if (DDS_DynamicDataSearch_is_member_key(&w.search)) {
            if (!DDS_DynamicDataStream_reserialize_from_member(out, &w, DDS_BOOLEAN_TRUE)) {
                return serializationError("reserialize member");
            }
            more = DDS_DynamicDataStream_next_member(&w) != 0;
        } else {
            more = DDS_DynamicDataStream_skip_to_next_member(&w) != 0;
        }
        if (!more || (counted && (DDS_Long)w.memberIndex >= stored)) {
            break;
        }
    }
    DDS_DynamicDataStream_store_cache(&w, &self->_cache);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData1_from_key_stream(DDS_DynamicData *self, QELCdrStream *in)
{
    DDS_ReturnCode_t rc = commonChecks(self, in, false);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    uint64_t need = (uint64_t)DDS_TypeCode_get_type_serialized_min_size(
                        self->_type, DDS_BOOLEAN_FALSE, (DDS_UnsignedShort)self->_buffer.encapsulationId, 0,
                        DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE) +
                    (uint64_t)(QELCdrStream_getRemainder(in) > 0 ? QELCdrStream_getRemainder(in) : 0);
    if (need > 0xFFFFFFFFull || !DDS_DynamicDataBuffer_ensure_capacity(&self->_buffer, (uint32_t)need)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_UNABLE_TO_GROW_BUFFER);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    rc = DDS_DynamicData1_clear_all_members(self);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    DDS_DynamicDataStream w;
    DDS_DynamicDataStream_initialize_over(&w, self);
    DDS_DynamicData1_open_append(&w);
    DDS_TCKind kind = DDS_DynamicDataSearch_get_kind(&w.search);
    if (!DDS_DynamicDataSearch_first_member(&w.search)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_s, "init self_stream");
        return DDS_RETCODE_ERROR;
    }
    const bool sparse = kind == DDS_TK_SPARSE;
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    uint32_t total = kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE || sparse
                         ? DDS_TypeCode_total_member_count(self->_type, &ex)
                         : 1u;
    if (DDS_DynamicData1_tcFailed(ex, "total_member_count")) {
        return DDS_RETCODE_ERROR;
    }
    QELCdrStream *cdr = &w.stream;
    if (kind == DDS_TK_UNION) {
        /* A union's key starts with its discriminator (as to_key_stream writes it), which selects the member. */
        const DDS_TypeCode *discriminatorType = DDS_TypeCode_discriminator_type(w.search.type, &ex);
        if (DDS_DynamicData1_tcFailed(ex, "discriminator_type")) {
            return DDS_RETCODE_ERROR;
        }
        DDS_DynamicDataStream reader;
        memset(&reader, 0, sizeof reader);
        reader.stream = *in;
        DDS_Long discriminator = 0;
        if (!DDS_DynamicDataUtility_deserialize_discriminator(&reader, discriminatorType, &discriminator)) {
            return deserializationError("discriminator");
        }
        in->currentPosition = reader.stream.currentPosition;
        DDS_DynamicDataStream writer;
        memset(&writer, 0, sizeof writer);
        writer.stream = *cdr;
        if (!DDS_DynamicDataUtility_serialize_discriminator(&writer, discriminatorType, discriminator)) {
            return deserializationError("discriminator");
        }
        cdr->currentPosition = writer.stream.currentPosition;
        if (!DDS_DynamicDataSearch_find_in_type(&w.search, nullptr, discriminator)) {
            total = 0; /* no member is selected: the discriminator is the whole value */
        }
    }
    for (uint32_t i = 0; i < total; ++i) {
        if ((kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE || sparse) &&
            !DDS_DynamicDataSearch_reset_index(&w.search, (DDS_Long)i)) {
            return deserializationError("init self_stream");
        }
        const bool key = DDS_DynamicDataSearch_is_member_key(&w.search) != 0;
        if (key) {
            char *origin = cdr->alignmentOrigin;
            if (sparse) {
                /* The entry's length: the key value passed over in the input, then read again. */
                DDS_TypeCode *memberType = DDS_DynamicDataSearch_get_member_type(&w.search);
                DDS_DynamicDataStream measure;
                memset(&measure, 0, sizeof measure);
                measure.stream = *in;
                measure.stream.alignmentOrigin = in->currentPosition;
                uint32_t length =
                    memberType != nullptr ? DDS_DynamicDataUtility_get_compact_value_size(&measure, memberType) : 0;
                if (length == 0 || DDS_DynamicData1_pad4(length) > 0xFFFFu ||
                    !writeEntryHeader(cdr, DDS_DynamicDataSearch_get_member_id(&w.search),
                                      (uint16_t)DDS_DynamicData1_pad4(length))) {
                    return deserializationError("create param header");
                }
                cdr->alignmentOrigin = cdr->currentPosition;
            }
            if (!DDS_DynamicDataStream_reserialize_to_member(&w, in, DDS_BOOLEAN_TRUE)) {
                cdr->alignmentOrigin = origin;
                return deserializationError("reserialize member");
            }
            if (sparse) {
                bool aligned = QELCdrStream_alignWithZeroPadding(cdr, 4, QEL_TRUE) != 0;
                cdr->alignmentOrigin = origin;
                if (!aligned || !QELCdrStream_align(cdr, 4)) {
                    return deserializationError("param align");
                }
            }
        } else if (!sparse && !DDS_DynamicDataStream_zero_member(cdr, &w)) {
            return deserializationError("zero member");
        }
    }
    DDS_DynamicData1_close_append(&w);
    resetCache(self);
    return DDS_RETCODE_OK;
}

DDS_UnsignedLong DDS_DynamicData_get_serialized_size(DDS_DynamicData *self, DDS_UnsignedLong encapsulationKind,
                                                     DDS_Boolean withHeaders)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    if (encapsulationKind != 0 && encapsulationKind != 1 && encapsulationKind != ENCAPSULATION_UNSET) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "encapsulation_kind");
        return 0;
    }
    return DDS_DynamicData_get_serialized_size_with_alignI(
        self, encapsulationKind == ENCAPSULATION_UNSET ? 1 : encapsulationKind, DDS_BOOLEAN_TRUE, -1, withHeaders);
}

DDS_UnsignedLong DDS_DynamicData_get_serialized_size_with_alignI(DDS_DynamicData *self, DDS_UnsignedLong,
                                                                 DDS_Boolean withEncapsulation,
                                                                 DDS_Long currentAlignment, DDS_Boolean withHeaders)
{
    if (self == nullptr || self->_type == nullptr) {
        return 0;
    }
    DDS_DynamicDataStream w;
    DDS_DynamicDataStream_initialize_over(&w, self);
    DDS_UnsignedLong size =
        DDS_DynamicDataStream_get_serialized_size_with_align(&w, withEncapsulation, currentAlignment, withHeaders);
    DDS_DynamicDataStream_store_cache(&w, &self->_cache);
    return size;
}

DDS_Boolean DDS_DynamicData_is_plain_layoutI(DDS_DynamicData *self)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_DynamicDataStream w;
    DDS_DynamicDataStream_initialize_over(&w, self);
    return DDS_DynamicDataStream_is_plain_layout(&w);
}

DDS_Long DDS_DynamicData_get_encapsulation_kindI(const DDS_DynamicData *self)
{
    return self != nullptr ? self->_buffer.encapsulationId : 0;
}

void DDS_DynamicData_reset_to_plainI(DDS_DynamicData *self, DDS_Long encapsulationId)
{
    if (self == nullptr) {
        return;
    }
    DDS_DynamicDataBuffer_reset_encapsulation(&self->_buffer, encapsulationId);
    self->_buffer.sections[0].format = DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN;
    resetCache(self);
}

DDS_ReturnCode_t DDS_DynamicData_initialize_from_bufferI(DDS_DynamicData *self, const void *bytes,
                                                         DDS_UnsignedLong length, DDS_Long alignment,
                                                         DDS_Long encapsulationId, DDS_Long format)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (bytes == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "storage");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DynamicDataBuffer *buffer = &self->_buffer;
    buffer->holdsSample = DDS_BOOLEAN_FALSE;
    const int32_t origin = (int32_t)((uint32_t)alignment % 8u);
    buffer->originOffset = origin;
    if (!DDS_DynamicDataBuffer_ensure_capacity(buffer, length)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_UNABLE_TO_GROW_BUFFER);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    if (!DDS_DynamicDataBuffer_load(buffer, bytes, length, origin, format, encapsulationId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_UNABLE_TO_GROW_BUFFER);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    DDS_DynamicDataBuffer_set_length(buffer, length);
    resetCache(self);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData_set_buffer_ex(DDS_DynamicData *self, void *storage, DDS_UnsignedLong capacity,
                                               DDS_Boolean owned, DDS_Boolean holdsSample)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->_hasBoundMember) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BOUND_TO_MEMBER_d, (int)self->_boundMemberId);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (DDS_DynamicData1_clear_all_members(self) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_s, "clearing all members");
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_DynamicDataBuffer_set_storage(&self->_buffer, storage, capacity, owned, holdsSample)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "buffer");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_UnsignedLong DDS_DynamicData1_get_member_count(DDS_DynamicData *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    if (self->_type == nullptr) {
        return 0;
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    const DDS_TypeCode *type = self->_type;
    DDS_TCKind kind = DDS_DynamicData1_resolve(&type);
    if (kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE) {
        DDS_UnsignedLong count = DDS_TypeCode_total_member_count(type, &ex);
        return DDS_DynamicData1_tcFailed(ex, "total_member_count") ? 0 : count;
    }
    if (kind == DDS_TK_ARRAY) {
        DDS_UnsignedLong count = DDS_TypeCode_element_count(type, &ex);
        return DDS_DynamicData1_tcFailed(ex, "element_count") ? 0 : count;
    }
    if (self->_cache.memberCount > 0) {
        return (DDS_UnsignedLong)self->_cache.memberCount;
    }
    if (self->_buffer.storage == nullptr || currentSection(&self->_buffer)->endOffset == 0) {
        return 0;
    }
    DDS_DynamicDataStream w;
    DDS_DynamicDataStream_initialize_over(&w, self);
    DDS_Long count = DDS_DynamicDataStream_get_stored_member_count(&w);
    if (count != 0) {
        DDS_DynamicDataStream_store_cache(&w, &self->_cache);
    }
    return count > 0 ? (DDS_UnsignedLong)count : 0;
}

DDS_ReturnCode_t DDS_DynamicData1_unbind_complex_member(DDS_DynamicData *self, DDS_DynamicData *value)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (value == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!self->_hasBoundMember) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_NOT_BOUND_ss, "a member", "self");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (value->_boundTo != self) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_NOT_BOUND_ss, "value", "self");
        return DDS_RETCODE_ERROR;
    }
    if (value->_buffer.owned) {
        if (!DDS_DynamicData_add_required_membersI(value, DDS_BOOLEAN_FALSE)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_s, "add required members");
            return DDS_RETCODE_ERROR;
        }
        DDS_DynamicDataStream w;
        DDS_DynamicDataStream v;
        DDS_DynamicDataStream_initialize_over(&w, self);
        DDS_DynamicDataStream_initialize_over(&v, value);
        /* self's member walk runs while self is still marked bound: the stream checks are made on value. */
        DDS_ReturnCode_t rc = DDS_DynamicDataStream_assert_complex_member(&w, nullptr, self->_boundMemberId, &v);
        if (rc != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_CODE_ds, (int)rc, "assert complex member");
            return rc;
        }
        w.stream.encapsulationId = (uint16_t)(self->_buffer.encapsulationId & 1);
        rc = DDS_DynamicData1_to_stream(value, &w.stream);
        if (rc != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_CODE_ds, (int)rc, "to stream");
            return rc;
        }
        DDS_DynamicDataBuffer *buffer = &self->_buffer;
        unsigned char *sample = buffer->storage + buffer->originOffset;
        uint32_t end = (uint32_t)(reinterpret_cast<unsigned char *>(w.stream.currentPosition) - sample);
        if (end > currentSection(buffer)->endOffset) {
            bool parameters = buffer->sections[0].format == DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST ||
                              buffer->sections[1].format == DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST;
            DDS_DynamicDataBuffer_set_length(buffer, parameters ? DDS_DynamicData1_pad4(end) : end);
        }
        resetCache(self);
    } else {
        DDS_DynamicDataBuffer_drop_lent_storage(&value->_buffer);
    }
    value->_optionalMemberTree = nullptr;
    value->_optionalMemberNode = nullptr;
    value->_boundTo = nullptr;
    self->_hasBoundMember = 0;
    return DDS_RETCODE_OK;
}
