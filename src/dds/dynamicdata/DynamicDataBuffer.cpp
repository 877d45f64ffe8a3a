#include "dds/dynamicdata/DynamicDataBuffer.h"

#include <string.h>

#include "cdr/Stream.h"
#include "dds/dynamicdata/DynamicData1Log.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

const int32_t UNSET_ENCAPSULATION = 0x7FFFFFFF;
const int32_t STORAGE_ALIGNMENT = 8;

uint32_t roundUp4(uint32_t n)
{
    return (uint32_t)(((uint64_t)n + 3u) & ~(uint64_t)3u);
}

void clearSections(DDS_DynamicDataBuffer *self)
{
    memset(self->sections, 0, sizeof self->sections);
    self->currentSection = 1;
}

DDS_DynamicDataBufferSection *current(DDS_DynamicDataBuffer *self)
{
    return &self->sections[self->currentSection == 2 ? 1 : 0];
}

/* Bytes after the origin. */
uint32_t room(const DDS_DynamicDataBuffer *self)
{
    return self->capacity > (uint32_t)self->originOffset ? self->capacity - (uint32_t)self->originOffset : 0;
}

} // namespace

void DDS_DynamicDataBuffer_initialize(DDS_DynamicDataBuffer *self, const DDS_DynamicDataProperty *property)
{
    memset(self, 0, sizeof *self);
    self->owned = DDS_BOOLEAN_TRUE;
    self->encapsulationId = 1;
    self->currentSection = 1;
    if (property != nullptr) {
        self->typeProperty.data = *property;
    }
    self->typeProperty.max_size_serialized = 0xFFFFFFFFu;
    self->typeProperty.initialSerializedSize = -1;
}

void DDS_DynamicDataBuffer_set_format_default(DDS_DynamicDataBuffer *self, const DDS_TypeCode *type)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(type, &ex);
    while (ex == DDS_TC_ERROR_NONE && kind == DDS_TK_ALIAS) {
        type = DDS_TypeCode_content_type(type, &ex);
        if (ex != DDS_TC_ERROR_NONE) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_TYPECODE_ERROR_ds, (int)ex, "content_type");
            return;
        }
        kind = DDS_TypeCode_kind(type, &ex);
    }
    if (ex != DDS_TC_ERROR_NONE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_TYPECODE_ERROR_ds, (int)ex, "kind");
        return;
    }
    self->sections[0].format =
        kind == DDS_TK_SPARSE ? DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST : DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN;
}

void DDS_DynamicDataBuffer_reset(DDS_DynamicDataBuffer *self)
{
    if (self->encapsulationId == UNSET_ENCAPSULATION) {
        self->encapsulationId = 1;
    }
    clearSections(self);
    self->trailingWord = 0;
}

void DDS_DynamicDataBuffer_reset_encapsulation(DDS_DynamicDataBuffer *self, int32_t encapsulationId)
{
    self->encapsulationId = encapsulationId == UNSET_ENCAPSULATION ? 1 : encapsulationId;
    clearSections(self);
}

void DDS_DynamicDataBuffer_set_origin(DDS_DynamicDataBuffer *self, int32_t offset)
{
    self->originOffset = (int32_t)((uint32_t)offset & 0xFFFFu);
}

void DDS_DynamicDataBuffer_set_length(DDS_DynamicDataBuffer *self, uint32_t length)
{
    current(self)->endOffset = length;
}

DDS_Boolean DDS_DynamicDataBuffer_load(DDS_DynamicDataBuffer *self, const void *bytes, uint32_t length, int32_t origin,
                                       int32_t format, int32_t encapsulationId)
{
    DDS_DynamicDataBuffer_set_origin(self, origin);
    if ((uint64_t)self->originOffset + length > self->capacity || (length > 0 && self->storage == nullptr)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (length > 0) {
        memmove(self->storage + self->originOffset, bytes, length);
    }
    DDS_DynamicDataBuffer_reset_encapsulation(self, encapsulationId);
    self->sections[0].format = format;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicDataBuffer_copy(DDS_DynamicDataBuffer *self, const DDS_DynamicDataBuffer *source)
{
    uint32_t length = source->sections[source->currentSection == 2 ? 1 : 0].endOffset;
    if (length > 0) {
        if (source->storage == nullptr || self->storage == nullptr || length > room(self) || length > room(source)) {
            return DDS_BOOLEAN_FALSE;
        }
        memmove(self->storage + self->originOffset, source->storage + source->originOffset, length);
    }
    self->encapsulationId = source->encapsulationId;
    self->currentSection = source->currentSection;
    memcpy(self->sections, source->sections, sizeof self->sections);
    self->trailingWord = source->trailingWord;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicDataBuffer_set_storage(DDS_DynamicDataBuffer *self, void *storage, uint32_t capacity,
                                              DDS_Boolean owned, DDS_Boolean holdsSample)
{
    self->holdsSample = holdsSample;
    if (storage != nullptr) {
        if (capacity < 1) {
            return DDS_BOOLEAN_FALSE;
        }
        if (self->owned && self->storage != nullptr && self->storage != storage) {
            QELOsapiHeap_freeBufferAligned(self->storage);
        }
        self->storage = static_cast<unsigned char *>(storage);
        self->capacity = capacity;
        self->owned = owned ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    } else {
        if (capacity != 0) {
            return DDS_BOOLEAN_FALSE;
        }
        if (self->owned && self->storage != nullptr) {
            return DDS_BOOLEAN_TRUE;
        }
        self->storage = nullptr;
        self->capacity = 0;
        self->owned = DDS_BOOLEAN_TRUE;
    }
    current(self)->endOffset = holdsSample ? self->capacity : 0;
    return DDS_BOOLEAN_TRUE;
}

void DDS_DynamicDataBuffer_drop_lent_storage(DDS_DynamicDataBuffer *self)
{
    if (self->owned) {
        return;
    }
    self->storage = nullptr;
    self->capacity = 0;
    self->owned = DDS_BOOLEAN_TRUE;
    current(self)->endOffset = 0;
}

DDS_Boolean DDS_DynamicDataBuffer_resize(DDS_DynamicDataBuffer *self, uint32_t capacity)
{
    if (self->storage == nullptr) {
        unsigned char *fresh = nullptr;
        if (QELOsapiHeap_allocateBufferAligned(&fresh, capacity, STORAGE_ALIGNMENT) == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        self->storage = fresh;
        self->capacity = capacity;
        return DDS_BOOLEAN_TRUE;
    }
    if (capacity < current(self)->endOffset) {
        return DDS_BOOLEAN_FALSE;
    }
    unsigned char *grown = self->storage;
    if (QELOsapiHeap_reallocateBufferAligned(&grown, capacity, STORAGE_ALIGNMENT) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (capacity > self->capacity) {
        memset(grown + self->capacity, 0, capacity - self->capacity);
    }
    self->storage = grown;
    self->capacity = capacity;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicDataBuffer_ensure_capacity(DDS_DynamicDataBuffer *self, uint32_t bytes)
{
    const uint64_t need = (uint64_t)bytes + (uint32_t)self->originOffset;
    if (self->capacity >= need) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!self->owned) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_DynamicDataProperty &p = self->typeProperty.data;
    if (p.buffer_max_size > 0 && (uint64_t)p.buffer_max_size < need) {
        return DDS_BOOLEAN_FALSE;
    }
    uint64_t size = self->capacity;
    if (p.buffer_initial_size > 0 && (uint64_t)p.buffer_initial_size > size) {
        size = (uint64_t)p.buffer_initial_size;
    }
    /* Capacities are 32-bit: growth that would pass 2^32 fails rather than wrapping. */
    while (size < need) {
        if (p.buffer_max_size_increment > 0) {
            size += (uint64_t)p.buffer_max_size_increment;
        } else {
            size = size == 0 ? 1 : size * 2;
        }
        if (size > 0xFFFFFFFFull) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_DynamicDataBuffer_resize(self, (uint32_t)size);
}

DDS_Boolean DDS_DynamicDataBuffer_ensure_extra(DDS_DynamicDataBuffer *self, uint32_t extra)
{
    uint64_t need = (uint64_t)current(self)->endOffset + extra;
    if (need > 0xFFFFFFFFull) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_DynamicDataBuffer_ensure_capacity(self, (uint32_t)need);
}

DDS_Boolean DDS_DynamicDataBuffer_prepare_receive(DDS_DynamicDataBuffer *self, int32_t alignmentOffset, uint32_t size)
{
    self->originOffset = (int32_t)((uint32_t)alignmentOffset % 8u);
    const DDS_Boolean wasOwned = self->owned;
    const int32_t keep = self->typeProperty.initialSerializedSize;
    const uint32_t available = room(self);
    const bool trim = self->typeProperty.trim && keep >= 0 && available > (uint32_t)keep && size < available;
    if (!trim && size <= available) {
        return DDS_BOOLEAN_TRUE;
    }
    /* Lent storage is never freed nor reallocated here: fresh owned storage replaces it. */
    if (!wasOwned) {
        self->storage = nullptr;
        self->capacity = 0;
    }
    self->owned = DDS_BOOLEAN_TRUE;
    if (trim) {
        DDS_DynamicDataBuffer_free_storage(self);
        uint32_t wanted = size > (uint32_t)keep ? size : (uint32_t)keep;
        uint64_t capacity = (uint64_t)wanted + (uint32_t)self->originOffset;
        if (capacity > 0xFFFFFFFFull || !DDS_DynamicDataBuffer_resize(self, (uint32_t)capacity)) {
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    }
    /* Taking in a sample that the storage cannot hold would write past it. */
    return DDS_DynamicDataBuffer_ensure_capacity(self, size);
}

DDS_Boolean DDS_DynamicDataBuffer_make_owned(DDS_DynamicDataBuffer *self)
{
    if (self->owned || self->storage == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    unsigned char *lent = self->storage;
    const uint32_t lentCapacity = self->capacity;
    const uint32_t bytes = room(self);
    self->storage = nullptr;
    self->capacity = 0;
    self->owned = DDS_BOOLEAN_TRUE;
    if (!DDS_DynamicDataBuffer_ensure_capacity(self, bytes)) {
        /* Still usable as it was: the lent storage stays. */
        self->storage = lent;
        self->capacity = lentCapacity;
        self->owned = DDS_BOOLEAN_FALSE;
        return DDS_BOOLEAN_FALSE;
    }
    memcpy(self->storage + self->originOffset, lent + self->originOffset, bytes);
    return DDS_BOOLEAN_TRUE;
}

void DDS_DynamicDataBuffer_free_storage(DDS_DynamicDataBuffer *self)
{
    if (self->owned && self->storage != nullptr) {
        QELOsapiHeap_freeBufferAligned(self->storage);
    }
    self->storage = nullptr;
    self->capacity = 0;
    self->owned = DDS_BOOLEAN_TRUE;
}

int32_t DDS_DynamicDataBuffer_begin_parameter_section(DDS_DynamicDataBuffer *self, int32_t memberId)
{
    const int32_t id = (int32_t)((uint32_t)memberId & 0xFFFFu);
    DDS_DynamicDataBufferSection *section = current(self);
    if (section->format == DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST) {
        if (id < section->lowestId) {
            section->lowestId = id;
        }
        if (id > section->highestId) {
            section->highestId = id;
        }
        return self->currentSection - 1;
    }
    if (self->currentSection == 2) {
        return -1;
    }
    DDS_DynamicDataBufferSection *second = &self->sections[1];
    second->format = DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST;
    second->endOffset = roundUp4(self->sections[0].endOffset);
    second->lowestId = id;
    second->highestId = self->sections[0].highestId > id ? self->sections[0].highestId : id;
    self->currentSection = 2;
    return 1;
}

void DDS_DynamicDataBuffer_stream_section(DDS_DynamicDataBuffer *self, int32_t section, QELCdrStream *stream)
{
    const int32_t n = section > 0 ? 1 : 0;
    const uint32_t startOffset = n > 0 ? roundUp4(self->sections[0].endOffset) : 0;
    const uint32_t endOffset = self->sections[n].endOffset;
    uint32_t length = endOffset > startOffset ? endOffset - startOffset : 0;
    /* Never past the storage, whatever the recorded offsets say. */
    const uint32_t available = room(self);
    if (startOffset >= available) {
        length = 0;
    } else if (length > available - startOffset) {
        length = available - startOffset;
    }
    char *base = reinterpret_cast<char *>(self->storage);
    char *start = base != nullptr ? base + self->originOffset + (startOffset < available ? startOffset : 0) : nullptr;
    QELCdrStream_setBuffer(stream, start, (int32_t)(length > 0x7FFFFFFFu ? 0x7FFFFFFFu : length));
    stream->alignmentOrigin = start != nullptr ? start - self->originOffset : nullptr;
    stream->savedAlignmentOrigin = nullptr;
}

int32_t DDS_DynamicDataBuffer_stream_parameter_section(DDS_DynamicDataBuffer *self, QELCdrStream *stream)
{
    for (int32_t n = 0; n < 2; ++n) {
        if (self->sections[n].format == DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST) {
            DDS_DynamicDataBuffer_stream_section(self, n, stream);
            return n;
        }
    }
    return -1;
}

int32_t DDS_DynamicDataBuffer_stream_plain_section(DDS_DynamicDataBuffer *self, QELCdrStream *stream)
{
    if (self->sections[0].format != DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN) {
        return -1;
    }
    DDS_DynamicDataBuffer_stream_section(self, 0, stream);
    return 0;
}
