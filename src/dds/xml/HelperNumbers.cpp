/* Number and symbol reading shared by the value converters. */

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/HelperI.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

#define DDS_XML_SYMBOL_PREFIX "DDS_"

QELBool DDS_XMLHelper_checkConverterArguments(const void *value, const char *str, QELXMLContext *context)
{
    if (context == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "context");
        return QEL_FALSE;
    }
    if (value == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "value");
        context->error = 1;
        return QEL_FALSE;
    }
    if (str == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "str");
        context->error = 1;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool DDS_XMLHelper_findSymbol(int64_t *value, const char *str, const DDS_XMLHelperSymbol *table, size_t count)
{
    const size_t prefixLength = sizeof(DDS_XML_SYMBOL_PREFIX) - 1;
    const char *unprefixed = (strlen(str) >= prefixLength &&
                              REDAString_compareIgnoreCaseN(str, DDS_XML_SYMBOL_PREFIX, (int32_t)prefixLength) == 0)
                                 ? str + prefixLength
                                 : nullptr;
    for (size_t i = 0; i < count; ++i) {
        if (REDAString_compareIgnoreCase(str, table[i].name) == 0 ||
            (table[i].prefixed && unprefixed != nullptr &&
             REDAString_compareIgnoreCase(unprefixed, table[i].name) == 0)) {
            *value = table[i].value;
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

static int DDS_XMLHelper_baseOf(const char *str)
{
    return (str[0] == '0' && (str[1] == 'x' || str[1] == 'X')) ? 16 : 10;
}

QELBool DDS_XMLHelper_readSigned(int64_t *value, const char *str)
{
    char *end = nullptr;
    errno = 0;
    long long number = strtoll(str, &end, DDS_XMLHelper_baseOf(str));
    if (end == str) {
        return QEL_FALSE;
    }
    *value = (int64_t)number;
    return QEL_TRUE;
}

/*
 * The C library's unsigned conversion with a 32-bit unsigned long: a
 * magnitude beyond 32 bits gives the largest value, a minus sign negates
 * modulo 2^32 (so "-1" is 4294967295).
 */
QELBool DDS_XMLHelper_readUnsigned32(uint32_t *value, const char *str)
{
    int base = DDS_XMLHelper_baseOf(str);
    const char *digits = str;
    while (isspace((unsigned char)*digits)) {
        ++digits;
    }
    QELBool negative = QEL_FALSE;
    if (*digits == '+' || *digits == '-') {
        negative = (*digits == '-');
        ++digits;
    }
    /* The library takes one sign only, directly before the digits. */
    if (isspace((unsigned char)*digits) || *digits == '+' || *digits == '-') {
        return QEL_FALSE;
    }
    char *end = nullptr;
    errno = 0;
    unsigned long long magnitude = strtoull(digits, &end, base);
    if (end == digits) {
        return QEL_FALSE;
    }
    if (errno == ERANGE || magnitude > 0xFFFFFFFFull) {
        *value = 0xFFFFFFFFu;
    } else {
        *value = negative ? (uint32_t)(0u - (uint32_t)magnitude) : (uint32_t)magnitude;
    }
    return QEL_TRUE;
}
