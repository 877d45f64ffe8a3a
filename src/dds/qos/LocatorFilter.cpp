#include <string.h>

#include "dds/infrastructure/SequenceDefine.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/LocatorFilter.h"

DDS_Boolean DDS_LocatorFilter_t_initialize(DDS_LocatorFilter_t *self)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_LocatorSeq_initialize(&self->locators)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->filter_expression = nullptr;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_LocatorFilter_t_copy(DDS_LocatorFilter_t *destination, const DDS_LocatorFilter_t *source)
{
    if (destination == nullptr || source == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (source->filter_expression == nullptr) {
        DDS_String_free(destination->filter_expression);
        destination->filter_expression = nullptr;
    } else if (destination->filter_expression != nullptr &&
               strlen(destination->filter_expression) >= strlen(source->filter_expression)) {
        strcpy(destination->filter_expression, source->filter_expression);
    } else {
        char *copy = DDS_String_dup(source->filter_expression);
        if (copy == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        DDS_String_free(destination->filter_expression);
        destination->filter_expression = copy;
    }
    return DDS_LocatorSeq_copy(&destination->locators, &source->locators) == &destination->locators ? DDS_BOOLEAN_TRUE
                                                                                                    : DDS_BOOLEAN_FALSE;
}

static DDS_Boolean DDS_LocatorFilterSeq_prepareElement(DDS_LocatorFilter_t *slot, const DDS_ElementAllocationParams_t *)
{
    return DDS_LocatorFilter_t_initialize(slot);
}

static void DDS_LocatorFilterSeq_releaseElement(DDS_LocatorFilter_t *slot, const DDS_ElementDeallocationParams_t *)
{
    DDS_LocatorSeq_finalize(&slot->locators);
    DDS_String_free(slot->filter_expression);
    slot->filter_expression = nullptr;
}

DDS_SEQUENCE_DEFINE(DDS_LocatorFilterSeq, DDS_LocatorFilter_t, DDS_LocatorFilterSeq_prepareElement,
                    DDS_LocatorFilter_t_copy, DDS_LocatorFilterSeq_releaseElement)
