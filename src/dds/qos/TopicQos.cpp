#include "dds/qos/TopicQos.h"

#include "dds/qos/EntityQosCommon.h"
#include "dds/qos/EntityQosOwnedMembers.h"

/* A topic's QoS: lifecycle, copy, rules and XML form. */

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TOPIC);

static const DDS_TopicQos DDS_TopicQos_g_initializer = DDS_TopicQos_INITIALIZER;
const DDS_TopicQos DDS_TOPIC_QOS_DEFAULT = DDS_TopicQos_INITIALIZER;

/* The members that own memory, in the order they are prepared and released. */
static const DDS_EntityQosOwnedMember DDS_TopicQos_g_ownedMembers[] = {
    DDS_ENTITY_QOS_OWNED(DDS_TopicQos, topic_data, DDS_TopicDataQosPolicy_initialize, DDS_TopicDataQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_TopicQos, representation, DDS_DataRepresentationQosPolicy_initialize,
                         DDS_DataRepresentationQosPolicy_finalize),
};

DDS_ReturnCode_t DDS_TopicQos_initialize(DDS_TopicQos *self)
{
    return DDS_EntityQos_initialize_membersI(__func__, DDS_SUBMODULE_MASK_TOPIC, self, &DDS_TopicQos_g_initializer,
                                             sizeof(DDS_TopicQos), DDS_TopicQos_g_ownedMembers,
                                             DDS_QOS_COUNT_OF(DDS_TopicQos_g_ownedMembers));
}

DDS_ReturnCode_t DDS_TopicQos_finalize(DDS_TopicQos *self)
{
    return DDS_EntityQos_finalize_membersI(__func__, DDS_SUBMODULE_MASK_TOPIC, self, DDS_TopicQos_g_ownedMembers,
                                           DDS_QOS_COUNT_OF(DDS_TopicQos_g_ownedMembers));
}

const DDS_EntityQosOwnedMember *DDS_TopicQos_get_owned_membersI(size_t *count)
{
    *count = DDS_QOS_COUNT_OF(DDS_TopicQos_g_ownedMembers);
    return DDS_TopicQos_g_ownedMembers;
}

DDS_ReturnCode_t DDS_TopicQos_get_defaultI(DDS_TopicQos *self)
{
    const DDS_ReturnCode_t result = DDS_EntityQos_reset_membersI(
        __func__, DDS_SUBMODULE_MASK_TOPIC, self, &DDS_TopicQos_g_initializer, sizeof(DDS_TopicQos),
        DDS_TopicQos_g_ownedMembers, DDS_QOS_COUNT_OF(DDS_TopicQos_g_ownedMembers));
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    if (!DDS_DataRepresentationQosPolicy_set_auto_onlyI(&self->representation)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "topic default data representation");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

static const DDS_EntityQosCopyStep DDS_TopicQos_g_copySteps[] = {
    DDS_ENTITY_QOS_PLAIN(DDS_TopicQos, durability, ownership),
    DDS_ENTITY_QOS_PLAIN(DDS_TopicQos, builtin, builtin),
    DDS_ENTITY_QOS_DEEP(DDS_TopicQos, topic_data, DDS_TopicDataQosPolicy, DDS_TopicDataQosPolicy_copy, "topic_data"),
    DDS_ENTITY_QOS_DEEP(DDS_TopicQos, representation, DDS_DataRepresentationQosPolicy,
                        DDS_DataRepresentationQosPolicy_copy, "representation"),
};

DDS_ReturnCode_t DDS_TopicQos_copy(DDS_TopicQos *out, const DDS_TopicQos *in)
{
    return DDS_EntityQos_copy_stepsI(__func__, DDS_SUBMODULE_MASK_TOPIC, out, in, DDS_TopicQos_g_copySteps,
                                     DDS_QOS_COUNT_OF(DDS_TopicQos_g_copySteps));
}

DDS_ReturnCode_t DDS_TopicQos_copy_overI(DDS_TopicQos *out, const DDS_TopicQos *in, const DDS_TopicQos *unchanged)
{
    /* Logs as the whole copy does. */
    return DDS_EntityQos_copy_steps_overI("DDS_TopicQos_copy", DDS_SUBMODULE_MASK_TOPIC, out, in, unchanged,
                                          DDS_TopicQos_g_copySteps, DDS_QOS_COUNT_OF(DDS_TopicQos_g_copySteps));
}

QELBool DDS_TopicQos_is_consistentI(const DDS_TopicQos *self, DDS_DomainParticipant *participant)
{
    if (!DDS_EntityQos_octets_within_limitI(__func__, DDS_SUBMODULE_MASK_TOPIC, &self->topic_data.value, participant,
                                            &DDS_ParticipantServices::DDS_DomainParticipant_get_topic_data_max_lengthI,
                                            "topic_data.value.length",
                                            "DDS_DomainParticipantQos.resource_limits.topic_data_max_length")) {
        return QEL_FALSE;
    }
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
    if (!DDS_DataRepresentationQosPolicy_is_consistentI(&self->representation, nullptr,
                                                        DDS_DATA_REPRESENTATION_MASK_DEFAULT)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_INCONSISTENT_POLICY_s, "representation");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

#define DDS_TOPIC_SAVED(MEMBER, T, EQUALS, SAVE) DDS_ENTITY_QOS_SAVED(DDS_TopicQos, MEMBER, T, EQUALS, SAVE)
#define DDS_TOPIC_COMPARED(MEMBER, T, EQUALS) DDS_ENTITY_QOS_COMPARED(DDS_TopicQos, MEMBER, T, EQUALS)

/* The elements in order, then the members that are only compared. */
static const DDS_EntityQosSavedMember DDS_TopicQos_g_savedMembers[] = {
    DDS_TOPIC_SAVED(topic_data, DDS_TopicDataQosPolicy, DDS_TopicDataQosPolicy_equals, DDS_TopicDataQosPolicy_save),
    DDS_TOPIC_SAVED(durability, DDS_DurabilityQosPolicy, DDS_DurabilityQosPolicy_equals, DDS_DurabilityQosPolicy_save),
    DDS_TOPIC_SAVED(durability_service, DDS_DurabilityServiceQosPolicy, DDS_DurabilityServiceQosPolicy_equals,
                    DDS_DurabilityServiceQosPolicy_save),
    DDS_TOPIC_SAVED(deadline, DDS_DeadlineQosPolicy, DDS_DeadlineQosPolicy_equals, DDS_DeadlineQosPolicy_save),
    DDS_TOPIC_SAVED(latency_budget, DDS_LatencyBudgetQosPolicy, DDS_LatencyBudgetQosPolicy_equals,
                    DDS_LatencyBudgetQosPolicy_save),
    DDS_TOPIC_SAVED(liveliness, DDS_LivelinessQosPolicy, DDS_LivelinessQosPolicy_equals, DDS_LivelinessQosPolicy_save),
    DDS_TOPIC_SAVED(reliability, DDS_ReliabilityQosPolicy, DDS_ReliabilityQosPolicy_equals,
                    DDS_ReliabilityQosPolicy_save),
    DDS_TOPIC_SAVED(destination_order, DDS_DestinationOrderQosPolicy, DDS_DestinationOrderQosPolicy_equals,
                    DDS_DestinationOrderQosPolicy_save),
    DDS_TOPIC_SAVED(history, DDS_HistoryQosPolicy, DDS_HistoryQosPolicy_equals, DDS_HistoryQosPolicy_save),
    DDS_TOPIC_SAVED(resource_limits, DDS_ResourceLimitsQosPolicy, DDS_ResourceLimitsQosPolicy_equals,
                    DDS_ResourceLimitsQosPolicy_save),
    DDS_TOPIC_SAVED(transport_priority, DDS_TransportPriorityQosPolicy, DDS_TransportPriorityQosPolicy_equals,
                    DDS_TransportPriorityQosPolicy_save),
    DDS_TOPIC_SAVED(lifespan, DDS_LifespanQosPolicy, DDS_LifespanQosPolicy_equals, DDS_LifespanQosPolicy_save),
    DDS_TOPIC_SAVED(ownership, DDS_OwnershipQosPolicy, DDS_OwnershipQosPolicy_equals, DDS_OwnershipQosPolicy_save),
    DDS_TOPIC_SAVED(representation, DDS_DataRepresentationQosPolicy, DDS_DataRepresentationQosPolicy_equals,
                    DDS_DataRepresentationQosPolicy_save),
    DDS_TOPIC_COMPARED(builtin, DDS_Boolean, DDS_EntityQos_boolean_equalsI),
};

void DDS_TopicQos_save(const DDS_TopicQos *self, const DDS_TopicQos *base, QELXMLSaveContext *context)
{
    DDS_EntityQos_save_membersI(self, base, DDS_TopicQos_g_savedMembers, DDS_QOS_COUNT_OF(DDS_TopicQos_g_savedMembers),
                                context);
}

DDS_Boolean DDS_TopicQos_equals(const DDS_TopicQos *left, const DDS_TopicQos *right)
{
    return DDS_EntityQos_equals_membersI(left, right, DDS_TopicQos_g_savedMembers,
                                         DDS_QOS_COUNT_OF(DDS_TopicQos_g_savedMembers));
}
