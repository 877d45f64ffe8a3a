#include <mutex>

#include "disc/BuiltinPluginTableI.h"
#include "disc/ParticipantData.h"
#include "osapi/Heap.h"

namespace {

PRESTypePluginDefaultEndpointData *defaultOf(PRESTypePluginEndpointData endpointData)
{
    return ((DISCBuiltinTopicParticipantDataPluginEndpointData *)endpointData)->defaultEndpointData;
}

PRESTypePluginParticipantData attachParticipant(void *, const PRESTypePluginParticipantInfo *participantInfo, QELBool,
                                                void *, DDS_TypeCode *)
{
    return PRESTypePluginDefaultParticipantData_new(participantInfo);
}

void detachParticipant(PRESTypePluginParticipantData participantData)
{
    PRESTypePluginDefaultParticipantData_delete((PRESTypePluginDefaultParticipantData *)participantData);
}

void *createSample(PRESTypePluginEndpointData endpointData)
{
    return PRESTypePluginDefaultEndpointData_createSample(defaultOf(endpointData));
}

QELBool destroySample(PRESTypePluginEndpointData endpointData, void *sample)
{
    return PRESTypePluginDefaultEndpointData_deleteSample(defaultOf(endpointData), sample);
}

int32_t keyKind(void)
{
    return 1;
}

QELBool getBuffer(PRESTypePluginEndpointData endpointData, REDABuffer *buffer, QELCdrEncapsulationId encapsulationId,
                  const void *sample)
{
    return PRESTypePluginDefaultEndpointData_getBuffer(defaultOf(endpointData), buffer, encapsulationId, sample);
}

void returnBuffer(PRESTypePluginEndpointData endpointData, REDABuffer *buffer, QELCdrEncapsulationId encapsulationId)
{
    PRESTypePluginDefaultEndpointData_returnBuffer(defaultOf(endpointData), buffer, encapsulationId);
}

QELBool copyParticipantSample(PRESTypePluginEndpointData endpointData, void *destination, const void *source)
{
    return DISCBuiltinTopicParticipantDataPlugin_copySample(
        endpointData, (DISCBuiltinTopicParticipantData *)destination, (const DISCBuiltinTopicParticipantData *)source);
}

void fillParticipantTable(PRESTypePlugin *plugin)
{
    plugin->on_endpoint_attached = DISCBuiltinTopicParticipantDataPlugin_onEndpointAttached;
    plugin->on_endpoint_detached = DISCBuiltinTopicParticipantDataPlugin_onEndpointDetached;
    plugin->copy_sample = copyParticipantSample;
    plugin->instance_to_keyhash = DISCBuiltinTopicParticipantDataPlugin_instanceToKeyHash;
    plugin->serialized_sample_to_keyhash = DISCBuiltinTopicParticipantDataPlugin_serializedSampleToKeyHash;
    plugin->serialize = DISCBuiltinTopicParticipantDataPlugin_serialize;
    plugin->deserialize = DISCBuiltinTopicParticipantDataPlugin_deserialize;
    plugin->get_sample = DISCBuiltinTopicParticipantDataPlugin_getSample;
    plugin->return_sample = DISCBuiltinTopicParticipantDataPlugin_returnSample;
    plugin->get_serialized_sample_max_size = DISCBuiltinTopicParticipantDataPlugin_getSerializedSampleMaxSize;
    plugin->get_serialized_key_max_size = DISCBuiltinTopicParticipantDataPlugin_getSerializedKeyMaxSize;
    plugin->serialize_key = DISCBuiltinTopicParticipantDataPlugin_serializeKey;
    plugin->deserialize_key = DISCBuiltinTopicParticipantDataPlugin_deserializeKey;
    plugin->endpointTypeName = "DISCBuiltinTopicParticipant";
}

} // namespace

void DISCBuiltin_fillDefaultPluginSlotsI(PRESTypePlugin *plugin)
{
    plugin->on_participant_attached = attachParticipant;
    plugin->on_participant_detached = detachParticipant;
    plugin->create_sample = createSample;
    plugin->destroy_sample = destroySample;
    plugin->get_key_kind = keyKind;
    plugin->get_buffer = getBuffer;
    plugin->return_buffer = returnBuffer;
    plugin->kind = PRES_TYPEPLUGIN_KIND_BUILTIN;
    plugin->version = PRES_TYPEPLUGIN_VERSION;
}

PRESTypePlugin *DISCBuiltin_getPluginTableI(PRESTypePlugin **table, void *lock, void (*fill)(PRESTypePlugin *plugin))
{
    std::lock_guard<std::mutex> guard(*(std::mutex *)lock);
    if (*table != nullptr) {
        return *table;
    }
    PRESTypePlugin *plugin = nullptr;
    if (QELOsapiHeap_allocateStructure(&plugin, PRESTypePlugin) == nullptr) {
        return nullptr;
    }
    DISCBuiltin_fillDefaultPluginSlotsI(plugin);
    fill(plugin);
    *table = plugin;
    return plugin;
}

PRESTypePlugin *DISCBuiltinTopicParticipantDataPlugin_get(void)
{
    static std::mutex lock;
    static PRESTypePlugin *table = nullptr;
    return DISCBuiltin_getPluginTableI(&table, &lock, fillParticipantTable);
}
