#include "dds/qos/DomainParticipantFactoryQos.h"

#include <string.h>

#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/EntityQosCommon.h"

/* The factory QoS as a whole: defaults, copy, consistency and the rule on changing it. */

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

static const DDS_DomainParticipantFactoryQos DDS_DomainParticipantFactoryQos_g_initial =
    DDS_DomainParticipantFactoryQos_INITIALIZER;

void DDS_DomainParticipantFactoryQos_get_defaultI(DDS_DomainParticipantFactoryQos *qos)
{
    if (qos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "qos (NULL)");
        return;
    }
    qos->entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    DDS_SystemResourceLimitsQosPolicy_get_default(&qos->resource_limits);
    DDS_ProfileQosPolicy_initialize(&qos->profile);
    DDS_LoggingQosPolicy_get_default(&qos->logging);
}

DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_initialize(DDS_DomainParticipantFactoryQos *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    memcpy(self, &DDS_DomainParticipantFactoryQos_g_initial, sizeof(*self));
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_finalize(DDS_DomainParticipantFactoryQos *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ProfileQosPolicy_finalize(&self->profile);
    DDS_LoggingQosPolicy_finalize(&self->logging);
    return DDS_RETCODE_OK;
}

static const DDS_EntityQosCopyStep DDS_DomainParticipantFactoryQos_g_copySteps[] = {
    DDS_ENTITY_QOS_PLAIN(DDS_DomainParticipantFactoryQos, entity_factory, resource_limits),
    DDS_ENTITY_QOS_DEEP(DDS_DomainParticipantFactoryQos, profile, DDS_ProfileQosPolicy, DDS_ProfileQosPolicy_copy,
                        "profile"),
    DDS_ENTITY_QOS_DEEP(DDS_DomainParticipantFactoryQos, logging, DDS_LoggingQosPolicy, DDS_LoggingQosPolicy_copy,
                        "logging"),
};

DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_copy(DDS_DomainParticipantFactoryQos *out,
                                                      const DDS_DomainParticipantFactoryQos *in)
{
    return DDS_EntityQos_copy_stepsI(__func__, DDS_SUBMODULE_MASK_DOMAIN, out, in,
                                     DDS_DomainParticipantFactoryQos_g_copySteps,
                                     DDS_QOS_COUNT_OF(DDS_DomainParticipantFactoryQos_g_copySteps));
}

DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_copy_overI(DDS_DomainParticipantFactoryQos *out,
                                                            const DDS_DomainParticipantFactoryQos *in,
                                                            const DDS_DomainParticipantFactoryQos *unchanged)
{
    /* Logs as the whole copy does. */
    return DDS_EntityQos_copy_steps_overI("DDS_DomainParticipantFactoryQos_copy", DDS_SUBMODULE_MASK_DOMAIN, out, in,
                                          unchanged, DDS_DomainParticipantFactoryQos_g_copySteps,
                                          DDS_QOS_COUNT_OF(DDS_DomainParticipantFactoryQos_g_copySteps));
}

DDS_Boolean DDS_DomainParticipantFactoryQos_equals(const DDS_DomainParticipantFactoryQos *left,
                                                   const DDS_DomainParticipantFactoryQos *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    const DDS_ProfileQosPolicy *a = &left->profile;
    const DDS_ProfileQosPolicy *b = &right->profile;
    return DDS_EntityFactoryQosPolicy_equals(&left->entity_factory, &right->entity_factory) &&
                   left->resource_limits.max_objects_per_thread == right->resource_limits.max_objects_per_thread &&
                   DDS_StringSeq_equals(&a->xml_string_list, &b->xml_string_list) &&
                   DDS_StringSeq_equals(&a->url_list, &b->url_list) &&
                   DDS_StringSeq_equals(&a->dtd_string_list, &b->dtd_string_list) &&
                   a->skip_working_directory_files == b->skip_working_directory_files &&
                   a->skip_environment_list == b->skip_environment_list &&
                   a->skip_resource_file == b->skip_resource_file &&
                   a->ignore_default_profile == b->ignore_default_profile &&
                   DDS_LoggingQosPolicy_equals(&left->logging, &right->logging)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

QELBool DDS_DomainParticipantFactoryQos_is_consistentI(const DDS_DomainParticipantFactoryQos *qos)
{
    if (!DDS_SystemResourceLimitsQosPolicy_is_consistentI(&qos->resource_limits)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "resource_limits");
        return QEL_FALSE;
    }
    if (!DDS_LoggingQosPolicy_is_consistent(&qos->logging)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "logging");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool DDS_DomainParticipantFactoryQos_check_immutableI(const DDS_DomainParticipantFactoryQos *currentQos,
                                                         const DDS_DomainParticipantFactoryQos *newQos,
                                                         const void *inUse, DDS_Long fixedLimit)
{
    const DDS_Long requested = newQos->resource_limits.max_objects_per_thread;
    if (inUse != nullptr && requested != currentQos->resource_limits.max_objects_per_thread) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_IMMUTABLE_POLICY_s, "resource_limits.max_objects_per_thread");
        return QEL_FALSE;
    }
    if (requested > fixedLimit) {
        if (QELLogModuleMasks_getVerbosity(DDSLog_g_masks) & QEL_LOG_LEVEL_ERROR) {
            QELLog_debugPrint("%s:resource_limits.max_objects_per_thread was already set to %d by another "
                              "DomainParticipantFactory and cannot be increased to %d\n",
                              __func__, fixedLimit, requested);
        }
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
