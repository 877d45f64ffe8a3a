/* The process-wide hook through which the QoS profile engine joins the DDS XML parser. */

#include "dds/xml/QosProfilePlugin.h"

static const DDS_XMLQosProfilePlugin *DDS_XMLQosProfilePlugin_g_installed = nullptr;

void DDS_XMLQosProfilePlugin_install(const DDS_XMLQosProfilePlugin *plugin)
{
    __atomic_store_n(&DDS_XMLQosProfilePlugin_g_installed, plugin, __ATOMIC_RELEASE);
}

const DDS_XMLQosProfilePlugin *DDS_XMLQosProfilePlugin_get(void)
{
    return __atomic_load_n(&DDS_XMLQosProfilePlugin_g_installed, __ATOMIC_ACQUIRE);
}
