#include <string.h>

#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinTopicDataI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

void DDS_SubscriptionBuiltinTopicData_initialize_defaultsI(DDS_SubscriptionBuiltinTopicData *self)
{
    DDS_BuiltinTopicData_initialize_endpoint_defaultsI(self);
    self->type_consistency.kind = DDS_AUTO_TYPE_COERCION;
    self->type_consistency.ignore_sequence_bounds = DDS_BOOLEAN_TRUE;
    self->type_consistency.ignore_string_bounds = DDS_BOOLEAN_TRUE;
    DDS_BuiltinTopicData_zero_keyI(&self->subscriber_key);
    DDS_LocatorSeq_initialize(&self->multicast_locators);
    DDS_ContentFilterProperty_initializeI(&self->content_filter_property);
    self->receive_queue_size = 1;
    DDS_EntityNameQosPolicy_initialize(&self->subscription_name);
}

DDS_Boolean DDS_SubscriptionBuiltinTopicData_initialize(DDS_SubscriptionBuiltinTopicData *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_SubscriptionBuiltinTopicData_initialize_defaultsI(self);
    if (!DDS_BuiltinTopicData_allocate_namesI(__func__, &DDS_BUILTIN_LOG_FAILURE_s, &self->topic_name,
                                              "allocate topic_name", &self->type_name, "allocate type_name")) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_SubscriptionBuiltinTopicData_finalize(DDS_SubscriptionBuiltinTopicData *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_BuiltinTopicData_finalize_endpoint_membersI(self);
    DDS_LocatorSeq_finalize(&self->multicast_locators);
    DDS_ContentFilterProperty_finalizeI(&self->content_filter_property);
    DDS_EntityNameQosPolicy_finalize(&self->subscription_name);
}

DDS_Boolean DDS_SubscriptionBuiltinTopicData_copy(DDS_SubscriptionBuiltinTopicData *self,
                                                  const DDS_SubscriptionBuiltinTopicData *src)
{
    if (self == nullptr || src == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return DDS_BOOLEAN_FALSE;
    }
    self->key = src->key;
    self->participant_key = src->participant_key;
    self->subscriber_key = src->subscriber_key;
    if (!DDS_BuiltinTopicData_copy_endpoint_namesI(__func__, self, src)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->durability = src->durability;
    self->deadline = src->deadline;
    self->latency_budget = src->latency_budget;
    self->liveliness = src->liveliness;
    self->reliability = src->reliability;
    self->ownership = src->ownership;
    self->destination_order = src->destination_order;
    self->time_based_filter = src->time_based_filter;
    self->presentation = src->presentation;
    self->service = src->service;
    self->rtps_protocol_version = src->rtps_protocol_version;
    self->rtps_vendor_id = src->rtps_vendor_id;
    self->vendor_flag = src->vendor_flag;
    self->expects_inline_qos = src->expects_inline_qos;
    self->receive_queue_size = src->receive_queue_size;
    self->incompatible_parameters = src->incompatible_parameters;
    self->virtual_guid = src->virtual_guid;
    self->product_version = src->product_version;
    if (!DDS_BuiltinTopicData_copy_endpoint_qosI(__func__, self, src)) {
        return DDS_BOOLEAN_FALSE;
    }
    const struct {
        DDS_LocatorSeq *to;
        const DDS_LocatorSeq *from;
        const char *name;
    } locators[] = {
        {&self->unicast_locators, &src->unicast_locators, "unicast_locators"},
        {&self->multicast_locators, &src->multicast_locators, "multicast_locators"},
    };
    for (const auto &entry : locators) {
        if (DDS_LocatorSeq_copy(entry.to, entry.from) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, entry.name);
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (DDS_ContentFilterProperty_copyI(&self->content_filter_property, &src->content_filter_property) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "content_filter_property");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_PropertyQosPolicy_copy(&self->property, &src->property) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "property");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_DataTags_copy(&self->data_tags, &src->data_tags) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "data_tags");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_EntityNameQosPolicy_copy(&self->subscription_name, &src->subscription_name) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "subscription_name");
        return DDS_BOOLEAN_FALSE;
    }
    self->type_consistency = src->type_consistency;
    if (DDS_DataRepresentationQosPolicy_copy(&self->representation, &src->representation) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "representation");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}
