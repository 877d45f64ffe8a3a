/*
 * Property lists that borrow the characters of a frozen block. An element
 * that inherits a finished element's whole value begins with that element's
 * property list, which a chain of heirs makes long; copying every name and
 * value into each heir, only to compare them with the block and free them
 * when the heir freezes, was most of what starting an element cost.
 */

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/xml_qos/FrozenDefaultLists.h"
#include "dds/xml_qos/FrozenProperties.h"
#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosLog.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

static DDS_PropertySeq *DDS_XMLQos_propertyListIn(int32_t kind, void *record)
{
    const DDS_XMLQosPolicyPlace *place = DDS_XMLQos_policyPlace(kind, DDS_PROPERTY_QOS_POLICY_ID);
    return place != nullptr ? (DDS_PropertySeq *)(void *)((unsigned char *)record + place->offset) : nullptr;
}

/*
 * The copy into a record as DDS_XMLQos_initializeRecord left it: only the
 * members the source holds otherwise than an initialized record are copied,
 * and the lists that read the defaults' storage (those of a frozen element,
 * or of the defaults themselves) are given a list of the defaults rather
 * than copied one element at a time. trimmed, when given, is the caller's
 * copy of the source, which may be changed.
 */
static DDS_Boolean DDS_XMLQos_copyOntoInitialized(int32_t kind, void *record, const void *source,
                                                  DDS_XMLQosValue *trimmed)
{
    const DDS_XMLQosKindOps *ops = DDS_XMLQos_kindOps(kind);
    const void *initialized = DDS_XMLQos_initializedRecord(kind);
    const void *unchanged = DDS_XMLQos_unchangedRecord(kind);
    if (initialized == nullptr || unchanged == nullptr || ops->size > sizeof(DDS_XMLQosValue)) {
        return ops->copy(record, source);
    }
    uint32_t lists = DDS_XMLQosDefaultList_readingDefaults(kind, source);
    uint32_t strings = DDS_XMLQos_constantStringsReadingDefaults(kind, source);
    if (lists == 0 && strings == 0) {
        return ops->copyOver(record, source, unchanged);
    }
    DDS_XMLQosValue own;
    if (trimmed == nullptr) {
        memcpy((void *)&own, source, ops->size);
        trimmed = &own;
    }
    uint32_t count = 0;
    const DDS_XMLQosDefaultList *rows = DDS_XMLQos_defaultLists(kind, &count);
    for (uint32_t i = 0; i < count; ++i) {
        if ((lists & (1u << i)) == 0) {
            continue;
        }
        /* The list is left out of the copy as an initialized record holds it, which its copy gives back. */
        const unsigned char *left = (const unsigned char *)initialized + rows[i].offset;
        if (memcmp(left, (const unsigned char *)unchanged + rows[i].offset, rows[i].size) != 0) {
            lists &= ~(1u << i);
            continue;
        }
        memcpy((unsigned char *)trimmed + rows[i].offset, left, rows[i].size);
    }
    /* The library's strings are left out of the copy as NULL, then given. */
    DDS_XMLQos_leaveOutConstantStrings(kind, trimmed, strings);
    return ops->copyOver(record, trimmed, unchanged) && DDS_XMLQosDefaultList_give(kind, record, lists) &&
           DDS_XMLQos_giveConstantStrings(kind, record, strings);
}

DDS_Boolean DDS_XMLQos_copyDefaults(int32_t kind, void *record)
{
    return DDS_XMLQos_copyOntoInitialized(kind, record, DDS_XMLQos_libraryDefaultQos(kind), nullptr);
}

DDS_Boolean DDS_XMLQos_copyInherited(DDS_XMLQos *self, const void *source, DDS_XMLQos *inherited)
{
    const DDS_XMLQosKindOps *ops = DDS_XMLQos_kindOps(self->qosKind);
    DDS_XMLQosPropertyBlock *block = DDS_XMLQos_frozenPropertyBlock(inherited);
    const DDS_XMLQosPolicyPlace *place =
        block != nullptr ? DDS_XMLQos_policyPlace(self->qosKind, DDS_PROPERTY_QOS_POLICY_ID) : nullptr;
    if (place == nullptr || ops->size > sizeof(DDS_XMLQosValue) || self->borrowedProperties != nullptr) {
        return DDS_XMLQos_copyOntoInitialized(self->qosKind, self->qos, source, nullptr);
    }
    const DDS_PropertySeq *from =
        (const DDS_PropertySeq *)(const void *)((const unsigned char *)source + place->offset);
    if (from->magic != DDS_SEQUENCE_MAGIC_NUMBER || from->discontiguous_buffer != nullptr ||
        from->length != block->count || from->length > from->maximum) {
        return DDS_XMLQos_copyOntoInitialized(self->qosKind, self->qos, source, nullptr);
    }
    /* The record without its property list, then the list pointing at the block's characters. */
    DDS_XMLQosValue trimmed;
    memcpy((void *)&trimmed, source, ops->size);
    DDS_PropertySeq *empty = (DDS_PropertySeq *)(void *)((unsigned char *)&trimmed + place->offset);
    empty->contiguous_buffer = nullptr;
    empty->length = 0;
    empty->maximum = 0;
    if (!DDS_XMLQos_copyOntoInitialized(self->qosKind, self->qos, &trimmed, &trimmed)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_PropertySeq *list = DDS_XMLQos_propertyListIn(self->qosKind, self->qos);
    if (list->length != 0 || !DDS_PropertySeq_set_maximum(list, (DDS_Long)from->maximum)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLQosPropertyBlock_fill(block, list->contiguous_buffer);
    list->length = from->length;
    DDS_XMLQosPropertyBlock_hold(block);
    self->borrowedProperties = block;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLQos_ownProperties(DDS_XMLQos *self)
{
    DDS_XMLQosPropertyBlock *block = self->borrowedProperties;
    if (block == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_Property_t *elements = DDS_XMLQos_propertyListIn(self->qosKind, self->qos)->contiguous_buffer;
    for (uint32_t i = 0; i < block->count; ++i) {
        char *name = DDS_String_dup(elements[i].name);
        char *value = name != nullptr ? DDS_String_dup(elements[i].value) : nullptr;
        if (value == nullptr) {
            const char *text = name == nullptr ? elements[i].name : elements[i].value;
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)strlen(text));
            DDS_String_free(name);
            for (uint32_t j = 0; j < i; ++j) {
                DDS_Property_t_finalize(&elements[j]);
            }
            DDS_XMLQosPropertyBlock_fill(block, elements);
            return DDS_BOOLEAN_FALSE;
        }
        elements[i].name = name;
        elements[i].value = value;
    }
    self->borrowedProperties = nullptr;
    DDS_XMLQosPropertyBlock_release(block);
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLQos_leaveBorrowedProperties(DDS_XMLQos *self, DDS_PropertySeq *list)
{
    DDS_XMLQosPropertyBlock *block = self->borrowedProperties;
    if (block == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < block->count; ++i) {
        list->contiguous_buffer[i].name = nullptr;
        list->contiguous_buffer[i].value = nullptr;
    }
    self->borrowedProperties = nullptr;
    DDS_XMLQosPropertyBlock_release(block);
}
