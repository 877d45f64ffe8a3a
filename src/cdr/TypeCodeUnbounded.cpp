#include "cdr/TypeCode.h"

namespace {

/* Only plain records are walked: a serialized TypeCode (a base, a member type) counts as nothing, never as a record. */
uint32_t kindOf(const QELCdrTypeCode *tc)
{
    return tc != nullptr && !QELCdrTypeCode_isSerialized(tc) ? (tc->kind & QEL_CDR_TYPECODE_KIND_MASK) : 0u;
}

const QELCdrTypeCode *baseOf(const QELCdrTypeCode *tc)
{
    uint32_t kind = kindOf(tc);
    if ((kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) && tc->contentType != nullptr &&
        kindOf(tc->contentType) != DDS_TK_NULL) {
        return tc->contentType;
    }
    return nullptr;
}

/* Unions never have a key; a value type has one when its base does or a member is a key. */
bool hasKey(const QELCdrTypeCode *tc, int depth)
{
    if (tc == nullptr || depth > QEL_CDR_TYPECODE_MAX_DEPTH || kindOf(tc) == DDS_TK_UNION) {
        return false;
    }
    const QELCdrTypeCode *base = baseOf(tc);
    if (base != nullptr && hasKey(base, depth + 1)) {
        return true;
    }
    for (uint32_t i = 0; i < tc->memberCount; ++i) {
        if (tc->members[i].flags & QEL_CDR_TYPECODE_MEMBER_KEY) {
            return true;
        }
    }
    return false;
}

/* A type nested too deep to examine counts as unbounded: the safe answer for sizing. */
bool unbounded(const QELCdrTypeCode *tc, bool keyOnly, int depth)
{
    if (depth > QEL_CDR_TYPECODE_MAX_DEPTH) {
        return true;
    }
    while (tc != nullptr && kindOf(tc) == DDS_TK_ALIAS) {
        tc = tc->contentType;
        if (++depth > QEL_CDR_TYPECODE_MAX_DEPTH) return true;
    }
    if (tc == nullptr) {
        return false;
    }
    uint32_t kind = kindOf(tc);
    switch (kind) {
    case DDS_TK_STRING:
    case DDS_TK_WSTRING: return tc->length >= QEL_CDR_TYPECODE_UNBOUNDED;
    case DDS_TK_SEQUENCE:
        if (tc->length >= QEL_CDR_TYPECODE_UNBOUNDED) return true;
        return unbounded(tc->contentType, keyOnly, depth + 1);
    case DDS_TK_ARRAY: return unbounded(tc->contentType, keyOnly, depth + 1);
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
    case DDS_TK_VALUE: {
        bool typeHasKey = keyOnly && hasKey(tc, depth);
        const QELCdrTypeCode *base = baseOf(tc);
        if (base != nullptr) {
            bool skipBase = keyOnly && typeHasKey && !hasKey(base, depth + 1);
            if (!skipBase && unbounded(base, keyOnly, depth + 1)) return true;
        }
        for (uint32_t i = 0; i < tc->memberCount; ++i) {
            const QELCdrTypeCodeMember *m = &tc->members[i];
            if (typeHasKey && !(m->flags & QEL_CDR_TYPECODE_MEMBER_KEY)) continue;
            if (unbounded(m->type, keyOnly, depth + 1)) return true;
        }
        return false;
    }
    default: return false;
    }
}

} // namespace

QELBool QELCdrTypeCode_hasUnboundedMembers(const QELCdrTypeCode *typeCode, QELBool keyOnly)
{
    if (typeCode == nullptr || QELCdrTypeCode_isSerialized(typeCode)) {
        return QEL_FALSE;
    }
    return unbounded(typeCode, keyOnly != 0, 0) ? QEL_TRUE : QEL_FALSE;
}
