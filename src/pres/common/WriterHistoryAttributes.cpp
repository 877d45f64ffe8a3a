#include <string.h>
#include <strings.h>

#include "osapi/Heap.h"
#include "pres/common/PRESLog.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/common/PropertyQosPolicyI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_COMMON);

namespace {

/* The attribute name of a property entry, or null when the entry is not for the plug-in. */
const char *attributeName(const char *entryName, const char *prefix, size_t prefixLength, size_t parentLength)
{
    const size_t entryLength = strlen(entryName);
    if (prefixLength == 0u) {
        /* Nothing to strip: without a prefix every property is an attribute under its own name. */
        return entryName;
    }
    if (entryLength > prefixLength && strncmp(entryName, prefix, prefixLength) == 0) {
        return entryName + prefixLength + 1;
    }
    if (parentLength == 0u) {
        return entryName;
    }
    if (entryLength > parentLength && strncmp(entryName, prefix, parentLength) == 0) {
        return entryName + parentLength + 1;
    }
    return nullptr;
}

} // namespace

void HUVA_WriterHistory_AttributeSeq_finalize(HUVA_WriterHistory_AttributeSeq *self)
{
    if (self->elements != nullptr) {
        QELOsapiHeap_freeArray(self->elements);
    }
    self->elements = nullptr;
    self->maximum = 0;
    self->length = 0;
}

HUVA_WriterHistory_Attribute *PRESSequenceProperty_findByName(const HUVA_WriterHistory_AttributeSeq *attributes,
                                                              const char *name)
{
    if (attributes == nullptr || name == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < attributes->length; ++i) {
        HUVA_WriterHistory_Attribute *attribute = &attributes->elements[i];
        if (attribute->name != nullptr && strcasecmp(attribute->name, name) == 0) {
            return attribute;
        }
    }
    return nullptr;
}

QELBool PRESSequenceProperty_to_writerHistoryAttributeSeq(HUVA_WriterHistory_AttributeSeq *attributes,
                                                          const PRESPropertyQosPolicy *first,
                                                          const PRESPropertyQosPolicy *second, const char *prefix)
{
    const uint64_t total =
        (uint64_t)(first != nullptr ? first->length : 0u) + (uint64_t)(second != nullptr ? second->length : 0u);
    if (total == 0u) {
        return QEL_TRUE;
    }
    if (prefix == nullptr) {
        prefix = "";
    }
    const size_t prefixLength = strlen(prefix);
    const size_t parentLength = PRESProperty_getParentLength(prefix);

    if (attributes->maximum < 0 || (uint64_t)attributes->maximum < total) {
        if (attributes->elements != nullptr) {
            QELOsapiHeap_freeArray(attributes->elements);
        }
        attributes->elements = nullptr;
        attributes->maximum = 0;
        attributes->length = 0;
        HUVA_WriterHistory_Attribute *elements = nullptr;
        QELOsapiHeap_reallocateTyped(&elements, QELOsapiHeap_arraySize(total, sizeof(HUVA_WriterHistory_Attribute)), -1,
                                     QEL_FALSE, QEL_FALSE, "QELOsapiHeap_allocateArray", QEL_OSAPI_HEAP_TAG_ARRAY,
                                     "struct HUVA_WriterHistory_Attribute");
        if (elements == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(HUVA_WriterHistory_Attribute));
            return QEL_FALSE;
        }
        attributes->elements = elements;
        attributes->maximum = (int32_t)total;
    }
    attributes->length = 0;

    if (first != nullptr) {
        for (uint32_t i = 0; i < first->length; ++i) {
            const PRESProperty *entry = &first->entries[i];
            const char *name =
                entry->name != nullptr ? attributeName(entry->name, prefix, prefixLength, parentLength) : nullptr;
            if (name == nullptr) {
                continue;
            }
            HUVA_WriterHistory_Attribute *attribute = &attributes->elements[attributes->length++];
            attribute->name = name;
            attribute->value = entry->value;
        }
    }
    if (second != nullptr) {
        for (uint32_t i = 0; i < second->length; ++i) {
            const PRESProperty *entry = &second->entries[i];
            const char *name =
                entry->name != nullptr ? attributeName(entry->name, prefix, prefixLength, parentLength) : nullptr;
            if (name == nullptr) {
                continue;
            }
            HUVA_WriterHistory_Attribute *attribute = PRESSequenceProperty_findByName(attributes, name);
            if (attribute != nullptr) {
                attribute->value = entry->value;
            } else {
                attribute = &attributes->elements[attributes->length++];
                attribute->name = name;
                attribute->value = entry->value;
            }
        }
    }
    return QEL_TRUE;
}
