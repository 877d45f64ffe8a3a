#include "dds/dynamicdata/DynamicDataTypeSupport.h"
#include "dds/factory/ExternalServices.h"

namespace {

/* The factory's XML plug-in makes proxy type supports of XML-defined types through this entry. */
const DDS_DynamicDataServices g_services = {
    DDS_DynamicDataProxyTypeSupport_new,
};

} // namespace

void DDS_DynamicDataTypeSupport_registerFactoryServices(void)
{
    DDS_DynamicDataServices_register(&g_services);
}
