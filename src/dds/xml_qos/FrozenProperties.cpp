/* Property lists of finished elements, in counted blocks that share the lists they begin with. */

#include <string.h>

#include "dds/xml_qos/FrozenProperties.h"
#include "osapi/Heap.h"

static_assert(sizeof(DDS_XMLQosPropertyBlock) % alignof(DDS_Property_t) == 0, "elements follow the header");

static const DDS_Property_t *DDS_XMLQosPropertyBlock_ownElements(const DDS_XMLQosPropertyBlock *self)
{
    return (const DDS_Property_t *)(const void *)(self + 1);
}

/* Whether the list's first elements are exactly the block's whole list, read along its prefixes. */
static bool DDS_XMLQosPropertyBlock_leads(const DDS_XMLQosPropertyBlock *self, const DDS_Property_t *elements,
                                          uint32_t length)
{
    if (self->count > length) {
        return false;
    }
    for (const DDS_XMLQosPropertyBlock *block = self; block != nullptr; block = block->prefix) {
        const DDS_Property_t *held = DDS_XMLQosPropertyBlock_ownElements(block);
        const DDS_Property_t *against = elements + (block->count - block->own);
        for (uint32_t i = 0; i < block->own; ++i) {
            /* A list that borrows the block's characters points at them. */
            if (held[i].propagate != against[i].propagate ||
                (held[i].name != against[i].name && strcmp(held[i].name, against[i].name) != 0) ||
                (held[i].value != against[i].value && strcmp(held[i].value, against[i].value) != 0)) {
                return false;
            }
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
    uint32_t own = length - shared;
    uint64_t size = sizeof(DDS_XMLQosPropertyBlock) + (uint64_t)own * sizeof(DDS_Property_t);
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
    self->own = own;
    self->reserved = 0;
    self->prefix = prefix;
    if (prefix != nullptr) {
        prefix->references += 1;
    }
    DDS_Property_t *held = (DDS_Property_t *)(void *)(self + 1);
    char *characters = (char *)(held + own);
    for (uint32_t i = 0; i < own; ++i) {
        const DDS_Property_t &from = elements[shared + i];
        size_t nameSize = strlen(from.name) + 1;
        size_t valueSize = strlen(from.value) + 1;
        memcpy(characters, from.name, nameSize);
        held[i].name = characters;
        characters += nameSize;
        memcpy(characters, from.value, valueSize);
        held[i].value = characters;
        characters += valueSize;
        held[i].propagate = from.propagate;
    }
    return self;
}

void DDS_XMLQosPropertyBlock_fill(const DDS_XMLQosPropertyBlock *self, DDS_Property_t *out)
{
    for (const DDS_XMLQosPropertyBlock *block = self; block != nullptr; block = block->prefix) {
        memcpy((void *)(out + (block->count - block->own)), DDS_XMLQosPropertyBlock_ownElements(block),
               (size_t)block->own * sizeof(DDS_Property_t));
    }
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
