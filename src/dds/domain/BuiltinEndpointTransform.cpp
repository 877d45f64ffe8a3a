#include <string.h>

#include "cdr/TypeCode.h"
#include "dds/domain/Builtin.h"
#include "dds/domain/BuiltinEndpointTransform.h"
#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinParticipantTransform.h"
#include "dds/domain/BuiltinTopicDataI.h"
#include "dds/domain/BuiltinTopicDataPlugin.h"
#include "dds/domain/BuiltinTransformI.h"
#include "dds/infrastructure/Duration.h"
#include "dds/infrastructure/ProductVersion.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/ContentFilterProperty.h"
#include "dds/qos/DataPolicies.h"
#include "dds/qos/DataRepresentation.h"
#include "dds/qos/Locator.h"
#include "dds/qos/LocatorFilterPolicy.h"
#include "dds/qos/Property.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/StandardPolicies.h"
#include "dds/typecode/TypeCode.h"
#include "osapi/Heap.h"
#include "typeobject/TypeObjectFactory.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

bool DDS_BuiltinTransform_failedI(const char *what)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, what);
    return false;
}

bool DDS_BuiltinTransform_get_failedI(const char *member)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, member);
    return false;
}

bool DDS_BuiltinTransform_out_of_resourcesI(const char *what)
{
    QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_BUILTIN_LOG_OUT_OF_RESOURCES_s, what);
    return false;
}

void DDS_BuiltinTransform_free_lent_locatorsI(DDS_LocatorSeq *sequence)
{
    if (DDS_LocatorSeq_has_ownership(sequence)) {
        return;
    }
    DDS_Locator_t *array = DDS_LocatorSeq_get_contiguous_bufferI(sequence);
    if (array != nullptr) {
        DDS_LocatorArray_finalizeI(array, DDS_LocatorSeq_get_maximum(sequence));
    }
    DDS_LocatorSeq_unloan(sequence);
    QELOsapiHeap_freeArray(array);
}

namespace {

/* Each word most significant octet first, whatever the host's order. */
void endpointGuidToNetwork(DDS_GUID_t *to, const MIGRtpsGuid *guid)
{
    const uint32_t words[4] = {guid->prefix.hostId, guid->prefix.appId, guid->prefix.instanceId, guid->objectId};
    for (int i = 0; i < 4; ++i) {
        for (int b = 0; b < 4; ++b) {
            to->value[i * 4 + b] = (DDS_Octet)(words[i] >> (24 - 8 * b));
        }
    }
}

void endpointKeys(DDS_BuiltinTopicKey_t *key, DDS_BuiltinTopicKey_t *participantKey, DDS_BuiltinTopicKey_t *groupKey,
                  const MIGRtpsGuid *endpoint, const MIGRtpsGuid *participant, uint32_t groupEntityId)
{
    memcpy(key, endpoint, sizeof(*key));
    memcpy(participantKey, participant, sizeof(*participantKey));
    memcpy(groupKey, participant, sizeof(*groupKey));
    DDS_BuiltinTopicKey_set_entity_idI(groupKey, groupEntityId);
}

/* The sample's name buffers must exist already: the names are copied, never allocated here. */
bool endpointNames(char *topicName, char *typeName, const char *sourceTopic, const char *sourceType,
                   const QELLogMessage &message)
{
    if (topicName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, message, "NULL topic name");
        return false;
    }
    if (!DDS_BuiltinTopicData_copy_nameI(topicName, sourceTopic)) {
        return DDS_BuiltinTransform_get_failedI("topic_name");
    }
    if (typeName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, message, "NULL type name");
        return false;
    }
    if (!DDS_BuiltinTopicData_copy_nameI(typeName, sourceType)) {
        return DDS_BuiltinTransform_get_failedI("type_name");
    }
    return true;
}

/* An exactly sized buffer lent to the octet sequence, then filled from the announcement. */
template <typename Policy>
bool endpointOctets(Policy *policy, const PRESSequenceOctet *source, const char *storage, const char *member)
{
    if (source->length > 0) {
        DDS_Octet *buffer = nullptr;
        if (QELOsapiHeap_allocateArray(&buffer, source->length, DDS_Octet) == nullptr) {
            return DDS_BuiltinTransform_out_of_resourcesI(storage);
        }
        if (!DDS_OctetSeq_loan_contiguous(&policy->value, buffer, 0, source->length)) {
            QELOsapiHeap_freeArray(buffer);
            return DDS_BuiltinTransform_out_of_resourcesI(storage);
        }
    }
    if (DDS_GroupDataQosPolicy_from_presentation_qos_policy(policy, source) != 0) {
        return DDS_BuiltinTransform_get_failedI(member);
    }
    return true;
}

void endpointFreeOctets(DDS_OctetSeq *sequence)
{
    if (DDS_OctetSeq_has_ownership(sequence)) {
        return;
    }
    DDS_Octet *buffer = DDS_OctetSeq_get_contiguous_bufferI(sequence);
    DDS_OctetSeq_unloan(sequence);
    if (buffer != nullptr) {
        QELOsapiHeap_freeArray(buffer);
    }
}

/* The joined names split in a copy of their own; a trailing comma ends with one empty name. */
bool endpointPartition(DDS_PartitionQosPolicy *partition, const PRESPartitionQosPolicy *source)
{
    size_t length = source->length != -1 && source->buffer != nullptr ? strlen(source->buffer) : 0;
    if (length == 0) {
        return true;
    }
    DDS_Long count = 1;
    for (size_t i = 0; i < length; ++i) {
        count += source->buffer[i] == ',' ? 1 : 0;
    }
    char **pointers = nullptr;
    if (QELOsapiHeap_allocateArray(&pointers, count, char *) == nullptr) {
        return DDS_BuiltinTransform_out_of_resourcesI("partition string");
    }
    char *characters = nullptr;
    if (QELOsapiHeap_allocateArray(&characters, length + 1, char) == nullptr) {
        QELOsapiHeap_freeArray(pointers);
        return DDS_BuiltinTransform_out_of_resourcesI("partition string buffer");
    }
    if (DDS_PartitionQosPolicy_from_presentation_qos_policy(partition, source, pointers, count, count, characters) !=
        0) {
        if (DDS_StringSeq_get_contiguous_bufferI(&partition->name) == pointers) {
            DDS_StringSeq_unloan(&partition->name);
        }
        QELOsapiHeap_freeArray(characters);
        QELOsapiHeap_freeArray(pointers);
        return DDS_BuiltinTransform_get_failedI("partition");
    }
    return true;
}

void endpointFreePartition(DDS_PartitionQosPolicy *partition)
{
    if (DDS_StringSeq_has_ownership(&partition->name)) {
        return;
    }
    char **pointers = DDS_StringSeq_get_contiguous_bufferI(&partition->name);
    char *characters = DDS_StringSeq_get_length(&partition->name) > 0 ? pointers[0] : nullptr;
    DDS_StringSeq_unloan(&partition->name);
    QELOsapiHeap_freeArray(characters);
    QELOsapiHeap_freeArray(pointers);
}

/* An exactly sized array of initialised locators lent to the sequence, then filled. */
bool endpointLocators(DDS_LocatorSeq *sequence, const PRESLocatorQosPolicy *source, const char *storage,
                      const char *member)
{
    if (source->count < 1) {
        return true;
    }
    DDS_Locator_t *array = nullptr;
    if (QELOsapiHeap_allocateArray(&array, source->count, DDS_Locator_t) == nullptr) {
        return DDS_BuiltinTransform_out_of_resourcesI(storage);
    }
    DDS_LocatorArray_initializeI(array, source->count);
    if (!DDS_LocatorSeq_loan_contiguous(sequence, array, 0, source->count)) {
        DDS_LocatorArray_finalizeI(array, source->count);
        QELOsapiHeap_freeArray(array);
        return DDS_BuiltinTransform_out_of_resourcesI(storage);
    }
    if (DDS_LocatorSeq_from_presentation_qos_policy(sequence, source) != DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI(member);
    }
    return true;
}

bool endpointProperties(DDS_PropertyQosPolicy *property, DDS_DataTags *tags, const PRESPropertyQosPolicy *properties,
                        const PRESDataTagQosPolicy *sourceTags)
{
    if (properties->length > 0 &&
        (!DDS_PropertySeq_set_maximum(&property->value, (DDS_Long)properties->length) ||
         !DDS_PropertySeq_set_length(&property->value, 0) ||
         DDS_PropertyQosPolicy_from_presentation_qos_policy(property, properties) != DDS_RETCODE_OK)) {
        return DDS_BuiltinTransform_get_failedI("property");
    }
    if (sourceTags->length > 0) {
        DDS_Long count = (DDS_Long)sourceTags->length;
        if ((DDS_TagSeq_get_maximum(&tags->tags) < count && !DDS_TagSeq_set_maximum(&tags->tags, count)) ||
            !DDS_TagSeq_set_length(&tags->tags, count)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "data tag sequence maximum and length");
            return false;
        }
        if (DDS_DataTags_from_presentation_qos_policy(tags, sourceTags) != DDS_RETCODE_OK) {
            return DDS_BuiltinTransform_get_failedI("data tags");
        }
    }
    return true;
}

/*
 * Each present name (at most 255 characters) into a buffer of the sample's
 * own, allocated when it has none; a name the announcement lacks is freed.
 */
/* Both names of the announcement fit the sample's 256-character buffers; the first that does not is logged. */
bool endpointEntityNamesFit(const PRESEntityNameQosPolicy *source, const char *nameTooLong, const char *roleTooLong)
{
    const char *sources[] = {source->name, source->role_name};
    const char *tooLong[] = {nameTooLong, roleTooLong};
    for (int i = 0; i < 2; ++i) {
        if (sources[i] != nullptr && strlen(sources[i]) >= DDS_BUILTIN_TOPIC_NAME_CAPACITY) {
            return DDS_BuiltinTransform_failedI(tooLong[i]);
        }
    }
    return true;
}

bool endpointEntityName(DDS_EntityNameQosPolicy *name, const PRESEntityNameQosPolicy *source, const char *nameTooLong,
                        const char *roleTooLong, const char *storage, const char *member)
{
    if (!endpointEntityNamesFit(source, nameTooLong, roleTooLong)) {
        return false;
    }
    char **targets[] = {&name->name, &name->role_name};
    const char *sources[] = {source->name, source->role_name};
    for (int i = 0; i < 2; ++i) {
        if (sources[i] != nullptr && *targets[i] == nullptr &&
            (*targets[i] = DDS_BuiltinTopicData_allocate_nameI()) == nullptr) {
            return DDS_BuiltinTransform_out_of_resourcesI(storage);
        }
    }
    if (!DDS_EntityNameQosPolicy_copy_into_buffersI(name, source)) {
        return DDS_BuiltinTransform_get_failedI(member);
    }
    return true;
}

size_t endpointParameterBlockLength(const PRESContentFilterProperty *source)
{
    size_t length = 0;
    for (DDS_Long i = 0; i < source->parameterCount; ++i) {
        length += strlen(source->parameters + length) + 1;
    }
    return length;
}

/* Each present string in one of its own size, and the packed parameters in one buffer the elements point into. */
bool endpointContentFilter(DDS_ContentFilterProperty_t *filter, const PRESContentFilterProperty *source)
{
    char **targets[] = {&filter->content_filter_topic_name, &filter->related_topic_name, &filter->filter_class_name,
                        &filter->filter_expression};
    const char *sources[] = {source->contentFilterTopicName, source->relatedTopicName, source->filterClassName,
                             source->filterExpression};
    const char *storage[] = {"content filter properties", "related topic name", "content filter class name",
                             "content filter expression"};
    bool any = source->parameterCount > 0 && source->parameters != nullptr;
    for (const char *text : sources) {
        any = any || text != nullptr;
    }
    if (!any) {
        return true;
    }
    DDS_Long longest = 0;
    for (int i = 0; i < 4; ++i) {
        if (sources[i] == nullptr) {
            continue;
        }
        DDS_Long length = (DDS_Long)strlen(sources[i]);
        longest = length > longest ? length : longest;
        if ((*targets[i] = DDS_String_alloc((size_t)length)) == nullptr) {
            return DDS_BuiltinTransform_out_of_resourcesI(storage[i]);
        }
    }
    char *block = nullptr;
    DDS_Long blockLength = 0;
    if (source->parameterCount > 0 && source->parameters != nullptr) {
        blockLength = (DDS_Long)endpointParameterBlockLength(source);
        char **pointers = nullptr;
        if (QELOsapiHeap_allocateArray(&pointers, source->parameterCount, char *) == nullptr) {
            return DDS_BuiltinTransform_out_of_resourcesI("content filter parameters");
        }
        pointers[0] = nullptr;
        if (!DDS_StringSeq_loan_contiguous(&filter->expression_parameters, pointers, 0, source->parameterCount)) {
            QELOsapiHeap_freeArray(pointers);
            return DDS_BuiltinTransform_out_of_resourcesI("content filter parameters");
        }
        if (QELOsapiHeap_allocateArray(&block, blockLength, char) == nullptr) {
            return DDS_BuiltinTransform_out_of_resourcesI("content filter parameters");
        }
        /* Until the conversion points them, the first element keeps the block for the heap free. */
        pointers[0] = block;
    }
    if (DDS_ContentFilterProperty_from_presentation_qos_policy(filter, source, block, blockLength, longest + 1) !=
        DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("content_filter_property");
    }
    return true;
}

void endpointFreeContentFilter(DDS_ContentFilterProperty_t *filter)
{
    DDS_BuiltinTopicData_free_stringI(&filter->content_filter_topic_name);
    DDS_BuiltinTopicData_free_stringI(&filter->related_topic_name);
    DDS_BuiltinTopicData_free_stringI(&filter->filter_class_name);
    DDS_BuiltinTopicData_free_stringI(&filter->filter_expression);
    DDS_StringSeq *parameters = &filter->expression_parameters;
    if (DDS_StringSeq_has_ownership(parameters) || DDS_StringSeq_get_maximum(parameters) < 1) {
        return;
    }
    char **pointers = DDS_StringSeq_get_contiguous_bufferI(parameters);
    char *block = pointers != nullptr ? pointers[0] : nullptr;
    DDS_StringSeq_unloan(parameters);
    QELOsapiHeap_freeArray(block);
    QELOsapiHeap_freeArray(pointers);
}

void endpointProtocol(DDS_ProtocolVersion_t *protocol, DDS_VendorId_t *vendor, uint16_t protocolVersion,
                      uint16_t vendorId)
{
    protocol->major = (DDS_Octet)(protocolVersion >> 8);
    protocol->minor = (DDS_Octet)(protocolVersion & 0xFFu);
    vendor->vendorId[0] = (DDS_Octet)(vendorId >> 8);
    vendor->vendorId[1] = (DDS_Octet)(vendorId & 0xFFu);
}

/* Virtual GUID, service, protocol version, vendor and product version: the same steps for readers and writers. */
template <typename Sample, typename Parameters>
bool endpointIdentity(Sample *sample, const Parameters *p)
{
    endpointGuidToNetwork(&sample->virtual_guid, &p->virtual_guid);
    if (DDS_ServiceQosPolicy_from_presentation_qos_policy(&sample->service, &p->service_kind) != DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("service");
    }
    endpointProtocol(&sample->rtps_protocol_version, &sample->rtps_vendor_id, p->protocol_version, p->vendor_id);
    if (DDS_ProductVersion_from_presentation(&sample->product_version, &p->product_version) != DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("product_version");
    }
    return true;
}

/* The members whose storage the two variants take differently, with what each variant calls them. */
enum EndpointOctets { ENDPOINT_USER_DATA, ENDPOINT_TOPIC_DATA, ENDPOINT_GROUP_DATA };
enum EndpointLocators { ENDPOINT_UNICAST, ENDPOINT_MULTICAST };
enum EndpointName { ENDPOINT_SUBSCRIPTION_NAME, ENDPOINT_PUBLICATION_NAME };

struct EndpointOctetTexts {
    const char *storage;
    const char *member;
    const char *missingPool;
    const char *tooLong;
};
const EndpointOctetTexts kEndpointOctetTexts[] = {
    {"user data", "user_data", "NULL userDataPool", "unmatched user data max length"},
    {"topic data", "topic_data", "NULL topicDataPool", "unmatched topic data max length"},
    {"group data", "group_data", "NULL groupDataPool", "unmatched group data max length"},
};

struct EndpointLocatorTexts {
    const char *storage;
    const char *member;
    const char *missingPool;
    const char *tooMany;
    const char *loanFailed;
};
const EndpointLocatorTexts kEndpointLocatorTexts[] = {
    {"unicast locators", "unicast_locator", "NULL unicastLocatorsPool", "unmatched unicast locators max length",
     "loan unicast_locators"},
    {"multicast locators", "multicast_locator", "NULL multicastcastLocatorsPool",
     "unmatched multicastcast locators max length", "loan multicast_locators"},
};

struct EndpointNameTexts {
    const char *nameTooLong;
    const char *roleTooLong;
    const char *storage;
    const char *member;
    const char *missingPool;
};
const EndpointNameTexts kEndpointNameTexts[] = {
    {"subscription name exceeds max length", "subscription roleName exceeds max length", "subscription name",
     "subscription_name", "NULL subscriptionNamePool"},
    {"publication name exceeds max length", "publication roleName exceeds max length", "publication name",
     "publication_name", "NULL publicationNamePool"},
};

bool endpointHasContentFilter(const PRESContentFilterProperty *source)
{
    return source->contentFilterTopicName != nullptr || source->relatedTopicName != nullptr ||
           source->filterClassName != nullptr || source->filterExpression != nullptr ||
           (source->parameterCount > 0 && source->parameters != nullptr);
}

bool publicationLocatorFilter(DDS_LocatorFilterQosPolicy *filter, const PRESLocatorFilterQosPolicy *source);

/* The heap variant: every member's storage allocated exactly to the announcement. */
struct EndpointHeapStorage {
    bool names(char **topicName, char **typeName, const char *sourceTopic, const char *sourceType,
               const QELLogMessage &message)
    {
        return endpointNames(*topicName, *typeName, sourceTopic, sourceType, message);
    }
    template <typename Policy>
    bool octets(Policy *policy, const PRESSequenceOctet *source, EndpointOctets which)
    {
        return endpointOctets(policy, source, kEndpointOctetTexts[which].storage, kEndpointOctetTexts[which].member);
    }
    /* The conversion allocates the owned list itself. */
    bool representation(DDS_DataRepresentationQosPolicy *, const PRESDataRepresentationQosPolicy *) { return true; }
    bool partition(DDS_PartitionQosPolicy *partition, const PRESPartitionQosPolicy *source)
    {
        return endpointPartition(partition, source);
    }
    /*
     * With a type code, both are copied as a sample's copy does, the TypeObject rebuilt from the type code. Without
     * one (every endpoint of ours announces its TypeObject alone) that rebuild fails and the plug-in would never hear
     * of the endpoint: the TypeObject is copied itself onto the heap, and a type code made from it, as the pooled
     * variant does, or the plug-in could not copy the sample it is handed.
     */
    bool types(DDS_TypeCode **typeCode, QELCdrTypeObject **typeObject, const DDS_TypeCode *sourceTypeCode,
               const QELCdrTypeObject *sourceTypeObject)
    {
        const bool alone = sourceTypeCode == nullptr && sourceTypeObject != nullptr;
        if (!DDS_BuiltinTopicData_copy_typesI("DDS_BuiltinTopicDataTransform_NoPool", typeCode, typeObject,
                                              sourceTypeCode, alone ? nullptr : sourceTypeObject)) {
            return false;
        }
        if (!alone) {
            return true;
        }
        if ((*typeObject = QELCdrTypeObjectFactory_copyTypeObject(nullptr, sourceTypeObject, QEL_TRUE)) == nullptr) {
            return DDS_BuiltinTransform_failedI("copy TypeObject");
        }
        if ((*typeCode = DDS_TypeObject_convert_to_typecode(*typeObject)) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_CREATE_s, "TypeCode from TypeObject");
        }
        return true;
    }
    bool locators(DDS_LocatorSeq *sequence, const PRESLocatorQosPolicy *source, EndpointLocators which)
    {
        return endpointLocators(sequence, source, kEndpointLocatorTexts[which].storage,
                                kEndpointLocatorTexts[which].member);
    }
    bool contentFilter(DDS_ContentFilterProperty_t *filter, const PRESContentFilterProperty *source)
    {
        return endpointContentFilter(filter, source);
    }
    bool properties(DDS_PropertyQosPolicy *property, DDS_DataTags *tags, const PRESPropertyQosPolicy *properties,
                    const PRESDataTagQosPolicy *sourceTags)
    {
        return endpointProperties(property, tags, properties, sourceTags);
    }
    bool locatorFilter(DDS_LocatorFilterQosPolicy *filter, const PRESLocatorFilterQosPolicy *source)
    {
        return publicationLocatorFilter(filter, source);
    }
    bool entityName(DDS_EntityNameQosPolicy *name, const PRESEntityNameQosPolicy *source, EndpointName which)
    {
        const EndpointNameTexts &t = kEndpointNameTexts[which];
        return endpointEntityName(name, source, t.nameTooLong, t.roleTooLong, t.storage, t.member);
    }
};

/* A buffer of the pool, or the warning that the pool is exhausted; a missing pool is the caller's failure. */
void *endpointPoolBuffer(REDAFastBufferPool *pool, const char *storage)
{
    void *buffer = REDAFastBufferPool_getBuffer(pool, -1);
    if (buffer == nullptr) {
        DDS_BuiltinTransform_out_of_resourcesI(storage);
    }
    return buffer;
}

/*
 * The pooled variant: every member's storage borrowed from the pools of a
 * reader's pool record, sized in advance by its limits; nothing is truncated
 * (a too long item fails the transform), only a too long type code is
 * dropped. The buffers go back with the record's returnSampleBuffers.
 */
struct EndpointPoolStorage {
    REDAFastBufferPool *octetPools[3];
    REDAFastBufferPool *partitionPtrPool;
    REDAFastBufferPool *partitionPool;
    REDAFastBufferPool *typeCodePool;
    QELCdrTypeObjectFactory *typeObjectFactory;
    REDAFastBufferPool *propertyPool;
    REDAFastBufferPool *dataTagPool;
    REDAFastBufferPool *locatorPools[2];
    REDAFastBufferPool *contentFilterPool;
    REDAFastBufferPool *parametersPool;
    REDAFastBufferPool *namePool;
    REDAFastBufferPool *representationPool;
    REDAFastBufferPool *locatorFilterPool;
    REDAFastBufferPool *locatorFilterLocatorsPool;
    DDS_Long propertyListMaxLength;
    DDS_Long dataTagListMaxLength;
    DDS_Long locatorFilterSeqMaxLength;
    DDS_Long representationMax;
    bool copyNames;

    bool names(char **topicName, char **typeName, const char *sourceTopic, const char *sourceType,
               const QELLogMessage &message)
    {
        if (copyNames) {
            return endpointNames(*topicName, *typeName, sourceTopic, sourceType, message);
        }
        /* Aliased: such a sample is never finalized, its buffers only returned. */
        *topicName = const_cast<char *>(sourceTopic);
        *typeName = const_cast<char *>(sourceType);
        return true;
    }
    template <typename Policy>
    bool octets(Policy *policy, const PRESSequenceOctet *source, EndpointOctets which)
    {
        const EndpointOctetTexts &t = kEndpointOctetTexts[which];
        if (source->length != 0) {
            REDAFastBufferPool *pool = octetPools[which];
            if (pool == nullptr) {
                return DDS_BuiltinTransform_failedI(t.missingPool);
            }
            const int32_t size = REDAFastBufferPool_getBufferSize(pool);
            if (source->length > size) {
                return DDS_BuiltinTransform_failedI(t.tooLong);
            }
            DDS_Octet *buffer = (DDS_Octet *)endpointPoolBuffer(pool, t.storage);
            if (buffer == nullptr) {
                return false;
            }
            if (!DDS_OctetSeq_loan_contiguous(&policy->value, buffer, 0, size)) {
                REDAFastBufferPool_returnBuffer(pool, buffer);
                return DDS_BuiltinTransform_out_of_resourcesI(t.storage);
            }
        }
        if (DDS_GroupDataQosPolicy_from_presentation_qos_policy(policy, source) != 0) {
            return DDS_BuiltinTransform_get_failedI(t.member);
        }
        return true;
    }
    bool representation(DDS_DataRepresentationQosPolicy *representation, const PRESDataRepresentationQosPolicy *source)
    {
        if (source->length <= 0) {
            return true;
        }
        if (source->length > representationMax) {
            return DDS_BuiltinTransform_failedI("unmatched data representation max length");
        }
        if (representationPool == nullptr) {
            return DDS_BuiltinTransform_failedI("NULL dataRepresentationPool");
        }
        DDS_DataRepresentationId_t *buffer =
            (DDS_DataRepresentationId_t *)endpointPoolBuffer(representationPool, "data representation");
        if (buffer == nullptr) {
            return false;
        }
        if (!DDS_DataRepresentationIdSeq_loan_contiguous(&representation->value, buffer, source->length,
                                                         source->length)) {
            REDAFastBufferPool_returnBuffer(representationPool, buffer);
            return DDS_BuiltinTransform_out_of_resourcesI("data representation");
        }
        return true;
    }
    bool partition(DDS_PartitionQosPolicy *partition, const PRESPartitionQosPolicy *source)
    {
        const size_t length = source->length != -1 && source->buffer != nullptr ? strlen(source->buffer) : 0;
        if (length == 0) {
            return true;
        }
        if (partitionPtrPool == nullptr || partitionPool == nullptr) {
            return DDS_BuiltinTransform_failedI("NULL partitionPool");
        }
        DDS_Long count = 1;
        for (size_t i = 0; i < length; ++i) {
            count += source->buffer[i] == ',' ? 1 : 0;
        }
        const DDS_Long pointerCapacity = REDAFastBufferPool_getBufferSize(partitionPtrPool) / (DDS_Long)sizeof(char *);
        if ((int64_t)length + 1 > (int64_t)REDAFastBufferPool_getBufferSize(partitionPool) || count > pointerCapacity) {
            return DDS_BuiltinTransform_failedI("unmatched partition max length");
        }
        char **pointers = (char **)endpointPoolBuffer(partitionPtrPool, "partition string");
        if (pointers == nullptr) {
            return false;
        }
        char *characters = (char *)endpointPoolBuffer(partitionPool, "partition string buffer");
        if (characters == nullptr) {
            REDAFastBufferPool_returnBuffer(partitionPtrPool, pointers);
            return false;
        }
        if (DDS_PartitionQosPolicy_from_presentation_qos_policy(partition, source, pointers, count, pointerCapacity,
                                                                characters) != 0) {
            if (DDS_StringSeq_get_contiguous_bufferI(&partition->name) == pointers) {
                DDS_StringSeq_unloan(&partition->name);
            }
            REDAFastBufferPool_returnBuffer(partitionPool, characters);
            REDAFastBufferPool_returnBuffer(partitionPtrPool, pointers);
            return DDS_BuiltinTransform_get_failedI("partition");
        }
        return true;
    }
    bool types(DDS_TypeCode **typeCode, QELCdrTypeObject **typeObject, const DDS_TypeCode *sourceTypeCode,
               const QELCdrTypeObject *sourceTypeObject)
    {
        *typeCode = nullptr;
        *typeObject = nullptr;
        if (sourceTypeCode != nullptr) {
            QELCdrStream stream;
            const int32_t serializedLength = QELCdrTypeCode_isSerialized(sourceTypeCode)
                                                 ? QELCdrTypeCode_initializeStream(sourceTypeCode, &stream)
                                                 : 0;
            if (copyNames || serializedLength > 0) {
                if (typeCodePool == nullptr) {
                    return DDS_BuiltinTransform_failedI("NULL typeCodePool");
                }
                const int32_t room = REDAFastBufferPool_getBufferSize(typeCodePool);
                DDS_TCError ex = DDS_TC_ERROR_NONE;
                if (serializedLength > room) {
                    QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_BUILTIN_LOG_FAILURE_s,
                            "unmatched type code max serialized length");
                } else {
                    DDS_TypeCode *buffer = (DDS_TypeCode *)endpointPoolBuffer(typeCodePool, "type code");
                    if (buffer == nullptr) {
                        return false;
                    }
                    DDS_TypeCodeFactory_clone_tc_no_mem(DDS_TypeCodeFactory_get_instance(), sourceTypeCode,
                                                        DDS_BOOLEAN_FALSE, &buffer, (DDS_UnsignedLong)room, &ex);
                    if (ex != DDS_TC_ERROR_NONE) {
                        REDAFastBufferPool_returnBuffer(typeCodePool, buffer);
                        return DDS_BuiltinTransform_failedI("typecode clone");
                    }
                    *typeCode = buffer;
                }
            }
        }
        if (sourceTypeObject != nullptr) {
            if (typeObjectFactory == nullptr) {
                return DDS_BuiltinTransform_failedI("NULL typeObjectFactory");
            }
            *typeObject = QELCdrTypeObjectFactory_copyTypeObject(typeObjectFactory, sourceTypeObject, QEL_FALSE);
            if (*typeObject == nullptr) {
                return DDS_BuiltinTransform_failedI("copy TypeObject");
            }
            /* A plain TypeCode, which the buffer return deletes instead of giving it to the pool. */
            if (*typeCode == nullptr && (*typeCode = DDS_TypeObject_convert_to_typecode(*typeObject)) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_CREATE_s, "TypeCode from TypeObject");
            }
        }
        return true;
    }
    bool locators(DDS_LocatorSeq *sequence, const PRESLocatorQosPolicy *source, EndpointLocators which)
    {
        const EndpointLocatorTexts &t = kEndpointLocatorTexts[which];
        if (source->count >= 1) {
            REDAFastBufferPool *pool = locatorPools[which];
            if (pool == nullptr) {
                return DDS_BuiltinTransform_failedI(t.missingPool);
            }
            if (source->count > DDS_BUILTIN_TOPIC_DATA_POOL_LOCATOR_COUNT) {
                return DDS_BuiltinTransform_failedI(t.tooMany);
            }
            DDS_Locator_t *buffer = (DDS_Locator_t *)endpointPoolBuffer(pool, t.storage);
            if (buffer == nullptr) {
                return false;
            }
            if (!DDS_LocatorSeq_loan_contiguous(sequence, buffer, 0, DDS_BUILTIN_TOPIC_DATA_POOL_LOCATOR_COUNT)) {
                REDAFastBufferPool_returnBuffer(pool, buffer);
                return DDS_BuiltinTransform_failedI(t.loanFailed);
            }
        }
        if (DDS_LocatorSeq_from_presentation_qos_policy(sequence, source) != DDS_RETCODE_OK) {
            return DDS_BuiltinTransform_get_failedI(t.member);
        }
        return true;
    }
    bool contentFilter(DDS_ContentFilterProperty_t *filter, const PRESContentFilterProperty *source)
    {
        const char *parts[] = {source->contentFilterTopicName, source->relatedTopicName, source->filterClassName,
                               source->filterExpression};
        const bool hasParameters = source->parameterCount > 0 && source->parameters != nullptr;
        int32_t length = 0;
        if (source->contentFilterTopicName != nullptr) {
            if (contentFilterPool == nullptr) {
                return DDS_BuiltinTransform_failedI("NULL contentFilterTopicNamePool");
            }
            int64_t total = hasParameters ? (int64_t)endpointParameterBlockLength(source) : 0;
            for (const char *part : parts) {
                total += (part != nullptr ? (int64_t)strlen(part) : 0) + 1;
            }
            length = REDAFastBufferPool_getBufferSize(contentFilterPool);
            if (total > length) {
                return DDS_BuiltinTransform_failedI("unmatched content filter property max length");
            }
            if ((filter->content_filter_topic_name =
                     (char *)endpointPoolBuffer(contentFilterPool, "content filter properties")) == nullptr) {
                return false;
            }
        }
        if (hasParameters) {
            if (parametersPool == nullptr) {
                return DDS_BuiltinTransform_failedI("NULL expressionParametersPtrPool");
            }
            if (source->parameterCount > DDS_BUILTIN_TOPIC_DATA_POOL_EXPRESSION_PARAMETER_COUNT) {
                return DDS_BuiltinTransform_failedI("unmatched expression parameters max length");
            }
            char **pointers = (char **)endpointPoolBuffer(parametersPool, "content filter parameters");
            if (pointers == nullptr) {
                return false;
            }
            if (!DDS_StringSeq_loan_contiguous(&filter->expression_parameters, pointers, 0,
                                               DDS_BUILTIN_TOPIC_DATA_POOL_EXPRESSION_PARAMETER_COUNT)) {
                REDAFastBufferPool_returnBuffer(parametersPool, pointers);
                return DDS_BuiltinTransform_out_of_resourcesI("content filter parameters");
            }
        }
        if (DDS_ContentFilterProperty_from_presentation_qos_policy_w_loansI(filter, source, length) != DDS_RETCODE_OK) {
            return DDS_BuiltinTransform_get_failedI("content_filter_property");
        }
        return true;
    }
    bool properties(DDS_PropertyQosPolicy *property, DDS_DataTags *tags, const PRESPropertyQosPolicy *properties,
                    const PRESDataTagQosPolicy *sourceTags)
    {
        if (properties->length > 0) {
            if (propertyPool == nullptr) {
                return DDS_BuiltinTransform_failedI("NULL propertyPool");
            }
            if (!DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&property->value, properties, propertyPool,
                                                                           propertyListMaxLength)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_TRANSFORM_FAILURE_s, "propertyQosPolicy");
                return false;
            }
        }
        if (sourceTags->length > 0) {
            if (dataTagPool == nullptr) {
                return DDS_BuiltinTransform_failedI("non-NULL dataTagPool");
            }
            if (!DDS_TagSeq_from_presentation_sequence_loan_from_pool(&tags->tags, sourceTags, dataTagPool,
                                                                      dataTagListMaxLength)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_TRANSFORM_FAILURE_s, "dataTagQosPolicy");
                return false;
            }
        }
        return true;
    }
    bool locatorFilter(DDS_LocatorFilterQosPolicy *filter, const PRESLocatorFilterQosPolicy *source)
    {
        /*
         * Aliased like the other names: the conversion keeps an equal name, so no heap copy is made that a sample
         * only given back to the pools would leak.
         */
        if (!copyNames && source->filterName[0] != '\0') {
            filter->filter_name = const_cast<char *>(source->filterName);
        }
        const DDS_Long count = source->count > 0 && source->filters != nullptr ? source->count : 0;
        if (count > 0) {
            if (locatorFilterPool == nullptr || locatorFilterLocatorsPool == nullptr) {
                return DDS_BuiltinTransform_failedI("NULL locatorFilterPool/locatorFilterLocatorsPool");
            }
            if (count > locatorFilterSeqMaxLength) {
                return DDS_BuiltinTransform_failedI("locator filter max length");
            }
            DDS_LocatorFilter_t *elements =
                (DDS_LocatorFilter_t *)endpointPoolBuffer(locatorFilterPool, "locator filter data");
            if (elements == nullptr) {
                return false;
            }
            /* The whole buffer, the expressions' share included: the conversion lays them behind the filters. */
            const DDS_Long capacity =
                REDAFastBufferPool_getBufferSize(locatorFilterPool) / (DDS_Long)sizeof(DDS_LocatorFilter_t);
            if (!DDS_LocatorFilterSeq_loan_contiguous(&filter->locator_filters, elements, count, capacity)) {
                REDAFastBufferPool_returnBuffer(locatorFilterPool, elements);
                return DDS_BuiltinTransform_failedI("loan contiguous locatorFilterPool");
            }
            for (DDS_Long i = 0; i < count; ++i) {
                DDS_LocatorFilter_t *element = &elements[i];
                memset(element, 0, sizeof(*element));
                DDS_LocatorSeq_initialize(&element->locators);
                const DDS_Long locatorCount = source->filters[i].locators.count;
                if (locatorCount < 1) {
                    continue;
                }
                if (locatorCount > DDS_BUILTIN_TOPIC_DATA_POOL_LOCATOR_COUNT) {
                    return DDS_BuiltinTransform_failedI("unmatched locators max length in locatorFilter");
                }
                DDS_Locator_t *locators =
                    (DDS_Locator_t *)endpointPoolBuffer(locatorFilterLocatorsPool, "locatorFilter locators data");
                if (locators == nullptr) {
                    return false;
                }
                if (!DDS_LocatorSeq_loan_contiguous(&element->locators, locators, 0,
                                                    DDS_BUILTIN_TOPIC_DATA_POOL_LOCATOR_COUNT)) {
                    REDAFastBufferPool_returnBuffer(locatorFilterLocatorsPool, locators);
                    return DDS_BuiltinTransform_failedI("loan contiguous locatorFilterLocatorsPool");
                }
            }
            /* The conversion fills the lent elements from the start. */
            DDS_LocatorFilterSeq_set_length(&filter->locator_filters, 0);
        }
        if (publicationLocatorFilter(filter, source)) {
            return true;
        }
        /* Refused, the filters keep their lent locator buffers: the sample's buffer return walks every one. */
        if (count > 0) {
            DDS_LocatorFilterSeq_set_length(&filter->locator_filters, count);
        }
        return false;
    }
    bool entityName(DDS_EntityNameQosPolicy *name, const PRESEntityNameQosPolicy *source, EndpointName which)
    {
        const EndpointNameTexts &t = kEndpointNameTexts[which];
        if (!endpointEntityNamesFit(source, t.nameTooLong, t.roleTooLong)) {
            return false;
        }
        char **targets[] = {&name->name, &name->role_name};
        const char *sources[] = {source->name, source->role_name};
        for (int i = 0; i < 2; ++i) {
            if (sources[i] == nullptr) {
                continue;
            }
            if (namePool == nullptr) {
                return DDS_BuiltinTransform_failedI(t.missingPool);
            }
            /* A name the sample owned already is released: the pool's buffer takes its place. */
            DDS_BuiltinTopicData_free_stringI(targets[i]);
            if ((*targets[i] = (char *)endpointPoolBuffer(namePool, t.storage)) == nullptr) {
                return false;
            }
            (*targets[i])[0] = '\0';
        }
        if (!DDS_EntityNameQosPolicy_copy_into_buffersI(name, source)) {
            return DDS_BuiltinTransform_get_failedI(t.member);
        }
        return true;
    }
};

/* What both endpoint pool records have, into the pooled storage. */
template <typename Pool>
EndpointPoolStorage endpointPoolStorage(Pool *pool, bool copyNames)
{
    EndpointPoolStorage storage;
    memset(&storage, 0, sizeof(storage));
    storage.copyNames = copyNames;
    if (pool == nullptr) {
        return storage;
    }
    storage.octetPools[ENDPOINT_USER_DATA] = pool->userDataPool;
    storage.octetPools[ENDPOINT_TOPIC_DATA] = pool->topicDataPool;
    storage.octetPools[ENDPOINT_GROUP_DATA] = pool->groupDataPool;
    storage.partitionPtrPool = pool->partitionPtrPool;
    storage.partitionPool = pool->partitionPool;
    storage.typeCodePool = pool->typeCodePool;
    storage.typeObjectFactory = pool->typeObjectFactory;
    storage.propertyPool = pool->propertyPool;
    storage.dataTagPool = pool->dataTagPool;
    storage.locatorPools[ENDPOINT_UNICAST] = pool->unicastLocatorsPool;
    storage.representationPool = pool->dataRepresentationPool;
    storage.propertyListMaxLength = pool->propertyListMaxLength;
    storage.dataTagListMaxLength = pool->dataTagListMaxLength;
    return storage;
}

template <typename Sample, typename Parameters, typename Storage>
bool endpointPresentationAndData(Sample *sample, const Parameters *p, Storage &storage)
{
    if (PresentationQosPolicy_from_presentation_qos_policy(&sample->presentation, &p->presentation) != DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("presentation");
    }
    return storage.partition(&sample->partition, &p->partition) &&
           storage.octets(&sample->topic_data, &p->topic_data, ENDPOINT_TOPIC_DATA) &&
           storage.octets(&sample->group_data, &p->group_data, ENDPOINT_GROUP_DATA);
}

/* What the heap variant lends a reader's and a writer's sample alike. */
template <typename Sample>
void endpointFreeShared(Sample *sample)
{
    endpointFreeOctets(&sample->user_data.value);
    endpointFreeOctets(&sample->topic_data.value);
    endpointFreeOctets(&sample->group_data.value);
    DDS_BuiltinTransform_free_lent_locatorsI(&sample->unicast_locators);
    endpointFreePartition(&sample->partition);
    DDS_BuiltinTopicData_delete_typesI(&sample->type_code, &sample->type_object);
    DDS_PropertySeq_finalize(&sample->property.value);
    DDS_DataTags_finalize(&sample->data_tags);
}

template <typename Storage>
bool subscriptionPolicies(DDS_SubscriptionBuiltinTopicData *sample, const DISCBuiltinTopicSubscriptionParameterData *p,
                          Storage &storage)
{
    if (DDS_DurabilityQosPolicy_from_presentation_qos_policy(&sample->durability, &p->durability) != DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("durability");
    }
    DDS_Duration_from_ntp_time(&sample->deadline.period, &p->deadline);
    DDS_Duration_from_ntp_time(&sample->latency_budget.duration, &p->latency_budget);
    if (LivelinessQosPolicy_from_presentation_qos_policy(&sample->liveliness, &p->liveliness) != DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("liveliness");
    }
    if (DDS_ReliabilityQosPolicy_from_presentation_qos_policy(&sample->reliability, &p->reliability) !=
        DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("reliability");
    }
    if (OwnershipQosPolicy_from_presentation_qos_policy(&sample->ownership, &p->ownership) != DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("ownership");
    }
    if (DDS_DestinationOrderQosPolicy_from_presentation_qos_policy(&sample->destination_order, &p->destination_order) !=
        DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("destination_order");
    }
    if (!storage.octets(&sample->user_data, &p->user_data, ENDPOINT_USER_DATA) ||
        !storage.representation(&sample->representation, &p->representation)) {
        return false;
    }
    if (DDS_DataRepresentationQosPolicy_from_presentation_qos(&sample->representation, &p->representation) != 0) {
        return DDS_BuiltinTransform_get_failedI("representation");
    }
    DDS_TimeBasedFilterQosPolicy_from_presentation_qos_policy(&sample->time_based_filter, &p->time_based_filter);
    return endpointPresentationAndData(sample, p, storage);
}

} // namespace

namespace {

template <typename Storage>
DDS_Boolean subscriptionTransform(DDS_SubscriptionBuiltinTopicData *sample,
                                  const DISCBuiltinTopicSubscriptionData *subscription, Storage &storage)
{
    if (sample == nullptr || subscription == nullptr || subscription->parameters == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const DISCBuiltinTopicSubscriptionParameterData *p = subscription->parameters;
    endpointKeys(&sample->key, &sample->participant_key, &sample->subscriber_key, &subscription->key,
                 &subscription->participant_key, p->subscriber_entity_id);
    if (!storage.names(&sample->topic_name, &sample->type_name, p->topic_name, p->type_name,
                       DDS_BUILTIN_LOG_FAILURE_s) ||
        !subscriptionPolicies(sample, p, storage) ||
        !storage.types(&sample->type_code, &sample->type_object, p->type_code, p->type_object)) {
        return DDS_BOOLEAN_FALSE;
    }
    /* A reader that announced none of its own has the participant's defaults in the list: they are not its own. */
    if (p->unicast_locators_unset == 0 &&
        !storage.locators(&sample->unicast_locators, &p->unicast_locators, ENDPOINT_UNICAST)) {
        return DDS_BOOLEAN_FALSE;
    }
    PRESLocatorQosPolicy multicast;
    memset(&multicast, 0, sizeof(multicast));
    multicast.count = p->multicast_locators.count;
    if (multicast.count > 0) {
        memcpy(multicast.locator, p->multicast_locators.locator,
               sizeof(QELNetioLocator) * (size_t)(multicast.count < DISC_BUILTIN_MULTICAST_LOCATOR_MAX
                                                      ? multicast.count
                                                      : DISC_BUILTIN_MULTICAST_LOCATOR_MAX));
    }
    if (!storage.locators(&sample->multicast_locators, &multicast, ENDPOINT_MULTICAST) ||
        (endpointHasContentFilter(&p->content_filter_property) &&
         !storage.contentFilter(&sample->content_filter_property, &p->content_filter_property)) ||
        !storage.properties(&sample->property, &sample->data_tags, &p->property, &p->data_tags)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!endpointIdentity(sample, p)) {
        return DDS_BOOLEAN_FALSE;
    }
    sample->vendor_flag = p->vendor_flag != 0;
    sample->expects_inline_qos = p->expects_inline_qos != 0;
    sample->receive_queue_size = p->receive_queue_size;
    sample->incompatible_parameters = p->has_unknown_must_understand != 0;
    if (!storage.entityName(&sample->subscription_name, &p->subscription_name, ENDPOINT_SUBSCRIPTION_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_TypeConsistencyEnforcementQosPolicy_from_presentation_qos_policy(&sample->type_consistency,
                                                                             &p->type_consistency) != DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("type_consistency");
    }
    return DDS_BOOLEAN_TRUE;
}

} // namespace

DDS_Boolean DDS_SubscriptionBuiltinTopicDataTransform_NoPool(DDS_SubscriptionBuiltinTopicData *sample,
                                                             const DISCBuiltinTopicSubscriptionData *subscription)
{
    EndpointHeapStorage storage;
    return subscriptionTransform(sample, subscription, storage);
}

void DDS_SubscriptionBuiltinTopicData_finalize_NoPoolI(DDS_SubscriptionBuiltinTopicData *sample)
{
    if (sample == nullptr) {
        return;
    }
    endpointFreeShared(sample);
    DDS_BuiltinTransform_free_lent_locatorsI(&sample->multicast_locators);
    endpointFreeContentFilter(&sample->content_filter_property);
    DDS_BuiltinTopicData_free_stringI(&sample->subscription_name.name);
    DDS_BuiltinTopicData_free_stringI(&sample->subscription_name.role_name);
}

namespace {

bool publicationLocatorFilter(DDS_LocatorFilterQosPolicy *filter, const PRESLocatorFilterQosPolicy *source)
{
    DDS_Long count = source->count > 0 && source->filters != nullptr ? source->count : 0;
    PRESLocatorFilter *filters = nullptr;
    if (count > 0 && QELOsapiHeap_allocateArray(&filters, count, PRESLocatorFilter) == nullptr) {
        return DDS_BuiltinTransform_out_of_resourcesI("locator filter data");
    }
    for (DDS_Long i = 0; i < count; ++i) {
        filters[i].locators = source->filters[i].locators;
        filters[i].filterExpressionLength = source->filters[i].filterExpression.length;
        filters[i].filterExpression = source->filters[i].filterExpression.buffer;
    }
    PRESLocatorFilterQosProperty property;
    property.locatorFilters = {count, count, filters};
    property.filterName = source->filterName[0] != '\0' ? source->filterName : nullptr;
    DDS_ReturnCode_t result = DDS_LocatorFilterQosPolicy_from_presentation_qos_property(filter, &property);
    QELOsapiHeap_freeArray(filters);
    return result == DDS_RETCODE_OK || DDS_BuiltinTransform_get_failedI("locator_filter");
}

template <typename Storage>
bool publicationPolicies(DDS_PublicationBuiltinTopicData *sample, const DISCBuiltinTopicPublicationParameterData *p,
                         Storage &storage)
{
    sample->type_max_size_serialized = p->type_max_size_serialized;
    if (DDS_DurabilityQosPolicy_from_presentation_qos_policy(&sample->durability, &p->durability) != DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("durability");
    }
    if (DDS_DurabilityServiceQosPolicy_from_presentation_qos_policy(&sample->durability_service,
                                                                    &p->durability_service) != DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("durability_service");
    }
    DDS_Duration_from_ntp_time(&sample->deadline.period, &p->deadline);
    DDS_Duration_from_ntp_time(&sample->latency_budget.duration, &p->latency_budget);
    if (LivelinessQosPolicy_from_presentation_qos_policy(&sample->liveliness, &p->liveliness) != DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("liveliness");
    }
    if (DDS_ReliabilityQosPolicy_from_presentation_qos_policy(&sample->reliability, &p->reliability) !=
        DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("reliability");
    }
    DDS_Duration_from_ntp_time(&sample->lifespan.duration, &p->lifespan);
    if (!storage.octets(&sample->user_data, &p->user_data, ENDPOINT_USER_DATA) ||
        !storage.representation(&sample->representation, &p->representation)) {
        return false;
    }
    if (DDS_DataRepresentationQosPolicy_from_presentation_qos(&sample->representation, &p->representation) != 0) {
        return DDS_BuiltinTransform_get_failedI("representation");
    }
    if (OwnershipQosPolicy_from_presentation_qos_policy(&sample->ownership, &p->ownership) != DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("ownership");
    }
    sample->ownership_strength.value = p->ownership_strength;
    if (DDS_DestinationOrderQosPolicy_from_presentation_qos_policy(&sample->destination_order, &p->destination_order) !=
        DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("destination_order");
    }
    return endpointPresentationAndData(sample, p, storage);
}

template <typename Storage>
DDS_Boolean publicationTransform(DDS_PublicationBuiltinTopicData *sample,
                                 const DISCBuiltinTopicPublicationData *publication, Storage &storage)
{
    if (sample == nullptr || publication == nullptr || publication->parameters == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const DISCBuiltinTopicPublicationParameterData *p = publication->parameters;
    endpointKeys(&sample->key, &sample->participant_key, &sample->publisher_key, &publication->key,
                 &publication->participant_key, p->publisher_entity_id);
    if (!storage.names(&sample->topic_name, &sample->type_name, p->topic_name, p->type_name, DDS_LOG_BAD_PARAMETER_s) ||
        !publicationPolicies(sample, p, storage) ||
        !storage.types(&sample->type_code, &sample->type_object, p->type_code, p->type_object) ||
        !storage.properties(&sample->property, &sample->data_tags, &p->property, &p->data_tags)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (p->unicast_locators_unset == 0 &&
        !storage.locators(&sample->unicast_locators, &p->unicast_locators, ENDPOINT_UNICAST)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!endpointIdentity(sample, p)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!storage.locatorFilter(&sample->locator_filter, &p->locator_filter)) {
        return DDS_BOOLEAN_FALSE;
    }
    sample->vendor_flag = p->vendor_option.flag != 0;
    sample->send_queue_size = p->send_queue_size;
    sample->incompatible_parameters = p->has_unknown_must_understand != 0;
    return storage.entityName(&sample->publication_name, &p->publication_name, ENDPOINT_PUBLICATION_NAME);
}

} // namespace

DDS_Boolean DDS_PublicationBuiltinTopicDataTransform_NoPool(DDS_PublicationBuiltinTopicData *sample,
                                                            const DISCBuiltinTopicPublicationData *publication)
{
    EndpointHeapStorage storage;
    return publicationTransform(sample, publication, storage);
}

void DDS_PublicationBuiltinTopicData_finalize_NoPoolI(DDS_PublicationBuiltinTopicData *sample)
{
    if (sample == nullptr) {
        return;
    }
    endpointFreeShared(sample);
    DDS_BuiltinTopicData_free_stringI(&sample->publication_name.name);
    DDS_BuiltinTopicData_free_stringI(&sample->publication_name.role_name);
}

DDS_Boolean DDS_SubscriptionBuiltinTopicDataTransformI(DDS_SubscriptionBuiltinTopicData *sample,
                                                       const DISCBuiltinTopicSubscriptionData *subscription,
                                                       DDS_SubscriptionBuiltinTopicDataPool *pool,
                                                       DDS_Boolean copyNames)
{
    EndpointPoolStorage storage = endpointPoolStorage(pool, copyNames != 0);
    storage.representationMax = 4;
    if (pool != nullptr) {
        storage.locatorPools[ENDPOINT_MULTICAST] = pool->multicastLocatorsPool;
        storage.contentFilterPool = pool->contentFilterTopicNamePool;
        storage.parametersPool = pool->expressionParametersPtrPool;
        storage.namePool = pool->subscriptionNamePool;
    }
    return subscriptionTransform(sample, subscription, storage);
}

DDS_Boolean DDS_PublicationBuiltinTopicDataTransformI(DDS_PublicationBuiltinTopicData *sample,
                                                      const DISCBuiltinTopicPublicationData *publication,
                                                      DDS_PublicationBuiltinTopicDataPool *pool, DDS_Boolean copyNames)
{
    EndpointPoolStorage storage = endpointPoolStorage(pool, copyNames != 0);
    storage.representationMax = 1;
    if (pool != nullptr) {
        storage.locatorFilterPool = pool->locatorFilterPool;
        storage.locatorFilterLocatorsPool = pool->locatorFilterLocatorsPool;
        storage.locatorFilterSeqMaxLength = pool->locatorFilterSeqMaxLength;
        storage.namePool = pool->publicationNamePool;
    }
    return publicationTransform(sample, publication, storage);
}
