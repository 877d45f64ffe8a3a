/* Recording the fields that a QoS element's document sets. */

#include "dds/xml_qos/XMLQosInternal.h"
#include "dds/xml_qos/XMLQosLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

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
    if (list->count == list->capacity) {
        /* Doubling keeps the copies few; the room left over is given back when the element is read. */
        int32_t capacity = list->capacity == 0 ? 2 : list->capacity * 2;
        DDS_XMLQosModificationEntry *grown = list->entries;
        if (list->capacity >= (1 << 28) ||
            QELOsapiHeap_reallocateArray(&grown, capacity, struct DDS_XMLQosModificationEntry) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                    (int)sizeof(struct DDS_XMLQosModificationEntry));
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "failed to create an XML modification entry");
            return DDS_BOOLEAN_FALSE;
        }
        list->entries = grown;
        list->capacity = capacity;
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
    QELOsapiHeap_freeArray(self->modificationEntries.entries);
    self->modificationEntries = {};
}

void DDS_XMLQosModificationEntryList_trim(DDS_XMLQos *self)
{
    DDS_XMLQosModificationEntryList *list = &self->modificationEntries;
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
