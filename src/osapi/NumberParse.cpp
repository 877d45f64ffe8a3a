#include <ctype.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

#include "osapi/Utility.h"

/*
 * The conversions below behave as they would where long is 32 bits: a value
 * beyond the 32-bit range saturates instead of keeping its 64-bit value.
 */
static QELBool QELOsapiUtility_strtolInBase(const char *text, int base, int32_t *value)
{
    if (text == nullptr || value == nullptr) {
        return QEL_FALSE;
    }
    char *end = nullptr;
    long long parsed = strtoll(text, &end, base);
    if (end == text) {
        return QEL_FALSE;
    }
    if (parsed > INT32_MAX) {
        parsed = INT32_MAX;
    } else if (parsed < INT32_MIN) {
        parsed = INT32_MIN;
    }
    *value = (int32_t)parsed;
    return QEL_TRUE;
}

QELBool QELOsapiUtility_strtol(const char *text, int32_t *value)
{
    return QELOsapiUtility_strtolInBase(text, 0, value);
}

QELBool QELOsapiUtility_strtolDecimal(const char *text, int32_t *value)
{
    return QELOsapiUtility_strtolInBase(text, 10, value);
}

/*
 * A 32-bit unsigned long conversion: a magnitude beyond 32 bits saturates,
 * otherwise a minus sign negates modulo 2^32. Only blanks may come before the
 * sign and only the number after it.
 */
static bool QELOsapiUtility_toUnsigned32(const char *text, int base, uint32_t *value)
{
    const char *digits = text;
    while (isspace((unsigned char)*digits)) {
        ++digits;
    }
    bool negative = false;
    if (*digits == '-' || *digits == '+') {
        negative = (*digits == '-');
        ++digits;
    }
    /* The library would skip blanks and take a second sign here: neither is part of the number. */
    if (*digits == '-' || *digits == '+' || isspace((unsigned char)*digits)) {
        return false;
    }
    char *end = nullptr;
    unsigned long long magnitude = strtoull(digits, &end, base);
    if (end == digits) {
        return false;
    }
    if (magnitude > UINT32_MAX) {
        *value = UINT32_MAX;
    } else {
        *value = negative ? (uint32_t)(0u - (uint32_t)magnitude) : (uint32_t)magnitude;
    }
    return true;
}

static QELBool QELOsapiUtility_strtoulInBase(const char *text, int base, uint32_t *value)
{
    if (text == nullptr || value == nullptr) {
        return QEL_FALSE;
    }
    uint32_t result;
    if (!QELOsapiUtility_toUnsigned32(text, base, &result)) {
        return QEL_FALSE;
    }
    *value = result;
    return QEL_TRUE;
}

QELBool QELOsapiUtility_strtoul(const char *text, uint32_t *value)
{
    return QELOsapiUtility_strtoulInBase(text, 0, value);
}

QELBool QELOsapiUtility_strtoulDecimal(const char *text, uint32_t *value)
{
    return QELOsapiUtility_strtoulInBase(text, 10, value);
}

int32_t QELOsapiUtility_atoi(const char *text)
{
    const long long parsed = strtoll(text, nullptr, 10);
    return parsed > INT32_MAX ? INT32_MAX : parsed < INT32_MIN ? INT32_MIN : (int32_t)parsed;
}

QELBool QELOsapiUtility_strtoll(const char *text, int64_t *value)
{
    if (text == nullptr || value == nullptr) {
        return QEL_FALSE;
    }
    int64_t parsed;
    if (sscanf(text, "%" SCNd64, &parsed) != 1) {
        return QEL_FALSE;
    }
    *value = parsed;
    return QEL_TRUE;
}

QELBool QELOsapiUtility_strtoull(const char *text, uint64_t *value, int radix)
{
    if (text == nullptr || value == nullptr) {
        return QEL_FALSE;
    }
    *value = (uint64_t)strtoull(text, nullptr, radix);
    return QEL_TRUE;
}

QELBool QELOsapiUtility_strtod(const char *text, double *value)
{
    if (text == nullptr || value == nullptr) {
        return QEL_FALSE;
    }
    double parsed;
    if (sscanf(text, "%lf", &parsed) != 1) {
        return QEL_FALSE;
    }
    *value = parsed;
    return QEL_TRUE;
}

QELBool QELOsapiUtility_parseHex(const char *text, uint32_t *value)
{
    if (text == nullptr || value == nullptr) {
        return QEL_FALSE;
    }
    if (!QELOsapiUtility_toUnsigned32(text, 16, value)) {
        *value = 0;
    }
    return *value != 0 ? QEL_TRUE : QEL_FALSE;
}
