#include <string.h>

#include "cdr/CdrLog.h"
#include "cdr/TypeCode.h"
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

uint32_t kindOf(const QELCdrTypeCode *tc) { return tc != nullptr ? (tc->kind & QEL_CDR_TYPECODE_KIND_MASK) : 0u; }

const QELCdrTypeCode *followElements(const QELCdrTypeCode *tc, int *depth)
{
    while (tc != nullptr && !QELCdrTypeCode_isSerialized(tc) &&
           (kindOf(tc) == DDS_TK_SEQUENCE || kindOf(tc) == DDS_TK_ARRAY || kindOf(tc) == DDS_TK_ALIAS) &&
           ++*depth <= QEL_CDR_TYPECODE_MAX_DEPTH) {
        tc = tc->contentType;
    }
    return tc;
}

bool usesInheritance(const QELCdrTypeCode *tc, int depth, bool *ok)
{
    tc = followElements(tc, &depth);
    if (tc == nullptr || depth > QEL_CDR_TYPECODE_MAX_DEPTH) return false;
    if (QELCdrTypeCode_isSerialized(tc)) {
        *ok = false;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_CDR_LOG_FAILURE_BANG_s, "get kind");
        return false;
    }
    uint32_t kind = kindOf(tc);
    if (kind == DDS_TK_VALUE && tc->contentType != nullptr && kindOf(tc->contentType) != DDS_TK_NULL) return true;
    if (kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) {
        for (uint32_t i = 0; i < tc->memberCount && *ok; ++i) {
            if (usesInheritance(tc->members[i].type, depth + 1, ok)) return true;
        }
    }
    return false;
}

bool externalMembers(const QELCdrTypeCode *tc, int depth, bool *ok)
{
    for (; tc != nullptr && depth <= QEL_CDR_TYPECODE_MAX_DEPTH; ++depth) {
        uint32_t kind = kindOf(tc);
        if (QELCdrTypeCode_isSerialized(tc)) break;
        if (kind == DDS_TK_ALIAS && tc->isPointer) return true;
        if (kind != DDS_TK_SEQUENCE && kind != DDS_TK_ARRAY && kind != DDS_TK_ALIAS) break;
        tc = tc->contentType;
    }
    if (tc == nullptr || depth > QEL_CDR_TYPECODE_MAX_DEPTH) return false;
    uint32_t kind = kindOf(tc);
    bool aggregate = kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE;
    if (QELCdrTypeCode_isSerialized(tc)) {
        if (aggregate || kind == 0) {
            *ok = false;
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_CDR_LOG_FAILURE_BANG_s, "get member");
        }
        return false;
    }
    if (kind == DDS_TK_VALUE && tc->contentType != nullptr && kindOf(tc->contentType) != DDS_TK_NULL &&
        externalMembers(tc->contentType, depth + 1, ok)) {
        return true;
    }
    if (aggregate) {
        for (uint32_t i = 0; i < tc->memberCount && *ok; ++i) {
            if (tc->members[i].isPointer || externalMembers(tc->members[i].type, depth + 1, ok)) return true;
        }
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
