#include "cdr/TypeCode.h"
#include "dds/typecode/TypeCodeSizesI.h"

namespace {

int32_t readResult(QELBool ok)
{
    return ok ? 0 : DDS_TYPECODE_WALK_BAD_TYPECODE;
}

int32_t pointerResult(const DDS_TypeCode *read, const DDS_TypeCode **out)
{
    *out = read;
    return read != nullptr ? 0 : DDS_TYPECODE_WALK_BAD_TYPECODE;
}

} // namespace

int32_t DDS_TypeCodeWalk_kind(const DDS_TypeCode *tc, DDS_TCKind *kind)
{
    *kind = DDS_TK_NULL;
    if (tc == nullptr) {
        return DDS_TYPECODE_WALK_BAD_ARGUMENT;
    }
    return readResult(QELCdrTypeCode_getKind(tc, kind));
}

int32_t DDS_TypeCodeWalk_extensibility(const DDS_TypeCode *tc, int32_t *extensibility)
{
    *extensibility = QEL_CDR_EXTENSIBILITY_APPENDABLE;
    if (tc == nullptr) {
        return DDS_TYPECODE_WALK_BAD_ARGUMENT;
    }
    return readResult(QELCdrTypeCode_getExtensibilityKind(tc, extensibility));
}

int32_t DDS_TypeCodeWalk_contentType(const DDS_TypeCode *tc, const DDS_TypeCode **content)
{
    *content = nullptr;
    if (tc == nullptr) {
        return DDS_TYPECODE_WALK_BAD_ARGUMENT;
    }
    return pointerResult(QELCdrTypeCode_getContentType(tc), content);
}

int32_t DDS_TypeCodeWalk_length(const DDS_TypeCode *tc, uint32_t *length)
{
    *length = 0;
    if (tc == nullptr) {
        return DDS_TYPECODE_WALK_BAD_ARGUMENT;
    }
    return readResult(QELCdrTypeCode_getLength(tc, length));
}

int32_t DDS_TypeCodeWalk_elementCount(const DDS_TypeCode *tc, uint64_t *count)
{
    *count = 0;
    if (tc == nullptr) {
        return DDS_TYPECODE_WALK_BAD_ARGUMENT;
    }
    uint32_t dimensions = 0;
    if (!QELCdrTypeCode_getDimensionCount(tc, &dimensions)) {
        return DDS_TYPECODE_WALK_BAD_TYPECODE;
    }
    uint64_t product = 1;
    for (uint32_t i = 0; i < dimensions; ++i) {
        uint32_t dimension = 0;
        if (!QELCdrTypeCode_getDimension(tc, i, &dimension)) {
            return DDS_TYPECODE_WALK_BAD_TYPECODE;
        }
        /* Held at 0xFFFFFFFF: a wrapped count would describe a small array. */
        product = dimension == 0 ? 0 : (product > 0xFFFFFFFFu / dimension ? 0xFFFFFFFFu : product * dimension);
        if (product > 0xFFFFFFFFu) {
            product = 0xFFFFFFFFu;
        }
    }
    *count = product;
    return 0;
}

int32_t DDS_TypeCodeWalk_memberCount(const DDS_TypeCode *tc, uint32_t *count)
{
    *count = 0;
    if (tc == nullptr) {
        return DDS_TYPECODE_WALK_BAD_ARGUMENT;
    }
    return readResult(QELCdrTypeCode_getMemberCount(tc, count));
}

static int32_t checkMemberIndex(const DDS_TypeCode *tc, uint32_t i)
{
    uint32_t count = 0;
    int32_t error = DDS_TypeCodeWalk_memberCount(tc, &count);
    if (error != 0) {
        return error;
    }
    return i < count ? 0 : DDS_TYPECODE_WALK_OUT_OF_RANGE;
}

int32_t DDS_TypeCodeWalk_memberType(const DDS_TypeCode *tc, uint32_t i, const DDS_TypeCode **type)
{
    return DDS_TypeCodeWalk_representationType(tc, i, 0, type);
}

int32_t DDS_TypeCodeWalk_representationCount(const DDS_TypeCode *tc, uint32_t i, uint32_t *count)
{
    *count = 1;
    DDS_TCKind kind = DDS_TK_NULL;
    int32_t error = DDS_TypeCodeWalk_kind(tc, &kind);
    if (error == 0) {
        error = checkMemberIndex(tc, i);
    }
    if (error != 0 || kind != DDS_TK_SPARSE) {
        return error;
    }
    uint16_t stored = 0;
    if (!QELCdrTypeCode_getMemberRepresentationCount(tc, i, &stored)) {
        return DDS_TYPECODE_WALK_BAD_TYPECODE;
    }
    *count = stored > 1 ? stored : 1;
    return 0;
}

int32_t DDS_TypeCodeWalk_representationType(const DDS_TypeCode *tc, uint32_t i, uint32_t j, const DDS_TypeCode **type)
{
    *type = nullptr;
    int32_t error = checkMemberIndex(tc, i);
    if (error != 0) {
        return error;
    }
    DDS_TCKind kind = DDS_TK_NULL;
    DDS_TypeCodeWalk_kind(tc, &kind);
    const DDS_TypeCode *read = kind == DDS_TK_SPARSE ? QELCdrTypeCode_getMemberRepresentationType(tc, i, j)
                                                     : QELCdrTypeCode_getMemberType(tc, i);
    return pointerResult(read, type);
}

int32_t DDS_TypeCodeWalk_memberId(const DDS_TypeCode *tc, uint32_t i, int32_t *id)
{
    *id = 0;
    int32_t error = checkMemberIndex(tc, i);
    if (error != 0) {
        return error;
    }
    return readResult(QELCdrTypeCode_getMemberId(tc, i, 0, id));
}

int32_t DDS_TypeCodeWalk_isMemberKey(const DDS_TypeCode *tc, uint32_t i, bool *isKey)
{
    *isKey = false;
    int32_t error = checkMemberIndex(tc, i);
    if (error != 0) {
        return error;
    }
    QELBool key = QEL_FALSE;
    error = readResult(QELCdrTypeCode_isMemberKey(tc, i, &key));
    *isKey = key != QEL_FALSE;
    return error;
}

int32_t DDS_TypeCodeWalk_isMemberRequired(const DDS_TypeCode *tc, uint32_t i, bool *isRequired)
{
    *isRequired = false;
    DDS_TCKind kind = DDS_TK_NULL;
    int32_t error = DDS_TypeCodeWalk_kind(tc, &kind);
    if (error == 0) {
        error = checkMemberIndex(tc, i);
    }
    if (error != 0 || kind == DDS_TK_UNION) {
        return error;
    }
    QELBool required = QEL_FALSE;
    error = readResult(QELCdrTypeCode_isMemberRequired(tc, i, &required));
    *isRequired = required != QEL_FALSE;
    return error;
}

int32_t DDS_TypeCodeWalk_concreteBase(const DDS_TypeCode *tc, const DDS_TypeCode **base)
{
    *base = nullptr;
    if (tc == nullptr) {
        return DDS_TYPECODE_WALK_BAD_ARGUMENT;
    }
    const DDS_TypeCode *read = QELCdrTypeCode_getConcreteBaseType(tc);
    if (read == nullptr) {
        return DDS_TYPECODE_WALK_BAD_TYPECODE;
    }
    DDS_TCKind kind = DDS_TK_NULL;
    int32_t error = DDS_TypeCodeWalk_kind(read, &kind);
    if (error == 0 && kind != DDS_TK_NULL) {
        *base = read;
    }
    return error;
}

int32_t DDS_TypeCodeWalk_discriminatorType(const DDS_TypeCode *tc, const DDS_TypeCode **type)
{
    *type = nullptr;
    if (tc == nullptr) {
        return DDS_TYPECODE_WALK_BAD_ARGUMENT;
    }
    return pointerResult(QELCdrTypeCode_getDiscriminatorType(tc), type);
}

int32_t DDS_TypeCodeWalk_defaultIndex(const DDS_TypeCode *tc, int32_t *index)
{
    *index = -1;
    if (tc == nullptr) {
        return DDS_TYPECODE_WALK_BAD_ARGUMENT;
    }
    return readResult(QELCdrTypeCode_getDefaultIndex(tc, index));
}

int32_t DDS_TypeCodeWalk_hasKeyMembers(const DDS_TypeCode *tc, bool *hasKey)
{
    *hasKey = false;
    if (tc == nullptr) {
        return DDS_TYPECODE_WALK_BAD_TYPECODE;
    }
    QELBool key = QEL_FALSE;
    int32_t error = readResult(QELCdrTypeCode_hasKeyMembers(tc, &key));
    *hasKey = key != QEL_FALSE;
    return error;
}

int32_t DDS_TypeCodeWalk_resolveAlias(const DDS_TypeCode *tc, const DDS_TypeCode **resolved, DDS_TCKind *kind)
{
    *resolved = nullptr;
    const DDS_TypeCode *current = tc;
    for (int depth = 0; depth < DDS_TYPECODE_WALK_MAX_DEPTH; ++depth) {
        int32_t error = DDS_TypeCodeWalk_kind(current, kind);
        if (error != 0) {
            return error;
        }
        if (*kind != DDS_TK_ALIAS) {
            *resolved = current;
            return 0;
        }
        error = DDS_TypeCodeWalk_contentType(current, &current);
        if (error != 0) {
            return error;
        }
    }
    return DDS_TYPECODE_WALK_BAD_TYPECODE;
}

bool DDS_TypeCodeWalk_isPrimitiveKind(DDS_TCKind kind)
{
    uint32_t alignment = 0;
    uint32_t size = 0;
    return DDS_TypeCodeWalk_primitiveLayout(kind, &alignment, &size);
}

bool DDS_TypeCodeWalk_primitiveLayout(DDS_TCKind kind, uint32_t *alignment, uint32_t *size)
{
    switch (kind) {
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
    case DDS_TK_BOOLEAN:
        *alignment = 1;
        *size = 1;
        return true;
    case DDS_TK_SHORT:
    case DDS_TK_USHORT:
        *alignment = 2;
        *size = 2;
        return true;
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_FLOAT:
    case DDS_TK_ENUM:
    case DDS_TK_WCHAR:
        *alignment = 4;
        *size = 4;
        return true;
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
    case DDS_TK_DOUBLE:
        *alignment = 8;
        *size = 8;
        return true;
    case DDS_TK_LONGDOUBLE:
        *alignment = 8;
        *size = 16;
        return true;
    default:
        return false;
    }
}
