#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/DomainParticipantFactoryQos.h"

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/EntityQosCommon.h"

/* The factory's system-resource, profile and logging policies. */

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

#define DDS_SYSTEM_RESOURCE_LIMITS_MAX_OBJECTS_PER_THREAD 1000000000

void DDS_SystemResourceLimitsQosPolicy_get_default(DDS_SystemResourceLimitsQosPolicy *policy)
{
    policy->max_objects_per_thread = 1024;
}

QELBool DDS_SystemResourceLimitsQosPolicy_is_consistentI(const DDS_SystemResourceLimitsQosPolicy *policy)
{
    if (policy->max_objects_per_thread < 1 ||
        policy->max_objects_per_thread > DDS_SYSTEM_RESOURCE_LIMITS_MAX_OBJECTS_PER_THREAD) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "max_objects_per_thread");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void DDS_ProfileQosPolicy_initialize(DDS_ProfileQosPolicy *policy)
{
    static const DDS_ProfileQosPolicy initial = DDS_PROFILE_QOS_POLICY_DEFAULT;
    memcpy(policy, &initial, sizeof(*policy));
}

void DDS_ProfileQosPolicy_finalize(DDS_ProfileQosPolicy *policy)
{
    DDS_StringSeq *lists[] = {&policy->xml_string_list, &policy->url_list, &policy->dtd_string_list};
    for (DDS_StringSeq *list : lists) {
        if (!DDS_StringSeq_finalize(list)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SEQUENCE_NOT_OWNER);
        }
    }
}

DDS_ProfileQosPolicy *DDS_ProfileQosPolicy_copy(DDS_ProfileQosPolicy *self, const DDS_ProfileQosPolicy *from)
{
    if (!DDS_QosPolicy_copy_arguments_validI(__func__, self, from, "from")) {
        return nullptr;
    }
    self->skip_working_directory_files = from->skip_working_directory_files;
    self->skip_environment_list = from->skip_environment_list;
    self->skip_resource_file = from->skip_resource_file;
    if (DDS_StringSeq_copy(&self->xml_string_list, &from->xml_string_list) == nullptr ||
        DDS_StringSeq_copy(&self->url_list, &from->url_list) == nullptr ||
        DDS_StringSeq_copy(&self->dtd_string_list, &from->dtd_string_list) == nullptr) {
        return nullptr;
    }
    self->ignore_default_profile = from->ignore_default_profile;
    return self;
}

void DDS_LoggingQosPolicy_get_default(DDS_LoggingQosPolicy *policy)
{
    static const DDS_LoggingQosPolicy defaults = DDS_LOGGING_QOS_POLICY_DEFAULT;
    memcpy(policy, &defaults, sizeof(*policy));
}

void DDS_LoggingQosPolicy_finalize(DDS_LoggingQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_String_free(self->output_file);
    self->output_file = nullptr;
    DDS_String_free(self->output_file_suffix);
    self->output_file_suffix = nullptr;
}

DDS_LoggingQosPolicy *DDS_LoggingQosPolicy_copy(DDS_LoggingQosPolicy *self, const DDS_LoggingQosPolicy *from)
{
    if (!DDS_QosPolicy_copy_arguments_validI(__func__, self, from, "from")) {
        return nullptr;
    }
    if (self == from) {
        return self;
    }
    self->verbosity = from->verbosity;
    self->category = from->category;
    self->print_format = from->print_format;
    const char *texts[] = {from->output_file, from->output_file_suffix};
    char **holders[] = {&self->output_file, &self->output_file_suffix};
    for (int i = 0; i < 2; ++i) {
        if (texts[i] == nullptr) {
            DDS_String_free(*holders[i]);
            *holders[i] = nullptr;
        } else if (DDS_String_replace(holders[i], texts[i]) == nullptr) {
            return nullptr;
        }
    }
    self->max_bytes_per_file = from->max_bytes_per_file;
    self->max_files = from->max_files;
    return self;
}

static DDS_Boolean DDS_LoggingQosPolicy_isEmptyText(const char *text)
{
    return text == nullptr || text[0] == '\0';
}

/* The categories the logger knows, platform (0) to all (5). */
static const DDS_Long DDS_LOGGING_CATEGORY_FIRST = 0;
static const DDS_Long DDS_LOGGING_CATEGORY_LAST = 5;

DDS_Boolean DDS_LoggingQosPolicy_is_consistent(const DDS_LoggingQosPolicy *policy)
{
    /* The logger sets no verbosity for another category, and the set that gave it would still succeed. */
    if (policy->category < DDS_LOGGING_CATEGORY_FIRST || policy->category > DDS_LOGGING_CATEGORY_LAST) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "logging.category");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long maxBytes = policy->max_bytes_per_file;
    const DDS_Long maxFiles = policy->max_files;
    if (maxBytes > 0) {
        if (DDS_LoggingQosPolicy_isEmptyText(policy->output_file)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss, "logging.max_bytes_per_file",
                    "logging.output_file");
            return DDS_BOOLEAN_FALSE;
        }
        if (maxFiles <= 0 && maxFiles != -1) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "logging.max_files");
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    }
    if (maxBytes == -1) {
        if (maxFiles != -1) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss, "logging.max_bytes_per_file",
                    "logging.max_files");
            return DDS_BOOLEAN_FALSE;
        }
        if (!DDS_LoggingQosPolicy_isEmptyText(policy->output_file_suffix)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss, "logging.max_bytes_per_file",
                    "logging.output_file_suffix");
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "logging.max_bytes_per_file");
    return DDS_BOOLEAN_FALSE;
}

static DDS_Boolean DDS_LoggingQosPolicy_textEquals(const char *left, const char *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return strcmp(left, right) == 0;
}

DDS_Boolean DDS_LoggingQosPolicy_equals(const DDS_LoggingQosPolicy *left, const DDS_LoggingQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return left->verbosity == right->verbosity && left->print_format == right->print_format &&
                   left->category == right->category &&
                   DDS_LoggingQosPolicy_textEquals(left->output_file, right->output_file) &&
                   DDS_LoggingQosPolicy_textEquals(left->output_file_suffix, right->output_file_suffix) &&
                   left->max_bytes_per_file == right->max_bytes_per_file && left->max_files == right->max_files
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}
