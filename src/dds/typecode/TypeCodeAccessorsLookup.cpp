#include <string.h>

#include "dds/typecode/TypeCodeI.h"

/*
 * Member lookups. An indexed TypeCode answers through its sorted tables where
 * they hold the answer; where they do not (member ids of types that are not
 * mutable, union lookups by member id, the default member's own labels) the
 * lookup falls back to the scan, so an index never changes an answer.
 */

namespace {

bool isUnion(DDS_TCKind k)
{
    return k == DDS_TK_UNION;
}
bool isUnionOrEnum(DDS_TCKind k)
{
    return k == DDS_TK_UNION || k == DDS_TK_ENUM;
}
bool acceptsIdLookup(DDS_TCKind k)
{
    return k == DDS_TK_STRUCT || k == DDS_TK_UNION || k == DDS_TK_SPARSE;
}

/* First member carrying the label; -1 none; false with error 5 when a label cannot be read. */
bool scanLabels(const DDS_TypeCode *tc, uint32_t count, int32_t skip, DDS_Long value, DDS_Long *found)
{
    *found = -1;
    for (uint32_t i = 0; i < count; ++i) {
        if ((int32_t)i == skip) {
            continue;
        }
        uint32_t labels = 0;
        if (!QELCdrTypeCode_getMemberLabelCount(tc, i, &labels)) {
            return false;
        }
        for (uint32_t j = 0; j < labels; ++j) {
            int32_t label = 0;
            if (!QELCdrTypeCode_getMemberLabel(tc, i, j, &label)) {
                return false;
            }
            if (label == value) {
                *found = (DDS_Long)i;
                return true;
            }
        }
    }
    return true;
}

/* Position of id among member i's representations, or -1. */
bool findRepresentation(const DDS_TypeCode *tc, DDS_TCKind kind, uint32_t i, DDS_Long id, DDS_Long *position)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_UnsignedLong count = DDS_TypeCode_effectiveRepresentationCountI(tc, kind, i, &error);
    *position = -1;
    if (count == 0) {
        return false;
    }
    for (uint32_t j = 0; j < count; ++j) {
        int32_t memberId = 0;
        if (!QELCdrTypeCode_getMemberId(tc, i, j, &memberId)) {
            return false;
        }
        if (memberId == id) {
            *position = (DDS_Long)j;
            return true;
        }
    }
    return true;
}

} // namespace

DDS_Long DDS_TypeCode_find_member_by_name(const DDS_TypeCode *tc, const char *name, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    if (!DDS_TypeCode_enterI(tc, DDS_TCKind_hasMembersI, &kind, ex)) {
        return -1;
    }
    if (name == nullptr) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return -1;
    }
    const DDS_TypeCodeIndex *index = DDS_TypeCode_get_indexI(tc);
    if (index != nullptr) {
        return DDS_TypeCodeIndex_find_by_name(index, name);
    }
    uint32_t count = 0;
    if (!QELCdrTypeCode_getMemberCount(tc, &count)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char *memberName = QELCdrTypeCode_getMemberName(tc, i);
        if (memberName != nullptr && strcmp(memberName, name) == 0) {
            return (DDS_Long)i;
        }
    }
    return -1;
}

DDS_Long DDS_TypeCode_find_member_by_label(const DDS_TypeCode *tc, DDS_Long value, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    if (!DDS_TypeCode_enterI(tc, isUnionOrEnum, &kind, ex)) {
        return -1;
    }
    const DDS_TypeCodeIndex *index = DDS_TypeCode_get_indexI(tc);
    if (index != nullptr) {
        DDS_Long found = DDS_TypeCodeIndex_find_by_value(index, value);
        /* The value table holds every ordinal, but no label of the default member. */
        if (found >= 0 || kind == DDS_TK_ENUM) {
            return found;
        }
    }
    uint32_t count = 0;
    if (!QELCdrTypeCode_getMemberCount(tc, &count)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return -1;
    }
    if (kind == DDS_TK_ENUM) {
        for (uint32_t i = 0; i < count; ++i) {
            int32_t ordinal = 0;
            if (!QELCdrTypeCode_getMemberOrdinal(tc, i, &ordinal)) {
                DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
                return -1;
            }
            if (ordinal == value) {
                return (DDS_Long)i;
            }
        }
        return -1;
    }
    DDS_Long found = -1;
    if (!scanLabels(tc, count, -1, value, &found)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return -1;
    }
    return found;
}

DDS_Long DDS_TypeCode_find_union_member_by_label(const DDS_TypeCode *tc, DDS_Long value, DDS_TCError *ex)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_UnsignedLong count = 0;
    DDS_Long defaultIndex = -1;
    DDS_TCKind kind = DDS_TK_NULL;
    if (!DDS_TypeCode_enterI(tc, isUnion, &kind, ex)) {
        return -1;
    }
    count = DDS_TypeCode_member_count(tc, &error);
    if (error == DDS_TC_ERROR_NONE) {
        defaultIndex = DDS_TypeCode_default_index(tc, &error);
    }
    if (error != DDS_TC_ERROR_NONE) {
        DDS_TypeCode_setErrorI(ex, error);
        return -1;
    }
    DDS_Long found = -1;
    const DDS_TypeCodeIndex *index = DDS_TypeCode_get_indexI(tc);
    if (index != nullptr) {
        /* The value table leaves out the default member's labels, as this search does. */
        found = DDS_TypeCodeIndex_find_by_value(index, value);
    } else if (!scanLabels(tc, count, defaultIndex, value, &found)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return -1;
    }
    if (found >= 0) {
        return found;
    }
    return (defaultIndex >= 0 && (DDS_UnsignedLong)defaultIndex < count) ? defaultIndex : -1;
}

DDS_Boolean DDS_TypeCode_find_enumerator_ordinal(const DDS_TypeCode *tc, DDS_Long *ordinal, const char *name)
{
    DDS_TCKind kind = DDS_TK_NULL;
    uint32_t count = 0;
    if (ordinal == nullptr || name == nullptr || !QELCdrTypeCode_getKind(tc, &kind) || kind != DDS_TK_ENUM ||
        !QELCdrTypeCode_getMemberCount(tc, &count)) {
        return DDS_BOOLEAN_FALSE;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char *memberName = QELCdrTypeCode_getMemberName(tc, i);
        if (memberName == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        if (strcmp(memberName, name) == 0) {
            int32_t value = 0;
            if (!QELCdrTypeCode_getMemberOrdinal(tc, i, &value)) {
                return DDS_BOOLEAN_FALSE;
            }
            *ordinal = value;
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Long DDS_TypeCode_index_find_member_by_member_id(const DDS_TypeCode *tc, DDS_Long memberId)
{
    const DDS_TypeCodeIndex *index = DDS_TypeCode_get_indexI(tc);
    return index != nullptr ? DDS_TypeCodeIndex_find_by_member_id(index, memberId) : -1;
}

DDS_Long DDS_TypeCode_find_member_by_id(const DDS_TypeCode *tc, DDS_Long *representationIndex, DDS_Long id,
                                        DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    if (representationIndex != nullptr) {
        *representationIndex = -1;
    }
    if (!DDS_TypeCode_enterI(tc, acceptsIdLookup, &kind, ex)) {
        return -1;
    }
    const DDS_TypeCodeIndex *index = DDS_TypeCode_get_indexI(tc);
    DDS_Long found = -1;
    bool answered = false;
    if (index != nullptr && kind == DDS_TK_SPARSE) {
        found = DDS_TypeCodeIndex_find_by_value(index, id);
        answered = true;
    } else if (index != nullptr && index->memberIds != nullptr) {
        found = DDS_TypeCodeIndex_find_by_member_id(index, id);
        answered = true;
    }
    if (answered) {
        if (found >= 0 && representationIndex != nullptr) {
            DDS_Long position = -1;
            if (!findRepresentation(tc, kind, (uint32_t)found, id, &position)) {
                DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
                return -1;
            }
            *representationIndex = position;
        }
        return found;
    }
    uint32_t count = 0;
    if (!QELCdrTypeCode_getMemberCount(tc, &count)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        DDS_Long position = -1;
        if (!findRepresentation(tc, kind, i, id, &position)) {
            DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
            return -1;
        }
        if (position >= 0) {
            if (representationIndex != nullptr) {
                *representationIndex = position;
            }
            return (DDS_Long)i;
        }
    }
    return -1;
}

DDS_Long DDS_TypeCode_find_member_by_id_default(const DDS_TypeCode *tc, DDS_Long id, DDS_TCError *ex)
{
    return DDS_TypeCode_find_member_by_id(tc, nullptr, id, ex);
}
