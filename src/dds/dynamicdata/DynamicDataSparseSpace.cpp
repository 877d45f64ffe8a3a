#include <string.h>

#include "dds/dynamicdata/DynamicData1Log.h"
#include "dds/dynamicdata/DynamicDataSparse.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

const uint32_t MAX_ENTRY_LENGTH = 0xFFFFu;

uint32_t pad4(uint32_t n)
{
    return (uint32_t)(((uint64_t)n + 3u) & ~(uint64_t)3u);
}

/* Offset of the stream's buffer start from the sample start. */
uint32_t sectionStart(const DDS_DynamicDataBuffer *buffer, int32_t section)
{
    return section > 0 ? pad4(buffer->sections[0].endOffset) : 0;
}

/* Points the stream at the section again (its storage may have moved) and positions it. */
void streamAt(DDS_DynamicDataStream *self, int32_t section, int32_t offset)
{
    DDS_DynamicDataBuffer_stream_section(self->buffer, section, &self->stream);
    self->stream.currentPosition = self->stream.bufferStart + offset;
}

} // namespace

DDS_Boolean DDS_DynamicDataStream_assert_sparse_member_space(DDS_DynamicDataStream *self, uint32_t memberId,
                                                             uint32_t size)
{
    DDS_DynamicDataBuffer *buffer = self->buffer;
    const uint32_t needed = pad4(size);
    if (needed > MAX_ENTRY_LENGTH) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_FAILURE_s, "sparse member exceeds 65535 bytes");
        return DDS_BOOLEAN_FALSE;
    }
    const int32_t section = DDS_DynamicDataBuffer_begin_parameter_section(buffer, (int32_t)memberId);
    if (section < 0) {
        return DDS_BOOLEAN_FALSE;
    }
    streamAt(self, section, 0);
    uint16_t existing = 0;
    int32_t position = 0;
    if (DDS_DynamicDataStream_find_sparse_entry(self, memberId, &existing, &position)) {
        if (existing == needed) {
            return DDS_BOOLEAN_TRUE;
        }
        if (existing > needed) {
            /* A remainder below 4 bytes cannot hold a header: it stays inside the entry. */
            uint32_t remainder = existing - needed;
            uint16_t kept = remainder >= 4 ? (uint16_t)needed : existing;
            if (!DDS_DynamicDataStream_rewrite_sparse_length(self, kept)) {
                return DDS_BOOLEAN_FALSE;
            }
            if (!DDS_DynamicDataStream_split_sparse_remainder(self, needed, remainder)) {
                return DDS_BOOLEAN_FALSE;
            }
            return DDS_BOOLEAN_TRUE;
        }
        if (!DDS_DynamicDataStream_mark_sparse_entry_free(self)) {
            return DDS_BOOLEAN_FALSE;
        }
        streamAt(self, section, 0);
    } else {
        streamAt(self, section, 0);
    }
    if (DDS_DynamicDataStream_find_sparse_free_space(self, (uint16_t)needed)) {
        self->stream.currentPosition += 4;
        return DDS_DynamicDataStream_rewrite_sparse_header(self, memberId, (uint16_t)needed);
    }
    /* Appended where the walk ended: at the end marker when there is one, else at the section's end. */
    streamAt(self, section, 0);
    DDS_DynamicDataStream_find_sparse_entry(self, DDS_DYNAMIC_DATA_SPARSE_END_ID, nullptr, &position);
    const uint32_t start = sectionStart(buffer, section);
    const uint32_t entryOffset = pad4(start + (uint32_t)position) - start;
    const uint64_t newEnd = (uint64_t)start + entryOffset + 4u + needed;
    if (newEnd > 0xFFFFFFFFull || !DDS_DynamicDataBuffer_ensure_capacity(buffer, (uint32_t)newEnd)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DynamicDataBuffer_set_length(buffer, (uint32_t)newEnd);
    streamAt(self, section, (int32_t)entryOffset);
    return DDS_DynamicDataStream_write_sparse_header(self, memberId, (uint16_t)needed);
}

DDS_Boolean DDS_DynamicDataStream_grow_current_entry(DDS_DynamicDataStream *self, uint32_t needed,
                                                     DDS_Boolean sparseEntry)
{
    needed = pad4(needed);
    if (self->memberLength >= needed) {
        return DDS_BOOLEAN_TRUE;
    }
    if (needed > MAX_ENTRY_LENGTH) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_FAILURE_s, "sparse member exceeds 65535 bytes");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DynamicDataBuffer *buffer = self->buffer;
    const uint32_t difference = needed - self->memberLength;
    unsigned char *sample = buffer->storage + buffer->originOffset;
    const char *oldStorage = reinterpret_cast<const char *>(buffer->storage);
    const ptrdiff_t startOffset = self->stream.bufferStart - oldStorage;
    const ptrdiff_t originOffset = self->stream.alignmentOrigin - oldStorage;
    const uint32_t dataOffset = (uint32_t)(reinterpret_cast<unsigned char *>(self->stream.currentPosition) - sample);
    const uint32_t sectionEnd = buffer->sections[buffer->currentSection == 2 ? 1 : 0].endOffset;
    const uint32_t entryEnd = dataOffset + self->memberLength;
    if (entryEnd > sectionEnd || !DDS_DynamicDataBuffer_ensure_extra(buffer, difference)) {
        return DDS_BOOLEAN_FALSE;
    }
    sample = buffer->storage + buffer->originOffset;
    memmove(sample + entryEnd + difference, sample + entryEnd, sectionEnd - entryEnd);
    memset(sample + entryEnd, 0, difference);
    DDS_DynamicDataBuffer_set_length(buffer, sectionEnd + difference);
    /* The storage may have moved: the stream follows it. */
    char *storage = reinterpret_cast<char *>(buffer->storage);
    self->stream.bufferStart = storage + startOffset;
    self->stream.alignmentOrigin = storage + originOffset;
    self->stream.currentPosition = reinterpret_cast<char *>(sample + dataOffset);
    self->stream.bufferLength += (int32_t)difference;
    if (sparseEntry && !DDS_DynamicDataStream_rewrite_sparse_length(self, (uint16_t)needed)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->memberLength = (uint16_t)needed;
    return DDS_BOOLEAN_TRUE;
}
