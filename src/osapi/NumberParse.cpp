#include <ctype.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

#include "osapi/Utility.h"

/*
 * The conversions below behave as they would where long is 32 bits: a value
 * beyond the 32-bit range saturates instead of keeping its 64-bit value.
 */
QELBool QELOsapiUtility_strtol(const char *text, int32_t *value)
{
    if (text == nullptr || value == nullptr) {
        return QEL_FALSE;
    }
    char *end = nullptr;
    long long parsed = strtoll(text, &end, 0);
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

QELBool QELOsapiUtility_strtoul(const char *text, uint32_t *value)
{
    if (text == nullptr || value == nullptr) {
        return QEL_FALSE;
    }
    const char *digits = text;
    while (isspace((unsigned char)*digits)) {
        ++digits;
    }
    bool negative = false;
    if (*digits == '-' || *digits == '+') {
        negative = (*digits == '-');
        ++digits;
    }
    char *end = nullptr;
    /* A second sign is not a number: check the magnitude starts here. */
    if (*digits == '-' || *digits == '+') {
        return QEL_FALSE;
    }
    unsigned long long magnitude = strtoull(digits, &end, 0);
    if (end == digits) {
        return QEL_FALSE;
    }
    uint32_t result;
    if (magnitude > UINT32_MAX) {
        result = UINT32_MAX;
    } else {
        result = negative ? (uint32_t)(0u - (uint32_t)magnitude) : (uint32_t)magnitude;
    }
    *value = result;
    return QEL_TRUE;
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
    unsigned long long parsed = strtoull(text, nullptr, 16);
    *value = parsed > UINT32_MAX ? UINT32_MAX : (uint32_t)parsed;
    return *value != 0 ? QEL_TRUE : QEL_FALSE;
}
