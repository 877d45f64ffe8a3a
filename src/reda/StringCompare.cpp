#include "reda/String.h"

#include <ctype.h>
#include <string.h>

int REDAString_compare(const char *left, const char *right)
{
    const unsigned char *l = (const unsigned char *)left;
    const unsigned char *r = (const unsigned char *)right;
    while (*l != '\0' && *l == *r) {
        ++l;
        ++r;
    }
    if (*l == *r) {
        return 0;
    }
    return (*l < *r) ? -1 : 1;
}

int REDAString_compareIgnoreCaseN(const char *left, const char *right, int32_t n)
{
    const unsigned char *l = (const unsigned char *)left;
    const unsigned char *r = (const unsigned char *)right;
    for (int32_t i = 0; n == 0 || i < n; ++i) {
        /* Equal bytes need no case folding, whatever the locale. */
        if (l[i] == r[i]) {
            if (l[i] == '\0') {
                break;
            }
            continue;
        }
        int lu = toupper(l[i]);
        int ru = toupper(r[i]);
        if (lu != ru) {
            return lu - ru;
        }
        if (lu == '\0') {
            break;
        }
    }
    return 0;
}

int REDAString_compareIgnoreCase(const char *left, const char *right)
{
    /* Names are mostly compared with themselves as written: equal texts need no byte-by-byte walk. */
    if (strcmp(left, right) == 0) {
        return 0;
    }
    return REDAString_compareIgnoreCaseN(left, right, 0);
}

const char *REDAString_findIgnoreCase(const char *text, const char *sub)
{
    if (text == nullptr || sub == nullptr || sub[0] == '\0') {
        return text;
    }
    size_t subLength = strlen(sub);
    for (const char *p = text; *p != '\0'; ++p) {
        if (REDAString_compareIgnoreCaseN(p, sub, (int32_t)subLength) == 0) {
            return p;
        }
    }
    return nullptr;
}

const char *REDAString_findChar(int32_t *lengthOut, const char *text, char c)
{
    const char *p = text;
    while (*p != '\0' && *p != c) {
        ++p;
    }
    *lengthOut = (int32_t)(p - text);
    if (*p == '\0') {
        return nullptr;
    }
    return p + 1;
}

const char *REDAString_afterLastChar(const char *text, char c)
{
    const char *last = strrchr(text, c);
    return (last == nullptr) ? nullptr : last + 1;
}

const char *REDAString_skipWhitespace(const char *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    while (*text != '\0' && isspace((unsigned char)*text)) {
        ++text;
    }
    return text;
}

const char *REDAString_startsWithIgnoreCase(const char *text, const char *prefix)
{
    text = REDAString_skipWhitespace(text);
    if (text == nullptr || *text == '\0') {
        return nullptr;
    }
    size_t prefixLength = strlen(prefix);
    if (REDAString_compareIgnoreCaseN(text, prefix, (int32_t)prefixLength) != 0 && prefixLength != 0) {
        return nullptr;
    }
    return text + prefixLength;
}
