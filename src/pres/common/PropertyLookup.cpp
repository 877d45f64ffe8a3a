#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "osapi/Utility.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/common/PropertyQosPolicyI.h"

const char *PRESPropertyQosPolicy_getValue(const PRESPropertyQosPolicy *self, const char *name)
{
    if (self == nullptr || name == nullptr || self->entries == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < self->length && i < self->maximum; ++i) {
        const PRESProperty *entry = &self->entries[i];
        if (entry->name != nullptr && strcmp(entry->name, name) == 0) {
            return entry->value;
        }
    }
    return nullptr;
}

const char *PRESPropertyQosPolicy_getValueFromEither(const PRESPropertyQosPolicy *first,
                                                     const PRESPropertyQosPolicy *second, const char *name)
{
    const char *value = PRESPropertyQosPolicy_getValue(second, name);
    return value != nullptr ? value : PRESPropertyQosPolicy_getValue(first, name);
}

QELBool PRESPropertyQosPolicy_getLongValue(const PRESPropertyQosPolicy *self, int32_t *value, const char *name)
{
    const char *text = PRESPropertyQosPolicy_getValue(self, name);
    return text != nullptr ? QELOsapiUtility_strtol(text, value) : QEL_FALSE;
}

QELBool PRESPropertyQosPolicy_getLongValueFromEither(const PRESPropertyQosPolicy *first,
                                                     const PRESPropertyQosPolicy *second, int32_t *value,
                                                     const char *name)
{
    if (PRESPropertyQosPolicy_getLongValue(second, value, name)) {
        return QEL_TRUE;
    }
    return first != nullptr ? PRESPropertyQosPolicy_getLongValue(first, value, name) : QEL_FALSE;
}

int PRESProperty_parseBoolean(QELBool *value, const char *text)
{
    if (text == nullptr) {
        return -1;
    }
    /* The true forms are tested first. */
    if (strcasecmp(text, "true") == 0 || strcasecmp(text, "yes") == 0 || strcmp(text, "1") == 0) {
        *value = QEL_TRUE;
        return 0;
    }
    if (strcasecmp(text, "false") == 0 || strcasecmp(text, "no") == 0 || strcmp(text, "0") == 0) {
        *value = QEL_FALSE;
        return 0;
    }
    return 1;
}

QELBool PRESPropertyQosPolicy_getBooleanValue(const PRESPropertyQosPolicy *self, QELBool *value, const char *name)
{
    return PRESProperty_parseBoolean(value, PRESPropertyQosPolicy_getValue(self, name)) == 0 ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPropertyQosPolicy_getBooleanValueFromEither(const PRESPropertyQosPolicy *first,
                                                        const PRESPropertyQosPolicy *second, QELBool *value,
                                                        const char *name)
{
    if (PRESPropertyQosPolicy_getBooleanValue(second, value, name)) {
        return QEL_TRUE;
    }
    return first != nullptr ? PRESPropertyQosPolicy_getBooleanValue(first, value, name) : QEL_FALSE;
}

QELBool PRESCommon_parseBooleanTrue(const char *text)
{
    QELBool value = QEL_FALSE;
    return (PRESProperty_parseBoolean(&value, text) == 0 && value) ? QEL_TRUE : QEL_FALSE;
}

const char *PRESPropertyQosPolicy_getDomainTag(const PRESPropertyQosPolicy *self, const char *currentTag)
{
    if (currentTag == nullptr || currentTag[0] == '\0') {
        return nullptr;
    }
    return PRESPropertyQosPolicy_getValue(self, "dds.domain_participant.domain_tag");
}

size_t PRESProperty_getParentLength(const char *prefix)
{
    /* A dot at position 0 is not a separator. */
    const char *lastDot = (prefix != nullptr && prefix[0] != '\0') ? strrchr(prefix + 1, '.') : nullptr;
    return lastDot != nullptr ? (size_t)(lastDot - prefix) : 0u;
}

const char *PRESProperty_nameUnderPrefix(const char *entryName, const char *prefix, size_t parentLength)
{
    const size_t prefixLength = strlen(prefix);
    const size_t entryLength = strlen(entryName);
    if (strncmp(entryName, prefix, prefixLength) == 0) {
        /* The separator after the prefix is skipped unchecked; nothing after it, no name. */
        return entryLength > prefixLength ? entryName + prefixLength + 1 : nullptr;
    }
    if (parentLength == 0u) {
        return entryName;
    }
    if (entryLength > parentLength && strncmp(entryName, prefix, parentLength) == 0) {
        return entryName + parentLength + 1;
    }
    return nullptr;
}

const char *PRESPropertyQosPolicy_lookupByPrefix(const PRESPropertyQosPolicy *self, const char *prefix,
                                                 const char *name)
{
    if (self == nullptr || name == nullptr || self->entries == nullptr) {
        return nullptr;
    }
    if (prefix == nullptr) {
        prefix = "";
    }
    const size_t parentLength = PRESProperty_getParentLength(prefix);
    for (uint32_t i = 0; i < self->length && i < self->maximum; ++i) {
        const PRESProperty *entry = &self->entries[i];
        if (entry->name == nullptr) {
            continue;
        }
        const char *candidate =
            prefix[0] == '\0' ? entry->name : PRESProperty_nameUnderPrefix(entry->name, prefix, parentLength);
        if (candidate != nullptr && strcmp(candidate, name) == 0) {
            return entry->value;
        }
    }
    return nullptr;
}
