#ifndef QEL_DDS_QOS_LOCATORFILTERPOLICY_H
#define QEL_DDS_QOS_LOCATORFILTERPOLICY_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/LocatorFilter.h"

/* A discovered publication's channels: their locators, filter expressions and the filter's name. */
struct DDS_LocatorFilterQosPolicy {
    DDS_LocatorFilterSeq locator_filters;
    char *filter_name; /* owned, one of the builtin filter names, or null */
};

#define DDS_LOCATOR_FILTER_QOS_POLICY_DEFAULT {DDS_SEQUENCE_INITIALIZER, nullptr}

/* The core locator-filter property of discovery data. */
struct PRESLocatorFilterQosProperty {
    PRESSequenceLocatorFilterPolicy locatorFilters;
    const char *filterName;
};

void DDS_LocatorFilterQosPolicy_initialize(DDS_LocatorFilterQosPolicy *self);
void DDS_LocatorFilterQosPolicy_finalize(DDS_LocatorFilterQosPolicy *self);
DDS_LocatorFilterQosPolicy *DDS_LocatorFilterQosPolicy_copy(DDS_LocatorFilterQosPolicy *self,
                                                            const DDS_LocatorFilterQosPolicy *other);
DDS_ReturnCode_t DDS_LocatorFilterQosPolicy_from_presentation_qos_property(DDS_LocatorFilterQosPolicy *self,
                                                                           const PRESLocatorFilterQosProperty *src);

#endif
