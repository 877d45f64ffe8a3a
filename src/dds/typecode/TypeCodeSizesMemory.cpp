#include "dds/infrastructure/Sequence.h"
#include "dds/typecode/TypeCodeLog.h"
#include "dds/typecode/TypeCodeSizesI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

/*
 * In-memory layout of the SQL filter's samples on this platform: a reference
 * is a pointer and a sequence is our sequence record.
 */
namespace {

const uint64_t REFERENCE_SIZE = sizeof(void *);
const uint64_t SEQUENCE_SIZE = sizeof(DDS_OctetSeq);

/* S raised to a multiple of a; false when that passes 32 bits. */
bool alignTo(uint64_t *size, uint64_t alignment)
{
    if (alignment != 0 && *size % alignment != 0) {
        *size += alignment - *size % alignment;
    }
    return *size <= 0xFFFFFFFFu;
}

bool grow(uint64_t *size, uint64_t amount)
{
    *size += amount;
    return *size <= 0xFFFFFFFFu;
}

/*
 * 0 or 1 as the public operation. A layout that would pass 32 bits fails
 * instead of wrapping into a small buffer the filter would then overrun.
 */
DDS_Long memberSize(const DDS_SqlTypeSupport_DynamicType *node, const DDS_SqlTypeSupport_DynamicTypeMember *member,
                    uint64_t *size, int depth)
{
    const DDS_SqlTypeSupport_DynamicType *examined = member != nullptr ? member->type : node;
    DDS_TCKind kind = DDS_TK_NULL;
    if (examined == nullptr || depth > DDS_TYPECODE_WALK_MAX_DEPTH ||
        DDS_TypeCodeWalk_kind(examined->typeCode, &kind) != 0) {
        return 1;
    }
    bool reference = member != nullptr && member->isPointer;
    if (kind == DDS_TK_ALIAS && !reference) {
        reference = node->isPointer;
    }
    bool optional = member != nullptr && member->isOptional;
    if (optional || (reference && kind != DDS_TK_ARRAY)) {
        return grow(size, REFERENCE_SIZE) ? 0 : 1;
    }
    DDS_UnsignedLong primitive = 0;
    if (DDS_TCKind_is_primitive_or_string(kind)) {
        if (DDS_TCKind_get_primitive_size(kind, &primitive) != 0) {
            return 1;
        }
        return grow(size, primitive) ? 0 : 1;
    }
    switch (kind) {
    case DDS_TK_SEQUENCE:
        return grow(size, SEQUENCE_SIZE) ? 0 : 1;
    case DDS_TK_ARRAY: {
        uint64_t count = 0;
        if (DDS_TypeCodeWalk_elementCount(examined->typeCode, &count) != 0) {
            return 1;
        }
        if (reference) {
            return grow(size, count * REFERENCE_SIZE) ? 0 : 1;
        }
        uint64_t before = *size;
        if (memberSize(examined->contained, nullptr, size, depth + 1) != 0) {
            return 1;
        }
        uint64_t element = *size - before;
        *size = before;
        if (element != 0 && count > (0xFFFFFFFFu - before) / element) {
            return 1;
        }
        return grow(size, count * element) ? 0 : 1;
    }
    case DDS_TK_ALIAS:
        if (examined->isPointer) {
            return grow(size, REFERENCE_SIZE) ? 0 : 1;
        }
        return memberSize(examined->contained, nullptr, size, depth + 1);
    case DDS_TK_UNION:
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
    case DDS_TK_SPARSE:
        break;
    default:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TYPECODE_LOG_INTERNAL_ERROR_s, "fatal error: unable to determine type");
        return 1;
    }
    if (kind == DDS_TK_UNION) {
        if (memberSize(examined->contained, nullptr, size, depth + 1) != 0 || !alignTo(size, examined->alignment)) {
            return 1;
        }
    } else if ((kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) && examined->base != nullptr) {
        if (!alignTo(size, examined->alignment) || memberSize(examined->base, nullptr, size, depth + 1) != 0) {
            return 1;
        }
    }
    for (DDS_UnsignedLong i = 0; i < examined->memberCount; ++i) {
        const DDS_SqlTypeSupport_DynamicTypeMember *record = examined->members[i];
        if (record == nullptr || !alignTo(size, record->alignment) ||
            memberSize(examined, record, size, depth + 1) != 0) {
            return 1;
        }
    }
    uint64_t finalAlignment = examined->alignment;
    if (kind == DDS_TK_UNION && examined->contained != nullptr && examined->contained->alignment > finalAlignment) {
        finalAlignment = examined->contained->alignment;
    }
    return alignTo(size, finalAlignment) ? 0 : 1;
}

} // namespace

DDS_Boolean DDS_TCKind_is_primitive_or_string(DDS_TCKind kind)
{
    return ((kind >= DDS_TK_SHORT && kind <= DDS_TK_OCTET) || kind == DDS_TK_ENUM || kind == DDS_TK_STRING ||
            (kind >= DDS_TK_LONGLONG && kind <= DDS_TK_WSTRING))
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Long DDS_TCKind_get_primitive_size(DDS_TCKind kind, DDS_UnsignedLong *size)
{
    DDS_UnsignedLong result = 0;
    switch (kind) {
    case DDS_TK_SHORT:
    case DDS_TK_USHORT:
    case DDS_TK_WCHAR:
        result = 2;
        break;
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_FLOAT:
    case DDS_TK_ENUM:
        result = 4;
        break;
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
        result = (DDS_UnsignedLong)REFERENCE_SIZE; /* held by reference */
        break;
    case DDS_TK_DOUBLE:
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
        result = 8;
        break;
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
        result = 1;
        break;
    case DDS_TK_LONGDOUBLE:
        result = 16;
        break;
    default:
        return 1;
    }
    *size = result;
    return 0;
}

DDS_Boolean DDS_TypeCode_get_kind_alignment_from_settings(const DDS_SqlTypeSupportAlignmentSettings *settings,
                                                          DDS_TCKind kind, DDS_SqlTypeSupport_DynamicType *node)
{
    int entry = -1;
    switch (kind) {
    case DDS_TK_SHORT:
    case DDS_TK_USHORT:
    case DDS_TK_WCHAR:
        entry = DDS_SQL_ALIGNMENT_TWO_BYTE;
        break;
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_ENUM:
        entry = DDS_SQL_ALIGNMENT_FOUR_BYTE_INTEGER;
        break;
    case DDS_TK_FLOAT:
        entry = DDS_SQL_ALIGNMENT_FLOAT;
        break;
    case DDS_TK_DOUBLE:
        entry = DDS_SQL_ALIGNMENT_DOUBLE;
        break;
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
        entry = DDS_SQL_ALIGNMENT_ONE_BYTE;
        break;
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
        entry = DDS_SQL_ALIGNMENT_EIGHT_BYTE_INTEGER;
        break;
    case DDS_TK_LONGDOUBLE:
        entry = DDS_SQL_ALIGNMENT_LONG_DOUBLE;
        break;
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
        entry = DDS_SQL_ALIGNMENT_REFERENCE;
        break;
    default:
        return DDS_BOOLEAN_FALSE;
    }
    if (settings == nullptr || node == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    node->alignment = settings->alignments[entry];
    return DDS_BOOLEAN_TRUE;
}

DDS_Long DDS_TypeCode_get_member_size_internal(const DDS_SqlTypeSupport_DynamicType *node,
                                               const DDS_SqlTypeSupport_DynamicTypeMember *member,
                                               DDS_UnsignedLong *size)
{
    if (node == nullptr || size == nullptr) {
        return 1;
    }
    uint64_t running = *size;
    DDS_Long result = memberSize(node, member, &running, 0);
    *size = running > 0xFFFFFFFFu ? 0xFFFFFFFFu : (DDS_UnsignedLong)running;
    return result;
}

DDS_Long DDS_TypeCode_get_member_size_ex(const DDS_SqlTypeSupport_DynamicType *node,
                                         const DDS_SqlTypeSupport_DynamicTypeMember *member, DDS_UnsignedLong *size)
{
    if (size == nullptr) {
        return 1;
    }
    *size = 0;
    return DDS_TypeCode_get_member_size_internal(node, member, size);
}

DDS_Long DDS_TypeCode_get_member_size(const DDS_SqlTypeSupport_DynamicType *node, DDS_UnsignedLong *size)
{
    return DDS_TypeCode_get_member_size_ex(node, nullptr, size);
}
