#include "dds/qos/DataWriterQos.h"

#include <string.h>

#include "dds/qos/EntityQosCommon.h"
#include "dds/qos/EntityQosEndpointSteps.h"

/*
 * The rules a writer's QoS must satisfy, in their fixed order: the first
 * violation is the one reported. Rules that need the participant use its
 * limits when it is known and pass otherwise.
 */

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_PUBLICATION);

/* Durable writer history kept in a database: the property and the plug-in name that select it. */
static const char DDS_DATA_WRITER_HISTORY_PLUGIN_PROPERTY[] = "dds.data_writer.history.plugin_name";
static const char DDS_DATA_WRITER_HISTORY_ODBC_PLUGIN[] = "dds.data_writer.history.odbc_plugin.builtin";
static const char DDS_DATA_WRITER_HISTORY_ODBC_DSN_PROPERTY[] = "dds.data_writer.history.odbc_plugin.builtin.dsn";

static DDS_Boolean DDS_DataWriterQos_isDurationZero(const DDS_Duration_t *duration)
{
    return duration->sec == 0 && duration->nanosec == 0u;
}

static DDS_Boolean DDS_DataWriterQos_inRange(DDS_Long value, DDS_Long maximum)
{
    return value >= 0 && value <= maximum;
}

static const DDS_Property_t *DDS_DataWriterQos_lookupProperty(const DDS_DataWriterQos *self, const char *name)
{
    return DDS_PropertyQosPolicyHelper_lookup_property(const_cast<DDS_PropertyQosPolicy *>(&self->property), name);
}

static DDS_Long DDS_DataWriterQos_channelCount(const DDS_DataWriterQos *self)
{
    return DDS_ChannelSettingsSeq_get_length(const_cast<DDS_ChannelSettingsSeq *>(&self->multi_channel.channels));
}

static const DDS_EntityQosListLimits DDS_DataWriterQos_g_listLimits = {
    DDS_PROPERTY_ENTITY_KIND_WRITER,
    DDS_DATA_TAGS_ENTITY_KIND_WRITER,
    &DDS_ParticipantServices::DDS_DomainParticipant_get_writer_property_list_max_lengthI,
    &DDS_ParticipantServices::DDS_DomainParticipant_get_writer_property_string_max_lengthI,
    &DDS_ParticipantServices::DDS_DomainParticipant_get_writer_data_tag_list_max_lengthI,
    &DDS_ParticipantServices::DDS_DomainParticipant_get_writer_data_tag_string_max_lengthI,
};

QELBool DDS_DataWriterQos_is_consistentI(const DDS_DataWriterQos *self, DDS_DomainParticipant *participant,
                                         const DDS_Boolean *applyObjectIdRule, const DDS_TopicDescription *topic)
{
    const DDS_RtpsReliableWriterProtocol_t *reliableWriter = &self->protocol.rtps_reliable_writer;

    if (!DDS_DeadlineQosPolicy_is_consistentI(&self->deadline)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "deadline");
        return QEL_FALSE;
    }
    if (!DDS_LivelinessQosPolicy_is_consistentI(&self->liveliness, DDS_BOOLEAN_TRUE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "liveliness");
        return QEL_FALSE;
    }
    if (!DDS_ReliabilityQosPolicy_is_consistentI(&self->reliability)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "reliability");
        return QEL_FALSE;
    }
    if (self->destination_order.kind == DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS &&
        self->destination_order.scope == DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS) {
        if (self->batch.enable && !DDS_DataWriterQos_isDurationZero(&self->batch.source_timestamp_resolution)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s,
                    "DataWriter with source timestamp destination order and instance scope can be "
                    "used only with DDS_DURATION_ZERO source timestamp resolution in Batch Qos Policy");
            return QEL_FALSE;
        }
        if (!self->batch.thread_safe_write) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s,
                    "DataWriter with source timestamp destination order and instance scope has to be "
                    "used with thread safe write set to true in Batch Qos Policy");
            return QEL_FALSE;
        }
    }
    if (!DDS_HistoryQosPolicy_is_consistentI(&self->history)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "history");
        return QEL_FALSE;
    }
    if (!DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI(&self->resource_limits, &self->history)) {
        return QEL_FALSE;
    }
    if (!DDS_ResourceLimitsQosPolicy_is_consistentI(&self->resource_limits)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "resource_limits");
        return QEL_FALSE;
    }
    if (!DDS_LifespanQosPolicy_is_consistentI(&self->lifespan)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "lifespan");
        return QEL_FALSE;
    }
    if (!DDS_EntityQos_octets_within_limitI(
            __func__, DDS_SUBMODULE_MASK_PUBLICATION, &self->user_data.value, participant,
            &DDS_ParticipantServices::DDS_DomainParticipant_get_writer_user_data_max_lengthI, "user_data.value.length",
            "DDS_DomainParticipantQos.resource_limits.writer_user_data_max_length")) {
        return QEL_FALSE;
    }
    if (!DDS_OwnershipStrengthQosPolicy_is_consistentI(&self->ownership_strength)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "ownership_strength");
        return QEL_FALSE;
    }
    if (!DDS_DataWriterResourceLimitsQosPolicy_is_consistentI(&self->writer_resource_limits)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "writer_resource_limits");
        return QEL_FALSE;
    }
    /*
     * The core takes only the kinds it knows and keeps its own for any other, so an unknown one would make a writer
     * that replaces instances otherwise than asked (and whose QoS cannot be written out again).
     */
    if (self->writer_resource_limits.instance_replacement < DDS_UNREGISTERED_INSTANCE_REPLACEMENT ||
        self->writer_resource_limits.instance_replacement > DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "writer_resource_limits.instance_replacement");
        return QEL_FALSE;
    }
    if (self->reliability.kind == DDS_RELIABLE_RELIABILITY_QOS &&
        !DDS_DataWriterProtocolQosPolicy_is_consistentI(&self->protocol)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "protocol");
        return QEL_FALSE;
    }
    if (self->resource_limits.max_samples >= 0) {
        const DDS_Long maxSamples = self->resource_limits.max_samples;
        if (!DDS_DataWriterQos_inRange(reliableWriter->high_watermark, maxSamples)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss,
                    "protocol.rtps_reliable_writer.high_watermark", "resource_limits.max_samples");
            return QEL_FALSE;
        }
        if (!self->batch.enable && !DDS_DataWriterQos_inRange(reliableWriter->heartbeats_per_max_samples, maxSamples)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss,
                    "protocol.rtps_reliable_writer.heartbeats_per_max_samples", "resource_limits.max_samples");
            return QEL_FALSE;
        }
    }
    if ((reliableWriter->min_send_window_size == DDS_LENGTH_UNLIMITED && reliableWriter->max_send_window_size > 0) ||
        (reliableWriter->min_send_window_size > 0 && reliableWriter->max_send_window_size == DDS_LENGTH_UNLIMITED)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss,
                "protocol.rtps_reliable_writer.min_send_window_size",
                "protocol.rtps_reliable_writer.max_send_window_size");
        return QEL_FALSE;
    }
    if (!DDS_EntityQos_transports_are_consistentI(__func__, DDS_SUBMODULE_MASK_PUBLICATION, &self->transport_selection,
                                                  &self->unicast, nullptr, &self->encapsulation)) {
        return QEL_FALSE;
    }
    if (!DDS_PublishModeQosPolicy_is_consistentI(&self->publish_mode, participant, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "publish_mode");
        return QEL_FALSE;
    }
    if (!DDS_EntityQos_lists_are_consistentI(__func__, DDS_SUBMODULE_MASK_PUBLICATION, &self->property,
                                             &self->data_tags, self->protocol.builtin_channel_endpoint, participant,
                                             &DDS_DataWriterQos_g_listLimits)) {
        return QEL_FALSE;
    }
    if (!DDS_BatchQosPolicy_is_consistentI(&self->batch)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "batch");
        return QEL_FALSE;
    }
    if (topic != nullptr && participant != nullptr &&
        DDS_ParticipantServices_get()->DDS_DomainParticipant_is_flat_data_topic != nullptr &&
        DDS_ParticipantServices_get()->DDS_DomainParticipant_is_flat_data_topic(participant, topic)) {
        if (self->batch.enable) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s,
                    "batching not supported with FlatData language binding");
            return QEL_FALSE;
        }
        if (DDS_DataWriterQos_lookupProperty(self, DDS_DATA_WRITER_HISTORY_ODBC_DSN_PROPERTY) != nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s,
                    "ODBC writer history not supported with FlatData language binding");
            return QEL_FALSE;
        }
    }
    /* The channel rules are all limits of the participant; without one there is nothing to compare with. */
    if (participant != nullptr && !DDS_MultiChannelQosPolicy_is_consistentI(&self->multi_channel, participant)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "multi_channel");
        return QEL_FALSE;
    }
    if (self->protocol.rtps_object_id != DDS_RTPS_AUTO_ID && applyObjectIdRule != nullptr && !*applyObjectIdRule &&
        DDS_DataWriterQos_channelCount(self) > 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss, "protocol.rtps_object_id", "multi_channel");
        return QEL_FALSE;
    }
    if (self->batch.enable && self->writer_resource_limits.max_batches != DDS_LENGTH_UNLIMITED &&
        !DDS_DataWriterQos_inRange(reliableWriter->heartbeats_per_max_samples,
                                   self->writer_resource_limits.max_batches)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss,
                "protocol.rtps_reliable_writer.heartbeats_per_max_samples", "writer_resource_limits.max_batches");
        return QEL_FALSE;
    }
    if (!DDS_EntityQos_availability_is_consistentI(__func__, DDS_SUBMODULE_MASK_PUBLICATION, &self->availability,
                                                   DDS_BOOLEAN_TRUE, participant)) {
        return QEL_FALSE;
    }
    if (DDS_EndpointGroupSeq_get_length(
            const_cast<DDS_EndpointGroupSeq *>(&self->availability.required_matched_endpoint_groups)) > 0) {
        const char *reason = nullptr;
        if (self->reliability.kind == DDS_BEST_EFFORT_RELIABILITY_QOS) {
            reason = "DataWriter with required_matched_endpoint_groups > 0 cannot be used with  best effort "
                     "reliability kind";
        } else if (self->durability.kind == DDS_VOLATILE_DURABILITY_QOS) {
            reason = "DataWriter with required_matched_endpoint_groups > 0 cannot be used with volatile durability "
                     "kind";
        }
        if (reason != nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "required_matched_endpoint_groups");
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, reason);
            return QEL_FALSE;
        }
    }
    if (!DDS_EntityNameQosPolicy_is_consistentI(&self->publication_name)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "publication_name");
        return QEL_FALSE;
    }
    if (self->durability.kind != DDS_VOLATILE_DURABILITY_QOS &&
        self->reliability.kind == DDS_BEST_EFFORT_RELIABILITY_QOS) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s,
                "DataWriter with best effort reliablity and durability set to TRANSIENT_LOCAL or "
                "TRANSIENT or PERSISTENT will not send historical data");
    }
    if (!DDS_TopicQueryDispatchQosPolicy_is_consistentI(&self->topic_query_dispatch, self->batch.enable)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "topic_query_dispatch");
        return QEL_FALSE;
    }
    if (!DDS_EntityQos_representation_is_consistentI(__func__, DDS_SUBMODULE_MASK_PUBLICATION, &self->representation, participant,
                                                     topic)) {
        return QEL_FALSE;
    }
    if (DDS_DataRepresentationIdSeq_get_length(
            const_cast<DDS_DataRepresentationIdSeq *>(&self->representation.value)) > 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "representation. Writer can't have more than one.");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool DDS_DataWriterQos_is_supportedI(const DDS_DataWriterQos *self)
{
    const DDS_Boolean hasChannels = DDS_DataWriterQos_channelCount(self) > 0;
    if (!self->batch.enable && !hasChannels) {
        return QEL_TRUE;
    }
    const DDS_Property_t *plugin = DDS_DataWriterQos_lookupProperty(self, DDS_DATA_WRITER_HISTORY_PLUGIN_PROPERTY);
    if (plugin == nullptr || plugin->value == nullptr || strcmp(plugin->value, DDS_DATA_WRITER_HISTORY_ODBC_PLUGIN) != 0) {
        return QEL_TRUE;
    }
    if (self->batch.enable) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_UNSUPPORTED_s, "durable writer history and batch");
    }
    if (hasChannels) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_UNSUPPORTED_s, "durable writer history and multi-channel");
    }
    return QEL_FALSE;
}
