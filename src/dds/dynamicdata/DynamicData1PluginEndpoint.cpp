#include <string.h>

#include "dds/dynamicdata/DynamicData1PluginLog.h"
#include "dds/dynamicdata/DynamicData1TypePlugin.h"
#include "dds/typecode/TypeCodeSizes.h"
#include "osapi/Heap.h"
#include "reda/Buffer.h"

namespace {

uint32_t smaller(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

QELBool createSample(void **sample, void *parameter)
{
    *sample = DDS_DynamicDataPluginSupport_create_data(static_cast<DDS_DynamicDataPluginSupport *>(parameter));
    return *sample != nullptr ? QEL_TRUE : QEL_FALSE;
}

void destroySample(void **sample, void *parameter)
{
    if (sample == nullptr || *sample == nullptr)
        return;
    DDS_DynamicDataPluginSupport_delete_data(static_cast<DDS_DynamicDataPluginSupport *>(parameter),
                                             static_cast<DDS_DynamicData *>(*sample));
    *sample = nullptr;
}

void releaseEndpointData(PRESTypePluginDefaultEndpointData *defaults, DDS_DynamicDataTypePluginEndpointData *data)
{
    if (data == nullptr)
        return;
    if (data->conversionBuffer != nullptr) {
        if (data->endpointKind == PRES_TYPEPLUGIN_ENDPOINT_WRITER) {
            REDABuffer buffer{(int32_t)data->conversionBufferLength, data->conversionBuffer};
            PRESTypePluginDefaultEndpointData_returnPoolBuffer(defaults, &buffer, QEL_CDR_ENCAPSULATION_ID_CDR_LE);
        } else {
            QELOsapiHeap_freeBufferAligned(data->conversionBuffer);
        }
    }
    if (data->keyBuffer != nullptr)
        QELOsapiHeap_freeBufferAligned(data->keyBuffer);
    if (data->positions.entries != nullptr)
        QELOsapiHeap_freeArray(data->positions.entries);
    QELOsapiHeap_freeStructure(data);
}

bool attachFailed(PRESTypePluginDefaultEndpointData *defaults, DDS_DynamicDataTypePluginEndpointData *data)
{
    releaseEndpointData(defaults, data);
    defaults->userData = nullptr;
    PRESTypePluginDefaultEndpointData_delete(defaults);
    return false;
}

} // namespace

PRESTypePluginParticipantData DDS_DynamicDataTypePlugin_on_participant_attached(
    void *registrationData, const PRESTypePluginParticipantInfo *participantInfo, QELBool, void *, DDS_TypeCode *)
{
    PRESTypePluginDefaultParticipantData *defaults = PRESTypePluginDefaultParticipantData_new(participantInfo);
    if (defaults == nullptr)
        return nullptr;
    defaults->userData = registrationData;
    return defaults;
}

void DDS_DynamicDataTypePlugin_on_participant_detached(PRESTypePluginParticipantData participantData)
{
    PRESTypePluginDefaultParticipantData_delete(static_cast<PRESTypePluginDefaultParticipantData *>(participantData));
}

PRESTypePluginEndpointData
DDS_DynamicDataTypePlugin_on_endpoint_attached(PRESTypePluginParticipantData participantData,
                                               const PRESTypePluginEndpointInfo *endpointInfo, QELBool, void *)
{
    PRESTypePluginDefaultParticipantData *participant =
        static_cast<PRESTypePluginDefaultParticipantData *>(participantData);
    if (participant == nullptr || participant->userData == nullptr || endpointInfo == nullptr)
        return nullptr;
    DDS_DynamicDataPluginSupport *support = static_cast<DDS_DynamicDataPluginSupport *>(participant->userData);
    PRESTypePluginEndpointInfo info = *endpointInfo;
    PRESTypePluginDefaultEndpointData *defaults = PRESTypePluginDefaultEndpointData_newWithSampleFunctionsAndParams(
        participant, &info, createSample, support, destroySample, support, createSample, support, destroySample,
        support);
    if (defaults == nullptr)
        return nullptr;

    DDS_DynamicDataTypePluginEndpointData *data = nullptr;
    if (QELOsapiHeap_allocateStructure(&data, struct DDS_DynamicDataTypePluginEndpointData) == nullptr) {
        attachFailed(defaults, nullptr);
        return nullptr;
    }
    memset(data, 0, sizeof(*data));
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    data->support = support;
    data->endpointKind = info.endpointKind;
    data->keepSerialized = (info.typePlugin != nullptr && info.typePlugin->selfReference != nullptr)
                               ? DDS_BOOLEAN_TRUE
                               : DDS_BOOLEAN_FALSE;
    data->sampleUnbounded = DDS_TypeCode_is_unbounded(support->type, DDS_BOOLEAN_FALSE, &ex);
    data->keyUnbounded = DDS_TypeCode_is_unbounded(support->type, DDS_BOOLEAN_TRUE, &ex);
    defaults->userData = data;
    if (ex != DDS_TC_ERROR_NONE) {
        attachFailed(defaults, data);
        return nullptr;
    }

    const uint32_t keyMax = data->keyUnbounded
                                ? DDS_DYNAMIC_DATA1_SERIALIZED_SIZE_UNBOUNDED
                                : DDS_TypeCode_get_type_serialized_key_max_size(support->type, DDS_BOOLEAN_FALSE, 0, 0);
    if (info.keyed && !PRESTypePluginDefaultEndpointData_createMD5StreamWithInfo(defaults, &info, keyMax, 0)) {
        attachFailed(defaults, data);
        return nullptr;
    }
    defaults->serializedSampleMaxSize =
        data->sampleUnbounded
            ? DDS_DYNAMIC_DATA1_SERIALIZED_SIZE_UNBOUNDED
            : smaller(DDS_TypeCodeSupport_get_type_serialized_max_size(support->type, DDS_BOOLEAN_FALSE, 0, 0),
                      support->property.max_size_serialized);

    const bool conversion = DDS_DynamicDataPluginSupport_needs_conversion(support) != 0;
    if (info.endpointKind == PRES_TYPEPLUGIN_ENDPOINT_WRITER) {
        if (!PRESTypePluginDefaultEndpointData_createWriterPool(
                defaults, &info, DDS_DynamicDataTypePlugin_get_serialized_sample_max_size, defaults,
                DDS_DynamicDataTypePlugin_get_serialized_sample_size, defaults)) {
            attachFailed(defaults, data);
            return nullptr;
        }
        if (conversion) {
            REDABuffer buffer{0, nullptr};
            if (PRESTypePluginDefaultEndpointData_getPoolBuffer(defaults, &buffer, QEL_CDR_ENCAPSULATION_ID_CDR_LE) &&
                buffer.pointer != nullptr) {
                data->conversionBuffer = buffer.pointer;
                data->conversionBufferLength = (uint32_t)buffer.length;
            }
        }
    } else if (info.endpointKind == PRES_TYPEPLUGIN_ENDPOINT_READER && info.keyed && conversion) {
        uint32_t length =
            smaller((uint32_t)PRESTypePlugin_getPoolBufferMaxSize(&info.property, info.endpointKind), keyMax);
        if (length != 0) {
            if (QELOsapiHeap_allocateBufferAligned(&data->conversionBuffer, length, 4) == nullptr) {
                attachFailed(defaults, data);
                return nullptr;
            }
            data->conversionBufferLength = length;
        }
    }
    if (!DDS_DynamicDataPluginSupport_needs_positions(support))
        return defaults;

    if (info.keyed) {
        uint32_t keyMax2 = data->keyUnbounded
                               ? DDS_DYNAMIC_DATA1_SERIALIZED_SIZE_UNBOUNDED
                               : DDS_TypeCode_get_type_serialized_key_max_size(support->type, DDS_BOOLEAN_FALSE,
                                                                               QEL_CDR_ENCAPSULATION_ID_PL_CDR_BE, 0);
        uint64_t withHeader = (uint64_t)keyMax2 + 4u;
        uint32_t length =
            smaller(withHeader > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)withHeader,
                    smaller(support->property.max_size_serialized, (uint32_t)support->property.initialSerializedSize));
        if (length != 0) {
            if (QELOsapiHeap_allocateBufferAligned(&data->keyBuffer, length, 4) == nullptr) {
                attachFailed(defaults, data);
                return nullptr;
            }
            data->keyBufferLength = length;
        }
    }
    DDS_Long capacity = DDS_DynamicDataTypePlugin_get_maximum_member_count_across_level(support->type);
    if (capacity < 0) {
        attachFailed(defaults, data);
        return nullptr;
    }
    data->positionStamp = 0;
    data->positions.stamp = &data->positionStamp;
    data->positions.capacity = (uint32_t)capacity;
    if (capacity > 0) {
        if (QELOsapiHeap_allocateArray(&data->positions.entries, capacity,
                                       struct DDS_DynamicDataTypePluginStreamMemberPositionInfo) == nullptr) {
            attachFailed(defaults, data);
            return nullptr;
        }
        memset(data->positions.entries, 0, sizeof(*data->positions.entries) * (size_t)capacity);
    }
    return defaults;
}

void DDS_DynamicDataTypePlugin_on_endpoint_detached(PRESTypePluginEndpointData endpointData)
{
    PRESTypePluginDefaultEndpointData *defaults = static_cast<PRESTypePluginDefaultEndpointData *>(endpointData);
    if (defaults == nullptr)
        return;
    releaseEndpointData(defaults, DDS_DynamicDataTypePlugin_get_endpoint_data(defaults));
    defaults->userData = nullptr;
    PRESTypePluginDefaultEndpointData_delete(defaults);
}
