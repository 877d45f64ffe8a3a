#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinTopicDataI.h"
#include "dds/domain/BuiltinTopicDataPlugin.h"
#include "dds/domain/BuiltinTypesI.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/InstanceHandle.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* Every pool record begins with the default endpoint data. */
PRESTypePluginDefaultEndpointData *defaultDataOf(PRESTypePluginEndpointData poolRecord)
{
    return *(PRESTypePluginDefaultEndpointData **)poolRecord;
}

/* A decimal limit of the endpoint: strtol base 10 clamped to 32 bits; absent or not a number gives 0. */
DDS_Long readLimit(const PRESTypePluginEndpointInfo *endpointInfo, const char *name)
{
    const char *text = PRESTypePlugin_getPropertyValue(&endpointInfo->property, name);
    if (text == nullptr) {
        return 0;
    }
    long value = strtol(text, nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    return value < INT32_MIN ? INT32_MIN : (DDS_Long)value;
}

struct LimitRow {
    const char *property;
    size_t member;
};

using SubscriptionRecord = DDS_SubscriptionBuiltinTopicDataPool;
using PublicationRecord = DDS_PublicationBuiltinTopicDataPool;
using ParticipantRecord = DDS_ParticipantBuiltinTopicDataPool;

#define DDS_BUILTIN_ENDPOINT_LIMITS(RECORD)                                                  \
    {"DiscBuiltinUserDataMaxLength", offsetof(RECORD, userDataMaxLength)},                   \
        {"DiscBuiltinTopicDataMaxLength", offsetof(RECORD, topicDataMaxLength)},             \
        {"DiscBuiltinTopicGroupDataMaxLength", offsetof(RECORD, groupDataMaxLength)},        \
        {"DiscBuiltinPartitionMaxLength", offsetof(RECORD, partitionMaxCumulativeLength)},   \
        {"DiscBuiltinMaxPartitions", offsetof(RECORD, maxPartitions)},                       \
        {"DiscBuiltinTypeCodeMaxLength", offsetof(RECORD, typeCodeMaxSerializedLength)},     \
        {"DiscBTOMSL", offsetof(RECORD, typeObjectMaxSerializedLength)},                     \
        {"DiscBSTODAT", offsetof(RECORD, serializedTypeObjectDynamicAllocationThreshold)},   \
        {"DiscBTOMDL", offsetof(RECORD, typeObjectMaxDeserializedLength)},                   \
        {"DiscBDTODAT", offsetof(RECORD, deserializedTypeObjectDynamicAllocationThreshold)}, \
        {"DiscBuiltinPropertyListMaxLength", offsetof(RECORD, propertyListMaxLength)},       \
        {"DiscBuiltinPropertyStringMaxLength", offsetof(RECORD, propertyStringMaxLength)},   \
        {"DiscBuiltinDataTagListMaxLength", offsetof(RECORD, dataTagListMaxLength)},         \
    {                                                                                        \
        "DiscBuiltinDataTagStringMaxLength", offsetof(RECORD, dataTagStringMaxLength)        \
    }

const LimitRow kSubscriptionLimits[] = {
    DDS_BUILTIN_ENDPOINT_LIMITS(SubscriptionRecord),
    {"DiscBuiltinCFTPropertyMaxLength", offsetof(SubscriptionRecord, contentFilterPropertyMaxLength)},
};
const LimitRow kPublicationLimits[] = {
    DDS_BUILTIN_ENDPOINT_LIMITS(PublicationRecord),
    {"DiscBuiltinLocatorFilterSeqMaxLength", offsetof(PublicationRecord, locatorFilterSeqMaxLength)},
    {"DiscBuiltinLocatorFilterExpMaxLength", offsetof(PublicationRecord, locatorFilterExpressionMaxLength)},
};
const LimitRow kParticipantLimits[] = {
    {"DiscBuiltinUserDataMaxLength", offsetof(ParticipantRecord, userDataMaxLength)},
    {"DiscBuiltinPropertyListMaxLength", offsetof(ParticipantRecord, propertyListMaxLength)},
    {"DiscBuiltinPropertyStringMaxLength", offsetof(ParticipantRecord, propertyStringMaxLength)},
    {"DiscTransportInfoListMaxLength", offsetof(ParticipantRecord, transportInfoListMaxLength)},
};

/* What one of the four types contributes to the shared operations. */
struct TopicDataType {
    const char *typeName;
    const char *poolTypeName; /* the heap type name of its pool record */
    const char *poolName;     /* the name its failed pool creation is logged with */
    size_t poolSize;
    size_t poolsEnabled; /* offset of the record's poolsEnabled */
    const LimitRow *limits;
    size_t limitCount;
    PRESTypePluginDefaultCreateSampleFunction createSample;
    PRESTypePluginDefaultDestroySampleFunction destroySample;
    DDS_Boolean (*initializePool)(void *record, const REDAFastBufferPoolGrowthProperty *growth);
    void (*finalizePool)(void *record);
};

/* A zero-filled record of the sample type, initialized; NULL when either fails. */
template <typename Sample, DDS_Boolean (*Initialize)(Sample *), void (*Finalize)(Sample *)>
void *createTopicSample()
{
    Sample *sample = nullptr;
    QELOsapiHeap_reallocateTyped(&sample, QELOsapiHeap_clampSize(sizeof(Sample)), -1, QEL_FALSE, QEL_FALSE,
                                 "QELOsapiHeap_allocateStructure", QEL_OSAPI_HEAP_TAG_STRUCTURE, nullptr);
    if (sample == nullptr) {
        return nullptr;
    }
    if (!Initialize(sample)) {
        Finalize(sample);
        QELOsapiHeap_freeStructure(sample);
        return nullptr;
    }
    return sample;
}

template <typename Sample, void (*Finalize)(Sample *)>
void destroyTopicSample(void *sample)
{
    if (sample != nullptr) {
        Finalize((Sample *)sample);
        QELOsapiHeap_freeStructure(sample);
    }
}

void *createKey()
{
    DDS_BuiltinTopicKey_t *key = nullptr;
    QELOsapiHeap_reallocateTyped(&key, QELOsapiHeap_clampSize(sizeof(DDS_BuiltinTopicKey_t)), -1, QEL_FALSE, QEL_FALSE,
                                 "QELOsapiHeap_allocateStructure", QEL_OSAPI_HEAP_TAG_STRUCTURE,
                                 "DDS_BuiltinTopicKey_t");
    return key;
}

void destroyKey(void *key)
{
    if (key != nullptr) {
        QELOsapiHeap_freeStructure(key);
    }
}

template <typename Record, DDS_Boolean (*Initialize)(Record *, const REDAFastBufferPoolGrowthProperty *)>
DDS_Boolean initializePoolOf(void *record, const REDAFastBufferPoolGrowthProperty *growth)
{
    return Initialize((Record *)record, growth);
}

template <typename Record, void (*Finalize)(Record *)>
void finalizePoolOf(void *record)
{
    Finalize((Record *)record);
}

const TopicDataType kParticipantType = {
    "DDS_ParticipantBuiltinTopicData",
    "struct DDS_ParticipantBuiltinTopicDataPool",
    "DDS_ParticipantBuiltinTopicDataPool",
    sizeof(DDS_ParticipantBuiltinTopicDataPool),
    offsetof(DDS_ParticipantBuiltinTopicDataPool, poolsEnabled),
    kParticipantLimits,
    sizeof(kParticipantLimits) / sizeof(kParticipantLimits[0]),
    createTopicSample<DDS_ParticipantBuiltinTopicData, DDS_ParticipantBuiltinTopicData_initialize,
                      DDS_ParticipantBuiltinTopicData_finalize>,
    destroyTopicSample<DDS_ParticipantBuiltinTopicData, DDS_ParticipantBuiltinTopicData_finalize>,
    initializePoolOf<DDS_ParticipantBuiltinTopicDataPool, DDS_ParticipantBuiltinTopicDataPlugin_initializePool>,
    finalizePoolOf<DDS_ParticipantBuiltinTopicDataPool, DDS_ParticipantBuiltinTopicDataPlugin_finalizePool>,
};

const TopicDataType kPublicationType = {
    "DDS_PublicationBuiltinTopicData",
    "struct DDS_PublicationBuiltinTopicDataPool",
    "DDS_PublicationBuiltinTopicDataPool",
    sizeof(DDS_PublicationBuiltinTopicDataPool),
    offsetof(DDS_PublicationBuiltinTopicDataPool, poolsEnabled),
    kPublicationLimits,
    sizeof(kPublicationLimits) / sizeof(kPublicationLimits[0]),
    createTopicSample<DDS_PublicationBuiltinTopicData, DDS_PublicationBuiltinTopicData_initialize,
                      DDS_PublicationBuiltinTopicData_finalize>,
    destroyTopicSample<DDS_PublicationBuiltinTopicData, DDS_PublicationBuiltinTopicData_finalize>,
    initializePoolOf<DDS_PublicationBuiltinTopicDataPool, DDS_PublicationBuiltinTopicDataPlugin_initializePool>,
    finalizePoolOf<DDS_PublicationBuiltinTopicDataPool, DDS_PublicationBuiltinTopicDataPlugin_finalizePool>,
};

const TopicDataType kSubscriptionType = {
    "DDS_SubscriptionBuiltinTopicData",
    "struct DDS_SubscriptionBuiltinTopicDataPool",
    "DDS_SubscriptionBuiltinTopicDataPool",
    sizeof(DDS_SubscriptionBuiltinTopicDataPool),
    offsetof(DDS_SubscriptionBuiltinTopicDataPool, poolsEnabled),
    kSubscriptionLimits,
    sizeof(kSubscriptionLimits) / sizeof(kSubscriptionLimits[0]),
    createTopicSample<DDS_SubscriptionBuiltinTopicData, DDS_SubscriptionBuiltinTopicData_initialize,
                      DDS_SubscriptionBuiltinTopicData_finalize>,
    destroyTopicSample<DDS_SubscriptionBuiltinTopicData, DDS_SubscriptionBuiltinTopicData_finalize>,
    initializePoolOf<DDS_SubscriptionBuiltinTopicDataPool, DDS_SubscriptionBuiltinTopicDataPlugin_initializePool>,
    finalizePoolOf<DDS_SubscriptionBuiltinTopicDataPool, DDS_SubscriptionBuiltinTopicDataPlugin_finalizePool>,
};

uint32_t noSerializedSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t)
{
    return 0;
}

/* Endpoint attached of participants, publications and subscriptions. */
void *attachPooled(const TopicDataType &type, PRESTypePluginParticipantData participantData,
                   const PRESTypePluginEndpointInfo *endpointInfo)
{
    void *record = nullptr;
    QELOsapiHeap_reallocateTyped((char **)&record, QELOsapiHeap_clampSize(type.poolSize), -1, QEL_FALSE, QEL_FALSE,
                                 "QELOsapiHeap_allocateStructure", QEL_OSAPI_HEAP_TAG_STRUCTURE, type.poolTypeName);
    if (record == nullptr) {
        return nullptr;
    }
    bool ok = true;
    QELBool simple = QEL_FALSE;
    int parsed = PRESTypePlugin_getBooleanPropertyValue(&simple, &endpointInfo->property,
                                                        "dds.builtin.discovery.is_simple_plugin");
    DDS_Boolean enabled = DDS_BOOLEAN_TRUE;
    if (parsed == 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_INVALID_s, "plug-in mode property value");
        ok = false;
    } else if (parsed == 0) {
        enabled = simple ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
    }
    *(DDS_Boolean *)((char *)record + type.poolsEnabled) = enabled;
    for (size_t i = 0; ok && i < type.limitCount; ++i) {
        *(DDS_Long *)((char *)record + type.limits[i].member) = readLimit(endpointInfo, type.limits[i].property);
    }
    PRESTypePluginDefaultEndpointData *data = nullptr;
    if (ok) {
        data = PRESTypePluginDefaultEndpointData_newWithSampleFunctions(
            (PRESTypePluginDefaultParticipantData *)participantData, endpointInfo, type.createSample,
            type.destroySample, createKey, destroyKey);
        *(PRESTypePluginDefaultEndpointData **)record = data;
        ok = data != nullptr;
    }
    if (ok && endpointInfo->endpointKind == PRES_TYPEPLUGIN_ENDPOINT_WRITER) {
        ok = PRESTypePluginDefaultEndpointData_createWriterPool(data, endpointInfo, noSerializedSize, record, nullptr,
                                                                nullptr) != 0;
    }
    REDAFastBufferPoolGrowthProperty growth = {endpointInfo->initialSampleCount, endpointInfo->maxSampleCount, -1};
    if (ok && enabled && !type.initializePool(record, &growth)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_CREATE_s, type.poolName);
        ok = false;
    }
    if (!ok) {
        PRESTypePluginDefaultEndpointData_delete(data);
        type.finalizePool(record);
        QELOsapiHeap_freeStructure(record);
        return nullptr;
    }
    return record;
}

void detachPooled(const TopicDataType &type, void *record)
{
    if (record == nullptr) {
        return;
    }
    PRESTypePluginDefaultEndpointData_delete(defaultDataOf(record));
    type.finalizePool(record);
    QELOsapiHeap_freeStructure(record);
}

void *getPooledSample(PRESTypePluginEndpointData poolRecord, void **handle)
{
    void *sample = PRESTypePluginDefaultEndpointData_getSample(defaultDataOf(poolRecord), handle);
    if (sample == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_CREATE_s, "sample");
    }
    return sample;
}

/* A sample back to its pool record, with the buffers it borrowed first when the record lends any. */
template <typename Sample, typename Pool, void (*ReturnBuffers)(Sample *, Pool *)>
void returnPooledSample(PRESTypePluginEndpointData poolRecord, void *sample, void *handle)
{
    Pool *record = (Pool *)poolRecord;
    if (record->poolsEnabled) {
        ReturnBuffers((Sample *)sample, record);
    }
    PRESTypePluginDefaultEndpointData_returnSample(record->endpointData, sample, handle);
}

/* ---- Slots shared by the four tables ---- */

void *forwardCreateSample(PRESTypePluginEndpointData poolRecord)
{
    return PRESTypePluginDefaultEndpointData_createSample(defaultDataOf(poolRecord));
}

QELBool forwardDestroySample(PRESTypePluginEndpointData poolRecord, void *sample)
{
    return PRESTypePluginDefaultEndpointData_deleteSample(defaultDataOf(poolRecord), sample);
}

void *forwardGetKey(PRESTypePluginEndpointData poolRecord, void **handle)
{
    return PRESTypePluginDefaultEndpointData_getKey(defaultDataOf(poolRecord), handle);
}

void forwardReturnKey(PRESTypePluginEndpointData poolRecord, void *key, void *handle)
{
    PRESTypePluginDefaultEndpointData_returnKey(defaultDataOf(poolRecord), key, handle);
}

QELBool forwardGetBuffer(PRESTypePluginEndpointData poolRecord, REDABuffer *buffer,
                         QELCdrEncapsulationId encapsulationId, const void *sample)
{
    return PRESTypePluginDefaultEndpointData_getBuffer(defaultDataOf(poolRecord), buffer, encapsulationId, sample);
}

void forwardReturnBuffer(PRESTypePluginEndpointData poolRecord, REDABuffer *buffer,
                         QELCdrEncapsulationId encapsulationId)
{
    PRESTypePluginDefaultEndpointData_returnBuffer(defaultDataOf(poolRecord), buffer, encapsulationId);
}

PRESTypePluginParticipantData attachParticipant(void *, const PRESTypePluginParticipantInfo *participantInfo, QELBool,
                                                void *, DDS_TypeCode *)
{
    return PRESTypePluginDefaultParticipantData_new(participantInfo);
}

QELBool neverSerialize(PRESTypePluginEndpointData, const void *, QELCdrStream *, QELBool, QELCdrEncapsulationId,
                       QELBool, void *)
{
    return QEL_FALSE;
}

QELBool neverDeserialize(PRESTypePluginEndpointData, void **, QELBool *, QELCdrStream *, QELBool, QELBool, void *)
{
    return QEL_FALSE;
}

uint32_t noSampleSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t, const void *)
{
    return 0;
}

QELBool noSerializedKeyHash(PRESTypePluginEndpointData, QELCdrStream *, MIGRtpsKeyHash *, QELBool, void *)
{
    return QEL_FALSE;
}

int32_t topicDataKeyKind(void)
{
    return PRES_TYPEPLUGIN_GET_KEY;
}

/* Every sample of the four types begins with its key. */
QELBool instanceToKey(PRESTypePluginEndpointData, void *key, const void *instance)
{
    DDS_BuiltinTopicKey_assignI((const DDS_BuiltinTopicKey_t *)instance, (DDS_BuiltinTopicKey_t *)key);
    return QEL_TRUE;
}

QELBool keyToInstance(PRESTypePluginEndpointData, void *instance, const void *key)
{
    DDS_BuiltinTopicKey_assignI((const DDS_BuiltinTopicKey_t *)key, (DDS_BuiltinTopicKey_t *)instance);
    return QEL_TRUE;
}

QELBool instanceToKeyHash(PRESTypePluginEndpointData, MIGRtpsKeyHash *keyHash, const void *instance,
                          QELCdrEncapsulationId)
{
    DDS_InstanceHandle_t handle;
    DDS_BuiltinTopicKey_to_instance_handleI((const DDS_BuiltinTopicKey_t *)instance, &handle);
    memcpy(keyHash->value, handle.value, sizeof(keyHash->value));
    keyHash->length = (uint8_t)handle.length;
    keyHash->kind = 0;
    return QEL_TRUE;
}

QELBool deserializeKeyPointer(PRESTypePluginEndpointData endpointData, void **key, QELBool *, QELCdrStream *stream,
                              QELBool deserializeEncapsulation, QELBool deserializeKey, void *endpointPluginQos)
{
    return DDS_BuiltinTopicKeyPlugin_deserializeKeyI(endpointData, key != nullptr ? *key : nullptr, stream,
                                                     deserializeEncapsulation, deserializeKey, endpointPluginQos);
}

template <typename Sample, DDS_Boolean (*Copy)(Sample *, const Sample *)>
QELBool copySample(PRESTypePluginEndpointData, void *destination, const void *source)
{
    return Copy((Sample *)destination, (const Sample *)source);
}

PRESTypePlugin *newTopicDataPlugin(const char *typeName, PRESTypePluginOnEndpointAttachedFunction attached,
                                   PRESTypePluginOnEndpointDetachedFunction detached,
                                   PRESTypePluginCopySampleFunction copy, PRESTypePluginGetSampleFunction getSample,
                                   PRESTypePluginReturnSampleFunction returnSample)
{
    PRESTypePlugin *plugin = nullptr;
    if (QELOsapiHeap_allocateStructure(&plugin, struct PRESTypePlugin) == nullptr) {
        return nullptr;
    }
    plugin->on_participant_attached = attachParticipant;
    plugin->on_participant_detached = DDS_BuiltinTopicDataPlugin_onParticipantDetached;
    plugin->on_endpoint_attached = attached;
    plugin->on_endpoint_detached = detached;
    plugin->copy_sample = copy;
    plugin->create_sample = forwardCreateSample;
    plugin->destroy_sample = forwardDestroySample;
    plugin->instance_to_keyhash = instanceToKeyHash;
    plugin->serialized_sample_to_keyhash = noSerializedKeyHash;
    plugin->serialize = neverSerialize;
    plugin->deserialize = neverDeserialize;
    plugin->get_sample = getSample;
    plugin->return_sample = returnSample;
    plugin->get_serialized_sample_max_size = noSerializedSize;
    plugin->get_serialized_sample_min_size = noSerializedSize;
    plugin->get_serialized_sample_size = noSampleSize;
    plugin->get_key_kind = topicDataKeyKind;
    plugin->get_key = forwardGetKey;
    plugin->return_key = forwardReturnKey;
    plugin->get_serialized_key_max_size = DDS_BuiltinTopicKeyPlugin_getSerializedKeyMaxSizeI;
    plugin->instance_to_key = instanceToKey;
    plugin->key_to_instance = keyToInstance;
    plugin->serialize_key = DDS_BuiltinTopicKeyPlugin_serializeKeyI;
    plugin->deserialize_key = deserializeKeyPointer;
    plugin->deserialize_key_sample = DDS_BuiltinTopicKeyPlugin_deserializeKeyI;
    plugin->get_buffer = forwardGetBuffer;
    plugin->return_buffer = forwardReturnBuffer;
    plugin->kind = PRES_TYPEPLUGIN_KIND_BUILTIN;
    plugin->version = PRES_TYPEPLUGIN_VERSION;
    plugin->endpointTypeName = typeName;
    return plugin;
}

} // namespace

const char *DDS_ParticipantBuiltinTopicData_get_type_nameI(void)
{
    return kParticipantType.typeName;
}

const char *DDS_PublicationBuiltinTopicData_get_type_nameI(void)
{
    return kPublicationType.typeName;
}

const char *DDS_SubscriptionBuiltinTopicData_get_type_nameI(void)
{
    return kSubscriptionType.typeName;
}

const char *DDS_TopicBuiltinTopicData_get_type_nameI(void)
{
    return "DDS_TopicBuiltinTopicData";
}

void DDS_BuiltinTopicDataPlugin_onParticipantDetached(PRESTypePluginParticipantData participantData)
{
    PRESTypePluginDefaultParticipantData_delete((PRESTypePluginDefaultParticipantData *)participantData);
}

PRESTypePluginEndpointData DDS_ParticipantBuiltinTopicDataPlugin_onEndpointAttached(
    PRESTypePluginParticipantData participantData, const PRESTypePluginEndpointInfo *endpointInfo, QELBool, void *)
{
    return attachPooled(kParticipantType, participantData, endpointInfo);
}

PRESTypePluginEndpointData DDS_PublicationBuiltinTopicDataPlugin_onEndpointAttached(
    PRESTypePluginParticipantData participantData, const PRESTypePluginEndpointInfo *endpointInfo, QELBool, void *)
{
    return attachPooled(kPublicationType, participantData, endpointInfo);
}

PRESTypePluginEndpointData DDS_SubscriptionBuiltinTopicDataPlugin_onEndpointAttached(
    PRESTypePluginParticipantData participantData, const PRESTypePluginEndpointInfo *endpointInfo, QELBool, void *)
{
    return attachPooled(kSubscriptionType, participantData, endpointInfo);
}

PRESTypePluginEndpointData
DDS_TopicBuiltinTopicDataPlugin_onEndpointAttached(PRESTypePluginParticipantData participantData,
                                                   const PRESTypePluginEndpointInfo *endpointInfo, QELBool, void *)
{
    DDS_TopicBuiltinTopicDataPool *record = nullptr;
    if (QELOsapiHeap_allocateStructure(&record, struct DDS_TopicBuiltinTopicDataPool) == nullptr) {
        return nullptr;
    }
    record->topicDataMaxLength = readLimit(endpointInfo, "DiscBuiltinTopicDataMaxLength");
    record->endpointData = PRESTypePluginDefaultEndpointData_newWithSampleFunctions(
        (PRESTypePluginDefaultParticipantData *)participantData, endpointInfo,
        createTopicSample<DDS_TopicBuiltinTopicData, DDS_TopicBuiltinTopicData_initialize,
                          DDS_TopicBuiltinTopicData_finalize>,
        destroyTopicSample<DDS_TopicBuiltinTopicData, DDS_TopicBuiltinTopicData_finalize>, createKey, destroyKey);
    bool ok = record->endpointData != nullptr;
    if (ok && endpointInfo->maxSampleCount != 0 && record->topicDataMaxLength > 0) {
        REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        property.growth = {endpointInfo->initialSampleCount, endpointInfo->maxSampleCount, -1};
        record->topicDataPool = REDAFastBufferPool_new(record->topicDataMaxLength, 1, &property);
        if (record->topicDataPool == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_CREATE_s, "topic data pool");
            ok = false;
        }
    }
    if (ok && endpointInfo->endpointKind == PRES_TYPEPLUGIN_ENDPOINT_WRITER) {
        ok = PRESTypePluginDefaultEndpointData_createWriterPool(record->endpointData, endpointInfo, noSerializedSize,
                                                                record, nullptr, nullptr) != 0;
    }
    if (!ok) {
        DDS_TopicBuiltinTopicDataPlugin_onEndpointDetached(record);
        return nullptr;
    }
    return record;
}

void DDS_ParticipantBuiltinTopicDataPlugin_onEndpointDetached(PRESTypePluginEndpointData poolRecord)
{
    detachPooled(kParticipantType, poolRecord);
}

void DDS_PublicationBuiltinTopicDataPlugin_onEndpointDetached(PRESTypePluginEndpointData poolRecord)
{
    detachPooled(kPublicationType, poolRecord);
}

void DDS_SubscriptionBuiltinTopicDataPlugin_onEndpointDetached(PRESTypePluginEndpointData poolRecord)
{
    detachPooled(kSubscriptionType, poolRecord);
}

void DDS_TopicBuiltinTopicDataPlugin_onEndpointDetached(PRESTypePluginEndpointData poolRecord)
{
    DDS_TopicBuiltinTopicDataPool *record = (DDS_TopicBuiltinTopicDataPool *)poolRecord;
    if (record == nullptr) {
        return;
    }
    PRESTypePluginDefaultEndpointData_delete(record->endpointData);
    if (record->topicDataPool != nullptr) {
        REDAFastBufferPool_delete(record->topicDataPool);
    }
    QELOsapiHeap_freeStructure(record);
}

void *DDS_ParticipantBuiltinTopicDataPlugin_getSample(PRESTypePluginEndpointData poolRecord, void **handle)
{
    return getPooledSample(poolRecord, handle);
}

void *DDS_PublicationBuiltinTopicDataDataPool_getSample(PRESTypePluginEndpointData poolRecord, void **handle)
{
    return getPooledSample(poolRecord, handle);
}

void *DDS_SubscriptionBuiltinTopicDataPlugin_getSample(PRESTypePluginEndpointData poolRecord, void **handle)
{
    return getPooledSample(poolRecord, handle);
}

void *DDS_TopicBuiltinTopicDataDataPool_getSample(PRESTypePluginEndpointData poolRecord, void **handle)
{
    return getPooledSample(poolRecord, handle);
}

void DDS_ParticipantBuiltinTopicDataPlugin_returnSample(PRESTypePluginEndpointData poolRecord, void *sample,
                                                        void *handle)
{
    returnPooledSample<DDS_ParticipantBuiltinTopicData, DDS_ParticipantBuiltinTopicDataPool,
                       DDS_ParticipantBuiltinTopicDataPlugin_returnSampleBuffersI>(poolRecord, sample, handle);
}

void DDS_PublicationBuiltinTopicDataPlugin_returnSample(PRESTypePluginEndpointData poolRecord, void *sample,
                                                        void *handle)
{
    returnPooledSample<DDS_PublicationBuiltinTopicData, DDS_PublicationBuiltinTopicDataPool,
                       DDS_PublicationBuiltinTopicDataPlugin_returnSampleBuffersI>(poolRecord, sample, handle);
}

void DDS_SubscriptionBuiltinTopicDataPlugin_returnSample(PRESTypePluginEndpointData poolRecord, void *sample,
                                                         void *handle)
{
    returnPooledSample<DDS_SubscriptionBuiltinTopicData, DDS_SubscriptionBuiltinTopicDataPool,
                       DDS_SubscriptionBuiltinTopicDataPlugin_returnSampleBuffersI>(poolRecord, sample, handle);
}

void DDS_TopicBuiltinTopicDataPlugin_returnSample(PRESTypePluginEndpointData poolRecord, void *sample, void *handle)
{
    DDS_TopicBuiltinTopicDataPool *record = (DDS_TopicBuiltinTopicDataPool *)poolRecord;
    DDS_TopicBuiltinTopicData *topic = (DDS_TopicBuiltinTopicData *)sample;
    DDS_OctetSeq *data = &topic->topic_data.value;
    if (!DDS_OctetSeq_has_ownership(data)) {
        DDS_Octet *buffer = DDS_OctetSeq_get_contiguous_bufferI(data);
        DDS_OctetSeq_unloan(data);
        if (buffer != nullptr && record->topicDataPool != nullptr) {
            REDAFastBufferPool_returnBuffer(record->topicDataPool, buffer);
        }
    }
    DDS_TopicBuiltinTopicData_finalize(topic);
    PRESTypePluginDefaultEndpointData_returnSample(record->endpointData, sample, handle);
}

QELBool DDS_TopicBuiltinTopicDataPlugin_copy(PRESTypePluginEndpointData, void *destination, const void *source)
{
    if (!DDS_TopicBuiltinTopicData_copy((DDS_TopicBuiltinTopicData *)destination,
                                        (const DDS_TopicBuiltinTopicData *)source)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "topic built-in topic data");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

PRESTypePlugin *DDS_ParticipantBuiltinTopicDataPlugin_new(void)
{
    return newTopicDataPlugin(kParticipantType.typeName, DDS_ParticipantBuiltinTopicDataPlugin_onEndpointAttached,
                              DDS_ParticipantBuiltinTopicDataPlugin_onEndpointDetached,
                              copySample<DDS_ParticipantBuiltinTopicData, DDS_ParticipantBuiltinTopicData_copy>,
                              DDS_ParticipantBuiltinTopicDataPlugin_getSample,
                              DDS_ParticipantBuiltinTopicDataPlugin_returnSample);
}

PRESTypePlugin *DDS_PublicationBuiltinTopicDataPlugin_new(void)
{
    return newTopicDataPlugin(kPublicationType.typeName, DDS_PublicationBuiltinTopicDataPlugin_onEndpointAttached,
                              DDS_PublicationBuiltinTopicDataPlugin_onEndpointDetached,
                              copySample<DDS_PublicationBuiltinTopicData, DDS_PublicationBuiltinTopicData_copy>,
                              DDS_PublicationBuiltinTopicDataDataPool_getSample,
                              DDS_PublicationBuiltinTopicDataPlugin_returnSample);
}

PRESTypePlugin *DDS_SubscriptionBuiltinTopicDataPlugin_new(void)
{
    return newTopicDataPlugin(kSubscriptionType.typeName, DDS_SubscriptionBuiltinTopicDataPlugin_onEndpointAttached,
                              DDS_SubscriptionBuiltinTopicDataPlugin_onEndpointDetached,
                              copySample<DDS_SubscriptionBuiltinTopicData, DDS_SubscriptionBuiltinTopicData_copy>,
                              DDS_SubscriptionBuiltinTopicDataPlugin_getSample,
                              DDS_SubscriptionBuiltinTopicDataPlugin_returnSample);
}

PRESTypePlugin *DDS_TopicBuiltinTopicDataPlugin_new(void)
{
    return newTopicDataPlugin(
        DDS_TopicBuiltinTopicData_get_type_nameI(), DDS_TopicBuiltinTopicDataPlugin_onEndpointAttached,
        DDS_TopicBuiltinTopicDataPlugin_onEndpointDetached, DDS_TopicBuiltinTopicDataPlugin_copy,
        DDS_TopicBuiltinTopicDataDataPool_getSample, DDS_TopicBuiltinTopicDataPlugin_returnSample);
}

DDS_ReturnCode_t DDS_ParticipantBuiltinTopicData_register_typeI(DDS_DomainParticipant *participant,
                                                                const char *typeName)
{
    return DDS_BuiltinTypes_register_typeI(DDS_ParticipantBuiltinTopicDataPlugin_new, participant, typeName);
}

DDS_ReturnCode_t DDS_PublicationBuiltinTopicData_register_typeI(DDS_DomainParticipant *participant,
                                                                const char *typeName)
{
    return DDS_BuiltinTypes_register_typeI(DDS_PublicationBuiltinTopicDataPlugin_new, participant, typeName);
}

DDS_ReturnCode_t DDS_SubscriptionBuiltinTopicData_register_typeI(DDS_DomainParticipant *participant,
                                                                 const char *typeName)
{
    return DDS_BuiltinTypes_register_typeI(DDS_SubscriptionBuiltinTopicDataPlugin_new, participant, typeName);
}

DDS_ReturnCode_t DDS_TopicBuiltinTopicData_register_typeI(DDS_DomainParticipant *participant, const char *typeName)
{
    return DDS_BuiltinTypes_register_typeI(DDS_TopicBuiltinTopicDataPlugin_new, participant, typeName);
}
