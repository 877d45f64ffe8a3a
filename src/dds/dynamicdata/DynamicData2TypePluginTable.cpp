#include "dds/dynamicdata/DynamicData2PluginLog.h"
#include "dds/dynamicdata/DynamicData2TypePlugin.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

/* Key-kind slots: keyed types answer unsupported, keyless ones "no key". */
int32_t returnUnsupported(void)
{
    return DDS_RETCODE_UNSUPPORTED;
}

int32_t returnNoKey(void)
{
    return 0;
}

} // namespace

PRESTypePlugin *DDS_DynamicData2TypePlugin_new(const char *, DDS_DynamicData2PluginSupport *support)
{
    PRESTypePlugin *plugin = nullptr;
    if (QELOsapiHeap_allocateStructure(&plugin, struct PRESTypePlugin) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_STRUCTURE_SPACE_d, (int)sizeof(PRESTypePlugin));
        return nullptr;
    }
    plugin->on_participant_attached = DDS_DynamicData2TypePlugin_on_participant_attached;
    plugin->on_participant_detached = DDS_DynamicData2TypePlugin_on_participant_detached;
    plugin->on_endpoint_attached = DDS_DynamicData2TypePlugin_on_endpoint_attached;
    plugin->on_endpoint_detached = DDS_DynamicData2TypePlugin_on_endpoint_detached;
    plugin->copy_sample = DDS_DynamicDataTypePlugin_copy_sample;
    plugin->create_sample = DDS_DynamicData2TypePlugin_create_sample;
    plugin->destroy_sample = DDS_DynamicData2TypePlugin_destroy_sample;
    plugin->instance_to_keyhash = DDS_DynamicData2TypePlugin_instance_to_keyhash;
    plugin->serialized_sample_to_keyhash = DDS_DynamicData2TypePlugin_serialized_sample_to_keyhash;
    plugin->serialize = DDS_DynamicData2TypePlugin_serialize;
    plugin->deserialize = DDS_DynamicData2TypePlugin_deserialize;
    plugin->get_sample = DDS_DynamicData2TypePlugin_get_sample;
    plugin->return_sample = DDS_DynamicData2TypePlugin_return_sample;
    plugin->get_serialized_sample_max_size = DDS_DynamicData2TypePlugin_get_serialized_sample_max_size;
    plugin->get_serialized_sample_min_size = DDS_DynamicData2TypePlugin_get_serialized_sample_min_size;
    plugin->get_serialized_sample_size = DDS_DynamicData2TypePlugin_get_serialized_sample_size;
    plugin->get_key_kind = support->keyed ? returnUnsupported : returnNoKey;
    plugin->get_key = PRESTypePluginDefaultEndpointData_getKey;
    plugin->return_key = PRESTypePluginDefaultEndpointData_returnKey;
    plugin->get_serialized_key_max_size = DDS_DynamicData2TypePlugin_get_serialized_key_max_size;
    plugin->instance_to_key = DDS_DynamicDataTypePlugin_copy_sample;
    plugin->key_to_instance = DDS_DynamicDataTypePlugin_copy_sample;
    plugin->serialize_key = DDS_DynamicData2TypePlugin_serialize_key;
    plugin->deserialize_key = DDS_DynamicData2TypePlugin_deserialize_key;
    plugin->deserialize_key_sample = DDS_DynamicData2TypePlugin_deserialize_key_sample;
    plugin->get_buffer = PRESTypePluginDefaultEndpointData_getBuffer;
    plugin->return_buffer = PRESTypePluginDefaultEndpointData_returnBuffer;
    plugin->typeCode = support->optimizedType->typeCode;
    plugin->dynamicType = support->givenType->typeCode;
    plugin->kind = DDS_DYNAMIC_DATA2_TYPE_PLUGIN_KIND;
    plugin->version = DDS_DYNAMIC_DATA2_TYPE_PLUGIN_VERSION;
    plugin->endpointTypeName = DDS_DYNAMIC_DATA2_TYPE_PLUGIN_ENDPOINT_TYPE_NAME;
    plugin->selfReference = support->property.keepSerialized ? plugin : nullptr;
    plugin->dynamicDataOption = support->zeroCopy ? 1u : 0u;
    return plugin;
}
