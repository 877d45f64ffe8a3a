#include <string.h>

#include "dds/dynamicdata/DynamicData1PluginLog.h"
#include "dds/dynamicdata/DynamicData1TypePlugin.h"
#include "dds/typecode/TypeCodeSizes.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

int32_t keyedKind(void)
{
    return PRES_TYPEPLUGIN_GET_KEY;
}
int32_t unkeyedKind(void)
{
    return PRES_TYPEPLUGIN_NO_KEY;
}

QELBool deserializeKeyThroughReference(PRESTypePluginEndpointData endpointData, void **sample, QELBool *,
                                       QELCdrStream *stream, QELBool deserializeEncapsulation, QELBool deserializeKey,
                                       void *endpointPluginQos)
{
    return DDS_DynamicDataTypePlugin_deserialize_key(endpointData, sample != nullptr ? *sample : nullptr, stream,
                                                     deserializeEncapsulation, deserializeKey, endpointPluginQos);
}

void deleteParticipantData(PRESTypePluginParticipantData participantData)
{
    PRESTypePluginDefaultParticipantData_delete(static_cast<PRESTypePluginDefaultParticipantData *>(participantData));
}

} // namespace

PRESTypePlugin *DDS_DynamicDataTypePlugin_new(const char *, DDS_DynamicDataPluginSupport *support)
{
    if (support == nullptr)
        return nullptr;
    PRESTypePlugin *plugin = nullptr;
    if (QELOsapiHeap_allocateStructure(&plugin, struct PRESTypePlugin) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(PRESTypePlugin));
        return nullptr;
    }
    /* Registrations are compared bytewise: every slot not set stays zero. */
    memset(plugin, 0, sizeof(*plugin));
    plugin->on_participant_attached = DDS_DynamicDataTypePlugin_on_participant_attached;
    plugin->on_participant_detached = deleteParticipantData;
    plugin->on_endpoint_attached = DDS_DynamicDataTypePlugin_on_endpoint_attached;
    plugin->on_endpoint_detached = DDS_DynamicDataTypePlugin_on_endpoint_detached;
    plugin->copy_sample = DDS_DynamicDataTypePlugin_copy_sample;
    plugin->create_sample = PRESTypePluginDefaultEndpointData_createSample;
    plugin->destroy_sample = PRESTypePluginDefaultEndpointData_deleteSample;
    plugin->instance_to_keyhash = DDS_DynamicDataTypePlugin_instance_to_keyhash;
    plugin->serialized_sample_to_keyhash = DDS_DynamicDataTypePlugin_serialized_sample_to_keyhash;
    plugin->serialize = DDS_DynamicDataTypePlugin_serialize;
    plugin->deserialize = DDS_DynamicDataTypePlugin_deserialize;
    plugin->get_sample = PRESTypePluginDefaultEndpointData_getSample;
    plugin->return_sample = PRESTypePluginDefaultEndpointData_returnSample;
    plugin->get_serialized_sample_max_size = DDS_DynamicDataTypePlugin_get_serialized_sample_max_size;
    plugin->get_serialized_sample_min_size = DDS_DynamicDataTypePlugin_get_serialized_sample_min_size;
    plugin->get_serialized_sample_size = DDS_DynamicDataTypePlugin_get_serialized_sample_size;
    plugin->get_key_kind = support->keyed ? keyedKind : unkeyedKind;
    plugin->get_key = PRESTypePluginDefaultEndpointData_getKey;
    plugin->return_key = PRESTypePluginDefaultEndpointData_returnKey;
    plugin->get_serialized_key_max_size = DDS_DynamicDataTypePlugin_get_serialized_key_max_size;
    plugin->instance_to_key = DDS_DynamicDataTypePlugin_copy_sample;
    plugin->key_to_instance = DDS_DynamicDataTypePlugin_copy_sample;
    plugin->serialize_key = DDS_DynamicDataTypePlugin_serialize_key;
    plugin->deserialize_key = deserializeKeyThroughReference;
    plugin->deserialize_key_sample = DDS_DynamicDataTypePlugin_deserialize_key;
    plugin->get_buffer = PRESTypePluginDefaultEndpointData_getBuffer;
    plugin->return_buffer = PRESTypePluginDefaultEndpointData_returnBuffer;
    plugin->typeCode = DDS_TypeCode_is_type_raw(support->type) ? nullptr : support->type;
    plugin->kind = DDS_DYNAMIC_DATA1_TYPE_PLUGIN_KIND;
    plugin->version = DDS_DYNAMIC_DATA1_TYPE_PLUGIN_VERSION;
    plugin->endpointTypeName = DDS_DYNAMIC_DATA1_TYPE_PLUGIN_ENDPOINT_TYPE_NAME;
    plugin->selfReference = support->property.keepSerialized ? plugin : nullptr;
    return plugin;
}

void DDS_DynamicDataTypePlugin_delete(PRESTypePlugin *self)
{
    if (self != nullptr)
        QELOsapiHeap_freeStructure(self);
}
