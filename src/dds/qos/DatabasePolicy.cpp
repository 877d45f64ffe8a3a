/* Database policy: the internal database, its clean-up thread and shutdown timing. */
#include "dds/infrastructure/Duration.h"
#include "dds/qos/ParticipantResourcePolicies.h"
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/PolicyLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

const DDS_QosRule DATABASE_RULES[] = {
    DDS_QOS_DURATION_RANGE(DDS_DatabaseQosPolicy, shutdown_timeout, DDS_DURATION_ZERO, DDS_DURATION_INFINITE, 0u,
                           "shutdown_timeout"),
    DDS_QOS_DURATION_RANGE(DDS_DatabaseQosPolicy, cleanup_period, DDS_DURATION_ZERO, DDS_QOS_DURATION_ONE_YEAR, 0u,
                           "cleanup_period"),
    DDS_QOS_DURATION_RANGE(DDS_DatabaseQosPolicy, shutdown_cleanup_period, DDS_DURATION_ZERO,
                           DDS_QOS_DURATION_ONE_YEAR, 0u, "shutdown_cleanup_period"),
    DDS_QOS_RANGE(DDS_DatabaseQosPolicy, initial_records, 1, 10000000, 0u, "initial_records"),
    DDS_QOS_RANGE(DDS_DatabaseQosPolicy, max_skiplist_level, 1, 31, 0u, "max_skiplist_level"),
    DDS_QOS_RANGE(DDS_DatabaseQosPolicy, table_allocation_block_size, 1, 10000000, 0u, "table_allocation_block_size"),
    DDS_QOS_RANGE(DDS_DatabaseQosPolicy, initial_weak_references, 1, 100000000, 0u, "initial_weak_references"),
    DDS_QOS_ORDER(DDS_DatabaseQosPolicy, initial_weak_references, max_weak_references,
                  DDS_QOS_RULE_WHEN_SECOND_LIMITED, "initial_weak_references", "max_weak_references"),
    DDS_QOS_RANGE(DDS_DatabaseQosPolicy, max_weak_references, 1, 100000000, DDS_QOS_RULE_ALLOW_UNLIMITED,
                  "max_weak_references"),
};

/* The children after the thread, in their XML order; the block size has no element but is compared. */
const DDS_QosField DATABASE_FIELDS[] = {
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_DatabaseQosPolicy, shutdown_timeout, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_DatabaseQosPolicy, cleanup_period, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_DatabaseQosPolicy, shutdown_cleanup_period, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_DatabaseQosPolicy, initial_records, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_DatabaseQosPolicy, max_skiplist_level, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_DatabaseQosPolicy, table_allocation_block_size, DDS_QOS_FIELD_NOT_WRITTEN),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, DDS_DatabaseQosPolicy, max_weak_references, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_DatabaseQosPolicy, initial_weak_references, 0u),
};

} // namespace

void DDS_DatabaseQosPolicy_initialize(DDS_DatabaseQosPolicy *self)
{
    static const DDS_DatabaseQosPolicy INITIAL = DDS_DATABASE_QOS_POLICY_INITIALIZER;
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = INITIAL;
}

void DDS_DatabaseQosPolicy_get_default(DDS_DatabaseQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_DatabaseQosPolicy_initialize(self);
    self->thread.mask = DDS_THREAD_SETTINGS_STDIO;
    self->thread.priority = -3;
}

void DDS_DatabaseQosPolicy_finalize(DDS_DatabaseQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_ThreadSettings_t_finalize(&self->thread);
}

DDS_DatabaseQosPolicy *DDS_DatabaseQosPolicy_copy(DDS_DatabaseQosPolicy *self, const DDS_DatabaseQosPolicy *src)
{
    if (!DDS_QosPolicy_copy_arguments_validI("DDS_DatabaseQosPolicy_copy", self, src, "src")) {
        return nullptr;
    }
    self->shutdown_timeout = src->shutdown_timeout;
    self->cleanup_period = src->cleanup_period;
    self->shutdown_cleanup_period = src->shutdown_cleanup_period;
    self->initial_records = src->initial_records;
    self->max_skiplist_level = src->max_skiplist_level;
    self->table_allocation_block_size = src->table_allocation_block_size;
    self->max_weak_references = src->max_weak_references;
    self->initial_weak_references = src->initial_weak_references;
    if (DDS_ThreadSettings_t_copy(&self->thread, &src->thread) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_DatabaseQosPolicy_copy", DDS_LOG_COPY_FAILURE_s, "thread_settings");
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_DatabaseQosPolicy_is_consistentI(const DDS_DatabaseQosPolicy *self)
{
    return DDS_QosRules_checkI("DDS_DatabaseQosPolicy_is_consistentI", self, DATABASE_RULES,
                               DDS_QOS_COUNT_OF(DATABASE_RULES))
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DatabaseQosPolicy_equals(const DDS_DatabaseQosPolicy *left, const DDS_DatabaseQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return (DDS_QosFields_firstDifferenceI(left, right, DATABASE_FIELDS, DDS_QOS_COUNT_OF(DATABASE_FIELDS)) < 0 &&
            DDS_ThreadSettings_t_equals(&left->thread, &right->thread))
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

void DDS_DatabaseQosPolicy_to_presentation_qos_policy(const DDS_DatabaseQosPolicy *self, PRESParticipantQos *core)
{
    DDS_Duration_to_ntp_time(&self->shutdown_cleanup_period, &core->databaseShutdownCleanupPeriod);
}

void DDS_DatabaseQosPolicy_from_presentation_qos_policy(DDS_DatabaseQosPolicy *self, const PRESParticipantQos *core)
{
    DDS_Duration_from_ntp_time(&self->shutdown_cleanup_period, &core->databaseShutdownCleanupPeriod);
}

void DDS_DatabaseQosPolicy_save(const DDS_DatabaseQosPolicy *self, const DDS_DatabaseQosPolicy *base,
                                QELXMLSaveContext *context)
{
    (void)base;
    if (context->error) {
        return;
    }
    DDS_XMLHelper_save_tag("database", DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_ThreadSettings_save("thread", &self->thread, context);
    if (context->error) {
        return;
    }
    DDS_QosFields_saveI("database", self, nullptr, DATABASE_FIELDS, DDS_QOS_COUNT_OF(DATABASE_FIELDS), context);
    DDS_XMLHelper_save_tag("database", DDS_XML_TAG_CLOSE_ELEMENT, context);
}
