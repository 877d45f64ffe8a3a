#include <string.h>

#include <mutex>

#include "disc/BuiltinParameter.h"
#include "disc/simple/ParticipantState.h"
#include "osapi/Heap.h"
#include "pres/common/TypePluginDefault.h"

namespace {

const int32_t kStateWriterEndpointKind = 2;

PRESTypePluginDefaultEndpointData *stateDefaults(PRESTypePluginEndpointData endpointData)
{
    return (PRESTypePluginDefaultEndpointData *)endpointData;
}

void *newState(void)
{
    DISCParticipantState *state = nullptr;
    if (QELOsapiHeap_allocateStructure(&state, DISCParticipantState) != nullptr) {
        memset(state, 0, sizeof(*state));
    }
    return state;
}

void *newStateKey(void)
{
    MIGRtpsGuid *key = nullptr;
    if (QELOsapiHeap_allocateStructure(&key, MIGRtpsGuid) != nullptr) {
        memset(key, 0, sizeof(*key));
    }
    return key;
}

void freeStateRecord(void *record)
{
    if (record != nullptr) {
        QELOsapiHeap_freeStructure(record);
    }
}

PRESTypePluginParticipantData stateAttachParticipant(void *, const PRESTypePluginParticipantInfo *info, QELBool, void *,
                                                     DDS_TypeCode *)
{
    return PRESTypePluginDefaultParticipantData_new(info);
}

void stateDetachParticipant(PRESTypePluginParticipantData participantData)
{
    PRESTypePluginDefaultParticipantData_delete((PRESTypePluginDefaultParticipantData *)participantData);
}

uint32_t stateMaxSize(PRESTypePluginEndpointData, QELBool includeEncapsulation, QELCdrEncapsulationId,
                      uint32_t currentAlignment)
{
    uint32_t offset = currentAlignment;
    if (includeEncapsulation) {
        offset = ((offset + 1u) & ~1u) + QEL_CDR_ENCAPSULATION_HEADER_SIZE;
    }
    offset = ((offset + 3u) & ~3u) + 4u;
    offset += DISCBuiltin_getGuidAlignedSize(offset);
    offset += DISCBuiltin_getGuidAlignedSize(offset);
    return offset - currentAlignment;
}

uint32_t stateKeyMaxSize(PRESTypePluginEndpointData, QELBool includeEncapsulation, QELCdrEncapsulationId,
                         uint32_t currentAlignment)
{
    uint32_t offset = currentAlignment;
    if (includeEncapsulation) {
        offset = ((offset + 1u) & ~1u) + QEL_CDR_ENCAPSULATION_HEADER_SIZE;
    }
    offset += DISCBuiltin_getGuidAlignedSize(offset);
    return offset - currentAlignment;
}

PRESTypePluginEndpointData stateAttachEndpoint(PRESTypePluginParticipantData participantData,
                                               const PRESTypePluginEndpointInfo *endpointInfo, QELBool, void *)
{
    PRESTypePluginDefaultEndpointData *data = PRESTypePluginDefaultEndpointData_newWithSampleFunctions(
        (PRESTypePluginDefaultParticipantData *)participantData, endpointInfo, newState, freeStateRecord, newStateKey,
        freeStateRecord);
    if (data == nullptr) {
        return nullptr;
    }
    if (endpointInfo->endpointKind == kStateWriterEndpointKind &&
        !PRESTypePluginDefaultEndpointData_createWriterPool(data, endpointInfo, stateMaxSize, nullptr, nullptr,
                                                            nullptr)) {
        PRESTypePluginDefaultEndpointData_delete(data);
        return nullptr;
    }
    return data;
}

void stateDetachEndpoint(PRESTypePluginEndpointData endpointData)
{
    PRESTypePluginDefaultEndpointData_delete(stateDefaults(endpointData));
}

QELBool stateCopy(PRESTypePluginEndpointData, void *destination, const void *source)
{
    memcpy(destination, source, sizeof(DISCParticipantState));
    return QEL_TRUE;
}

QELBool stateWriteHeader(QELCdrStream *stream, QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId)
{
    return !serializeEncapsulation || QELCdrStream_writeEncapsulationHeader(stream, encapsulationId);
}

QELBool stateSerialize(PRESTypePluginEndpointData endpointData, const void *sample, QELCdrStream *stream,
                       QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                       void *endpointPluginQos)
{
    const DISCParticipantState *state = (const DISCParticipantState *)sample;
    if (!stateWriteHeader(stream, serializeEncapsulation, encapsulationId)) {
        return QEL_FALSE;
    }
    if (!serializeSample) {
        return QEL_TRUE;
    }
    return (QELCdrStream_serializeLong(stream, state->state) &&
            DISCBuiltin_serializeGuid(endpointData, &state->participantGuid, stream, QEL_FALSE, encapsulationId,
                                      QEL_TRUE, endpointPluginQos) &&
            DISCBuiltin_serializeGuid(endpointData, &state->key, stream, QEL_FALSE, encapsulationId, QEL_TRUE,
                                      endpointPluginQos))
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool stateDeserialize(PRESTypePluginEndpointData endpointData, void **sample, QELBool *, QELCdrStream *stream,
                         QELBool deserializeEncapsulation, QELBool deserializeSample, void *endpointPluginQos)
{
    DISCParticipantState *state = (DISCParticipantState *)*sample;
    if (deserializeEncapsulation && !QELCdrStream_readEncapsulationHeader(stream)) {
        return QEL_FALSE;
    }
    if (!deserializeSample) {
        return QEL_TRUE;
    }
    return (QELCdrStream_deserializeLong(stream, &state->state) &&
            DISCBuiltin_deserializeGuid(endpointData, &state->participantGuid, stream, QEL_FALSE, QEL_TRUE,
                                        endpointPluginQos) &&
            DISCBuiltin_deserializeGuid(endpointData, &state->key, stream, QEL_FALSE, QEL_TRUE, endpointPluginQos))
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool stateSerializeKey(PRESTypePluginEndpointData endpointData, const void *sample, QELCdrStream *stream,
                          QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId, QELBool serializeKey,
                          void *endpointPluginQos)
{
    const DISCParticipantState *state = (const DISCParticipantState *)sample;
    return (stateWriteHeader(stream, serializeEncapsulation, encapsulationId) &&
            (!serializeKey || DISCBuiltin_serializeGuid(endpointData, &state->key, stream, QEL_FALSE, encapsulationId,
                                                        QEL_TRUE, endpointPluginQos)))
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool stateDeserializeKey(PRESTypePluginEndpointData endpointData, void **sample, QELBool *, QELCdrStream *stream,
                            QELBool deserializeEncapsulation, QELBool deserializeKey, void *endpointPluginQos)
{
    DISCParticipantState *state = (DISCParticipantState *)*sample;
    if (deserializeEncapsulation && !QELCdrStream_readEncapsulationHeader(stream)) {
        return QEL_FALSE;
    }
    return !deserializeKey ||
           DISCBuiltin_deserializeGuid(endpointData, &state->key, stream, QEL_FALSE, QEL_TRUE, endpointPluginQos);
}

int32_t stateKeyKind(void)
{
    return PRES_TYPEPLUGIN_GET_KEY;
}

QELBool stateInstanceToKey(PRESTypePluginEndpointData, void *key, const void *instance)
{
    *(MIGRtpsGuid *)key = ((const DISCParticipantState *)instance)->key;
    return QEL_TRUE;
}

QELBool stateKeyToInstance(PRESTypePluginEndpointData, void *instance, const void *key)
{
    DISCParticipantState *state = (DISCParticipantState *)instance;
    memset(state, 0, sizeof(*state));
    state->state = DISC_PARTICIPANT_STATE_FROM_KEY;
    state->key = *(const MIGRtpsGuid *)key;
    return QEL_TRUE;
}

/* The key GUID's four words, each most significant octet first. */
void stateKeyHash(const MIGRtpsGuid *guid, MIGRtpsKeyHash *keyHash)
{
    memset(keyHash, 0, sizeof(*keyHash));
    const uint32_t words[4] = {guid->prefix.hostId, guid->prefix.appId, guid->prefix.instanceId, guid->objectId};
    for (int word = 0; word < 4; ++word) {
        for (int octet = 0; octet < 4; ++octet) {
            keyHash->value[4 * word + octet] = (unsigned char)(words[word] >> (24 - 8 * octet));
        }
    }
    keyHash->length = 16;
}

QELBool stateInstanceToKeyHash(PRESTypePluginEndpointData, MIGRtpsKeyHash *keyHash, const void *instance,
                               QELCdrEncapsulationId)
{
    stateKeyHash(&((const DISCParticipantState *)instance)->key, keyHash);
    return QEL_TRUE;
}

QELBool stateSerializedSampleToKeyHash(PRESTypePluginEndpointData endpointData, QELCdrStream *stream,
                                       MIGRtpsKeyHash *keyHash, QELBool streamHasEncapsulation, void *endpointPluginQos)
{
    DISCParticipantState state;
    memset(&state, 0, sizeof(state));
    void *sample = &state;
    if (!stateDeserialize(endpointData, &sample, nullptr, stream, streamHasEncapsulation, QEL_TRUE,
                          endpointPluginQos)) {
        return QEL_FALSE;
    }
    stateKeyHash(&state.key, keyHash);
    return QEL_TRUE;
}

void *stateCreateSample(PRESTypePluginEndpointData endpointData)
{
    return PRESTypePluginDefaultEndpointData_createSample(endpointData);
}

QELBool stateDestroySample(PRESTypePluginEndpointData endpointData, void *sample)
{
    return PRESTypePluginDefaultEndpointData_deleteSample(endpointData, sample);
}

QELBool stateGetBuffer(PRESTypePluginEndpointData endpointData, REDABuffer *buffer,
                       QELCdrEncapsulationId encapsulationId, const void *sample)
{
    return PRESTypePluginDefaultEndpointData_getBuffer(endpointData, buffer, encapsulationId, sample);
}

void stateReturnBuffer(PRESTypePluginEndpointData endpointData, REDABuffer *buffer,
                       QELCdrEncapsulationId encapsulationId)
{
    PRESTypePluginDefaultEndpointData_returnBuffer(endpointData, buffer, encapsulationId);
}

void fillStateTable(PRESTypePlugin *plugin)
{
    memset(plugin, 0, sizeof(*plugin));
    plugin->on_participant_attached = stateAttachParticipant;
    plugin->on_participant_detached = stateDetachParticipant;
    plugin->on_endpoint_attached = stateAttachEndpoint;
    plugin->on_endpoint_detached = stateDetachEndpoint;
    plugin->copy_sample = stateCopy;
    plugin->create_sample = stateCreateSample;
    plugin->destroy_sample = stateDestroySample;
    plugin->instance_to_keyhash = stateInstanceToKeyHash;
    plugin->serialized_sample_to_keyhash = stateSerializedSampleToKeyHash;
    plugin->serialize = stateSerialize;
    plugin->deserialize = stateDeserialize;
    plugin->get_sample = PRESTypePluginDefaultEndpointData_getSample;
    plugin->return_sample = PRESTypePluginDefaultEndpointData_returnSample;
    plugin->get_serialized_sample_max_size = stateMaxSize;
    plugin->get_key_kind = stateKeyKind;
    plugin->get_key = PRESTypePluginDefaultEndpointData_getKey;
    plugin->return_key = PRESTypePluginDefaultEndpointData_returnKey;
    plugin->get_serialized_key_max_size = stateKeyMaxSize;
    plugin->instance_to_key = stateInstanceToKey;
    plugin->key_to_instance = stateKeyToInstance;
    plugin->serialize_key = stateSerializeKey;
    plugin->deserialize_key = stateDeserializeKey;
    plugin->kind = PRES_TYPEPLUGIN_KIND_BUILTIN;
    plugin->version = PRES_TYPEPLUGIN_VERSION;
    plugin->get_buffer = stateGetBuffer;
    plugin->return_buffer = stateReturnBuffer;
    plugin->endpointTypeName = "DISCParticipantStateParameter";
}

} // namespace

PRESTypePlugin *DISCParticipantState_typePlugin(void)
{
    static std::mutex lock;
    static PRESTypePlugin *table = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    if (table == nullptr) {
        PRESTypePlugin *plugin = nullptr;
        if (QELOsapiHeap_allocateStructure(&plugin, PRESTypePlugin) == nullptr) {
            return nullptr;
        }
        fillStateTable(plugin);
        table = plugin;
    }
    return table;
}
