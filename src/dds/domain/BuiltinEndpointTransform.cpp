#include <string.h>

#include "dds/domain/Builtin.h"
#include "dds/domain/BuiltinEndpointTransform.h"
#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinParticipantTransform.h"
#include "dds/domain/BuiltinTopicDataI.h"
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
#include "osapi/Heap.h"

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
bool endpointEntityName(DDS_EntityNameQosPolicy *name, const PRESEntityNameQosPolicy *source, const char *nameTooLong,
                        const char *roleTooLong, const char *storage, const char *member)
{
    char **targets[] = {&name->name, &name->role_name};
    const char *sources[] = {source->name, source->role_name};
    const char *tooLong[] = {nameTooLong, roleTooLong};
    for (int i = 0; i < 2; ++i) {
        if (sources[i] != nullptr && strlen(sources[i]) >= DDS_BUILTIN_TOPIC_NAME_CAPACITY) {
            return DDS_BuiltinTransform_failedI(tooLong[i]);
        }
    }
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

template <typename Sample, typename Parameters>
bool endpointPresentationAndData(Sample *sample, const Parameters *p)
{
    if (PresentationQosPolicy_from_presentation_qos_policy(&sample->presentation, &p->presentation) != DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("presentation");
    }
    return endpointPartition(&sample->partition, &p->partition) &&
           endpointOctets(&sample->topic_data, &p->topic_data, "topic data", "topic_data") &&
           endpointOctets(&sample->group_data, &p->group_data, "group data", "group_data");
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

bool subscriptionPolicies(DDS_SubscriptionBuiltinTopicData *sample, const DISCBuiltinTopicSubscriptionParameterData *p)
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
    if (!endpointOctets(&sample->user_data, &p->user_data, "user data", "user_data")) {
        return false;
    }
    if (DDS_DataRepresentationQosPolicy_from_presentation_qos(&sample->representation, &p->representation) != 0) {
        return DDS_BuiltinTransform_get_failedI("representation");
    }
    DDS_TimeBasedFilterQosPolicy_from_presentation_qos_policy(&sample->time_based_filter, &p->time_based_filter);
    return endpointPresentationAndData(sample, p);
}

} // namespace

DDS_Boolean DDS_SubscriptionBuiltinTopicDataTransform_NoPool(DDS_SubscriptionBuiltinTopicData *sample,
                                                             const DISCBuiltinTopicSubscriptionData *subscription)
{
    if (sample == nullptr || subscription == nullptr || subscription->parameters == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const DISCBuiltinTopicSubscriptionParameterData *p = subscription->parameters;
    endpointKeys(&sample->key, &sample->participant_key, &sample->subscriber_key, &subscription->key,
                 &subscription->participant_key, p->subscriber_entity_id);
    if (!endpointNames(sample->topic_name, sample->type_name, p->topic_name, p->type_name, DDS_BUILTIN_LOG_FAILURE_s) ||
        !subscriptionPolicies(sample, p) ||
        !DDS_BuiltinTopicData_copy_typesI(__func__, &sample->type_code, &sample->type_object, p->type_code,
                                          p->type_object)) {
        return DDS_BOOLEAN_FALSE;
    }
    /* A reader that announced none of its own has the participant's defaults in the list: they are not its own. */
    if (p->unicast_locators_unset == 0 &&
        !endpointLocators(&sample->unicast_locators, &p->unicast_locators, "unicast locators", "unicast_locator")) {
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
    if (!endpointLocators(&sample->multicast_locators, &multicast, "multicast locators", "multicast_locator") ||
        !endpointContentFilter(&sample->content_filter_property, &p->content_filter_property) ||
        !endpointProperties(&sample->property, &sample->data_tags, &p->property, &p->data_tags)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!endpointIdentity(sample, p)) {
        return DDS_BOOLEAN_FALSE;
    }
    sample->vendor_flag = p->vendor_flag != 0;
    sample->expects_inline_qos = p->expects_inline_qos != 0;
    sample->receive_queue_size = p->receive_queue_size;
    sample->incompatible_parameters = p->has_unknown_must_understand != 0;
    if (!endpointEntityName(&sample->subscription_name, &p->subscription_name, "subscription name exceeds max length",
                            "subscription roleName exceeds max length", "subscription name", "subscription_name")) {
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_TypeConsistencyEnforcementQosPolicy_from_presentation_qos_policy(&sample->type_consistency,
                                                                             &p->type_consistency) != DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("type_consistency");
    }
    return DDS_BOOLEAN_TRUE;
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

bool publicationPolicies(DDS_PublicationBuiltinTopicData *sample, const DISCBuiltinTopicPublicationParameterData *p)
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
    if (!endpointOctets(&sample->user_data, &p->user_data, "user data", "user_data")) {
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
    return endpointPresentationAndData(sample, p);
}

} // namespace

DDS_Boolean DDS_PublicationBuiltinTopicDataTransform_NoPool(DDS_PublicationBuiltinTopicData *sample,
                                                            const DISCBuiltinTopicPublicationData *publication)
{
    if (sample == nullptr || publication == nullptr || publication->parameters == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const DISCBuiltinTopicPublicationParameterData *p = publication->parameters;
    endpointKeys(&sample->key, &sample->participant_key, &sample->publisher_key, &publication->key,
                 &publication->participant_key, p->publisher_entity_id);
    if (!endpointNames(sample->topic_name, sample->type_name, p->topic_name, p->type_name, DDS_LOG_BAD_PARAMETER_s) ||
        !publicationPolicies(sample, p) ||
        !DDS_BuiltinTopicData_copy_typesI(__func__, &sample->type_code, &sample->type_object, p->type_code,
                                          p->type_object) ||
        !endpointProperties(&sample->property, &sample->data_tags, &p->property, &p->data_tags)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (p->unicast_locators_unset == 0 &&
        !endpointLocators(&sample->unicast_locators, &p->unicast_locators, "unicast locators", "unicast_locator")) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!endpointIdentity(sample, p)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!publicationLocatorFilter(&sample->locator_filter, &p->locator_filter)) {
        return DDS_BOOLEAN_FALSE;
    }
    sample->vendor_flag = p->vendor_option.flag != 0;
    sample->send_queue_size = p->send_queue_size;
    sample->incompatible_parameters = p->has_unknown_must_understand != 0;
    return endpointEntityName(&sample->publication_name, &p->publication_name, "publication name exceeds max length",
                              "publication roleName exceeds max length", "publication name", "publication_name");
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
