#include <string.h>

#include "dds/config/ConfigLoggerI.h"
#include "dds/qos/DomainParticipantFactoryQos.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_CONFIG);

/* Every submodule of a module. */
#define HUVA_CONFIG_ALL_SUBMODULES 0xFFFFFFFFu
#define HUVA_CONFIG_CATEGORY_MODULE_MAX 6
/* The reserved pair of the API category, which has no module id. */
#define HUVA_CONFIG_RESERVED_API_PAIR 1u

/*
 * The modules each category sets, by log module id: a module that is not
 * linked into the program keeps the setting until it registers.
 */
struct HUVA_Config_CategoryRow {
    int32_t category;
    uint32_t moduleIds[HUVA_CONFIG_CATEGORY_MODULE_MAX]; /* zero-terminated */
};

static const HUVA_Config_CategoryRow HUVA_Config_g_categories[] = {
    {HUVA_CONFIG_LOG_CATEGORY_PLATFORM, {0x202u, 0x203u, 0x205u}},
    {HUVA_CONFIG_LOG_CATEGORY_COMMUNICATION, {0x22cu, 0x207u, 0x20au, 0x208u, 0x209u, 0x20bu}},
    {HUVA_CONFIG_LOG_CATEGORY_DATABASE, {0x206u, 0x204u}},
    {HUVA_CONFIG_LOG_CATEGORY_ENTITIES, {0x216u, 0x20du, 0x20cu}},
    {HUVA_CONFIG_LOG_CATEGORY_API, {HUVA_CONFIG_RESERVED_API_PAIR, 0x20fu}},
};

static HUVA_Config_Logger HUVA_Config_Logger_g_instance = {0, nullptr, nullptr, nullptr};

HUVA_Config_Logger *HUVA_Config_Logger_get_instance(void)
{
    return &HUVA_Config_Logger_g_instance;
}

static void HUVA_Config_Logger_setCategoryMasks(const HUVA_Config_CategoryRow *row, int32_t verbosity)
{
    for (int i = 0; i < HUVA_CONFIG_CATEGORY_MODULE_MAX && row->moduleIds[i] != 0u; ++i) {
        if (row->moduleIds[i] == HUVA_CONFIG_RESERVED_API_PAIR) {
            ReservedApiLog_setMasks(HUVA_CONFIG_ALL_SUBMODULES, (uint32_t)verbosity);
        } else {
            QELLog_setModuleMasks(row->moduleIds[i], HUVA_CONFIG_ALL_SUBMODULES, (uint32_t)verbosity);
        }
    }
}

DDS_Boolean HUVA_Config_Logger_set_verbosity_by_category(HUVA_Config_Logger *self, int32_t category, int32_t verbosity)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    const size_t rowCount = sizeof(HUVA_Config_g_categories) / sizeof(HUVA_Config_g_categories[0]);
    if (category == HUVA_CONFIG_LOG_CATEGORY_ALL) {
        for (size_t i = 0; i < rowCount; ++i) {
            HUVA_Config_Logger_setCategoryMasks(&HUVA_Config_g_categories[i], verbosity);
        }
        return DDS_BOOLEAN_TRUE;
    }
    for (size_t i = 0; i < rowCount; ++i) {
        if (HUVA_Config_g_categories[i].category == category) {
            HUVA_Config_Logger_setCategoryMasks(&HUVA_Config_g_categories[i], verbosity);
            return DDS_BOOLEAN_TRUE;
        }
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "category");
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean HUVA_Config_Logger_set_print_format(HUVA_Config_Logger *self, int32_t format)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    ADVLOGLogger_setPrintMask((uint32_t)format & 0xFF00u, nullptr, ADVLOG_SCOPE_GLOBAL);
    QELLog_g_printFormat = (uint32_t)format & 0xFFu;
    self->flags |= HUVA_CONFIG_LOGGER_FLAG_PRINT_FORMAT_SET;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean HUVA_Config_Logger_set_logging_qosI(HUVA_Config_Logger *self, const DDS_LoggingQosPolicy *policy)
{
    if (self == nullptr || policy == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "policy");
        return DDS_BOOLEAN_FALSE;
    }
    HUVA_Config_Logger_set_verbosity_by_category(self, policy->category, policy->verbosity);
    HUVA_Config_Logger_set_print_format(self, policy->print_format);
    if (policy->max_bytes_per_file > 0) {
        HUVA_Config_Logger_set_output_file_name(self, nullptr);
        return HUVA_Config_Logger_set_output_file_set(self, policy->output_file, policy->output_file_suffix,
                                                      policy->max_bytes_per_file, policy->max_files);
    }
    HUVA_Config_Logger_set_output_file_set(self, nullptr, nullptr, 0, 0);
    /* A file that cannot be opened is a failure, not a silent switch to standard output. */
    return HUVA_Config_Logger_set_output_file_name(self, policy->output_file);
}

DDS_Boolean HUVA_Config_Logger_isSecurityMessageI(const char *text)
{
    static const char *const prefixes[] = {"HUVA_Transport_TLS_", "QELTLS_", "HUVA_Transport_DTLS_"};
    static const char *const words[] = {"OpenSSL",     "engine",      "Engine",    "key",       "Key",
                                        "certificate", "Certificate", "authority", "Authority", "Bad DTLS"};
    if (text == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    bool prefixed = false;
    for (const char *prefix : prefixes) {
        if (strncmp(text, prefix, strlen(prefix)) == 0) {
            prefixed = true;
            break;
        }
    }
    if (!prefixed) {
        return DDS_BOOLEAN_FALSE;
    }
    for (const char *word : words) {
        if (strstr(text, word) != nullptr) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

int32_t HUVA_Config_Logger_toMessageLevelI(uint32_t advlogLevel)
{
    switch (advlogLevel) {
    case QEL_LOG_LEVEL_ERROR:
        return HUVA_CONFIG_LOGGER_MESSAGE_LEVEL_ERROR;
    case QEL_LOG_LEVEL_WARNING:
        return HUVA_CONFIG_LOGGER_MESSAGE_LEVEL_WARNING;
    case QEL_LOG_LEVEL_LOCAL:
        return HUVA_CONFIG_LOGGER_MESSAGE_LEVEL_STATUS_LOCAL;
    case QEL_LOG_LEVEL_REMOTE:
        return HUVA_CONFIG_LOGGER_MESSAGE_LEVEL_STATUS_REMOTE;
    default:
        return HUVA_CONFIG_LOGGER_MESSAGE_LEVEL_OTHER;
    }
}
