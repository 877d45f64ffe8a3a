#include "log/CommonMessages.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Utility.h"

int QELOsapiUtility_stringUtf16ToUtf8(char *destination, int size, const char16_t *units, int count)
{
    if (units == nullptr && count > 0) {
        return -2;
    }
    int written = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_UTILITY, QEL_LOG_LEVEL_ERROR, QEL_LOG_INVALID_s,
                       "UTF-16 string");
            return -2;
        }
        unsigned char bytes[3];
        int needed;
        if (unit < 0x80) {
            bytes[0] = (unsigned char)unit;
            needed = 1;
        } else if (unit < 0x800) {
            bytes[0] = (unsigned char)(0xC0 | (unit >> 6));
            bytes[1] = (unsigned char)(0x80 | (unit & 0x3F));
            needed = 2;
        } else {
            bytes[0] = (unsigned char)(0xE0 | (unit >> 12));
            bytes[1] = (unsigned char)(0x80 | ((unit >> 6) & 0x3F));
            bytes[2] = (unsigned char)(0x80 | (unit & 0x3F));
            needed = 3;
        }
        /* One byte of the room always stays free; without a destination only the length is wanted. */
        if (destination != nullptr && size >= 0 && needed > size - written - 1) {
            QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_UTILITY, QEL_LOG_LEVEL_ERROR,
                       QEL_LOG_INSUFFICIENT_SPACE_dd, size, written + needed + 1);
            return -1;
        }
        if (destination != nullptr) {
            for (int b = 0; b < needed; ++b) {
                destination[written + b] = (char)bytes[b];
            }
        }
        written += needed;
    }
    return written;
}
