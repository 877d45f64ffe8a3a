#include "dds/qos/DataReaderQos.h"

#include "dds/infrastructure/Duration.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/EntityQosCommon.h"
#include "dds/qos/EntityQosPresentationLog.h"
#include "dds/qos/EntityQosEndpointSteps.h"
#include "dds/qos/PresentationEndpointQos.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SUBSCRIPTION);

/* A reader's QoS into the presentation layer's reader QoS, and the storage the core form borrows. */

static const char DDS_DATA_READER_QOS_CONVERSION_METHOD[] = "DDS_DataReaderQos_to_presentation_qos";

#define DDS_DATA_READER_QOS_STEP(LABEL, CALL)                                                                    \
    DDS_ENTITY_QOS_CONVERSION_STEP(DDS_DATA_READER_QOS_CONVERSION_METHOD, DDS_SUBMODULE_MASK_SUBSCRIPTION, LABEL, \
                                   CALL)

/*
 * The multicast locators of the reader, through scratch: the reader's own
 * settings, or one setting whose address the participant's multicast
 * mapping picks for the topic, read into participantQos.
 */
static DDS_ReturnCode_t DDS_DataReaderQos_toMulticastLocators(const DDS_DataReaderQos *self,
                                                              DDS_TransportMulticastQosPolicy *scratch,
                                                              PRESPsReaderQos *core, const char *topicName,
                                                              DDS_DomainParticipant *participant,
                                                              DDS_DomainParticipantQos *participantQos,
                                                              const DDS_EntityQosLocatorInputs *inputs)
{
    if (DDS_DataReaderQos_asks_for_mapped_multicastI(&self->multicast) &&
        (participant == nullptr || DDS_ParticipantServices_get()->DDS_DomainParticipant_get_qos == nullptr ||
         DDS_ParticipantServices_get()->DDS_DomainParticipant_get_qos(participant, participantQos) != DDS_RETCODE_OK)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, DDS_DATA_READER_QOS_CONVERSION_METHOD, DDS_LOG_MULTICAST_LOCATORS_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result =
        DDS_DataReaderQos_get_presentation_multicastI(self, scratch, &participantQos->multicast_mapping, topicName);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    result = DDS_TransportMulticastQosPolicy_to_locators(scratch, &core->multicastLocators, inputs->maxLocators,
                                                         inputs->domainId, inputs->ports, core->enabledTransports,
                                                         inputs->configurator, inputs->worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, DDS_DATA_READER_QOS_CONVERSION_METHOD, DDS_LOG_MULTICAST_LOCATORS_FAILURE);
    }
    return result;
}

static DDS_ReturnCode_t DDS_DataReaderQos_toPresentation(const DDS_DataReaderQos *self,
                                                         DDS_TransportMulticastQosPolicy *scratch, PRESPsReaderQos *core,
                                                         const char *topicName, DDS_DomainParticipant *participant,
                                                         DDS_UnsignedLong entityId, const DDS_TopicDescription *topic,
                                                         DDS_DomainParticipantQos *participantQos)
{
    /* The policy conversions of the lists take their policy as writable; they do not change it. */
    DDS_DataReaderQos *qos = const_cast<DDS_DataReaderQos *>(self);
    core->serviceId = DDS_EntityQos_participant_service_idI(participant);

    DDS_UnsignedLong peerEntityId = 0;
    const DDS_EntityQosEndpointKind endpointKind = DDS_DataReaderQos_get_endpoint_kindI(self, entityId, &peerEntityId);
    const DDS_Boolean builtin = endpointKind == DDS_ENTITY_QOS_BUILTIN_ENDPOINT ||
                                endpointKind == DDS_ENTITY_QOS_STATELESS_MESSAGE_ENDPOINT;
    /* Only the writer's core flags a stateless endpoint. */
    if (!DDS_EntityQos_mark_presentation_endpointI(core, endpointKind, peerEntityId, 0u)) {
        return DDS_RETCODE_ERROR;
    }

    DDS_DATA_READER_QOS_STEP("durability",
                             DDS_DurabilityQosPolicy_to_presentation_qos_policy(&self->durability, &core->durability));
    DDS_Duration_to_ntp_time(&self->deadline.period, &core->deadline);
    DDS_Duration_to_ntp_time(&self->latency_budget.duration, &core->latency_budget);
    DDS_DATA_READER_QOS_STEP("liveliness",
                             LivelinessQosPolicy_to_presentation_qos_policy(&self->liveliness, &core->liveliness));
    DDS_DATA_READER_QOS_STEP("reliability", DDS_ReliabilityQosPolicy_to_presentation_qos_policy(&self->reliability,
                                                                                                &core->reliability));
    if (DDS_DataReaderQos_is_isolatedI(self)) {
        /* An isolated reader takes no part in the reliable protocol, so it acknowledges nothing either. */
        core->reliability.kind = PRES_RELIABILITY_BEST_EFFORT;
        core->reliability.acknowledgment_mode = 0;
    }
    DDS_DATA_READER_QOS_STEP("destination_order", DDS_DestinationOrderQosPolicy_to_presentation_qos_policy(
                                                      &self->destination_order, &core->destination_order));
    DDS_DATA_READER_QOS_STEP("history", DDS_HistoryQosPolicy_to_presentation_qos_policy(&self->history, &core->history));
    DDS_DATA_READER_QOS_STEP("resource_limits", DDS_ResourceLimitsQosPolicy_to_presentation_qos_policy(
                                                    &self->resource_limits, &core->resource_limits));
    DDS_GroupDataQosPolicy_to_presentation_qos_policy(&self->user_data, &core->user_data);
    DDS_DATA_READER_QOS_STEP("ownership", OwnershipQosPolicy_to_presentation_qos_policy(&self->ownership, &core->ownership));
    DDS_DATA_READER_QOS_STEP("time_based_filter", DDS_TimeBasedFilterQosPolicy_to_presentation_qos_policy(
                                                      &self->time_based_filter, &core->time_based_filter));
    DDS_DATA_READER_QOS_STEP("reader_data_lifecycle", DDS_ReaderDataLifecycleQosPolicy_to_presentation_qos_policy(
                                                          &self->reader_data_lifecycle, &core->reader_data_lifecycle));
    DDS_DataReaderResourceLimitsQosPolicy_to_presentation_qos_policy(&self->reader_resource_limits,
                                                                     &core->reader_resource_limits);
    core->maxSamplesPerRemoteWriter = self->reader_resource_limits.max_samples_per_remote_writer;
    DDS_DataReaderProtocolQosPolicy_to_presentation_qos_policy(&self->protocol, core);

    DDS_EntityQosLocatorInputs inputs;
    DDS_ReturnCode_t result =
        DDS_EntityQos_to_presentation_unicastI(DDS_DATA_READER_QOS_CONVERSION_METHOD, DDS_SUBMODULE_MASK_SUBSCRIPTION,
                                               self, core, participant, builtin, DDS_BOOLEAN_FALSE, &inputs);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    result = DDS_DataReaderQos_toMulticastLocators(self, scratch, core, topicName, participant,
                                                                    participantQos, &inputs);
    if (result != DDS_RETCODE_OK) {
        return result;
    }

    const DDS_Boolean hasEncapsulations =
        DDS_TransportEncapsulationSettingsSeq_get_length(&qos->encapsulation.value) > 0 ? DDS_BOOLEAN_TRUE
                                                                                        : DDS_BOOLEAN_FALSE;
    if (hasEncapsulations) {
        result = DDS_TransportEncapsulationQosPolicy_to_presentation_locators(
            &self->encapsulation, &core->unicastLocators, inputs.maxLocators, &core->multicastLocators, 0,
            inputs.domainId, inputs.participantIndex, inputs.ports, core->enabledTransports, inputs.configurator,
            inputs.worker);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, DDS_DATA_READER_QOS_CONVERSION_METHOD,
                          DDS_LOG_ENABLED_TRANSPORTS_FAILURE);
            return result;
        }
    }

    DDS_DATA_READER_QOS_STEP("type_support", DDS_TypeSupportQosPolicy_to_presentation_qos_policy(&self->type_support,
                                                                                                 &core->type_support));
    DDS_DATA_READER_QOS_STEP("property", DDS_PropertyQosPolicy_to_presentation_qos_policy(&qos->property, &core->property));
    DDS_DATA_READER_QOS_STEP("data_tags", DDS_DataTags_to_presentation_qos_policy(&qos->data_tags, &core->data_tags));
    DDS_DATA_READER_QOS_STEP("service", DDS_ServiceQosPolicy_to_presentation_qos_policy(&self->service, &core->service));
    DDS_DATA_READER_QOS_STEP("availability", DDS_AvailabilityQosPolicy_to_presentation_qos_policy(&self->availability,
                                                                                                  &core->availability));
    DDS_DATA_READER_QOS_STEP("subscription_name", DDS_EntityNameQosPolicy_to_presentation_qos_policy(
                                                      &self->subscription_name, &core->subscription_name));
    DDS_DATA_READER_QOS_STEP("type_consistency", DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(
                                                     &self->type_consistency, &core->type_consistency,
                                                     hasEncapsulations));

    return DDS_EntityQos_to_presentation_representationI(DDS_DATA_READER_QOS_CONVERSION_METHOD,
                                                         DDS_SUBMODULE_MASK_SUBSCRIPTION, &self->representation,
                                                         &core->representation, participant, topic);
}

DDS_ReturnCode_t DDS_DataReaderQos_to_presentation_qos(const DDS_DataReaderQos *self,
                                                       DDS_TransportMulticastQosPolicy *scratch, PRESPsReaderQos *core,
                                                       const char *topicName, DDS_DomainParticipant *participant,
                                                       DDS_UnsignedLong entityId, const DDS_TopicDescription *topic)
{
    DDS_DomainParticipantQos participantQos = DDS_DomainParticipantQos_INITIALIZER;
    const DDS_ReturnCode_t result =
        DDS_DataReaderQos_toPresentation(self, scratch, core, topicName, participant, entityId, topic, &participantQos);
    DDS_DomainParticipantQos_finalize(&participantQos);
    return result;
}

DDS_ReturnCode_t DDS_DataReaderQos_setup_presentation_qosI(DDS_DataReaderQos *self, PRESPsReaderQos *core,
                                                           const DDS_EntityQosPresentationCapacity *capacity)
{
    DDS_ReturnCode_t result = (DDS_ReturnCode_t)DDS_UserDataQosPolicy_setup_presentation_policyI(
        &self->user_data, &core->user_data, capacity->userDataMaxLength);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    result = (DDS_ReturnCode_t)DDS_AvailabilityQosPolicy_setup_presentation_policyI(
        &core->availability.required_matched_endpoint_groups, capacity->endpointGroupMaxCount,
        capacity->endpointGroupMaxCharacters);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    result = (DDS_ReturnCode_t)DDS_EntityNameQosPolicy_setup_presentation_policyI(
        &self->subscription_name, &core->subscription_name, DDS_ENTITY_QOS_CORE_NAME_LENGTH);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    return DDS_EntityQos_setup_presentation_listsI(&core->property, &core->data_tags, capacity);
}

DDS_ReturnCode_t DDS_DataReaderQos_cleanup_presentation_qosI(PRESPsReaderQos *core)
{
    if (DDS_AvailabilityQosPolicy_cleanup_presentation_policyI(&core->availability.required_matched_endpoint_groups) !=
            0 ||
        DDS_EntityNameQosPolicy_cleanup_presentation_policyI(&core->subscription_name) != 0 ||
        DDS_PropertyQosPolicy_cleanup_presentation_policyI(&core->property) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    DDS_DataTags_finalize_presentation_qosI(&core->data_tags);
    return DDS_RETCODE_OK;
}

void DDS_DataReaderQos_free_presentation_qos_arraysI(PRESPsReaderQos *core)
{
    DDS_PropertySeq_free_presentation_sequenceI(&core->data_tags);
    DDS_PropertySeq_free_presentation_sequenceI(&core->property);
    DDS_AvailabilityQosPolicy_free_presentation_groupsI(&core->availability);
}
