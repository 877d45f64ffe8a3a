#include <string.h>

#include "cdr/CdrLog.h"
#include "cdr/TypeCode.h"
#include "log/CommonMessages.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_TYPECODE);

namespace {

uint32_t wideLength(const char16_t *text)
{
    uint32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

} // namespace

void QELCdrTypeCodeAnnotations_initialize(QELCdrTypeCodeAnnotations *record)
{
    memset(record, 0, sizeof(*record));
    record->allowedDataRepresentationMask = 5;
}

void QELCdrTypeCodeAnnotationValue_finalize(QELCdrTypeCodeAnnotationValue *value)
{
    if (value->kind == DDS_TK_STRING && value->value.stringValue != nullptr) {
        QELOsapiHeap_freeString(value->value.stringValue);
        value->value.stringValue = nullptr;
    } else if (value->kind == DDS_TK_WSTRING && value->value.wideStringValue != nullptr) {
        QELOsapiHeap_freeArray(value->value.wideStringValue);
        value->value.wideStringValue = nullptr;
    }
}

QELBool QELCdrTypeCodeAnnotationValue_copy(const QELCdrTypeCodeAnnotationValue *source,
                                           QELCdrTypeCodeAnnotationValue *destination)
{
    QELCdrTypeCodeAnnotationValue_finalize(destination);
    destination->kind = source->kind;
    if (source->kind == DDS_TK_STRING) {
        destination->value.stringValue = nullptr;
        if (source->value.stringValue != nullptr) {
            size_t n = strlen(source->value.stringValue);
            QELOsapiHeap_allocateString(&destination->value.stringValue, n);
            if (destination->value.stringValue == nullptr) return QEL_FALSE;
            memcpy(destination->value.stringValue, source->value.stringValue, n + 1);
        }
    } else if (source->kind == DDS_TK_WSTRING) {
        destination->value.wideStringValue = nullptr;
        if (source->value.wideStringValue != nullptr) {
            uint32_t n = wideLength(source->value.wideStringValue);
            QELOsapiHeap_allocateArray(&destination->value.wideStringValue, (uint64_t)n + 1, char16_t);
            if (destination->value.wideStringValue == nullptr) return QEL_FALSE;
            memcpy(destination->value.wideStringValue, source->value.wideStringValue, ((size_t)n + 1) * 2);
        }
    } else {
        memcpy(destination->value.bytes, source->value.bytes, sizeof(destination->value.bytes));
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeCodeAnnotations_copy(QELCdrTypeCodeAnnotations *destination,
                                       const QELCdrTypeCodeAnnotations *source)
{
    if (!QELCdrTypeCodeAnnotationValue_copy(&source->defaultValue, &destination->defaultValue) ||
        !QELCdrTypeCodeAnnotationValue_copy(&source->maximumValue, &destination->maximumValue) ||
        !QELCdrTypeCodeAnnotationValue_copy(&source->minimumValue, &destination->minimumValue)) {
        return QEL_FALSE;
    }
    destination->allowedDataRepresentationMask = source->allowedDataRepresentationMask;
    return QEL_TRUE;
}

void QELCdrTypeCodeAnnotations_finalize(QELCdrTypeCodeAnnotations *record)
{
    QELCdrTypeCodeAnnotationValue_finalize(&record->defaultValue);
    QELCdrTypeCodeAnnotationValue_finalize(&record->maximumValue);
    QELCdrTypeCodeAnnotationValue_finalize(&record->minimumValue);
}

QELBool QELCdrTypeCodeAnnotationValue_isGreater(const QELCdrTypeCodeAnnotationValue *a,
                                                const QELCdrTypeCodeAnnotationValue *b)
{
    if (a->kind != b->kind) return QEL_FALSE;
    const auto &x = a->value;
    const auto &y = b->value;
    bool greater = false;
    switch (a->kind) {
    case DDS_TK_SHORT: greater = x.shortValue > y.shortValue; break;
    case DDS_TK_LONG:
    case DDS_TK_ENUM: greater = x.longValue > y.longValue; break;
    case DDS_TK_USHORT:
    case DDS_TK_WCHAR: greater = x.unsignedShortValue > y.unsignedShortValue; break;
    case DDS_TK_ULONG: greater = x.unsignedLongValue > y.unsignedLongValue; break;
    case DDS_TK_BOOLEAN:
    case DDS_TK_OCTET: greater = x.octetValue > y.octetValue; break;
    case DDS_TK_CHAR: greater = (int8_t)x.octetValue > (int8_t)y.octetValue; break;
    case DDS_TK_FLOAT: greater = x.floatValue > y.floatValue; break;
    case DDS_TK_DOUBLE: greater = x.doubleValue > y.doubleValue; break;
    case DDS_TK_LONGLONG: greater = x.longLongValue > y.longLongValue; break;
    case DDS_TK_ULONGLONG: greater = x.unsignedLongLongValue > y.unsignedLongLongValue; break;
    case DDS_TK_STRING:
        greater = x.stringValue != nullptr && y.stringValue != nullptr && strcmp(x.stringValue, y.stringValue) > 0;
        break;
    case DDS_TK_WSTRING: {
        /* Wide strings only tell equal from different: "greater" means different. */
        if (x.wideStringValue == nullptr || y.wideStringValue == nullptr) break;
        uint32_t n = wideLength(x.wideStringValue);
        greater = n != wideLength(y.wideStringValue) || memcmp(x.wideStringValue, y.wideStringValue, (size_t)n * 2) != 0;
        break;
    }
    default: break;
    }
    return greater ? QEL_TRUE : QEL_FALSE;
}

QELCdrTypeCodeAnnotations *QELCdrTypeCode_getAnnotations(QELCdrTypeCode *typeCode)
{
    if (typeCode == nullptr || QELCdrTypeCode_isSerialized(typeCode)) return nullptr;
    return &typeCode->annotations;
}

QELCdrTypeCodeAnnotations *QELCdrTypeCode_getMemberAnnotations(QELCdrTypeCode *typeCode, uint32_t i)
{
    if (typeCode == nullptr || QELCdrTypeCode_isSerialized(typeCode) || typeCode->members == nullptr ||
        i >= typeCode->memberCount) {
        return nullptr;
    }
    return &typeCode->members[i].annotations;
}

namespace {

bool isAggregate(DDS_TCKind kind)
{
    return kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE;
}

bool fail(bool *ok, const QELLogMessage &record, const char *what)
{
    *ok = false;
    QEL_LOG(QEL_LOG_LEVEL_ERROR, record, what);
    return false;
}

/*
 * Kind of the type behind sequence, array and alias element types. Read
 * through the accessors, as member types may be held serialized; stops at a
 * pointer alias when one is asked for.
 */
const QELCdrTypeCode *followElements(const QELCdrTypeCode *tc, int *depth, DDS_TCKind *kind, bool *pointerAlias,
                                     bool *ok)
{
    for (; tc != nullptr && *depth <= QEL_CDR_TYPECODE_MAX_DEPTH; ++*depth) {
        if (!QELCdrTypeCode_getKind(tc, kind)) {
            fail(ok, QEL_LOG_GET_FAILURE_s, "kind");
            return nullptr;
        }
        if (*kind == DDS_TK_ALIAS && pointerAlias != nullptr) {
            QELBool isPointer = QEL_FALSE;
            if (!QELCdrTypeCode_isAliasPointer(tc, &isPointer)) {
                fail(ok, QEL_CDR_LOG_FAILURE_BANG_s, "is_alias_pointer");
                return nullptr;
            }
            if (isPointer) {
                *pointerAlias = true;
                return tc;
            }
        }
        if (*kind != DDS_TK_SEQUENCE && *kind != DDS_TK_ARRAY && *kind != DDS_TK_ALIAS) {
            return tc;
        }
        tc = QELCdrTypeCode_getContentType(tc);
    }
    return nullptr;
}

bool usesInheritance(const QELCdrTypeCode *tc, int depth, bool *ok)
{
    DDS_TCKind kind = 0;
    tc = followElements(tc, &depth, &kind, nullptr, ok);
    if (tc == nullptr || depth > QEL_CDR_TYPECODE_MAX_DEPTH) return false;
    if (kind == DDS_TK_VALUE) {
        const QELCdrTypeCode *base = QELCdrTypeCode_getConcreteBaseType(tc);
        DDS_TCKind baseKind = 0;
        if (base == nullptr || !QELCdrTypeCode_getKind(base, &baseKind))
            return fail(ok, QEL_CDR_LOG_FAILURE_BANG_s, "equal");
        if (baseKind != DDS_TK_NULL)
            return true;
    }
    if (!isAggregate(kind))
        return false;
    uint32_t count = 0;
    if (!QELCdrTypeCode_getMemberCount(tc, &count))
        return fail(ok, QEL_LOG_GET_FAILURE_s, "member count");
    for (uint32_t i = 0; i < count && *ok; ++i) {
        const QELCdrTypeCode *type = QELCdrTypeCode_getMemberType(tc, i);
        if (type == nullptr)
            return fail(ok, QEL_LOG_GET_FAILURE_s, "member type");
        if (usesInheritance(type, depth + 1, ok))
            return true;
    }
    return false;
}

bool externalMembers(const QELCdrTypeCode *tc, int depth, bool *ok)
{
    DDS_TCKind kind = 0;
    bool pointerAlias = false;
    tc = followElements(tc, &depth, &kind, &pointerAlias, ok);
    if (pointerAlias)
        return true;
    if (tc == nullptr || depth > QEL_CDR_TYPECODE_MAX_DEPTH || !isAggregate(kind))
        return false;
    /* Pointer flags are read from the plain member records. */
    if (QELCdrTypeCode_isSerialized(tc))
        return fail(ok, QEL_LOG_GET_FAILURE_s, "member");
    if (kind == DDS_TK_VALUE && tc->contentType != nullptr && externalMembers(tc->contentType, depth + 1, ok)) {
        return true;
    }
    for (uint32_t i = 0; i < tc->memberCount && *ok; ++i) {
        if (tc->members[i].isPointer || externalMembers(tc->members[i].type, depth + 1, ok))
            return true;
    }
    return false;
}

} // namespace

QELBool QELCdrTypeCodeUtils_type_uses_inheritance(const QELCdrTypeCode *typeCode, QELBool *uses)
{
    bool ok = true;
    bool result = usesInheritance(typeCode, 0, &ok);
    if (!ok) return QEL_FALSE;
    *uses = result ? QEL_TRUE : QEL_FALSE;
    return QEL_TRUE;
}

QELBool QELCdrTypeCodeUtils_type_has_external_members(const QELCdrTypeCode *typeCode, QELBool *has)
{
    bool ok = true;
    bool result = externalMembers(typeCode, 0, &ok);
    if (!ok) return QEL_FALSE;
    *has = result ? QEL_TRUE : QEL_FALSE;
    return QEL_TRUE;
}
