#include "reda/String.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "log/Log.h"
#include "osapi/Heap.h"
#include "osapi/Utility.h"
#include "reda/REDALog.h"

QELBool REDAString_parseLong(const char *text, int32_t *value)
{
    return QELOsapiUtility_strtol(text, value);
}

QELBool REDAString_parseUnsignedShort(const char *text, uint16_t *value)
{
    if (text == nullptr) {
        return QEL_FALSE;
    }
    char *end = nullptr;
    errno = 0;
    /* Negative texts wrap to huge values and overflow saturates, so one bound test refuses both. */
    unsigned long parsed = strtoul(text, &end, 10);
    if (end == text || errno == ERANGE || parsed > 0xFFFFul) {
        return QEL_FALSE;
    }
    *value = (uint16_t)parsed;
    return QEL_TRUE;
}

QELBool REDAString_parseBoolean(const char *text, QELBool *value)
{
    struct BooleanWord {
        const char *word;
        QELBool value;
    };
    static const BooleanWord WORDS[] = {
        {"1", QEL_TRUE}, {"yes", QEL_TRUE}, {"true", QEL_TRUE},
        {"0", QEL_FALSE}, {"no", QEL_FALSE}, {"false", QEL_FALSE},
    };
    if (text == nullptr) {
        return QEL_FALSE;
    }
    for (const BooleanWord &entry : WORDS) {
        if (REDAString_compareIgnoreCase(text, entry.word) == 0) {
            *value = entry.value;
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

char *REDAString_duplicate(const char *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    size_t length = strlen(text);
    char *copy = nullptr;
    if (QELOsapiHeap_allocateString(&copy, length) == nullptr) {
        return nullptr;
    }
    memcpy(copy, text, length + 1);
    return copy;
}

void REDAString_printIndent(int level)
{
    for (int i = 0; i < level; ++i) {
        QELLog_debugPrint("   ");
    }
}

int32_t REDAString_countElements(const char *text, char separator)
{
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    int32_t count = 1;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p == separator && p[1] != '\0') {
            ++count;
        }
    }
    return count;
}

char *REDAString_tokenize(char *text, const char *delimiters, char **cursor)
{
    return QELOsapiUtility_strtok(text, delimiters, cursor);
}

QELBool REDAString_isNumber(const char *text, int32_t *floatingFlags)
{
    int dots = 0;
    int signs = 0;
    int exponents = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            continue;
        }
        if (c == '.') {
            ++dots;
        } else if (c == '+' || c == '-') {
            ++signs;
        } else if (c == 'e' || c == 'E') {
            ++exponents;
        } else {
            return QEL_FALSE;
        }
        if (dots > 1 || signs > 1 || exponents > 1) {
            return QEL_FALSE;
        }
    }
    if ((dots > 0 || exponents > 0) && floatingFlags != nullptr) {
        *floatingFlags |= 0x1;
    }
    return QEL_TRUE;
}
