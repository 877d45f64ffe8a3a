#include "dds/typecode/TypeCodeLog.h"
#include "dds/typecode/TypeCodeSerializedSizeI.h"
#include "dds/typecode/TypeCodeSizesI.h"

bool DDS_TypeCodeSize_keyMax(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, uint64_t offset, uint64_t *size)
{
    if (walk->depth >= DDS_TYPECODE_WALK_MAX_DEPTH) {
        return DDS_TypeCodeSize_fail(walk, DDS_TYPECODE_WALK_BAD_TYPECODE, "kind");
    }
    const DDS_TypeCode *type = nullptr;
    DDS_TCKind kind = DDS_TK_NULL;
    int32_t extensibility = 0;
    if (!DDS_TypeCodeSize_prologue(walk, tc, &type, &kind, &extensibility)) {
        return false;
    }
    *size = 0;
    walk->originMoved = false;
    if (kind != DDS_TK_STRUCT && kind != DDS_TK_VALUE && kind != DDS_TK_SPARSE) {
        return true;
    }
    uint64_t b = offset;
    int32_t error = 0;
    ++walk->depth;
    bool ok = true;
    if (kind != DDS_TK_STRUCT) {
        const DDS_TypeCode *base = nullptr;
        if ((error = DDS_TypeCodeWalk_concreteBase(type, &base)) != 0) {
            ok = DDS_TypeCodeSize_fail(walk, error, "concrete_base_type");
        } else if (base != nullptr) {
            uint64_t baseSize = 0;
            ok = DDS_TypeCodeSize_keyMax(walk, base, b, &baseSize);
            b = DDS_TypeCodeSize_add(b, baseSize);
        }
    }
    bool headed = extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE && kind != DDS_TK_SPARSE;
    /*
     * As in the maximum of a whole sample: a key member whose type holds an optional member leaves the
     * alignment origin at that member's body, and the key members after it align from there (the base's
     * key members may have moved it already). Behind headers each member starts its own.
     */
    bool moved = false;
    uint64_t origin = 0;
    if (ok && !headed) {
        DDS_TypeCodeSize_takeOrigin(walk, b, &origin, &moved);
    }
    uint32_t count = 0;
    if (ok && (error = DDS_TypeCodeWalk_memberCount(type, &count)) != 0) {
        ok = DDS_TypeCodeSize_fail(walk, error, "member_count");
    }
    for (uint32_t i = 0; ok && i < count; ++i) {
        bool isKey = false;
        if ((error = DDS_TypeCodeWalk_isMemberKey(type, i, &isKey)) != 0) {
            ok = DDS_TypeCodeSize_fail(walk, error, "is_member_key");
            break;
        }
        if (!isKey) {
            continue;
        }
        const DDS_TypeCode *memberType = nullptr;
        if ((error = DDS_TypeCodeWalk_representationType(type, i, 0, &memberType)) != 0) {
            ok = DDS_TypeCodeSize_fail(walk, error, "member_representation_type");
            break;
        }
        if (headed) {
            b = DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(b, 4), 12);
        }
        uint64_t at = headed ? 0 : (moved ? b - origin : b);
        uint64_t memberSize = 0;
        ok = DDS_TypeCode_is_type_keyed(memberType) ? DDS_TypeCodeSize_keyMax(walk, memberType, at, &memberSize)
                                                    : DDS_TypeCodeSize_max(walk, memberType, at, &memberSize, nullptr);
        b = DDS_TypeCodeSize_add(b, memberSize);
        if (!headed) {
            DDS_TypeCodeSize_takeOrigin(walk, b, &origin, &moved);
        }
    }
    if (ok && headed) {
        b = DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(b, 4), 12);
    }
    --walk->depth;
    DDS_TypeCodeSize_leaveOrigin(walk, b, origin, !headed && moved);
    if (ok) {
        *size = b - offset;
    }
    return ok;
}

DDS_UnsignedLong DDS_TypeCode_get_type_serialized_key_max_size(const DDS_TypeCode *tc, DDS_Boolean, DDS_UnsignedShort,
                                                               DDS_UnsignedLong currentAlignment)
{
    DDS_TypeCodeSizeWalk walk = {__func__, 0};
    uint64_t size = 0;
    if (!DDS_TypeCodeSize_keyMax(&walk, tc, currentAlignment, &size)) {
        return 0;
    }
    return DDS_TypeCodeSize_result(size, 0);
}
