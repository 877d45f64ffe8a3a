#include "dds/qos/DomainParticipantQos.h"

#include <string.h>

#include "dds/qos/EntityQosCommon.h"

/* The rules of a participant's QoS, in their fixed order; the first violation is reported. */

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/* The domain tag a participant announces, and its longest value. */
static const char DDS_DOMAIN_PARTICIPANT_DOMAIN_TAG_PROPERTY[] = "dds.domain_participant.domain_tag";
#define DDS_DOMAIN_PARTICIPANT_DOMAIN_TAG_MAX_LENGTH 255

static DDS_Boolean DDS_DomainParticipantQos_inRange(DDS_Long value, DDS_Long maximum)
{
    return value >= 0 && value <= maximum;
}

/* A builtin writer's watermark and heartbeat rate must fit the writers the participant may have. */
struct DDS_DomainParticipantWriterRule {
    size_t allocation;     /* offset of the allocation setting in the resource limits */
    size_t writer;         /* offset of the writer's reliable settings in the discovery configuration */
    const char *highWatermarkName;
    const char *heartbeatsName;
    const char *allocationName; /* with the high watermark */
    const char *heartbeatsAllocationName;
};

static const DDS_DomainParticipantWriterRule DDS_DomainParticipantQos_g_writerRules[] = {
    {offsetof(DDS_DomainParticipantResourceLimitsQosPolicy, local_writer_allocation),
     offsetof(DDS_DiscoveryConfigQosPolicy, publication_writer), "discovery_config.publication_writer.high_watermark",
     "discovery_config.publication_writer.heartbeats_per_max_samples",
     "resource_limits.local_writer_allocation.max_count", "resource_limits.local_writer_allocation.max_count"},
    {offsetof(DDS_DomainParticipantResourceLimitsQosPolicy, local_reader_allocation),
     offsetof(DDS_DiscoveryConfigQosPolicy, subscription_writer), "discovery_config.subscription_writer.high_watermark",
     "discovery_config.subscription_writer.heartbeats_per_max_samples",
     "resorce_limits.local_reader_allocation.max_count", "resource_limits.local_reader_allocation.max_count"},
};

/* The policies checked by their own rules, in order, with the name a failure is reported under. */
struct DDS_DomainParticipantPolicyCheck {
    DDS_Boolean (*consistent)(const DDS_DomainParticipantQos *qos, DDS_DomainParticipant *owner);
    const char *name;
};

static const DDS_DomainParticipantPolicyCheck DDS_DomainParticipantQos_g_policyChecks[] = {
    {[](const DDS_DomainParticipantQos *q, DDS_DomainParticipant *) { return (DDS_Boolean)DDS_WireProtocolQosPolicy_is_consistentI(&q->wire_protocol); },
     "wire_protocol"},
    {[](const DDS_DomainParticipantQos *q, DDS_DomainParticipant *) { return (DDS_Boolean)DDS_DiscoveryQosPolicy_is_consistentI(&q->discovery); },
     "discovery"},
    {[](const DDS_DomainParticipantQos *q, DDS_DomainParticipant *) {
         return (DDS_Boolean)DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent(&q->resource_limits);
     },
     "resource_limits"},
    {[](const DDS_DomainParticipantQos *q, DDS_DomainParticipant *) { return (DDS_Boolean)DDS_EventQosPolicy_is_consistentI(&q->event); }, "event"},
    {[](const DDS_DomainParticipantQos *q, DDS_DomainParticipant *) { return (DDS_Boolean)DDS_ReceiverPoolQosPolicy_is_consistentI(&q->receiver_pool); },
     "receiver_pool"},
    {[](const DDS_DomainParticipantQos *q, DDS_DomainParticipant *) { return (DDS_Boolean)DDS_DatabaseQosPolicy_is_consistentI(&q->database); },
     "database"},
    {[](const DDS_DomainParticipantQos *q, DDS_DomainParticipant *owner) {
         return (DDS_Boolean)DDS_DiscoveryConfigQosPolicy_is_consistent(&q->discovery_config, owner, &q->property);
     },
     "discovery_config"},
    {[](const DDS_DomainParticipantQos *q, DDS_DomainParticipant *) { return (DDS_Boolean)DDS_UserObjectQosPolicy_is_consistentI(&q->user_object); },
     "user_object"},
};

QELBool DDS_DomainParticipantQos_is_consistentI(const DDS_DomainParticipantQos *self, DDS_DomainParticipant *owner)
{
    if (DDS_EntityQos_octet_lengthI(&self->user_data.value) > self->resource_limits.participant_user_data_max_length) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss, "user_data.value.length",
                "resource_limits.participant_user_data_max_length");
        return QEL_FALSE;
    }
    if (!DDS_TransportUnicastQosPolicy_is_consistentI(&self->default_unicast)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "default_unicast");
        return QEL_FALSE;
    }
    if (!DDS_TransportMulticastMappingQosPolicy_is_consistentI(&self->multicast_mapping)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_INCONSISTENT_POLICY_s, "multicast_mapping");
        return QEL_FALSE;
    }
    for (const DDS_DomainParticipantPolicyCheck &check : DDS_DomainParticipantQos_g_policyChecks) {
        if (!check.consistent(self, owner)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, check.name);
            return QEL_FALSE;
        }
    }
    /*
     * The participant's threads take a CPU rotation of the two kinds only; the conversions would run them with
     * none instead, and read back none.
     */
    const struct {
        const DDS_ThreadSettings_t *thread;
        const char *name;
    } threads[] = {
        {&self->event.thread, "event.thread.cpu_rotation"},
        {&self->receiver_pool.thread, "receiver_pool.thread.cpu_rotation"},
        {&self->database.thread, "database.thread.cpu_rotation"},
    };
    for (const auto &entry : threads) {
        if (!DDS_ThreadSettings_t_is_consistentI(entry.thread)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, entry.name);
            return QEL_FALSE;
        }
    }
    const DDS_PropertyQosPolicy *property = &self->property;
    if (!DDS_PropertyQosPolicy_is_consistentI(property, DDS_PROPERTY_ENTITY_KIND_PARTICIPANT,
                                              self->resource_limits.participant_property_list_max_length,
                                              self->resource_limits.participant_property_string_max_length)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "property");
        return QEL_FALSE;
    }
    const DDS_Property_t *domainTag = DDS_PropertyQosPolicyHelper_lookup_property(
        const_cast<DDS_PropertyQosPolicy *>(property), DDS_DOMAIN_PARTICIPANT_DOMAIN_TAG_PROPERTY);
    if (domainTag != nullptr && domainTag->value != nullptr &&
        strlen(domainTag->value) > DDS_DOMAIN_PARTICIPANT_DOMAIN_TAG_MAX_LENGTH) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, DDS_DOMAIN_PARTICIPANT_DOMAIN_TAG_PROPERTY);
        return QEL_FALSE;
    }
    if (!DDS_EntityNameQosPolicy_is_consistentI(&self->participant_name)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "participant_name");
        return QEL_FALSE;
    }
    for (const DDS_DomainParticipantWriterRule &rule : DDS_DomainParticipantQos_g_writerRules) {
        const DDS_AllocationSettings_t *allocation = reinterpret_cast<const DDS_AllocationSettings_t *>(
            reinterpret_cast<const char *>(&self->resource_limits) + rule.allocation);
        const DDS_RtpsReliableWriterProtocol_t *writer = reinterpret_cast<const DDS_RtpsReliableWriterProtocol_t *>(
            reinterpret_cast<const char *>(&self->discovery_config) + rule.writer);
        if (allocation->max_count < 0) {
            continue;
        }
        if (!DDS_DomainParticipantQos_inRange(writer->high_watermark, allocation->max_count)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss, rule.highWatermarkName, rule.allocationName);
            return QEL_FALSE;
        }
        if (!DDS_DomainParticipantQos_inRange(writer->heartbeats_per_max_samples, allocation->max_count)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss, rule.heartbeatsName,
                    rule.heartbeatsAllocationName);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}
