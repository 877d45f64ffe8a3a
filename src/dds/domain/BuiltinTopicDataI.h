#ifndef QEL_DDS_DOMAIN_BUILTINTOPICDATAI_H
#define QEL_DDS_DOMAIN_BUILTINTOPICDATAI_H

#include <string.h>

#include "dds/domain/BuiltinTopicData.h"

/* What the four records' operations share. */

/* A zero-filled name buffer of DDS_BUILTIN_TOPIC_NAME_CAPACITY bytes, or NULL. */
char *DDS_BuiltinTopicData_allocate_nameI(void);
/*
 * The source name with its NUL into the destination's existing buffer; false
 * when either is missing or the source has more than 255 characters.
 */
bool DDS_BuiltinTopicData_copy_nameI(char *destination, const char *source);
void DDS_BuiltinTopicData_free_stringI(char **string);
/* Releases the type code through the TypeCode factory and the TypeObject without a factory instance. */
void DDS_BuiltinTopicData_delete_typesI(DDS_TypeCode **typeCode, QELCdrTypeObject **typeObject);
/* Type code, then TypeObject, as the publication and subscription copies take them; logs its own failure. */
bool DDS_BuiltinTopicData_copy_typesI(const char *method, DDS_TypeCode **typeCode, QELCdrTypeObject **typeObject,
                                      const DDS_TypeCode *srcTypeCode, const QELCdrTypeObject *srcTypeObject);
void DDS_BuiltinTopicData_zero_keyI(DDS_BuiltinTopicKey_t *key);
/*
 * Two fresh name buffers; the first that cannot be had is logged under the
 * caller's name with its own message and label, and the other is left as it was.
 */
bool DDS_BuiltinTopicData_allocate_namesI(const char *method, const QELLogMessage *message, char **first,
                                          const char *firstLabel, char **second, const char *secondLabel);
/* A member that could not be copied, logged under the caller's name; both return false. */
bool DDS_BuiltinTopicData_bad_memberI(const char *method, const char *member);
bool DDS_BuiltinTopicData_copy_failedI(const char *method, const char *member);

/* A zero-filled publication or subscription with the defaults of the members both carry. */
template <typename EndpointData>
void DDS_BuiltinTopicData_initialize_endpoint_defaultsI(EndpointData *self)
{
    const DDS_DurabilityQosPolicy durability = DDS_DURABILITY_QOS_POLICY_DEFAULT;
    const DDS_LivelinessQosPolicy liveliness = DDS_LIVELINESS_QOS_POLICY_DEFAULT;
    const DDS_ReliabilityQosPolicy reliability = DDS_RELIABILITY_QOS_POLICY_DEFAULT;
    const DDS_DestinationOrderQosPolicy destinationOrder = DDS_DESTINATION_ORDER_QOS_POLICY_DEFAULT;
    const DDS_PresentationQosPolicy presentation = DDS_PRESENTATION_QOS_POLICY_DEFAULT;
    memset(self, 0, sizeof(*self));
    DDS_BuiltinTopicData_zero_keyI(&self->key);
    DDS_BuiltinTopicData_zero_keyI(&self->participant_key);
    self->durability = durability;
    self->deadline.period = DDS_DURATION_INFINITE_VALUE;
    self->latency_budget.duration = DDS_DURATION_ZERO_VALUE;
    self->liveliness = liveliness;
    self->reliability = reliability;
    DDS_UserDataQosPolicy_initialize(&self->user_data);
    self->destination_order = destinationOrder;
    self->presentation = presentation;
    DDS_StringSeq_initialize(&self->partition.name);
    DDS_TopicDataQosPolicy_initialize(&self->topic_data);
    DDS_GroupDataQosPolicy_initialize(&self->group_data);
    DDS_DataRepresentationQosPolicy_initialize(&self->representation);
    DDS_DataTags_initialize(&self->data_tags);
    DDS_PropertyQosPolicy_initialize(&self->property);
    DDS_LocatorSeq_initialize(&self->unicast_locators);
}

/* What a publication and a subscription both own, released in the same order. */
template <typename EndpointData>
void DDS_BuiltinTopicData_finalize_endpoint_membersI(EndpointData *self)
{
    DDS_BuiltinTopicData_free_stringI(&self->topic_name);
    DDS_BuiltinTopicData_free_stringI(&self->type_name);
    DDS_UserDataQosPolicy_finalize(&self->user_data);
    DDS_PartitionQosPolicy_finalize(&self->partition);
    DDS_TopicDataQosPolicy_finalize(&self->topic_data);
    DDS_GroupDataQosPolicy_finalize(&self->group_data);
    DDS_BuiltinTopicData_delete_typesI(&self->type_code, &self->type_object);
    DDS_DataRepresentationQosPolicy_finalize(&self->representation);
    DDS_DataTags_finalize(&self->data_tags);
    DDS_PropertyQosPolicy_finalize(&self->property);
    DDS_LocatorSeq_finalize(&self->unicast_locators);
}

/* The topic and type names of a publication or subscription, into self's existing buffers. */
template <typename EndpointData>
bool DDS_BuiltinTopicData_copy_endpoint_namesI(const char *method, EndpointData *self, const EndpointData *src)
{
    if (!DDS_BuiltinTopicData_copy_nameI(self->topic_name, src->topic_name)) {
        return DDS_BuiltinTopicData_bad_memberI(method, "topic_name");
    }
    if (!DDS_BuiltinTopicData_copy_nameI(self->type_name, src->type_name)) {
        return DDS_BuiltinTopicData_bad_memberI(method, "type_name");
    }
    return true;
}

/* The partition, user, topic and group data and the types of a publication or subscription, in that order. */
template <typename EndpointData>
bool DDS_BuiltinTopicData_copy_endpoint_qosI(const char *method, EndpointData *self, const EndpointData *src)
{
    if (DDS_PartitionQosPolicy_copy(&self->partition, &src->partition) == nullptr) {
        return DDS_BuiltinTopicData_copy_failedI(method, "partition");
    }
    if (DDS_UserDataQosPolicy_copy(&self->user_data, &src->user_data) == nullptr) {
        return DDS_BuiltinTopicData_copy_failedI(method, "user_data");
    }
    if (DDS_TopicDataQosPolicy_copy(&self->topic_data, &src->topic_data) == nullptr) {
        return DDS_BuiltinTopicData_copy_failedI(method, "topic_data");
    }
    if (DDS_GroupDataQosPolicy_copy(&self->group_data, &src->group_data) == nullptr) {
        return DDS_BuiltinTopicData_copy_failedI(method, "group_data");
    }
    return DDS_BuiltinTopicData_copy_typesI(method, &self->type_code, &self->type_object, src->type_code,
                                            src->type_object);
}

#endif
