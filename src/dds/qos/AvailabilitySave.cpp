#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/Publishing.h"

void DDS_AvailabilityQosPolicy_save(const DDS_AvailabilityQosPolicy *self, const DDS_AvailabilityQosPolicy *base,
                                    QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    if (base != nullptr && DDS_AvailabilityQosPolicy_equals(self, base)) {
        return;
    }
    DDS_EndpointGroupSeq *groups = (DDS_EndpointGroupSeq *)&self->required_matched_endpoint_groups;
    DDS_XMLHelper_save_tag("availability", DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_XMLHelper_save_boolean("enable_required_subscriptions", self->enable_required_subscriptions, context);
    DDS_Duration_save("max_data_availability_waiting_time", &self->max_data_availability_waiting_time, context);
    DDS_Duration_save("max_endpoint_availability_waiting_time", &self->max_endpoint_availability_waiting_time,
                      context);
    DDS_XMLHelper_save_tag("required_matched_endpoint_groups", DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_Long length = DDS_EndpointGroupSeq_get_length(groups);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(groups, i);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_OPEN_ELEMENT, context);
        DDS_XMLHelper_save_string("role_name", group->role_name, context);
        DDS_XMLHelper_save_int("quorum_count", group->quorum_count, context);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_CLOSE_ELEMENT, context);
    }
    DDS_XMLHelper_save_tag("required_matched_endpoint_groups", DDS_XML_TAG_CLOSE_ELEMENT, context);
    DDS_XMLHelper_save_tag("availability", DDS_XML_TAG_CLOSE_ELEMENT, context);
}
