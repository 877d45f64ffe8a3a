/* The process-wide hook through which the type-definition module joins the DDS XML parser. */

#include "dds/xml/TypeDefinition.h"

static const DDS_XMLTypeDefinitionPlugin *DDS_XMLTypeDefinitionPlugin_g_installed = nullptr;

void DDS_XMLTypeDefinitionPlugin_install(const DDS_XMLTypeDefinitionPlugin *plugin)
{
    __atomic_store_n(&DDS_XMLTypeDefinitionPlugin_g_installed, plugin, __ATOMIC_RELEASE);
}

const DDS_XMLTypeDefinitionPlugin *DDS_XMLTypeDefinitionPlugin_get(void)
{
    return __atomic_load_n(&DDS_XMLTypeDefinitionPlugin_g_installed, __ATOMIC_ACQUIRE);
}
