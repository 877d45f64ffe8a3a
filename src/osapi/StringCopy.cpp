#include <string.h>

#include "log/CommonMessages.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Utility.h"

char *QELOsapiUtility_strcpy(char *destination, size_t n, const char *source)
{
    if (destination == nullptr || source == nullptr) {
        return nullptr;
    }
    size_t length = strnlen(source, n + 1);
    if (length <= n) {
        memcpy(destination, source, length + 1);
        return destination;
    }
    memcpy(destination, source, n);
    destination[n] = '\0';
    return nullptr;
}

char *QELOsapiUtility_strncpy(char *destination, size_t n, const char *source, size_t count)
{
    if (destination == nullptr || source == nullptr) {
        return nullptr;
    }
    size_t length = strnlen(source, count);
    if (length <= n) {
        memcpy(destination, source, length);
        destination[length] = '\0';
        return destination;
    }
    memcpy(destination, source, n);
    destination[n] = '\0';
    return nullptr;
}

char *QELOsapiUtility_strcat(char *destination, size_t n, const char *source)
{
    if (destination == nullptr || source == nullptr) {
        return nullptr;
    }
    size_t existing = strnlen(destination, n + 1);
    size_t added = strlen(source);
    if (existing <= n && added <= n - existing) {
        memcpy(destination + existing, source, added + 1);
        return destination;
    }
    if (existing < n) {
        memcpy(destination + existing, source, n - existing);
    }
    destination[n] = '\0';
    QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_UTILITY, QEL_LOG_LEVEL_ERROR,
               QEL_OSAPI_LOG_STRCAT_FAILURE_sds, destination, (int)n, source);
    return nullptr;
}
