#include <stdio.h>
#include <string.h>

#include "dds/factory/BuiltinProfiles.h"
#include "dds/factory/FactoryLog.h"
#include "dds/factory/QosProviderI.h"
#include "dds/infrastructure/ProductVersion.h"
#include "osapi/File.h"
#include "osapi/Utility.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/* Room for the longest accepted value, its terminator and one character that shows a value was cut. */
#define DDS_QOS_PROVIDER_VALUE_BUFFER (DDS_QOS_PROVIDER_PATH_MAX + 2)

static const char *const DDS_QOS_PROVIDER_PROFILES_FILE = "HUVA_QOS_PROFILES.xml";
static const char *const DDS_QOS_PROVIDER_USER_PROFILES_FILE = "USER_QOS_PROFILES.xml";

/* The parse keeps the first root it is given; a parse without a root yet makes it. */
static DDS_ReturnCode_t DDS_QosProvider_keepRootI(DDS_QosProvider *self, DDS_XMLObject *parsed)
{
    if (parsed == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (self->root == nullptr) {
        self->root = parsed;
    }
    return DDS_RETCODE_OK;
}

static void DDS_QosProvider_dtdPiecesI(DDS_QosProvider *self, const char *const **pieces, int *count)
{
    DDS_Long length = DDS_StringSeq_get_length(&self->profilePolicy.dtd_string_list);
    *pieces = length > 0 ? DDS_StringSeq_get_contiguous_bufferI(&self->profilePolicy.dtd_string_list) : nullptr;
    *count = length > 0 ? (int)length : 0;
}

DDS_ReturnCode_t DDS_QosProvider_parseFileI(DDS_QosProvider *self, const char *path)
{
    /*
     * The working directory's files may also be named in the environment
     * list or the policy, and a list may name one file twice or through a
     * link: read again, its profiles would clash with themselves.
     */
    if (DDS_QosProvider_is_parsed_documentI(self, path)) {
        return DDS_RETCODE_OK;
    }
    const char *const *dtdPieces = nullptr;
    int dtdCount = 0;
    DDS_QosProvider_dtdPiecesI(self, &dtdPieces, &dtdCount);
    DDS_XMLObject *parsed = DDS_XMLParser_parse_from_file(self->parser, dtdPieces, dtdCount, path, self->root);
    if (parsed != nullptr &&
        (!DDS_QosProvider_remember_loaded_fileI(self, path) || !DDS_QosProvider_remember_read_filesI(self))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "loaded file list");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_QosProvider_keepRootI(self, parsed);
}

DDS_ReturnCode_t DDS_QosProvider_parseStringsI(DDS_QosProvider *self, const char *const *pieces, int count)
{
    const char *const *dtdPieces = nullptr;
    int dtdCount = 0;
    DDS_QosProvider_dtdPiecesI(self, &dtdPieces, &dtdCount);
    DDS_XMLObject *parsed =
        DDS_XMLParser_parse_from_string(self->parser, dtdPieces, dtdCount, pieces, count, self->root);
    /* A document given as text reads files through its includes all the same. */
    if (parsed != nullptr && !DDS_QosProvider_remember_read_filesI(self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "loaded file list");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_QosProvider_keepRootI(self, parsed);
}

DDS_Boolean DDS_QosProvider_fileExistsI(const char *path)
{
    /* Opened without waiting on a FIFO; what is there but no regular file counts, so its parse refuses it aloud. */
    QELOsapiFileOpenResult opened;
    FILE *file = QELOsapiFile_openRegular(path, &opened);
    if (file == nullptr) {
        return opened == QEL_OSAPI_FILE_NOT_REGULAR ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    QELOsapiFile_close(file);
    return DDS_BOOLEAN_TRUE;
}

/* An environment value that does not fit the buffer is refused, never used cut. */
static const char *DDS_QosProvider_readEnvironmentI(char *buffer, const char *variableName, DDS_Boolean *tooLong)
{
    *tooLong = DDS_BOOLEAN_FALSE;
    if (QELOsapi_envVarOrFileGet(buffer, DDS_QOS_PROVIDER_VALUE_BUFFER, variableName, nullptr, 0, 0) == nullptr) {
        return nullptr;
    }
    if (strlen(buffer) > DDS_QOS_PROVIDER_PATH_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_VALUE_TOO_LONG_sd, variableName, DDS_QOS_PROVIDER_PATH_MAX);
        *tooLong = DDS_BOOLEAN_TRUE;
        return nullptr;
    }
    return buffer;
}

DDS_ReturnCode_t DDS_QosProvider_load_builtin_profilesI(DDS_XMLParser *parser, DDS_XMLObject **root)
{
    /* Both documents are loaded as recorded when the program was built: their text is never read again. */
    DDS_XMLObject *parsed = DDS_XMLParser_parse_from_events(parser, DDS_BuiltinProfiles_g_baselineEvents,
                                                            DDS_BuiltinProfiles_g_baselineEventsLength, *root);
    if (parsed == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_LOADING_PROFILES);
        return DDS_RETCODE_ERROR;
    }
    if (*root == nullptr) {
        *root = parsed;
    }
    parsed = DDS_XMLParser_parse_from_events(parser, DDS_BuiltinProfiles_g_mainEvents,
                                             DDS_BuiltinProfiles_g_mainEventsLength, *root);
    if (parsed == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_LOADING_PROFILES);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

/* Loads home + directory + the profiles file when it exists; found tells whether it did. */
static DDS_ReturnCode_t DDS_QosProvider_loadResourceFileI(DDS_QosProvider *self, const char *home,
                                                          const char *directory, DDS_Boolean *found)
{
    char path[DDS_QOS_PROVIDER_PATH_MAX + 1];
    *found = DDS_BOOLEAN_FALSE;
    if (strlen(home) + strlen(directory) + 23 >= sizeof(path) ||
        QELOsapiUtility_snprintf(path, sizeof(path), "%s/%s/%s", home, directory, DDS_QOS_PROVIDER_PROFILES_FILE) <
            0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "builtin profile path too long");
        return DDS_RETCODE_ERROR;
    }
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

DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_resource_dirI(DDS_QosProvider *self)
{
    char home[DDS_QOS_PROVIDER_VALUE_BUFFER];
    DDS_Boolean tooLong = DDS_BOOLEAN_FALSE;
    if (DDS_QosProvider_readEnvironmentI(home, "ZAZUVERE", &tooLong) == nullptr) {
        return tooLong ? DDS_RETCODE_ERROR : DDS_RETCODE_OK;
    }
    DDS_ProductVersion_t version = DDS_ProductVersion_get_current();
    char directory[64];
    QELOsapiUtility_snprintf(directory, sizeof(directory), "/resource/qos_profiles_%d.%d.%d/xml",
                             (int)version.major, (int)version.minor, (int)version.release);
    DDS_Boolean found = DDS_BOOLEAN_FALSE;
    DDS_ReturnCode_t result = DDS_QosProvider_loadResourceFileI(self, home, directory, &found);
    if (result != DDS_RETCODE_OK || found) {
        return result;
    }
    return DDS_QosProvider_loadResourceFileI(self, home, "/resource/xml", &found);
}

DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_env_varI(DDS_QosProvider *self)
{
    char value[DDS_QOS_PROVIDER_VALUE_BUFFER];
    DDS_Boolean tooLong = DDS_BOOLEAN_FALSE;
    if (DDS_QosProvider_readEnvironmentI(value, "HUVA_QOS_PROFILES", &tooLong) == nullptr) {
        return tooLong ? DDS_RETCODE_ERROR : DDS_RETCODE_OK;
    }
    DDS_ReturnCode_t result = DDS_QosProvider_load_profiles_from_url_listI(self, value);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_LOADING_PROFILES);
    }
    return result;
}

DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_current_dirI(DDS_QosProvider *self)
{
    const char *const files[] = {DDS_QOS_PROVIDER_PROFILES_FILE, DDS_QOS_PROVIDER_USER_PROFILES_FILE};
    DDS_Boolean exists[2];
    for (int i = 0; i < 2; ++i) {
        exists[i] = DDS_QosProvider_fileExistsI(files[i]);
    }
    for (int i = 0; i < 2; ++i) {
        if (exists[i] && DDS_QosProvider_parseFileI(self, files[i]) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_LOADING_PROFILES_FILE_s, files[i]);
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_string_sequenceI(DDS_QosProvider *self, DDS_StringSeq *pieces)
{
    DDS_Long count = DDS_StringSeq_get_length(pieces);
    if (DDS_QosProvider_parseStringsI(self, DDS_StringSeq_get_contiguous_bufferI(pieces), (int)count) !=
        DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_LOADING_PROFILES);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_policyI(DDS_QosProvider *self)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (DDS_StringSeq_get_length(&self->profilePolicy.url_list) > 0) {
        result = DDS_QosProvider_load_profiles_from_url_sequenceI(self, &self->profilePolicy.url_list);
    }
    if (result == DDS_RETCODE_OK && DDS_StringSeq_get_length(&self->profilePolicy.xml_string_list) > 0) {
        result = DDS_QosProvider_load_profiles_from_string_sequenceI(self, &self->profilePolicy.xml_string_list);
    }
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_LOADING_PROFILES);
    }
    return result;
}

DDS_ReturnCode_t DDS_QosProvider_load_profilesI(DDS_QosProvider *self, DDS_Boolean reload)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!reload && self->root != nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_QosProvider_unload_profilesI(self);
    DDS_ReturnCode_t result = DDS_QosProvider_load_builtin_profilesI(self->parser, &self->root);
    if (result == DDS_RETCODE_OK && !self->profilePolicy.skip_resource_file) {
        result = DDS_QosProvider_load_profiles_from_resource_dirI(self);
    }
    if (result == DDS_RETCODE_OK && !self->profilePolicy.skip_environment_list) {
        result = DDS_QosProvider_load_profiles_from_env_varI(self);
    }
    if (result == DDS_RETCODE_OK && !self->profilePolicy.skip_working_directory_files) {
        result = DDS_QosProvider_load_profiles_from_current_dirI(self);
    }
    if (result == DDS_RETCODE_OK) {
        result = DDS_QosProvider_load_profiles_from_policyI(self);
    }
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_LOADING_PROFILES);
        DDS_QosProvider_unload_profilesI(self);
    }
    return result;
}
