#include <string.h>

#include "cdr/Stream.h"
#include "cdr/TypeCode.h"
#include "xcdr/SampleAccessInfo.h"
#include "xcdr/TypeCodeQueries.h"

/* Deep enough for any real type; the bound keeps a cyclic TypeCode from exhausting the stack. */
#define QEL_XCDR_QUERY_MAX_DEPTH 100

DDS_TypeCode *QELXCdrTypeCode_resolveAliasKeepPointer(DDS_TypeCode *type, QELBool keepPointers)
{
    for (int depth = 0; type != nullptr && QELXCdrTypeCode_kind(type) == DDS_TK_ALIAS; ++depth) {
        if ((keepPointers && type->isPointer) || depth > QEL_XCDR_QUERY_MAX_DEPTH) {
            break;
        }
        type = type->contentType;
    }
    return type;
}

DDS_TypeCode *QELXCdrTypeCode_resolveAlias(DDS_TypeCode *type)
{
    return QELXCdrTypeCode_resolveAliasKeepPointer(type, QEL_FALSE);
}

uint32_t QELXCdrTypeCode_getArrayElementCount(const DDS_TypeCode *arrayType)
{
    if (arrayType->dimensionCount == 1) {
        return arrayType->length;
    }
    if (arrayType->dimensionCount == 0) {
        return 1;
    }
    uint64_t product = 1;
    for (uint32_t i = 0; i < arrayType->dimensionCount; ++i) {
        uint32_t d = arrayType->dimensions != nullptr ? arrayType->dimensions[i] : 0u;
        product *= d;
        if (product > 0xFFFFFFFFull) {
            return 0;
        }
    }
    return (uint32_t)product;
}

int32_t QELXCdrTypeCode_getExtensibility(const DDS_TypeCode *type)
{
    for (int depth = 0; type != nullptr && depth <= QEL_XCDR_QUERY_MAX_DEPTH; ++depth) {
        switch (QELXCdrTypeCode_kind(type)) {
        case DDS_TK_STRUCT:
        case DDS_TK_UNION:
        case DDS_TK_ENUM:
        case DDS_TK_VALUE:
            if (type->kind & QEL_CDR_TYPECODE_FLAG_FINAL) return QEL_CDR_EXTENSIBILITY_FINAL;
            if (type->kind & QEL_CDR_TYPECODE_FLAG_MUTABLE) return QEL_CDR_EXTENSIBILITY_MUTABLE;
            return QEL_CDR_EXTENSIBILITY_APPENDABLE;
        case DDS_TK_STRING:
        case DDS_TK_SEQUENCE:
        case DDS_TK_ARRAY:
        case DDS_TK_WSTRING:
        case DDS_TK_SPARSE: return QEL_CDR_EXTENSIBILITY_MUTABLE;
        case DDS_TK_ALIAS: type = type->contentType; break;
        default: return QEL_CDR_EXTENSIBILITY_FINAL;
        }
    }
    return QEL_CDR_EXTENSIBILITY_FINAL;
}

namespace {

const DDS_TypeCode *baseTypeOf(const DDS_TypeCode *type)
{
    uint32_t kind = QELXCdrTypeCode_kind(type);
    if ((kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) && type->contentType != nullptr &&
        QELXCdrTypeCode_kind(type->contentType) != DDS_TK_NULL) {
        return type->contentType;
    }
    return nullptr;
}

bool hasKey(const DDS_TypeCode *type, int depth)
{
    if (type == nullptr || depth > QEL_XCDR_QUERY_MAX_DEPTH) return false;
    uint32_t kind = QELXCdrTypeCode_kind(type);
    if (kind == DDS_TK_UNION) return false;
    const DDS_TypeCode *base = baseTypeOf(type);
    if (base != nullptr && hasKey(base, depth + 1)) return true;
    for (uint32_t i = 0; i < type->memberCount; ++i) {
        if (type->members[i].flags & QEL_CDR_TYPECODE_MEMBER_KEY) return true;
    }
    return false;
}

uint32_t labelCountOf(const DDS_TypeCode_Member &m) { return m.labelCount; }

int32_t labelOf(const DDS_TypeCode_Member &m, uint32_t j)
{
    return (m.labelCount >= 2 && m.labels != nullptr) ? m.labels[j] : m.label;
}

bool labelUsed(const DDS_TypeCode *unionType, int64_t value)
{
    for (uint32_t i = 0; i < unionType->memberCount; ++i) {
        const DDS_TypeCode_Member &m = unionType->members[i];
        for (uint32_t j = 0; j < labelCountOf(m); ++j) {
            int32_t label = labelOf(m, j);
            if (label != QEL_CDR_TYPECODE_DEFAULT_LABEL && (int64_t)label == value) return true;
        }
    }
    return false;
}

bool initialAlignment(const DDS_TypeCode *type, int32_t *alignment, bool xcdr2, int depth)
{
    if (type == nullptr || depth > QEL_XCDR_QUERY_MAX_DEPTH) return false;
    uint32_t kind = QELXCdrTypeCode_kind(type);
    switch (kind) {
    case DDS_TK_ALIAS:
    case DDS_TK_ARRAY:
    case DDS_TK_UNION: return initialAlignment(type->contentType, alignment, xcdr2, depth + 1);
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
    case DDS_TK_SEQUENCE:
    case DDS_TK_ENUM: *alignment = 4; return true;
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
    case DDS_TK_SPARSE: {
        const DDS_TypeCode *base = baseTypeOf(type);
        if (base != nullptr && initialAlignment(base, alignment, xcdr2, depth + 1)) return true;
        for (uint32_t i = 0; i < type->memberCount; ++i) {
            if (initialAlignment(type->members[i].type, alignment, xcdr2, depth + 1)) return true;
        }
        return false;
    }
    default: {
        uint32_t a = QELCdrEncapsulation_getPrimitiveAlignment(kind, xcdr2 ? QEL_TRUE : QEL_FALSE);
        if (a == 0) return false;
        *alignment = (int32_t)a;
        return true;
    }
    }
}

} // namespace

QELBool QELXCdrTypeCode_hasKey(const DDS_TypeCode *type) { return hasKey(type, 0) ? QEL_TRUE : QEL_FALSE; }

QELBool QELXCdrTypeCode_isOptionalMember(const DDS_TypeCode *type, uint32_t i)
{
    if (type == nullptr || i >= type->memberCount) return QEL_FALSE;
    uint8_t flags = type->members[i].flags;
    return (flags & (QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED)) == 0 ? QEL_TRUE : QEL_FALSE;
}

uint32_t QELXCdrTypeCode_getOptionalMemberCount(const DDS_TypeCode *type)
{
    uint32_t count = 0;
    for (uint32_t i = 0; type != nullptr && i < type->memberCount; ++i) {
        if (QELXCdrTypeCode_isOptionalMember(type, i)) ++count;
    }
    return count;
}

uint32_t QELXCdrTypeCode_getLabelCount(const DDS_TypeCode *unionType, QELBool includeDefault)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < unionType->memberCount; ++i) {
        if (!includeDefault && (int32_t)i == unionType->defaultIndex) continue;
        count += labelCountOf(unionType->members[i]);
    }
    return count;
}

QELBool QELXCdrTypeCode_getDefaultDiscriminator(const DDS_TypeCode *unionType, int32_t *value)
{
    DDS_TypeCode *discriminator = QELXCdrTypeCode_resolveAlias(unionType->contentType);
    bool isEnum = QELXCdrTypeCode_kind(discriminator) == DDS_TK_ENUM;
    if (unionType->defaultIndex != -1) {
        if (!isEnum) {
            /* There are fewer labels than values from 0 up, so an unused one is always found. */
            for (int64_t v = 0; v <= 0x7FFFFFFF; ++v) {
                if (!labelUsed(unionType, v)) {
                    *value = (int32_t)v;
                    return QEL_TRUE;
                }
            }
        } else {
            for (uint32_t i = 0; i < discriminator->memberCount; ++i) {
                int32_t ordinal = discriminator->members[i].ordinal;
                if (!labelUsed(unionType, ordinal)) {
                    *value = ordinal;
                    return QEL_TRUE;
                }
            }
        }
    }
    bool found = false;
    int32_t smallest = 0;
    for (uint32_t i = 0; i < unionType->memberCount; ++i) {
        const DDS_TypeCode_Member &m = unionType->members[i];
        for (uint32_t j = 0; j < labelCountOf(m); ++j) {
            int32_t label = labelOf(m, j);
            if (label == QEL_CDR_TYPECODE_DEFAULT_LABEL) continue;
            if (!found || label < smallest) smallest = label;
            found = true;
        }
    }
    if (!found) return QEL_FALSE;
    *value = smallest;
    return QEL_TRUE;
}

QELBool QELXCdrTypeCode_getInitialAlignment(const DDS_TypeCode *type, int32_t *alignment, QELBool xcdr2)
{
    *alignment = -1;
    return initialAlignment(type, alignment, xcdr2 != 0, 0) ? QEL_TRUE : QEL_FALSE;
}

QELBool QELXCdrTypeCodeMember_hasNonZeroDefault(const DDS_TypeCode_Member *member)
{
    const QELCdrTypeCodeAnnotationValue &d = member->annotations.defaultValue;
    if (d.kind == 0) return QEL_FALSE;
    DDS_TypeCode *type = QELXCdrTypeCode_resolveAlias(member->type);
    switch (QELXCdrTypeCode_kind(type)) {
    case DDS_TK_SHORT:
    case DDS_TK_USHORT:
    case DDS_TK_WCHAR: return d.value.unsignedShortValue != 0 ? QEL_TRUE : QEL_FALSE;
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_ENUM:
    case DDS_TK_STRING:
    case DDS_TK_WSTRING: return d.value.unsignedLongValue != 0 ? QEL_TRUE : QEL_FALSE;
    case DDS_TK_FLOAT: return d.value.floatValue != 0.0f ? QEL_TRUE : QEL_FALSE;
    case DDS_TK_DOUBLE: return d.value.doubleValue != 0.0 ? QEL_TRUE : QEL_FALSE;
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET: return d.value.octetValue != 0 ? QEL_TRUE : QEL_FALSE;
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG: return d.value.unsignedLongLongValue != 0 ? QEL_TRUE : QEL_FALSE;
    default: return QEL_FALSE;
    }
}

namespace {

bool isFlatPrimitive(uint32_t kind)
{
    switch (kind) {
    case DDS_TK_SHORT:
    case DDS_TK_LONG:
    case DDS_TK_USHORT:
    case DDS_TK_ULONG:
    case DDS_TK_FLOAT:
    case DDS_TK_DOUBLE:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
        return true;
    default:
        return false; /* booleans and enumerations are checked, wide characters resized */
    }
}

bool isDynamicDataBinding(const DDS_TypeCode *type)
{
    return type->sampleAccessInfo != nullptr &&
           type->sampleAccessInfo->languageBinding == QEL_XCDR_BINDING_DYNAMIC_DATA;
}

bool flatSize(const DDS_TypeCode *type, uint64_t start, uint32_t c, uint64_t count, QELBool xcdr2, int depth,
              uint64_t *size)
{
    if (depth > 32 || c == 0)
        return false;
    uint32_t kind = QELXCdrTypeCode_kind(type);
    if (kind != DDS_TK_STRUCT && kind != DDS_TK_VALUE)
        return false;
    int32_t extensibility = QELXCdrTypeCode_getExtensibility(type);
    if (extensibility != QEL_CDR_EXTENSIBILITY_FINAL &&
        !(extensibility == QEL_CDR_EXTENSIBILITY_APPENDABLE && !xcdr2)) {
        return false;
    }
    if (kind == DDS_TK_VALUE && type->contentType != nullptr &&
        QELXCdrTypeCode_kind(type->contentType) != DDS_TK_NULL) {
        return false;
    }
    const QELXCdrSampleAccessInfo *info = type->sampleAccessInfo;
    /* Flat data moves members with the sample's address: no single block layout. */
    if (info != nullptr && (info->languageBinding & QEL_XCDR_BINDING_FLAT_DATA_BIT) != 0)
        return false;
    uint64_t offset = start;
    for (uint32_t i = 0; i < type->memberCount; ++i) {
        const DDS_TypeCode_Member &m = type->members[i];
        if (QELXCdrTypeCode_isOptionalMember(type, i) || m.isPointer)
            return false;
        const DDS_TypeCode *memberType = m.type;
        uint64_t elements = 1;
        for (int hops = 0; hops < 64; ++hops) {
            uint32_t k = QELXCdrTypeCode_kind(memberType);
            if (k == DDS_TK_ALIAS) {
                if (memberType->isPointer)
                    return false;
                memberType = memberType->contentType;
            } else if (k == DDS_TK_ARRAY) {
                uint32_t n = QELXCdrTypeCode_getArrayElementCount(memberType);
                if (n == 0)
                    return false;
                elements *= n;
                if (elements > 0xFFFFFFFFull)
                    return false;
                memberType = memberType->contentType;
            } else {
                break;
            }
        }
        uint32_t memberKind = QELXCdrTypeCode_kind(memberType);
        /* A binding that gives offsets must lay the member where the wire puts it. */
        if (info != nullptr && info->memberAccessInfos != nullptr &&
            (info->memberAccessInfos[i].notInSample || info->memberAccessInfos[i].offsets[0] != offset - start)) {
            return false;
        }
        uint64_t bytes = 0;
        if (isFlatPrimitive(memberKind)) {
            uint32_t unit = QELCdrEncapsulation_getPrimitiveSize(memberKind, QEL_FALSE);
            uint32_t alignment = QELCdrEncapsulation_getPrimitiveAlignment(memberKind, QEL_FALSE);
            if (alignment == 0 || offset % alignment != 0)
                return false;
            bytes = elements * unit;
        } else if (memberKind == DDS_TK_STRUCT || memberKind == DDS_TK_VALUE) {
            int32_t nestedAlignment = -1;
            QELXCdrTypeCode_getInitialAlignment(memberType, &nestedAlignment, QEL_FALSE);
            if (nestedAlignment <= 0 || offset % (uint32_t)nestedAlignment != 0)
                return false;
            if (nestedAlignment < 4 && isDynamicDataBinding(memberType))
                return false;
            if (!flatSize(memberType, offset, (uint32_t)nestedAlignment, elements, xcdr2, depth + 1, &bytes))
                return false;
        } else {
            return false;
        }
        offset += bytes;
        if (offset > 0xFFFFFFFFull)
            return false;
    }
    uint64_t one = offset - start;
    if (count > 1) {
        if (offset % c != 0)
            return false;
        if (info != nullptr && info->elementSizes[0] != one)
            return false; /* memory stride = wire stride */
    }
    *size = one * count;
    return true;
}

} // namespace

QELBool QELXCdrTypeCode_getFlatSize(const DDS_TypeCode *type, uint32_t start, uint32_t c, uint32_t count, QELBool xcdr2,
                                    uint64_t *size)
{
    uint64_t result = 0;
    if (type == nullptr || !flatSize(type, start, c, count, xcdr2, 0, &result))
        return QEL_FALSE;
    *size = result;
    return QEL_TRUE;
}

QELBool QELXCdrTypeCode_getPrimitiveRun(const DDS_TypeCode *type, uint32_t count, QELBool xcdr2, uint32_t *unit,
                                        uint64_t *size)
{
    int32_t alignment = -1;
    QELXCdrTypeCode_getInitialAlignment(type, &alignment, xcdr2);
    if (alignment <= 0)
        return QEL_FALSE;
    int32_t c = -1;
    QELXCdrTypeCode_getInitialAlignment(type, &c, QEL_FALSE);
    if (c <= 0)
        return QEL_FALSE;
    if (c < 4 && isDynamicDataBinding(type))
        return QEL_FALSE;
    uint64_t bytes = 0;
    for (uint32_t e = 8; e >= (uint32_t)c; e /= 2) {
        if (!QELXCdrTypeCode_getFlatSize(type, e, (uint32_t)c, count, xcdr2, &bytes))
            return QEL_FALSE;
        if (e == 1)
            break;
    }
    *unit = (uint32_t)alignment;
    *size = bytes;
    return QEL_TRUE;
}
