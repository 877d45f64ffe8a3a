#ifndef QEL_DDS_XML_QOS_OBJECTSET_H
#define QEL_DDS_XML_QOS_OBJECTSET_H

#include <stdint.h>

#include "dds/infrastructure/Types.h"

/*
 * A set of object keys (object addresses, with a low bit free for a tag)
 * with an optional value per key, for the walks over bases: open addressing
 * over a table that doubles as it fills, so a walk stays linear.
 */
struct DDS_XMLQosObjectSetSlot {
    uintptr_t key; /* 0: empty */
    uintptr_t value;
};

struct DDS_XMLQosObjectSet {
    DDS_XMLQosObjectSetSlot *slots;
    uint32_t capacity; /* a power of two, or 0 before the first add */
    uint32_t count;
};

#define DDS_XML_QOS_OBJECT_SET_INITIALIZER {nullptr, 0, 0}

/* Adds key with value; false when memory ran out. An existing key keeps its value. */
DDS_Boolean DDS_XMLQosObjectSet_add(DDS_XMLQosObjectSet *self, uintptr_t key, uintptr_t value);
/* The slot of key, or NULL when it is not in the set. */
DDS_XMLQosObjectSetSlot *DDS_XMLQosObjectSet_find(const DDS_XMLQosObjectSet *self, uintptr_t key);
void DDS_XMLQosObjectSet_remove(DDS_XMLQosObjectSet *self, uintptr_t key);
void DDS_XMLQosObjectSet_finalize(DDS_XMLQosObjectSet *self);

#endif
