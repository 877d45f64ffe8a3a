/* The object sets of the walks over bases. */

#include <string.h>

#include "dds/xml_qos/ObjectSet.h"
#include "osapi/Heap.h"

static uint32_t DDS_XMLQosObjectSet_home(uintptr_t key, uint32_t capacity)
{
    uint64_t mixed = (uint64_t)key * 0x9e3779b97f4a7c15ull;
    return (uint32_t)(mixed >> 32) & (capacity - 1);
}

#define DDS_XML_QOS_OBJECT_SET_FIRST_CAPACITY 64u

/*
 * Walks over bases follow one another, each with a set of about the same
 * size: the thread keeps the table of the last one for the next.
 */
struct DDS_XMLQosObjectSetKeeper {
    DDS_XMLQosObjectSetSlot *slots = nullptr;
    uint32_t capacity = 0;
    ~DDS_XMLQosObjectSetKeeper()
    {
        if (slots != nullptr) {
            QELOsapiHeap_freeArray(slots);
        }
    }
};

static thread_local DDS_XMLQosObjectSetKeeper DDS_XMLQosObjectSet_g_kept;

static DDS_Boolean DDS_XMLQosObjectSet_grow(DDS_XMLQosObjectSet *self)
{
    DDS_XMLQosObjectSetKeeper &kept = DDS_XMLQosObjectSet_g_kept;
    if (self->capacity == 0 && kept.slots != nullptr) {
        self->slots = kept.slots;
        self->capacity = kept.capacity;
        kept.slots = nullptr;
        kept.capacity = 0;
        memset(self->slots, 0, sizeof(*self->slots) * self->capacity);
        return DDS_BOOLEAN_TRUE;
    }
    uint32_t capacity = self->capacity > 0 ? self->capacity * 2 : DDS_XML_QOS_OBJECT_SET_FIRST_CAPACITY;
    DDS_XMLQosObjectSetSlot *slots = nullptr;
    if (capacity == 0 || QELOsapiHeap_allocateArray(&slots, capacity, DDS_XMLQosObjectSetSlot) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    memset(slots, 0, sizeof(*slots) * capacity);
    for (uint32_t i = 0; i < self->capacity; ++i) {
        if (self->slots[i].key == 0) {
            continue;
        }
        uint32_t at = DDS_XMLQosObjectSet_home(self->slots[i].key, capacity);
        while (slots[at].key != 0) {
            at = (at + 1) & (capacity - 1);
        }
        slots[at] = self->slots[i];
    }
    if (self->slots != nullptr) {
        QELOsapiHeap_freeArray(self->slots);
    }
    self->slots = slots;
    self->capacity = capacity;
    return DDS_BOOLEAN_TRUE;
}

DDS_XMLQosObjectSetSlot *DDS_XMLQosObjectSet_find(const DDS_XMLQosObjectSet *self, uintptr_t key)
{
    if (self->capacity == 0) {
        return nullptr;
    }
    for (uint32_t at = DDS_XMLQosObjectSet_home(key, self->capacity); self->slots[at].key != 0;
         at = (at + 1) & (self->capacity - 1)) {
        if (self->slots[at].key == key) {
            return &self->slots[at];
        }
    }
    return nullptr;
}

DDS_Boolean DDS_XMLQosObjectSet_add(DDS_XMLQosObjectSet *self, uintptr_t key, uintptr_t value)
{
    if (DDS_XMLQosObjectSet_find(self, key) != nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    /* At most half full, so that probes stay short. */
    if ((self->count + 1) * 2 > self->capacity && !DDS_XMLQosObjectSet_grow(self)) {
        return DDS_BOOLEAN_FALSE;
    }
    uint32_t at = DDS_XMLQosObjectSet_home(key, self->capacity);
    while (self->slots[at].key != 0) {
        at = (at + 1) & (self->capacity - 1);
    }
    self->slots[at].key = key;
    self->slots[at].value = value;
    self->count += 1;
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLQosObjectSet_remove(DDS_XMLQosObjectSet *self, uintptr_t key)
{
    DDS_XMLQosObjectSetSlot *slot = DDS_XMLQosObjectSet_find(self, key);
    if (slot == nullptr) {
        return;
    }
    uint32_t mask = self->capacity - 1;
    uint32_t hole = (uint32_t)(slot - self->slots);
    self->slots[hole].key = 0;
    self->count -= 1;
    /* Later members of the probe run move back into the hole when their home allows it, so no marker is needed. */
    for (uint32_t at = (hole + 1) & mask; self->slots[at].key != 0; at = (at + 1) & mask) {
        uint32_t home = DDS_XMLQosObjectSet_home(self->slots[at].key, self->capacity);
        if (((at - home) & mask) >= ((at - hole) & mask)) {
            self->slots[hole] = self->slots[at];
            self->slots[at].key = 0;
            hole = at;
        }
    }
}

/* Tables up to this size are kept for the next set; a walk over a huge document lets its own go. */
#define DDS_XML_QOS_OBJECT_SET_KEPT_CAPACITY 4096u

void DDS_XMLQosObjectSet_finalize(DDS_XMLQosObjectSet *self)
{
    DDS_XMLQosObjectSetKeeper &kept = DDS_XMLQosObjectSet_g_kept;
    if (self->slots != nullptr && kept.slots == nullptr && self->capacity <= DDS_XML_QOS_OBJECT_SET_KEPT_CAPACITY) {
        kept.slots = self->slots;
        kept.capacity = self->capacity;
    } else if (self->slots != nullptr) {
        QELOsapiHeap_freeArray(self->slots);
    }
    self->slots = nullptr;
    self->capacity = 0;
    self->count = 0;
}
