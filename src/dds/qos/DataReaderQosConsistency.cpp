#include <stdint.h>

#include "dds/qos/DataReaderQos.h"

#include "dds/qos/EntityQosCommon.h"
#include "dds/qos/EntityQosEndpointSteps.h"
#include "dds/qos/PolicyHelpers.h"

/* The rules a reader's QoS must satisfy, in their fixed order; the first violation is reported. */

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SUBSCRIPTION);

/*
 * Compared as the core takes durations: infinite when either field says so, and the whole seconds among the
 * nanoseconds counted as seconds (a filter of {0 s, 1.5e9 ns} is longer than a deadline of 1 s).
 */
static DDS_Boolean DDS_DataReaderQos_isShorter(const DDS_Duration_t *left, const DDS_Duration_t *right)
{
    if (DDS_Duration_is_infiniteI(left)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_Duration_is_infiniteI(right)) {
        return DDS_BOOLEAN_TRUE;
    }
    const int64_t leftNanoseconds = (int64_t)left->sec * 1000000000 + left->nanosec;
    const int64_t rightNanoseconds = (int64_t)right->sec * 1000000000 + right->nanosec;
    return leftNanoseconds < rightNanoseconds ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

static const DDS_EntityQosListLimits DDS_DataReaderQos_g_listLimits = {
    DDS_PROPERTY_ENTITY_KIND_READER,
    DDS_DATA_TAGS_ENTITY_KIND_READER,
    &DDS_ParticipantServices::DDS_DomainParticipant_get_reader_property_list_max_lengthI,
    &DDS_ParticipantServices::DDS_DomainParticipant_get_reader_property_string_max_lengthI,
    &DDS_ParticipantServices::DDS_DomainParticipant_get_reader_data_tag_list_max_lengthI,
    &DDS_ParticipantServices::DDS_DomainParticipant_get_reader_data_tag_string_max_lengthI,
};

QELBool DDS_DataReaderQos_is_consistentI(const DDS_DataReaderQos *self, DDS_DomainParticipant *participant,
                                         const DDS_TopicDescription *topic)
{
    const DDS_DataReaderResourceLimitsQosPolicy *readerLimits = &self->reader_resource_limits;

    if (!DDS_DeadlineQosPolicy_is_consistentI(&self->deadline)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "deadline");
        return QEL_FALSE;
    }
    if (DDS_DataReaderQos_isShorter(&self->deadline.period, &self->time_based_filter.minimum_separation)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss, "deadline.period",
                "time_based_filter.minimum_separation");
        return QEL_FALSE;
    }
    if (!DDS_LivelinessQosPolicy_is_consistentI(&self->liveliness, DDS_BOOLEAN_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "liveliness");
        return QEL_FALSE;
    }
    if (!DDS_ReliabilityQosPolicy_is_consistentI(&self->reliability)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "reliability");
        return QEL_FALSE;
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
    if (!DDS_EntityQos_octets_within_limitI(
            __func__, DDS_SUBMODULE_MASK_SUBSCRIPTION, &self->user_data.value, participant,
            &DDS_ParticipantServices::DDS_DomainParticipant_get_reader_user_data_max_lengthI, "user_data.value.length",
            "DDS_DomainParticipantQos.resource_limits.reader_user_data_max_length")) {
        return QEL_FALSE;
    }
    if (!DDS_TimeBasedFilterQosPolicy_is_consistentI(&self->time_based_filter)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "time_based_filter");
        return QEL_FALSE;
    }
    if (!DDS_ReaderDataLifecycleQosPolicy_is_consistentI(&self->reader_data_lifecycle)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "reader_data_lifecycle");
        return QEL_FALSE;
    }
    if (!DDS_DataReaderResourceLimitsQosPolicy_is_consistentI(readerLimits)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "reader_resource_limits");
        return QEL_FALSE;
    }
    if (self->resource_limits.max_samples >= 0 && readerLimits->max_samples_per_remote_writer != DDS_LENGTH_UNLIMITED &&
        (readerLimits->max_samples_per_remote_writer < 0 ||
         readerLimits->max_samples_per_remote_writer > self->resource_limits.max_samples)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss,
                "reader_resource_limits.max_samples_per_remote_writer", "resource_limits.max_samples");
        return QEL_FALSE;
    }
    if (readerLimits->max_total_instances > 0 &&
        (self->resource_limits.max_instances < 0 ||
         self->resource_limits.max_instances > readerLimits->max_total_instances)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss, "reader_resource_limits.max_total_instances",
                "resource_limits.max_instances");
        return QEL_FALSE;
    }
    if (!DDS_DataReaderProtocolQosPolicy_is_consistentI(&self->protocol)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "protocol");
        return QEL_FALSE;
    }
    /* The multicast check only fills a missing receive address with the empty text. */
    if (!DDS_EntityQos_transports_are_consistentI(
            __func__, DDS_SUBMODULE_MASK_SUBSCRIPTION, &self->transport_selection, &self->unicast,
            const_cast<DDS_TransportMulticastQosPolicy *>(&self->multicast), &self->encapsulation) ||
        !DDS_EntityQos_lists_are_consistentI(__func__, DDS_SUBMODULE_MASK_SUBSCRIPTION, &self->property,
                                             &self->data_tags, self->protocol.builtin_channel_endpoint, participant,
                                             &DDS_DataReaderQos_g_listLimits)) {
        return QEL_FALSE;
    }
    if (!DDS_EntityQos_availability_is_consistentI(__func__, DDS_SUBMODULE_MASK_SUBSCRIPTION, &self->availability,
                                                   DDS_BOOLEAN_FALSE, participant)) {
        return QEL_FALSE;
    }
    if (!DDS_EntityNameQosPolicy_is_consistentI(&self->subscription_name)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "subscription_name");
        return QEL_FALSE;
    }
    if (self->durability.kind != DDS_VOLATILE_DURABILITY_QOS &&
        self->reliability.kind == DDS_BEST_EFFORT_RELIABILITY_QOS) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s,
                "DataReader with best effort reliablity and durability set to TRANSIENT_LOCAL or "
                "TRANSIENT or PERSISTENT will not receive historical data");
    }
    if (!DDS_TypeConsistencyEnforcementQosPolicy_is_consistentI(&self->type_consistency, topic)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "type_consistency");
        return QEL_FALSE;
    }
    if (!DDS_EntityQos_representation_is_consistentI(__func__, DDS_SUBMODULE_MASK_SUBSCRIPTION, &self->representation, participant,
                                                     topic)) {
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
