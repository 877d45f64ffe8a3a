#include "dds/qos/DataWriterQos.h"

#include "dds/infrastructure/Duration.h"
#include "dds/qos/EntityQosCommon.h"
#include "dds/qos/EntityQosPresentationLog.h"
#include "dds/qos/EntityQosEndpointSteps.h"
#include "dds/qos/PresentationEndpointQos.h"

/* A writer's QoS into the presentation layer's writer QoS, and the storage the core form borrows. */

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_PUBLICATION);

/* A conversion step that can fail: its failure ends the conversion, logged with the step's label. */
#define DDS_DATA_WRITER_QOS_STEP(LABEL, CALL) \
    DDS_ENTITY_QOS_CONVERSION_STEP(__func__, DDS_SUBMODULE_MASK_PUBLICATION, LABEL, CALL)

DDS_ReturnCode_t DDS_DataWriterQos_to_presentation_qosI(const DDS_DataWriterQos *self, PRESPsWriterQos *core,
                                                        DDS_DomainParticipant *participant, DDS_UnsignedLong entityId,
                                                        const DDS_TopicDescription *topic)
{
    /* The policy conversions of the lists take their policy as writable; they do not change it. */
    DDS_DataWriterQos *qos = const_cast<DDS_DataWriterQos *>(self);
    core->serviceId = DDS_EntityQos_participant_service_idI(participant);

    DDS_UnsignedLong peerEntityId = 0;
    const DDS_EntityQosEndpointKind endpointKind = DDS_DataWriterQos_get_endpoint_kindI(self, entityId, &peerEntityId);
    const DDS_Boolean builtin = endpointKind == DDS_ENTITY_QOS_BUILTIN_ENDPOINT ||
                                endpointKind == DDS_ENTITY_QOS_STATELESS_MESSAGE_ENDPOINT;
    if (!DDS_EntityQos_mark_presentation_endpointI(core, endpointKind, peerEntityId,
                                                   PRES_ENDPOINT_KIND_FLAG_STATELESS)) {
        return DDS_RETCODE_ERROR;
    }

    DDS_DATA_WRITER_QOS_STEP("durability",
                             DDS_DurabilityQosPolicy_to_presentation_qos_policy(&self->durability, &core->durability));
    DDS_DATA_WRITER_QOS_STEP("durability_service", DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy(
                                                       &self->durability_service, &core->durability_service));
    DDS_Duration_to_ntp_time(&self->deadline.period, &core->deadline);
    DDS_Duration_to_ntp_time(&self->latency_budget.duration, &core->latency_budget);
    DDS_DATA_WRITER_QOS_STEP("liveliness",
                             LivelinessQosPolicy_to_presentation_qos_policy(&self->liveliness, &core->liveliness));
    DDS_DATA_WRITER_QOS_STEP("reliability", DDS_ReliabilityQosPolicy_to_presentation_qos_policy(&self->reliability,
                                                                                                &core->reliability));
    DDS_DATA_WRITER_QOS_STEP("destination_order", DDS_DestinationOrderQosPolicy_to_presentation_qos_policy(
                                                      &self->destination_order, &core->destination_order));
    DDS_DATA_WRITER_QOS_STEP("history", DDS_HistoryQosPolicy_to_presentation_qos_policy(&self->history, &core->history));

    core->maxSamples = self->resource_limits.max_samples;
    DDS_DATA_WRITER_QOS_STEP("resource_limits", DDS_ResourceLimitsQosPolicy_to_presentation_qos_policy(
                                                    &self->resource_limits, &core->resource_limits));
    DDS_Duration_to_ntp_time(&self->lifespan.duration, &core->lifespan);
    DDS_GroupDataQosPolicy_to_presentation_qos_policy(&self->user_data, &core->user_data);
    DDS_DATA_WRITER_QOS_STEP("ownership", OwnershipQosPolicy_to_presentation_qos_policy(&self->ownership, &core->ownership));
    core->ownership_strength = self->ownership_strength.value;
    DDS_DATA_WRITER_QOS_STEP("writer data lifecycle", DDS_WriterDataLifecycleQosPolicy_to_presentation_qos_policy(
                                                          &self->writer_data_lifecycle, &core->writer_data_lifecycle));

    DDS_DataWriterResourceLimitsQosPolicy_to_presentation_qos_policy(&self->writer_resource_limits,
                                                                     &core->writer_resource_limits,
                                                                     &self->resource_limits);
    if (builtin) {
        /* A builtin writer is only ever written from one thread at a time. */
        core->writer_resource_limits.initial_concurrent_blocking_threads = 1;
        core->writer_resource_limits.max_concurrent_blocking_threads = 1;
    }
    DDS_DataWriterProtocolQosPolicy_to_presentation_qos_policy(&self->protocol, core);
    core->transport_priority = self->transport_priority.value;

    DDS_EntityQosLocatorInputs inputs;
    DDS_ReturnCode_t result = DDS_EntityQos_to_presentation_unicastI(
        __func__, DDS_SUBMODULE_MASK_PUBLICATION, self, core, participant, builtin, DDS_BOOLEAN_TRUE, &inputs);
    if (result != DDS_RETCODE_OK) {
        return result;
    }

    if (DDS_TransportEncapsulationSettingsSeq_get_length(&qos->encapsulation.value) > 0) {
        result = DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
            &self->encapsulation, &core->encapsulation, DDS_BOOLEAN_TRUE, inputs.configurator, inputs.worker);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_ENABLED_TRANSPORTS_FAILURE);
            return result;
        }
    }

    DDS_DATA_WRITER_QOS_STEP("type_support", DDS_TypeSupportQosPolicy_to_presentation_qos_policy(&self->type_support,
                                                                                                 &core->type_support));
    DDS_PublishModeQosPolicy_to_presentation_qos_policy(&self->publish_mode, &core->publish_mode, participant);
    DDS_DATA_WRITER_QOS_STEP("property", DDS_PropertyQosPolicy_to_presentation_qos_policy(&qos->property, &core->property));
    DDS_DATA_WRITER_QOS_STEP("data_tags", DDS_DataTags_to_presentation_qos_policy(&qos->data_tags, &core->data_tags));
    DDS_DATA_WRITER_QOS_STEP("service", DDS_ServiceQosPolicy_to_presentation_qos_policy(&self->service, &core->service));
    DDS_BatchQosPolicy_to_presentation_qos_policy(&self->batch, &core->batch);
    const DDS_ChannelLocatorArguments channelArguments = {inputs.maxLocators, inputs.domainId,   inputs.ports,
                                                          core->enabledTransports, inputs.configurator,
                                                          DDS_BOOLEAN_TRUE,  inputs.worker};
    DDS_DATA_WRITER_QOS_STEP("multi_channel", DDS_MultiChannelQosPolicy_to_presentation_qos_property(
                                                  &self->multi_channel, &core->channels, &channelArguments));
    DDS_DATA_WRITER_QOS_STEP("availability", DDS_AvailabilityQosPolicy_to_presentation_qos_policy(&self->availability,
                                                                                                  &core->availability));
    DDS_DATA_WRITER_QOS_STEP("publication_name", DDS_EntityNameQosPolicy_to_presentation_qos_policy(
                                                     &self->publication_name, &core->publication_name));
    DDS_DATA_WRITER_QOS_STEP("topic_query_dispatch", DDS_TopicQueryDispatchQosPolicy_to_presentation_qos_policy(
                                                         &self->topic_query_dispatch, &core->topic_query_dispatch));

    return DDS_EntityQos_to_presentation_representationI(__func__, DDS_SUBMODULE_MASK_PUBLICATION,
                                                         &self->representation, &core->representation, participant,
                                                         topic);
}

DDS_ReturnCode_t DDS_DataWriterQos_setup_presentation_qosI(DDS_DataWriterQos *self, PRESPsWriterQos *core,
                                                           const DDS_EntityQosPresentationCapacity *capacity)
{
    DDS_ReturnCode_t result = (DDS_ReturnCode_t)DDS_UserDataQosPolicy_setup_presentation_policyI(
        &self->user_data, &core->user_data, capacity->userDataMaxLength);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    result = (DDS_ReturnCode_t)DDS_EntityNameQosPolicy_setup_presentation_policyI(
        &self->publication_name, &core->publication_name, DDS_ENTITY_QOS_CORE_NAME_LENGTH);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    result = DDS_EntityQos_setup_presentation_listsI(&core->property, &core->data_tags, capacity);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    return (DDS_ReturnCode_t)DDS_AvailabilityQosPolicy_setup_presentation_policyI(
        &core->availability.required_matched_endpoint_groups, capacity->endpointGroupMaxCount,
        capacity->endpointGroupMaxCharacters);
}

void DDS_DataWriterQos_cleanup_presentation_qosI(PRESPsWriterQos *core)
{
    DDS_DataTags_finalize_presentation_qosI(&core->data_tags);
    if (DDS_PropertyQosPolicy_cleanup_presentation_policyI(&core->property) != DDS_RETCODE_OK) {
        return;
    }
    if (DDS_EntityNameQosPolicy_cleanup_presentation_policyI(&core->publication_name) != 0) {
        return;
    }
    DDS_AvailabilityQosPolicy_cleanup_presentation_policyI(&core->availability.required_matched_endpoint_groups);
}

void DDS_DataWriterQos_free_presentation_qos_arraysI(PRESPsWriterQos *core)
{
    DDS_ChannelSettingsSeq_finalize_presentation_sequenceI(&core->channels);
    DDS_PropertySeq_free_presentation_sequenceI(&core->property);
    DDS_PropertySeq_free_presentation_sequenceI(&core->data_tags);
    DDS_AvailabilityQosPolicy_free_presentation_groupsI(&core->availability);
    DDS_TransportEncapsulationQosPolicy_finalize_presentation_qosI(&core->encapsulation);
}
