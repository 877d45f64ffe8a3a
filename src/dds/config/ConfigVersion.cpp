#include <string.h>

#include "dds/config/ConfigVersion.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/ProductVersion.h"
#include "log/CommonMessages.h"
#include "osapi/Osapi.h"
#include "osapi/Semaphore.h"

#define HUVA_CONFIG_VERSION_TEXT_SIZE 512
/* Less room than this for the interface's identifier is reported. */
#define HUVA_CONFIG_VERSION_API_MIN_ROOM 14

static const char HUVA_CONFIG_API_BUILD_STRING[] = "HUVA_API_BUILD_1.0.0_x64Linux_CXX17";

DDS_ProductVersion_t HUVA_Config_Version_get_product_version(void)
{
    static DDS_ProductVersion_t version;
    static bool filled = false;
    QELOsapi_takeGlobalLock();
    if (!filled) {
        version = DDS_ProductVersion_get_current();
        filled = true;
    }
    QELOsapi_giveGlobalLock();
    return version;
}

/* The text from the two identifiers, within 512 characters. */
static void HUVA_Config_Version_build(char *text, const char *core, const char *api)
{
    size_t coreLength = strlen(core);
    if (coreLength > HUVA_CONFIG_VERSION_TEXT_SIZE - 1) {
        QELLog_log(DDSLog_g_masks, 0x200u, QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s,
                   "core version string is too long");
        memcpy(text, core, HUVA_CONFIG_VERSION_TEXT_SIZE - 1);
        text[HUVA_CONFIG_VERSION_TEXT_SIZE - 1] = '\0';
        return;
    }
    memcpy(text, core, coreLength);
    size_t length = coreLength;
    size_t room = HUVA_CONFIG_VERSION_TEXT_SIZE - 1 - coreLength;
    if (room < HUVA_CONFIG_VERSION_API_MIN_ROOM) {
        QELLog_log(DDSLog_g_masks, 0x200u, QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s,
                   "API version string is too long");
    }
    if (room > 0) {
        text[length++] = '\n';
        --room;
    }
    size_t apiLength = strnlen(api, room);
    memcpy(text + length, api, apiLength);
    length += apiLength;
    text[length] = '\0';
}

const char *HUVA_Config_Version_to_string(void)
{
    static char text[HUVA_CONFIG_VERSION_TEXT_SIZE];
    static bool made = false;
    QELOsapi_takeGlobalLock();
    if (!made) {
        HUVA_Config_Version_build(text, QELOsapi_getCoreBuildString(), HUVA_CONFIG_API_BUILD_STRING);
        made = true;
    }
    QELOsapi_giveGlobalLock();
    return text;
}
