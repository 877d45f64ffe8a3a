/* Discovery configuration into the discovery plug-in, liveliness, service and core participant settings. */
#include <stdlib.h>

#include "dds/infrastructure/Duration.h"
#include "dds/qos/DiscoveryConfig.h"
#include "dds/qos/ParticipantPolicyLog.h"
#include "dds/qos/PolicyHelpers.h"
#include "osapi/Utility.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

const char ANNOUNCEMENTS_ON_ENABLE_PROPERTY[] =
    "dds.participant.discovery_config.initial_participant_announcements_on_enable";
const char SEND_ON_DISCOVERY_PROPERTY[] =
    "dds.participant.inter_participant_data_writer.protocol.send_participant_announcement_on_discovery";
const char BROADCAST_ON_DISCOVERY_PROPERTY[] =
    "dds.participant.inter_participant_data_writer.protocol.broadcast_participant_announcement_on_discovery";
const char ENABLE_FRAGMENTATION_PROPERTY[] = "dds.participant.discovery_config.enable_fragmentation";

/* The value of a participant property, or null when the list or the property is absent. */
const char *propertyValue(const DDS_PropertyQosPolicy *properties, const char *name)
{
    if (properties == nullptr) {
        return nullptr;
    }
    const DDS_Property_t *property =
        DDS_PropertyQosPolicyHelper_lookup_property(const_cast<DDS_PropertyQosPolicy *>(properties), name);
    if (property == nullptr || property->value == nullptr) {
        return nullptr;
    }
    return property->value;
}

/* A 0-or-1 property into its word; false for another value. */
bool readFlagProperty(const DDS_PropertyQosPolicy *properties, const char *name, int32_t *word)
{
    const char *value = propertyValue(properties, name);
    if (value == nullptr) {
        return true;
    }
    int32_t parsed = -1;
    if (!QELOsapiUtility_strtolDecimal(value, &parsed) || (parsed != 0 && parsed != 1)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INVALID_s, name);
        return false;
    }
    *word = parsed;
    return true;
}

int32_t toWord(DDS_Boolean value)
{
    return value ? 1 : 0;
}

} // namespace

DDS_ReturnCode_t DDS_DiscoveryConfigQosPolicy_to_spdp_property(const DDS_DiscoveryConfigQosPolicy *self,
                                                               DISCSimpleParticipantDiscoveryPluginProperty *property,
                                                               const DDS_PropertyQosPolicy *properties,
                                                               DDS_DomainParticipant *participant)
{
    property->initialParticipantAnnouncements = self->initial_participant_announcements;
    property->initialParticipantAnnouncementsOnEnable = self->initial_participant_announcements;
    const char *onEnable = propertyValue(properties, ANNOUNCEMENTS_ON_ENABLE_PROPERTY);
    if (onEnable != nullptr) {
        int32_t count = -1;
        if (!QELOsapiUtility_strtolDecimal(onEnable, &count) || count < 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INVALID_s, ANNOUNCEMENTS_ON_ENABLE_PROPERTY);
            return DDS_RETCODE_ERROR;
        }
        property->initialParticipantAnnouncementsOnEnable = count;
    }
    if (!readFlagProperty(properties, SEND_ON_DISCOVERY_PROPERTY, &property->sendParticipantAnnouncementOnDiscovery) ||
        !readFlagProperty(properties, BROADCAST_ON_DISCOVERY_PROPERTY,
                          &property->broadcastParticipantAnnouncementOnDiscovery)) {
        return DDS_RETCODE_ERROR;
    }
    DDS_Duration_to_ntp_time(&self->participant_liveliness_lease_duration,
                             &property->participantLivelinessLeaseDuration);
    DDS_Duration_to_ntp_time(&self->participant_liveliness_assert_period,
                             &property->participantLivelinessAssertPeriod);
    DDS_Duration_to_ntp_time(&self->min_initial_participant_announcement_period,
                             &property->minInitialParticipantAnnouncementPeriod);
    DDS_Duration_to_ntp_time(&self->max_initial_participant_announcement_period,
                             &property->maxInitialParticipantAnnouncementPeriod);

    const char *fragmentation = propertyValue(properties, ENABLE_FRAGMENTATION_PROPERTY);
    if (fragmentation != nullptr) {
        QELBool enabled = QEL_FALSE;
        if (!REDAString_parseBoolean(fragmentation, &enabled)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INVALID_s, ENABLE_FRAGMENTATION_PROPERTY);
            return DDS_RETCODE_ERROR;
        }
        if (enabled) {
            DDS_BuiltinTopicReaderResourceLimits_to_spdp_fragmentation_settings(
                &self->participant_reader_resource_limits, property);
        } else {
            property->participantReader.fragmentation.disableFragmentationSupport = 1;
        }
    }

    if (DDS_Duration_is_infiniteI(&self->default_domain_announcement_period)) {
        property->defaultDomainAnnouncementPeriod.sec = 0;
        property->defaultDomainAnnouncementPeriod.frac = 0u;
    } else {
        DDS_Duration_to_ntp_time(&self->default_domain_announcement_period,
                                 &property->defaultDomainAnnouncementPeriod);
    }

    DISCBuiltinWriterSettings *stateWriter = &property->participantStateWriter;
    DDS_Duration_to_ntp_time(&self->participant_state_writer_latency_budget, &stateWriter->latencyBudget);
    DDS_RtpsReliableWriterProtocol_to_presentation_settingsI(&self->participant_state_writer,
                                                             &stateWriter->reliableWriter);
    DDS_PublishModeQosPolicy_to_presentation_qos_policy(&self->participant_state_writer_publish_mode,
                                                        &stateWriter->publishMode, participant);

    DISCBuiltinReaderSettings *proxyReader = &property->participantProxyReader;
    DDS_RtpsReliableReaderProtocol_to_presentation_settingsI(&self->participant_proxy_reader,
                                                             &proxyReader->reliableReader);
    const DDS_BuiltinReaderFragmentationSettings_t *proxy = &self->participant_proxy_reader_fragmentation;
    proxyReader->fragmentation.disableFragmentationSupport = toWord(proxy->disable_fragmentation_support);
    proxyReader->fragmentation.initialFragmentedSamples = proxy->initial_fragmented_samples;
    proxyReader->fragmentation.maxFragmentedSamples = proxy->max_fragmented_samples;
    proxyReader->fragmentation.maxFragmentedSamplesPerRemoteWriter = proxy->max_fragmented_samples_per_remote_writer;
    proxyReader->fragmentation.maxFragmentsPerSample = proxy->max_fragments_per_sample;
    proxyReader->fragmentation.dynamicallyAllocateFragmentedSamples =
        toWord(proxy->dynamically_allocate_fragmented_samples);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DiscoveryConfigQosPolicy_to_sedp_property(const DDS_DiscoveryConfigQosPolicy *self,
                                                               DISCSimpleEndpointDiscoveryPluginProperty *property,
                                                               DDS_DomainParticipant *participant)
{
    property->endpointDiscoveryFlag = toWord(self->endpoint_discovery_flag);
    DDS_RtpsReliableReaderProtocol_to_presentation_settingsI(&self->publication_reader,
                                                             &property->publicationReader.reliableReader);
    DDS_RtpsReliableReaderProtocol_to_presentation_settingsI(&self->subscription_reader,
                                                             &property->subscriptionReader.reliableReader);
    DDS_BuiltinTopicReaderResourceLimits_to_sedp_fragmentation_settings(
        &self->publication_reader_resource_limits, &self->subscription_reader_resource_limits, property);
    DDS_Duration_to_ntp_time(&self->publication_writer_latency_budget, &property->publicationWriter.latencyBudget);
    DDS_Duration_to_ntp_time(&self->subscription_writer_latency_budget, &property->subscriptionWriter.latencyBudget);
    DDS_RtpsReliableWriterProtocol_to_presentation_settingsI(&self->publication_writer,
                                                             &property->publicationWriter.reliableWriter);
    DDS_WriterDataLifecycleQosPolicy_to_presentation_qos_policy(&self->publication_writer_data_lifecycle,
                                                                &property->publicationWriter.writerDataLifecycle);
    DDS_RtpsReliableWriterProtocol_to_presentation_settingsI(&self->subscription_writer,
                                                             &property->subscriptionWriter.reliableWriter);
    DDS_WriterDataLifecycleQosPolicy_to_presentation_qos_policy(&self->subscription_writer_data_lifecycle,
                                                                &property->subscriptionWriter.writerDataLifecycle);
    DDS_PublishModeQosPolicy_to_presentation_qos_policy(&self->publication_writer_publish_mode,
                                                        &property->publicationWriter.publishMode, participant);
    DDS_PublishModeQosPolicy_to_presentation_qos_policy(&self->subscription_writer_publish_mode,
                                                        &property->subscriptionWriter.publishMode, participant);
    AsynchronousPublisherQosPolicy_to_presentation_qos_policy(&self->asynchronous_publisher,
                                                              &property->asynchronousPublisher);
    property->typeObjectLbSerializationThreshold = self->endpoint_type_object_lb_serialization_threshold;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DiscoveryConfigQosPolicy_to_liveliness_property(const DDS_DiscoveryConfigQosPolicy *self,
                                                                     PRESInterParticipantProperty *property)
{
    DDS_RtpsReliableWriterProtocol_to_presentation_qos_policy(&self->participant_message_writer,
                                                              &property->writerQos);
    DDS_RtpsReliableReaderProtocol_to_presentation_qos_policy(&self->participant_message_reader,
                                                              &property->readerQos);
    property->reliableReader =
        self->participant_message_reader_reliability_kind == DDS_RELIABLE_RELIABILITY_QOS ? 1 : 0;
    return DDS_RETCODE_OK;
}

void DDS_DiscoveryConfigQosPolicy_to_service_property(const DDS_DiscoveryConfigQosPolicy *self,
                                                      PRESPsServiceProperty *property)
{
    DDS_Duration_to_ntp_time(&self->max_liveliness_loss_detection_period, &property->livelinessLossDetectionPeriod);
}

void DDS_DiscoveryConfigQosPolicy_from_service_property(DDS_DiscoveryConfigQosPolicy *self,
                                                        const PRESPsServiceProperty *property)
{
    DDS_Duration_from_ntp_time(&self->max_liveliness_loss_detection_period, &property->livelinessLossDetectionPeriod);
}

void DDS_DiscoveryConfigQosPolicy_to_presentation_qos_policy(const DDS_DiscoveryConfigQosPolicy *self,
                                                             PRESParticipantQos *core)
{
    DDS_Duration_to_ntp_time(&self->participant_liveliness_lease_duration, &core->participantLivelinessLeaseDuration);
    DDS_Duration_to_ntp_time(&self->max_liveliness_loss_detection_period, &core->livelinessLossDetectionPeriod);
    core->purgeByLiveliness =
        self->remote_participant_purge_kind == DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE ? 1 : 0;
    core->mode = self->core_participant_mode == DDS_DISCOVERYCONFIG_CORE_PARTICIPANT_MODE_SPECIAL
                     ? DDS_DISCOVERYCONFIG_CORE_PARTICIPANT_MODE_SPECIAL
                     : 1;
}

void DDS_DiscoveryConfigQosPolicy_from_presentation_qos_policy(DDS_DiscoveryConfigQosPolicy *self,
                                                               const PRESParticipantQos *core)
{
    DDS_Duration_from_ntp_time(&self->participant_liveliness_lease_duration, &core->participantLivelinessLeaseDuration);
    DDS_Duration_from_ntp_time(&self->max_liveliness_loss_detection_period, &core->livelinessLossDetectionPeriod);
    self->remote_participant_purge_kind =
        core->purgeByLiveliness != 0 ? DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE : DDS_NO_REMOTE_PARTICIPANT_PURGE;
    self->core_participant_mode =
        core->mode == DDS_DISCOVERYCONFIG_CORE_PARTICIPANT_MODE_SPECIAL ? DDS_DISCOVERYCONFIG_CORE_PARTICIPANT_MODE_SPECIAL
                                                                       : 1;
}
