#include <string.h>

#include "cdr/KeyHash.h"
#include "cdr/Md5.h"
#include "dds/domain/BuiltinChannelPlugin.h"
#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinTopicDataPlugin.h"
#include "dds/domain/BuiltinTypesI.h"
#include "osapi/Heap.h"
#include "osapi/Osapi.h"
#include "pres/common/TypePluginDefault.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* The key is always 20 octets (service id and GUID), so a small key stream always holds it. */
const uint32_t kChannelKeyStreamSize = 64u;

PRESTypePluginParticipantData channelAttachParticipant(void *, const PRESTypePluginParticipantInfo *participantInfo,
                                                       QELBool, void *, DDS_TypeCode *)
{
    return PRESTypePluginDefaultParticipantData_new(participantInfo);
}

QELBool channelCopyServiceRequest(PRESTypePluginEndpointData, void *destination, const void *source)
{
    return DDS_ServiceRequest_copy((DDS_ServiceRequest *)destination, (const DDS_ServiceRequest *)source);
}

QELBool channelCopyGenericMessage(PRESTypePluginEndpointData, void *destination, const void *source)
{
    return DDS_ParticipantGenericMessage_copy((DDS_ParticipantGenericMessage *)destination,
                                              (const DDS_ParticipantGenericMessage *)source);
}

QELBool channelCreateServiceRequestKey(void **key, void *)
{
    return DDS_ServiceRequestPluginSupport_create_key(key) != nullptr ? QEL_TRUE : QEL_FALSE;
}

QELBool channelCreateServiceRequest(void **sample, void *)
{
    return DDS_ServiceRequestPluginSupport_create_data(sample) != nullptr ? QEL_TRUE : QEL_FALSE;
}

void channelDestroyServiceRequest(void **sample, void *)
{
    DDS_ServiceRequestPluginSupport_destroy_data((DDS_ServiceRequest *)*sample);
    *sample = nullptr;
}

QELBool channelCreateGenericMessage(void **sample, void *)
{
    return DDS_ParticipantGenericMessagePluginSupport_create_data(sample) != nullptr ? QEL_TRUE : QEL_FALSE;
}

void channelDestroyGenericMessage(void **sample, void *)
{
    DDS_ParticipantGenericMessagePluginSupport_destroy_data((DDS_ParticipantGenericMessage *)*sample);
    *sample = nullptr;
}

/* The writer pools size every sample exactly: the maximum is unbounded. */
PRESTypePluginEndpointData channelAttachEndpoint(PRESTypePluginParticipantData participantData,
                                                 const PRESTypePluginEndpointInfo *endpointInfo, bool serviceRequest)
{
    PRESTypePluginDefaultEndpointData *data = PRESTypePluginDefaultEndpointData_newWithSampleFunctionsAndParams(
        (PRESTypePluginDefaultParticipantData *)participantData, endpointInfo,
        serviceRequest ? channelCreateServiceRequest : channelCreateGenericMessage, nullptr,
        serviceRequest ? channelDestroyServiceRequest : channelDestroyGenericMessage, nullptr,
        serviceRequest ? channelCreateServiceRequestKey : nullptr, nullptr,
        serviceRequest ? channelDestroyServiceRequest : nullptr, nullptr);
    if (data == nullptr) {
        return nullptr;
    }
    if (serviceRequest &&
        !PRESTypePluginDefaultEndpointData_createMD5StreamWithInfo(data, endpointInfo, kChannelKeyStreamSize, 0)) {
        PRESTypePluginDefaultEndpointData_delete(data);
        return nullptr;
    }
    if (endpointInfo->endpointKind == PRES_TYPEPLUGIN_ENDPOINT_WRITER) {
        data->serializedSampleMaxSize = DDS_CHANNEL_TYPE_UNBOUNDED_SIZE;
        PRESTypePluginGetSerializedSampleSizeFunction exactSize =
            serviceRequest ? DDS_ServiceRequestPlugin_get_serialized_sample_size
                           : DDS_ParticipantGenericMessagePlugin_get_serialized_sample_size;
        if (!PRESTypePluginDefaultEndpointData_createWriterPool(
                data, endpointInfo, DDS_ChannelTypePlugin_get_unbounded_size, data, exactSize, data)) {
            PRESTypePluginDefaultEndpointData_delete(data);
            return nullptr;
        }
    }
    return data;
}

PRESTypePlugin *channelNewPlugin(bool serviceRequest)
{
    PRESTypePlugin *plugin = nullptr;
    if (QELOsapiHeap_allocateStructure(&plugin, struct PRESTypePlugin) == nullptr) {
        return nullptr;
    }
    plugin->on_participant_attached = channelAttachParticipant;
    plugin->on_participant_detached = DDS_BuiltinTopicDataPlugin_onParticipantDetached;
    plugin->on_endpoint_detached = DDS_ChannelTypePlugin_on_endpoint_detached;
    plugin->create_sample = PRESTypePluginDefaultEndpointData_createSample;
    plugin->destroy_sample = PRESTypePluginDefaultEndpointData_deleteSample;
    plugin->get_sample = PRESTypePluginDefaultEndpointData_getSample;
    plugin->get_serialized_sample_max_size = DDS_ChannelTypePlugin_get_unbounded_size;
    plugin->get_buffer = PRESTypePluginDefaultEndpointData_getBuffer;
    plugin->return_buffer = PRESTypePluginDefaultEndpointData_returnBuffer;
    plugin->kind = PRES_TYPEPLUGIN_KIND_BUILTIN;
    plugin->version = PRES_TYPEPLUGIN_VERSION;
    if (serviceRequest) {
        plugin->on_endpoint_attached = DDS_ServiceRequestPlugin_on_endpoint_attached;
        plugin->copy_sample = channelCopyServiceRequest;
        plugin->instance_to_keyhash = DDS_ServiceRequestPlugin_instance_to_keyhash;
        plugin->serialized_sample_to_keyhash = DDS_ServiceRequestPlugin_serialized_sample_to_keyhash;
        plugin->serialize = DDS_ServiceRequestPlugin_serialize;
        plugin->deserialize = DDS_ServiceRequestPlugin_deserialize;
        plugin->return_sample = DDS_ServiceRequestPlugin_return_sample;
        plugin->get_serialized_sample_min_size = DDS_ServiceRequestPlugin_get_serialized_sample_min_size;
        plugin->get_serialized_sample_size = DDS_ServiceRequestPlugin_get_serialized_sample_size;
        plugin->get_key_kind = DDS_return_unsupportedI;
        plugin->get_key = PRESTypePluginDefaultEndpointData_getKey;
        plugin->return_key = PRESTypePluginDefaultEndpointData_returnKey;
        plugin->get_serialized_key_max_size = DDS_ServiceRequestPlugin_get_serialized_key_max_size;
        plugin->instance_to_key = DDS_ServiceRequestPlugin_instance_to_key;
        plugin->key_to_instance = DDS_ServiceRequestPlugin_instance_to_key;
        plugin->serialize_key = DDS_ServiceRequestPlugin_serialize_key;
        plugin->deserialize_key = DDS_ServiceRequestPlugin_deserialize_key;
        plugin->deserialize_key_sample = DDS_ServiceRequestPlugin_deserialize_key_sample;
        plugin->endpointTypeName = DDS_SERVICE_REQUEST_TYPE_NAME;
    } else {
        plugin->on_endpoint_attached = DDS_ParticipantGenericMessagePlugin_on_endpoint_attached;
        plugin->copy_sample = channelCopyGenericMessage;
        plugin->serialize = DDS_ParticipantGenericMessagePlugin_serialize;
        plugin->deserialize = DDS_ParticipantGenericMessagePlugin_deserialize;
        plugin->return_sample = DDS_ParticipantGenericMessagePlugin_return_sample;
        plugin->get_serialized_sample_min_size = DDS_ParticipantGenericMessagePlugin_get_serialized_sample_min_size;
        plugin->get_serialized_sample_size = DDS_ParticipantGenericMessagePlugin_get_serialized_sample_size;
        plugin->get_key_kind = QELOsapi_returnFalse;
        plugin->endpointTypeName = DDS_PARTICIPANT_GENERIC_MESSAGE_TYPE_NAME;
    }
    return plugin;
}

} // namespace

int32_t DDS_return_unsupportedI(void)
{
    return PRES_TYPEPLUGIN_GET_KEY;
}

DDS_ServiceRequest *DDS_ServiceRequestPluginSupport_create_data(void **sample)
{
    DDS_ServiceRequest *request = nullptr;
    if (QELOsapiHeap_allocateStructure(&request, DDS_ServiceRequest) == nullptr) {
        return nullptr;
    }
    if (!DDS_ServiceRequest_initialize_ex(request, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE)) {
        QELOsapiHeap_freeStructure(request);
        return nullptr;
    }
    if (sample != nullptr) {
        *sample = request;
    }
    return request;
}

void DDS_ServiceRequestPluginSupport_destroy_data(DDS_ServiceRequest *sample)
{
    if (sample == nullptr) {
        return;
    }
    DDS_ServiceRequest_finalize(sample);
    QELOsapiHeap_freeStructure(sample);
}

DDS_ServiceRequestKeyHolder *DDS_ServiceRequestPluginSupport_create_key(void **key)
{
    DDS_ServiceRequestKeyHolder *holder = nullptr;
    if (QELOsapiHeap_allocateStructure(&holder, DDS_ServiceRequestKeyHolder) == nullptr) {
        return nullptr;
    }
    if (!DDS_ServiceRequest_initialize_ex(holder, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE)) {
        QELOsapiHeap_freeStructure(holder);
        return nullptr;
    }
    if (key != nullptr) {
        *key = holder;
    }
    return holder;
}

DDS_ParticipantGenericMessage *DDS_ParticipantGenericMessagePluginSupport_create_data(void **sample)
{
    DDS_ParticipantGenericMessage *message = nullptr;
    if (QELOsapiHeap_allocateStructure(&message, DDS_ParticipantGenericMessage) == nullptr) {
        return nullptr;
    }
    if (!DDS_ParticipantGenericMessage_t_initialize_ex(message, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE)) {
        DDS_ParticipantGenericMessage_t_finalize_ex(message, DDS_BOOLEAN_TRUE);
        QELOsapiHeap_freeStructure(message);
        return nullptr;
    }
    if (sample != nullptr) {
        *sample = message;
    }
    return message;
}

void DDS_ParticipantGenericMessagePluginSupport_destroy_data(DDS_ParticipantGenericMessage *sample)
{
    if (sample == nullptr) {
        return;
    }
    DDS_ParticipantGenericMessage_t_finalize_ex(sample, DDS_BOOLEAN_TRUE);
    QELOsapiHeap_freeStructure(sample);
}

PRESTypePluginEndpointData DDS_ServiceRequestPlugin_on_endpoint_attached(PRESTypePluginParticipantData participantData,
                                                                         const PRESTypePluginEndpointInfo *endpointInfo,
                                                                         QELBool, void *)
{
    return channelAttachEndpoint(participantData, endpointInfo, true);
}

PRESTypePluginEndpointData DDS_ParticipantGenericMessagePlugin_on_endpoint_attached(
    PRESTypePluginParticipantData participantData, const PRESTypePluginEndpointInfo *endpointInfo, QELBool, void *)
{
    return channelAttachEndpoint(participantData, endpointInfo, false);
}

void DDS_ChannelTypePlugin_on_endpoint_detached(PRESTypePluginEndpointData endpointData)
{
    PRESTypePluginDefaultEndpointData_delete((PRESTypePluginDefaultEndpointData *)endpointData);
}

void DDS_ServiceRequestPlugin_return_sample(PRESTypePluginEndpointData endpointData, void *sample, void *handle)
{
    /* A service request holds no optional member to release before it goes back to the pool. */
    PRESTypePluginDefaultEndpointData_returnSample(endpointData, sample, handle);
}

void DDS_ParticipantGenericMessagePlugin_return_sample(PRESTypePluginEndpointData endpointData, void *sample,
                                                       void *handle)
{
    DDS_ParticipantGenericMessage_finalize_optional_members((DDS_ParticipantGenericMessage *)sample);
    PRESTypePluginDefaultEndpointData_returnSample(endpointData, sample, handle);
}

QELBool DDS_ServiceRequestPlugin_instance_to_keyhash(PRESTypePluginEndpointData endpointData, MIGRtpsKeyHash *keyHash,
                                                     const void *instance, QELCdrEncapsulationId)
{
    PRESTypePluginDefaultEndpointData *data = (PRESTypePluginDefaultEndpointData *)endpointData;
    if (data == nullptr || keyHash == nullptr || instance == nullptr || data->keyStream.bufferStart == nullptr) {
        return QEL_FALSE;
    }
    QELCdrStream *keyStream = &data->keyStream;
    QELCdrStream_resetPosition(keyStream);
    keyStream->alignmentOrigin = keyStream->bufferStart;
    keyStream->zeroPadding = 1;
    if (!DDS_ServiceRequestPlugin_serialize_key(endpointData, instance, keyStream, QEL_FALSE, 0, QEL_TRUE, nullptr)) {
        return QEL_FALSE;
    }
    /* The key's maximum size exceeds 16, so the hash is always the digest. */
    QELCdrStream_computeKeyHash(keyStream, DDS_CHANNEL_TYPE_UNBOUNDED_SIZE, data->forceMd5KeyHash, keyHash);
    keyHash->length = MIG_RTPS_KEY_HASH_MAX_LENGTH;
    keyHash->kind = 0;
    return QEL_TRUE;
}

QELBool DDS_ServiceRequestPlugin_serialized_sample_to_keyhash(PRESTypePluginEndpointData endpointData,
                                                              QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                                              QELBool streamHasEncapsulation, void *endpointPluginQos)
{
    if (stream == nullptr) {
        return QEL_TRUE;
    }
    PRESTypePluginDefaultEndpointData *data = (PRESTypePluginDefaultEndpointData *)endpointData;
    if (data == nullptr || data->keyHashSample == nullptr ||
        !DDS_ServiceRequestPlugin_deserialize_key_sample(endpointData, data->keyHashSample, stream,
                                                         streamHasEncapsulation, QEL_TRUE, endpointPluginQos)) {
        return QEL_FALSE;
    }
    return DDS_ServiceRequestPlugin_instance_to_keyhash(endpointData, keyHash, data->keyHashSample, 0);
}

PRESTypePlugin *DDS_ServiceRequestPlugin_new(void)
{
    return channelNewPlugin(true);
}

PRESTypePlugin *DDS_ParticipantGenericMessagePlugin_new(void)
{
    return channelNewPlugin(false);
}

DDS_ReturnCode_t DDS_ServiceRequestTypeSupport_register_type(DDS_DomainParticipant *participant, const char *typeName)
{
    return DDS_BuiltinTypes_register_typeI(DDS_ServiceRequestPlugin_new, participant, typeName);
}

DDS_ReturnCode_t DDS_ParticipantGenericMessageTypeSupport_register_type(DDS_DomainParticipant *participant,
                                                                        const char *typeName)
{
    return DDS_BuiltinTypes_register_typeI(DDS_ParticipantGenericMessagePlugin_new, participant, typeName);
}
