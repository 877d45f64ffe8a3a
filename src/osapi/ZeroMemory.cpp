#include <string.h>

#include "osapi/Utility.h"

static const unsigned char QELOsapiUtility_g_zeroBlock[32] = {0};

QELBool QELOsapiUtility_isZeroMemory(const void *memory, size_t length)
{
    const unsigned char *bytes = (const unsigned char *)memory;
    if (length > 0 && bytes == nullptr) {
        return QEL_FALSE;
    }
    while (length >= sizeof(QELOsapiUtility_g_zeroBlock)) {
        if (memcmp(bytes, QELOsapiUtility_g_zeroBlock, sizeof(QELOsapiUtility_g_zeroBlock)) != 0) {
            return QEL_FALSE;
        }
        bytes += sizeof(QELOsapiUtility_g_zeroBlock);
        length -= sizeof(QELOsapiUtility_g_zeroBlock);
    }
    while (length >= sizeof(uint32_t)) {
        uint32_t word;
        memcpy(&word, bytes, sizeof(word));
        if (word != 0) {
            return QEL_FALSE;
        }
        bytes += sizeof(word);
        length -= sizeof(word);
    }
    while (length > 0) {
        if (*bytes != 0) {
            return QEL_FALSE;
        }
        ++bytes;
        --length;
    }
    return QEL_TRUE;
}
