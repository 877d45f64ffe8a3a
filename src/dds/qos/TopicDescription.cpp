/* Topic names read by the policy checks, and the dynamic-data generation switch. */
#include "dds/qos/TopicDescription.h"

#include "dds/infrastructure/DDSLogMessages.h"

namespace {

/* The generation the dynamic-data layer runs; nothing in the process changes it. */
const bool FIRST_GENERATION_SELECTED = false;

bool missing(const DDS_TopicDescription *self)
{
    if (self == nullptr) {
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_TOPIC, QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return true;
    }
    return false;
}

} // namespace

const char *DDS_TopicDescription_get_name(const DDS_TopicDescription *self)
{
    return missing(self) ? nullptr : self->name;
}

const char *DDS_TopicDescription_get_type_name(const DDS_TopicDescription *self)
{
    return missing(self) ? nullptr : self->type_name;
}

const char *DDS_TopicDescription_get_endpoint_type_name(const DDS_TopicDescription *self)
{
    return missing(self) ? nullptr : self->endpoint_type_name;
}

DDS_Boolean DDS_DynamicData_is_first_generation_enabled(void)
{
    return FIRST_GENERATION_SELECTED ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
