#include <math.h>
#include <string.h>

#include "xcdr/ExecutionContext.h"
#include "xcdr/TypeCodeQueries.h"
#include "xcdr/XCdrLog.h"

namespace {

const char *SOURCE = "TypePluginProgramExecution.c";

const char *typeName(const DDS_TypeCode *type) { return (type != nullptr && type->name != nullptr) ? type->name : ""; }

const char *memberName(const QELXCdrInstruction *instruction, const DDS_TypeCode *type)
{
    return QELXCdrProgram_getMemberName(instruction, type);
}

/* The bound a message prints: a string's maxLength - 1, a sequence type's bound. */
void report(const uint32_t *values, const char *routine, const QELXCdrInstruction *instruction, int32_t kind,
            const DDS_TypeCode *type)
{
    QELXCdrLogArgument args[4];
    args[0] = QELXCdrLog_text(typeName(type));
    args[1] = QELXCdrLog_text(memberName(instruction, type));
    int32_t count = 2;
    switch (kind) {
    case 6:
    case 7:
    case 14:
    case 15:
    case 24:
    case 25:
        args[2] = QELXCdrLog_unsignedLong(values != nullptr ? values[0] : 0);
        args[3] = QELXCdrLog_unsignedLong(values != nullptr ? values[1] : 0);
        count = 4;
        break;
    case 8:
    case 16:
    case 17:
        args[2] = QELXCdrLog_long(values != nullptr ? (int32_t)values[0] : 0);
        count = 3;
        break;
    default: break;
    }
    QELXCdrLog_report(SOURCE, routine, 0, QEL_XCDR_LOG_LEVEL_ERROR, kind, count, args);
}

} // namespace

void QELXCdrInterpreter_reportSerializeError(const uint32_t *values, const char *routine,
                                             const QELXCdrInstruction *instruction, int32_t messageKind,
                                             const DDS_TypeCode *type)
{
    if (messageKind != 6 && messageKind != 7 && messageKind != 8 && messageKind != 40) messageKind = 5;
    report(values, routine, instruction, messageKind, type);
}

void QELXCdrInterpreter_reportDeserializeError(const uint32_t *values, const char *routine,
                                               const QELXCdrInstruction *instruction, int32_t messageKind,
                                               const DDS_TypeCode *type)
{
    if (messageKind != 14 && messageKind != 15 && messageKind != 16 && messageKind != 17 && messageKind != 40) {
        messageKind = 13;
    }
    report(values, routine, instruction, messageKind, type);
}

void QELXCdrInterpreter_reportSkipError(const uint32_t *values, const char *routine,
                                        const QELXCdrInstruction *instruction, int32_t messageKind,
                                        const DDS_TypeCode *type)
{
    if (messageKind != 24 && messageKind != 25 && messageKind != 40) messageKind = 23;
    report(values, routine, instruction, messageKind, type);
}

QELBool QELXCdrInterpreter_isValidEnumerator(const DDS_TypeCode *enumType, int32_t value)
{
    const DDS_TypeCode *e = QELXCdrTypeCode_resolveAlias(const_cast<DDS_TypeCode *>(enumType));
    for (uint32_t i = 0; e != nullptr && i < e->memberCount; ++i) {
        if (e->members[i].ordinal == value) return QEL_TRUE;
    }
    return QEL_FALSE;
}

int32_t QELXCdrInterpreter_getDefaultEnumerator(const QELCdrTypeCodeAnnotations *rangeOverride,
                                                const QELXCdrInstruction *instruction)
{
    if (rangeOverride != nullptr && rangeOverride->defaultValue.kind != 0) {
        return rangeOverride->defaultValue.value.longValue;
    }
    if (instruction->member != nullptr && instruction->member->annotations.defaultValue.kind != 0) {
        return instruction->member->annotations.defaultValue.value.longValue;
    }
    const DDS_TypeCode *type = instruction->u1.enumType != nullptr ? instruction->u1.enumType : instruction->type;
    if (type != nullptr && type->annotations.defaultValue.kind != 0) {
        return type->annotations.defaultValue.value.longValue;
    }
    /* Without a declared default, the first enumerator. */
    return (type != nullptr && type->memberCount > 0) ? type->members[0].ordinal : 0;
}

namespace {

template <typename T>
bool inRange(T value, T minimum, T maximum)
{
    return !(value < minimum) && !(maximum < value);
}

} // namespace

QELBool QELXCdrInterpreter_checkPrimitiveRange(const void *value, const QELXCdrProgram *program,
                                               uint32_t primitiveKind, const DDS_TypeCode_Member *member,
                                               const QELCdrTypeCodeAnnotations *rangeOverride, QELBool dereference,
                                               QELBool serializing)
{
    if (dereference) {
        void *slot = value != nullptr ? *(void *const *)value : nullptr;
        if (slot != nullptr && program->externalAccessor != nullptr) slot = program->externalAccessor(slot);
        value = slot;
    }
    QELXCdrInstruction shown;
    memset(&shown, 0, sizeof(shown));
    shown.member = const_cast<DDS_TypeCode_Member *>(member);
    const DDS_TypeCode *type = program->type;
    if (value == nullptr) {
        const QELXCdrLogArgument args[] = {QELXCdrLog_text(typeName(type)), QELXCdrLog_text(memberName(&shown, type))};
        QELXCdrLog_report(SOURCE, "QELXCdrInterpreter_checkPrimitiveRange", 0, QEL_XCDR_LOG_LEVEL_ERROR, 40, 2, args);
        return QEL_FALSE;
    }
    const QELCdrTypeCodeAnnotations *range = nullptr;
    if (rangeOverride != nullptr && rangeOverride->minimumValue.kind != 0) {
        range = rangeOverride;
    } else if (member != nullptr) {
        range = &member->annotations;
    } else if (type != nullptr) {
        range = &type->annotations;
    }
    if (range == nullptr || range->minimumValue.kind == 0) return QEL_TRUE;
    const auto &lo = range->minimumValue.value;
    const auto &hi = range->maximumValue.value;
    const char *t = typeName(type);
    const char *m = memberName(&shown, type);
    bool ok = true;
    int32_t kind = 0;
    QELXCdrLogArgument args[5] = {QELXCdrLog_text(t), QELXCdrLog_text(m)};
    switch (primitiveKind) {
    case DDS_TK_SHORT:
    case DDS_TK_LONG:
    case DDS_TK_LONGLONG: {
        int64_t v, a, b;
        if (primitiveKind == DDS_TK_SHORT) {
            int16_t x;
            memcpy(&x, value, 2);
            v = x, a = lo.shortValue, b = hi.shortValue;
        } else if (primitiveKind == DDS_TK_LONG) {
            int32_t x;
            memcpy(&x, value, 4);
            v = x, a = lo.longValue, b = hi.longValue;
        } else {
            memcpy(&v, value, 8);
            a = lo.longLongValue, b = hi.longLongValue;
        }
        ok = inRange(v, a, b);
        if (serializing) {
            kind = 9;
            args[2] = QELXCdrLog_longLong(v), args[3] = QELXCdrLog_longLong(a), args[4] = QELXCdrLog_longLong(b);
        } else {
            kind = 19;
            args[2] = QELXCdrLog_long((int32_t)v), args[3] = QELXCdrLog_long((int32_t)a);
            args[4] = QELXCdrLog_long((int32_t)b);
        }
        break;
    }
    case DDS_TK_USHORT:
    case DDS_TK_ULONG:
    case DDS_TK_OCTET:
    case DDS_TK_ULONGLONG: {
        uint64_t v, a, b;
        if (primitiveKind == DDS_TK_USHORT) {
            uint16_t x;
            memcpy(&x, value, 2);
            v = x, a = lo.unsignedShortValue, b = hi.unsignedShortValue;
        } else if (primitiveKind == DDS_TK_ULONG) {
            uint32_t x;
            memcpy(&x, value, 4);
            v = x, a = lo.unsignedLongValue, b = hi.unsignedLongValue;
        } else if (primitiveKind == DDS_TK_OCTET) {
            uint8_t x;
            memcpy(&x, value, 1);
            v = x, a = lo.octetValue, b = hi.octetValue;
        } else {
            memcpy(&v, value, 8);
            a = lo.unsignedLongLongValue, b = hi.unsignedLongLongValue;
        }
        ok = inRange(v, a, b);
        if (serializing) {
            kind = 10;
            args[2] = QELXCdrLog_unsignedLongLong(v), args[3] = QELXCdrLog_unsignedLongLong(a);
            args[4] = QELXCdrLog_unsignedLongLong(b);
        } else {
            kind = 20;
            args[2] = QELXCdrLog_unsignedLong((uint32_t)v), args[3] = QELXCdrLog_unsignedLong((uint32_t)a);
            args[4] = QELXCdrLog_unsignedLong((uint32_t)b);
        }
        break;
    }
    case DDS_TK_FLOAT:
    case DDS_TK_DOUBLE: {
        double v, a, b;
        if (primitiveKind == DDS_TK_FLOAT) {
            float x;
            memcpy(&x, value, 4);
            v = x, a = lo.floatValue, b = hi.floatValue;
        } else {
            memcpy(&v, value, 8);
            a = lo.doubleValue, b = hi.doubleValue;
        }
        ok = isnan(v) || (v >= a && v <= b);
        kind = serializing ? 11 : 21;
        args[2] = QELXCdrLog_double(v), args[3] = QELXCdrLog_double(a), args[4] = QELXCdrLog_double(b);
        break;
    }
    default: return QEL_FALSE;
    }
    if (!ok) {
        QELXCdrLog_report(SOURCE, "QELXCdrInterpreter_checkPrimitiveRange", 0, QEL_XCDR_LOG_LEVEL_ERROR, kind, 5, args);
    }
    return ok ? QEL_TRUE : QEL_FALSE;
}
