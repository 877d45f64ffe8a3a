#include <string.h>

#include <initializer_list>

#include "disc/BuiltinParameter.h"
#include "log/Log.h"
#include "osapi/Heap.h"
#include "pres/common/TypePluginDefault.h"
#include "pres/participant/LocatorParticipantTable.h"
#include "pres/participant/LocatorPingMessage.h"
#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

namespace {

uint32_t alignPingStart(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

bool writePingHeader(QELCdrStream *stream, QELBool serializeEncapsulation, QELCdrEncapsulationId id)
{
    return !serializeEncapsulation || QELCdrStream_writeEncapsulationHeader(stream, id);
}

bool readPingHeader(QELCdrStream *stream, QELBool deserializeEncapsulation)
{
    return !deserializeEncapsulation || QELCdrStream_readEncapsulationHeader(stream);
}

void pingGuidToKeyHash(const MIGRtpsGuid &guid, MIGRtpsKeyHash *keyHash)
{
    const uint32_t words[4] = {guid.prefix.hostId, guid.prefix.appId, guid.prefix.instanceId, guid.objectId};
    PRESParticipant_wordsToKeyHashI(words, keyHash);
}

/* Reads as much of the message as there is: true when all of it was read or the payload simply ended. */
bool readPingBody(PRESLocatorPingMessage *message, QELCdrStream *stream, bool keyOnly)
{
    if (!DISCBuiltin_deserializeGuid(nullptr, &message->guid, stream, QEL_FALSE, QEL_TRUE, nullptr)) {
        return QELCdrStream_getRemainder(stream) < 4;
    }
    if (keyOnly) {
        return true;
    }
    if (!QELCdrStream_deserializeLong(stream, &message->locator.kind) ||
        !QELCdrStream_deserializeUnsignedLong(stream, &message->locator.port)) {
        return QELCdrStream_getRemainder(stream) < 4;
    }
    if (QELCdrStream_getRemainder(stream) < (int32_t)sizeof(message->locator.address)) {
        return QELCdrStream_getRemainder(stream) < 4;
    }
    memcpy(message->locator.address, stream->currentPosition, sizeof(message->locator.address));
    stream->currentPosition += sizeof(message->locator.address);
    return true;
}

void *createPingMessage(void)
{
    PRESLocatorPingMessage *message = nullptr;
    if (QELOsapiHeap_allocateStructure(&message, PRESLocatorPingMessage) != nullptr) {
        PRESLocatorPingMessage_initialize(message);
    }
    return message;
}

void freePingMessage(void *message)
{
    QELOsapiHeap_freeStructure((PRESLocatorPingMessage *)message);
}

PRESTypePluginParticipantData attachPingParticipant(void *, const PRESTypePluginParticipantInfo *participantInfo,
                                                    QELBool, void *, DDS_TypeCode *)
{
    return PRESTypePluginDefaultParticipantData_new(participantInfo);
}

void detachPingParticipant(PRESTypePluginParticipantData participantData)
{
    PRESTypePluginDefaultParticipantData_delete((PRESTypePluginDefaultParticipantData *)participantData);
}

PRESTypePluginEndpointData attachPingEndpoint(PRESTypePluginParticipantData participantData,
                                              const PRESTypePluginEndpointInfo *endpointInfo, QELBool, void *)
{
    PRESTypePluginDefaultEndpointData *data = PRESTypePluginDefaultEndpointData_newWithSampleFunctions(
        (PRESTypePluginDefaultParticipantData *)participantData, endpointInfo, createPingMessage, freePingMessage,
        createPingMessage, freePingMessage);
    if (data == nullptr) {
        return nullptr;
    }
    const uint32_t sampleMax = endpointInfo->endpointKind == 2 ? PRES_LOCATOR_PING_MESSAGE_SIZE : 0;
    if (!PRESTypePluginDefaultEndpointData_createMD5StreamWithInfo(data, endpointInfo, PRES_LOCATOR_PING_KEY_SIZE,
                                                                   sampleMax) ||
        (endpointInfo->endpointKind == 2 &&
         !PRESTypePluginDefaultEndpointData_createWriterPool(
             data, endpointInfo, PRESLocatorPingMessageTypePlugin_getSerializedSampleMaxSize, data, nullptr,
             nullptr))) {
        PRESTypePluginDefaultEndpointData_delete(data);
        return nullptr;
    }
    return data;
}

void detachPingEndpoint(PRESTypePluginEndpointData endpointData)
{
    PRESTypePluginDefaultEndpointData_delete((PRESTypePluginDefaultEndpointData *)endpointData);
}

QELBool copyPingMessage(PRESTypePluginEndpointData, void *destination, const void *source)
{
    memcpy(destination, source, sizeof(PRESLocatorPingMessage));
    return QEL_TRUE;
}

QELBool copyPingKey(PRESTypePluginEndpointData, void *destination, const void *source)
{
    memcpy(destination, source, PRES_LOCATOR_PING_KEY_SIZE);
    return QEL_TRUE;
}

int32_t pingKeyKind(void)
{
    return 2;
}

uint32_t pingSampleSize(PRESTypePluginEndpointData endpointData, QELBool includeEncapsulation,
                        QELCdrEncapsulationId encapsulationId, uint32_t currentAlignment, const void *)
{
    return PRESLocatorPingMessageTypePlugin_getSerializedSampleMaxSize(endpointData, includeEncapsulation,
                                                                       encapsulationId, currentAlignment);
}

QELBool serializePingKey(PRESTypePluginEndpointData, const void *sample, QELCdrStream *stream,
                         QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId, QELBool serializeKey,
                         void *)
{
    if (!writePingHeader(stream, serializeEncapsulation, encapsulationId)) {
        return QEL_FALSE;
    }
    return !serializeKey || DISCBuiltin_serializeGuid(nullptr, &((const PRESLocatorPingMessage *)sample)->guid, stream,
                                                      QEL_FALSE, 0, QEL_TRUE, nullptr);
}

QELBool deserializePingKey(PRESTypePluginEndpointData, void **sample, QELBool *, QELCdrStream *stream,
                           QELBool deserializeEncapsulation, QELBool deserializeKey, void *)
{
    if (!readPingHeader(stream, deserializeEncapsulation)) {
        return QEL_FALSE;
    }
    return !deserializeKey || readPingBody((PRESLocatorPingMessage *)*sample, stream, true) ? QEL_TRUE : QEL_FALSE;
}

QELBool deserializePingKeySample(PRESTypePluginEndpointData endpointData, void *sample, QELCdrStream *stream,
                                 QELBool deserializeEncapsulation, QELBool deserializeKey, void *endpointPluginQos)
{
    return deserializePingKey(endpointData, &sample, nullptr, stream, deserializeEncapsulation, deserializeKey,
                              endpointPluginQos);
}

QELBool getPingBuffer(PRESTypePluginEndpointData endpointData, REDABuffer *buffer,
                      QELCdrEncapsulationId encapsulationId, const void *sample)
{
    return PRESTypePluginDefaultEndpointData_getBuffer(endpointData, buffer, encapsulationId, sample);
}

/* The participant's own lists, or a record the table already has for that sender and locator. */
bool isOwnLocator(PRESParticipant *participant, const MIGRtpsGuidPrefix &sender, const QELNetioLocator &locator,
                  REDAWorker *worker)
{
    const PRESParticipantProperty &property = participant->property;
    for (const PRESLocatorQosPolicy *list :
         {&property.metatrafficMulticastLocators, &property.metatrafficUnicastLocators,
          &property.defaultMulticastLocators, &property.defaultUnicastLocators}) {
        for (int32_t i = 0; i < list->count && i < PRES_LOCATOR_LIST_MAX; ++i) {
            if (QELNetioLocator_compare(&list->locator[i], &locator) == 0) {
                return true;
            }
        }
    }
    /* a local endpoint's own unicast locators got their records when the sender was asserted */
    REDACursor *cursor =
        PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_LOCATOR_REMOTE_PARTICIPANT, worker);
    if (cursor == nullptr) {
        return false;
    }
    PRESLocatorParticipantKey key;
    memset(&key, 0, sizeof(key));
    key.prefix = sender;
    key.locator = locator;
    const bool known = REDACursor_gotoKeyEqual(cursor, nullptr, &key) != QEL_FALSE;
    REDACursor_finish(cursor);
    return known;
}

} // namespace

void PRESLocatorPingMessage_initialize(PRESLocatorPingMessage *self)
{
    memset(self, 0, sizeof(*self));
    self->locator.kind = -1;
}

QELBool PRESLocatorPingMessageTypePlugin_serialize(PRESTypePluginEndpointData, const void *sample, QELCdrStream *stream,
                                                   QELBool serializeEncapsulation,
                                                   QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                                   void *)
{
    const PRESLocatorPingMessage *message = (const PRESLocatorPingMessage *)sample;
    if (!writePingHeader(stream, serializeEncapsulation, encapsulationId)) {
        return QEL_FALSE;
    }
    if (!serializeSample) {
        return QEL_TRUE;
    }
    if (!DISCBuiltin_serializeGuid(nullptr, &message->guid, stream, QEL_FALSE, 0, QEL_TRUE, nullptr) ||
        !QELCdrStream_serializeLong(stream, message->locator.kind) ||
        !QELCdrStream_serializeUnsignedLong(stream, message->locator.port) ||
        QELCdrStream_getRemainder(stream) < (int32_t)sizeof(message->locator.address)) {
        return QEL_FALSE;
    }
    memcpy(stream->currentPosition, message->locator.address, sizeof(message->locator.address));
    stream->currentPosition += sizeof(message->locator.address);
    return QEL_TRUE;
}

QELBool PRESLocatorPingMessageTypePlugin_deserialize(PRESTypePluginEndpointData, void **sample, QELBool *,
                                                     QELCdrStream *stream, QELBool deserializeEncapsulation,
                                                     QELBool deserializeSample, void *)
{
    if (!readPingHeader(stream, deserializeEncapsulation)) {
        return QEL_FALSE;
    }
    if (!deserializeSample) {
        return QEL_TRUE;
    }
    PRESLocatorPingMessage *message = (PRESLocatorPingMessage *)*sample;
    PRESLocatorPingMessage_initialize(message);
    return readPingBody(message, stream, false) ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESLocatorPingMessageTypePlugin_instanceToKeyHash(PRESTypePluginEndpointData, MIGRtpsKeyHash *keyHash,
                                                           const void *instance, QELCdrEncapsulationId)
{
    pingGuidToKeyHash(((const PRESLocatorPingMessage *)instance)->guid, keyHash);
    return QEL_TRUE;
}

QELBool PRESLocatorPingMessageTypePlugin_serializedSampleToKeyHash(PRESTypePluginEndpointData, QELCdrStream *stream,
                                                                   MIGRtpsKeyHash *keyHash,
                                                                   QELBool streamHasEncapsulation, void *)
{
    if (!readPingHeader(stream, streamHasEncapsulation)) {
        return QEL_FALSE;
    }
    PRESLocatorPingMessage key;
    PRESLocatorPingMessage_initialize(&key);
    if (!readPingBody(&key, stream, true)) {
        return QEL_FALSE;
    }
    pingGuidToKeyHash(key.guid, keyHash);
    return QEL_TRUE;
}

uint32_t PRESLocatorPingMessageTypePlugin_getSerializedSampleMaxSize(PRESTypePluginEndpointData,
                                                                     QELBool includeEncapsulation,
                                                                     QELCdrEncapsulationId, uint32_t currentAlignment)
{
    const uint32_t header = includeEncapsulation ? alignPingStart(currentAlignment, 2) + 4 - currentAlignment : 0;
    return header + PRES_LOCATOR_PING_MESSAGE_SIZE;
}

uint32_t PRESLocatorPingMessageTypePlugin_getSerializedKeyMaxSize(PRESTypePluginEndpointData,
                                                                  QELBool includeEncapsulation, QELCdrEncapsulationId,
                                                                  uint32_t currentAlignment)
{
    const uint32_t header = includeEncapsulation ? alignPingStart(currentAlignment, 2) + 4 - currentAlignment : 0;
    return header + PRES_LOCATOR_PING_KEY_SIZE;
}

QELBool PRESLocatorPingMessageTypePlugin_new(PRESTypePlugin *plugin)
{
    if (plugin == nullptr) {
        return QEL_FALSE;
    }
    memset(plugin, 0, sizeof(*plugin));
    plugin->on_participant_attached = attachPingParticipant;
    plugin->on_participant_detached = detachPingParticipant;
    plugin->on_endpoint_attached = attachPingEndpoint;
    plugin->on_endpoint_detached = detachPingEndpoint;
    plugin->copy_sample = copyPingMessage;
    plugin->create_sample = PRESTypePluginDefaultEndpointData_createSample;
    plugin->destroy_sample = PRESTypePluginDefaultEndpointData_deleteSample;
    plugin->instance_to_keyhash = PRESLocatorPingMessageTypePlugin_instanceToKeyHash;
    plugin->serialized_sample_to_keyhash = PRESLocatorPingMessageTypePlugin_serializedSampleToKeyHash;
    plugin->serialize = PRESLocatorPingMessageTypePlugin_serialize;
    plugin->deserialize = PRESLocatorPingMessageTypePlugin_deserialize;
    plugin->get_sample = PRESTypePluginDefaultEndpointData_getSample;
    plugin->return_sample = PRESTypePluginDefaultEndpointData_returnSample;
    plugin->get_serialized_sample_max_size = PRESLocatorPingMessageTypePlugin_getSerializedSampleMaxSize;
    plugin->get_serialized_sample_min_size = PRESLocatorPingMessageTypePlugin_getSerializedSampleMaxSize;
    plugin->get_serialized_sample_size = pingSampleSize;
    plugin->get_key_kind = pingKeyKind;
    plugin->get_key = PRESTypePluginDefaultEndpointData_getKey;
    plugin->return_key = PRESTypePluginDefaultEndpointData_returnKey;
    plugin->get_serialized_key_max_size = PRESLocatorPingMessageTypePlugin_getSerializedKeyMaxSize;
    plugin->instance_to_key = copyPingKey;
    plugin->key_to_instance = copyPingKey;
    plugin->serialize_key = serializePingKey;
    plugin->deserialize_key = deserializePingKey;
    plugin->deserialize_key_sample = deserializePingKeySample;
    plugin->get_buffer = getPingBuffer;
    plugin->return_buffer = PRESTypePluginDefaultEndpointData_returnBuffer;
    plugin->kind = 0x561234u;
    plugin->version = 2u;
    plugin->endpointTypeName = "PRESLocatorPingMessage";
    return QEL_TRUE;
}

QELBool PRESLocatorPingReader_processSample(PRESParticipant *participant, const PRESLocatorPingMessage *message,
                                            QELBool validData, const MIGRtpsGuid *writerGuid, REDAWorker *worker)
{
    if (!validData || memcmp(&message->guid, &participant->guid, sizeof(message->guid)) == 0) {
        return QEL_TRUE;
    }
    /* only the sender speaks for itself, about a real locator that is ours: the table grows with nothing else */
    if (writerGuid == nullptr || memcmp(&message->guid.prefix, &writerGuid->prefix, sizeof(writerGuid->prefix)) != 0 ||
        message->locator.kind == -1 || !isOwnLocator(participant, message->guid.prefix, message->locator, worker)) {
        return QEL_TRUE;
    }
    const MIGRtpsGuid sender = {message->guid.prefix, 0};
    if (!PRESLocatorParticipantTable_assertLocator(participant, &sender, &message->locator, nullptr, QEL_FALSE,
                                                   QEL_FALSE, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "assert ping\n");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
