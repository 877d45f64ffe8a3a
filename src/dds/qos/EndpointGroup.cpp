#include <string.h>

#include "dds/infrastructure/SequenceDefine.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/EndpointGroup.h"

DDS_Boolean DDS_EndpointGroup_t_initialize(DDS_EndpointGroup_t *self)
{
    self->role_name = nullptr;
    self->quorum_count = 0;
    return DDS_BOOLEAN_TRUE;
}

void DDS_EndpointGroup_t_finalize(DDS_EndpointGroup_t *self)
{
    DDS_String_free(self->role_name);
    self->role_name = nullptr;
}

DDS_Boolean DDS_EndpointGroup_t_copy(DDS_EndpointGroup_t *self, const DDS_EndpointGroup_t *src)
{
    if (src->role_name == nullptr) {
        DDS_String_free(self->role_name);
        self->role_name = nullptr;
    } else if (self->role_name != nullptr && strlen(self->role_name) >= strlen(src->role_name)) {
        strcpy(self->role_name, src->role_name);
    } else {
        char *copy = DDS_String_dup(src->role_name);
        if (copy == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        DDS_String_free(self->role_name);
        self->role_name = copy;
    }
    self->quorum_count = src->quorum_count;
    return DDS_BOOLEAN_TRUE;
}

/* A group added to a list asks for one matched endpoint until told otherwise: a quorum of 0 is inconsistent. */
static void DDS_EndpointGroup_setListDefault(DDS_EndpointGroup_t *slot)
{
    slot->role_name = nullptr;
    slot->quorum_count = 1;
}

static DDS_Boolean DDS_EndpointGroup_prepareStep(DDS_EndpointGroup_t *slot, const DDS_ElementAllocationParams_t *)
{
    DDS_EndpointGroup_setListDefault(slot);
    return DDS_BOOLEAN_TRUE;
}

static void DDS_EndpointGroup_releaseStep(DDS_EndpointGroup_t *slot, const DDS_ElementDeallocationParams_t *)
{
    DDS_EndpointGroup_t_finalize(slot);
    DDS_EndpointGroup_setListDefault(slot);
}

DDS_SEQUENCE_DEFINE(DDS_EndpointGroupSeq, DDS_EndpointGroup_t, DDS_EndpointGroup_prepareStep, DDS_EndpointGroup_t_copy,
                    DDS_EndpointGroup_releaseStep)

DDS_Boolean DDS_EndpointGroup_t_equals(const DDS_EndpointGroup_t *left, const DDS_EndpointGroup_t *right)
{
    if (left->quorum_count != right->quorum_count) {
        return DDS_BOOLEAN_FALSE;
    }
    if (left->role_name == nullptr || right->role_name == nullptr) {
        return left->role_name == right->role_name;
    }
    return strcmp(left->role_name, right->role_name) == 0;
}

DDS_Boolean DDS_EndpointGroupSeq_equals(const DDS_EndpointGroupSeq *left, const DDS_EndpointGroupSeq *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    DDS_EndpointGroupSeq *l = (DDS_EndpointGroupSeq *)left;
    DDS_EndpointGroupSeq *r = (DDS_EndpointGroupSeq *)right;
    DDS_Long length = DDS_EndpointGroupSeq_get_length(l);
    if (length != DDS_EndpointGroupSeq_get_length(r)) {
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        if (!DDS_EndpointGroup_t_equals(DDS_EndpointGroupSeq_get_reference(l, i),
                                        DDS_EndpointGroupSeq_get_reference(r, i))) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}
