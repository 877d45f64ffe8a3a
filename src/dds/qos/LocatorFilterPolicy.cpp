#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/LocatorFilterPolicy.h"
#include "dds/qos/MultiChannel.h"
#include "dds/qos/PolicyLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

void DDS_LocatorFilterQosPolicy_initialize(DDS_LocatorFilterQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "bad parameter");
        return;
    }
    DDS_LocatorFilterSeq_initialize(&self->locator_filters);
    self->filter_name = nullptr;
}

void DDS_LocatorFilterQosPolicy_finalize(DDS_LocatorFilterQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "bad parameter");
        return;
    }
    DDS_MultiChannelQosPolicy_free_filter_nameI(&self->filter_name);
    if (DDS_LocatorFilterSeq_has_ownership(&self->locator_filters)) {
        DDS_LocatorFilterSeq_finalize(&self->locator_filters);
    } else {
        DDS_LocatorFilterSeq_initialize(&self->locator_filters);
    }
}

/* Keeps an equal name in place, else replaces it by a heap copy (or nothing). */
static QELBool DDS_LocatorFilterQosPolicy_copyNameI(DDS_LocatorFilterQosPolicy *self, const char *name)
{
    if (self->filter_name != nullptr && name != nullptr && strcmp(self->filter_name, name) == 0) {
        return QEL_TRUE;
    }
    DDS_MultiChannelQosPolicy_free_filter_nameI(&self->filter_name);
    if (name == nullptr) {
        return QEL_TRUE;
    }
    self->filter_name = DDS_String_dup(name);
    return self->filter_name != nullptr;
}

DDS_LocatorFilterQosPolicy *DDS_LocatorFilterQosPolicy_copy(DDS_LocatorFilterQosPolicy *self,
                                                            const DDS_LocatorFilterQosPolicy *other)
{
    if (self == nullptr || other == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "bad parameter");
        return nullptr;
    }
    if (self == other) {
        return self;
    }
    if (!DDS_LocatorFilterQosPolicy_copyNameI(self, other->filter_name) ||
        DDS_LocatorFilterSeq_copy(&self->locator_filters, &other->locator_filters) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "copy policy");
        return nullptr;
    }
    return self;
}

DDS_ReturnCode_t DDS_LocatorFilterQosPolicy_from_presentation_qos_property(DDS_LocatorFilterQosPolicy *self,
                                                                           const PRESLocatorFilterQosProperty *src)
{
    if (self == nullptr || src == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_LocatorFilterQosPolicy_copyNameI(self, src->filterName)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "filter_name");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_LocatorFilterSeq_from_presentation_sequence(&self->locator_filters, &src->locatorFilters);
}
