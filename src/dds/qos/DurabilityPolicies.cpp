/* Durability and durability service. */
#include "dds/qos/PolicyEnumNames.h"
#include "dds/qos/PolicyRows.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/qos/StandardPoliciesI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

const DDS_QosEnumName DDS_HISTORY_KIND_NAMES[] = {
    {DDS_KEEP_LAST_HISTORY_QOS, "KEEP_LAST_HISTORY_QOS"},
    {DDS_KEEP_ALL_HISTORY_QOS, "KEEP_ALL_HISTORY_QOS"},
};

namespace {

const DDS_QosEnumName DURABILITY_KIND_NAMES[] = {
    {DDS_VOLATILE_DURABILITY_QOS, "VOLATILE_DURABILITY_QOS"},
    {DDS_TRANSIENT_LOCAL_DURABILITY_QOS, "TRANSIENT_LOCAL_DURABILITY_QOS"},
    {DDS_TRANSIENT_DURABILITY_QOS, "TRANSIENT_DURABILITY_QOS"},
    {DDS_PERSISTENT_DURABILITY_QOS, "PERSISTENT_DURABILITY_QOS"},
};

/* The kind is written only when it differs from the base; direct_communication always. */
const DDS_QosField DURABILITY_FIELDS[] = {
    DDS_QOS_ENUM_FIELD(DDS_DurabilityQosPolicy, kind, DURABILITY_KIND_NAMES, DDS_QOS_FIELD_WHEN_DIFFERENT),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, DDS_DurabilityQosPolicy, direct_communication, 0u),
};

/* service_cleanup_delay is read from XML (under any element) but never written. */
const DDS_QosField DURABILITY_SERVICE_FIELDS[] = {
    DDS_QOS_ENUM_FIELD(DDS_DurabilityServiceQosPolicy, history_kind, DDS_HISTORY_KIND_NAMES, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_DurabilityServiceQosPolicy, history_depth, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, DDS_DurabilityServiceQosPolicy, max_samples, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, DDS_DurabilityServiceQosPolicy, max_instances, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, DDS_DurabilityServiceQosPolicy, max_samples_per_instance, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_DurabilityServiceQosPolicy, service_cleanup_delay,
                  DDS_QOS_FIELD_NOT_WRITTEN),
};

} // namespace

const DDS_QosPolicyRow DDS_DURABILITY_QOS_POLICY_ROW =
    DDS_QOS_POLICY_ROW("durability", DDS_DURABILITY_QOS_POLICY_ID, DURABILITY_FIELDS);
const DDS_QosPolicyRow DDS_DURABILITYSERVICE_QOS_POLICY_ROW =
    DDS_QOS_POLICY_ROW("durability_service", DDS_DURABILITYSERVICE_QOS_POLICY_ID, DURABILITY_SERVICE_FIELDS);

void DDS_DurabilityQosPolicy_get_default(DDS_DurabilityQosPolicy *self)
{
    static const DDS_DurabilityQosPolicy DEFAULT = DDS_DURABILITY_QOS_POLICY_DEFAULT;
    *self = DEFAULT;
}

DDS_ReturnCode_t DDS_DurabilityQosPolicy_to_presentation_durability_kind(DDS_DurabilityQosPolicyKind kind,
                                                                         int32_t *core)
{
    if (kind < DDS_VOLATILE_DURABILITY_QOS || kind > DDS_PERSISTENT_DURABILITY_QOS) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "durability (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *core = (int32_t)kind;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DurabilityQosPolicy_from_presentation_qos_policy_kind(DDS_DurabilityQosPolicyKind *kind,
                                                                           int32_t core)
{
    if (core < 0 || core > 3) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "durability (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *kind = (DDS_DurabilityQosPolicyKind)core;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DurabilityQosPolicy_to_presentation_qos_policy(const DDS_DurabilityQosPolicy *self,
                                                                    PRESDurabilityQosPolicy *core)
{
    const DDS_ReturnCode_t result = DDS_DurabilityQosPolicy_to_presentation_durability_kind(self->kind, &core->kind);
    core->direct_communication = DDSStandardPolicy_toWord(self->direct_communication);
    return result;
}

DDS_ReturnCode_t DDS_DurabilityQosPolicy_from_presentation_qos_policy(DDS_DurabilityQosPolicy *self,
                                                                      const PRESDurabilityQosPolicy *core)
{
    const DDS_ReturnCode_t result = DDS_DurabilityQosPolicy_from_presentation_qos_policy_kind(&self->kind, core->kind);
    self->direct_communication = DDSStandardPolicy_fromWord(core->direct_communication);
    return result;
}

DDS_Boolean DDS_DurabilityQosPolicy_equals(const DDS_DurabilityQosPolicy *left, const DDS_DurabilityQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return left->kind == right->kind && left->direct_communication == right->direct_communication;
}

void DDS_DurabilityQosPolicy_save(const DDS_DurabilityQosPolicy *self, const DDS_DurabilityQosPolicy *base,
                                  QELXMLSaveContext *context)
{
    if (base != nullptr && DDS_DurabilityQosPolicy_equals(self, base)) {
        return;
    }
    DDS_QosPolicy_saveElementI(DDS_DURABILITY_QOS_POLICY_ROW.tag, self, base, DURABILITY_FIELDS,
                               DDS_QOS_COUNT_OF(DURABILITY_FIELDS), context);
}

void DDS_DurabilityServiceQosPolicy_get_default(DDS_DurabilityServiceQosPolicy *self)
{
    static const DDS_DurabilityServiceQosPolicy DEFAULT = DDS_DURABILITY_SERVICE_QOS_POLICY_DEFAULT;
    *self = DEFAULT;
}

DDS_ReturnCode_t DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy(const DDS_DurabilityServiceQosPolicy *self,
                                                                           PRESDurabilityServiceQosPolicy *core)
{
    DDS_Duration_to_ntp_time(&self->service_cleanup_delay, &core->service_cleanup_delay);
    const DDS_ReturnCode_t result =
        HistoryQosPolicyKind_to_presentation_qos_policy_kind(self->history_kind, &core->history.kind);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    core->history.depth = self->history_depth;
    core->resource_limits.max_samples = self->max_samples;
    core->resource_limits.max_instances = self->max_instances;
    core->resource_limits.max_samples_per_instance = self->max_samples_per_instance;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DurabilityServiceQosPolicy_from_presentation_qos_policy(
    DDS_DurabilityServiceQosPolicy *self, const PRESDurabilityServiceQosPolicy *core)
{
    DDS_Duration_from_ntp_time(&self->service_cleanup_delay, &core->service_cleanup_delay);
    const DDS_ReturnCode_t result =
        HistoryQosPolicyKind_from_presentation_qos_policy_kind(&self->history_kind, core->history.kind);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    self->history_depth = core->history.depth;
    self->max_samples = core->resource_limits.max_samples;
    self->max_instances = core->resource_limits.max_instances;
    self->max_samples_per_instance = core->resource_limits.max_samples_per_instance;
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_DurabilityServiceQosPolicy_equals(const DDS_DurabilityServiceQosPolicy *left,
                                                  const DDS_DurabilityServiceQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return DDS_Duration_compare(&left->service_cleanup_delay, &right->service_cleanup_delay) == 0 &&
           left->history_kind == right->history_kind && left->history_depth == right->history_depth &&
           left->max_samples == right->max_samples && left->max_instances == right->max_instances &&
           left->max_samples_per_instance == right->max_samples_per_instance;
}

void DDS_DurabilityServiceQosPolicy_save(const DDS_DurabilityServiceQosPolicy *self,
                                         const DDS_DurabilityServiceQosPolicy *base, QELXMLSaveContext *context)
{
    DDS_QOS_SAVE_POLICY_ROW(DDS_DURABILITYSERVICE_QOS_POLICY_ROW, self, base, DDS_DurabilityServiceQosPolicy_equals, context);
}
