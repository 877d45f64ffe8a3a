#include "disc/BuiltinLimitProperties.h"

#include "disc/DISCLog.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_BUILTIN);

namespace {

struct Limit {
    const char *name;
    int32_t value;
};

QELBool allocateList(PRESPropertyQosPolicy *properties, uint32_t entries, int32_t stringArea)
{
    *properties = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
    if (QELOsapiHeap_allocateString(&properties->stringArea, stringArea - 1) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_CREATE_FAILURE_s, "string buffer");
        return QEL_FALSE;
    }
    properties->stringCapacity = stringArea - 1;
    if (QELOsapiHeap_allocateArray(&properties->entries, entries, struct PRESProperty) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_CREATE_FAILURE_s, "property buffer");
        return QEL_FALSE;
    }
    properties->maximum = entries;
    return QEL_TRUE;
}

QELBool addAll(PRESPropertyQosPolicy *properties, const Limit *limits, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (!PRESPropertyQosPolicy_addIntegerProperty(properties, limits[i].name, limits[i].value)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ADD_FAILURE_s, limits[i].name);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

} // namespace

QELBool DISCBuiltin_createParticipantProperties(PRESPropertyQosPolicy *properties, int32_t userDataMaxLength,
                                                int32_t propertyListMaxLength, int32_t propertyStringMaxLength,
                                                int32_t transportInfoListMaxLength, int32_t identityTokenLength,
                                                int32_t permissionsTokenLength)
{
    const Limit limits[] = {
        {"DiscBuiltinUserDataMaxLength", userDataMaxLength},
        {"DiscBuiltinPropertyListMaxLength", propertyListMaxLength},
        {"DiscBuiltinPropertyStringMaxLength", propertyStringMaxLength},
        {"DiscTransportInfoListMaxLength", transportInfoListMaxLength},
        {"DiscIdentityTokenLength", identityTokenLength},
        {"DiscPermissionsTokenLength", permissionsTokenLength},
    };
    return allocateList(properties, 6, 372) && addAll(properties, limits, sizeof(limits) / sizeof(limits[0]));
}

QELBool DISCBuiltin_createEndpointProperties(PRESPropertyQosPolicy *properties, const DISCBuiltinEndpointLimits *limits,
                                             int32_t endpointType)
{
    if (endpointType != 1 && endpointType != 2) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_FAILURE_s, "Unknown endpoint type");
        return QEL_FALSE;
    }
    const Limit common[] = {
        {"DiscBuiltinUserDataMaxLength", limits->userDataMaxLength},
        {"DiscBuiltinTopicDataMaxLength", limits->topicDataMaxLength},
        {"DiscBuiltinTopicGroupDataMaxLength", limits->groupDataMaxLength},
        {"DiscBuiltinPartitionMaxLength", limits->partitionMaxLength},
        {"DiscBuiltinTypeCodeMaxLength", limits->typeCodeMaxLength},
        {"DiscBuiltinPropertyListMaxLength", limits->propertyListMaxLength},
        {"DiscBuiltinPropertyStringMaxLength", limits->propertyStringMaxLength},
        {"DiscBuiltinMaxPartitions", limits->maxPartitions},
        {"DiscBTOMSL", limits->typeObjectMaxSerializedLength},
        {"DiscBSTODAT", limits->serializedTypeObjectDynamicAllocationThreshold},
        {"DiscBTOMDL", limits->typeObjectMaxDeserializedLength},
        {"DiscBDTODAT", limits->deserializedTypeObjectDynamicAllocationThreshold},
        {"DiscBTOLST", limits->typeObjectSerializationThreshold},
        {"DiscBuiltinDataTagListMaxLength", limits->dataTagListMaxLength},
        {"DiscBuiltinDataTagStringMaxLength", limits->dataTagStringMaxLength},
        {"DiscLBID", limits->compressionClassId},
    };
    const size_t commonCount = sizeof(common) / sizeof(common[0]);
    if (endpointType == 2) {
        const Limit own[] = {{"DiscBuiltinLocatorFilterSeqMaxLength", limits->locatorFilterSeqMaxLength},
                             {"DiscBuiltinLocatorFilterExpMaxLength", limits->locatorFilterExpMaxLength}};
        return allocateList(properties, 18, 1029) && addAll(properties, own, 2) &&
               addAll(properties, common, commonCount);
    }
    const Limit own[] = {{"DiscBuiltinCFTPropertyMaxLength", limits->contentFilterPropertyMaxLength}};
    return allocateList(properties, 17, 955) && addAll(properties, own, 1) && addAll(properties, common, commonCount);
}

void DISCBuiltin_finalizeProperties(PRESPropertyQosPolicy *properties)
{
    if (properties->stringArea != nullptr) {
        QELOsapiHeap_freeString(properties->stringArea);
    }
    if (properties->entries != nullptr) {
        QELOsapiHeap_freeArray(properties->entries);
    }
    *properties = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
}
