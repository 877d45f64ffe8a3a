#include "dds/qos/PublisherQos.h"

#include "dds/qos/EntityQosCommon.h"

/* A publisher's QoS to and from the presentation layer's publisher record. */

#define DDS_PUBLISHER_QOS_STEP(RECORD, LABEL, CALL) \
    DDS_ENTITY_QOS_STEP(__func__, DDS_SUBMODULE_MASK_PUBLICATION, RECORD, LABEL, CALL)

DDS_ReturnCode_t DDS_PublisherQos_to_presentation_qos(const DDS_PublisherQos *self, DDS_Long builtinMarker,
                                                      PRESPsWriterGroupProperty *core, const char *name)
{
    core->name = name;
    core->builtinMarker = builtinMarker;
    DDS_PUBLISHER_QOS_STEP(DDS_LOG_SET_FAILURE_s, "presentation",
                           PresentationQosPolicy_to_presentation_qos_policy(&self->presentation, &core->presentation));
    core->autoenableCreatedEntities = self->entity_factory.autoenable_created_entities;
    DDS_GroupDataQosPolicy_to_presentation_qos_policy(&self->group_data, &core->groupData);
    DDS_PUBLISHER_QOS_STEP(DDS_LOG_SET_FAILURE_s, "partition",
                           DDS_PartitionQosPolicy_to_presentation_policy(&self->partition, &core->partition));
    DDS_PUBLISHER_QOS_STEP(DDS_LOG_SET_FAILURE_s, "asynchronous_publisher",
                           AsynchronousPublisherQosPolicy_to_presentation_qos_policy(&self->asynchronous_publisher,
                                                                                     &core->asynchronousPublisher));
    if (self->builtin) {
        core->builtinMarker = 1;
    }
    DDS_PUBLISHER_QOS_STEP(DDS_LOG_SET_FAILURE_s, "publisher_name",
                           DDS_EntityNameQosPolicy_to_presentation_qos_policy(&self->publisher_name,
                                                                              &core->publisherName));
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_PublisherQos_from_presentation_qos(DDS_PublisherQos *self, const PRESPsWriterGroupProperty *core)
{
    DDS_PUBLISHER_QOS_STEP(DDS_LOG_GET_FAILURE_s, "presentation",
                           PresentationQosPolicy_from_presentation_qos_policy(&self->presentation,
                                                                              &core->presentation));
    self->entity_factory.autoenable_created_entities = core->autoenableCreatedEntities ? DDS_BOOLEAN_TRUE
                                                                                        : DDS_BOOLEAN_FALSE;
    DDS_PUBLISHER_QOS_STEP(DDS_LOG_GET_FAILURE_s, "group_data",
                           DDS_GroupDataQosPolicy_from_presentation_qos_policy(&self->group_data, &core->groupData));
    DDS_PUBLISHER_QOS_STEP(DDS_LOG_GET_FAILURE_s, "partition",
                           DDS_PartitionQosPolicy_from_presentation_policy(&self->partition, &core->partition)
                               ? DDS_RETCODE_OK
                               : DDS_RETCODE_ERROR);
    DDS_PUBLISHER_QOS_STEP(DDS_LOG_GET_FAILURE_s, "asynchronous_publisher",
                           AsynchronousPublisherQosPolicy_from_presentation_qos_policy(&self->asynchronous_publisher,
                                                                                       &core->asynchronousPublisher));
    DDS_PUBLISHER_QOS_STEP(
        DDS_LOG_GET_FAILURE_s, "publisher_name",
        DDS_EntityNameQosPolicy_from_presentation_qos_policy(&self->publisher_name, &core->publisherName)
            ? DDS_RETCODE_OK
            : DDS_RETCODE_ERROR);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_PublisherQos_setup_presentation_qosI(DDS_PublisherQos *self, PRESPsWriterGroupProperty *core,
                                                          DDS_Long groupDataMaximum)
{
    DDS_ReturnCode_t result =
        DDS_GroupDataQosPolicy_setup_presentation_policyI(&self->group_data, &core->groupData, groupDataMaximum);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    return DDS_EntityNameQosPolicy_setup_presentation_policyI(&self->publisher_name, &core->publisherName,
                                                              DDS_ENTITY_QOS_CORE_NAME_LENGTH);
}

DDS_ReturnCode_t DDS_PublisherQos_cleanup_presentation_qosI(PRESPsWriterGroupProperty *core)
{
    return DDS_EntityNameQosPolicy_cleanup_presentation_policyI(&core->publisherName);
}
