#include <stdint.h>
#include <string.h>

#include "cdr/CdrLog.h"
#include "cdr/TypeCode.h"
#include "cdr/TypeCodeI.h"
#include "log/CommonMessages.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_TYPECODE);

/*
 * Annotation records derived from the kinds: the full range of a numeric
 * member, the first enumerator of an enumeration, a copy of a constructed
 * type's own record.
 */

namespace {

void logError(const char *method, const QELLogMessage &record, const char *what)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, record, what);
}

void setValue(QELCdrTypeCodeAnnotationValue *value, uint32_t kind, const void *bytes, size_t size)
{
    value->kind = kind;
    memset(value->value.bytes, 0, sizeof(value->value.bytes));
    if (bytes != nullptr)
        memcpy(value->value.bytes, bytes, size);
}

template <typename T>
void setRange(QELCdrTypeCodeAnnotations *a, uint32_t kind, T minimum, T maximum)
{
    T zero = 0;
    setValue(&a->defaultValue, kind, &zero, sizeof(T));
    setValue(&a->minimumValue, kind, &minimum, sizeof(T));
    setValue(&a->maximumValue, kind, &maximum, sizeof(T));
}

/* Kind of a member type, aliases of a serialized type followed; false when it cannot be read. */
bool resolvedKind(const QELCdrTypeCode *type, const QELCdrTypeCode **resolved, uint32_t *kind)
{
    const QELCdrTypeCode *current = type;
    for (int depth = 0; depth <= QEL_CDR_TYPECODE_MAX_DEPTH; ++depth) {
        DDS_TCKind k = 0;
        if (current == nullptr || !QELCdrTypeCode_getKind(current, &k))
            return false;
        if (k != DDS_TK_ALIAS || !QELCdrTypeCode_isSerialized(current)) {
            *resolved = current;
            *kind = (uint32_t)k;
            return true;
        }
        current = QELCdrTypeCode_getContentType(current);
    }
    return false;
}

} // namespace

QELBool QELCdrTypeCodeMember_initializeAnnotations(QELCdrTypeCodeMember *member)
{
    static const char *const method = "QELCdrTypeCodeMember_initializeAnnotations";
    QELCdrTypeCodeAnnotations *a = &member->annotations;
    QELCdrTypeCodeAnnotations_finalize(a);
    QELCdrTypeCodeAnnotations_initialize(a);
    const QELCdrTypeCode *type = nullptr;
    uint32_t kind = 0;
    if (!resolvedKind(member->type, &type, &kind)) {
        logError(method, QEL_LOG_GET_FAILURE_s, "member kind");
        return QEL_FALSE;
    }
    switch (kind) {
    case DDS_TK_SHORT:
        setRange<int16_t>(a, kind, INT16_MIN, INT16_MAX);
        break;
    case DDS_TK_LONG:
        setRange<int32_t>(a, kind, INT32_MIN, INT32_MAX);
        break;
    case DDS_TK_USHORT:
        setRange<uint16_t>(a, kind, 0, UINT16_MAX);
        break;
    case DDS_TK_ULONG:
        setRange<uint32_t>(a, kind, 0, UINT32_MAX);
        break;
    /* The documented limits of the float kinds, not the largest representable values. */
    case DDS_TK_FLOAT:
        setRange<float>(a, kind, -3.4e38f, 3.4e38f);
        break;
    case DDS_TK_DOUBLE:
        setRange<double>(a, kind, -1.7e308, 1.7e308);
        break;
    case DDS_TK_OCTET:
        setRange<uint8_t>(a, kind, 0, UINT8_MAX);
        break;
    case DDS_TK_LONGLONG:
        setRange<int64_t>(a, kind, INT64_MIN, INT64_MAX);
        break;
    case DDS_TK_ULONGLONG:
        setRange<uint64_t>(a, kind, 0, UINT64_MAX);
        break;
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_WCHAR:
        setValue(&a->defaultValue, kind, nullptr, 0);
        break;
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
        setValue(&a->defaultValue, kind, nullptr, 0);
        break;
    case DDS_TK_ENUM: {
        int32_t ordinal = 0;
        uint32_t count = 0;
        if (!QELCdrTypeCode_getMemberCount(type, &count) ||
            (count > 0 && !QELCdrTypeCode_getMemberOrdinal(type, 0, &ordinal))) {
            logError(method, QEL_LOG_GET_FAILURE_s, "default enum value");
            return QEL_FALSE;
        }
        if (count > 0)
            setValue(&a->defaultValue, kind, &ordinal, sizeof(ordinal));
        break;
    }
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
    case DDS_TK_ALIAS:
    case DDS_TK_VALUE:
        if (!QELCdrTypeCode_isSerialized(type) && !QELCdrTypeCodeAnnotations_copy(a, &type->annotations)) {
            logError(method, QEL_LOG_ANY_FAILURE_s, "copy annotations");
            return QEL_FALSE;
        }
        break;
    default:
        break; /* long double, sparse, null: nothing */
    }
    if ((member->flags & (QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED)) == 0 &&
        member->labelCount == 0) {
        QELCdrTypeCodeAnnotationValue_finalize(&a->defaultValue);
        memset(&a->defaultValue, 0, sizeof(a->defaultValue));
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_initializeAnnotations(QELCdrTypeCode *typeCode)
{
    static const char *const method = "QELCdrTypeCode_initializeAnnotations";
    if (QELCdrTypeCode_isSerialized(typeCode))
        return QEL_TRUE;
    QELCdrTypeCodeAnnotations_finalize(&typeCode->annotations);
    QELCdrTypeCodeAnnotations_initialize(&typeCode->annotations);
    uint32_t kind = typeCode->kind & QEL_CDR_TYPECODE_KIND_MASK;
    if (kind > DDS_TK_SPARSE)
        return QEL_FALSE;
    if (kind == DDS_TK_ENUM && typeCode->members != nullptr && typeCode->memberCount > 0) {
        typeCode->annotations.defaultValue.kind = DDS_TK_ENUM;
        typeCode->annotations.defaultValue.value.longValue = typeCode->members[0].ordinal;
    } else if (kind == DDS_TK_ALIAS) {
        /* The aliased type's annotations as a required member of that type would get them. */
        QELCdrTypeCodeMember member;
        memset(&member, 0, sizeof(member));
        member.type = typeCode->contentType;
        member.flags = QEL_CDR_TYPECODE_MEMBER_REQUIRED;
        QELCdrTypeCodeAnnotations_initialize(&member.annotations);
        if (!QELCdrTypeCodeMember_initializeAnnotations(&member)) {
            QELCdrTypeCodeAnnotations_finalize(&member.annotations);
            logError(method, QEL_LOG_INIT_FAILURE_s, "annotations");
            return QEL_FALSE;
        }
        QELBool copied = QELCdrTypeCodeAnnotations_copy(&typeCode->annotations, &member.annotations);
        QELCdrTypeCodeAnnotations_finalize(&member.annotations);
        if (!copied) {
            logError(method, QEL_LOG_ANY_FAILURE_s, "copy annotations");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_copyAnnotations(QELCdrTypeCode *destination, const QELCdrTypeCode *source)
{
    if (QELCdrTypeCode_isSerialized(destination))
        return QEL_TRUE;
    if (QELCdrTypeCode_isSerialized(source))
        return QELCdrTypeCode_initializeAnnotations(destination);
    return QELCdrTypeCodeAnnotations_copy(&destination->annotations, &source->annotations);
}

QELBool QELCdrTypeCode_copyMemberAnnotations(QELCdrTypeCode *destination, const QELCdrTypeCode *source, uint32_t i)
{
    if (QELCdrTypeCode_isSerialized(destination))
        return QEL_TRUE;
    if (destination->members == nullptr || i >= destination->memberCount)
        return QEL_FALSE;
    if (QELCdrTypeCode_isSerialized(source)) {
        return QELCdrTypeCodeMember_initializeAnnotations(&destination->members[i]);
    }
    if (source->members == nullptr || i >= source->memberCount)
        return QEL_FALSE;
    return QELCdrTypeCodeAnnotations_copy(&destination->members[i].annotations, &source->members[i].annotations);
}
