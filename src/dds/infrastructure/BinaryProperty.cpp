#include "dds/infrastructure/BinaryProperty.h"
#include "dds/infrastructure/SequenceDefine.h"
#include "dds/infrastructure/String.h"

DDS_Boolean DDS_String_initialize_memberI(char **member, const DDS_ElementAllocationParams_t *settings)
{
    if (settings->member_storage) {
        *member = DDS_String_alloc(0);
        return *member != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (*member != nullptr) {
        (*member)[0] = '\0';
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_BinaryProperty_t_initialize_w_params(DDS_BinaryProperty_t *self,
                                                     const DDS_ElementAllocationParams_t *settings)
{
    if (self == nullptr || settings == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_String_initialize_memberI(&self->name, settings)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (settings->member_storage) {
        DDS_OctetSeq_initialize(&self->value);
        return DDS_OctetSeq_set_maximum(&self->value, 0);
    }
    return DDS_OctetSeq_set_length(&self->value, 0);
}

DDS_Boolean DDS_BinaryProperty_t_initialize_ex(DDS_BinaryProperty_t *self, DDS_Boolean pointerMembers,
                                               DDS_Boolean memberStorage)
{
    const DDS_ElementAllocationParams_t settings = {pointerMembers, DDS_BOOLEAN_FALSE, memberStorage};
    return DDS_BinaryProperty_t_initialize_w_params(self, &settings);
}

DDS_Boolean DDS_GenericMessageClassId_initialize_ex(DDS_GenericMessageClassId *self, DDS_Boolean,
                                                    DDS_Boolean memberStorage)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (memberStorage) {
        *self = DDS_String_alloc(0);
        return *self != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (*self != nullptr) {
        (*self)[0] = '\0';
    }
    return DDS_BOOLEAN_TRUE;
}

/*
 * The name is copied into storage resized to fit (a NULL name is copied as
 * NULL), then the value octets.
 */
static DDS_Boolean DDS_BinaryPropertySeq_copyElement(DDS_BinaryProperty_t *target,
                                                     const DDS_BinaryProperty_t *source)
{
    if (source->name == nullptr) {
        DDS_String_free(target->name);
        target->name = nullptr;
    } else if (DDS_String_replace(&target->name, source->name) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_OctetSeq_copy(&target->value, &source->value) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

static void DDS_BinaryPropertySeq_releaseElement(DDS_BinaryProperty_t *slot, const DDS_ElementDeallocationParams_t *)
{
    DDS_String_free(slot->name);
    slot->name = nullptr;
    DDS_OctetSeq_finalize(&slot->value);
}

DDS_SEQUENCE_DEFINE(DDS_BinaryPropertySeq, DDS_BinaryProperty_t, DDS_BinaryProperty_t_initialize_w_params,
                    DDS_BinaryPropertySeq_copyElement, DDS_BinaryPropertySeq_releaseElement)
