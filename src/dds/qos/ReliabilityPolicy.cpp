/* Reliability: the telling member of the standard policy family. */
#include "dds/qos/PolicyEnumNames.h"
#include "dds/qos/PolicyRows.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/qos/StandardPoliciesI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

const DDS_QosEnumName DDS_RELIABILITY_KIND_NAMES[] = {
    {DDS_BEST_EFFORT_RELIABILITY_QOS, "BEST_EFFORT_RELIABILITY_QOS"},
    {DDS_RELIABLE_RELIABILITY_QOS, "RELIABLE_RELIABILITY_QOS"},
};

namespace {

const DDS_QosEnumName ACKNOWLEDGMENT_KIND_NAMES[] = {
    {DDS_PROTOCOL_ACKNOWLEDGMENT_MODE, "PROTOCOL_ACKNOWLEDGMENT_MODE"},
    {DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE, "APPLICATION_AUTO_ACKNOWLEDGMENT_MODE"},
    {DDS_APPLICATION_ORDERED_ACKNOWLEDGMENT_MODE, "APPLICATION_ORDERED_ACKNOWLEDGMENT_MODE"},
    {DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE, "APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE"},
};

const DDS_QosField RELIABILITY_FIELDS[] = {
    DDS_QOS_ENUM_FIELD(DDS_ReliabilityQosPolicy, kind, DDS_RELIABILITY_KIND_NAMES, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_ReliabilityQosPolicy, max_blocking_time, 0u),
    DDS_QOS_ENUM_FIELD(DDS_ReliabilityQosPolicy, acknowledgment_kind, ACKNOWLEDGMENT_KIND_NAMES, 0u),
};

const DDS_QosRule RELIABILITY_RULES[] = {
    DDS_QOS_DURATION_RANGE(DDS_ReliabilityQosPolicy, max_blocking_time, DDS_DURATION_ZERO,
                           DDS_QOS_DURATION_ONE_YEAR, DDS_QOS_RULE_ALLOW_INFINITE, "max_blocking_time"),
};

} // namespace

const DDS_QosPolicyRow DDS_RELIABILITY_QOS_POLICY_ROW =
    DDS_QOS_POLICY_ROW("reliability", DDS_RELIABILITY_QOS_POLICY_ID, RELIABILITY_FIELDS);

void DDS_ReliabilityQosPolicy_get_default(DDS_ReliabilityQosPolicy *self)
{
    static const DDS_ReliabilityQosPolicy DEFAULT = DDS_RELIABILITY_QOS_POLICY_DEFAULT;
    *self = DEFAULT;
}

DDS_ReturnCode_t DDS_ReliabilityQosPolicy_to_presentation_reliability_kind(DDS_ReliabilityQosPolicyKind kind,
                                                                           int32_t *core)
{
    switch (kind) {
    case DDS_BEST_EFFORT_RELIABILITY_QOS:
        *core = PRES_RELIABILITY_BEST_EFFORT;
        return DDS_RETCODE_OK;
    case DDS_RELIABLE_RELIABILITY_QOS:
        *core = PRES_RELIABILITY_RELIABLE;
        return DDS_RETCODE_OK;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
    return DDS_RETCODE_BAD_PARAMETER;
}

DDS_ReturnCode_t DDS_ReliabilityQosPolicy_to_presentation_appack_mode_kind(
    DDS_ReliabilityQosPolicyAcknowledgmentModeKind kind, int32_t *core)
{
    if (kind < DDS_PROTOCOL_ACKNOWLEDGMENT_MODE || kind > DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *core = (int32_t)kind;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_ReliabilityQosPolicy_from_presentation_reliability_kind(DDS_ReliabilityQosPolicyKind *kind,
                                                                             int32_t core)
{
    switch (core) {
    case PRES_RELIABILITY_BEST_EFFORT:
        *kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
        return DDS_RETCODE_OK;
    case PRES_RELIABILITY_RELIABLE:
        *kind = DDS_RELIABLE_RELIABILITY_QOS;
        return DDS_RETCODE_OK;
    default:
        break;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "src");
    return DDS_RETCODE_BAD_PARAMETER;
}

DDS_ReturnCode_t DDS_ReliabilityQosPolicy_from_presentation_appack_mode_kind(
    DDS_ReliabilityQosPolicyAcknowledgmentModeKind *kind, int32_t core)
{
    if (core < 0 || core > 3) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "src");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *kind = (DDS_ReliabilityQosPolicyAcknowledgmentModeKind)core;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_ReliabilityQosPolicy_to_presentation_qos_policy(const DDS_ReliabilityQosPolicy *self,
                                                                     PRESReliabilityQosPolicy *core)
{
    DDS_Duration_to_ntp_time(&self->max_blocking_time, &core->max_blocking_time);
    const DDS_ReturnCode_t result =
        DDS_ReliabilityQosPolicy_to_presentation_appack_mode_kind(self->acknowledgment_kind, &core->acknowledgment_mode);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    return DDS_ReliabilityQosPolicy_to_presentation_reliability_kind(self->kind, &core->kind);
}

DDS_ReturnCode_t DDS_ReliabilityQosPolicy_from_presentation_qos_policy(DDS_ReliabilityQosPolicy *self,
                                                                       const PRESReliabilityQosPolicy *core)
{
    DDS_Duration_from_ntp_time(&self->max_blocking_time, &core->max_blocking_time);
    const DDS_ReturnCode_t result =
        DDS_ReliabilityQosPolicy_from_presentation_appack_mode_kind(&self->acknowledgment_kind, core->acknowledgment_mode);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    return DDS_ReliabilityQosPolicy_from_presentation_reliability_kind(&self->kind, core->kind);
}

DDS_Boolean DDS_ReliabilityQosPolicy_is_consistentI(const DDS_ReliabilityQosPolicy *self)
{
    static const char *const METHOD = "DDS_ReliabilityQosPolicy_is_consistentI";
    if (!DDS_QosRules_checkI(METHOD, self, RELIABILITY_RULES, DDS_QOS_COUNT_OF(RELIABILITY_RULES))) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self->acknowledgment_kind != DDS_PROTOCOL_ACKNOWLEDGMENT_MODE && self->kind != DDS_RELIABLE_RELIABILITY_QOS) {
        DDS_QosPolicy_logInconsistentPairI(METHOD, "reliability.kind", "reliability.acknowledgmentKind");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ReliabilityQosPolicy_equals(const DDS_ReliabilityQosPolicy *left,
                                            const DDS_ReliabilityQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return left->kind == right->kind && left->acknowledgment_kind == right->acknowledgment_kind &&
           DDS_Duration_compare(&left->max_blocking_time, &right->max_blocking_time) == 0;
}

void DDS_ReliabilityQosPolicy_save(const DDS_ReliabilityQosPolicy *self, const DDS_ReliabilityQosPolicy *base,
                                   QELXMLSaveContext *context)
{
    DDS_QOS_SAVE_POLICY_ROW(DDS_RELIABILITY_QOS_POLICY_ROW, self, base, DDS_ReliabilityQosPolicy_equals, context);
}
