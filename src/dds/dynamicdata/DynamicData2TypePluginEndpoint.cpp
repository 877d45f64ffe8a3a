#include <string.h>

#include "dds/dynamicdata/DynamicData2.h"
#include "dds/dynamicdata/DynamicData2PluginLog.h"
#include "dds/dynamicdata/DynamicData2TypePlugin.h"
#include "dds/dynamicdata/DynamicDataFront.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/Registry.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

DDS_DynamicData2PluginSupport *supportOf(void *parameter)
{
    return static_cast<DDS_DynamicData2PluginSupport *>(parameter);
}

/* The default pool holds placeholders: real samples come from the reader pool when data arrives. */
QELBool createPlaceholder(void **sample, void *)
{
    *sample = DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE;
    return QEL_TRUE;
}

void destroyPlaceholder(void **, void *) {}

QELBool createKeySample(void **sample, void *parameter)
{
    *sample = DDS_DynamicData2PluginSupport_create_data(supportOf(parameter), nullptr);
    return *sample != nullptr ? QEL_TRUE : QEL_FALSE;
}

void destroyKeySample(void **sample, void *)
{
    if (sample == nullptr || *sample == nullptr)
        return;
    DDS_DynamicData_finalize(static_cast<DDS_DynamicData *>(*sample));
    QELOsapiHeap_freeStructure(*sample);
    *sample = nullptr;
}

/* Area size of a stored serialized sample of S bytes, as keep-serialized endpoints hold them. */
int32_t keptSampleSize(DDS_DynamicData2TypePluginEndpointData *data, PRESTypePluginEndpointData endpointData)
{
    const DDS_DynamicData2PluginSupport *support = data->support;
    if (support->property.initialSerializedSize != -1)
        return support->property.initialSerializedSize;
    uint32_t size;
    if (support->sampleUnbounded) {
        uint32_t a = DDS_DynamicData2TypePlugin_get_serialized_sample_min_size(endpointData, QEL_FALSE, 0, 0);
        uint32_t b = DDS_DynamicData2TypePlugin_get_serialized_sample_min_size(endpointData, QEL_TRUE, 6, 0);
        size = a > b ? a : b;
    } else {
        uint32_t a = DDS_DynamicData2TypePlugin_get_serialized_sample_max_size(endpointData, QEL_TRUE, 6, 0);
        uint32_t b = DDS_DynamicData2TypePlugin_get_serialized_sample_max_size(endpointData, QEL_FALSE, 0, 0);
        uint64_t larger = (uint64_t)(a > b ? a : b) + 11u;
        larger &= ~(uint64_t)7u;
        size = larger > DDS_DYNAMIC_DATA2_SERIALIZED_SIZE_UNBOUNDED ? DDS_DYNAMIC_DATA2_SERIALIZED_SIZE_UNBOUNDED
                                                                    : (uint32_t)larger;
    }
    return (int32_t)size;
}

/* The name the zero-copy transfer library registers its hooks under in the participant factory's registry. */
const char *const kZeroCopyRecordName = "huvametp";

DDS_Registry *factoryRegistry()
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    return factory != nullptr ? DDS_DomainParticipantFactory_get_registry(factory) : nullptr;
}

/* The zero-copy library's hooks, one registry reference taken, or null when no such library registered itself. */
const DDS_DynamicData2ZeroCopyHooks *findZeroCopyHooks()
{
    DDS_Registry *registry = factoryRegistry();
    if (registry == nullptr)
        return nullptr;
    int32_t status = DDS_REGISTRY_STATUS_FAILURE;
    void *hooks = DDS_Registry_findRecord(&status, registry, kZeroCopyRecordName);
    return status == DDS_REGISTRY_STATUS_OK ? static_cast<const DDS_DynamicData2ZeroCopyHooks *>(hooks) : nullptr;
}

void releaseEndpointData(DDS_DynamicData2TypePluginEndpointData *data)
{
    if (data == nullptr)
        return;
    if (data->temporarySample != nullptr) {
        DDS_DynamicData_finalize(data->temporarySample);
        QELOsapiHeap_freeStructure(data->temporarySample);
    }
    if (data->readerSamplePool != nullptr)
        REDAFastBufferPool_delete(data->readerSamplePool);
    QELOsapiHeap_freeStructure(data);
}

} // namespace

PRESTypePluginParticipantData
DDS_DynamicData2TypePlugin_on_participant_attached(void *registrationData,
                                                   const PRESTypePluginParticipantInfo *participantInfo, QELBool top,
                                                   void *container, DDS_TypeCode *typeCode)
{
    DDS_DynamicData2PluginSupport *support = supportOf(registrationData);
    PRESTypePluginDefaultParticipantData *defaults = PRESTypePluginDefaultParticipantData_new(participantInfo);
    if (defaults == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_CREATE_FAILURE_s, "participant data");
        return nullptr;
    }
    DDS_DynamicData2TypePluginParticipantData *data = nullptr;
    if (QELOsapiHeap_allocateStructure(&data, struct DDS_DynamicData2TypePluginParticipantData) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_STRUCTURE_SPACE_d,
                (int)sizeof(DDS_DynamicData2TypePluginParticipantData));
        PRESTypePluginDefaultParticipantData_delete(defaults);
        return nullptr;
    }
    data->support = support;
    data->zeroCopy = nullptr;
    data->participant = participantInfo != nullptr ? participantInfo->participantUserObject : nullptr;
    defaults->userData = data;
    defaults->programSet = support != nullptr ? support->programs : nullptr;
    DDS_TCError error = 0;
    if (typeCode != nullptr && DDS_TypeCode_is_shmem_ref_transfer_mode(typeCode, &error)) {
        data->zeroCopy = findZeroCopyHooks();
        if (data->zeroCopy == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_DD2PLUGIN_LOG_GET_FAILURE_s,
                    "registry record for metp library. Zero copy for DynamicData will not "
                    "be enabled in this participant.");
        } else if (data->zeroCopy->onParticipantAttached != nullptr) {
            /* The library's answer is the attach result; a refusal undoes the attachment. */
            PRESTypePluginParticipantData attached =
                data->zeroCopy->onParticipantAttached(defaults, support, participantInfo, top, container, typeCode);
            if (attached == nullptr) {
                DDS_Registry *registry = factoryRegistry();
                if (registry != nullptr)
                    (void)DDS_Registry_removeRecord(registry, kZeroCopyRecordName);
                QELOsapiHeap_freeStructure(data);
                defaults->userData = nullptr;
                PRESTypePluginDefaultParticipantData_delete(defaults);
            }
            return attached;
        }
    }
    return defaults;
}

void DDS_DynamicData2TypePlugin_on_participant_detached(PRESTypePluginParticipantData participantData)
{
    PRESTypePluginDefaultParticipantData *defaults =
        static_cast<PRESTypePluginDefaultParticipantData *>(participantData);
    if (defaults == nullptr)
        return;
    DDS_DynamicData2TypePluginParticipantData *data =
        static_cast<DDS_DynamicData2TypePluginParticipantData *>(defaults->userData);
    if (data != nullptr) {
        if (data->zeroCopy != nullptr) {
            if (data->zeroCopy->onParticipantDetached != nullptr)
                data->zeroCopy->onParticipantDetached(defaults);
            DDS_Registry *registry = factoryRegistry();
            if (registry == nullptr ||
                DDS_Registry_removeRecord(registry, kZeroCopyRecordName) != DDS_REGISTRY_STATUS_OK) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_REMOVE_FAILURE_s, "metp registry record");
            }
        }
        QELOsapiHeap_freeStructure(data);
        defaults->userData = nullptr;
    }
    PRESTypePluginDefaultParticipantData_delete(defaults);
}

PRESTypePluginEndpointData
DDS_DynamicData2TypePlugin_on_endpoint_attached(PRESTypePluginParticipantData participantData,
                                                const PRESTypePluginEndpointInfo *endpointInfo, QELBool top,
                                                void *container)
{
    PRESTypePluginDefaultParticipantData *participant =
        static_cast<PRESTypePluginDefaultParticipantData *>(participantData);
    DDS_DynamicData2TypePluginParticipantData *participantOwn =
        participant != nullptr ? static_cast<DDS_DynamicData2TypePluginParticipantData *>(participant->userData)
                               : nullptr;
    if (participantOwn == nullptr || endpointInfo == nullptr)
        return nullptr;
    DDS_DynamicData2PluginSupport *support = participantOwn->support;
    PRESTypePluginEndpointInfo info = *endpointInfo;
    PRESTypePluginDefaultEndpointData *defaults = PRESTypePluginDefaultEndpointData_newWithSampleFunctionsAndParams(
        participant, &info, createPlaceholder, support, destroyPlaceholder, support, createKeySample, support,
        destroyKeySample, support);
    if (defaults == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_CREATE_FAILURE_s, "endpointData");
        return nullptr;
    }
    DDS_DynamicData2TypePluginEndpointData *data = nullptr;
    if (QELOsapiHeap_allocateStructure(&data, struct DDS_DynamicData2TypePluginEndpointData) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_STRUCTURE_SPACE_d,
                (int)sizeof(DDS_DynamicData2TypePluginEndpointData));
        PRESTypePluginDefaultEndpointData_delete(defaults);
        return nullptr;
    }
    data->support = support;
    data->endpointKind = info.endpointKind;
    data->keepSerialized = (info.typePlugin != nullptr && info.typePlugin->selfReference != nullptr)
                               ? DDS_BOOLEAN_TRUE
                               : DDS_BOOLEAN_FALSE;
    data->interpreter.programs = &support->programs->programs;
    data->interpreter.maxSerializedSampleSize = 0;
    defaults->userData = data;
    bool ok = true;
    if (info.keyed &&
        !PRESTypePluginDefaultEndpointData_createMD5StreamWithInfo(
            defaults, &info, DDS_DynamicData2TypePlugin_get_serialized_key_max_size_for_keyhash(defaults, 0, 0),
            DDS_DynamicData2TypePlugin_get_serialized_key_max_size_for_keyhash(defaults, 6, 0))) {
        ok = false;
    }
    if (ok) {
        defaults->serializedSampleMaxSize =
            DDS_DynamicData2TypePlugin_get_serialized_sample_max_size(defaults, QEL_FALSE, 0, 0);
        support->serializedMaxSizeWithHeader =
            DDS_DynamicData2TypePlugin_get_serialized_sample_max_size(defaults, QEL_TRUE, 6, 0);
        data->interpreter.maxSerializedSampleSize = defaults->serializedSampleMaxSize;
        DDS_DynamicData2MemorySettings settings{};
        DDS_DynamicData2_setMemorySettings(&settings, &support->property.data);
        DDS_DynamicData2_getInlineMemoryProperty(&data->memorySettings, &settings, support->optimizedType->typeCode);
        if (data->keepSerialized) {
            int32_t kept = keptSampleSize(data, defaults);
            data->memorySettings.maximalSize = 0x7FFFFFFF;
            if (kept != -1)
                data->memorySettings.size = REDAInlineMemory_getSizeForOneBlock(kept);
        }
    }
    if (ok && info.typePlugin != nullptr && info.typePlugin->dynamicDataOption != 0 &&
        info.endpointKind == PRES_TYPEPLUGIN_ENDPOINT_READER && participantOwn->zeroCopy != nullptr) {
        data->zeroCopy = participantOwn->zeroCopy;
        if (data->zeroCopy->onEndpointAttached == nullptr ||
            !data->zeroCopy->onEndpointAttached(participant, defaults, &info, top, container,
                                                support->serializedMaxSizeWithHeader, 0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_FAILURE_s, "attach zero copy endpoint");
            ok = false;
        }
    }
    if (ok && info.endpointKind == PRES_TYPEPLUGIN_ENDPOINT_READER) {
        REDAFastBufferPoolProperty pool = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        pool.growth.initial = info.initialSampleCount > 0 ? info.initialSampleCount : 1;
        pool.growth.maximal = info.maxSampleCount;
        data->readerSamplePool = REDAFastBufferPool_newWithNotification(
            (int32_t)sizeof(DDS_DynamicData), 4, DDS_DynamicData2TypePlugin_create_endpoint_sample, data,
            DDS_DynamicData2TypePlugin_finalize_endpoint_sample, data, &pool);
        if (data->readerSamplePool == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_CREATE_FAILURE_s, "reader sample pool");
            ok = false;
        }
        if (ok) {
            data->temporarySample = static_cast<DDS_DynamicData *>(DDS_DynamicData2TypePlugin_create_sample(defaults));
            if (data->temporarySample == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_CREATE_FAILURE_s, "temporary sample");
                ok = false;
            }
        }
    } else if (ok && !PRESTypePluginDefaultEndpointData_createWriterPool(
                         defaults, &info, DDS_DynamicData2TypePlugin_get_serialized_sample_max_size, defaults,
                         DDS_DynamicData2TypePlugin_get_serialized_sample_size, defaults)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_CREATE_FAILURE_s, "writer pool");
        ok = false;
    }
    if (!ok) {
        releaseEndpointData(data);
        defaults->userData = nullptr;
        PRESTypePluginDefaultEndpointData_delete(defaults);
        return nullptr;
    }
    defaults->typePlugin = info.typePlugin;
    return defaults;
}

void DDS_DynamicData2TypePlugin_on_endpoint_detached(PRESTypePluginEndpointData endpointData)
{
    PRESTypePluginDefaultEndpointData *defaults = static_cast<PRESTypePluginDefaultEndpointData *>(endpointData);
    if (defaults == nullptr)
        return;
    DDS_DynamicData2TypePluginEndpointData *data = DDS_DynamicData2TypePlugin_getEndpointData(defaults);
    if (data != nullptr) {
        if (data->endpointKind == PRES_TYPEPLUGIN_ENDPOINT_READER && data->zeroCopy != nullptr &&
            data->zeroCopy->onEndpointDetached != nullptr) {
            data->zeroCopy->onEndpointDetached(defaults);
        }
        releaseEndpointData(data);
        defaults->userData = nullptr;
    }
    PRESTypePluginDefaultEndpointData_delete(defaults);
}

void *DDS_DynamicData2TypePlugin_create_sample(PRESTypePluginEndpointData endpointData)
{
    DDS_DynamicData2TypePluginEndpointData *data = DDS_DynamicData2TypePlugin_getEndpointData(endpointData);
    if (data == nullptr)
        return nullptr;
    return DDS_DynamicData2PluginSupport_create_data(data->support, &data->memorySettings);
}

QELBool DDS_DynamicData2TypePlugin_destroy_sample(PRESTypePluginEndpointData, void *sample)
{
    if (sample == nullptr)
        return QEL_TRUE;
    DDS_DynamicData_finalize(static_cast<DDS_DynamicData *>(sample));
    QELOsapiHeap_freeStructure(sample);
    return QEL_TRUE;
}

void *DDS_DynamicData2TypePlugin_get_sample(PRESTypePluginEndpointData endpointData, void **handle)
{
    if (handle != nullptr && *handle == DDS_DYNAMIC_DATA2_READER_POOL_HANDLE) {
        DDS_DynamicData2TypePluginEndpointData *data = DDS_DynamicData2TypePlugin_getEndpointData(endpointData);
        if (data == nullptr || data->readerSamplePool == nullptr)
            return nullptr;
        return REDAFastBufferPool_getBuffer(data->readerSamplePool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    }
    return PRESTypePluginDefaultEndpointData_getSample(endpointData, handle);
}

void DDS_DynamicData2TypePlugin_return_sample(PRESTypePluginEndpointData endpointData, void *sample, void *handle)
{
    DDS_DynamicData2TypePluginEndpointData *data = DDS_DynamicData2TypePlugin_getEndpointData(endpointData);
    DDS_DynamicData *record = static_cast<DDS_DynamicData *>(sample);
    DDS_DynamicData2 *dd =
        (record != nullptr && sample != DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE) ? record->_dynamicData2 : nullptr;
    if (dd != nullptr) {
        if ((dd->_flags & DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER) == 0) {
            /* The next use starts with empty values. */
            if (dd->_memoryManager != nullptr)
                REDAInlineMemory_reset(dd->_memoryManager);
        } else if (data != nullptr && data->zeroCopy != nullptr && data->zeroCopy->returnSample != nullptr &&
                   !data->zeroCopy->returnSample(static_cast<PRESTypePluginDefaultEndpointData *>(endpointData),
                                                 dd->_values, handle)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_FAILURE_s, "return sample to shared memory manager");
        }
        dd->_values = nullptr;
        dd->_serializedLength = 0;
        dd->_flags &= ~(DDS_DYNAMIC_DATA2_FLAG_SERIALIZED | DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER);
        if (data != nullptr && data->readerSamplePool != nullptr)
            REDAFastBufferPool_returnBuffer(data->readerSamplePool, sample);
    }
    if (handle != DDS_DYNAMIC_DATA2_READER_POOL_HANDLE)
        PRESTypePluginDefaultEndpointData_returnSample(endpointData, DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE, handle);
}
