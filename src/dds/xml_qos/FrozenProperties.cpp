/* Property lists of finished elements, in counted blocks that share the lists they begin with. */

#include <string.h>

#include "dds/xml_qos/FrozenProperties.h"
#include "osapi/Heap.h"

static_assert(sizeof(DDS_XMLQosPropertyBlock) % alignof(DDS_Property_t) == 0, "elements follow the header");

DDS_Property_t *DDS_XMLQosPropertyBlock_elements(DDS_XMLQosPropertyBlock *self)
{
    return (DDS_Property_t *)(void *)(self + 1);
}

DDS_XMLQosPropertyBlock *DDS_XMLQosPropertyBlock_ofElements(const DDS_Property_t *elements)
{
    return (DDS_XMLQosPropertyBlock *)(void *)elements - 1;
}

/* Whether the list's first elements are exactly the block's. */
static bool DDS_XMLQosPropertyBlock_leads(DDS_XMLQosPropertyBlock *self, const DDS_Property_t *elements,
                                          uint32_t length)
{
    if (self->count > length) {
        return false;
    }
    const DDS_Property_t *held = DDS_XMLQosPropertyBlock_elements(self);
    for (uint32_t i = 0; i < self->count; ++i) {
        if (held[i].propagate != elements[i].propagate || strcmp(held[i].name, elements[i].name) != 0 ||
            strcmp(held[i].value, elements[i].value) != 0) {
            return false;
        }
    }
    return true;
}

DDS_XMLQosPropertyBlock *DDS_XMLQosPropertyBlock_make(const DDS_PropertySeq *list, DDS_XMLQosPropertyBlock *prefix)
{
    uint32_t length = list->length;
    const DDS_Property_t *elements = list->contiguous_buffer;
    if (length == 0 || elements == nullptr || list->discontiguous_buffer != nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < length; ++i) {
        if (elements[i].name == nullptr || elements[i].value == nullptr) {
            return nullptr;
        }
    }
    if (prefix != nullptr && !DDS_XMLQosPropertyBlock_leads(prefix, elements, length)) {
        prefix = nullptr;
    }
    if (prefix != nullptr && prefix->count == length) {
        prefix->references += 1;
        return prefix;
    }
    uint32_t shared = prefix != nullptr ? prefix->count : 0;
    uint64_t size = sizeof(DDS_XMLQosPropertyBlock) + (uint64_t)length * sizeof(DDS_Property_t);
    for (uint32_t i = shared; i < length; ++i) {
        size += strlen(elements[i].name) + strlen(elements[i].value) + 2;
    }
    if (size > UINT32_MAX) {
        return nullptr;
    }
    unsigned char *memory = nullptr;
    if (QELOsapiHeap_allocateBufferNotAligned(&memory, size) == nullptr) {
        return nullptr;
    }
    DDS_XMLQosPropertyBlock *self = (DDS_XMLQosPropertyBlock *)(void *)memory;
    self->references = 1;
    self->count = length;
    self->prefix = prefix;
    DDS_Property_t *held = DDS_XMLQosPropertyBlock_elements(self);
    if (prefix != nullptr) {
        prefix->references += 1;
        memcpy((void *)held, DDS_XMLQosPropertyBlock_elements(prefix), (size_t)shared * sizeof(DDS_Property_t));
    }
    char *characters = (char *)(held + length);
    for (uint32_t i = shared; i < length; ++i) {
        size_t nameSize = strlen(elements[i].name) + 1;
        size_t valueSize = strlen(elements[i].value) + 1;
        memcpy(characters, elements[i].name, nameSize);
        held[i].name = characters;
        characters += nameSize;
        memcpy(characters, elements[i].value, valueSize);
        held[i].value = characters;
        characters += valueSize;
        held[i].propagate = elements[i].propagate;
    }
    return self;
}

void DDS_XMLQosPropertyBlock_release(DDS_XMLQosPropertyBlock *self)
{
    /* A chain of prefixes is let go one block after the other, however long. */
    while (self != nullptr && --self->references == 0) {
        DDS_XMLQosPropertyBlock *prefix = self->prefix;
        QELOsapiHeap_freeBufferNotAligned(self);
        self = prefix;
    }
}
