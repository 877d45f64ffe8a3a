/* The attributes of one start tag, with "$(NAME)" references in values expanded. */

#include <string.h>

#include "osapi/Heap.h"
#include "xml/AttributeDescriptor.h"
#include "xml/Helper.h"
#include "xml/Object.h"
#include "xml/XmlLog.h"

QEL_LOG_SITE(QELXMLLog_g_masks, QEL_XML_SUBMODULE_MASK_PARSER);

static int QELXMLAttributeDescriptor_count(const char **attributes)
{
    int count = 0;
    if (attributes != nullptr) {
        while (attributes[2 * count] != nullptr) {
            ++count;
        }
    }
    return count;
}

void QELXMLAttributeDescriptor_copyAttributes(QELXMLAttributeDescriptor *self, const char **attributes,
                                              const QELBool *ownedValues)
{
    int count = QELXMLAttributeDescriptor_count(attributes);
    for (int i = 0; i < count; ++i) {
        self->attributes[2 * i] = attributes[2 * i];
        self->attributes[2 * i + 1] = attributes[2 * i + 1];
        self->ownedValues[i] = (ownedValues != nullptr) ? ownedValues[i] : QEL_FALSE;
    }
}

QELBool QELXMLAttributeDescriptor_increaseAttributeListSize(QELXMLAttributeDescriptor *self, int extra)
{
    int count = QELXMLAttributeDescriptor_count(self->attributes);
    int total = count + extra;

    if (total <= QEL_XML_ATTRIBUTE_DESCRIPTOR_INLINE_COUNT) {
        if (self->usesInline) {
            return QEL_TRUE;
        }
        const char **callerList = self->attributes;
        memset(self->inlineAttributes, 0, sizeof(self->inlineAttributes));
        memset(self->inlineOwnedValues, 0, sizeof(self->inlineOwnedValues));
        self->attributes = self->inlineAttributes;
        self->ownedValues = self->inlineOwnedValues;
        self->usesInline = QEL_TRUE;
        if (callerList != nullptr) {
            QELXMLAttributeDescriptor_copyAttributes(self, callerList, nullptr);
        }
        return QEL_TRUE;
    }

    bool onHeap = !self->usesInline && self->ownedValues != nullptr;
    if (onHeap) {
        QELBool *flags = self->ownedValues;
        if (QELOsapiHeap_reallocateArray(&flags, total, QELBool) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd, total, (int)sizeof(QELBool));
            return QEL_FALSE;
        }
        self->ownedValues = flags;
        const char **pairs = self->attributes;
        if (QELOsapiHeap_reallocateArray(&pairs, 2 * total + 1, const char *) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd, 2 * total + 1,
                    (int)sizeof(char *));
            return QEL_FALSE;
        }
        self->attributes = pairs;
    } else {
        QELBool *flags = nullptr;
        const char **pairs = nullptr;
        if (QELOsapiHeap_allocateArray(&flags, total, QELBool) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd, total, (int)sizeof(QELBool));
            return QEL_FALSE;
        }
        if (QELOsapiHeap_allocateArray(&pairs, 2 * total + 1, const char *) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd, 2 * total + 1,
                    (int)sizeof(char *));
            QELOsapiHeap_freeArray(flags);
            return QEL_FALSE;
        }
        const char **oldList = self->attributes;
        const QELBool *oldFlags = self->usesInline ? self->inlineOwnedValues : nullptr;
        self->attributes = pairs;
        self->ownedValues = flags;
        self->usesInline = QEL_FALSE;
        if (oldList != nullptr) {
            QELXMLAttributeDescriptor_copyAttributes(self, oldList, oldFlags);
        }
    }
    for (int i = count; i < total; ++i) {
        self->ownedValues[i] = QEL_FALSE;
    }
    for (int i = 2 * count; i <= 2 * total; ++i) {
        self->attributes[i] = nullptr;
    }
    return QEL_TRUE;
}

QELBool QELXMLAttributeDescriptor_addAttribute(QELXMLAttributeDescriptor *self, const char **pair)
{
    if (!QELXMLAttributeDescriptor_increaseAttributeListSize(self, 1)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "increase attribute list");
        return QEL_FALSE;
    }
    int count = QELXMLAttributeDescriptor_count(self->attributes);
    self->attributes[2 * count] = pair[0];
    self->attributes[2 * count + 1] = pair[1];
    self->attributes[2 * count + 2] = nullptr;
    self->ownedValues[count] = QEL_FALSE;
    return QEL_TRUE;
}

/* Whether a value holds a "$(" (most hold no '$' at all). */
static bool QELXMLAttributeDescriptor_hasReference(const char *value)
{
    for (const char *at = strchr(value, '$'); at != nullptr; at = strchr(at + 1, '$')) {
        if (at[1] == '(') {
            return true;
        }
    }
    return false;
}

QELBool QELXMLAttributeDescriptor_initializeWithAttributes(QELXMLAttributeDescriptor *self, const char **attributes)
{
    /* The inline storage is only cleared when it is taken. */
    self->alive = QEL_XML_ALIVE;
    self->ownedValues = nullptr;
    self->usesInline = QEL_FALSE;

    int count = QELXMLAttributeDescriptor_count(attributes);
    bool needsExpansion = false;
    for (int i = 0; i < count && !needsExpansion; ++i) {
        needsExpansion = QELXMLAttributeDescriptor_hasReference(attributes[2 * i + 1]);
    }
    self->attributes = attributes;
    if (!needsExpansion) {
        return QEL_TRUE;
    }

    /* Start from an empty list so that only the pairs copied below are in it. */
    self->attributes = nullptr;
    if (!QELXMLAttributeDescriptor_increaseAttributeListSize(self, count)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "initialize attribute list");
        QELXMLAttributeDescriptor_finalize(self);
        return QEL_FALSE;
    }
    for (int i = 0; i < count; ++i) {
        const char *value = attributes[2 * i + 1];
        self->attributes[2 * i] = attributes[2 * i];
        self->attributes[2 * i + 1] = value;
        self->ownedValues[i] = QEL_FALSE;
        if (!QELXMLAttributeDescriptor_hasReference(value)) {
            continue;
        }
        size_t length = strlen(value);
        size_t capacity = (length > QEL_XML_EXPANDED_TEXT_MAX_LENGTH) ? length : QEL_XML_EXPANDED_TEXT_MAX_LENGTH;
        char *copy = nullptr;
        if (QELOsapiHeap_allocateString(&copy, capacity) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)capacity);
            QELXMLAttributeDescriptor_finalize(self);
            return QEL_FALSE;
        }
        memcpy(copy, value, length + 1);
        self->attributes[2 * i + 1] = copy;
        self->ownedValues[i] = QEL_TRUE;
        if (QELXMLHelper_expandEnvironmentVariables(copy) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "expand environment variables");
            QELXMLAttributeDescriptor_finalize(self);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

void QELXMLAttributeDescriptor_releaseStorage(QELXMLAttributeDescriptor *self)
{
    for (int i = 0; self->attributes[2 * i] != nullptr; ++i) {
        if (self->ownedValues[i]) {
            QELOsapiHeap_freeString((char *)self->attributes[2 * i + 1]);
        }
    }
    if (!self->usesInline) {
        QELOsapiHeap_freeArray(self->ownedValues);
        QELOsapiHeap_freeArray(self->attributes);
    }
}
