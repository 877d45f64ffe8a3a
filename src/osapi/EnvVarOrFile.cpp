#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "log/CommonMessages.h"
#include "osapi/File.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Utility.h"

#define QEL_OSAPI_ENV_FILE_PIECE 511
#define QEL_OSAPI_ENV_FILE_ROOM (QEL_OSAPI_ENV_VALUE_MIN_LENGTH - 1)

/* Folding state carried from one piece of the file to the next. */
struct QELOsapiEnvFilter {
    char *output;
    size_t written;
    bool separatorPending;
    bool inComment;
    char separator;
    char comment;
};

/* False when the room is used up. */
static bool QELOsapiEnvFilter_write(QELOsapiEnvFilter *self, char c)
{
    if (self->written >= QEL_OSAPI_ENV_FILE_ROOM) {
        return false;
    }
    self->output[self->written++] = c;
    return true;
}

static bool QELOsapiEnvFilter_isBlank(const QELOsapiEnvFilter *self, char c)
{
    return c == self->separator || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

static bool QELOsapiEnvFilter_feed(QELOsapiEnvFilter *self, const char *piece, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        char c = piece[i];
        if (self->inComment) {
            if (c != '\n' && c != '\r') {
                continue;
            }
            self->inComment = false;
        } else if (c == self->comment) {
            self->inComment = true;
            continue;
        }
        if (QELOsapiEnvFilter_isBlank(self, c)) {
            if (!self->separatorPending && !QELOsapiEnvFilter_write(self, self->separator)) {
                return false;
            }
            self->separatorPending = true;
        } else {
            if (!QELOsapiEnvFilter_write(self, c)) {
                return false;
            }
            self->separatorPending = false;
        }
    }
    return true;
}

static char *QELOsapi_fileValueGet(char *buffer, FILE *file, const char *filePath, char separator,
                                   char commentCharacter)
{
    QELOsapiEnvFilter filter = {buffer, 0, true, false, separator, commentCharacter};
    char piece[QEL_OSAPI_ENV_FILE_PIECE];
    for (;;) {
        size_t read = fread(piece, 1, sizeof(piece), file);
        if (read == 0) {
            if (ferror(file)) {
                QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_UTILITY, QEL_LOG_LEVEL_ERROR,
                           QEL_OSAPI_LOG_FILE_READ_ERROR_ds, ferror(file), filePath);
            }
            break;
        }
        if (!QELOsapiEnvFilter_feed(&filter, piece, read)) {
            QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_UTILITY, QEL_LOG_LEVEL_WARNING,
                       QEL_OSAPI_LOG_FILE_TOO_LONG_sd, filePath, QEL_OSAPI_ENV_VALUE_MIN_LENGTH);
            break;
        }
    }
    if (ferror(file)) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_UTILITY, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_FILE_READ_ERROR_ds, -1, filePath);
        QELOsapiFile_close(file);
        return nullptr;
    }
    if (filter.written > 0 && buffer[filter.written - 1] == separator) {
        --filter.written;
    }
    buffer[filter.written] = '\0';
    QELOsapiFile_close(file);
    return buffer;
}

char *QELOsapi_envVarOrFileGet(char *buffer, int length, const char *variableName, const char *filePath,
                               char separator, char commentCharacter)
{
    if (buffer == nullptr || length < QEL_OSAPI_ENV_VALUE_MIN_LENGTH) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_UTILITY, QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        return nullptr;
    }
    if (filePath != nullptr || variableName == nullptr) {
        if (filePath == nullptr) {
            QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_UTILITY, QEL_LOG_LEVEL_ERROR,
                       QEL_LOG_PRECONDITION);
            return nullptr;
        }
        /*
         * Only a regular file holds a value: a directory opens here but fails every read, where the value must come
         * from the variable, and a FIFO without a writer would block the caller for ever.
         */
        QELOsapiFileOpenResult opened;
        FILE *file = QELOsapiFile_openRegular(filePath, &opened);
        if (file != nullptr) {
            QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_UTILITY, QEL_LOG_LEVEL_LOCAL,
                       QEL_OSAPI_LOG_USING_FILE_s, filePath);
            return QELOsapi_fileValueGet(buffer, file, filePath, separator, commentCharacter);
        }
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_UTILITY, QEL_LOG_LEVEL_LOCAL,
                   QEL_OSAPI_LOG_FILE_NOT_FOUND_s, filePath);
    }
    if (variableName == nullptr) {
        return nullptr;
    }
    const char *value = getenv(variableName);
    if (value == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_UTILITY, QEL_LOG_LEVEL_LOCAL,
                   QEL_OSAPI_LOG_ENV_VAR_NOT_FOUND_s, variableName);
        return nullptr;
    }
    QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_UTILITY, QEL_LOG_LEVEL_LOCAL,
               QEL_OSAPI_LOG_USING_ENV_VAR_s, variableName);
    size_t valueLength = strlen(value);
    if (valueLength >= (size_t)length) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_UTILITY, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_ENV_VAR_TOO_LONG_sd, variableName, length - 1);
        valueLength = (size_t)length - 1;
    }
    memcpy(buffer, value, valueLength);
    buffer[valueLength] = '\0';
    return buffer;
}
