#include <stdio.h>

#include "osapi/Utility.h"

int QELOsapiUtility_vsnprintf(char *buffer, size_t size, const char *format, va_list args)
{
    if (format == nullptr) {
        return -1;
    }
    if (buffer == nullptr) {
        return vsnprintf(nullptr, 0, format, args);
    }
    int needed = vsnprintf(buffer, size, format, args);
    if (needed < 0 || (size_t)needed >= size) {
        return -1;
    }
    return needed;
}

int QELOsapiUtility_snprintf(char *buffer, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = QELOsapiUtility_vsnprintf(buffer, size, format, args);
    va_end(args);
    return result;
}

int QELOsapiUtility_snprintfEx(char *buffer, size_t size, int ignored, const char *format, ...)
{
    (void)ignored;
    va_list args;
    va_start(args, format);
    int result = QELOsapiUtility_vsnprintf(buffer, size, format, args);
    va_end(args);
    return result;
}
