#include "dds/qos/TopicQos.h"

#include "dds/infrastructure/Duration.h"
#include "dds/qos/EntityQosCommon.h"

/* A topic's QoS to and from the presentation layer's topic record, member by member in a fixed order. */

/* Runs one conversion step; a non-zero code is logged with LABEL and returned. */
#define DDS_TOPIC_QOS_STEP(RECORD, LABEL, CALL) \
    DDS_ENTITY_QOS_STEP(__func__, DDS_SUBMODULE_MASK_TOPIC, RECORD, LABEL, CALL)

DDS_ReturnCode_t DDS_TopicQos_to_presentation_qos(const DDS_TopicQos *self, void *callerWord, PRESTopicProperty *core)
{
    DDS_TOPIC_QOS_STEP(DDS_LOG_SET_FAILURE_s, "durability",
                       DDS_DurabilityQosPolicy_to_presentation_qos_policy(&self->durability, &core->durability));
    DDS_TOPIC_QOS_STEP(DDS_LOG_SET_FAILURE_s, "durability_service",
                       DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy(&self->durability_service,
                                                                                 &core->durabilityService));
    DDS_Duration_to_ntp_time(&self->deadline.period, &core->deadline);
    DDS_Duration_to_ntp_time(&self->latency_budget.duration, &core->latencyBudget);
    DDS_TOPIC_QOS_STEP(DDS_LOG_SET_FAILURE_s, "liveliness",
                       LivelinessQosPolicy_to_presentation_qos_policy(&self->liveliness, &core->liveliness));
    DDS_TOPIC_QOS_STEP(DDS_LOG_SET_FAILURE_s, "reliability",
                       DDS_ReliabilityQosPolicy_to_presentation_qos_policy(&self->reliability, &core->reliability));
    DDS_TOPIC_QOS_STEP(DDS_LOG_SET_FAILURE_s, "destination_order",
                       DDS_DestinationOrderQosPolicy_to_presentation_qos_policy(&self->destination_order,
                                                                                &core->destinationOrder));
    DDS_TOPIC_QOS_STEP(DDS_LOG_SET_FAILURE_s, "history",
                       DDS_HistoryQosPolicy_to_presentation_qos_policy(&self->history, &core->history));
    DDS_TOPIC_QOS_STEP(DDS_LOG_SET_FAILURE_s, "resource_limits",
                       DDS_ResourceLimitsQosPolicy_to_presentation_qos_policy(&self->resource_limits,
                                                                              &core->resourceLimits));
    core->transportPriority = self->transport_priority.value;
    DDS_Duration_to_ntp_time(&self->lifespan.duration, &core->lifespan);
    DDS_TOPIC_QOS_STEP(DDS_LOG_SET_FAILURE_s, "ownership",
                       OwnershipQosPolicy_to_presentation_qos_policy(&self->ownership, &core->ownership));
    core->callerWord = callerWord;
    DDS_GroupDataQosPolicy_to_presentation_qos_policy(&self->topic_data, &core->topicData);
    DDS_TOPIC_QOS_STEP(DDS_LOG_SET_FAILURE_s, "representation",
                       DDS_DataRepresentationQosPolicy_to_presentation_qos(&self->representation, &core->representation,
                                                                           DDS_DATA_REPRESENTATION_MASK_DEFAULT));
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_TopicQos_from_presentation_qos(DDS_TopicQos *self, const PRESTopicProperty *core)
{
    DDS_TOPIC_QOS_STEP(DDS_LOG_GET_FAILURE_s, "durability",
                       DDS_DurabilityQosPolicy_from_presentation_qos_policy(&self->durability, &core->durability));
    DDS_TOPIC_QOS_STEP(DDS_LOG_GET_FAILURE_s, "durability_service",
                       DDS_DurabilityServiceQosPolicy_from_presentation_qos_policy(&self->durability_service,
                                                                                   &core->durabilityService));
    DDS_Duration_from_ntp_time(&self->deadline.period, &core->deadline);
    DDS_Duration_from_ntp_time(&self->latency_budget.duration, &core->latencyBudget);
    DDS_TOPIC_QOS_STEP(DDS_LOG_GET_FAILURE_s, "liveliness",
                       LivelinessQosPolicy_from_presentation_qos_policy(&self->liveliness, &core->liveliness));
    DDS_TOPIC_QOS_STEP(DDS_LOG_GET_FAILURE_s, "reliability",
                       DDS_ReliabilityQosPolicy_from_presentation_qos_policy(&self->reliability, &core->reliability));
    DDS_TOPIC_QOS_STEP(DDS_LOG_GET_FAILURE_s, "destination_order",
                       DDS_DestinationOrderQosPolicy_from_presentation_qos_policy(&self->destination_order,
                                                                                  &core->destinationOrder));
    DDS_TOPIC_QOS_STEP(DDS_LOG_GET_FAILURE_s, "history",
                       DDS_HistoryQosPolicy_from_presentation_qos_policy(&self->history, &core->history));
    DDS_TOPIC_QOS_STEP(DDS_LOG_GET_FAILURE_s, "resource_limits",
                       DDS_ResourceLimitsQosPolicy_from_presentation_qos_policy(&self->resource_limits,
                                                                                &core->resourceLimits));
    self->transport_priority.value = core->transportPriority;
    DDS_Duration_from_ntp_time(&self->lifespan.duration, &core->lifespan);
    DDS_TOPIC_QOS_STEP(DDS_LOG_GET_FAILURE_s, "ownership",
                       OwnershipQosPolicy_from_presentation_qos_policy(&self->ownership, &core->ownership));
    DDS_TOPIC_QOS_STEP(DDS_LOG_GET_FAILURE_s, "topic_qos",
                       DDS_GroupDataQosPolicy_from_presentation_qos_policy(&self->topic_data, &core->topicData));
    DDS_TOPIC_QOS_STEP(DDS_LOG_GET_FAILURE_s, "data representation",
                       DDS_DataRepresentationQosPolicy_from_presentation_qos(&self->representation,
                                                                             &core->representation));
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_TopicQos_setup_presentation_qosI(DDS_TopicQos *self, PRESTopicProperty *core,
                                                      DDS_Long topicDataMaximum)
{
    return DDS_TopicDataQosPolicy_setup_presentation_policyI(&self->topic_data, &core->topicData, topicDataMaximum);
}
