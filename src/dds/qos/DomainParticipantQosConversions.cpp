#include "dds/qos/DomainParticipantQos.h"

/* What the participant level decides when its QoS is handed to the layers below. */

static const char DDS_DOMAIN_PARTICIPANT_LOAD_PLUGIN_PROPERTY[] = "com.qel.serv.load_plugin";

DDS_Boolean DDS_DomainParticipantQos_has_load_plugin_propertyI(const DDS_DomainParticipantQos *self)
{
    return DDS_PropertyQosPolicyHelper_lookup_property(const_cast<DDS_PropertyQosPolicy *>(&self->property),
                                                       DDS_DOMAIN_PARTICIPANT_LOAD_PLUGIN_PROPERTY) != nullptr
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}
