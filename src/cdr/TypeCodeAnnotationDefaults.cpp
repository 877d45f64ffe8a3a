#include <string.h>

#include "cdr/CdrLog.h"
#include "cdr/TypeCode.h"
#include "log/CommonMessages.h"

namespace {

inline uint32_t kindOf(uint32_t word)
{
    return word & QEL_CDR_TYPECODE_KIND_MASK;
}

void setRange(QELCdrTypeCodeAnnotations *record, uint32_t kind, const void *minimum, const void *maximum, size_t width)
{
    record->defaultValue.kind = kind;
    record->minimumValue.kind = kind;
    record->maximumValue.kind = kind;
    memcpy(record->minimumValue.value.bytes, minimum, width);
    memcpy(record->maximumValue.value.bytes, maximum, width);
}

template <typename T>
void setRangeOf(QELCdrTypeCodeAnnotations *record, uint32_t kind, T minimum, T maximum)
{
    setRange(record, kind, &minimum, &maximum, sizeof(T));
}

template <typename T>
T fromBits(uint64_t bits)
{
    T value;
    memcpy(&value, &bits, sizeof(T));
    return value;
}

/* A serialized member type seen through its aliases; null when unreadable or too deep. */
const QELCdrTypeCode *resolveSerialized(const QELCdrTypeCode *type, uint32_t *kind)
{
    for (int depth = 0; depth < QEL_CDR_TYPECODE_MAX_DEPTH && type != nullptr; ++depth) {
        if (!QELCdrTypeCode_getKindWithFlags(type, kind, QEL_TRUE)) {
            return nullptr;
        }
        if (*kind != DDS_TK_ALIAS) {
            return type;
        }
        type = QELCdrTypeCode_getContentType(type);
    }
    return nullptr;
}

} // namespace

QELBool QELCdrTypeCodeMember_initializeAnnotations(QELCdrTypeCodeMember *member)
{
    if (member == nullptr) {
        return QEL_FALSE;
    }
    QELCdrTypeCodeAnnotations *record = &member->annotations;
    /* The record may hold pointers copied from another member: they are not ours to free. */
    QELCdrTypeCodeAnnotations_initialize(record);
    const QELCdrTypeCode *type = member->type;
    if (type != nullptr) {
        uint32_t kind = 0;
        bool serialized = QELCdrTypeCode_isSerialized(type) != 0;
        if (serialized) {
            type = resolveSerialized(type, &kind);
            if (type == nullptr) {
                QELCdrLog_log(QEL_CDR_SUBMODULE_MASK_TYPECODE, QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s,
                              "member kind");
                return QEL_FALSE;
            }
        } else {
            kind = kindOf(type->kind);
        }
        switch (kind) {
        case DDS_TK_SHORT:
            setRangeOf<int16_t>(record, kind, INT16_MIN, INT16_MAX);
            break;
        case DDS_TK_LONG:
            setRangeOf<int32_t>(record, kind, INT32_MIN, INT32_MAX);
            break;
        case DDS_TK_USHORT:
            setRangeOf<uint16_t>(record, kind, 0, UINT16_MAX);
            break;
        case DDS_TK_ULONG:
            setRangeOf<uint32_t>(record, kind, 0, UINT32_MAX);
            break;
        case DDS_TK_FLOAT:
            setRangeOf<float>(record, kind, fromBits<float>(0xFF7FC99Eu), fromBits<float>(0x7F7FC99Eu));
            break;
        case DDS_TK_DOUBLE:
            setRangeOf<double>(record, kind, fromBits<double>(0xFFEE42D130773B76ull),
                               fromBits<double>(0x7FEE42D130773B76ull));
            break;
        case DDS_TK_OCTET:
            setRangeOf<uint8_t>(record, kind, 0, UINT8_MAX);
            break;
        case DDS_TK_LONGLONG:
            setRangeOf<int64_t>(record, kind, INT64_MIN, INT64_MAX);
            break;
        case DDS_TK_ULONGLONG:
            setRangeOf<uint64_t>(record, kind, 0, UINT64_MAX);
            break;
        case DDS_TK_BOOLEAN:
        case DDS_TK_CHAR:
        case DDS_TK_WCHAR:
        case DDS_TK_STRING:
        case DDS_TK_WSTRING:
            record->defaultValue.kind = kind;
            break;
        case DDS_TK_ENUM: {
            int32_t ordinal = 0;
            uint32_t count = 0;
            if (!QELCdrTypeCode_getMemberCount(type, &count) ||
                (count > 0 && !QELCdrTypeCode_getMemberOrdinal(type, 0, &ordinal))) {
                QELCdrLog_log(QEL_CDR_SUBMODULE_MASK_TYPECODE, QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s,
                              "default enum value");
                return QEL_FALSE;
            }
            record->defaultValue.kind = kind;
            record->defaultValue.value.longValue = ordinal;
            break;
        }
        case DDS_TK_NULL:
        case DDS_TK_LONGDOUBLE:
        case DDS_TK_SPARSE:
            break;
        default:
            if (!serialized && !QELCdrTypeCodeAnnotations_copy(record, &type->annotations)) {
                QELCdrLog_log(QEL_CDR_SUBMODULE_MASK_TYPECODE, QEL_LOG_LEVEL_ERROR, QEL_CDR_LOG_FAILURE_BANG_s,
                              "copy annotations");
                QELCdrTypeCodeAnnotations_finalize(record);
                return QEL_FALSE;
            }
            break;
        }
    }
    if ((member->flags & (QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED)) == 0 &&
        member->labelCount == 0) {
        QELCdrTypeCodeAnnotationValue_finalize(&record->defaultValue);
        memset(&record->defaultValue, 0, sizeof(record->defaultValue));
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_initializeAnnotations(QELCdrTypeCode *typeCode)
{
    if (typeCode == nullptr) {
        return QEL_FALSE;
    }
    if (QELCdrTypeCode_isSerialized(typeCode)) {
        return QEL_TRUE;
    }
    QELCdrTypeCodeAnnotations_initialize(&typeCode->annotations);
    uint32_t kind = kindOf(typeCode->kind);
    if (kind > DDS_TK_SPARSE) {
        return QEL_FALSE;
    }
    if (kind == DDS_TK_ENUM && typeCode->memberCount > 0 && typeCode->members != nullptr) {
        typeCode->annotations.defaultValue.kind = DDS_TK_ENUM;
        typeCode->annotations.defaultValue.value.longValue = typeCode->members[0].ordinal;
    } else if (kind == DDS_TK_ALIAS) {
        QELCdrTypeCodeMember content;
        memset(&content, 0, sizeof(content));
        content.type = typeCode->contentType;
        content.flags = QEL_CDR_TYPECODE_MEMBER_REQUIRED;
        if (!QELCdrTypeCodeMember_initializeAnnotations(&content)) {
            QELCdrLog_log(QEL_CDR_SUBMODULE_MASK_TYPECODE, QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "annotations");
            return QEL_FALSE;
        }
        QELBool copied = QELCdrTypeCodeAnnotations_copy(&typeCode->annotations, &content.annotations);
        QELCdrTypeCodeAnnotations_finalize(&content.annotations);
        if (!copied) {
            QELCdrLog_log(QEL_CDR_SUBMODULE_MASK_TYPECODE, QEL_LOG_LEVEL_ERROR, QEL_CDR_LOG_FAILURE_BANG_s,
                          "copy annotations");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_copyAnnotations(QELCdrTypeCode *destination, const QELCdrTypeCode *source)
{
    if (destination == nullptr || source == nullptr) {
        return QEL_FALSE;
    }
    if (QELCdrTypeCode_isSerialized(destination)) {
        return QEL_TRUE;
    }
    if (QELCdrTypeCode_isSerialized(source)) {
        return QELCdrTypeCode_initializeAnnotations(destination);
    }
    return QELCdrTypeCodeAnnotations_copy(&destination->annotations, &source->annotations);
}

QELBool QELCdrTypeCode_copyMemberAnnotations(QELCdrTypeCode *destination, const QELCdrTypeCode *source, uint32_t i)
{
    if (destination == nullptr || source == nullptr) {
        return QEL_FALSE;
    }
    if (QELCdrTypeCode_isSerialized(destination)) {
        return QEL_TRUE;
    }
    QELCdrTypeCodeAnnotations *target = QELCdrTypeCode_getMemberAnnotations(destination, i);
    if (target == nullptr) {
        return QEL_FALSE;
    }
    if (QELCdrTypeCode_isSerialized(source)) {
        return QELCdrTypeCodeMember_initializeAnnotations(&destination->members[i]);
    }
    const QELCdrTypeCodeAnnotations *origin = QELCdrTypeCode_getMemberAnnotations((QELCdrTypeCode *)source, i);
    return origin != nullptr ? QELCdrTypeCodeAnnotations_copy(target, origin) : QEL_FALSE;
}
