#include <string.h>

#include "log/CommonMessages.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Utility.h"

static const char QEL_OSAPI_UNKNOWN_ERROR[] = "Unknown error";

const char *QELOsapiUtility_getErrorString(char *buffer, size_t size, int errorCode)
{
    if (buffer == nullptr) {
        return QEL_OSAPI_UNKNOWN_ERROR;
    }
    /* The description alone: null when the system has no text for the code. */
    const char *text = strerrordesc_np(errorCode);
    if (text != nullptr) {
        size_t length = strlen(text);
        if (length < size) {
            memcpy(buffer, text, length + 1);
            return buffer;
        }
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_UTILITY, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_ANY_FAILURE_s, "input buffer too small");
    }
    if (size > sizeof(QEL_OSAPI_UNKNOWN_ERROR) - 1) {
        memcpy(buffer, QEL_OSAPI_UNKNOWN_ERROR, sizeof(QEL_OSAPI_UNKNOWN_ERROR));
    } else if (size > 0) {
        buffer[0] = '\0';
    }
    return QEL_OSAPI_UNKNOWN_ERROR;
}
