#ifndef QEL_DISC_BUILTINENDPOINTPLUGINI_H
#define QEL_DISC_BUILTINENDPOINTPLUGINI_H

#include <type_traits>

#include "disc/BuiltinEndpointDataI.h"
#include "disc/BuiltinPluginTableI.h"
#include "disc/DISCLog.h"
#include "disc/SubscriptionData.h"
#include "osapi/Heap.h"
#include "osapi/Utility.h"

/*
 * The type plug-in operations the publication and subscription samples
 * share, over either kind's records. Only the parts that differ look at
 * which kind they serve.
 */

template <class Pools>
constexpr bool DISCBuiltinEndpoint_isPublicationI()
{
    return std::is_same<Pools, DISCBuiltinTopicPublicationDataPool>::value;
}

/* Reads "DiscLBID" and the limits into a zeroed pools record; false on a class id that is no number. */
template <class Pools>
QELBool DISCBuiltinEndpoint_readLimitsI(Pools *pools, const PRESTypePluginEndpointInfo *endpointInfo)
{
    pools->compressionClassId = -1;
    const char *classId = PRESTypePlugin_getPropertyValue(&endpointInfo->property, "DiscLBID");
    if (classId != nullptr && !QELOsapiUtility_strtol(classId, &pools->compressionClassId)) {
        return QEL_FALSE;
    }
    if (pools->compressionClassId == -1) {
        pools->compressionClassId = DISC_BUILTIN_COMPRESSION_CLASS_ZLIB;
    }
    struct Limit {
        int32_t *field;
        const char *name;
    } limits[] = {
        {&pools->topicDataMaxLength, "DiscBuiltinTopicDataMaxLength"},
        {&pools->groupDataMaxLength, "DiscBuiltinTopicGroupDataMaxLength"},
        {&pools->userDataMaxLength, "DiscBuiltinUserDataMaxLength"},
        {&pools->partitionMaxLength, "DiscBuiltinPartitionMaxLength"},
        {&pools->maxPartitions, "DiscBuiltinMaxPartitions"},
        {&pools->typeCodeMaxLength, "DiscBuiltinTypeCodeMaxLength"},
        {&pools->typeObjectMaxSerializedLength, "DiscBTOMSL"},
        {&pools->serializedTypeObjectDynamicAllocationThreshold, "DiscBSTODAT"},
        {&pools->typeObjectMaxDeserializedLength, "DiscBTOMDL"},
        {&pools->deserializedTypeObjectDynamicAllocationThreshold, "DiscBDTODAT"},
        {&pools->typeObjectCompressionThreshold, "DiscBTOLST"},
        {&pools->propertyListMaxLength, "DiscBuiltinPropertyListMaxLength"},
        {&pools->propertyStringMaxLength, "DiscBuiltinPropertyStringMaxLength"},
        {&pools->dataTagListMaxLength, "DiscBuiltinDataTagListMaxLength"},
        {&pools->dataTagStringMaxLength, "DiscBuiltinDataTagStringMaxLength"},
    };
    for (const Limit &limit : limits) {
        *limit.field = DISCBuiltin_limitPropertyI(endpointInfo, limit.name);
    }
    if constexpr (DISCBuiltinEndpoint_isPublicationI<Pools>()) {
        pools->locatorFilterSeqMaxLength =
            DISCBuiltin_limitPropertyI(endpointInfo, "DiscBuiltinLocatorFilterSeqMaxLength");
        pools->locatorFilterExpMaxLength =
            DISCBuiltin_limitPropertyI(endpointInfo, "DiscBuiltinLocatorFilterExpMaxLength");
    } else {
        pools->contentFilterPropertyMaxLength =
            DISCBuiltin_limitPropertyI(endpointInfo, "DiscBuiltinCFTPropertyMaxLength");
    }
    pools->propertyListSerializedMaximum = (int32_t)DISCBuiltin_getPropertyQosPolicyMaxSize(
        0, (uint32_t)pools->propertyListMaxLength, (uint32_t)pools->propertyStringMaxLength);
    pools->dataTagListSerializedMaximum = (int32_t)DISCBuiltin_getPropertyQosPolicyMaxSize(
        0, (uint32_t)pools->dataTagListMaxLength, (uint32_t)pools->dataTagStringMaxLength);
    return QEL_TRUE;
}

/* Creates the pools and the TypeObject factory in their order; the name of the first that fails, else null. */
template <class Pools>
const char *DISCBuiltinEndpoint_createPoolsI(Pools *pools, const REDAFastBufferPoolGrowthProperty *growth,
                                             int32_t parameterSize, int32_t parameterAlignment,
                                             const char *parameterPoolName, REDAFastBufferPool **namePool,
                                             const char *namePoolName)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth = *growth;
    struct Row {
        REDAFastBufferPool **pool;
        int32_t size; /* none when not above 0 */
        int32_t alignment;
        const char *name;
    };
    auto create = [&property](const Row &row) -> bool {
        if (row.size <= 0) {
            return true;
        }
        *row.pool = REDAFastBufferPool_new(row.size, row.alignment, &property);
        return *row.pool != nullptr;
    };
    const Row head[] = {
        {&pools->parameterDataPool, parameterSize, parameterAlignment, parameterPoolName},
        {&pools->topicNamePool, DISC_BUILTIN_ENTITY_NAME_MAX, 1, "topic name pool"},
        {&pools->typeNamePool, DISC_BUILTIN_ENTITY_NAME_MAX, 1, "type name pool"},
        {&pools->userDataPool, pools->userDataMaxLength, 1, "user data pool"},
        {&pools->topicDataPool, pools->topicDataMaxLength, 1, "topic data pool"},
        {&pools->groupDataPool, pools->groupDataMaxLength, 1, "group data pool"},
        {&pools->partitionPool, pools->partitionMaxLength, 1, "partition pool"},
    };
    for (const Row &row : head) {
        if (!create(row)) {
            return row.name;
        }
    }
    if constexpr (!DISCBuiltinEndpoint_isPublicationI<Pools>()) {
        if (!create({&pools->contentFilterPropertyPool, pools->contentFilterPropertyMaxLength, 1,
                     "content filter property pool"})) {
            return "content filter property pool";
        }
    }
    if (!create({&pools->typeCodePool, pools->typeCodeMaxLength, 4, "type code pool"})) {
        return "type code pool";
    }
    if (pools->typeObjectMaxDeserializedLength != 0 && pools->deserializedTypeObjectDynamicAllocationThreshold != 0) {
        pools->typeObjectFactory =
            QELCdrTypeObjectFactory_new(pools->typeObjectMaxSerializedLength, pools->typeObjectMaxDeserializedLength,
                                        pools->serializedTypeObjectDynamicAllocationThreshold,
                                        pools->deserializedTypeObjectDynamicAllocationThreshold, &property);
        if (pools->typeObjectFactory == nullptr) {
            return "type object factory";
        }
    }
    struct ListRow {
        REDAFastBufferPool **pool;
        int32_t entries;
        int32_t strings;
        const char *name;
    } lists[] = {
        {&pools->propertyListPool, pools->propertyListMaxLength, pools->propertyStringMaxLength, "property pool"},
        {&pools->dataTagListPool, pools->dataTagListMaxLength, pools->dataTagStringMaxLength, "data tag pool"},
    };
    for (const ListRow &row : lists) {
        if (row.entries <= 0) {
            continue;
        }
        *row.pool = PRESCommon_createSequenceBufferPool(row.entries, row.strings, &property);
        if (*row.pool == nullptr) {
            return row.name;
        }
    }
    if constexpr (DISCBuiltinEndpoint_isPublicationI<Pools>()) {
        if (pools->locatorFilterSeqMaxLength > 0) {
            const int32_t size = DISCBuiltin_getLocatorFilterBufferSize(pools->locatorFilterSeqMaxLength,
                                                                        pools->locatorFilterExpMaxLength);
            if (size <= 0 || !create({&pools->locatorFilterPool, size, 8, "locatorFilter pool"})) {
                return "locatorFilter pool";
            }
        }
    }
    return create({namePool, DISC_BUILTIN_ENTITY_NAME_MAX, 1, namePoolName}) ? nullptr : namePoolName;
}

/* Deletes what exists of the pools and the factory. */
template <class Pools>
void DISCBuiltinEndpoint_deletePoolsI(Pools *pools, REDAFastBufferPool *namePool)
{
    REDAFastBufferPool *all[] = {pools->parameterDataPool,
                                 pools->topicNamePool,
                                 pools->typeNamePool,
                                 pools->userDataPool,
                                 pools->groupDataPool,
                                 pools->topicDataPool,
                                 pools->partitionPool,
                                 pools->typeCodePool,
                                 pools->propertyListPool,
                                 pools->dataTagListPool,
                                 namePool,
                                 nullptr};
    if constexpr (DISCBuiltinEndpoint_isPublicationI<Pools>()) {
        all[11] = pools->locatorFilterPool;
    } else {
        all[11] = pools->contentFilterPropertyPool;
    }
    for (REDAFastBufferPool *pool : all) {
        if (pool != nullptr) {
            REDAFastBufferPool_delete(pool);
        }
    }
    if (pools->typeObjectFactory != nullptr) {
        QELCdrTypeObjectFactory_delete(pools->typeObjectFactory);
    }
}

/* Why an attachment or a get-sample failed, for the caller to log. */
struct DISCBuiltinEndpointFailureI {
    const char *createFailure; /* "!create %s\n" */
    bool badClassId;           /* "!get %s\n" with "lbSerializationClassId" */
    bool noBareSample;         /* a warning rather than an error */
};

/* Logs why, as the attachment or the get-sample operation reports it. */
void DISCBuiltinEndpoint_logFailureI(const DISCBuiltinEndpointFailureI *failure);

template <class EndpointData, class Pools>
void DISCBuiltinEndpoint_detachI(EndpointData *self, REDAFastBufferPool *Pools::*namePool)
{
    if (self == nullptr) {
        return;
    }
    if (self->pools != nullptr) {
        DISCBuiltinEndpoint_deletePoolsI(self->pools, self->pools->*namePool);
        QELOsapiHeap_freeStructure(self->pools);
    }
    if (self->defaultEndpointData != nullptr) {
        PRESTypePluginDefaultEndpointData_delete(self->defaultEndpointData);
    }
    QELOsapiHeap_freeStructure(self);
}

template <class EndpointData, class Pools, class Record>
EndpointData *DISCBuiltinEndpoint_attachI(PRESTypePluginParticipantData participantData,
                                          const PRESTypePluginEndpointInfo *endpointInfo,
                                          PRESTypePluginDefaultCreateSampleFunction createSample,
                                          PRESTypePluginGetSerializedSampleMaxSizeFunction maxSize,
                                          int32_t parameterAlignment, const char *parameterPoolName,
                                          REDAFastBufferPool *Pools::*namePool, const char *namePoolName,
                                          DISCBuiltinEndpointFailureI *failure)
{
    EndpointData *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, EndpointData) == nullptr) {
        return nullptr;
    }
    self->defaultEndpointData = PRESTypePluginDefaultEndpointData_newWithSampleFunctions(
        (PRESTypePluginDefaultParticipantData *)participantData, endpointInfo, createSample, DISCBuiltin_freeSampleI,
        nullptr, nullptr);
    if (self->defaultEndpointData == nullptr || QELOsapiHeap_allocateStructure(&self->pools, Pools) == nullptr) {
        DISCBuiltinEndpoint_detachI(self, namePool);
        return nullptr;
    }
    Pools *pools = self->pools;
    if (!DISCBuiltinEndpoint_readLimitsI(pools, endpointInfo)) {
        failure->badClassId = true;
        DISCBuiltinEndpoint_detachI(self, namePool);
        return nullptr;
    }
    const REDAFastBufferPoolGrowthProperty growth = {endpointInfo->initialSampleCount, endpointInfo->maxSampleCount,
                                                     -1};
    if (endpointInfo->maxSampleCount != 0) {
        failure->createFailure =
            DISCBuiltinEndpoint_createPoolsI(pools, &growth, (int32_t)sizeof(Record), parameterAlignment,
                                             parameterPoolName, &(pools->*namePool), namePoolName);
        if (failure->createFailure != nullptr) {
            DISCBuiltinEndpoint_detachI(self, namePool);
            return nullptr;
        }
    }
    pools->samplePool = self->defaultEndpointData->pool;
    if (endpointInfo->endpointKind == 2 &&
        !PRESTypePluginDefaultEndpointData_createWriterPool(self->defaultEndpointData, endpointInfo, maxSize, self,
                                                            nullptr, nullptr)) {
        DISCBuiltinEndpoint_detachI(self, namePool);
        return nullptr;
    }
    return self;
}

/* A bare sample with a clean parameter record and two empty name buffers; null, nothing kept, when one lacks. */
template <class EndpointData, class Sample>
Sample *DISCBuiltinEndpoint_getSampleI(EndpointData *plugin, void **handle, void (*setDefaults)(void *),
                                       DISCBuiltinEndpointFailureI *failure)
{
    Sample *sample = (Sample *)PRESTypePluginDefaultEndpointData_getSample(plugin->defaultEndpointData, handle);
    if (sample == nullptr) {
        failure->noBareSample = true;
        return nullptr;
    }
    memset(sample, 0, sizeof(*sample));
    auto *pools = plugin->pools;
    auto take = [](REDAFastBufferPool *pool) {
        return pool == nullptr ? nullptr
                               : REDAFastBufferPool_getBuffer(pool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    };
    void *record = take(pools != nullptr ? pools->parameterDataPool : nullptr);
    char *topicName = (char *)take(pools != nullptr ? pools->topicNamePool : nullptr);
    char *typeName = (char *)take(pools != nullptr ? pools->typeNamePool : nullptr);
    if (record == nullptr || topicName == nullptr || typeName == nullptr) {
        failure->createFailure = record == nullptr ? "parameter" : (topicName == nullptr ? "topic name" : "type name");
        DISCBuiltinEndpoint_giveBackI(pools != nullptr ? pools->parameterDataPool : nullptr, &record);
        DISCBuiltinEndpoint_giveBackI(pools != nullptr ? pools->topicNamePool : nullptr, (void **)&topicName);
        DISCBuiltinEndpoint_giveBackI(pools != nullptr ? pools->typeNamePool : nullptr, (void **)&typeName);
        PRESTypePluginDefaultEndpointData_returnSample(plugin->defaultEndpointData, sample,
                                                       handle != nullptr ? *handle : nullptr);
        return nullptr;
    }
    sample->parameters = (decltype(sample->parameters))record;
    memset(sample->parameters, 0, sizeof(*sample->parameters));
    sample->parameters->topic_name = topicName;
    sample->parameters->type_name = typeName;
    setDefaults(sample);
    topicName[0] = '\0';
    sample->parameters->vendor_id = 0;
    return sample;
}

/*
 * Every pooled value of the record back to its pool (the record and its two
 * name buffers stay): a sample is read again only from this state, as the
 * defaults drop pointers without returning what they point to.
 */
template <class EndpointData, class Sample>
void DISCBuiltinEndpoint_releaseValuesI(EndpointData *plugin, Sample *sample, REDAFastBufferPool *namePool,
                                        PRESEntityNameQosPolicy *names)
{
    auto *pools = plugin != nullptr ? plugin->pools : nullptr;
    auto *p = sample->parameters;
    if (p == nullptr || pools == nullptr) {
        return;
    }
    DISCBuiltinEndpoint_giveBackI(pools->userDataPool, (void **)&p->user_data.buffer);
    p->user_data = {0, 0, nullptr};
    p->representation.length = 0;
    p->representation.maximum = 0;
    DISCBuiltinEndpoint_giveBackI(pools->topicDataPool, (void **)&p->topic_data.buffer);
    p->topic_data = {0, 0, nullptr};
    DISCBuiltinEndpoint_giveBackI(pools->groupDataPool, (void **)&p->group_data.buffer);
    p->group_data = {0, 0, nullptr};
    DISCBuiltinEndpoint_giveBackI(pools->partitionPool, (void **)&p->partition.buffer);
    p->partition = {0, 0, nullptr};
    if constexpr (std::is_same<EndpointData, DISCBuiltinTopicPublicationDataPluginEndpointData>::value) {
        DISCBuiltinEndpoint_giveBackI(pools->locatorFilterPool, (void **)&p->locator_filter.filters);
        p->locator_filter.maximum = 0;
        p->locator_filter.count = 0;
        p->locator_filter.stringCapacity = 0;
        p->locator_filter.stringUsed = 0;
        p->locator_filter.stringArea = nullptr;
    } else {
        DISCBuiltinEndpoint_giveBackI(pools->contentFilterPropertyPool, (void **)&p->content_filter_property.buffer);
        p->content_filter_property.capacity = 0;
        p->content_filter_property.totalLength = 0;
    }
    DISCBuiltinEndpoint_giveBackI(pools->typeCodePool, (void **)&p->type_code);
    if (p->type_object != nullptr && pools->typeObjectFactory != nullptr) {
        QELCdrTypeObjectFactory_deleteTypeObject(pools->typeObjectFactory, p->type_object);
    }
    p->type_object = nullptr;
    DISCBuiltinEndpoint_giveBackI(pools->dataTagListPool, (void **)&p->data_tags.entries);
    p->data_tags = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
    DISCBuiltinEndpoint_giveBackI(pools->propertyListPool, (void **)&p->property.entries);
    p->property = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
    DISCBuiltinEndpoint_giveBackI(namePool, (void **)&names->name);
    DISCBuiltinEndpoint_giveBackI(namePool, (void **)&names->role_name);
}

/* Every pooled buffer and object back, then the record and the bare sample. */
template <class EndpointData, class Sample>
void DISCBuiltinEndpoint_returnSampleI(EndpointData *plugin, Sample *sample, void *handle, REDAFastBufferPool *namePool,
                                       PRESEntityNameQosPolicy *names)
{
    auto *pools = plugin->pools;
    auto *p = sample->parameters;
    if (p != nullptr && pools != nullptr) {
        DISCBuiltinEndpoint_giveBackI(pools->topicNamePool, (void **)&p->topic_name);
        DISCBuiltinEndpoint_giveBackI(pools->typeNamePool, (void **)&p->type_name);
        DISCBuiltinEndpoint_releaseValuesI(plugin, sample, namePool, names);
        DISCBuiltinEndpoint_giveBackI(pools->parameterDataPool, (void **)&sample->parameters);
    }
    PRESTypePluginDefaultEndpointData_returnSample(plugin->defaultEndpointData, sample, handle);
}

/* An octet sequence or partition into the destination's buffer; an empty source needs no buffer. */
template <class Sequence>
bool DISCBuiltinEndpoint_copyOctetsI(Sequence *destination, const Sequence *source)
{
    if (source->length > destination->maximum) {
        return false;
    }
    if (source->length > 0) {
        if (source->buffer == nullptr || destination->buffer == nullptr) {
            return false;
        }
        memcpy(destination->buffer, source->buffer, (size_t)source->length);
    }
    destination->length = source->length;
    return true;
}

/* A property or data tag list; an empty source empties the destination. */
inline bool DISCBuiltinEndpoint_copyListI(PRESPropertyQosPolicy *destination, const PRESPropertyQosPolicy *source,
                                          bool dataTags)
{
    if (source->length == 0) {
        destination->length = 0;
        return true;
    }
    return (dataTags ? PRESDataTagQosPolicy_copy(destination, source)
                     : PRESPropertyQosPolicy_copy(destination, source)) != QEL_FALSE;
}

/* A name or role name the source lacks: the destination's pooled buffer goes back rather than to the heap. */
inline void DISCBuiltinEndpoint_dropNameI(char **name, const char *source, REDAFastBufferPool *pool)
{
    if (source == nullptr && *name != nullptr) {
        DISCBuiltinEndpoint_giveBackI(pool, (void **)name);
    }
}

/* What the two kinds' copies share; false at the first failure, the destination partly written. */
template <class Sample>
bool DISCBuiltinEndpoint_copyCommonI(Sample *destination, const Sample *source, PRESEntityNameQosPolicy *toNames,
                                     const PRESEntityNameQosPolicy *fromNames, REDAFastBufferPool *namePool)
{
    auto *to = destination->parameters;
    const auto *from = source->parameters;
    destination->key = source->key;
    destination->participant_key = source->participant_key;
    if (from->unicast_locators.count < 0 || from->unicast_locators.count > PRES_LOCATOR_LIST_MAX) {
        return false;
    }
    to->unicast_locators_unset = from->unicast_locators_unset;
    to->unicast_locators.count = from->unicast_locators.count;
    memcpy(to->unicast_locators.locator, from->unicast_locators.locator,
           (size_t)from->unicast_locators.count * sizeof(QELNetioLocator));
    for (const char *name : {from->topic_name, from->type_name}) {
        if (name == nullptr || strlen(name) >= DISC_BUILTIN_ENTITY_NAME_MAX - 1) {
            return false;
        }
    }
    if (to->topic_name == nullptr || to->type_name == nullptr) {
        return false;
    }
    strcpy(to->topic_name, from->topic_name);
    strcpy(to->type_name, from->type_name);
    to->reliability = from->reliability;
    to->liveliness = from->liveliness;
    to->durability = from->durability;
    to->ownership = from->ownership;
    to->presentation = from->presentation;
    to->destination_order = from->destination_order;
    to->deadline = from->deadline;
    to->latency_budget = from->latency_budget;
    to->virtual_guid = from->virtual_guid;
    to->disable_positive_acks = from->disable_positive_acks;
    to->protocol_version = from->protocol_version;
    to->vendor_id = from->vendor_id;
    to->security_info = from->security_info;
    to->vendor_security_attributes = from->vendor_security_attributes;
    if (!DISCBuiltinEndpoint_copyOctetsI(&to->user_data, &from->user_data) ||
        !DISCBuiltinEndpoint_copyOctetsI(&to->group_data, &from->group_data) ||
        !DISCBuiltinEndpoint_copyOctetsI(&to->topic_data, &from->topic_data) ||
        !DISCBuiltinEndpoint_copyOctetsI(&to->partition, &from->partition)) {
        return false;
    }
    /* The partition list is read as text: what a longer earlier list left behind must not follow it. */
    if (to->partition.buffer != nullptr && to->partition.length >= 0 && to->partition.length < to->partition.maximum) {
        to->partition.buffer[to->partition.length] = '\0';
    }
    if (from->representation.length < 0 || from->representation.length > PRES_DATA_REPRESENTATION_MAX) {
        return false;
    }
    to->representation.length = from->representation.length;
    memcpy(to->representation.value, from->representation.value, sizeof(to->representation.value));
    if (!DISCBuiltinEndpoint_copyListI(&to->property, &from->property, false) ||
        !DISCBuiltinEndpoint_copyListI(&to->data_tags, &from->data_tags, true) ||
        !DISCBuiltin_copyServiceQosPolicy(&to->service_kind, &from->service_kind) ||
        !DISCBuiltin_copyProductVersion(&to->product_version, &from->product_version)) {
        return false;
    }
    DISCBuiltinEndpoint_dropNameI(&toNames->name, fromNames->name, namePool);
    DISCBuiltinEndpoint_dropNameI(&toNames->role_name, fromNames->role_name, namePool);
    return PRESEntityNameQosPolicy_copy(toNames, fromNames) != QEL_FALSE;
}

/* What the shared plug-in operations need to know of each kind, by its endpoint data record. */
template <class EndpointData>
struct DISCBuiltinEndpointKindI;

template <>
struct DISCBuiltinEndpointKindI<DISCBuiltinTopicPublicationDataPluginEndpointData> {
    using Sample = DISCBuiltinTopicPublicationData;
    using Pools = DISCBuiltinTopicPublicationDataPool;
    using Record = DISCBuiltinTopicPublicationParameterData;
    static constexpr REDAFastBufferPool *Pools::*namePool = &Pools::publicationNamePool;
    static constexpr const char *parameterPoolName = "publication parameter pool";
    static constexpr const char *namePoolName = "publication name pool";
    static constexpr PRESTypePluginDefaultCreateSampleFunction createSample =
        DISCBuiltinTopicPublicationDataPlugin_createSample;
    static constexpr PRESTypePluginGetSerializedSampleMaxSizeFunction sampleMaxSize =
        DISCBuiltinTopicPublicationDataPlugin_getSerializedSampleMaxSize;
    static constexpr PRESEntityNameQosPolicy DISCBuiltinTopicPublicationParameterData::*names =
        &DISCBuiltinTopicPublicationParameterData::publication_name;
    static constexpr DISCBuiltinSetDefaults setDefaults = DISCBuiltinTopicPublicationData_initializeDefaults;
    static constexpr DISCBuiltinParameterReader readParameter =
        DISCBuiltinTopicPublicationDataPlugin_deserializeParameterValue;
    static constexpr uint32_t (*parametersMaxSize)(uint32_t, const Pools *) =
        DISCBuiltinTopicPublicationDataPlugin_getParametersMaxSizeI;
};

template <>
struct DISCBuiltinEndpointKindI<DISCBuiltinTopicSubscriptionDataPluginEndpointData> {
    using Sample = DISCBuiltinTopicSubscriptionData;
    using Pools = DISCBuiltinTopicSubscriptionDataPool;
    using Record = DISCBuiltinTopicSubscriptionParameterData;
    static constexpr REDAFastBufferPool *Pools::*namePool = &Pools::subscriptionNamePool;
    static constexpr const char *parameterPoolName = "subscription parameter pool";
    static constexpr const char *namePoolName = "subscription name pool";
    static constexpr PRESTypePluginDefaultCreateSampleFunction createSample =
        DISCBuiltinTopicSubscriptionDataPlugin_createSample;
    static constexpr PRESTypePluginGetSerializedSampleMaxSizeFunction sampleMaxSize =
        DISCBuiltinTopicSubscriptionDataPlugin_getSerializedSampleMaxSize;
    static constexpr PRESEntityNameQosPolicy DISCBuiltinTopicSubscriptionParameterData::*names =
        &DISCBuiltinTopicSubscriptionParameterData::subscription_name;
    static constexpr DISCBuiltinSetDefaults setDefaults = DISCBuiltinTopicSubscriptionData_initializeDefaults;
    static constexpr DISCBuiltinParameterReader readParameter =
        DISCBuiltinTopicSubscriptionDataPlugin_deserializeParameterValue;
    static constexpr uint32_t (*parametersMaxSize)(uint32_t, const Pools *) =
        DISCBuiltinTopicSubscriptionDataPlugin_getParametersMaxSizeI;
};

/* The kind's name pool, or null without the plug-in or its pools. */
template <class EndpointData>
REDAFastBufferPool *DISCBuiltinEndpoint_namePoolOfI(const EndpointData *plugin)
{
    return plugin != nullptr && plugin->pools != nullptr
               ? plugin->pools->*DISCBuiltinEndpointKindI<EndpointData>::namePool
               : nullptr;
}

/* Either kind's attachment; logs why when it fails. */
template <class EndpointData>
PRESTypePluginEndpointData DISCBuiltinEndpoint_onAttachedI(PRESTypePluginParticipantData participantData,
                                                           const PRESTypePluginEndpointInfo *endpointInfo)
{
    using Kind = DISCBuiltinEndpointKindI<EndpointData>;
    DISCBuiltinEndpointFailureI failure = {nullptr, false, false};
    /* The parameter record holds pointers: its buffers are aligned for them on a 64-bit host. */
    EndpointData *self = DISCBuiltinEndpoint_attachI<EndpointData, typename Kind::Pools, typename Kind::Record>(
        participantData, endpointInfo, Kind::createSample, Kind::sampleMaxSize, 8, Kind::parameterPoolName,
        Kind::namePool, Kind::namePoolName, &failure);
    DISCBuiltinEndpoint_logFailureI(&failure);
    return self;
}

/* A fresh sample of either kind from the endpoint's pools; null, with the reason logged, when one lacks. */
template <class EndpointData>
typename DISCBuiltinEndpointKindI<EndpointData>::Sample *
DISCBuiltinEndpoint_takeSampleI(PRESTypePluginEndpointData endpointData, void **handle)
{
    using Kind = DISCBuiltinEndpointKindI<EndpointData>;
    DISCBuiltinEndpointFailureI failure = {nullptr, false, false};
    typename Kind::Sample *sample = DISCBuiltinEndpoint_getSampleI<EndpointData, typename Kind::Sample>(
        (EndpointData *)endpointData, handle, Kind::setDefaults, &failure);
    if (sample == nullptr) {
        DISCBuiltinEndpoint_logFailureI(&failure);
    }
    return sample;
}

/* Either kind's sample back to the endpoint's pools. */
template <class EndpointData>
void DISCBuiltinEndpoint_giveSampleBackI(PRESTypePluginEndpointData endpointData, void *sample, void *handle)
{
    using Kind = DISCBuiltinEndpointKindI<EndpointData>;
    EndpointData *plugin = (EndpointData *)endpointData;
    typename Kind::Sample *data = (typename Kind::Sample *)sample;
    DISCBuiltinEndpoint_returnSampleI(plugin, data, handle, DISCBuiltinEndpoint_namePoolOfI(plugin),
                                      data->parameters != nullptr ? &(data->parameters->*Kind::names) : nullptr);
}

/* A sample read again gives back what its last reading took first. */
template <class EndpointData>
void DISCBuiltinEndpoint_releaseReadValuesI(PRESTypePluginEndpointData endpointData, void *sample)
{
    using Kind = DISCBuiltinEndpointKindI<EndpointData>;
    EndpointData *plugin = (EndpointData *)endpointData;
    typename Kind::Sample *data = (typename Kind::Sample *)sample;
    if (data->parameters != nullptr) {
        DISCBuiltinEndpoint_releaseValuesI(plugin, data, DISCBuiltinEndpoint_namePoolOfI(plugin),
                                           &(data->parameters->*Kind::names));
    }
}

/* The sample operation of either kind: its list read over what the last reading left given back. */
template <class EndpointData>
QELBool DISCBuiltinEndpoint_deserializeI(PRESTypePluginEndpointData endpointData, void **sample, QELCdrStream *stream,
                                         QELBool deserializeEncapsulation, QELBool deserializeSample,
                                         void *endpointPluginQos)
{
    using Kind = DISCBuiltinEndpointKindI<EndpointData>;
    if (deserializeSample) {
        DISCBuiltinEndpoint_releaseReadValuesI<EndpointData>(endpointData, *sample);
    }
    if constexpr (!DISCBuiltinEndpoint_isPublicationI<typename Kind::Pools>()) {
        auto *record = ((typename Kind::Sample *)*sample)->parameters;
        /* Without the parameter, the peer disallows type coercion. */
        if (deserializeSample && record != nullptr) {
            record->type_consistency.kind = 0;
        }
    }
    if (deserializeEncapsulation && !DISCBuiltin_deserializeListEncapsulation(stream)) {
        return QEL_FALSE;
    }
    if (!deserializeSample) {
        return QEL_TRUE;
    }
    /*
     * A vendor's own parameters mean what the vendor the list names says, and another vendor may name itself after
     * them: the sample takes that vendor before the walk. A list that names none stays ours, as our own lists name
     * their vendor after their vendor parameters.
     */
    Kind::setDefaults(*sample);
    auto *named = ((typename Kind::Sample *)*sample)->parameters;
    uint16_t vendorId = 0;
    if (named != nullptr && DISCBuiltin_findVendorId(stream, &vendorId)) {
        named->vendor_id = vendorId;
    }
    if (!DISCBuiltin_deserializeParameterList(*sample, stream, nullptr, Kind::readParameter, QEL_FALSE, QEL_TRUE,
                                              endpointData, endpointPluginQos)) {
        return QEL_FALSE;
    }
    const EndpointData *plugin = (const EndpointData *)endpointData;
    const auto *p = ((typename Kind::Sample *)*sample)->parameters;
    if (deserializeSample && p != nullptr && plugin != nullptr && plugin->pools != nullptr) {
        DISCBuiltinEndpoint_checkTypeObjectCompressionI(p->vendor_id, &p->product_version,
                                                        plugin->pools->typeObjectCompressionThreshold,
                                                        p->type_code != nullptr || p->type_object != nullptr);
    }
    return QEL_TRUE;
}

/* The key operation of either kind: the endpoint GUID alone. */
template <class EndpointData>
QELBool DISCBuiltinEndpoint_deserializeKeyI(PRESTypePluginEndpointData endpointData, void **sample,
                                            QELCdrStream *stream, QELBool deserializeEncapsulation,
                                            QELBool deserializeSample, void *endpointPluginQos)
{
    if (deserializeSample) {
        DISCBuiltinEndpoint_releaseReadValuesI<EndpointData>(endpointData, *sample);
    }
    return DISCBuiltin_readListI(endpointData, sample, stream, deserializeEncapsulation, deserializeSample,
                                 endpointPluginQos, DISCBuiltinEndpointKindI<EndpointData>::setDefaults,
                                 DISCBuiltinEndpoint_readKeyParameterI);
}

/* The largest serialized sample of either kind: encapsulation when asked, the parameters, the sentinel. */
template <class EndpointData>
uint32_t DISCBuiltinEndpoint_getSerializedSampleMaxSizeI(PRESTypePluginEndpointData endpointData,
                                                         QELBool includeEncapsulation, uint32_t currentAlignment)
{
    const EndpointData *plugin = (const EndpointData *)endpointData;
    uint32_t offset = includeEncapsulation ? ((currentAlignment + 1u) & ~1u) + 4u : currentAlignment;
    offset +=
        DISCBuiltinEndpointKindI<EndpointData>::parametersMaxSize(offset, plugin != nullptr ? plugin->pools : nullptr);
    offset += DISCBuiltin_getParameterHeaderAlignedSize(offset);
    return offset - currentAlignment;
}

#endif
