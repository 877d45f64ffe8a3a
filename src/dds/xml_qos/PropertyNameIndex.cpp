/* The name index of a property list being read. */

#include <string.h>

#include "dds/xml_qos/PropertyNameIndex.h"
#include "osapi/Heap.h"

static uint32_t DDS_XMLQosNameIndex_hash(const char *name)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char *at = (const unsigned char *)name; *at != '\0'; ++at) {
        hash = (hash ^ *at) * 16777619u;
    }
    return hash;
}

static const char *DDS_XMLQosNameIndex_nameAt(DDS_PropertySeq *list, int32_t position)
{
    const DDS_Property_t *element = DDS_PropertySeq_get_reference(list, position);
    return element != nullptr ? element->name : nullptr;
}

static void DDS_XMLQosNameIndex_place(DDS_XMLQosNameIndex *self, const char *name, int32_t position)
{
    uint32_t mask = self->capacity - 1;
    uint32_t at = DDS_XMLQosNameIndex_hash(name) & mask;
    while (self->slots[at] != 0) {
        at = (at + 1) & mask;
    }
    self->slots[at] = position + 1;
}

/*
 * Room for count names at most half full: a fresh table, to be filled by the
 * caller. The index is kept from one element to the next: a table up to four
 * times the room needed is used as it is, so that lists of sizes around a
 * power of two do not make and free a table at every element.
 */
static DDS_Boolean DDS_XMLQosNameIndex_reserve(DDS_XMLQosNameIndex *self, int32_t count)
{
    uint32_t capacity = 64;
    while (capacity < (uint32_t)count * 2u + 2u && capacity < (1u << 31)) {
        capacity *= 2;
    }
    if (self->capacity < capacity || self->capacity / 4 > capacity) {
        int32_t *slots = nullptr;
        if (QELOsapiHeap_allocateArray(&slots, capacity, int32_t) == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        if (self->slots != nullptr) {
            QELOsapiHeap_freeArray(self->slots);
        }
        self->slots = slots;
        self->capacity = capacity;
    }
    memset(self->slots, 0, sizeof(int32_t) * self->capacity);
    return DDS_BOOLEAN_TRUE;
}

/* Indexes the names from the front up to the first pair without one, as the list's own lookup reads them. */
static DDS_Boolean DDS_XMLQosNameIndex_rebuild(DDS_XMLQosNameIndex *self, DDS_PropertySeq *list)
{
    int32_t length = (int32_t)DDS_PropertySeq_get_length(list);
    /* With room for the pairs the element goes on to add, so that adding them does not rebuild it. */
    int32_t room = length <= 0x3fffffff ? length + length / 2 + 8 : length;
    if (!DDS_XMLQosNameIndex_reserve(self, room)) {
        return DDS_BOOLEAN_FALSE;
    }
    int32_t position = 0;
    for (; position < length; ++position) {
        const char *name = DDS_XMLQosNameIndex_nameAt(list, position);
        if (name == nullptr) {
            break;
        }
        DDS_XMLQosNameIndex_place(self, name, position);
    }
    self->count = length;
    self->list = list;
    self->buffer = length > 0 ? DDS_PropertySeq_get_reference(list, 0) : nullptr;
    return DDS_BOOLEAN_TRUE;
}

static void DDS_XMLQosNameIndex_free(DDS_XMLQosNameIndex *self)
{
    if (self->slots != nullptr) {
        QELOsapiHeap_freeArray(self->slots);
    }
    QELOsapiHeap_freeStructure(self);
}

/* Elements are read one after another: the thread keeps the last index let go for the next element. */
struct DDS_XMLQosNameIndexKeeper {
    DDS_XMLQosNameIndex *kept = nullptr;
    ~DDS_XMLQosNameIndexKeeper()
    {
        if (kept != nullptr) {
            DDS_XMLQosNameIndex_free(kept);
        }
    }
};

static thread_local DDS_XMLQosNameIndexKeeper DDS_XMLQosNameIndex_g_keeper;

DDS_XMLQosNameIndex *DDS_XMLQosNameIndex_follow(DDS_XMLQosNameIndex **self, DDS_PropertySeq *list)
{
    if (*self == nullptr && DDS_XMLQosNameIndex_g_keeper.kept != nullptr) {
        /* Out of step with any list, so that it is rebuilt below. */
        *self = DDS_XMLQosNameIndex_g_keeper.kept;
        DDS_XMLQosNameIndex_g_keeper.kept = nullptr;
    }
    if (*self == nullptr) {
        if (QELOsapiHeap_allocateStructure(self, DDS_XMLQosNameIndex) == nullptr) {
            return nullptr;
        }
        memset(*self, 0, sizeof(**self));
    }
    DDS_XMLQosNameIndex *index = *self;
    int32_t length = (int32_t)DDS_PropertySeq_get_length(list);
    const DDS_Property_t *buffer = length > 0 ? DDS_PropertySeq_get_reference(list, 0) : nullptr;
    if (index->slots == nullptr || index->list != list || index->count != length || index->buffer != buffer) {
        if (!DDS_XMLQosNameIndex_rebuild(index, list)) {
            DDS_XMLQosNameIndex_delete(index);
            *self = nullptr;
            return nullptr;
        }
    }
    return index;
}

DDS_Long DDS_XMLQosNameIndex_find(const DDS_XMLQosNameIndex *self, DDS_PropertySeq *list, const char *name)
{
    uint32_t mask = self->capacity - 1;
    for (uint32_t at = DDS_XMLQosNameIndex_hash(name) & mask; self->slots[at] != 0; at = (at + 1) & mask) {
        int32_t position = self->slots[at] - 1;
        const char *held = DDS_XMLQosNameIndex_nameAt(list, position);
        if (held != nullptr && strcmp(held, name) == 0) {
            return position;
        }
    }
    return -1;
}

DDS_Boolean DDS_XMLQosNameIndex_addLast(DDS_XMLQosNameIndex *self, DDS_PropertySeq *list)
{
    int32_t length = (int32_t)DDS_PropertySeq_get_length(list);
    if ((uint32_t)length * 2u + 2u > self->capacity) {
        return DDS_XMLQosNameIndex_rebuild(self, list);
    }
    const char *name = DDS_XMLQosNameIndex_nameAt(list, length - 1);
    if (name != nullptr) {
        DDS_XMLQosNameIndex_place(self, name, length - 1);
    }
    self->count = length;
    self->buffer = DDS_PropertySeq_get_reference(list, 0);
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLQosNameIndex_delete(DDS_XMLQosNameIndex *self)
{
    if (self == nullptr) {
        return;
    }
    if (DDS_XMLQosNameIndex_g_keeper.kept == nullptr) {
        self->list = nullptr;
        self->buffer = nullptr;
        self->count = -1;
        DDS_XMLQosNameIndex_g_keeper.kept = self;
        return;
    }
    DDS_XMLQosNameIndex_free(self);
}
