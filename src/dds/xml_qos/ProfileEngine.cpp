/* The QoS profile engine as the DDS XML parser's plug-in for the QoS tags. */

#include "dds/xml_qos/ProfileEngine.h"
#include "dds/xml_qos/XMLQos.h"
#include "dds/xml_qos/XMLQosProfile.h"


static const DDS_XMLQosProfilePlugin DDS_XML_QOS_PROFILE_ENGINE = {
    {DDS_XMLQos_on_start_tag, DDS_XMLQos_on_end_tag, DDS_XMLQos_new, DDS_XMLQos_delete, DDS_XMLQos_save},
    {nullptr, DDS_XMLQosProfile_on_end_tag, DDS_XMLQosProfile_new, DDS_XMLQosProfile_delete, DDS_XMLQosProfile_save},
    {DDS_XMLQos_on_start_tag, DDS_XMLQos_on_end_tag, DDS_XMLQos_new, DDS_XMLQos_delete, nullptr},
};

const DDS_XMLQosProfilePlugin *DDS_XMLQosProfileEngine_get_plugin(void)
{
    return &DDS_XML_QOS_PROFILE_ENGINE;
}

void DDS_XMLQosProfileEngine_install(void)
{
    DDS_XMLQosProfilePlugin_install(&DDS_XML_QOS_PROFILE_ENGINE);
}
