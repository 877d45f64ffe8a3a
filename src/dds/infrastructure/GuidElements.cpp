#include <string.h>

#include "dds/infrastructure/Guid.h"

DDS_Boolean DDS_GUID_t_initialize_ex(DDS_GUID_t *self, const DDS_ElementAllocationParams_t *)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    memset(self->value, 0, sizeof(self->value));
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_GUID_t_copy(DDS_GUID_t *destination, const DDS_GUID_t *source)
{
    if (destination == nullptr || source == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_GUID_copy(destination, source);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_SequenceNumber_t_initialize_ex(DDS_SequenceNumber_t *self, const DDS_ElementAllocationParams_t *)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    self->high = 0;
    self->low = 0;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_MessageIdentity_t_initialize_ex(DDS_MessageIdentity_t *self,
                                                const DDS_ElementAllocationParams_t *settings)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_GUID_t_initialize_ex(&self->source_guid, settings);
    DDS_SequenceNumber_t_initialize_ex(&self->sequence_number, settings);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_MessageIdentity_t_copy(DDS_MessageIdentity_t *destination, const DDS_MessageIdentity_t *source)
{
    if (destination == nullptr || source == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_GUID_copy(&destination->source_guid, &source->source_guid);
    destination->sequence_number = source->sequence_number;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_KindPortAddress_t_initialize_ex(DDS_KindPortAddress_t *self)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    self->kind = 0;
    self->port = 0;
    memset(self->address, 0, sizeof(self->address));
    return DDS_BOOLEAN_TRUE;
}
