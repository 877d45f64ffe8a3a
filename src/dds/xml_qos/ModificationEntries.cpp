/* Recording the fields that a QoS element's document sets. */

#include <string.h>

#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

namespace {

/*
 * An element records its fields while it is read, then its list is trimmed
 * to what it holds. Growing each list from nothing costs a few reallocations
 * per element: instead the element being read records into a block the
 * thread keeps, and the trim copies the entries out in one allocation of
 * their size. A list recording into the block says so by a negative
 * capacity; only one element holds the block at a time, the others grow
 * their own.
 */
struct DDS_XMLQosEntryBlock {
    DDS_XMLQosModificationEntry *entries = nullptr;
    int32_t capacity = 0;
    const DDS_XMLQos *holder = nullptr;
    ~DDS_XMLQosEntryBlock()
    {
        if (entries != nullptr) {
            QELOsapiHeap_freeArray(entries);
        }
    }
};

/* Loads may run on several threads at once. */
thread_local DDS_XMLQosEntryBlock DDS_XMLQos_g_entryBlock;

const int32_t DDS_XML_QOS_ENTRY_BLOCK_FIRST = 64;

bool DDS_XMLQos_holdsEntryBlock(const DDS_XMLQos *self)
{
    const DDS_XMLQosEntryBlock &block = DDS_XMLQos_g_entryBlock;
    return self->modificationEntries.capacity < 0 && block.holder == self &&
           block.entries == self->modificationEntries.entries;
}

/* Lends the thread's block to an element being read that has recorded nothing yet; false when it cannot. */
bool DDS_XMLQos_borrowEntryBlock(DDS_XMLQos *self)
{
    DDS_XMLQosEntryBlock &block = DDS_XMLQos_g_entryBlock;
    DDS_XMLQosModificationEntryList *list = &self->modificationEntries;
    if (self->reading == nullptr || list->entries != nullptr || block.holder != nullptr) {
        return false;
    }
    if (block.entries == nullptr) {
        if (QELOsapiHeap_allocateArray(&block.entries, DDS_XML_QOS_ENTRY_BLOCK_FIRST,
                                       struct DDS_XMLQosModificationEntry) == nullptr) {
            return false;
        }
        block.capacity = DDS_XML_QOS_ENTRY_BLOCK_FIRST;
    }
    block.holder = self;
    list->entries = block.entries;
    list->capacity = -block.capacity;
    return true;
}

/* Gives the block back, the element keeping its own copy of its entries (none when it has none). */
void DDS_XMLQos_returnEntryBlock(DDS_XMLQos *self)
{
    DDS_XMLQosEntryBlock &block = DDS_XMLQos_g_entryBlock;
    DDS_XMLQosModificationEntryList *list = &self->modificationEntries;
    block.holder = nullptr;
    if (list->count == 0) {
        *list = {};
        return;
    }
    DDS_XMLQosModificationEntry *own = nullptr;
    if (QELOsapiHeap_allocateArray(&own, list->count, struct DDS_XMLQosModificationEntry) == nullptr) {
        /* The element keeps the block itself; the thread makes another when it needs one. */
        list->capacity = block.capacity;
        block.entries = nullptr;
        block.capacity = 0;
        return;
    }
    memcpy(own, list->entries, (size_t)list->count * sizeof(*own));
    list->entries = own;
    list->capacity = list->count;
}

/* A list recording into a block some other thread keeps moves to a block of its own. */
bool DDS_XMLQos_leaveForeignBlock(DDS_XMLQosModificationEntryList *list)
{
    int32_t capacity = -list->capacity;
    DDS_XMLQosModificationEntry *own = nullptr;
    if (QELOsapiHeap_allocateArray(&own, capacity, struct DDS_XMLQosModificationEntry) == nullptr) {
        return false;
    }
    memcpy(own, list->entries, (size_t)list->count * sizeof(*own));
    list->entries = own;
    list->capacity = capacity;
    return true;
}

/* Doubles a full list's room, in the thread's block when the element holds it; false when it cannot. */
bool DDS_XMLQos_growEntries(DDS_XMLQos *self)
{
    DDS_XMLQosModificationEntryList *list = &self->modificationEntries;
    bool held = DDS_XMLQos_holdsEntryBlock(self);
    int32_t current = list->capacity < 0 ? -list->capacity : list->capacity;
    if (current >= (1 << 28) || (list->capacity < 0 && !held && !DDS_XMLQos_leaveForeignBlock(list))) {
        return false;
    }
    /* The room left over is given back when the element is read. */
    int32_t capacity = current == 0 ? 2 : current * 2;
    DDS_XMLQosModificationEntry *grown = list->entries;
    if (QELOsapiHeap_reallocateArray(&grown, capacity, struct DDS_XMLQosModificationEntry) == nullptr) {
        return false;
    }
    list->entries = grown;
    list->capacity = held ? -capacity : capacity;
    if (held) {
        DDS_XMLQos_g_entryBlock.entries = grown;
        DDS_XMLQos_g_entryBlock.capacity = capacity;
    }
    return true;
}

} /* namespace */

DDS_XMLQosModificationEntry *DDS_XMLQosModificationEntry_new(uint32_t position, uint32_t size, uint8_t copyKind)
{
    DDS_XMLQosModificationEntry *entry = nullptr;
    if (QELOsapiHeap_allocateStructure(&entry, struct DDS_XMLQosModificationEntry) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(struct DDS_XMLQosModificationEntry));
        return nullptr;
    }
    entry->position = position;
    entry->size = size;
    entry->copyKind = copyKind;
    return entry;
}

/*
 * Positions stay at full width. A field that would not lie inside the
 * element's QoS value is refused rather than recorded at a wrapped
 * position, where its replay would overwrite an unrelated field.
 */
static DDS_Boolean DDS_XMLQos_appendEntry(DDS_XMLQos *self, uint64_t position, uint32_t size, uint8_t copyKind)
{
    uint64_t valueSize = DDS_XMLQos_kindQosSize(self->qosKind);
    if (copyKind != DDS_XML_QOS_COPY_STRONGLY_TYPED_PROPERTY_SEQ &&
        (copyKind >= DDS_XML_QOS_COPY_KIND_COUNT || position + size > valueSize)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_XMLQOS_LOG_FIELD_OUTSIDE_VALUE_uus, (unsigned)size, (unsigned)position,
                DDS_XMLQos_kindName(self->qosKind));
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "failed to create an XML modification entry");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLQosModificationEntryList *list = &self->modificationEntries;
    if (list->count == (list->capacity < 0 ? -list->capacity : list->capacity) &&
        !(list->count == 0 && DDS_XMLQos_borrowEntryBlock(self)) && !DDS_XMLQos_growEntries(self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(struct DDS_XMLQosModificationEntry));
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "failed to create an XML modification entry");
        return DDS_BOOLEAN_FALSE;
    }
    list->entries[list->count++] = {(uint32_t)position, size, copyKind};
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLQos_createModificationEntry(uint8_t copyKind, DDS_XMLQos *self, uint32_t size,
                                               uint32_t position)
{
    return DDS_XMLQos_appendEntry(self, (uint64_t)self->policyOffset + position, size, copyKind);
}

DDS_Boolean DDS_XMLQos_recordField(DDS_XMLQos *self, const void *field, uint32_t size, uint8_t copyKind)
{
    const unsigned char *start = DDS_XMLQos_qosBytes(self);
    const unsigned char *at = (const unsigned char *)field;
    if (at < start) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "failed to create an XML modification entry");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_XMLQos_appendEntry(self, (uint64_t)(at - start), size, copyKind);
}

void DDS_XMLQosModificationEntryList_finalize(DDS_XMLQos *self)
{
    if (DDS_XMLQos_holdsEntryBlock(self)) {
        DDS_XMLQos_g_entryBlock.holder = nullptr;
    } else if (self->modificationEntries.capacity >= 0) {
        /* A block another thread keeps is that thread's to free. */
        QELOsapiHeap_freeArray(self->modificationEntries.entries);
    }
    self->modificationEntries = {};
}

void DDS_XMLQosModificationEntryList_trim(DDS_XMLQos *self)
{
    DDS_XMLQosModificationEntryList *list = &self->modificationEntries;
    if (DDS_XMLQos_holdsEntryBlock(self)) {
        DDS_XMLQos_returnEntryBlock(self);
        return;
    }
    if (list->capacity < 0) {
        if (list->count == 0) {
            *list = {};
        } else if (DDS_XMLQos_leaveForeignBlock(list)) {
            DDS_XMLQosModificationEntryList_trim(self);
        }
        return;
    }
    if (list->count == list->capacity) {
        return;
    }
    if (list->count == 0) {
        DDS_XMLQosModificationEntryList_finalize(self);
        return;
    }
    /* A failure only keeps the larger block. */
    DDS_XMLQosModificationEntry *trimmed = list->entries;
    if (QELOsapiHeap_reallocateArray(&trimmed, list->count, struct DDS_XMLQosModificationEntry) != nullptr) {
        list->entries = trimmed;
        list->capacity = list->count;
    }
}
