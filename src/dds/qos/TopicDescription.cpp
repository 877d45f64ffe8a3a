/* Topic names read by the policy checks, and the dynamic-data generation switch. */
#include "dds/qos/TopicDescription.h"

#include "dds/infrastructure/DDSLogMessages.h"

namespace {

bool missing(const DDS_TopicDescription *self)
{
    if (self == nullptr) {
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_TOPIC, QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return true;
    }
    return false;
}

bool unknownKind(const DDS_TopicDescription *self)
{
    if (missing(self)) {
        return true;
    }
    if (self->kind != DDS_TOPIC_DESCRIPTION_KIND_TOPIC &&
        self->kind != DDS_TOPIC_DESCRIPTION_KIND_CONTENT_FILTERED_TOPIC) {
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_TOPIC, QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s,
                   "self->_kind");
        return true;
    }
    return false;
}

} // namespace

const char *DDS_TopicDescription_get_name(const DDS_TopicDescription *self)
{
    if (unknownKind(self)) {
        return nullptr;
    }
    const DDS_TopicDescriptionServices *services = DDS_TopicDescriptionServices_get();
    return services->DDS_TopicDescription_get_presentation_nameI != nullptr
               ? services->DDS_TopicDescription_get_presentation_nameI(self)
               : nullptr;
}

const char *DDS_TopicDescription_get_type_name(const DDS_TopicDescription *self)
{
    if (unknownKind(self)) {
        return nullptr;
    }
    const DDS_TopicDescriptionServices *services = DDS_TopicDescriptionServices_get();
    return services->DDS_TopicDescription_get_presentation_type_nameI != nullptr
               ? services->DDS_TopicDescription_get_presentation_type_nameI(self)
               : nullptr;
}

const char *DDS_TopicDescription_get_endpoint_type_name(const DDS_TopicDescription *self)
{
    return missing(self) ? nullptr : self->endpoint_type_name;
}

uint8_t DDS_DynamicData_g_implementationSelector = 1;

DDS_Boolean DDS_DynamicData_is_first_generation_enabled(void)
{
    return DDS_DynamicData_g_implementationSelector == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
