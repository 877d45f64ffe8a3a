#include "cdr/TypeCode.h"
#include "dds/typecode/TypeCodeLog.h"
#include "dds/typecode/TypeCodeSizesI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

namespace {

void setError(DDS_TCError *ex, int32_t error)
{
    if (ex != nullptr) {
        *ex = error;
    }
}

bool logged(const char *method, int32_t error, const char *step)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_TYPECODE_LOG_TYPECODE_ERROR_ds, error, step);
    return false;
}

/* Aliases followed, each failed read logged under the method's name as "kind" or "content_type". */
bool resolve(const char *method, const DDS_TypeCode *tc, const DDS_TypeCode **resolved, DDS_TCKind *kind,
             int32_t *error)
{
    const DDS_TypeCode *current = tc;
    for (int depth = 0; depth <= DDS_TYPECODE_WALK_MAX_DEPTH; ++depth) {
        if ((*error = DDS_TypeCodeWalk_kind(current, kind)) != 0) {
            return logged(method, *error, "kind");
        }
        if (*kind != DDS_TK_ALIAS) {
            *resolved = current;
            return true;
        }
        if ((*error = DDS_TypeCodeWalk_contentType(current, &current)) != 0) {
            return logged(method, *error, "content_type");
        }
    }
    *error = DDS_TYPECODE_WALK_BAD_TYPECODE;
    return logged(method, *error, "content_type");
}

bool totalMemberCount(const DDS_TypeCode *tc, uint64_t *total, int32_t *error, int depth)
{
    const char *method = "DDS_TypeCode_total_member_count";
    const DDS_TypeCode *type = nullptr;
    DDS_TCKind kind = DDS_TK_NULL;
    if (depth > DDS_TYPECODE_WALK_MAX_DEPTH) {
        *error = DDS_TYPECODE_WALK_BAD_TYPECODE;
        return logged(method, *error, "total_member_count");
    }
    if (!resolve(method, tc, &type, &kind, error)) {
        return false;
    }
    *total = 0;
    if (kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) {
        const DDS_TypeCode *base = nullptr;
        if ((*error = DDS_TypeCodeWalk_concreteBase(type, &base)) != 0) {
            return logged(method, *error, "concrete_base_type");
        }
        if (base != nullptr && !totalMemberCount(base, total, error, depth + 1)) {
            return logged(method, *error, "total_member_count");
        }
    }
    if (kind != DDS_TK_STRUCT && kind != DDS_TK_UNION && kind != DDS_TK_ENUM && kind != DDS_TK_VALUE &&
        kind != DDS_TK_SPARSE) {
        *error = 6;
        return logged(method, *error, "member_count");
    }
    uint32_t own = 0;
    if ((*error = DDS_TypeCodeWalk_memberCount(type, &own)) != 0) {
        return logged(method, *error, "member_count");
    }
    *total += own;
    return true;
}

DDS_Long alignmentOf(const DDS_TypeCode *tc, int depth)
{
    const char *method = "DDS_TypeCode_get_alignment";
    const DDS_TypeCode *type = nullptr;
    DDS_TCKind kind = DDS_TK_NULL;
    int32_t error = 0;
    if (depth > DDS_TYPECODE_WALK_MAX_DEPTH || !resolve(method, tc, &type, &kind, &error)) {
        return 0;
    }
    uint32_t alignment = 0;
    uint32_t size = 0;
    if (DDS_TypeCodeWalk_primitiveLayout(kind, &alignment, &size)) {
        return (DDS_Long)alignment;
    }
    const DDS_TypeCode *next = nullptr;
    switch (kind) {
    case DDS_TK_STRING:
    case DDS_TK_SEQUENCE:
    case DDS_TK_WSTRING:
    case DDS_TK_SPARSE:
        return 4;
    case DDS_TK_UNION:
        if ((error = DDS_TypeCodeWalk_discriminatorType(type, &next)) != 0) {
            logged(method, error, "discriminator_type");
            return 0;
        }
        return alignmentOf(next, depth + 1);
    case DDS_TK_ARRAY:
        if ((error = DDS_TypeCodeWalk_contentType(type, &next)) != 0) {
            logged(method, error, "content_type");
            return 0;
        }
        return alignmentOf(next, depth + 1);
    case DDS_TK_VALUE: {
        if ((error = DDS_TypeCodeWalk_concreteBase(type, &next)) != 0) {
            logged(method, error, "concrete_base_type");
            return 0;
        }
        if (next != nullptr) {
            uint64_t total = 0;
            if (!totalMemberCount(next, &total, &error, depth + 1)) {
                logged(method, error, "total_member_count");
                return 0;
            }
            if (total != 0) {
                return alignmentOf(next, depth + 1);
            }
        }
        uint32_t count = 0;
        if ((error = DDS_TypeCodeWalk_memberCount(type, &count)) != 0) {
            logged(method, error, "member_count");
            return 0;
        }
        if (count == 0) {
            return -1;
        }
        /* A value type with members of its own aligns as a struct. */
        [[fallthrough]];
    }
    case DDS_TK_STRUCT:
        if ((error = DDS_TypeCodeWalk_memberType(type, 0, &next)) != 0) {
            logged(method, error, "member_type");
            return 0;
        }
        return alignmentOf(next, depth + 1);
    default:
        return 0;
    }
}

bool isKeyed(const DDS_TypeCode *tc, int depth)
{
    const char *method = "DDS_TypeCode_is_type_keyed";
    const DDS_TypeCode *type = nullptr;
    DDS_TCKind kind = DDS_TK_NULL;
    int32_t error = 0;
    if (depth > DDS_TYPECODE_WALK_MAX_DEPTH || !resolve(method, tc, &type, &kind, &error)) {
        return false;
    }
    if (kind == DDS_TK_RAW_KEYED) {
        return true;
    }
    if (kind != DDS_TK_STRUCT && kind != DDS_TK_VALUE && kind != DDS_TK_SPARSE) {
        return false;
    }
    if (kind != DDS_TK_STRUCT) {
        const DDS_TypeCode *base = nullptr;
        if ((error = DDS_TypeCodeWalk_concreteBase(type, &base)) != 0) {
            return logged(method, error, "concrete_base_type");
        }
        if (base != nullptr && isKeyed(base, depth + 1)) {
            return true;
        }
    }
    uint32_t count = 0;
    if ((error = DDS_TypeCodeWalk_memberCount(type, &count)) != 0) {
        return logged(method, error, "member_count");
    }
    for (uint32_t i = 0; i < count; ++i) {
        bool key = false;
        if ((error = DDS_TypeCodeWalk_isMemberKey(type, i, &key)) != 0) {
            return logged(method, error, "is_member_key");
        }
        if (key) {
            return true;
        }
    }
    return false;
}

/* Every failure ends the walk: false with the error set. */
bool isUnbounded(const DDS_TypeCode *tc, bool keyOnly, int32_t *error, int depth)
{
    DDS_TCKind kind = DDS_TK_NULL;
    if (depth > DDS_TYPECODE_WALK_MAX_DEPTH) {
        *error = DDS_TYPECODE_WALK_BAD_TYPECODE;
        return false;
    }
    if ((*error = DDS_TypeCodeWalk_kind(tc, &kind)) != 0) {
        return false;
    }
    uint32_t bound = 0;
    const DDS_TypeCode *next = nullptr;
    switch (kind) {
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
        return (*error = DDS_TypeCodeWalk_length(tc, &bound)) == 0 && bound >= QEL_CDR_TYPECODE_UNBOUNDED;
    case DDS_TK_SEQUENCE:
        if ((*error = DDS_TypeCodeWalk_length(tc, &bound)) != 0) {
            return false;
        }
        if (bound >= QEL_CDR_TYPECODE_UNBOUNDED) {
            return true;
        }
        /* A bounded sequence is as bounded as its element. */
        [[fallthrough]];
    case DDS_TK_ARRAY:
    case DDS_TK_ALIAS:
        return (*error = DDS_TypeCodeWalk_contentType(tc, &next)) == 0 && isUnbounded(next, keyOnly, error, depth + 1);
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
    case DDS_TK_VALUE:
        break;
    default:
        return false;
    }
    bool hasKey = false;
    if (kind != DDS_TK_UNION && (*error = DDS_TypeCodeWalk_hasKeyMembers(tc, &hasKey)) != 0) {
        return false;
    }
    bool baseHasKey = false;
    if (kind == DDS_TK_VALUE) {
        const DDS_TypeCode *base = nullptr;
        if ((*error = DDS_TypeCodeWalk_concreteBase(tc, &base)) != 0) {
            return false;
        }
        if (base != nullptr) {
            if ((*error = DDS_TypeCodeWalk_hasKeyMembers(base, &baseHasKey)) != 0) {
                return false;
            }
            if ((!keyOnly || baseHasKey || !hasKey) && isUnbounded(base, keyOnly, error, depth + 1)) {
                return true;
            }
            if (*error != 0) {
                return false;
            }
        }
    }
    bool keysOnly = keyOnly && (hasKey || baseHasKey);
    uint32_t count = 0;
    if ((*error = DDS_TypeCodeWalk_memberCount(tc, &count)) != 0) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (keysOnly) {
            bool key = false;
            if ((*error = DDS_TypeCodeWalk_isMemberKey(tc, i, &key)) != 0) {
                return false;
            }
            if (!key) {
                continue;
            }
        }
        if ((*error = DDS_TypeCodeWalk_memberType(tc, i, &next)) != 0) {
            return false;
        }
        if (isUnbounded(next, keyOnly, error, depth + 1)) {
            return true;
        }
        if (*error != 0) {
            return false;
        }
    }
    return false;
}

/* Kinds 1 to 9, 12 and 17 to 20: values without members of their own. */
bool isPlainValueKind(DDS_TCKind kind)
{
    return (kind >= DDS_TK_SHORT && kind <= DDS_TK_OCTET) || kind == DDS_TK_ENUM ||
           (kind >= DDS_TK_LONGLONG && kind <= DDS_TK_WCHAR);
}

bool hasOptional(const DDS_TypeCode *tc, int32_t *error, int depth)
{
    const char *method = "DDS_TypeCode_has_optional_members";
    DDS_TCKind kind = DDS_TK_NULL;
    if (depth > DDS_TYPECODE_WALK_MAX_DEPTH) {
        *error = DDS_TYPECODE_WALK_BAD_TYPECODE;
        return logged(method, *error, "DDS_TypeCode_has_optional_members");
    }
    if ((*error = DDS_TypeCodeWalk_kind(tc, &kind)) != 0) {
        return logged(method, *error, "DDS_TypeCode_kind");
    }
    const DDS_TypeCode *next = nullptr;
    switch (kind) {
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
    case DDS_TK_ALIAS: {
        if ((*error = DDS_TypeCodeWalk_contentType(tc, &next)) != 0) {
            return logged(method, *error, "DDS_TypeCode_content_type");
        }
        DDS_TCKind elementKind = DDS_TK_NULL;
        if (kind != DDS_TK_ALIAS) {
            if ((*error = DDS_TypeCodeWalk_kind(next, &elementKind)) != 0) {
                return logged(method, *error, "DDS_TypeCode_kind");
            }
            if (DDS_TypeCodeWalk_isPrimitiveKind(elementKind)) {
                return false;
            }
        }
        if (hasOptional(next, error, depth + 1)) {
            return true;
        }
        return *error != 0 ? logged(method, *error, "DDS_TypeCode_has_optional_members") : false;
    }
    case DDS_TK_VALUE:
    case DDS_TK_SPARSE:
        if ((*error = DDS_TypeCodeWalk_concreteBase(tc, &next)) != 0) {
            return logged(method, *error, "DDS_TypeCode_concrete_base_type");
        }
        if (next != nullptr) {
            if (hasOptional(next, error, depth + 1)) {
                return true;
            }
            if (*error != 0) {
                return logged(method, *error, "DDS_TypeCode_has_optional_members");
            }
        }
        break;
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
        break;
    default:
        return false;
    }
    uint32_t count = 0;
    if ((*error = DDS_TypeCodeWalk_memberCount(tc, &count)) != 0) {
        return logged(method, *error, "DDS_TypeCode_member_count");
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE) {
            bool required = false;
            if ((*error = DDS_TypeCodeWalk_isMemberRequired(tc, i, &required)) != 0) {
                return logged(method, *error, "DDS_TypeCode_has_optional_members");
            }
            if (!required) {
                return true;
            }
        }
        if ((*error = DDS_TypeCodeWalk_memberType(tc, i, &next)) != 0) {
            return logged(method, *error, "DDS_TypeCode_member_type");
        }
        DDS_TCKind memberKind = DDS_TK_NULL;
        if ((*error = DDS_TypeCodeWalk_kind(next, &memberKind)) != 0) {
            return logged(method, *error, "DDS_TypeCode_kind");
        }
        if (!isPlainValueKind(memberKind)) {
            if (hasOptional(next, error, depth + 1)) {
                return true;
            }
            if (*error != 0) {
                return logged(method, *error, "DDS_TypeCode_has_optional_members");
            }
        }
    }
    return false;
}

bool hasMutable(const DDS_TypeCode *tc, int32_t *error, int depth)
{
    const char *method = "DDS_TypeCode_has_mutabe_aggregation_type";
    DDS_TCKind kind = DDS_TK_NULL;
    if (depth > DDS_TYPECODE_WALK_MAX_DEPTH) {
        *error = DDS_TYPECODE_WALK_BAD_TYPECODE;
        return logged(method, *error, "DDS_TypeCode_has_mutabe_aggregation_type");
    }
    if ((*error = DDS_TypeCodeWalk_kind(tc, &kind)) != 0) {
        return logged(method, *error, "DDS_TypeCode_kind");
    }
    const DDS_TypeCode *next = nullptr;
    switch (kind) {
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
    case DDS_TK_ALIAS:
        if ((*error = DDS_TypeCodeWalk_contentType(tc, &next)) != 0) {
            return logged(method, *error, "DDS_TypeCode_content_type");
        }
        if (hasMutable(next, error, depth + 1)) {
            return true;
        }
        return *error != 0 ? logged(method, *error, "DDS_TypeCode_has_mutabe_aggregation_type") : false;
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
    case DDS_TK_VALUE: {
        int32_t extensibility = 0;
        if ((*error = DDS_TypeCodeWalk_extensibility(tc, &extensibility)) != 0) {
            return logged(method, *error, "DDS_TypeCode_extensibility_kind");
        }
        if (extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE) {
            return true;
        }
        break;
    }
    case DDS_TK_SPARSE:
        break;
    default:
        return false;
    }
    if (kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) {
        if ((*error = DDS_TypeCodeWalk_concreteBase(tc, &next)) != 0) {
            return logged(method, *error, "DDS_TypeCode_concrete_base_type");
        }
        if (next != nullptr) {
            if (hasMutable(next, error, depth + 1)) {
                return true;
            }
            if (*error != 0) {
                return logged(method, *error, "DDS_TypeCode_has_mutabe_aggregation_type");
            }
        }
    }
    uint32_t count = 0;
    if ((*error = DDS_TypeCodeWalk_memberCount(tc, &count)) != 0) {
        return logged(method, *error, "DDS_TypeCode_member_count");
    }
    for (uint32_t i = 0; i < count; ++i) {
        if ((*error = DDS_TypeCodeWalk_memberType(tc, i, &next)) != 0) {
            return logged(method, *error, "DDS_TypeCode_member_type");
        }
        DDS_TCKind memberKind = DDS_TK_NULL;
        if ((*error = DDS_TypeCodeWalk_kind(next, &memberKind)) != 0) {
            return logged(method, *error, "DDS_TypeCode_kind");
        }
        if (!DDS_TypeCodeWalk_isPrimitiveKind(memberKind)) {
            if (hasMutable(next, error, depth + 1)) {
                return true;
            }
            if (*error != 0) {
                return logged(method, *error, "DDS_TypeCode_has_mutabe_aggregation_type");
            }
        }
    }
    return false;
}

} // namespace

DDS_UnsignedLong DDS_TypeCode_total_member_count(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    uint64_t total = 0;
    int32_t error = 0;
    bool ok = totalMemberCount(tc, &total, &error, 0);
    setError(ex, error);
    if (!ok) {
        return 0;
    }
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : (DDS_UnsignedLong)total;
}

DDS_Long DDS_TypeCode_get_default_discriminator(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    if (tc == nullptr) {
        setError(ex, DDS_TYPECODE_WALK_BAD_ARGUMENT);
        return 0;
    }
    QELCdrTypeCode *memberType = nullptr;
    int32_t discriminator = 0;
    int32_t memberId = 0;
    if (!QELCdrTypeCode_getUnionDefaultDiscriminator(tc, &memberType, &discriminator, &memberId)) {
        setError(ex, DDS_TYPECODE_WALK_BAD_TYPECODE);
        return 0;
    }
    setError(ex, 0);
    return discriminator;
}

DDS_Long DDS_TypeCode_get_alignment(const DDS_TypeCode *tc)
{
    return alignmentOf(tc, 0);
}

DDS_Boolean DDS_TypeCode_is_type_keyed(const DDS_TypeCode *tc)
{
    return isKeyed(tc, 0) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TypeCode_is_type_raw(const DDS_TypeCode *tc)
{
    const DDS_TypeCode *type = nullptr;
    DDS_TCKind kind = DDS_TK_NULL;
    int32_t error = 0;
    if (!resolve(__func__, tc, &type, &kind, &error)) {
        return DDS_BOOLEAN_FALSE;
    }
    return (kind == DDS_TK_RAW || kind == DDS_TK_RAW_KEYED) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TypeCode_is_unbounded(const DDS_TypeCode *tc, DDS_Boolean keyOnly, DDS_TCError *ex)
{
    int32_t error = 0;
    bool unbounded = isUnbounded(tc, keyOnly != 0, &error, 0);
    setError(ex, error);
    return (unbounded && error == 0) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TypeCode_has_optional_members(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    int32_t error = 0;
    bool has = tc != nullptr && hasOptional(tc, &error, 0);
    setError(ex, tc == nullptr ? DDS_TYPECODE_WALK_BAD_ARGUMENT : error);
    return has ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TypeCode_has_mutabe_aggregation_type(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    int32_t error = 0;
    bool has = tc != nullptr && hasMutable(tc, &error, 0);
    setError(ex, tc == nullptr ? DDS_TYPECODE_WALK_BAD_ARGUMENT : error);
    return has ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
