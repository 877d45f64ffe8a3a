#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/typecode/TypeCodeExpression.h"
#include "dds/typecode/TypeCodeLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

namespace {

const char *const KIND_PRECONDITION = "tcKind = longlong, ulonglong, or double";

bool isKnownKind(int32_t kind)
{
    return kind == DDS_TK_LONGLONG || kind == DDS_TK_ULONGLONG || kind == DDS_TK_DOUBLE;
}

DDS_Boolean preconditionFailed(const char *method)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_PRECONDITION_s, KIND_PRECONDITION);
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean floatFailed(const char *method, const char *what)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_INVALID_s, what);
    return DDS_BOOLEAN_FALSE;
}

/*
 * Raw 64 bits of an integer value; a double is truncated (only mixed-kind callers reach that), saturating beyond
 * the signed 64-bit range and 0 for NaN: a constant such as 1.0 / 0.0 has no integer, and converting it as it is
 * would be undefined.
 */
uint64_t integerBits(const DDS_ExpressionValue *value)
{
    if (value->kind == DDS_TK_DOUBLE) {
        const double real = value->value.doubleValue;
        if (real != real) {
            return 0;
        }
        if (real >= 9223372036854775808.0) {
            return (uint64_t)INT64_MAX;
        }
        if (real < -9223372036854775808.0) {
            return (uint64_t)INT64_MIN;
        }
        return (uint64_t)(int64_t)real;
    }
    return value->value.unsignedLongLongValue;
}

double doubleOf(const DDS_ExpressionValue *value)
{
    if (value->kind == DDS_TK_DOUBLE) {
        return value->value.doubleValue;
    }
    if (value->kind == DDS_TK_ULONGLONG) {
        return (double)value->value.unsignedLongLongValue;
    }
    return (double)value->value.longLongValue;
}

} // namespace

DDS_Boolean DDS_ExpressionValue_set_kind(DDS_ExpressionValue *self, DDS_TCKind kind)
{
    switch (kind) {
    case DDS_TK_SHORT:
    case DDS_TK_LONG:
    case DDS_TK_CHAR:
    case DDS_TK_ENUM:
    case DDS_TK_LONGLONG:
    case DDS_TK_WCHAR:
        self->kind = DDS_TK_LONGLONG;
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_USHORT:
    case DDS_TK_ULONG:
    case DDS_TK_BOOLEAN:
    case DDS_TK_OCTET:
    case DDS_TK_ULONGLONG:
        self->kind = DDS_TK_ULONGLONG;
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_FLOAT:
    case DDS_TK_DOUBLE:
        self->kind = DDS_TK_DOUBLE;
        return DDS_BOOLEAN_TRUE;
    default:
        return DDS_BOOLEAN_FALSE;
    }
}

DDS_Boolean DDS_ExpressionValue_copy_to_typed_value(const DDS_ExpressionValue *self,
                                                    QELCdrTypeCodeAnnotationValue *destination)
{
    uint64_t bits = 0;
    switch (destination->kind) {
    case DDS_TK_STRING:
        if (self->value.stringValue == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        destination->value.stringValue = DDS_String_dup(self->value.stringValue);
        return destination->value.stringValue != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    case DDS_TK_WSTRING:
        if (self->value.stringValue == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        destination->value.wideStringValue = DDS_Wstring_dup_and_widen(self->value.stringValue);
        return destination->value.wideStringValue != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    case DDS_TK_FLOAT:
        destination->value.floatValue = (float)doubleOf(self);
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_DOUBLE:
        destination->value.doubleValue = doubleOf(self);
        return DDS_BOOLEAN_TRUE;
    default:
        break;
    }
    bits = integerBits(self);
    switch (destination->kind) {
    case DDS_TK_SHORT:
    case DDS_TK_USHORT:
    case DDS_TK_WCHAR:
        destination->value.unsignedShortValue = (uint16_t)bits;
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_ENUM:
        destination->value.unsignedLongValue = (uint32_t)bits;
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
        destination->value.octetValue = (uint8_t)bits;
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
        destination->value.unsignedLongLongValue = bits;
        return DDS_BOOLEAN_TRUE;
    default:
        return DDS_BOOLEAN_FALSE;
    }
}

DDS_Boolean DDS_ExpressionValue_toString(const DDS_ExpressionValue *self, size_t bufferSize, char *buffer)
{
    int written = -1;
    switch (self->kind) {
    case DDS_TK_DOUBLE:
        written = snprintf(buffer, bufferSize, "%lf", self->value.doubleValue);
        break;
    case DDS_TK_LONGLONG:
        written = snprintf(buffer, bufferSize, "%lld", (long long)self->value.longLongValue);
        break;
    case DDS_TK_ULONGLONG:
        written = snprintf(buffer, bufferSize, "%llu", (unsigned long long)self->value.unsignedLongLongValue);
        break;
    default:
        return preconditionFailed(__func__);
    }
    return written >= 0 && (size_t)written < bufferSize ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_ExpressionValue_fromString(DDS_ExpressionValue *self, const char *text, int radix)
{
    char *end = nullptr;
    switch (self->kind) {
    case DDS_TK_LONGLONG: {
        /* A decimal scan that stops at the first non-digit ("1.5" reads 1); out of range clamps. */
        long long parsed = strtoll(text, &end, 10);
        if (end == text) {
            return DDS_BOOLEAN_FALSE;
        }
        self->value.longLongValue = (int64_t)parsed;
        return DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_ULONGLONG:
        /* Text without digits reads as 0 and is still a success. */
        self->value.unsignedLongLongValue = (uint64_t)strtoull(text, &end, radix);
        return DDS_BOOLEAN_TRUE;
    case DDS_TK_DOUBLE: {
        double parsed = 0.0;
        if (sscanf(text, "%lf", &parsed) != 1) {
            return DDS_BOOLEAN_FALSE;
        }
        self->value.doubleValue = parsed;
        return DDS_BOOLEAN_TRUE;
    }
    default:
        return preconditionFailed(__func__);
    }
}

DDS_Boolean DDS_ExpressionValue_negate(DDS_ExpressionValue *self)
{
    if (!isKnownKind(self->kind)) {
        return preconditionFailed(__func__);
    }
    if (self->kind == DDS_TK_DOUBLE) {
        self->value.doubleValue = -self->value.doubleValue;
    } else {
        self->value.unsignedLongLongValue = 0u - self->value.unsignedLongLongValue;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ExpressionValue_bitflip(DDS_ExpressionValue *self)
{
    if (!isKnownKind(self->kind)) {
        return preconditionFailed(__func__);
    }
    if (self->kind == DDS_TK_DOUBLE) {
        return floatFailed(__func__, "bitflip operator on a float or double");
    }
    self->value.unsignedLongLongValue = ~self->value.unsignedLongLongValue;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ExpressionValue_multiply(DDS_ExpressionValue *left, const DDS_ExpressionValue *right)
{
    if (!isKnownKind(left->kind)) {
        return preconditionFailed(__func__);
    }
    if (left->kind == DDS_TK_DOUBLE) {
        left->value.doubleValue *= doubleOf(right);
    } else {
        left->value.unsignedLongLongValue *= integerBits(right);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ExpressionValue_divide(DDS_ExpressionValue *left, const DDS_ExpressionValue *right)
{
    if (!isKnownKind(left->kind)) {
        return preconditionFailed(__func__);
    }
    if (left->kind == DDS_TK_DOUBLE) {
        left->value.doubleValue /= doubleOf(right);
        return DDS_BOOLEAN_TRUE;
    }
    uint64_t divisor = integerBits(right);
    if (divisor == 0) {
        return DDS_BOOLEAN_FALSE;
    }
    if (left->kind == DDS_TK_ULONGLONG) {
        left->value.unsignedLongLongValue /= divisor;
    } else if ((int64_t)divisor == -1) {
        /* Negation wraps, so INT64_MIN / -1 stays INT64_MIN instead of trapping. */
        left->value.unsignedLongLongValue = 0u - left->value.unsignedLongLongValue;
    } else {
        left->value.longLongValue /= (int64_t)divisor;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ExpressionValue_modulo(DDS_ExpressionValue *left, const DDS_ExpressionValue *right)
{
    if (!isKnownKind(left->kind)) {
        return preconditionFailed(__func__);
    }
    if (left->kind == DDS_TK_DOUBLE) {
        return floatFailed(__func__, "modulo operator on a float or double");
    }
    uint64_t divisor = integerBits(right);
    if (divisor == 0) {
        return DDS_BOOLEAN_FALSE;
    }
    if (left->kind == DDS_TK_ULONGLONG) {
        left->value.unsignedLongLongValue %= divisor;
    } else if ((int64_t)divisor == -1) {
        left->value.longLongValue = 0;
    } else {
        left->value.longLongValue %= (int64_t)divisor;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ExpressionValue_add(DDS_ExpressionValue *left, const DDS_ExpressionValue *right)
{
    if (!isKnownKind(left->kind)) {
        return preconditionFailed(__func__);
    }
    if (left->kind == DDS_TK_DOUBLE) {
        left->value.doubleValue += doubleOf(right);
    } else {
        left->value.unsignedLongLongValue += integerBits(right);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ExpressionValue_subtract(DDS_ExpressionValue *left, const DDS_ExpressionValue *right)
{
    if (!isKnownKind(left->kind)) {
        return preconditionFailed(__func__);
    }
    if (left->kind == DDS_TK_DOUBLE) {
        left->value.doubleValue -= doubleOf(right);
    } else {
        left->value.unsignedLongLongValue -= integerBits(right);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ExpressionValue_lshift(DDS_ExpressionValue *left, const DDS_ExpressionValue *right)
{
    if (!isKnownKind(left->kind)) {
        return preconditionFailed(__func__);
    }
    if (left->kind == DDS_TK_DOUBLE) {
        return floatFailed(__func__, "left-shift operator on a float or double");
    }
    unsigned count = (unsigned)(integerBits(right) & 0xFFu);
    left->value.unsignedLongLongValue = count >= 64 ? 0u : left->value.unsignedLongLongValue << count;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ExpressionValue_rshift(DDS_ExpressionValue *left, const DDS_ExpressionValue *right)
{
    if (!isKnownKind(left->kind)) {
        return preconditionFailed(__func__);
    }
    if (left->kind == DDS_TK_DOUBLE) {
        return floatFailed(__func__, "right-shift operator on a float or double");
    }
    unsigned count = (unsigned)(integerBits(right) & 0xFFu);
    if (left->kind == DDS_TK_ULONGLONG) {
        left->value.unsignedLongLongValue = count >= 64 ? 0u : left->value.unsignedLongLongValue >> count;
    } else if (count >= 64) {
        left->value.longLongValue = left->value.longLongValue < 0 ? -1 : 0;
    } else {
        left->value.longLongValue >>= count; /* arithmetic on every supported compiler */
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ExpressionValue_and(DDS_ExpressionValue *left, const DDS_ExpressionValue *right)
{
    if (!isKnownKind(left->kind)) {
        return preconditionFailed(__func__);
    }
    if (left->kind == DDS_TK_DOUBLE) {
        return floatFailed(__func__, "& operator on a float or double");
    }
    left->value.unsignedLongLongValue &= integerBits(right);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ExpressionValue_xor(DDS_ExpressionValue *left, const DDS_ExpressionValue *right)
{
    if (!isKnownKind(left->kind)) {
        return preconditionFailed(__func__);
    }
    if (left->kind == DDS_TK_DOUBLE) {
        return floatFailed(__func__, "^ operator on a float or double");
    }
    left->value.unsignedLongLongValue ^= integerBits(right);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ExpressionValue_or(DDS_ExpressionValue *left, const DDS_ExpressionValue *right)
{
    if (!isKnownKind(left->kind)) {
        return preconditionFailed(__func__);
    }
    if (left->kind == DDS_TK_DOUBLE) {
        return floatFailed(__func__, "| operator on a float or double");
    }
    left->value.unsignedLongLongValue |= integerBits(right);
    return DDS_BOOLEAN_TRUE;
}
