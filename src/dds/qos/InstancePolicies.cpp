/* Liveliness, destination order, history, resource limits, ownership and transport priority. */
#include "dds/qos/PolicyEnumNames.h"
#include "dds/qos/PolicyRows.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/qos/StandardPoliciesI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

const DDS_QosEnumName LIVELINESS_KIND_NAMES[] = {
    {DDS_AUTOMATIC_LIVELINESS_QOS, "AUTOMATIC_LIVELINESS_QOS"},
    {DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS, "MANUAL_BY_PARTICIPANT_LIVELINESS_QOS"},
    {DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS, "MANUAL_BY_TOPIC_LIVELINESS_QOS"},
};
const DDS_QosEnumName DESTINATION_ORDER_KIND_NAMES[] = {
    {DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS, "BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS"},
    {DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS, "BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS"},
};
const DDS_QosEnumName DESTINATION_ORDER_SCOPE_NAMES[] = {
    {DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS, "INSTANCE_SCOPE_DESTINATIONORDER_QOS"},
    {DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS, "TOPIC_SCOPE_DESTINATIONORDER_QOS"},
};
const DDS_QosEnumName REFILTER_KIND_NAMES[] = {
    {DDS_NONE_REFILTER_QOS, "NONE_REFILTER_QOS"},
    {DDS_ALL_REFILTER_QOS, "ALL_REFILTER_QOS"},
    {DDS_ON_DEMAND_REFILTER_QOS, "ON_DEMAND_REFILTER_QOS"},
};
const DDS_QosEnumName OWNERSHIP_KIND_NAMES[] = {
    {DDS_SHARED_OWNERSHIP_QOS, "SHARED_OWNERSHIP_QOS"},
    {DDS_EXCLUSIVE_OWNERSHIP_QOS, "EXCLUSIVE_OWNERSHIP_QOS"},
};

const DDS_QosField LIVELINESS_FIELDS[] = {
    DDS_QOS_ENUM_FIELD(DDS_LivelinessQosPolicy, kind, LIVELINESS_KIND_NAMES, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_LivelinessQosPolicy, lease_duration, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_LivelinessQosPolicy, assertions_per_lease_duration, 0u),
};
const DDS_QosField DESTINATION_ORDER_FIELDS[] = {
    DDS_QOS_ENUM_FIELD(DDS_DestinationOrderQosPolicy, kind, DESTINATION_ORDER_KIND_NAMES, 0u),
    DDS_QOS_ENUM_FIELD(DDS_DestinationOrderQosPolicy, scope, DESTINATION_ORDER_SCOPE_NAMES, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_DestinationOrderQosPolicy, source_timestamp_tolerance,
                  DDS_QOS_FIELD_BY_PARENT),
};
const DDS_QosField HISTORY_FIELDS[] = {
    DDS_QOS_ENUM_FIELD(DDS_HistoryQosPolicy, kind, DDS_HISTORY_KIND_NAMES, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_HistoryQosPolicy, depth, 0u),
    DDS_QOS_ENUM_FIELD(DDS_HistoryQosPolicy, refilter, REFILTER_KIND_NAMES, 0u),
};
const DDS_QosField RESOURCE_LIMITS_FIELDS[] = {
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, DDS_ResourceLimitsQosPolicy, max_samples, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, DDS_ResourceLimitsQosPolicy, max_instances, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, DDS_ResourceLimitsQosPolicy, max_samples_per_instance, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_ResourceLimitsQosPolicy, initial_samples, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_ResourceLimitsQosPolicy, initial_instances, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_ResourceLimitsQosPolicy, instance_hash_buckets, 0u),
};
const DDS_QosField TRANSPORT_PRIORITY_FIELDS[] = {
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_TransportPriorityQosPolicy, value, 0u),
};
const DDS_QosField OWNERSHIP_FIELDS[] = {
    DDS_QOS_ENUM_FIELD(DDS_OwnershipQosPolicy, kind, OWNERSHIP_KIND_NAMES, 0u),
};
const DDS_QosField OWNERSHIP_STRENGTH_FIELDS[] = {
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_OwnershipStrengthQosPolicy, value, 0u),
};

const DDS_QosRule LIVELINESS_LEASE_RULES[] = {
    DDS_QOS_DURATION_RANGE(DDS_LivelinessQosPolicy, lease_duration, DDS_DURATION_ZERO, DDS_QOS_DURATION_ONE_YEAR,
                           DDS_QOS_RULE_ALLOW_INFINITE, "lease_duration"),
};
const DDS_QosRule LIVELINESS_ASSERTION_RULES[] = {
    DDS_QOS_RANGE(DDS_LivelinessQosPolicy, assertions_per_lease_duration, 2, 100000000, 0u,
                  "assertions_per_lease_duration is not in the range [2, 100000000]"),
};
const DDS_QosRule HISTORY_RULES[] = {
    DDS_QOS_RANGE(DDS_HistoryQosPolicy, depth, 1, 100000000, 0u, "depth"),
};
const DDS_QosRule OWNERSHIP_STRENGTH_RULES[] = {
    DDS_QOS_RANGE(DDS_OwnershipStrengthQosPolicy, value, 0, 1000000, 0u, "value"),
};
const DDS_QosRule RESOURCE_LIMITS_RULES[] = {
    DDS_QOS_RANGE(DDS_ResourceLimitsQosPolicy, max_samples, 1, 100000000, DDS_QOS_RULE_ALLOW_UNLIMITED, "max_samples"),
    DDS_QOS_RANGE(DDS_ResourceLimitsQosPolicy, max_instances, 1, 1000000, DDS_QOS_RULE_ALLOW_UNLIMITED,
                  "max_instances"),
    DDS_QOS_RANGE(DDS_ResourceLimitsQosPolicy, max_samples_per_instance, 1, 100000000, DDS_QOS_RULE_ALLOW_UNLIMITED,
                  "max_samples_per_instance"),
    DDS_QOS_ORDER(DDS_ResourceLimitsQosPolicy, max_samples_per_instance, max_samples,
                  DDS_QOS_RULE_WHEN_FIRST_LIMITED | DDS_QOS_RULE_WHEN_SECOND_LIMITED, "max_samples",
                  "max_samples_per_instance"),
    DDS_QOS_RANGE(DDS_ResourceLimitsQosPolicy, initial_samples, 1, 100000000, 0u, "initial_samples"),
    DDS_QOS_ORDER(DDS_ResourceLimitsQosPolicy, initial_samples, max_samples, DDS_QOS_RULE_WHEN_SECOND_LIMITED,
                  "max_samples", "initial_samples"),
    DDS_QOS_RANGE(DDS_ResourceLimitsQosPolicy, initial_instances, 1, 1000000, 0u, "initial_instances"),
    DDS_QOS_ORDER(DDS_ResourceLimitsQosPolicy, initial_instances, max_instances, DDS_QOS_RULE_WHEN_SECOND_LIMITED,
                  "max_instances", "initial_instances"),
    DDS_QOS_RANGE(DDS_ResourceLimitsQosPolicy, instance_hash_buckets, 1, 1000000, DDS_QOS_RULE_ALLOW_UNLIMITED,
                  "instance_hash_buckets"),
};

DDS_Boolean checked(QELBool result)
{
    return result ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

} // namespace

const DDS_QosPolicyRow DDS_LIVELINESS_QOS_POLICY_ROW =
    DDS_QOS_POLICY_ROW("liveliness", DDS_LIVELINESS_QOS_POLICY_ID, LIVELINESS_FIELDS);
const DDS_QosPolicyRow DDS_DESTINATIONORDER_QOS_POLICY_ROW =
    DDS_QOS_POLICY_ROW("destination_order", DDS_DESTINATIONORDER_QOS_POLICY_ID, DESTINATION_ORDER_FIELDS);
const DDS_QosPolicyRow DDS_HISTORY_QOS_POLICY_ROW =
    DDS_QOS_POLICY_ROW("history", DDS_HISTORY_QOS_POLICY_ID, HISTORY_FIELDS);
const DDS_QosPolicyRow DDS_RESOURCELIMITS_QOS_POLICY_ROW =
    DDS_QOS_POLICY_ROW("resource_limits", DDS_RESOURCELIMITS_QOS_POLICY_ID, RESOURCE_LIMITS_FIELDS);
const DDS_QosPolicyRow DDS_TRANSPORTPRIORITY_QOS_POLICY_ROW =
    DDS_QOS_POLICY_ROW("transport_priority", DDS_TRANSPORTPRIORITY_QOS_POLICY_ID, TRANSPORT_PRIORITY_FIELDS);
const DDS_QosPolicyRow DDS_OWNERSHIP_QOS_POLICY_ROW =
    DDS_QOS_POLICY_ROW("ownership", DDS_OWNERSHIP_QOS_POLICY_ID, OWNERSHIP_FIELDS);
const DDS_QosPolicyRow DDS_OWNERSHIPSTRENGTH_QOS_POLICY_ROW =
    DDS_QOS_POLICY_ROW("ownership_strength", DDS_OWNERSHIPSTRENGTH_QOS_POLICY_ID, OWNERSHIP_STRENGTH_FIELDS);

/* Liveliness */

void DDS_LivelinessQosPolicy_get_default(DDS_LivelinessQosPolicy *self)
{
    static const DDS_LivelinessQosPolicy DEFAULT = DDS_LIVELINESS_QOS_POLICY_DEFAULT;
    *self = DEFAULT;
}

DDS_ReturnCode_t LivelinessQosPolicy_to_presentation_qos_policy(const DDS_LivelinessQosPolicy *self,
                                                                PRESLivelinessQosPolicy *core)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (self->kind < DDS_AUTOMATIC_LIVELINESS_QOS || self->kind > DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "livliness (unknown kind)");
        result = DDS_RETCODE_BAD_PARAMETER;
    } else {
        core->kind = (int32_t)self->kind;
    }
    DDS_Duration_to_ntp_time(&self->lease_duration, &core->lease_duration);
    core->assertions_per_lease_duration = self->assertions_per_lease_duration;
    return result;
}

DDS_ReturnCode_t LivelinessQosPolicy_from_presentation_qos_policy(DDS_LivelinessQosPolicy *self,
                                                                  const PRESLivelinessQosPolicy *core)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (core->kind < 0 || core->kind > 2) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "livliness (unknown kind)");
        result = DDS_RETCODE_BAD_PARAMETER;
    } else {
        self->kind = (DDS_LivelinessQosPolicyKind)core->kind;
    }
    DDS_Duration_from_ntp_time(&self->lease_duration, &core->lease_duration);
    self->assertions_per_lease_duration = core->assertions_per_lease_duration;
    return result;
}

DDS_Boolean DDS_LivelinessQosPolicy_is_consistentI(const DDS_LivelinessQosPolicy *self, DDS_Boolean checkAssertions)
{
    static const char *const METHOD = "DDS_LivelinessQosPolicy_is_consistentI";
    if (!DDS_QosRules_checkI(METHOD, self, LIVELINESS_LEASE_RULES, DDS_QOS_COUNT_OF(LIVELINESS_LEASE_RULES))) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!checkAssertions) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!DDS_QosRules_checkI(METHOD, self, LIVELINESS_ASSERTION_RULES,
                             DDS_QOS_COUNT_OF(LIVELINESS_ASSERTION_RULES))) {
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_Duration_is_infiniteI(&self->lease_duration)) {
        return DDS_BOOLEAN_TRUE;
    }
    const int64_t leaseNanoseconds =
        (int64_t)self->lease_duration.sec * 1000000000ll + (int64_t)self->lease_duration.nanosec;
    if (leaseNanoseconds / self->assertions_per_lease_duration < 1000) {
        DDS_QosPolicy_logInconsistentI(METHOD,
                                       "assertions_per_lease_duration is set to more than 1000000 assertions per second");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_LivelinessQosPolicy_equals(const DDS_LivelinessQosPolicy *left, const DDS_LivelinessQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return left->kind == right->kind && DDS_Duration_compare(&left->lease_duration, &right->lease_duration) == 0 &&
           left->assertions_per_lease_duration == right->assertions_per_lease_duration;
}

void DDS_LivelinessQosPolicy_save(const DDS_LivelinessQosPolicy *self, const DDS_LivelinessQosPolicy *base,
                                  QELXMLSaveContext *context)
{
    DDS_QOS_SAVE_POLICY_ROW(DDS_LIVELINESS_QOS_POLICY_ROW, self, base, DDS_LivelinessQosPolicy_equals, context);
}

/* Destination order */

void DDS_DestinationOrderQosPolicy_get_default(DDS_DestinationOrderQosPolicy *self)
{
    static const DDS_DestinationOrderQosPolicy DEFAULT = DDS_DESTINATION_ORDER_QOS_POLICY_DEFAULT;
    *self = DEFAULT;
}

DDS_ReturnCode_t DDS_DestinationOrderQosPolicy_to_presentation_qos_policy(const DDS_DestinationOrderQosPolicy *self,
                                                                          PRESDestinationOrderQosPolicy *core)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (self->kind < 0 || self->kind > 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "destination order (unknown kind)");
        result = DDS_RETCODE_BAD_PARAMETER;
    } else {
        core->kind = (int32_t)self->kind;
    }
    if (self->scope < 0 || self->scope > 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "destination order (unknown accesScope)");
        result = DDS_RETCODE_BAD_PARAMETER;
    } else {
        core->scope = (int32_t)self->scope;
    }
    DDS_Duration_to_ntp_time(&self->source_timestamp_tolerance, &core->source_timestamp_tolerance);
    return result;
}

DDS_ReturnCode_t DDS_DestinationOrderQosPolicy_from_presentation_qos_policy(DDS_DestinationOrderQosPolicy *self,
                                                                            const PRESDestinationOrderQosPolicy *core)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (core->kind < 0 || core->kind > 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "destination order (unknown kind)");
        result = DDS_RETCODE_BAD_PARAMETER;
    } else {
        self->kind = (DDS_DestinationOrderQosPolicyKind)core->kind;
    }
    if (core->scope < 0 || core->scope > 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "destination order (unknown accesScope)");
        result = DDS_RETCODE_BAD_PARAMETER;
    } else {
        self->scope = (DDS_DestinationOrderQosPolicyScopeKind)core->scope;
    }
    DDS_Duration_from_ntp_time(&self->source_timestamp_tolerance, &core->source_timestamp_tolerance);
    return result;
}

DDS_Boolean DDS_DestinationOrderQosPolicy_equals(const DDS_DestinationOrderQosPolicy *left,
                                                 const DDS_DestinationOrderQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return left->kind == right->kind && left->scope == right->scope &&
           DDS_Duration_compare(&left->source_timestamp_tolerance, &right->source_timestamp_tolerance) == 0;
}

void DDS_DestinationOrderQosPolicy_save(const DDS_DestinationOrderQosPolicy *self,
                                        const DDS_DestinationOrderQosPolicy *base, QELXMLSaveContext *context)
{
    DDS_QOS_SAVE_POLICY_ROW(DDS_DESTINATIONORDER_QOS_POLICY_ROW, self, base, DDS_DestinationOrderQosPolicy_equals, context);
}

/* History */

void DDS_HistoryQosPolicy_get_default(DDS_HistoryQosPolicy *self)
{
    static const DDS_HistoryQosPolicy DEFAULT = DDS_HISTORY_QOS_POLICY_DEFAULT;
    *self = DEFAULT;
}

DDS_ReturnCode_t HistoryQosPolicyKind_to_presentation_qos_policy_kind(DDS_HistoryQosPolicyKind kind, int32_t *core)
{
    if (kind < DDS_KEEP_LAST_HISTORY_QOS || kind > DDS_KEEP_ALL_HISTORY_QOS) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "history (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *core = (int32_t)kind;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t HistoryQosPolicyKind_from_presentation_qos_policy_kind(DDS_HistoryQosPolicyKind *kind, int32_t core)
{
    if (core < 0 || core > 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "history (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *kind = (DDS_HistoryQosPolicyKind)core;
    return DDS_RETCODE_OK;
}

namespace {

/* Refilter kinds and their core numbers. */
const struct {
    DDS_RefilterQosPolicyKind kind;
    int32_t core;
} REFILTER_MAP[] = {
    {DDS_NONE_REFILTER_QOS, PRES_REFILTER_NONE},
    {DDS_ALL_REFILTER_QOS, PRES_REFILTER_ALL},
    {DDS_ON_DEMAND_REFILTER_QOS, PRES_REFILTER_ON_DEMAND},
};

} // namespace

DDS_ReturnCode_t DDS_HistoryQosPolicy_to_presentation_qos_policy(const DDS_HistoryQosPolicy *self,
                                                                 PRESHistoryQosPolicy *core)
{
    DDS_ReturnCode_t result = HistoryQosPolicyKind_to_presentation_qos_policy_kind(self->kind, &core->kind);
    core->depth = self->depth;
    for (const auto &row : REFILTER_MAP) {
        if (row.kind == self->refilter) {
            core->refilter = row.core;
            return result;
        }
    }
    return DDS_RETCODE_BAD_PARAMETER;
}

DDS_ReturnCode_t DDS_HistoryQosPolicy_from_presentation_qos_policy(DDS_HistoryQosPolicy *self,
                                                                   const PRESHistoryQosPolicy *core)
{
    DDS_ReturnCode_t result = HistoryQosPolicyKind_from_presentation_qos_policy_kind(&self->kind, core->kind);
    self->depth = core->depth;
    for (const auto &row : REFILTER_MAP) {
        if (row.core == core->refilter) {
            self->refilter = row.kind;
            return result;
        }
    }
    return DDS_RETCODE_BAD_PARAMETER;
}

DDS_Boolean DDS_HistoryQosPolicy_is_consistentI(const DDS_HistoryQosPolicy *self)
{
    return checked(DDS_QosRules_checkI("DDS_HistoryQosPolicy_is_consistentI", self, HISTORY_RULES,
                                       DDS_QOS_COUNT_OF(HISTORY_RULES)));
}

DDS_Boolean DDS_HistoryQosPolicy_equals(const DDS_HistoryQosPolicy *left, const DDS_HistoryQosPolicy *right)
{
    return DDS_QosFields_equalI(left, right, HISTORY_FIELDS, DDS_QOS_COUNT_OF(HISTORY_FIELDS));
}

void DDS_HistoryQosPolicy_save(const DDS_HistoryQosPolicy *self, const DDS_HistoryQosPolicy *base,
                               QELXMLSaveContext *context)
{
    DDS_QOS_SAVE_POLICY_ROW(DDS_HISTORY_QOS_POLICY_ROW, self, base, DDS_HistoryQosPolicy_equals, context);
}

/* Resource limits */

void DDS_ResourceLimitsQosPolicy_get_default(DDS_ResourceLimitsQosPolicy *self)
{
    static const DDS_ResourceLimitsQosPolicy DEFAULT = DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    *self = DEFAULT;
}

DDS_ReturnCode_t DDS_ResourceLimitsQosPolicy_to_presentation_qos_policy(const DDS_ResourceLimitsQosPolicy *self,
                                                                        PRESResourceLimitsQosPolicy *core)
{
    core->max_samples = self->max_samples;
    core->max_instances = self->max_instances;
    core->max_samples_per_instance = self->max_samples_per_instance;
    core->initial_samples = self->initial_samples;
    core->initial_instances = self->initial_instances;
    core->instance_hash_buckets = self->instance_hash_buckets;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_ResourceLimitsQosPolicy_from_presentation_qos_policy(DDS_ResourceLimitsQosPolicy *self,
                                                                          const PRESResourceLimitsQosPolicy *core)
{
    self->max_samples = core->max_samples;
    self->max_instances = core->max_instances;
    self->max_samples_per_instance = core->max_samples_per_instance;
    self->initial_samples = core->initial_samples;
    self->initial_instances = core->initial_instances;
    self->instance_hash_buckets = core->instance_hash_buckets;
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_ResourceLimitsQosPolicy_is_consistentI(const DDS_ResourceLimitsQosPolicy *self)
{
    return checked(DDS_QosRules_checkI("DDS_ResourceLimitsQosPolicy_is_consistentI", self, RESOURCE_LIMITS_RULES,
                                       DDS_QOS_COUNT_OF(RESOURCE_LIMITS_RULES)));
}

DDS_Boolean DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI(const DDS_ResourceLimitsQosPolicy *self,
                                                                 const DDS_HistoryQosPolicy *history)
{
    static const char *const METHOD = "DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI";
    const DDS_Long depth = history->depth;
    if (self->max_samples_per_instance == DDS_LENGTH_UNLIMITED) {
        if (self->max_samples < 0 || (depth >= 0 && depth <= self->max_samples)) {
            return DDS_BOOLEAN_TRUE;
        }
        DDS_QosPolicy_logInconsistentPairI(METHOD, "history.depth",
                                           "resource_limits.max_samples (max_samples_per_instance is unlimited)");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->max_samples_per_instance < 0 || (depth >= 0 && depth <= self->max_samples_per_instance)) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_QosPolicy_logInconsistentPairI(METHOD, "history.depth", "resource_limits.max_samples_per_instance");
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_ResourceLimitsQosPolicy_equals(const DDS_ResourceLimitsQosPolicy *left,
                                               const DDS_ResourceLimitsQosPolicy *right)
{
    return DDS_QosFields_equalI(left, right, RESOURCE_LIMITS_FIELDS, DDS_QOS_COUNT_OF(RESOURCE_LIMITS_FIELDS));
}

void DDS_ResourceLimitsQosPolicy_save(const DDS_ResourceLimitsQosPolicy *self,
                                      const DDS_ResourceLimitsQosPolicy *base, QELXMLSaveContext *context)
{
    DDS_QOS_SAVE_POLICY_ROW(DDS_RESOURCELIMITS_QOS_POLICY_ROW, self, base, DDS_ResourceLimitsQosPolicy_equals, context);
}

/* Transport priority */

DDS_Boolean DDS_TransportPriorityQosPolicy_equals(const DDS_TransportPriorityQosPolicy *left,
                                                  const DDS_TransportPriorityQosPolicy *right)
{
    return DDS_QosFields_equalI(left, right, TRANSPORT_PRIORITY_FIELDS, DDS_QOS_COUNT_OF(TRANSPORT_PRIORITY_FIELDS));
}

void DDS_TransportPriorityQosPolicy_save(const DDS_TransportPriorityQosPolicy *self,
                                         const DDS_TransportPriorityQosPolicy *base, QELXMLSaveContext *context)
{
    DDS_QOS_SAVE_POLICY_ROW(DDS_TRANSPORTPRIORITY_QOS_POLICY_ROW, self, base, DDS_TransportPriorityQosPolicy_equals, context);
}

/* Ownership and ownership strength */

void DDS_OwnershipQosPolicy_get_default(DDS_OwnershipQosPolicy *self)
{
    static const DDS_OwnershipQosPolicy DEFAULT = DDS_OWNERSHIP_QOS_POLICY_DEFAULT;
    *self = DEFAULT;
}

DDS_ReturnCode_t OwnershipQosPolicy_to_presentation_qos_policy(const DDS_OwnershipQosPolicy *self,
                                                               PRESOwnershipQosPolicy *core)
{
    if (self->kind < DDS_SHARED_OWNERSHIP_QOS || self->kind > DDS_EXCLUSIVE_OWNERSHIP_QOS) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "ownership (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    core->kind = (int32_t)self->kind;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t OwnershipQosPolicy_from_presentation_qos_policy(DDS_OwnershipQosPolicy *self,
                                                                 const PRESOwnershipQosPolicy *core)
{
    if (core->kind < 0 || core->kind > 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "ownership (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->kind = (DDS_OwnershipQosPolicyKind)core->kind;
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_OwnershipQosPolicy_equals(const DDS_OwnershipQosPolicy *left, const DDS_OwnershipQosPolicy *right)
{
    return DDS_QosFields_equalI(left, right, OWNERSHIP_FIELDS, DDS_QOS_COUNT_OF(OWNERSHIP_FIELDS));
}

void DDS_OwnershipQosPolicy_save(const DDS_OwnershipQosPolicy *self, const DDS_OwnershipQosPolicy *base,
                                 QELXMLSaveContext *context)
{
    DDS_QOS_SAVE_POLICY_ROW(DDS_OWNERSHIP_QOS_POLICY_ROW, self, base, DDS_OwnershipQosPolicy_equals, context);
}

void DDS_OwnershipStrengthQosPolicy_get_default(DDS_OwnershipStrengthQosPolicy *self)
{
    static const DDS_OwnershipStrengthQosPolicy DEFAULT = DDS_OWNERSHIP_STRENGTH_QOS_POLICY_DEFAULT;
    *self = DEFAULT;
}

DDS_Boolean DDS_OwnershipStrengthQosPolicy_is_consistentI(const DDS_OwnershipStrengthQosPolicy *self)
{
    return checked(DDS_QosRules_checkI("DDS_OwnershipStrengthQosPolicy_is_consistentI", self,
                                       OWNERSHIP_STRENGTH_RULES, DDS_QOS_COUNT_OF(OWNERSHIP_STRENGTH_RULES)));
}

DDS_Boolean DDS_OwnershipStrengthQosPolicy_equals(const DDS_OwnershipStrengthQosPolicy *left,
                                                  const DDS_OwnershipStrengthQosPolicy *right)
{
    return DDS_QosFields_equalI(left, right, OWNERSHIP_STRENGTH_FIELDS, DDS_QOS_COUNT_OF(OWNERSHIP_STRENGTH_FIELDS));
}

void DDS_OwnershipStrengthQosPolicy_save(const DDS_OwnershipStrengthQosPolicy *self,
                                         const DDS_OwnershipStrengthQosPolicy *base, QELXMLSaveContext *context)
{
    DDS_QOS_SAVE_POLICY_ROW(DDS_OWNERSHIPSTRENGTH_QOS_POLICY_ROW, self, base, DDS_OwnershipStrengthQosPolicy_equals, context);
}
