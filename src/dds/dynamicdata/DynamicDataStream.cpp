#include "dds/dynamicdata/DynamicDataStream.h"

#include <string.h>

#include "dds/dynamicdata/DynamicData1Log.h"
#include "dds/dynamicdata/DynamicDataFront.h"
#include "dds/typecode/TypeCodeSizes.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

bool tcFailed(DDS_TCError ex, const char *question)
{
    if (ex == DDS_TC_ERROR_NONE) {
        return false;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_TYPECODE_ERROR_ds, (int)ex, question);
    return true;
}

uint32_t pad4(uint32_t n)
{
    return (uint32_t)(((uint64_t)n + 3u) & ~(uint64_t)3u);
}

DDS_DynamicDataBufferSection *currentSection(DDS_DynamicDataBuffer *buffer)
{
    return &buffer->sections[buffer->currentSection == 2 ? 1 : 0];
}

/* Bytes the storage holds after the sample's origin. */
uint32_t room(const DDS_DynamicDataBuffer *buffer)
{
    return buffer->capacity > (uint32_t)buffer->originOffset ? buffer->capacity - (uint32_t)buffer->originOffset : 0;
}

uint32_t clampToRoom(const DDS_DynamicDataBuffer *buffer, uint32_t length)
{
    uint32_t available = room(buffer);
    return length > available ? available : length;
}

/* A plain first section followed by a parameter section, seen from the top level. */
bool hasSparseSection(const DDS_DynamicDataStream *self)
{
    const DDS_DynamicDataBuffer *buffer = self->buffer;
    return !self->view && buffer != nullptr && buffer->currentSection == 2 &&
           buffer->sections[1].format == DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST;
}

/* Undoes the alignment origin a sparse entry's data set. */
void restoreOrigin(DDS_DynamicDataStream *self)
{
    if (self->stream.savedAlignmentOrigin != nullptr) {
        self->stream.alignmentOrigin = self->stream.savedAlignmentOrigin;
        self->stream.savedAlignmentOrigin = nullptr;
    }
}

/* The entry's data (at the current position) becomes the alignment origin. */
void enterEntry(DDS_DynamicDataStream *self, uint16_t length)
{
    self->memberLength = length;
    self->stream.savedAlignmentOrigin = self->stream.alignmentOrigin;
    self->stream.alignmentOrigin = self->stream.currentPosition;
}

/* The top-level stream over the plain section (or the whole view), positioned at its start. */
void toPlain(DDS_DynamicDataStream *self)
{
    restoreOrigin(self);
    if (!self->view && self->buffer != nullptr) {
        DDS_DynamicDataBuffer *buffer = self->buffer;
        uint32_t end = hasSparseSection(self) ? buffer->sections[0].endOffset : currentSection(buffer)->endOffset;
        self->stream.bufferLength = (int32_t)clampToRoom(buffer, end);
    }
    self->stream.currentPosition = self->stream.bufferStart;
}

/* The top-level stream over the parameter section that follows the plain one, at its start. */
bool toSparse(DDS_DynamicDataStream *self)
{
    restoreOrigin(self);
    DDS_DynamicDataBuffer *buffer = self->buffer;
    uint32_t start = pad4(buffer->sections[0].endOffset);
    uint32_t end = clampToRoom(buffer, buffer->sections[1].endOffset);
    if (start > end) {
        return false;
    }
    self->stream.bufferLength = (int32_t)end;
    self->stream.currentPosition = self->stream.bufferStart + start;
    return true;
}

/* Reads sparse entries from the current position to the next member's: false at the end marker. */
bool readSparseEntry(DDS_DynamicDataStream *self, int32_t alignment)
{
    QELCdrStream *cdr = &self->stream;
    for (;;) {
        uint16_t id = 0;
        uint16_t length = 0;
        if (!QELCdrStream_deserializePrimitive(cdr, &id, 2, alignment)) {
            return false;
        }
        if (id == DDS_DYNAMIC_DATA_SPARSE_END_ID) {
            return false;
        }
        if (!QELCdrStream_deserializePrimitive(cdr, &length, 2, 1)) {
            return false;
        }
        if (id == DDS_DYNAMIC_DATA_SPARSE_FREE_ID) {
            if (!QELCdrStream_checkSize(cdr, length)) {
                return false;
            }
            cdr->currentPosition += length;
            alignment = 2;
            continue;
        }
        enterEntry(self, length);
        return DDS_DynamicDataSearch_find_in_type(&self->search, nullptr, id) != 0;
    }
}

/* The element or member type at a member index of the current value; none on failure. */
DDS_TypeCode *memberTypeAt(DDS_DynamicDataStream *self, DDS_Long index)
{
    DDS_TCKind kind = DDS_DynamicDataSearch_get_kind(&self->search);
    if (kind != DDS_TK_SEQUENCE && kind != DDS_TK_ARRAY) {
        if (!DDS_DynamicDataSearch_reset_index(&self->search, index)) {
            return nullptr;
        }
    }
    return DDS_DynamicDataSearch_get_member_type(&self->search);
}

bool atEnd(const DDS_DynamicDataStream *self)
{
    return QELCdrStream_getRemainder(&self->stream) <= 0;
}

bool readUnionDiscriminator(DDS_DynamicDataStream *self, DDS_Long *value)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    const DDS_TypeCode *discriminatorType = DDS_TypeCode_discriminator_type(self->search.type, &ex);
    if (tcFailed(ex, "discriminator_type")) {
        return false;
    }
    return DDS_DynamicDataUtility_deserialize_discriminator(self, discriminatorType, value) != 0;
}

/* Elements of a top-level sequence are stored without their length: counted up to the section's end. */
uint32_t countStoredElements(DDS_DynamicDataStream *self)
{
    DDS_TypeCode *element = DDS_DynamicDataSearch_get_member_type(&self->search);
    if (element == nullptr) {
        return 0;
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_UnsignedLong bound = DDS_TypeCode_length(self->search.type, &ex);
    if (tcFailed(ex, "length")) {
        return 0;
    }
    uint32_t count = 0;
    while (!atEnd(self) && (bound == 0 || count < bound) && DDS_DynamicDataUtility_skip_compact_type(self, element)) {
        ++count;
    }
    return count;
}

} // namespace

void DDS_DynamicDataStream_initialize(DDS_DynamicDataStream *self, DDS_DynamicDataBuffer *buffer, DDS_TypeCode *type,
                                      DDS_DynamicDataCache *cache)
{
    memset(self, 0, sizeof *self);
    QELCdrStream_init(&self->stream);
    self->buffer = buffer;
    DDS_DynamicDataSearch_initialize(&self->search, type);
    self->storedMemberCount = -1;
    if (cache != nullptr) {
        self->storedMemberCount = cache->memberCount > 0 ? cache->memberCount : -1;
        self->countedSectionLength = cache->walkerWord;
        self->cachedPositionCount = (DDS_Long)cache->positionCount;
        self->positions = cache->positions;
        self->positionCapacity = cache->positions != nullptr ? cache->capacity : 0;
        if (self->cachedPositionCount > (DDS_Long)self->positionCapacity) {
            self->cachedPositionCount = (DDS_Long)self->positionCapacity;
        }
    }
    if (buffer == nullptr) {
        return;
    }
    switch (buffer->encapsulationId) {
    case 0:
    case 6:
        QELCdrStream_setEndianness(&self->stream, 0);
        break;
    case 1:
    case 7:
        QELCdrStream_setEndianness(&self->stream, 1);
        break;
    default:
        break;
    }
    DDS_DynamicDataStream_refresh(self);
    self->stream.currentPosition = self->stream.bufferStart;
    if (self->storedMemberCount >= 0 && self->countedSectionLength != currentSection(buffer)->endOffset) {
        self->storedMemberCount = -1; /* counted over another content */
    }
}

void DDS_DynamicDataStream_store_cache(const DDS_DynamicDataStream *self, DDS_DynamicDataCache *cache)
{
    if (cache == nullptr) {
        return;
    }
    cache->memberCount = self->storedMemberCount;
    cache->walkerWord = self->countedSectionLength;
    cache->positionCount = self->positions != nullptr ? (uint32_t)self->cachedPositionCount : 0;
}

void DDS_DynamicDataStream_refresh(DDS_DynamicDataStream *self)
{
    DDS_DynamicDataBuffer *buffer = self->buffer;
    if (buffer == nullptr || self->view) {
        return;
    }
    QELCdrStream *cdr = &self->stream;
    ptrdiff_t position = cdr->bufferStart != nullptr ? cdr->currentPosition - cdr->bufferStart : 0;
    ptrdiff_t origin = cdr->bufferStart != nullptr && cdr->savedAlignmentOrigin != nullptr
                           ? cdr->alignmentOrigin - cdr->bufferStart
                           : 0;
    bool entryOrigin = cdr->savedAlignmentOrigin != nullptr;
    char *storage = reinterpret_cast<char *>(buffer->storage);
    cdr->bufferStart = storage != nullptr ? storage + buffer->originOffset : nullptr;
    cdr->bufferLength = (int32_t)clampToRoom(buffer, currentSection(buffer)->endOffset);
    cdr->currentPosition = cdr->bufferStart != nullptr ? cdr->bufferStart + position : nullptr;
    if (entryOrigin && cdr->bufferStart != nullptr) {
        cdr->savedAlignmentOrigin = storage;
        cdr->alignmentOrigin = cdr->bufferStart + origin;
    } else {
        cdr->alignmentOrigin = storage;
        cdr->savedAlignmentOrigin = nullptr;
    }
}

DDS_Boolean DDS_DynamicDataStream_first_member(DDS_DynamicDataStream *self)
{
    QELCdrStream *cdr = &self->stream;
    DDS_TCKind kind = DDS_DynamicDataSearch_get_kind(&self->search);
    self->memberIndex = 0;
    self->memberLength = 0;
    if (cdr->bufferStart == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    switch (kind) {
    case DDS_TK_UNION: {
        toPlain(self);
        DDS_Long discriminator = 0;
        if (!readUnionDiscriminator(self, &discriminator)) {
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_DynamicDataSearch_find_in_type(&self->search, nullptr, discriminator);
    }
    case DDS_TK_SPARSE:
        toPlain(self);
        return readSparseEntry(self, 4) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    case DDS_TK_NULL:
        return DDS_BOOLEAN_FALSE;
    default:
        break;
    }
    const bool sectionEmpty = self->buffer == nullptr || currentSection(self->buffer)->endOffset == 0;
    if (sectionEmpty || !hasSparseSection(self) || self->view) {
        toPlain(self);
        if (self->view && kind == DDS_TK_SEQUENCE && self->storedMemberCount < 0) {
            /* A nested sequence keeps its length in front of its elements: the view starts after it. */
            uint32_t length = 0;
            if (!QELCdrStream_deserializePrimitive(cdr, &length, 4, 4)) {
                return DDS_BOOLEAN_FALSE;
            }
            self->storedMemberCount = (DDS_Long)(length > 0x7FFFFFFFu ? 0x7FFFFFFFu : length);
            cdr->bufferLength = QELCdrStream_getRemainder(cdr);
            cdr->bufferStart = cdr->currentPosition;
        } else if (self->view && kind == DDS_TK_ARRAY) {
            DDS_TCError ex = DDS_TC_ERROR_NONE;
            DDS_UnsignedLong count = DDS_TypeCode_element_count(self->search.type, &ex);
            if (tcFailed(ex, "element_count")) {
                return DDS_BOOLEAN_FALSE;
            }
            self->storedMemberCount = (DDS_Long)count;
        }
        if (!DDS_DynamicDataSearch_first_member(&self->search)) {
            return DDS_BOOLEAN_FALSE;
        }
        if (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY) {
            return DDS_DynamicDataStream_get_stored_member_count(self) > 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }
        return atEnd(self) ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
    }
    return DDS_DynamicDataStream_goto_member(self, nullptr, 1);
}

DDS_Boolean DDS_DynamicDataStream_next_member(DDS_DynamicDataStream *self)
{
    DDS_TCKind kind = DDS_DynamicDataSearch_get_kind(&self->search);
    if (self->memberIndex == 0xFFFFu) {
        return DDS_BOOLEAN_FALSE; /* the 16-bit index would wrap around and walk forever */
    }
    ++self->memberIndex;
    switch (kind) {
    case DDS_TK_SPARSE: {
        /* Passes what remains of the current entry from its data start. */
        char *dataStart = self->stream.savedAlignmentOrigin != nullptr ? self->stream.alignmentOrigin : nullptr;
        uint16_t length = self->memberLength;
        restoreOrigin(self);
        if (dataStart != nullptr) {
            self->stream.currentPosition = dataStart;
            if (!QELCdrStream_checkSize(&self->stream, length)) {
                return DDS_BOOLEAN_FALSE;
            }
            self->stream.currentPosition += length;
        }
        return readSparseEntry(self, 2) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    case DDS_TK_UNION:
        return DDS_BOOLEAN_FALSE;
    case DDS_TK_NULL:
        return DDS_BOOLEAN_FALSE;
    default:
        break;
    }
    self->memberLength = 0;
    if (!hasSparseSection(self)) {
        if (!DDS_DynamicDataSearch_next_member(&self->search)) {
            return DDS_BOOLEAN_FALSE;
        }
        if (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY) {
            return (DDS_Long)self->memberIndex < DDS_DynamicDataStream_get_stored_member_count(self)
                       ? DDS_BOOLEAN_TRUE
                       : DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    }
    uint16_t index = self->memberIndex;
    DDS_Boolean found = DDS_DynamicDataStream_goto_member(self, nullptr, (DDS_Long)index + 1);
    self->memberIndex = index;
    return found;
}

DDS_Boolean DDS_DynamicDataStream_skip_to_next_member(DDS_DynamicDataStream *self)
{
    DDS_TCKind kind = DDS_DynamicDataSearch_get_kind(&self->search);
    if (kind == DDS_TK_SPARSE) {
        return DDS_DynamicDataStream_next_member(self);
    }
    if (kind == DDS_TK_UNION) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCode *memberType = DDS_DynamicDataSearch_get_member_type(&self->search);
    if (memberType == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self->stream.savedAlignmentOrigin != nullptr) {
        /* A member kept in the parameter section: its entry's length passes it. */
        char *dataStart = self->stream.alignmentOrigin;
        uint16_t length = self->memberLength;
        restoreOrigin(self);
        self->stream.currentPosition = dataStart;
        if (!QELCdrStream_checkSize(&self->stream, length)) {
            return DDS_BOOLEAN_FALSE;
        }
        self->stream.currentPosition += length;
    } else if (!DDS_DynamicDataUtility_skip_compact_type(self, memberType)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_DynamicDataStream_next_member(self);
}

namespace {

/* Plain-section navigation by member index through the position cache. */
DDS_Boolean gotoPlainMember(DDS_DynamicDataStream *self, DDS_Long index)
{
    QELCdrStream *cdr = &self->stream;
    toPlain(self);
    DDS_Long stored = DDS_DynamicDataStream_get_stored_member_count(self);
    if (index >= stored) {
        return DDS_BOOLEAN_FALSE;
    }
    const bool cached = !self->view && self->positions != nullptr && self->positionCapacity > 0;
    DDS_Long at = 0;
    if (cached) {
        if (self->cachedPositionCount <= 0) {
            self->positions[0] = 0;
            self->cachedPositionCount = 1;
        } else if (index < self->cachedPositionCount) {
            at = index;
        } else {
            at = self->cachedPositionCount - 1;
        }
        DDS_Long offset = self->positions[at];
        if (offset < 0 || offset > cdr->bufferLength) {
            self->cachedPositionCount = 0;
            return DDS_BOOLEAN_FALSE;
        }
        cdr->currentPosition = cdr->bufferStart + offset;
    }
    while (at < index) {
        DDS_TypeCode *memberType = memberTypeAt(self, at);
        if (memberType == nullptr || !DDS_DynamicDataUtility_skip_compact_type(self, memberType)) {
            return DDS_BOOLEAN_FALSE;
        }
        ++at;
        if (cached && at == self->cachedPositionCount && (uint32_t)at < self->positionCapacity) {
            self->positions[at] = QELCdrStream_getCurrentPositionOffset(cdr);
            ++self->cachedPositionCount;
        }
    }
    if (memberTypeAt(self, index) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    self->memberIndex = (uint16_t)index;
    self->memberLength = 0;
    return atEnd(self) ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}

/* A sparse type's member by name: the first of its representations that has an entry. */
DDS_Boolean gotoSparseByName(DDS_DynamicDataStream *self, const char *name)
{
    if (name == nullptr || !DDS_DynamicDataSearch_find_in_type(&self->search, name, 0)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DynamicDataSearch_first_representation(&self->search);
    do {
        DDS_Long id = DDS_DynamicDataSearch_get_member_id(&self->search);
        toPlain(self);
        uint16_t length = 0;
        int32_t position = 0;
        if (id != 0 && DDS_DynamicDataStream_find_sparse_entry(self, (uint32_t)id, &length, &position)) {
            enterEntry(self, length);
            return DDS_BOOLEAN_TRUE;
        }
    } while (DDS_DynamicDataSearch_next_representation(&self->search));
    return DDS_BOOLEAN_FALSE;
}

} // namespace

DDS_Boolean DDS_DynamicDataStream_goto_member(DDS_DynamicDataStream *self, const char *name, DDS_Long id)
{
    if (self->stream.bufferStart == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TCKind kind = DDS_DynamicDataSearch_get_kind(&self->search);
    self->memberLength = 0;
    switch (kind) {
    case DDS_TK_SPARSE: {
        if (id == 0) {
            return gotoSparseByName(self, name);
        }
        toPlain(self);
        uint16_t length = 0;
        int32_t position = 0;
        if (!DDS_DynamicDataStream_find_sparse_entry(self, (uint32_t)id, &length, &position)) {
            return DDS_BOOLEAN_FALSE;
        }
        enterEntry(self, length);
        return DDS_DynamicDataSearch_find_in_type(&self->search, name, id);
    }
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY: {
        if (!DDS_DynamicDataSearch_find_in_type(&self->search, name, id)) {
            return DDS_BOOLEAN_FALSE;
        }
        DDS_Long memberId = kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY ? id : self->search.memberId;
        DDS_Long index = memberId - 1;
        if (index < 0 || index > 0xFFFF) {
            return DDS_BOOLEAN_FALSE;
        }
        if (hasSparseSection(self) && toSparse(self)) {
            uint16_t length = 0;
            int32_t position = 0;
            if (DDS_DynamicDataStream_find_sparse_entry(self, (uint32_t)memberId, &length, &position)) {
                enterEntry(self, length);
                self->memberIndex = (uint16_t)index;
                return DDS_BOOLEAN_TRUE;
            }
        }
        return gotoPlainMember(self, index);
    }
    case DDS_TK_UNION: {
        toPlain(self);
        DDS_Long discriminator = 0;
        if (!readUnionDiscriminator(self, &discriminator)) {
            return DDS_BOOLEAN_FALSE;
        }
        if (!DDS_DynamicDataSearch_find_in_type(&self->search, name, id)) {
            return DDS_BOOLEAN_FALSE;
        }
        self->search.memberId = 0; /* legality is asked of the stored discriminator, not of the id looked for */
        if (!DDS_DynamicDataSearch_is_legal_member_id(&self->search, discriminator)) {
            return DDS_BOOLEAN_FALSE;
        }
        self->search.memberId = discriminator;
        self->memberIndex = 0;
        return DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_NULL:
        return DDS_BOOLEAN_FALSE;
    default:
        return DDS_BOOLEAN_TRUE;
    }
}

DDS_Boolean DDS_DynamicDataStream_enter_member(DDS_DynamicDataStream *self, DDS_DynamicDataStreamState *state)
{
    QELCdrStream *cdr = &self->stream;
    state->bufferLength = cdr->bufferLength;
    state->bufferStart = cdr->bufferStart;
    state->alignmentOrigin = cdr->alignmentOrigin;
    state->savedAlignmentOrigin = cdr->savedAlignmentOrigin;
    state->view = self->view;
    state->memberLength = self->memberLength;
    state->memberIndex = self->memberIndex;
    state->storedMemberCount = self->storedMemberCount;
    state->countedSectionLength = self->countedSectionLength;
    if (!DDS_DynamicDataSearch_enter_member(&self->search, &state->search)) {
        DDS_DynamicDataSearch_restore(&self->search, &state->search);
        return DDS_BOOLEAN_FALSE;
    }
    cdr->bufferLength = QELCdrStream_getRemainder(cdr);
    cdr->bufferStart = cdr->currentPosition;
    cdr->savedAlignmentOrigin = nullptr;
    self->view = DDS_BOOLEAN_TRUE;
    self->memberLength = 0;
    self->memberIndex = 0;
    self->storedMemberCount = -1;
    return DDS_BOOLEAN_TRUE;
}

void DDS_DynamicDataStream_leave_member(DDS_DynamicDataStream *self, const DDS_DynamicDataStreamState *state)
{
    QELCdrStream *cdr = &self->stream;
    cdr->bufferLength = state->bufferLength;
    cdr->bufferStart = state->bufferStart;
    cdr->alignmentOrigin = state->alignmentOrigin;
    cdr->savedAlignmentOrigin = state->savedAlignmentOrigin;
    self->view = state->view;
    self->memberLength = state->memberLength;
    self->memberIndex = state->memberIndex;
    self->storedMemberCount = state->storedMemberCount;
    self->countedSectionLength = state->countedSectionLength;
    DDS_DynamicDataSearch_restore(&self->search, &state->search);
}

DDS_Boolean DDS_DynamicDataStream_align_to_member(DDS_DynamicDataStream *self)
{
    DDS_TypeCode *memberType = DDS_DynamicDataSearch_get_member_type(&self->search);
    if (memberType == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Long alignment = DDS_TypeCode_get_alignment(memberType);
    return alignment > 1 ? (DDS_Boolean)QELCdrStream_align(&self->stream, alignment) : DDS_BOOLEAN_TRUE;
}

uint32_t DDS_DynamicDataStream_get_member_length(DDS_DynamicDataStream *self)
{
    if (self->memberLength != 0 || self->stream.savedAlignmentOrigin != nullptr) {
        return self->memberLength;
    }
    DDS_TypeCode *memberType = DDS_DynamicDataSearch_get_member_type(&self->search);
    if (memberType == nullptr) {
        return 0;
    }
    char *saved = self->stream.currentPosition;
    uint32_t size = 0;
    if (DDS_DynamicDataStream_align_to_member(self)) {
        size = DDS_DynamicDataUtility_get_compact_value_size(self, memberType);
    }
    self->stream.currentPosition = saved;
    if (size <= 0xFFFFu) {
        self->memberLength = (uint16_t)size;
    }
    return size;
}

DDS_Long DDS_DynamicDataStream_get_stored_member_count(DDS_DynamicDataStream *self)
{
    if (self->storedMemberCount >= 0) {
        return self->storedMemberCount;
    }
    QELCdrStream *cdr = &self->stream;
    if (cdr->bufferStart == nullptr) {
        return 0;
    }
    char *savedPosition = cdr->currentPosition;
    char *savedOrigin = cdr->alignmentOrigin;
    char *savedEntryOrigin = cdr->savedAlignmentOrigin;
    int32_t savedLength = cdr->bufferLength;
    DDS_TCKind kind = DDS_DynamicDataSearch_get_kind(&self->search);
    DDS_DynamicDataSearchState search;
    search.kind = self->search.kind;
    search.type = self->search.type;
    search.memberId = self->search.memberId;
    search.memberIndex = self->search.memberIndex;
    search.reprIndex = self->search.reprIndex;
    search.currentType = self->search.currentType;
    search.baseMemberCount = self->search.baseMemberCount;
    DDS_Long reprCount = self->search.reprCount;
    uint32_t count = 0;
    toPlain(self);
    if (kind == DDS_TK_SPARSE) {
        count = DDS_DynamicDataUtility_count_sparse_membersI(self);
    } else if (kind == DDS_TK_SEQUENCE && !self->view) {
        count = countStoredElements(self);
    } else {
        count = DDS_DynamicDataUtility_count_compact_members(self, self->search.type);
        if (!self->view && self->buffer != nullptr) {
            self->buffer->sections[0].highestId = (int32_t)count;
        }
        if (hasSparseSection(self) && toSparse(self)) {
            uint32_t highest = DDS_DynamicDataStream_max_sparse_member_idI(self);
            if (highest > count) {
                count = highest;
            }
        }
    }
    cdr->currentPosition = savedPosition;
    cdr->alignmentOrigin = savedOrigin;
    cdr->savedAlignmentOrigin = savedEntryOrigin;
    cdr->bufferLength = savedLength;
    DDS_DynamicDataSearch_restore(&self->search, &search);
    self->search.reprCount = reprCount;
    self->storedMemberCount = (DDS_Long)(count > 0x7FFFFFFFu ? 0x7FFFFFFFu : count);
    if (!self->view && self->buffer != nullptr) {
        self->countedSectionLength = currentSection(self->buffer)->endOffset;
    }
    return self->storedMemberCount;
}

DDS_Boolean DDS_DynamicDataStream_is_plain_layout(DDS_DynamicDataStream *self)
{
    DDS_DynamicDataBuffer *buffer = self->buffer;
    if (buffer == nullptr || buffer->storage == nullptr || currentSection(buffer)->endOffset == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    if (DDS_DynamicDataSearch_get_kind(&self->search) == DDS_TK_SPARSE) {
        char *savedPosition = self->stream.currentPosition;
        char *savedOrigin = self->stream.alignmentOrigin;
        char *savedEntryOrigin = self->stream.savedAlignmentOrigin;
        int32_t savedLength = self->stream.bufferLength;
        DDS_DynamicDataStream_refresh(self);
        toPlain(self);
        int32_t position = 0;
        bool hasFree =
            DDS_DynamicDataStream_find_sparse_entry(self, DDS_DYNAMIC_DATA_SPARSE_FREE_ID, nullptr, &position) != 0;
        self->stream.currentPosition = savedPosition;
        self->stream.alignmentOrigin = savedOrigin;
        self->stream.savedAlignmentOrigin = savedEntryOrigin;
        self->stream.bufferLength = savedLength;
        return hasFree ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
    }
    return buffer->sections[0].format == DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN && buffer->currentSection != 2
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DynamicDataUtility_serialize_discriminator(DDS_DynamicDataStream *self,
                                                           const DDS_TypeCode *discriminatorType, DDS_Long value)
{
    QELCdrStream *cdr = &self->stream;
    if (cdr->bufferStart == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(discriminatorType, &ex);
    if (tcFailed(ex, "kind")) {
        return DDS_BOOLEAN_FALSE;
    }
    while (kind == DDS_TK_ALIAS) {
        discriminatorType = DDS_TypeCode_content_type(discriminatorType, &ex);
        if (tcFailed(ex, "content_type")) {
            return DDS_BOOLEAN_FALSE;
        }
        kind = DDS_TypeCode_kind(discriminatorType, &ex);
        if (tcFailed(ex, "kind")) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    switch (kind) {
    case DDS_TK_SHORT:
    case DDS_TK_USHORT: {
        uint16_t v = (uint16_t)value;
        return QELCdrStream_serializePrimitive(cdr, &v, 2, 2) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_FLOAT:
    case DDS_TK_ENUM:
    case DDS_TK_WCHAR: {
        int32_t v = value;
        return QELCdrStream_serializePrimitive(cdr, &v, 4, 4) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET: {
        uint8_t v = (uint8_t)value;
        return QELCdrStream_serializePrimitive(cdr, &v, 1, 1) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    default:
        return DDS_BOOLEAN_FALSE;
    }
}
