/* The database and protocol elements of a participant and the logging element of the participant factory. */

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/DomainParticipantFactoryQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/ParticipantResourcePolicies.h"
#include "dds/xml_qos/NestedElementHandlers.h"
#include "dds/xml_qos/PolicyHandlers.h"
#include "dds/xml_qos/XMLQosLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

struct DDS_XMLQosLongField {
    const char *name;
    size_t offset;
};

static const DDS_XMLQosLongField DDS_XML_QOS_DATABASE_COUNTS[] = {
    {"initial_records", offsetof(DDS_DatabaseQosPolicy, initial_records)},
    {"max_skiplist_level", offsetof(DDS_DatabaseQosPolicy, max_skiplist_level)},
    {"max_weak_references", offsetof(DDS_DatabaseQosPolicy, max_weak_references)},
    {"initial_weak_references", offsetof(DDS_DatabaseQosPolicy, initial_weak_references)},
};

static DDS_Duration_t *DDS_XMLQos_databaseDuration(DDS_DatabaseQosPolicy *policy, int32_t code)
{
    switch (code) {
    case DDS_XML_QOS_CODE_SHUTDOWN_TIMEOUT:
        return &policy->shutdown_timeout;
    case DDS_XML_QOS_CODE_CLEANUP_PERIOD:
        return &policy->cleanup_period;
    case DDS_XML_QOS_CODE_SHUTDOWN_CLEANUP_PERIOD:
        return &policy->shutdown_cleanup_period;
    default:
        return nullptr;
    }
}

void DDS_XMLQos_onEndDatabaseElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_DatabaseQosPolicy *policy = (DDS_DatabaseQosPolicy *)DDS_XMLQos_policyOf(self, DDS_DATABASE_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_isThreadSettingsTag(tag)) {
        DDS_DatabaseQosPolicy defaults;
        memset(&defaults, 0, sizeof(defaults));
        DDS_DatabaseQosPolicy_get_default(&defaults);
        DDS_XMLQos_onEndThreadSettingsElement(self, &policy->thread, &defaults.thread, tag, text, context);
        DDS_DatabaseQosPolicy_finalize(&defaults);
        return;
    }
    if (DDS_XMLQos_isDurationTag(tag)) {
        DDS_XMLQos_setPickedDurationHalf(self, DDS_XMLQos_databaseDuration(policy, DDS_XMLQos_parentCode(self)), tag,
                                         text, context, __func__);
        return;
    }
    for (const DDS_XMLQosLongField &field : DDS_XML_QOS_DATABASE_COUNTS) {
        if (DDS_XMLQos_tagIs(tag, field.name)) {
            DDS_XMLQos_setLong(self, (DDS_Long *)((unsigned char *)policy + field.offset), text, DDS_BOOLEAN_TRUE,
                               context, __func__);
            return;
        }
    }
}

void DDS_XMLQos_onEndDomainParticipantProtocolElement(DDS_XMLQos *self, const char *tag, const char *text,
                                                      QELXMLContext *context)
{
    DDS_DomainParticipantProtocolQosPolicy *policy = (DDS_DomainParticipantProtocolQosPolicy *)DDS_XMLQos_policyOf(
        self, DDS_DOMAINPARTICIPANTPROTOCOL_QOS_POLICY_ID);
    if (policy != nullptr && DDS_XMLQos_tagIs(tag, "vendor_specific_entity")) {
        DDS_XMLQos_setBoolean(self, &policy->vendor_specific_entity, text, context, __func__);
    }
}

static const DDS_XMLQosEnumerator DDS_XML_QOS_LOG_VERBOSITIES[] = {
    {"HUVA_CONFIG_LOG_VERBOSITY_SILENT", 0},
    {"SILENT", 0},
    {"HUVA_CONFIG_LOG_VERBOSITY_ERROR", 1},
    {"ERROR", 1},
    {"HUVA_CONFIG_LOG_VERBOSITY_WARNING", 3},
    {"WARNING", 3},
    {"HUVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL", 7},
    {"LOCAL", 7},
    {"HUVA_CONFIG_LOG_VERBOSITY_STATUS_REMOTE", 15},
    {"REMOTE", 15},
    {"HUVA_CONFIG_LOG_VERBOSITY_STATUS_ALL", 31},
    {"ALL", 31},
};

static const DDS_XMLQosEnumerator DDS_XML_QOS_LOG_CATEGORIES[] = {
    {"HUVA_CONFIG_LOG_CATEGORY_PLATFORM", 0},      {"PLATFORM", 0},
    {"HUVA_CONFIG_LOG_CATEGORY_COMMUNICATION", 1}, {"COMMUNICATION", 1},
    {"HUVA_CONFIG_LOG_CATEGORY_DATABASE", 2},      {"DATABASE", 2},
    {"HUVA_CONFIG_LOG_CATEGORY_ENTITIES", 3},      {"ENTITIES", 3},
    {"HUVA_CONFIG_LOG_CATEGORY_API", 4},           {"API", 4},
    {"HUVA_CONFIG_LOG_CATEGORY_ALL", 5},           {"ALL", 5},
};

static const DDS_XMLQosEnumerator DDS_XML_QOS_LOG_PRINT_FORMATS[] = {
    {"HUVA_CONFIG_LOG_PRINT_FORMAT_DEFAULT", 0x412},
    {"DEFAULT", 0x412},
    {"HUVA_CONFIG_LOG_PRINT_FORMAT_TIMESTAMPED", 0x512},
    {"TIMESTAMPED", 0x512},
    {"HUVA_CONFIG_LOG_PRINT_FORMAT_VERBOSE", 0xe16},
    {"VERBOSE", 0xe16},
    {"HUVA_CONFIG_LOG_PRINT_FORMAT_VERBOSE_TIMESTAMPED", 0xf16},
    {"VERBOSE_TIMESTAMPED", 0xf16},
    {"HUVA_CONFIG_LOG_PRINT_FORMAT_DEBUG", 0x22f},
    {"DEBUG", 0x22f},
    {"HUVA_CONFIG_LOG_PRINT_FORMAT_MINIMAL", 0x11},
    {"MINIMAL", 0x11},
    {"HUVA_CONFIG_LOG_PRINT_FORMAT_MAXIMAL", 0xf3f},
    {"MAXIMAL", 0xf3f},
};

struct DDS_XMLQosLoggingEnumeration {
    const char *name;
    size_t offset;
    const DDS_XMLQosEnumerator *values;
    size_t count;
};

static const DDS_XMLQosLoggingEnumeration DDS_XML_QOS_LOGGING_ENUMERATIONS[] = {
    {"verbosity", offsetof(DDS_LoggingQosPolicy, verbosity), DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_LOG_VERBOSITIES)},
    {"category", offsetof(DDS_LoggingQosPolicy, category), DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_LOG_CATEGORIES)},
    {"print_format", offsetof(DDS_LoggingQosPolicy, print_format),
     DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_LOG_PRINT_FORMATS)},
};

static const DDS_XMLQosLongField DDS_XML_QOS_LOGGING_COUNTS[] = {
    {"max_bytes_per_file", offsetof(DDS_LoggingQosPolicy, max_bytes_per_file)},
    {"max_files", offsetof(DDS_LoggingQosPolicy, max_files)},
};

/* An empty text keeps the file name; a copy that cannot be made leaves none. */
static void DDS_XMLQos_setLoggingFile(DDS_XMLQos *self, char **field, const char *tag, const char *text)
{
    if (text[0] == '\0') {
        return;
    }
    DDS_String_free(*field);
    *field = DDS_String_dup(text);
    if (*field == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQos_onEndLoggingElement", DDS_LOG_OUT_OF_RESOURCES_s, tag);
        return;
    }
    DDS_XMLQos_recordField(self, field, sizeof(*field), DDS_XML_QOS_COPY_STRING);
    self->loggingSet = 1;
}

void DDS_XMLQos_onEndLoggingElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_LoggingQosPolicy *policy = (DDS_LoggingQosPolicy *)DDS_XMLQos_policyOf(self, DDS_LOGGING_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    unsigned char *bytes = (unsigned char *)policy;
    for (const DDS_XMLQosLoggingEnumeration &field : DDS_XML_QOS_LOGGING_ENUMERATIONS) {
        if (!DDS_XMLQos_tagIs(tag, field.name)) {
            continue;
        }
        /* A word outside the list is no error: the logger keeps what it had. */
        int32_t value = 0;
        if (DDS_XMLQosGrammar_matchEnumerator(text, field.values, field.count, &value)) {
            DDS_Long *target = (DDS_Long *)(bytes + field.offset);
            *target = value;
            DDS_XMLQos_recordField(self, target, sizeof(*target), DDS_XML_QOS_COPY_FIELD);
            self->loggingSet = 1;
        }
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "output_file")) {
        DDS_XMLQos_setLoggingFile(self, &policy->output_file, tag, text);
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "output_file_suffix")) {
        DDS_XMLQos_setLoggingFile(self, &policy->output_file_suffix, tag, text);
        return;
    }
    for (const DDS_XMLQosLongField &field : DDS_XML_QOS_LOGGING_COUNTS) {
        if (DDS_XMLQos_tagIs(tag, field.name)) {
            if (DDS_XMLQos_setLong(self, (DDS_Long *)(bytes + field.offset), text, DDS_BOOLEAN_TRUE, context,
                                   __func__)) {
                self->loggingSet = 1;
            }
            return;
        }
    }
}
