#include <string.h>

#include "dds/infrastructure/StringSeq.h"

/* A const sequence is read without the lazy initialisation that would write it. */
static DDS_UnsignedLong DDS_StringSeq_validLength(const DDS_StringSeq *self)
{
    if (self == nullptr || self->magic != DDS_SEQUENCE_MAGIC_NUMBER) {
        return 0;
    }
    return self->length;
}

static const char *DDS_StringSeq_element(const DDS_StringSeq *self, DDS_UnsignedLong i)
{
    return DDS_StringSeq_get(const_cast<DDS_StringSeq *>(self), (DDS_Long)i);
}

DDS_Boolean DDS_StringSeq_has_null_element(const DDS_StringSeq *self)
{
    DDS_UnsignedLong length = DDS_StringSeq_validLength(self);
    for (DDS_UnsignedLong i = 0; i < length; ++i) {
        if (DDS_StringSeq_element(self, i) == nullptr) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_StringSeq_has_empty_element(const DDS_StringSeq *self)
{
    DDS_UnsignedLong length = DDS_StringSeq_validLength(self);
    for (DDS_UnsignedLong i = 0; i < length; ++i) {
        const char *element = DDS_StringSeq_element(self, i);
        if (element != nullptr && element[0] == '\0') {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_StringSeq_equals(const DDS_StringSeq *self, const DDS_StringSeq *other)
{
    DDS_UnsignedLong length = DDS_StringSeq_validLength(self);
    if (length != DDS_StringSeq_validLength(other)) {
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_UnsignedLong i = 0; i < length; ++i) {
        const char *a = DDS_StringSeq_element(self, i);
        const char *b = DDS_StringSeq_element(other, i);
        if (a == b) {
            continue;
        }
        if (a == nullptr || b == nullptr || strcmp(a, b) != 0) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}
