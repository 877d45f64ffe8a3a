/* Presentation, type consistency enforcement and service policies. */
#include "dds/qos/PolicyEnumNames.h"
#include "dds/qos/PolicyRows.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/qos/StandardPoliciesI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

const DDS_QosEnumName DDS_ACCESS_SCOPE_NAMES[] = {
    {DDS_INSTANCE_PRESENTATION_QOS, "INSTANCE_PRESENTATION_QOS"},
    {DDS_TOPIC_PRESENTATION_QOS, "TOPIC_PRESENTATION_QOS"},
    {DDS_GROUP_PRESENTATION_QOS, "GROUP_PRESENTATION_QOS"},
    {DDS_HIGHEST_OFFERED_PRESENTATION_QOS, "HIGHEST_OFFERED_PRESENTATION_QOS"},
};

namespace {

const DDS_QosField PRESENTATION_FIELDS[] = {
    DDS_QOS_ENUM_FIELD(DDS_PresentationQosPolicy, access_scope, DDS_ACCESS_SCOPE_NAMES, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, DDS_PresentationQosPolicy, coherent_access, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, DDS_PresentationQosPolicy, ordered_access, 0u),
};

const DDS_QosEnumName TYPE_CONSISTENCY_KIND_NAMES[] = {
    {DDS_DISALLOW_TYPE_COERCION, "DISALLOW_TYPE_COERCION"},
    {DDS_ALLOW_TYPE_COERCION, "ALLOW_TYPE_COERCION"},
    {DDS_AUTO_TYPE_COERCION, "AUTO_TYPE_COERCION"},
};

typedef DDS_TypeConsistencyEnforcementQosPolicy TypeConsistency;

/* Read from XML only: a reader QoS does not write this policy. */
const DDS_QosField TYPE_CONSISTENCY_FIELDS[] = {
    DDS_QOS_ENUM_FIELD(TypeConsistency, kind, TYPE_CONSISTENCY_KIND_NAMES, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, TypeConsistency, ignore_sequence_bounds, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, TypeConsistency, ignore_string_bounds, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, TypeConsistency, ignore_member_names, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, TypeConsistency, prevent_type_widening, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, TypeConsistency, force_type_validation, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, TypeConsistency, ignore_enum_literal_names, 0u),
};

/* The kinds with names; DDS_SERVICE_KIND_MAX is valid but has none. */
const DDS_QosEnumName SERVICE_KIND_NAMES[] = {
    {DDS_NO_SERVICE_QOS, "NO_SERVICE_QOS"},
    {DDS_PERSISTENCE_SERVICE_QOS, "PERSISTENCE_SERVICE_QOS"},
    {DDS_QUEUING_SERVICE_QOS, "QUEUING_SERVICE_QOS"},
    {DDS_ROUTING_SERVICE_QOS, "ROUTING_SERVICE_QOS"},
    {DDS_RECORDING_SERVICE_QOS, "RECORDING_SERVICE_QOS"},
    {DDS_REPLAY_SERVICE_QOS, "REPLAY_SERVICE_QOS"},
    {DDS_DATABASE_INTEGRATION_SERVICE_QOS, "DATABASE_INTEGRATION_SERVICE_QOS"},
};

/* Read from XML only, like the type consistency. */
const DDS_QosField SERVICE_FIELDS[] = {
    DDS_QOS_ENUM_FIELD(DDS_ServiceQosPolicy, kind, SERVICE_KIND_NAMES, 0u),
};

const DDS_QosRule TYPE_CONSISTENCY_RULES[] = {
    DDS_QOS_RANGE(DDS_TypeConsistencyEnforcementQosPolicy, kind, 0, 2, 0u, "kind"),
};

DDS_Boolean normalized(DDS_Boolean value)
{
    return value ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

} // namespace

const DDS_QosPolicyRow DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ROW = DDS_QOS_POLICY_ROW(
    "type_consistency", DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID, TYPE_CONSISTENCY_FIELDS);
const DDS_QosPolicyRow DDS_SERVICE_QOS_POLICY_ROW =
    DDS_QOS_POLICY_ROW("service", DDS_SERVICE_QOS_POLICY_ID, SERVICE_FIELDS);

void DDS_PresentationQosPolicy_get_default(DDS_PresentationQosPolicy *self)
{
    static const DDS_PresentationQosPolicy DEFAULT = DDS_PRESENTATION_QOS_POLICY_DEFAULT;
    *self = DEFAULT;
}

DDS_ReturnCode_t PresentationQosPolicy_to_presentation_qos_policy(const DDS_PresentationQosPolicy *self,
                                                                  PRESPresentationQosPolicy *core)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (self->access_scope < DDS_INSTANCE_PRESENTATION_QOS || self->access_scope > DDS_HIGHEST_OFFERED_PRESENTATION_QOS) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "presentation (unknown kind)");
        result = DDS_RETCODE_BAD_PARAMETER;
    } else {
        core->access_scope = (int32_t)self->access_scope;
    }
    core->coherent_access = DDSStandardPolicy_toWord(self->coherent_access);
    core->ordered_access = DDSStandardPolicy_toWord(self->ordered_access);
    return result;
}

DDS_ReturnCode_t PresentationQosPolicy_from_presentation_qos_policy(DDS_PresentationQosPolicy *self,
                                                                    const PRESPresentationQosPolicy *core)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (core->access_scope < 0 || core->access_scope > 3) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "presentation (unknown kind)");
        result = DDS_RETCODE_BAD_PARAMETER;
    } else {
        self->access_scope = (DDS_PresentationQosPolicyAccessScopeKind)core->access_scope;
    }
    self->coherent_access = DDSStandardPolicy_fromWord(core->coherent_access);
    self->ordered_access = DDSStandardPolicy_fromWord(core->ordered_access);
    return result;
}

DDS_Boolean DDS_PresentationQosPolicy_equals(const DDS_PresentationQosPolicy *left,
                                             const DDS_PresentationQosPolicy *right)
{
    return DDS_QosFields_equalI(left, right, PRESENTATION_FIELDS, DDS_QOS_COUNT_OF(PRESENTATION_FIELDS));
}

void DDS_PresentationQosPolicy_save(const DDS_PresentationQosPolicy *self, const DDS_PresentationQosPolicy *base,
                                    QELXMLSaveContext *context)
{
    DDS_QOS_SAVE_POLICY("presentation", self, base, DDS_PresentationQosPolicy_equals, PRESENTATION_FIELDS, context);
}

DDS_Boolean DDS_TypeConsistencyEnforcementQosPolicy_is_consistentI(
    const DDS_TypeConsistencyEnforcementQosPolicy *self, const DDS_TopicDescription *topic)
{
    (void)topic;
    return DDS_QosRules_checkI("DDS_TypeConsistencyEnforcementQosPolicy_is_consistentI", self, TYPE_CONSISTENCY_RULES,
                               DDS_QOS_COUNT_OF(TYPE_CONSISTENCY_RULES))
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(
    const DDS_TypeConsistencyEnforcementQosPolicy *self, PRESTypeConsistencyEnforcementQosPolicy *core,
    DDS_Boolean encapsulationsConfigured)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    switch (self->kind) {
    case DDS_DISALLOW_TYPE_COERCION:
        core->kind = 0;
        break;
    case DDS_ALLOW_TYPE_COERCION:
        core->kind = 1;
        break;
    case DDS_AUTO_TYPE_COERCION:
        core->kind = encapsulationsConfigured ? 0 : 1;
        break;
    default:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "kind");
        result = DDS_RETCODE_BAD_PARAMETER;
        break;
    }
    core->ignore_sequence_bounds = normalized(self->ignore_sequence_bounds);
    core->ignore_string_bounds = normalized(self->ignore_string_bounds);
    core->ignore_member_names = normalized(self->ignore_member_names);
    core->prevent_type_widening = normalized(self->prevent_type_widening);
    core->force_type_validation = normalized(self->force_type_validation);
    core->ignore_enum_literal_names = normalized(self->ignore_enum_literal_names);
    return result;
}

DDS_ReturnCode_t DDS_TypeConsistencyEnforcementQosPolicy_from_presentation_qos_policy(
    DDS_TypeConsistencyEnforcementQosPolicy *self, const PRESTypeConsistencyEnforcementQosPolicy *core)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    switch (core->kind) {
    case 0:
        self->kind = DDS_DISALLOW_TYPE_COERCION;
        break;
    case 1:
        self->kind = DDS_ALLOW_TYPE_COERCION;
        break;
    default:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "kind");
        result = DDS_RETCODE_BAD_PARAMETER;
        break;
    }
    self->ignore_sequence_bounds = core->ignore_sequence_bounds;
    self->ignore_string_bounds = core->ignore_string_bounds;
    self->ignore_member_names = core->ignore_member_names;
    self->prevent_type_widening = core->prevent_type_widening;
    self->force_type_validation = core->force_type_validation;
    self->ignore_enum_literal_names = core->ignore_enum_literal_names;
    return result;
}

DDS_Boolean DDS_TypeConsistencyEnforcementQosPolicy_equals(const DDS_TypeConsistencyEnforcementQosPolicy *left,
                                                           const DDS_TypeConsistencyEnforcementQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return left->kind == right->kind && left->ignore_sequence_bounds == right->ignore_sequence_bounds &&
           left->ignore_string_bounds == right->ignore_string_bounds &&
           left->ignore_member_names == right->ignore_member_names &&
           left->prevent_type_widening == right->prevent_type_widening &&
           left->force_type_validation == right->force_type_validation &&
           left->ignore_enum_literal_names == right->ignore_enum_literal_names;
}

DDS_ReturnCode_t DDS_ServiceQosPolicy_to_presentation_service_kind(DDS_ServiceQosPolicyKind kind, int32_t *core)
{
    if (kind < DDS_NO_SERVICE_QOS || kind > DDS_SERVICE_KIND_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "service (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *core = (int32_t)kind;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_ServiceQosPolicy_from_presentation_service_kind(DDS_ServiceQosPolicyKind *kind, int32_t core)
{
    if (core < 0 || core > DDS_SERVICE_KIND_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "service (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *kind = (DDS_ServiceQosPolicyKind)core;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_ServiceQosPolicy_to_presentation_qos_policy(const DDS_ServiceQosPolicy *self,
                                                                 PRESServiceQosPolicy *core)
{
    return DDS_ServiceQosPolicy_to_presentation_service_kind(self->kind, &core->kind);
}

DDS_ReturnCode_t DDS_ServiceQosPolicy_from_presentation_qos_policy(DDS_ServiceQosPolicy *self,
                                                                   const PRESServiceQosPolicy *core)
{
    return DDS_ServiceQosPolicy_from_presentation_service_kind(&self->kind, core->kind);
}

void DDS_ServiceQosPolicy_copy(DDS_ServiceQosPolicy *self, const DDS_ServiceQosPolicy *source)
{
    *self = *source;
}

DDS_Boolean DDS_ServiceQosPolicy_equals(const DDS_ServiceQosPolicy *left, const DDS_ServiceQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return left->kind == right->kind;
}
