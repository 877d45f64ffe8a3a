#include "dds/dynamicdata/DynamicDataSparse.h"

#include "dds/dynamicdata/DynamicData1Log.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

const char *const WALK_FAILURE = "walk sparse type -- inconsistent?";

bool read16(QELCdrStream *cdr, uint16_t *value, int32_t alignment)
{
    return QELCdrStream_deserializePrimitive(cdr, value, 2, alignment) != 0;
}

bool write16(QELCdrStream *cdr, uint16_t value, int32_t alignment)
{
    return QELCdrStream_serializePrimitive(cdr, &value, 2, alignment) != 0;
}

enum WalkEnd { WALK_FOUND, WALK_END_MARKER, WALK_BROKEN };

/*
 * Reads ids from the current position until the wanted one (or the end
 * marker); visit sees every other entry's id and length. The stream stands
 * after the last id read.
 */
template <typename Visit>
WalkEnd walk(QELCdrStream *cdr, uint32_t wanted, int32_t *idOffset, Visit visit)
{
    int32_t alignment = 4;
    for (;;) {
        if (!QELCdrStream_align(cdr, alignment)) {
            *idOffset = QELCdrStream_getCurrentPositionOffset(cdr);
            return WALK_BROKEN;
        }
        *idOffset = QELCdrStream_getCurrentPositionOffset(cdr);
        uint16_t id = 0;
        if (!read16(cdr, &id, 1)) {
            return WALK_BROKEN;
        }
        if (id == (uint16_t)(wanted & 0xFFFFu)) {
            return WALK_FOUND;
        }
        if (id == DDS_DYNAMIC_DATA_SPARSE_END_ID) {
            return WALK_END_MARKER;
        }
        uint16_t length = 0;
        if (!read16(cdr, &length, 1) || !QELCdrStream_checkSize(cdr, length)) {
            return WALK_BROKEN;
        }
        cdr->currentPosition += length;
        visit(id, length);
        alignment = 2;
    }
}

} // namespace

DDS_Boolean DDS_DynamicDataStream_find_sparse_entry(DDS_DynamicDataStream *self, uint32_t memberId, uint16_t *length,
                                                    int32_t *position)
{
    int32_t offset = 0;
    WalkEnd end = walk(&self->stream, memberId, &offset, [](uint16_t, uint16_t) {});
    if (position != nullptr) {
        *position = offset;
    }
    if (end != WALK_FOUND) {
        return DDS_BOOLEAN_FALSE;
    }
    if (length != nullptr && !read16(&self->stream, length, 1)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

uint32_t DDS_DynamicDataUtility_count_sparse_membersI(DDS_DynamicDataStream *self)
{
    if (self == nullptr || self->stream.bufferStart == nullptr) {
        return 0;
    }
    char *saved = self->stream.currentPosition;
    uint32_t count = 0;
    int32_t offset = 0;
    /* The end marker's id is never wanted: 0 stops the walk as the marker. */
    WalkEnd end =
        walk(&self->stream, DDS_DYNAMIC_DATA_SPARSE_END_ID, &offset, [&count](uint16_t, uint16_t) { ++count; });
    if (end == WALK_BROKEN) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_s, WALK_FAILURE);
    }
    self->stream.currentPosition = saved;
    return count;
}

DDS_Boolean DDS_DynamicDataStream_skip_sparse_typeI(DDS_DynamicDataStream *self)
{
    int32_t offset = 0;
    if (walk(&self->stream, DDS_DYNAMIC_DATA_SPARSE_END_ID, &offset, [](uint16_t, uint16_t) {}) == WALK_BROKEN) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_DYNAMICDATA1_LOG_INTERNAL_ERROR_s, WALK_FAILURE);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

uint32_t DDS_DynamicDataStream_max_sparse_member_idI(DDS_DynamicDataStream *self)
{
    char *saved = self->stream.currentPosition;
    uint32_t highest = 0;
    int32_t offset = 0;
    walk(&self->stream, DDS_DYNAMIC_DATA_SPARSE_END_ID, &offset, [&highest](uint16_t id, uint16_t) {
        if (id != DDS_DYNAMIC_DATA_SPARSE_FREE_ID && id > highest) {
            highest = id;
        }
    });
    self->stream.currentPosition = saved;
    return highest;
}

DDS_Boolean DDS_DynamicDataStream_write_sparse_header(DDS_DynamicDataStream *self, uint32_t memberId, uint16_t length)
{
    if (!QELCdrStream_align(&self->stream, 4) || !QELCdrStream_checkSize(&self->stream, 4)) {
        return DDS_BOOLEAN_FALSE;
    }
    write16(&self->stream, (uint16_t)(memberId & 0xFFFFu), 1);
    write16(&self->stream, length, 1);
    return DDS_BOOLEAN_TRUE;
}

namespace {

/* Moves the position back by n bytes when they lie inside the stream. */
bool backUp(QELCdrStream *cdr, int32_t n)
{
    if (QELCdrStream_getCurrentPositionOffset(cdr) < n) {
        return false;
    }
    cdr->currentPosition -= n;
    return true;
}

} // namespace

DDS_Boolean DDS_DynamicDataStream_rewrite_sparse_length(DDS_DynamicDataStream *self, uint16_t length)
{
    if (!backUp(&self->stream, 2)) {
        return DDS_BOOLEAN_FALSE;
    }
    write16(&self->stream, length, 1);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicDataStream_rewrite_sparse_header(DDS_DynamicDataStream *self, uint32_t memberId, uint16_t length)
{
    if (!backUp(&self->stream, 4)) {
        return DDS_BOOLEAN_FALSE;
    }
    write16(&self->stream, (uint16_t)(memberId & 0xFFFFu), 1);
    write16(&self->stream, length, 1);
    return DDS_BOOLEAN_TRUE;
}
