/* Attribute lookup, white-space trimming and expansion of "$(NAME)" references. */

#include <stdint.h>
#include <string.h>

#include "osapi/Utility.h"
#include "xml/Helper.h"
#include "xml/Object.h"
#include "xml/XmlLog.h"

QEL_LOG_SITE(QELXMLLog_g_masks, QEL_XML_SUBMODULE_MASK_PARSER);

const char *QELXMLHelper_getAttributeValue(const char **attributes, const char *name)
{
    if (attributes == nullptr) {
        return nullptr;
    }
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        /* Every start tag asks for "name" among a few attributes that mostly begin otherwise. */
        if (attributes[i][0] == name[0] && strcmp(attributes[i], name) == 0) {
            return attributes[i + 1];
        }
    }
    return nullptr;
}

/*
 * The white space of isspace() below 0x80, the same in every locale; bytes
 * 0x80 to 0xFF belong to multi-byte characters, never to white space.
 */
static bool QELXMLHelper_isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char *QELXMLHelper_trimWhitespace(char *text)
{
    return QELXMLHelper_trimWhitespaceOfLength(text, strlen(text));
}

char *QELXMLHelper_trimWhitespaceOfLength(char *text, size_t length)
{
    size_t start = 0;
    while (start < length && QELXMLHelper_isSpace(text[start])) {
        ++start;
    }
    while (length > start && QELXMLHelper_isSpace(text[length - 1])) {
        --length;
    }
    if (start > 0) {
        memmove(text, text + start, length - start);
    }
    text[length - start] = '\0';
    return text;
}

char *QELXMLHelper_expandEnvironmentVariables(char *text)
{
    char name[QEL_XML_OBJECT_NAME_MAX_LENGTH + 1];
    char value[QEL_OSAPI_ENV_VALUE_MIN_LENGTH];
    int replacements = 0;

    for (char *reference = strstr(text, "$("); reference != nullptr; reference = strstr(text, "$(")) {
        char *close = strchr(reference + 2, ')');
        if (close == nullptr) {
            return nullptr;
        }
        size_t nameLength = (size_t)(close - (reference + 2));
        /* A name too long for any variable is one that is not set. */
        if (nameLength > QEL_XML_OBJECT_NAME_MAX_LENGTH) {
            memcpy(name, reference + 2, QEL_XML_OBJECT_NAME_MAX_LENGTH);
            name[QEL_XML_OBJECT_NAME_MAX_LENGTH] = '\0';
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_UNDEFINED_ENVIRONMENT_VARIABLE_s, name);
            return nullptr;
        }
        memcpy(name, reference + 2, nameLength);
        name[nameLength] = '\0';

        /* Values may bring references of their own; a value that keeps reproducing one must not loop forever. */
        if (++replacements > QEL_XML_EXPANSION_MAX_REPLACEMENTS) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_ENDLESS_EXPANSION_s, name);
            return nullptr;
        }

        if (QELOsapi_envVarOrFileGet(value, (int)sizeof(value), name, nullptr, 0, 0) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_UNDEFINED_ENVIRONMENT_VARIABLE_s, name);
            return nullptr;
        }
        size_t textLength = strlen(text);
        size_t referenceLength = nameLength + 3;
        size_t valueLength = strlen(value);
        if (textLength - referenceLength + valueLength >= QEL_XML_EXPANDED_TEXT_MAX_LENGTH) {
            if (QELXMLLog_isEnabled(QEL_LOG_LEVEL_ERROR)) {
                QELLog_debugPrint("%s: value of '%s' too long\n", "QELXMLHelper_expandEnvironmentVariables", name);
            }
            return nullptr;
        }
        char *after = close + 1;
        memmove(reference + valueLength, after, strlen(after) + 1);
        memcpy(reference, value, valueLength);
    }
    return text;
}

size_t QELXMLHelper_formatAddress(char *out, const void *address)
{
    if (address == nullptr) {
        memcpy(out, "(nil)", sizeof("(nil)"));
        return sizeof("(nil)") - 1;
    }
    /* Two names of every anonymous object carry one: the digits are written from the last, once. */
    uint64_t value = (uint64_t)(uintptr_t)address;
    size_t count = (size_t)(64 - __builtin_clzll(value) + 3) / 4;
    out[0] = '0';
    out[1] = 'x';
    for (size_t i = count; i > 0; --i, value >>= 4) {
        out[1 + i] = "0123456789abcdef"[value & 0xf];
    }
    out[2 + count] = '\0';
    return 2 + count;
}
