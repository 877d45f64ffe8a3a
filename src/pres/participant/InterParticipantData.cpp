#include <stdlib.h>
#include <string.h>

#include "cdr/Sequence.h"
#include "disc/BuiltinParameter.h"
#include "log/Log.h"
#include "osapi/Heap.h"
#include "pres/participant/InterParticipantData.h"
#include "pres/participant/ParticipantI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * The wire form of a liveliness sample. The identity words go most
 * significant byte first in either encapsulation so that any peer reads the
 * prefix the same way; the data length follows the encapsulation.
 */

namespace {

PRESInterParticipantDataTypePluginEndpointData *interParticipantOf(PRESTypePluginEndpointData endpointData)
{
    return (PRESInterParticipantDataTypePluginEndpointData *)endpointData;
}

uint32_t alignUp(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

bool serializeKeyWords(const PRESInterParticipantKey *key, QELCdrStream *stream)
{
    const uint32_t words[4] = {key->hostId, key->appId, key->instanceId, key->kind};
    for (uint32_t word : words) {
        if (!DISCBuiltin_serializeUnsignedLong(nullptr, &word, stream, QEL_FALSE, 0, QEL_TRUE, nullptr)) {
            return false;
        }
    }
    return true;
}

bool deserializeKeyWords(PRESInterParticipantKey *key, QELCdrStream *stream)
{
    uint32_t *words[4] = {&key->hostId, &key->appId, &key->instanceId, &key->kind};
    for (uint32_t *word : words) {
        if (!DISCBuiltin_deserializeUnsignedLong(nullptr, word, stream, QEL_FALSE, QEL_TRUE, nullptr)) {
            return false;
        }
    }
    return true;
}

bool writeHeader(QELCdrStream *stream, QELBool serializeEncapsulation, QELCdrEncapsulationId id)
{
    return !serializeEncapsulation || QELCdrStream_writeEncapsulationHeader(stream, id);
}

bool readHeader(QELCdrStream *stream, QELBool deserializeEncapsulation)
{
    return !deserializeEncapsulation || QELCdrStream_readEncapsulationHeader(stream);
}

/* The alignment after the header, when there is one: b of the size formulas. */
uint32_t afterHeader(QELBool includeEncapsulation, uint32_t currentAlignment)
{
    return includeEncapsulation ? alignUp(currentAlignment, 2) + 4 : currentAlignment;
}

void *createInterParticipantSample(void)
{
    return calloc(1, sizeof(PRESInterParticipantData));
}

void *createInterParticipantKey(void)
{
    return calloc(1, sizeof(PRESInterParticipantKey));
}

void freeInterParticipantRecord(void *record)
{
    free(record);
}

PRESTypePluginParticipantData attachInterParticipant(void *, const PRESTypePluginParticipantInfo *participantInfo,
                                                     QELBool, void *, DDS_TypeCode *)
{
    return PRESTypePluginDefaultParticipantData_new(participantInfo);
}

void detachInterParticipant(PRESTypePluginParticipantData participantData)
{
    PRESTypePluginDefaultParticipantData_delete((PRESTypePluginDefaultParticipantData *)participantData);
}

void *createInterParticipantPluginSample(PRESTypePluginEndpointData endpointData)
{
    return PRESTypePluginDefaultEndpointData_createSample(interParticipantOf(endpointData)->defaultEndpointData);
}

QELBool destroyInterParticipantPluginSample(PRESTypePluginEndpointData endpointData, void *sample)
{
    return PRESTypePluginDefaultEndpointData_deleteSample(interParticipantOf(endpointData)->defaultEndpointData,
                                                          sample);
}

void *getInterParticipantSample(PRESTypePluginEndpointData endpointData, void **handle)
{
    return PRESTypePluginDefaultEndpointData_getSample(interParticipantOf(endpointData)->defaultEndpointData, handle);
}

void *getInterParticipantKey(PRESTypePluginEndpointData endpointData, void **handle)
{
    return PRESTypePluginDefaultEndpointData_getKey(interParticipantOf(endpointData)->defaultEndpointData, handle);
}

void returnInterParticipantKey(PRESTypePluginEndpointData endpointData, void *key, void *handle)
{
    PRESTypePluginDefaultEndpointData_returnKey(interParticipantOf(endpointData)->defaultEndpointData, key, handle);
}

int32_t interParticipantKeyKind(void)
{
    return 2;
}

QELBool copyInterParticipantKey(PRESTypePluginEndpointData, void *destination, const void *source)
{
    memcpy(destination, source, PRES_INTER_PARTICIPANT_KEY_SIZE);
    return QEL_TRUE;
}

QELBool getInterParticipantBuffer(PRESTypePluginEndpointData endpointData, REDABuffer *buffer,
                                  QELCdrEncapsulationId encapsulationId, const void *sample)
{
    return PRESTypePluginDefaultEndpointData_getBuffer(interParticipantOf(endpointData)->defaultEndpointData, buffer,
                                                       encapsulationId, sample);
}

void returnInterParticipantBuffer(PRESTypePluginEndpointData endpointData, REDABuffer *buffer,
                                  QELCdrEncapsulationId encapsulationId)
{
    PRESTypePluginDefaultEndpointData_returnBuffer(interParticipantOf(endpointData)->defaultEndpointData, buffer,
                                                   encapsulationId);
}

/* The endpoint property read in base 10; 0 when the endpoint has properties but not this one. */
int32_t readDataMaxLength(const PRESTypePluginEndpointInfo *endpointInfo)
{
    const char *value =
        PRESTypePlugin_getPropertyValue(&endpointInfo->property, PRES_INTER_PARTICIPANT_DATA_MAX_LENGTH_PROPERTY);
    if (value == nullptr) {
        return 0;
    }
    const long parsed = strtol(value, nullptr, 10);
    return parsed < 0 ? 0 : (parsed > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)parsed);
}

} // namespace

PRESTypePluginEndpointData
PRESInterParticipantDataTypePlugin_onEndpointAttached(PRESTypePluginParticipantData participantData,
                                                      const PRESTypePluginEndpointInfo *endpointInfo, QELBool, void *)
{
    PRESInterParticipantDataTypePluginEndpointData *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, PRESInterParticipantDataTypePluginEndpointData) == nullptr) {
        return nullptr;
    }
    self->defaultEndpointData = PRESTypePluginDefaultEndpointData_newWithSampleFunctions(
        (PRESTypePluginDefaultParticipantData *)participantData, endpointInfo, createInterParticipantSample,
        freeInterParticipantRecord, createInterParticipantKey, freeInterParticipantRecord);
    if (self->defaultEndpointData == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_CREATE_s, "default endpoint data");
        PRESInterParticipantDataTypePlugin_onEndpointDetached(self);
        return nullptr;
    }
    if (!PRESTypePluginDefaultEndpointData_createMD5StreamWithInfo(self->defaultEndpointData, endpointInfo,
                                                                   PRES_INTER_PARTICIPANT_KEY_SIZE, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_CREATE_s, "MD5 stream");
        PRESInterParticipantDataTypePlugin_onEndpointDetached(self);
        return nullptr;
    }
    if (QELOsapiHeap_allocateStructure(&self->dataPool, PRESInterParticipantDataPool) == nullptr) {
        PRESInterParticipantDataTypePlugin_onEndpointDetached(self);
        return nullptr;
    }
    self->dataPool->defaultEndpointWord = self->defaultEndpointData->pool;
    if (endpointInfo->property.count > 0) {
        self->dataPool->maxLength = readDataMaxLength(endpointInfo);
    }
    if (self->dataPool->maxLength > 0) {
        REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        property.growth.initial = endpointInfo->initialSampleCount > 0 ? endpointInfo->initialSampleCount : 1;
        property.growth.maximal = endpointInfo->maxSampleCount;
        property.multiThreadedAccess = QEL_TRUE;
        self->dataPool->bufferPool = REDAFastBufferPool_new(self->dataPool->maxLength, 1, &property);
        if (self->dataPool->bufferPool == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_CREATE_s, "inter participant data pool");
            PRESInterParticipantDataTypePlugin_onEndpointDetached(self);
            return nullptr;
        }
    }
    if (endpointInfo->endpointKind == 2 &&
        !PRESTypePluginDefaultEndpointData_createWriterPool(
            self->defaultEndpointData, endpointInfo, PRESInterParticipantDataTypePlugin_getSerializedSampleMaxSize,
            self, nullptr, nullptr)) {
        PRESInterParticipantDataTypePlugin_onEndpointDetached(self);
        return nullptr;
    }
    return self;
}

void PRESInterParticipantDataTypePlugin_onEndpointDetached(PRESTypePluginEndpointData endpointData)
{
    PRESInterParticipantDataTypePluginEndpointData *self = interParticipantOf(endpointData);
    if (self == nullptr) {
        return;
    }
    if (self->dataPool != nullptr) {
        if (self->dataPool->bufferPool != nullptr) {
            REDAFastBufferPool_delete(self->dataPool->bufferPool);
        }
        QELOsapiHeap_freeStructure(self->dataPool);
    }
    if (self->defaultEndpointData != nullptr) {
        PRESTypePluginDefaultEndpointData_delete(self->defaultEndpointData);
    }
    QELOsapiHeap_freeStructure(self);
}

QELBool PRESInterParticipantDataTypePlugin_serialize(PRESTypePluginEndpointData, const void *sample,
                                                     QELCdrStream *stream, QELBool serializeEncapsulation,
                                                     QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                                     void *)
{
    const PRESInterParticipantData *data = (const PRESInterParticipantData *)sample;
    if (!writeHeader(stream, serializeEncapsulation, encapsulationId)) {
        return QEL_FALSE;
    }
    if (!serializeSample) {
        return QEL_TRUE;
    }
    if (!serializeKeyWords((const PRESInterParticipantKey *)data, stream)) {
        return QEL_FALSE;
    }
    const uint32_t length = data->data.length < 0 ? 0 : (uint32_t)data->data.length;
    const uint32_t maximum = data->data.maximum < 0 ? 0 : (uint32_t)data->data.maximum;
    return QELCdrStream_serializePrimitiveSequence(stream, data->data.buffer, length, maximum, QEL_CDR_PRIMITIVE_OCTET);
}

QELBool PRESInterParticipantDataTypePlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample,
                                                       QELBool *, QELCdrStream *stream,
                                                       QELBool deserializeEncapsulation, QELBool deserializeSample,
                                                       void *)
{
    PRESInterParticipantData *data = (PRESInterParticipantData *)*sample;
    if (!readHeader(stream, deserializeEncapsulation)) {
        return QEL_FALSE;
    }
    if (!deserializeSample) {
        return QEL_TRUE;
    }
    if (!deserializeKeyWords((PRESInterParticipantKey *)data, stream)) {
        return QEL_FALSE;
    }
    PRESInterParticipantDataPool *pool = endpointData == nullptr ? nullptr : interParticipantOf(endpointData)->dataPool;
    const bool pooled = pool != nullptr && pool->maxLength > 0;
    if (pooled) {
        if (data->data.buffer == nullptr) {
            data->data.buffer = (DDS_Octet *)REDAFastBufferPool_getBuffer(pool->bufferPool, -1);
            if (data->data.buffer == nullptr) {
                return QEL_FALSE;
            }
        }
        data->data.maximum = pool->maxLength;
    }
    uint32_t length = 0;
    const uint32_t maximum = data->data.maximum < 0 ? 0 : (uint32_t)data->data.maximum;
    const QELBool ok =
        QELCdrStream_deserializePrimitiveSequence(stream, data->data.buffer, &length, maximum, QEL_CDR_PRIMITIVE_OCTET);
    data->data.length = ok ? (DDS_Long)length : 0;
    if (pooled && data->data.length == 0) {
        REDAFastBufferPool_returnBuffer(pool->bufferPool, data->data.buffer);
        data->data.buffer = nullptr;
        data->data.maximum = 0;
    }
    return ok;
}

QELBool PRESInterParticipantDataTypePlugin_serializeKey(PRESTypePluginEndpointData, const void *sample,
                                                        QELCdrStream *stream, QELBool serializeEncapsulation,
                                                        QELCdrEncapsulationId encapsulationId, QELBool serializeKey,
                                                        void *)
{
    if (!writeHeader(stream, serializeEncapsulation, encapsulationId)) {
        return QEL_FALSE;
    }
    return !serializeKey || serializeKeyWords((const PRESInterParticipantKey *)sample, stream) ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESInterParticipantDataTypePlugin_deserializeKey(PRESTypePluginEndpointData, void **sample, QELBool *,
                                                          QELCdrStream *stream, QELBool deserializeEncapsulation,
                                                          QELBool deserializeKey, void *)
{
    if (!readHeader(stream, deserializeEncapsulation)) {
        return QEL_FALSE;
    }
    return !deserializeKey || deserializeKeyWords((PRESInterParticipantKey *)*sample, stream) ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESInterParticipantDataTypePlugin_instanceToKeyHash(PRESTypePluginEndpointData, MIGRtpsKeyHash *keyHash,
                                                             const void *instance, QELCdrEncapsulationId)
{
    const PRESInterParticipantKey *key = (const PRESInterParticipantKey *)instance;
    const uint32_t words[4] = {key->hostId, key->appId, key->instanceId, key->kind};
    PRESParticipant_wordsToKeyHashI(words, keyHash);
    return QEL_TRUE;
}

QELBool PRESInterParticipantDataTypePlugin_serializedSampleToKeyHash(PRESTypePluginEndpointData endpointData,
                                                                     QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                                                     QELBool streamHasEncapsulation,
                                                                     void *endpointPluginQos)
{
    /* the key is all the hash needs: the data is left unread */
    PRESInterParticipantKey key;
    void *scratch = &key;
    if (!PRESInterParticipantDataTypePlugin_deserializeKey(endpointData, &scratch, nullptr, stream,
                                                           streamHasEncapsulation, QEL_TRUE, endpointPluginQos)) {
        return QEL_FALSE;
    }
    return PRESInterParticipantDataTypePlugin_instanceToKeyHash(endpointData, keyHash, &key, 0);
}

uint32_t PRESInterParticipantDataTypePlugin_getSerializedSampleMaxSize(PRESTypePluginEndpointData endpointData,
                                                                       QELBool includeEncapsulation,
                                                                       QELCdrEncapsulationId encapsulationId,
                                                                       uint32_t currentAlignment)
{
    const PRESInterParticipantDataPool *pool =
        endpointData == nullptr ? nullptr : interParticipantOf(endpointData)->dataPool;
    const uint32_t maxLength = pool == nullptr || pool->maxLength < 0 ? 0 : (uint32_t)pool->maxLength;
    const uint32_t keyEnd =
        currentAlignment + PRESInterParticipantDataTypePlugin_getSerializedKeyMaxSize(
                               endpointData, includeEncapsulation, encapsulationId, currentAlignment);
    return alignUp(keyEnd, 4) + maxLength - currentAlignment + 4;
}

uint32_t PRESInterParticipantDataTypePlugin_getSerializedKeyMaxSize(PRESTypePluginEndpointData,
                                                                    QELBool includeEncapsulation, QELCdrEncapsulationId,
                                                                    uint32_t currentAlignment)
{
    const uint32_t start = afterHeader(includeEncapsulation, currentAlignment);
    return alignUp(start, 4) + PRES_INTER_PARTICIPANT_KEY_SIZE - currentAlignment;
}

QELBool PRESInterParticipantDataTypePlugin_copySample(PRESTypePluginEndpointData, void *destination, const void *source)
{
    PRESInterParticipantData *to = (PRESInterParticipantData *)destination;
    const PRESInterParticipantData *from = (const PRESInterParticipantData *)source;
    memcpy(to, from, PRES_INTER_PARTICIPANT_KEY_SIZE);
    if (from->data.length <= 0) {
        to->data.length = 0;
        return QEL_TRUE;
    }
    /* a received peer's data must fit the buffer it is copied into */
    if (to->data.buffer == nullptr || to->data.maximum < from->data.length) {
        return QEL_FALSE;
    }
    memcpy(to->data.buffer, from->data.buffer, (size_t)from->data.length);
    to->data.length = from->data.length;
    return QEL_TRUE;
}

void PRESInterParticipantDataTypePlugin_returnSample(PRESTypePluginEndpointData endpointData, void *sample,
                                                     void *handle)
{
    PRESInterParticipantDataTypePluginEndpointData *self = interParticipantOf(endpointData);
    PRESInterParticipantData *data = (PRESInterParticipantData *)sample;
    if (data->data.buffer != nullptr && self->dataPool != nullptr && self->dataPool->bufferPool != nullptr) {
        REDAFastBufferPool_returnBuffer(self->dataPool->bufferPool, data->data.buffer);
    }
    data->data.buffer = nullptr;
    data->data.length = 0;
    data->data.maximum = 0;
    PRESTypePluginDefaultEndpointData_returnSample(self->defaultEndpointData, sample, handle);
}

QELBool PRESInterParticipantDataTypePlugin_new(PRESTypePlugin *plugin)
{
    if (plugin == nullptr) {
        return QEL_FALSE;
    }
    memset(plugin, 0, sizeof(*plugin));
    plugin->on_participant_attached = attachInterParticipant;
    plugin->on_participant_detached = detachInterParticipant;
    plugin->on_endpoint_attached = PRESInterParticipantDataTypePlugin_onEndpointAttached;
    plugin->on_endpoint_detached = PRESInterParticipantDataTypePlugin_onEndpointDetached;
    plugin->copy_sample = PRESInterParticipantDataTypePlugin_copySample;
    plugin->create_sample = createInterParticipantPluginSample;
    plugin->destroy_sample = destroyInterParticipantPluginSample;
    plugin->instance_to_keyhash = PRESInterParticipantDataTypePlugin_instanceToKeyHash;
    plugin->serialized_sample_to_keyhash = PRESInterParticipantDataTypePlugin_serializedSampleToKeyHash;
    plugin->serialize = PRESInterParticipantDataTypePlugin_serialize;
    plugin->deserialize = PRESInterParticipantDataTypePlugin_deserialize;
    plugin->get_sample = getInterParticipantSample;
    plugin->return_sample = PRESInterParticipantDataTypePlugin_returnSample;
    plugin->get_serialized_sample_max_size = PRESInterParticipantDataTypePlugin_getSerializedSampleMaxSize;
    plugin->get_key_kind = interParticipantKeyKind;
    plugin->get_key = getInterParticipantKey;
    plugin->return_key = returnInterParticipantKey;
    plugin->get_serialized_key_max_size = PRESInterParticipantDataTypePlugin_getSerializedKeyMaxSize;
    plugin->instance_to_key = copyInterParticipantKey;
    plugin->key_to_instance = copyInterParticipantKey;
    plugin->serialize_key = PRESInterParticipantDataTypePlugin_serializeKey;
    plugin->deserialize_key = PRESInterParticipantDataTypePlugin_deserializeKey;
    plugin->get_buffer = getInterParticipantBuffer;
    plugin->return_buffer = returnInterParticipantBuffer;
    plugin->kind = 0x561234u;
    plugin->version = 2u;
    plugin->endpointTypeName = "PRESInterParticipant";
    return QEL_TRUE;
}

void PRESParticipant_wordsToKeyHashI(const uint32_t words[4], MIGRtpsKeyHash *keyHash)
{
    memset(keyHash, 0, sizeof(*keyHash));
    for (int i = 0; i < 4; ++i) {
        for (int octet = 0; octet < 4; ++octet) {
            keyHash->value[4 * i + octet] = (unsigned char)(words[i] >> (24 - 8 * octet));
        }
    }
    keyHash->length = 16;
}
