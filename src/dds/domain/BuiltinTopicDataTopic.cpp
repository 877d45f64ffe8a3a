#include <string.h>

#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinTopicDataI.h"
#include "dds/infrastructure/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

const DDS_DurabilityQosPolicy kDurabilityDefault = DDS_DURABILITY_QOS_POLICY_DEFAULT;
const DDS_DurabilityServiceQosPolicy kDurabilityServiceDefault = DDS_DURABILITY_SERVICE_QOS_POLICY_DEFAULT;
const DDS_LivelinessQosPolicy kLivelinessDefault = DDS_LIVELINESS_QOS_POLICY_DEFAULT;
const DDS_ReliabilityQosPolicy kReliabilityDefault = DDS_RELIABILITY_QOS_POLICY_DEFAULT;
const DDS_DestinationOrderQosPolicy kDestinationOrderDefault = DDS_DESTINATION_ORDER_QOS_POLICY_DEFAULT;
const DDS_HistoryQosPolicy kHistoryDefault = DDS_HISTORY_QOS_POLICY_DEFAULT;
const DDS_ResourceLimitsQosPolicy kResourceLimitsDefault = DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;

/*
 * The source's characters into self's existing buffer (a NULL one gets a
 * duplicate). A source too long for a name buffer is refused: the buffers are
 * never reallocated.
 */
bool copyTopicString(char **self, const char *source, const char *member)
{
    if (source == nullptr) {
        if (*self != nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_BUILTIN_LOG_LEAKING_ssd, "DDS_TopicBuiltinTopicData", member,
                    (int)(strlen(*self) + 1));
        }
        *self = nullptr;
        return true;
    }
    if (*self == nullptr) {
        /*
         * The duplicate has at least a name buffer's room: the next copy into this record (a finalized topic
         * sample is copied into again when its pool lends it anew) writes up to 255 characters in place.
         */
        const size_t length = strlen(source);
        *self =
            DDS_String_alloc(length < DDS_BUILTIN_TOPIC_NAME_CAPACITY ? DDS_BUILTIN_TOPIC_NAME_CAPACITY - 1 : length);
        if (*self == nullptr) {
            return false;
        }
        memcpy(*self, source, length + 1);
        return true;
    }
    if (!DDS_BuiltinTopicData_copy_nameI(*self, source)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, member);
        return false;
    }
    return true;
}

} // namespace

DDS_Boolean DDS_TopicBuiltinTopicData_initialize(DDS_TopicBuiltinTopicData *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    memset(self, 0, sizeof(*self));
    DDS_BuiltinTopicData_zero_keyI(&self->key);
    self->durability = kDurabilityDefault;
    self->durability_service = kDurabilityServiceDefault;
    self->deadline.period = DDS_DURATION_INFINITE_VALUE;
    self->latency_budget.duration = DDS_DURATION_ZERO_VALUE;
    self->liveliness = kLivelinessDefault;
    self->reliability = kReliabilityDefault;
    self->lifespan.duration = DDS_DURATION_INFINITE_VALUE;
    self->destination_order = kDestinationOrderDefault;
    self->history = kHistoryDefault;
    self->resource_limits = kResourceLimitsDefault;
    DDS_TopicDataQosPolicy_initialize(&self->topic_data);
    DDS_DataRepresentationQosPolicy_initialize(&self->representation);
    if (!DDS_BuiltinTopicData_allocate_namesI(__func__, &DDS_BUILTIN_LOG_FAILURE_s, &self->name, "allocate name",
                                              &self->type_name, "allocate type_name")) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_TopicBuiltinTopicData_finalize(DDS_TopicBuiltinTopicData *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_BuiltinTopicData_free_stringI(&self->name);
    DDS_BuiltinTopicData_free_stringI(&self->type_name);
    DDS_TopicDataQosPolicy_finalize(&self->topic_data);
    DDS_DataRepresentationQosPolicy_finalize(&self->representation);
}

DDS_Boolean DDS_TopicBuiltinTopicData_copy(DDS_TopicBuiltinTopicData *self, const DDS_TopicBuiltinTopicData *src)
{
    if (self == nullptr || src == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return DDS_BOOLEAN_FALSE;
    }
    self->key = src->key;
    if (!copyTopicString(&self->name, src->name, "name") ||
        !copyTopicString(&self->type_name, src->type_name, "type_name")) {
        return DDS_BOOLEAN_FALSE;
    }
    self->durability = src->durability;
    self->durability_service = src->durability_service;
    self->deadline = src->deadline;
    self->latency_budget = src->latency_budget;
    self->liveliness = src->liveliness;
    self->reliability = src->reliability;
    self->transport_priority = src->transport_priority;
    self->lifespan = src->lifespan;
    self->destination_order = src->destination_order;
    self->history = src->history;
    self->resource_limits = src->resource_limits;
    self->ownership = src->ownership;
    if (DDS_TopicDataQosPolicy_copy(&self->topic_data, &src->topic_data) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "topic_data");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_DataRepresentationQosPolicy_copy(&self->representation, &src->representation) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "representation");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}
