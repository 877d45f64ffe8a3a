#include <string.h>

#include "dds/domain/Builtin.h"
#include "dds/infrastructure/String.h"

namespace {

/* 0 when handled; 1 when the source does not fit the destination's buffer (or there is none). */
int copyNameIntoBuffer(char **destination, const char *source)
{
    if (source == nullptr) {
        DDS_String_free(*destination);
        *destination = nullptr;
        return 0;
    }
    size_t size = strlen(source) + 1;
    if (*destination == nullptr || size > DDS_ENTITY_NAME_MAX_LENGTH) {
        return 1;
    }
    memcpy(*destination, source, size);
    return 0;
}

} // namespace

int DDS_EntityNameQosPolicy_copy_into_buffersI(DDS_EntityNameQosPolicy *dst, const DDS_EntityNameQosPolicy *src)
{
    if (copyNameIntoBuffer(&dst->name, src->name) != 0) {
        return 1;
    }
    return copyNameIntoBuffer(&dst->role_name, src->role_name);
}
