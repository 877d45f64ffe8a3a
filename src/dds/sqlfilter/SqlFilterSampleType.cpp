#include <algorithm>

#include "dds/sqlfilter/SqlFilterSampleI.h"
#include "dds/sqlfilter/SqlFilterSampleLogI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SQLFILTER);

namespace {

const char *const CREATE_TYPE = "DDS_SqlTypeSupport_DynamicType_create_type";

const char *const CREATE_MEMBER = "DDS_SqlTypeSupport_DynamicType_create_type_member";

void logInternal(const char *text, const char *method = CREATE_TYPE)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_SQLFILTER_SAMPLE_LOG_INTERNAL_ERROR_s, text);
}

/* Deeper trees than this come only from a damaged or cyclic TypeCode. */
const int MAX_DEPTH = 100;

bool isAggregation(DDS_TCKind kind)
{
    return kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE;
}

DDS_UnsignedLong referenceAlignment(const DDS_SqlTypeSupportAlignmentSettings *align)
{
    return align->alignments[DDS_SQL_ALIGNMENT_REFERENCE];
}

/* The kind behind any aliases; DDS_TK_NULL when unreadable. */
DDS_TCKind kindNoAlias(const DDS_TypeCode *tc)
{
    for (int depth = 0; tc != nullptr && depth < MAX_DEPTH; ++depth) {
        DDS_TCError error = DDS_TC_ERROR_NONE;
        DDS_TCKind kind = DDS_TypeCode_kind(tc, &error);
        if (error != DDS_TC_ERROR_NONE) {
            return DDS_TK_NULL;
        }
        if (kind != DDS_TK_ALIAS) {
            return kind;
        }
        tc = DDS_TypeCode_content_type(tc, &error);
    }
    return DDS_TK_NULL;
}

DDS_SqlTypeSupport_DynamicType *createType(DDS_TypeCode *typeCode, const DDS_SqlTypeSupportAlignmentSettings *align,
                                           DDS_SqlTypeSupportGlobalUnionMap *unionMap, DDS_Boolean referenceAll,
                                           int depth);

DDS_SqlTypeSupport_DynamicTypeMember *createMember(DDS_TypeCode *memberTypeCode,
                                                   const DDS_SqlTypeSupportAlignmentSettings *align,
                                                   DDS_Boolean isPointer, DDS_Boolean isOptional, DDS_Long memberId,
                                                   DDS_SqlTypeSupportGlobalUnionMap *unionMap, DDS_Boolean referenceAll,
                                                   int depth)
{
    DDS_SqlTypeSupport_DynamicTypeMember *member = nullptr;
    if (QELOsapiHeap_allocateStructure(&member, DDS_SqlTypeSupport_DynamicTypeMember) == nullptr) {
        logInternal("out of memory", CREATE_MEMBER);
        return nullptr;
    }
    member->isPointer = isPointer;
    member->isOptional = isOptional;
    member->memberId = memberId;
    member->typeCode = memberTypeCode;
    member->type = createType(memberTypeCode, align, unionMap, referenceAll, depth + 1);
    if (member->type == nullptr) {
        logInternal("failed to create dynamic type", CREATE_MEMBER);
        QELOsapiHeap_freeStructure(member);
        return nullptr;
    }
    DDS_TCKind kind = DDS_TypeCode_kind(memberTypeCode, nullptr);
    if (kind == DDS_TK_ARRAY) {
        member->type->isPointer = isPointer;
    }
    member->type->isOptional = isOptional;
    if (isPointer) {
        member->alignment = referenceAlignment(align);
    } else if (kind == DDS_TK_UNION) {
        member->alignment = member->type->alignment;
        if (member->type->contained != nullptr && member->type->contained->alignment > member->alignment) {
            member->alignment = member->type->contained->alignment;
        }
    } else if (kind == DDS_TK_SEQUENCE) {
        member->alignment = referenceAlignment(align);
    } else {
        member->alignment = member->type->alignment;
    }
    member->referenced = referenceAll ? 1 : 0;
    return member;
}

/* Entries 1..N of a union's label table, sorted by label. */
bool fillLabelTable(DDS_SqlTypeSupport_DynamicType *node, DDS_UnsignedLong memberCount,
                    DDS_SqlTypeSupportGlobalUnionMap *unionMap)
{
    uint64_t labelCount = 0;
    for (DDS_UnsignedLong i = 0; i < memberCount; ++i) {
        DDS_TCError error = DDS_TC_ERROR_NONE;
        labelCount += DDS_TypeCode_member_label_count(node->typeCode, i, &error);
        if (error != DDS_TC_ERROR_NONE) {
            logInternal("failed to get label count");
            return false;
        }
    }
    if (labelCount >= 0x7FFFFFFFu) {
        logInternal("out of memory");
        return false;
    }
    DDS_SqlTypeSupport_DynamicTypeLabel *table =
        DDS_SqlTypeSupportGlobalUnionMap_addLabelTable(unionMap, (DDS_UnsignedLong)labelCount + 1);
    if (table == nullptr) {
        logInternal("out of memory");
        return false;
    }
    table[0].value = (DDS_Long)labelCount;
    table[0].memberIndex = 0;
    DDS_UnsignedLong entry = 1;
    for (DDS_UnsignedLong i = 0; i < memberCount; ++i) {
        DDS_UnsignedLong count = DDS_TypeCode_member_label_count(node->typeCode, i, nullptr);
        for (DDS_UnsignedLong j = 0; j < count && entry <= labelCount; ++j) {
            DDS_TCError error = DDS_TC_ERROR_NONE;
            table[entry].value = DDS_TypeCode_member_label(node->typeCode, i, j, &error);
            table[entry].memberIndex = (DDS_Long)i;
            if (error != DDS_TC_ERROR_NONE) {
                logInternal("failed to get label");
                return false;
            }
            ++entry;
        }
    }
    std::stable_sort(table + 1, table + 1 + labelCount,
                     [](const DDS_SqlTypeSupport_DynamicTypeLabel &a, const DDS_SqlTypeSupport_DynamicTypeLabel &b) {
                         return a.value < b.value;
                     });
    node->labelTable = table;
    return true;
}

/* Swaps a built-in member TypeCode for the filter's private copy; false when there is none. */
bool usePrivateBuiltin(DDS_TypeCode *owner, DDS_UnsignedLong index, DDS_TypeCode **memberTypeCode)
{
    if (DDS_SqlTypeSupport_g_pluginDeserialization || !DDS_TypeCode_is_static(*memberTypeCode)) {
        return true;
    }
    DDS_TypeCode *copy = DDS_SqlTypeInterpreter_getBuiltinTypeCode(DDS_TypeCode_kind(*memberTypeCode, nullptr));
    if (copy == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, CREATE_TYPE, DDS_LOG_GET_FAILURE_s, "builtin type code");
        return false;
    }
    DDS_TypeCode **slot = DDS_TypeCode_member_type_ref(owner, index, nullptr);
    if (slot != nullptr) {
        *slot = copy;
        *memberTypeCode = copy;
    }
    return true;
}

bool createMembers(DDS_SqlTypeSupport_DynamicType *node, DDS_TCKind kind, DDS_UnsignedLong typeMemberCount,
                   const DDS_SqlTypeSupportAlignmentSettings *align, DDS_SqlTypeSupportGlobalUnionMap *unionMap,
                   DDS_Boolean referenceAll, int depth)
{
    DDS_TypeCode *tc = node->typeCode;
    for (DDS_UnsignedLong i = 0; i < typeMemberCount; ++i) {
        DDS_TCError error = DDS_TC_ERROR_NONE;
        bool required = DDS_TypeCode_is_member_required(tc, i, &error) != 0;
        if (kind == DDS_TK_SPARSE && (!required || DDS_TypeCode_member_representation_count(tc, i, nullptr) != 1)) {
            continue;
        }
        DDS_Long memberId = DDS_TypeCode_member_id(tc, i, &error);
        DDS_TypeCode *memberTypeCode = DDS_TypeCode_member_type(tc, i, &error);
        if (error != DDS_TC_ERROR_NONE || memberTypeCode == nullptr) {
            logInternal("failed to get member type");
            return false;
        }
        DDS_Boolean isPointer = DDS_TypeCode_is_member_pointer(tc, i, nullptr) ? 1 : 0;
        if (!isPointer && (kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE)) {
            DDS_TCKind memberKind = kindNoAlias(memberTypeCode);
            isPointer = (memberKind != DDS_TK_STRING && memberKind != DDS_TK_WSTRING && !required) ? 1 : 0;
        }
        DDS_Boolean isOptional = (kind != DDS_TK_UNION && !required) ? 1 : 0;
        if (!usePrivateBuiltin(tc, i, &memberTypeCode)) {
            return false;
        }
        DDS_SqlTypeSupport_DynamicTypeMember *member =
            createMember(memberTypeCode, align, isPointer, isOptional, memberId, unionMap, referenceAll, depth);
        if (member == nullptr) {
            logInternal("out of memory");
            return false;
        }
        node->members[node->memberCount++] = member;
        node->alignment = std::max(node->alignment, member->alignment);
    }
    return true;
}

DDS_SqlTypeSupport_DynamicType *createType(DDS_TypeCode *typeCode, const DDS_SqlTypeSupportAlignmentSettings *align,
                                           DDS_SqlTypeSupportGlobalUnionMap *unionMap, DDS_Boolean referenceAll,
                                           int depth)
{
    if (typeCode == nullptr || align == nullptr || depth > MAX_DEPTH) {
        return nullptr;
    }
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(typeCode, &error);
    if (error != DDS_TC_ERROR_NONE) {
        return nullptr;
    }
    DDS_UnsignedLong typeMemberCount = 0;
    if (isAggregation(kind)) {
        typeMemberCount = DDS_TypeCode_member_count(typeCode, &error);
        if (error != DDS_TC_ERROR_NONE) {
            return nullptr;
        }
    }
    DDS_SqlTypeSupport_DynamicType *node = nullptr;
    if (QELOsapiHeap_allocateStructure(&node, DDS_SqlTypeSupport_DynamicType) == nullptr) {
        logInternal("type: out of memory");
        return nullptr;
    }
    node->typeCode = typeCode;
    if (typeMemberCount > 0 && QELOsapiHeap_allocateArray(&node->members, typeMemberCount,
                                                          DDS_SqlTypeSupport_DynamicTypeMember *) == nullptr) {
        logInternal("type: out of memory");
        QELOsapiHeap_freeStructure(node);
        return nullptr;
    }
    bool ok = true;
    if (kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) {
        DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(typeCode, nullptr);
        if (base != nullptr && DDS_TypeCode_kind(base, nullptr) != DDS_TK_NULL) {
            node->base = createType(base, align, unionMap, referenceAll, depth + 1);
            ok = node->base != nullptr;
            if (ok) {
                node->alignment = node->base->alignment;
            }
        }
    }
    DDS_TypeCode *containedTypeCode = nullptr;
    switch (kind) {
    case DDS_TK_ALIAS:
        node->isPointer = DDS_TypeCode_is_alias_pointer(typeCode, nullptr) ? 1 : 0;
        containedTypeCode = DDS_TypeCode_content_type(typeCode, nullptr);
        break;
    case DDS_TK_UNION:
        containedTypeCode = DDS_TypeCode_discriminator_type(typeCode, nullptr);
        break;
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
        containedTypeCode = DDS_TypeCode_content_type(typeCode, nullptr);
        break;
    default:
        DDS_TypeCode_get_kind_alignment_from_settings(align, kind, node);
        break;
    }
    if (ok && (kind == DDS_TK_ALIAS || kind == DDS_TK_UNION || kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY)) {
        node->contained = createType(containedTypeCode, align, unionMap, referenceAll, depth + 1);
        if (node->contained == nullptr) {
            logInternal("mtype: out of memory");
            ok = false;
        }
    }
    if (ok && kind != DDS_TK_UNION && node->contained != nullptr) {
        if ((kind == DDS_TK_ALIAS && node->isPointer) || kind == DDS_TK_SEQUENCE) {
            node->alignment = referenceAlignment(align);
        } else {
            const DDS_SqlTypeSupport_DynamicType *contained = node->contained;
            node->alignment = contained->alignment;
            if (DDS_TypeCode_kind(contained->typeCode, nullptr) == DDS_TK_UNION && contained->contained != nullptr &&
                contained->alignment < contained->contained->alignment) {
                node->alignment = contained->contained->alignment;
            }
        }
    }
    if (ok && kind == DDS_TK_UNION) {
        ok = fillLabelTable(node, typeMemberCount, unionMap);
    }
    if (ok && isAggregation(kind)) {
        ok = createMembers(node, kind, typeMemberCount, align, unionMap, referenceAll, depth);
    }
    if (!ok) {
        DDS_SqlTypeSupport_delete_dynamic_type(node);
        return nullptr;
    }
    return node;
}

/* The message of a root that cannot be built, or null when it can. */
const char *checkRoot(DDS_TypeCode *typeCode)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(typeCode, &error);
    if (error != DDS_TC_ERROR_NONE || kind == DDS_TK_NULL) {
        return "kind == NULL";
    }
    if (!isAggregation(kind)) {
        return "kind != DDS_TK_STRUCT && kind != DDS_TK_UNION && kind != DDS_TK_VALUE && kind != DDS_TK_SPARSE";
    }
    DDS_UnsignedLong count = DDS_TypeCode_member_count(typeCode, &error);
    if (error != DDS_TC_ERROR_NONE) {
        return "unable to onbtain member count";
    }
    if (count > 0) {
        return nullptr;
    }
    if (kind == DDS_TK_STRUCT || kind == DDS_TK_UNION) {
        return "structure has no members";
    }
    /* A value or sparse type without own members is usable when a base has some. */
    const DDS_TypeCode *current = typeCode;
    for (int depth = 0; depth < MAX_DEPTH; ++depth) {
        const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(current, &error);
        if (error != DDS_TC_ERROR_NONE) {
            return "unable to obtain base of VALUE or SPARSE type";
        }
        if (base == nullptr) {
            return "structure has no members";
        }
        DDS_TCKind baseKind = DDS_TypeCode_kind(base, &error);
        if (error != DDS_TC_ERROR_NONE || baseKind == DDS_TK_NULL) {
            return "base kind == NULL";
        }
        count = DDS_TypeCode_member_count(base, &error);
        if (error != DDS_TC_ERROR_NONE) {
            return "unable to onbtain member count of VALUE or SPARSE base type";
        }
        if (count > 0) {
            return nullptr;
        }
        if (baseKind != DDS_TK_VALUE && baseKind != DDS_TK_SPARSE) {
            return "structure has no members";
        }
        current = base;
    }
    return "structure has no members";
}

} // namespace

DDS_SqlTypeSupport_DynamicType *DDS_SqlTypeSupport_create_dynamic_type(DDS_TypeCode *typeCode,
                                                                       const DDS_SqlTypeSupportAlignmentSettings *align,
                                                                       DDS_SqlTypeSupportGlobalUnionMap *unionMap,
                                                                       DDS_Boolean referenceAll)
{
    if (typeCode == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "type_code");
        return nullptr;
    }
    if (align == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "align_qos");
        return nullptr;
    }
    const char *failure = checkRoot(typeCode);
    if (failure != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_SQLFILTER_SAMPLE_LOG_PLAIN_s, failure);
        return nullptr;
    }
    DDS_SqlTypeSupport_DynamicType *root = createType(typeCode, align, unionMap, referenceAll, 0);
    if (root == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_SQLFILTER_SAMPLE_LOG_INTERNAL_ERROR_s, "failed to create dynamic type");
    }
    return root;
}

DDS_SqlTypeSupport_DynamicType *
DDS_SqlTypeSupport_DynamicType_create_type(DDS_TypeCode *typeCode, const DDS_SqlTypeSupportAlignmentSettings *align,
                                           DDS_SqlTypeSupportGlobalUnionMap *unionMap, DDS_Boolean referenceAll)
{
    return createType(typeCode, align, unionMap, referenceAll, 0);
}

DDS_SqlTypeSupport_DynamicTypeMember *DDS_SqlTypeSupport_DynamicType_create_type_member(
    DDS_TypeCode *memberTypeCode, const DDS_SqlTypeSupportAlignmentSettings *align, DDS_Boolean isPointer,
    DDS_Boolean isOptional, DDS_Long memberId, DDS_SqlTypeSupportGlobalUnionMap *unionMap, DDS_Boolean referenceAll)
{
    return createMember(memberTypeCode, align, isPointer, isOptional, memberId, unionMap, referenceAll, 0);
}

void DDS_SqlTypeSupport_delete_dynamic_type(DDS_SqlTypeSupport_DynamicType *type)
{
    if (type == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "type");
        return;
    }
    if (type->contained != nullptr) {
        DDS_SqlTypeSupport_delete_dynamic_type(type->contained);
    }
    if (type->base != nullptr) {
        DDS_SqlTypeSupport_delete_dynamic_type(type->base);
    }
    for (DDS_UnsignedLong i = 0; i < type->memberCount; ++i) {
        DDS_SqlTypeSupport_DynamicTypeMember *member = type->members[i];
        if (member == nullptr) {
            continue;
        }
        if (member->type != nullptr) {
            DDS_SqlTypeSupport_delete_dynamic_type(member->type);
        }
        QELOsapiHeap_freeStructure(member);
    }
    if (type->members != nullptr) {
        QELOsapiHeap_freeArray(type->members);
    }
    QELOsapiHeap_freeStructure(type);
}
