#include <string.h>

#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinTopicDataI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

const DDS_DurabilityServiceQosPolicy kPublicationDurabilityServiceDefault = DDS_DURABILITY_SERVICE_QOS_POLICY_DEFAULT;

} // namespace

void DDS_PublicationBuiltinTopicData_initialize_defaultsI(DDS_PublicationBuiltinTopicData *self)
{
    DDS_BuiltinTopicData_initialize_endpoint_defaultsI(self);
    self->durability_service = kPublicationDurabilityServiceDefault;
    self->lifespan.duration = DDS_DURATION_INFINITE_VALUE;
    DDS_BuiltinTopicData_zero_keyI(&self->publisher_key);
    DDS_LocatorFilterQosPolicy_initialize(&self->locator_filter);
    self->send_queue_size = 1;
    DDS_EntityNameQosPolicy_initialize(&self->publication_name);
}

DDS_Boolean DDS_PublicationBuiltinTopicData_initialize(DDS_PublicationBuiltinTopicData *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_PublicationBuiltinTopicData_initialize_defaultsI(self);
    if (!DDS_BuiltinTopicData_allocate_namesI(__func__, &DDS_BUILTIN_LOG_INIT_s, &self->topic_name, "topic_name",
                                              &self->type_name, "type_name")) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_PublicationBuiltinTopicData_finalize(DDS_PublicationBuiltinTopicData *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_BuiltinTopicData_finalize_endpoint_membersI(self);
    self->type_max_size_serialized = 0;
    DDS_LocatorFilterQosPolicy_finalize(&self->locator_filter);
    DDS_EntityNameQosPolicy_finalize(&self->publication_name);
}

DDS_Boolean DDS_PublicationBuiltinTopicData_copy(DDS_PublicationBuiltinTopicData *self,
                                                 const DDS_PublicationBuiltinTopicData *src)
{
    if (self == nullptr || src == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return DDS_BOOLEAN_FALSE;
    }
    self->key = src->key;
    self->participant_key = src->participant_key;
    self->publisher_key = src->publisher_key;
    if (!DDS_BuiltinTopicData_copy_endpoint_namesI(__func__, self, src)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->type_max_size_serialized = src->type_max_size_serialized;
    self->durability = src->durability;
    self->durability_service = src->durability_service;
    self->deadline = src->deadline;
    self->latency_budget = src->latency_budget;
    self->liveliness = src->liveliness;
    self->reliability = src->reliability;
    self->lifespan = src->lifespan;
    self->ownership = src->ownership;
    self->ownership_strength = src->ownership_strength;
    self->destination_order = src->destination_order;
    self->presentation = src->presentation;
    self->service = src->service;
    self->rtps_protocol_version = src->rtps_protocol_version;
    self->rtps_vendor_id = src->rtps_vendor_id;
    self->vendor_flag = src->vendor_flag;
    self->send_queue_size = src->send_queue_size;
    self->incompatible_parameters = src->incompatible_parameters;
    self->virtual_guid = src->virtual_guid;
    self->product_version = src->product_version;
    if (!DDS_BuiltinTopicData_copy_endpoint_qosI(__func__, self, src)) {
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
    if (DDS_LocatorSeq_copy(&self->unicast_locators, &src->unicast_locators) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "unicast_locators");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_LocatorFilterQosPolicy_copy(&self->locator_filter, &src->locator_filter) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "locator_filter");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_EntityNameQosPolicy_copy(&self->publication_name, &src->publication_name) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "publication_name");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_DataRepresentationQosPolicy_copy(&self->representation, &src->representation) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "representation");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}
