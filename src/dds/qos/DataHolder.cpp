#include "dds/qos/DataHolder.h"
#include "dds/infrastructure/SequenceDefine.h"
#include "dds/infrastructure/String.h"

DDS_Boolean DDS_Property_t_initialize_w_params(DDS_Property_t *self, const DDS_ElementAllocationParams_t *settings)
{
    if (self == nullptr || settings == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_String_initialize_memberI(&self->name, settings)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_String_initialize_memberI(&self->value, settings);
}

DDS_Boolean DDS_Property_t_initialize_ex(DDS_Property_t *self, DDS_Boolean pointerMembers, DDS_Boolean memberStorage)
{
    const DDS_ElementAllocationParams_t settings = {pointerMembers, DDS_BOOLEAN_FALSE, memberStorage};
    return DDS_Property_t_initialize_w_params(self, &settings);
}

DDS_Boolean DDS_DataHolder_t_initialize_w_params(DDS_DataHolder_t *self, const DDS_ElementAllocationParams_t *settings)
{
    if (self == nullptr || settings == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_String_initialize_memberI(&self->class_id, settings)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (settings->member_storage) {
        /* The element settings travel with the sequences, for their own elements. */
        DDS_PropertySeq_initialize(&self->properties);
        DDS_PropertySeq_set_element_allocation_params(&self->properties, settings);
        if (!DDS_PropertySeq_set_maximum(&self->properties, 0)) {
            return DDS_BOOLEAN_FALSE;
        }
        DDS_BinaryPropertySeq_initialize(&self->binary_properties);
        DDS_BinaryPropertySeq_set_element_allocation_params(&self->binary_properties, settings);
        if (!DDS_BinaryPropertySeq_set_maximum(&self->binary_properties, 0)) {
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    }
    if (!DDS_PropertySeq_set_length(&self->properties, 0)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BinaryPropertySeq_set_length(&self->binary_properties, 0);
}

DDS_Boolean DDS_DataHolder_t_initialize_ex(DDS_DataHolder_t *self, DDS_Boolean pointerMembers,
                                           DDS_Boolean memberStorage)
{
    const DDS_ElementAllocationParams_t settings = {pointerMembers, DDS_BOOLEAN_FALSE, memberStorage};
    return DDS_DataHolder_t_initialize_w_params(self, &settings);
}

/* Releases the members with the given element settings. */
static void DDS_DataHolder_t_release(DDS_DataHolder_t *self, const DDS_ElementDeallocationParams_t *settings)
{
    DDS_String_free(self->class_id);
    self->class_id = nullptr;
    DDS_PropertySeq_set_element_deallocation_params(&self->properties, settings);
    DDS_PropertySeq_finalize(&self->properties);
    DDS_BinaryPropertySeq_set_element_deallocation_params(&self->binary_properties, settings);
    DDS_BinaryPropertySeq_set_maximum(&self->binary_properties, 0);
}

void DDS_DataHolder_t_finalize_ex(DDS_DataHolder_t *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_DataHolder_t_release(self, &DDS_g_element_deallocation_params_default);
}

void DDS_DataHolder_t_finalize_optional_members(DDS_DataHolder_t *)
{
    /* Properties and binary properties have no optional members: nothing to release. */
}

/* Copies a string member into storage resized to fit; a NULL source is copied as NULL. */
static DDS_Boolean DDS_DataHolder_copyString(char **target, const char *source)
{
    if (source == nullptr) {
        DDS_String_free(*target);
        *target = nullptr;
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_String_replace(target, source) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DataHolder_t_copy(DDS_DataHolder_t *destination, const DDS_DataHolder_t *source)
{
    if (destination == nullptr || source == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_DataHolder_copyString(&destination->class_id, source->class_id)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_PropertySeq_copy(&destination->properties, &source->properties) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_BinaryPropertySeq_copy(&destination->binary_properties, &source->binary_properties) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

static void DDS_DataHolderSeq_releaseElement(DDS_DataHolder_t *slot, const DDS_ElementDeallocationParams_t *settings)
{
    DDS_DataHolder_t_release(slot, settings);
}

DDS_SEQUENCE_DEFINE(DDS_DataHolderSeq, DDS_DataHolder_t, DDS_DataHolder_t_initialize_w_params, DDS_DataHolder_t_copy,
                    DDS_DataHolderSeq_releaseElement)
