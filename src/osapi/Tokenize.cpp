#include <string.h>

#include "osapi/Utility.h"

char *QELOsapiUtility_strtok(char *text, const char *delimiters, char **cursor)
{
    if (delimiters == nullptr || cursor == nullptr) {
        return nullptr;
    }
    char *start = text != nullptr ? text : *cursor;
    if (start == nullptr) {
        return nullptr;
    }
    start += strspn(start, delimiters);
    if (*start == '\0') {
        *cursor = start;
        return nullptr;
    }
    char *end = start + strcspn(start, delimiters);
    if (*end != '\0') {
        *end = '\0';
        *cursor = end + 1;
    } else {
        *cursor = end;
    }
    return start;
}

static bool QELOsapiUtility_isBlank(char c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

char *QELOsapiUtility_trim(char *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    while (QELOsapiUtility_isBlank(*text)) {
        ++text;
    }
    size_t length = strlen(text);
    while (length > 0 && QELOsapiUtility_isBlank(text[length - 1])) {
        --length;
    }
    text[length] = '\0';
    return text;
}
