#include <string.h>

#include "osapi/Utility.h"
#include "pres/common/PRESLog.h"
#include "pres/common/PropertyQosPolicy.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_COMMON);

namespace {

int32_t roomLeft(const PRESPropertyQosPolicy *self)
{
    return self->stringCapacity - self->stringUsed;
}

/* Prints text at the first unused byte; the bytes written with the terminator, or -1 when they do not fit. */
int32_t printString(PRESPropertyQosPolicy *self, const char *text)
{
    const int32_t room = roomLeft(self);
    if (room <= 0 || self->stringArea == nullptr) {
        return -1;
    }
    const int written = QELOsapiUtility_snprintf(self->stringArea + self->stringUsed, (size_t)room, "%s", text);
    return written < 0 ? -1 : written + 1;
}

} // namespace

QELBool PRESPropertyQosPolicy_addPropertyWithType(const char *name, PRESPropertyQosPolicy *self, const void *value,
                                                  QELBool propagate, int32_t kind)
{
    if (self == nullptr || name == nullptr || self->entries == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    if (self->length >= self->maximum) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_EXCEED_MAXIMUM_COUNT_sd, "propertyQos length", (int)self->maximum);
        return QEL_FALSE;
    }
    const int32_t usedBefore = self->stringUsed;
    PRESProperty *entry = &self->entries[self->length];

    char *entryName = self->stringArea + self->stringUsed;
    const int32_t nameBytes = printString(self, name);
    if (nameBytes < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_EXCEED_MAXIMUM_COUNT_sd, "propertyQos space left for name",
                (int)roomLeft(self));
        return QEL_FALSE;
    }
    self->stringUsed += nameBytes;

    char *entryValue = self->stringArea + self->stringUsed;
    int32_t valueBytes = -1;
    const int32_t room = roomLeft(self);
    if (kind == PRES_PROPERTY_KIND_INTEGER) {
        if (value != nullptr && room > 0) {
            const int written = QELOsapiUtility_snprintf(entryValue, (size_t)room, "%d", *(const int32_t *)value);
            valueBytes = written < 0 ? -1 : written + 1;
        }
    } else {
        valueBytes = printString(self, value != nullptr ? (const char *)value : "");
    }
    /* An empty value is refused like one that does not fit. */
    if (valueBytes <= 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_EXCEED_MAXIMUM_COUNT_sd, "propertyQos space left for value", (int)room);
        /* Give the name's bytes back: a failed add takes no room. */
        self->stringUsed = usedBefore;
        return QEL_FALSE;
    }
    self->stringUsed += valueBytes;
    entry->name = entryName;
    entry->value = entryValue;
    entry->propagate = propagate;
    ++self->length;
    return QEL_TRUE;
}

QELBool PRESPropertyQosPolicy_addIntegerProperty(PRESPropertyQosPolicy *self, const char *name, int32_t value)
{
    return PRESPropertyQosPolicy_addPropertyWithType(name, self, &value, QEL_FALSE, PRES_PROPERTY_KIND_INTEGER);
}

QELBool PRESPropertyQosPolicy_addIntegerPropertyWithPropagate(PRESPropertyQosPolicy *self, const char *name,
                                                              int32_t value, QELBool propagate)
{
    return PRESPropertyQosPolicy_addPropertyWithType(name, self, &value, propagate, PRES_PROPERTY_KIND_INTEGER);
}

QELBool PRESPropertyQosPolicy_addStringProperty(PRESPropertyQosPolicy *self, const char *name, const char *value)
{
    return PRESPropertyQosPolicy_addPropertyWithType(name, self, value, QEL_FALSE, PRES_PROPERTY_KIND_STRING);
}

QELBool PRESPropertyQosPolicy_copyEntries(PRESPropertyQosPolicy *destination, const PRESPropertyQosPolicy *source)
{
    destination->length = 0u;
    destination->stringUsed = 0;
    const uint32_t count = source->length < destination->maximum ? source->length : destination->maximum;
    for (uint32_t i = 0; i < count; ++i) {
        const PRESProperty *from = &source->entries[i];
        PRESProperty *to = &destination->entries[i];
        const int32_t usedBefore = destination->stringUsed;
        char *name = destination->stringArea + destination->stringUsed;
        const int32_t nameBytes = printString(destination, from->name != nullptr ? from->name : "");
        if (nameBytes < 0) {
            destination->stringUsed = usedBefore;
            return QEL_FALSE;
        }
        destination->stringUsed += nameBytes;
        char *value = destination->stringArea + destination->stringUsed;
        const int32_t valueBytes = printString(destination, from->value != nullptr ? from->value : "");
        if (valueBytes < 0) {
            destination->stringUsed = usedBefore;
            return QEL_FALSE;
        }
        destination->stringUsed += valueBytes;
        to->name = name;
        to->value = value;
        to->propagate = from->propagate;
        destination->length = i + 1u;
    }
    return QEL_TRUE;
}

QELBool PRESPropertyQosPolicy_copy(PRESPropertyQosPolicy *destination, const PRESPropertyQosPolicy *source)
{
    if (source->length > destination->maximum) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_EXCEED_MAXIMUM_COUNT_sd, "input length", (int)destination->maximum);
        return QEL_FALSE;
    }
    if (source->stringUsed > destination->stringCapacity) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_EXCEED_MAXIMUM_COUNT_sd, "input string length",
                (int)destination->stringCapacity);
        return QEL_FALSE;
    }
    if (!PRESPropertyQosPolicy_copyEntries(destination, source)) {
        destination->length = 0u;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

int PRESPropertyQosPolicy_compare(const PRESPropertyQosPolicy *left, const PRESPropertyQosPolicy *right)
{
    if (left->length != right->length) {
        return left->length > right->length ? 1 : -1;
    }
    for (uint32_t i = 0; i < left->length; ++i) {
        const PRESProperty *a = &left->entries[i];
        const PRESProperty *b = &right->entries[i];
        int result = strcmp(a->name != nullptr ? a->name : "", b->name != nullptr ? b->name : "");
        if (result == 0) {
            result = strcmp(a->value != nullptr ? a->value : "", b->value != nullptr ? b->value : "");
        }
        if (result != 0) {
            return result > 0 ? 1 : -1;
        }
        if (a->propagate != b->propagate) {
            return -1;
        }
    }
    return 0;
}

QELBool PRESDataTagQosPolicy_copy(PRESDataTagQosPolicy *destination, const PRESDataTagQosPolicy *source)
{
    return PRESPropertyQosPolicy_copy(destination, source);
}

int PRESDataTagQosPolicy_compare(const PRESDataTagQosPolicy *left, const PRESDataTagQosPolicy *right)
{
    return PRESPropertyQosPolicy_compare(left, right);
}
