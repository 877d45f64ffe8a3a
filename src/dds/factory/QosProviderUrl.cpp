#include <ctype.h>
#include <string.h>

#include "dds/factory/FactoryLog.h"
#include "dds/factory/QosProviderI.h"
#include "dds/infrastructure/String.h"
#include "dds/infrastructure/StringSeq.h"
#include "osapi/Utility.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

static const char *const DDS_QOS_PROVIDER_URL_GROUP_METHOD = "DDS_QosProvider_load_profiles_from_url_groupI";
static const char DDS_QOS_PROVIDER_STRING_PREFIX[] = "str://\"";
static const char DDS_QOS_PROVIDER_FILE_PREFIX[] = "file://";

static const char *DDS_QosProvider_skipBlanksI(const char *text)
{
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    return text;
}

const char *DDS_QosProvider_get_url_pathI(const char *url)
{
    const char *file = strstr(url, DDS_QOS_PROVIDER_FILE_PREFIX);
    const char *path = file != nullptr ? file + sizeof(DDS_QOS_PROVIDER_FILE_PREFIX) - 1 : url;
    /* "file:///C:/a.xml" names C:/a.xml; every other absolute path keeps its root. */
    if (path[0] == '/' && isalpha((unsigned char)path[1]) && path[2] == ':') {
        ++path;
    }
    return path;
}

DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_urlI(DDS_QosProvider *self, DDS_Boolean *found,
                                                         const char *url)
{
    *found = DDS_BOOLEAN_FALSE;
    const char *document = strstr(url, DDS_QOS_PROVIDER_STRING_PREFIX);
    if (document != nullptr) {
        char *copy = DDS_String_dup(document + sizeof(DDS_QOS_PROVIDER_STRING_PREFIX) - 1);
        if (copy == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "url string");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        char *text = QELOsapiUtility_trim(copy);
        size_t length = strlen(text);
        if (length == 0 || text[length - 1] != '"') {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_MALFORMED_URL_s, text);
            DDS_String_free(copy);
            return DDS_RETCODE_ERROR;
        }
        *found = DDS_BOOLEAN_TRUE;
        text[length - 1] = '\0';
        const char *pieces[] = {text};
        DDS_ReturnCode_t result = DDS_QosProvider_parseStringsI(self, pieces, 1);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_LOADING_PROFILES);
        }
        DDS_String_free(copy);
        return result;
    }
    const char *path = DDS_QosProvider_get_url_pathI(url);
    if (!DDS_QosProvider_fileExistsI(path)) {
        return DDS_RETCODE_OK;
    }
    *found = DDS_BOOLEAN_TRUE;
    if (DDS_QosProvider_parseFileI(self, path) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_LOADING_PROFILES_FILE_s, path);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

/* Whether the text after a '|' opens a new alternative (after white space, a "str://" or "file://" URL). */
static DDS_Boolean DDS_QosProvider_startsAlternativeI(const char *text)
{
    while (isspace((unsigned char)*text)) {
        ++text;
    }
    return strncmp(text, "str://", 6) == 0 || strncmp(text, DDS_QOS_PROVIDER_FILE_PREFIX, 7) == 0;
}

DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_url_groupI(DDS_QosProvider *self, const char *element)
{
    const char *content = element;
    size_t contentLength = strlen(element);
    const char *first = DDS_QosProvider_skipBlanksI(element);
    if (*first == '[') {
        const char *close = strrchr(first, ']');
        if (close == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, DDS_QOS_PROVIDER_URL_GROUP_METHOD, DDS_FACTORY_LOG_MALFORMED_URL_s,
                          element);
            return DDS_RETCODE_ERROR;
        }
        content = first + 1;
        contentLength = (size_t)(close - content);
    }
    char *copy = DDS_String_alloc(strlen(element) + 1);
    if (copy == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, DDS_QOS_PROVIDER_URL_GROUP_METHOD, DDS_LOG_OUT_OF_RESOURCES_s, "url list");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    memcpy(copy, content, contentLength);
    copy[contentLength] = '\0';

    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    DDS_Boolean found = DDS_BOOLEAN_FALSE;
    char *alternative = copy;
    while (alternative != nullptr && !found) {
        /* Cut the alternative at the first '|' that opens another one. */
        char *next = nullptr;
        for (char *bar = strchr(alternative, '|'); bar != nullptr; bar = strchr(bar + 1, '|')) {
            if (DDS_QosProvider_startsAlternativeI(bar + 1)) {
                *bar = '\0';
                next = bar + 1;
                while (*next == ' ' || *next == '\t' || *next == '\r' || *next == '\n') {
                    ++next;
                }
                break;
            }
        }
        result = DDS_QosProvider_load_profiles_from_urlI(self, &found, alternative);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, DDS_QOS_PROVIDER_URL_GROUP_METHOD, DDS_FACTORY_LOG_LOADING_PROFILES);
            DDS_String_free(copy);
            return result;
        }
        alternative = next;
    }
    DDS_String_free(copy);
    if (!found) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, DDS_QOS_PROVIDER_URL_GROUP_METHOD, DDS_FACTORY_LOG_OPENING_GROUP_s, element);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_url_sequenceI(DDS_QosProvider *self, DDS_StringSeq *urls)
{
    DDS_Long count = DDS_StringSeq_get_length(urls);
    for (DDS_Long i = 0; i < count; ++i) {
        const char *element = DDS_StringSeq_get(urls, i);
        DDS_ReturnCode_t result =
            DDS_QosProvider_load_profiles_from_url_groupI(self, element != nullptr ? element : "");
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_LOADING_PROFILES);
            return result;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_url_listI(DDS_QosProvider *self, const char *text)
{
    DDS_StringSeq urls = DDS_SEQUENCE_INITIALIZER;
    if (DDS_StringSeq_from_delimited_string(&urls, text, ';') != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "url list");
        DDS_StringSeq_finalize(&urls);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    DDS_Long count = DDS_StringSeq_get_length(&urls);
    for (DDS_Long i = 0; i < count && result == DDS_RETCODE_OK; ++i) {
        const char *element = DDS_StringSeq_get(&urls, i);
        result = DDS_QosProvider_load_profiles_from_url_groupI(self, element != nullptr ? element : "");
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_LOADING_PROFILES);
        }
    }
    DDS_StringSeq_finalize(&urls);
    return result;
}
