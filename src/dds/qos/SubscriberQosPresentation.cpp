#include "dds/qos/SubscriberQos.h"

#include "dds/qos/EntityQosCommon.h"

/* A subscriber's QoS to and from the presentation layer's subscriber record. */

#define DDS_SUBSCRIBER_QOS_STEP(RECORD, LABEL, CALL) \
    DDS_ENTITY_QOS_STEP(__func__, DDS_SUBMODULE_MASK_SUBSCRIPTION, RECORD, LABEL, CALL)

DDS_ReturnCode_t DDS_SubscriberQos_to_presentation_qos(const DDS_SubscriberQos *self, DDS_Long builtinMarker,
                                                       PRESPsReaderGroupProperty *core, const char *name)
{
    core->name = name;
    core->builtinMarker = builtinMarker;
    DDS_SUBSCRIBER_QOS_STEP(DDS_LOG_SET_FAILURE_s, "presentation",
                            PresentationQosPolicy_to_presentation_qos_policy(&self->presentation, &core->presentation));
    DDS_GroupDataQosPolicy_to_presentation_qos_policy(&self->group_data, &core->groupData);
    core->autoenableCreatedEntities = self->entity_factory.autoenable_created_entities;
    DDS_SUBSCRIBER_QOS_STEP(DDS_LOG_SET_FAILURE_s, "partition",
                            DDS_PartitionQosPolicy_to_presentation_policy(&self->partition, &core->partition));
    DDS_SUBSCRIBER_QOS_STEP(DDS_LOG_SET_FAILURE_s, "subscriber_name",
                            DDS_EntityNameQosPolicy_to_presentation_qos_policy(&self->subscriber_name,
                                                                               &core->subscriberName));
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_SubscriberQos_from_presentation_qos(DDS_SubscriberQos *self, const PRESPsReaderGroupProperty *core)
{
    DDS_SUBSCRIBER_QOS_STEP(DDS_LOG_GET_FAILURE_s, "presentation",
                            PresentationQosPolicy_from_presentation_qos_policy(&self->presentation,
                                                                               &core->presentation));
    DDS_SUBSCRIBER_QOS_STEP(DDS_LOG_GET_FAILURE_s, "partition",
                            DDS_PartitionQosPolicy_from_presentation_policy(&self->partition, &core->partition)
                                ? DDS_RETCODE_OK
                                : DDS_RETCODE_ERROR);
    DDS_SUBSCRIBER_QOS_STEP(DDS_LOG_GET_FAILURE_s, "group_data",
                            DDS_GroupDataQosPolicy_from_presentation_qos_policy(&self->group_data, &core->groupData));
    self->entity_factory.autoenable_created_entities = core->autoenableCreatedEntities ? DDS_BOOLEAN_TRUE
                                                                                         : DDS_BOOLEAN_FALSE;
    DDS_SUBSCRIBER_QOS_STEP(
        DDS_LOG_GET_FAILURE_s, "subscriber_name",
        DDS_EntityNameQosPolicy_from_presentation_qos_policy(&self->subscriber_name, &core->subscriberName)
            ? DDS_RETCODE_OK
            : DDS_RETCODE_ERROR);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_SubscriberQos_setup_presentation_qosI(DDS_SubscriberQos *self, PRESPsReaderGroupProperty *core,
                                                           DDS_Long groupDataMaximum)
{
    DDS_ReturnCode_t result =
        DDS_GroupDataQosPolicy_setup_presentation_policyI(&self->group_data, &core->groupData, groupDataMaximum);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    return DDS_EntityNameQosPolicy_setup_presentation_policyI(&self->subscriber_name, &core->subscriberName,
                                                              DDS_ENTITY_QOS_CORE_NAME_LENGTH);
}

DDS_ReturnCode_t DDS_SubscriberQos_cleanup_presentation_qosI(PRESPsReaderGroupProperty *core)
{
    return DDS_EntityNameQosPolicy_cleanup_presentation_policyI(&core->subscriberName);
}
