#include <string.h>

#include "dds/typecode/TypeCodeI.h"
#include "dds/typecode/TypeCodeLog.h"
#include "dds/typecode/TypeCodeMemberSetI.h"
#include "dds/typecode/TypeCodeXmlSymbols.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

namespace {

bool isAuto(DDS_Long id)
{
    return id == DDS_TC_AUTO_MEMBER_ID || id == DDS_TC_AUTO_MEMBER_ID_ALT;
}

char *duplicate(const char *text)
{
    char *copy = nullptr;
    size_t length = strlen(text);
    if (QELOsapiHeap_allocateString(&copy, length) != nullptr) {
        memcpy(copy, text, length + 1);
    }
    return copy;
}

/* Room for one more member record at the end of the array; the array is unchanged on failure. */
DDS_TypeCode_Member *growMembers(DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TypeCode_Member *members = tc->members;
    bool first = members == nullptr;
    /* A failed resize leaves the pointer on the old array: only the result tells. */
    members = QELOsapiHeap_reallocateTyped(
        &members, QELOsapiHeap_arraySize((uint64_t)tc->memberCount + 1, sizeof(*members)), -1,
        first ? QEL_FALSE : QEL_TRUE, QEL_FALSE, first ? "QELOsapiHeap_allocateArray" : "QELOsapiHeap_reallocateArray",
        QEL_OSAPI_HEAP_TAG_ARRAY, "struct QELCdrTypeCodeMember");
    if (members == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, first ? "allocating member" : "reallocating members");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_MEMORY);
        return nullptr;
    }
    tc->members = members;
    DDS_TypeCode_Member *added = &members[tc->memberCount];
    DDS_TypeCodeMember_initialize(added);
    return added;
}

/* An index that no longer matches the members is rebuilt; failing that, lookups scan. */
void rebuildIndex(DDS_TypeCode *tc)
{
    if (!(tc->kind & QEL_CDR_TYPECODE_FLAG_MEMBER_INDEX)) {
        return;
    }
    DDS_IndexedTypeCode *indexed = reinterpret_cast<DDS_IndexedTypeCode *>(tc);
    DDS_TypeCodeIndex_delete(indexed->index);
    indexed->index = DDS_TypeCodeIndex_new(tc);
    if (indexed->index == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "typecode index");
    }
}

/* Existing members that clash with the new one: 9 for the name, 10 for a representation id or label. */
DDS_TCError findClash(const DDS_TypeCode *tc, DDS_TCKind kind, const char *name, DDS_Long id)
{
    for (uint32_t i = 0; i < tc->memberCount; ++i) {
        const DDS_TypeCode_Member *member = &tc->members[i];
        if (member->name != nullptr && strcmp(member->name, name) == 0) {
            return DDS_TC_ERROR_DUPLICATE_NAME;
        }
        if (kind == DDS_TK_SPARSE) {
            if (member->representations != nullptr) {
                for (uint16_t k = 0; k < member->representationCount; ++k) {
                    if (member->representations[k].id == id) {
                        return DDS_TC_ERROR_BAD_MEMBER_ID;
                    }
                }
            } else if (member->representationCount != 0 && member->id == id) {
                return DDS_TC_ERROR_BAD_MEMBER_ID;
            }
        } else if (kind == DDS_TK_UNION) {
            if (member->labels != nullptr) {
                for (uint32_t j = 0; j < member->labelCount; ++j) {
                    if (member->labels[j] == id) {
                        return DDS_TC_ERROR_BAD_MEMBER_ID;
                    }
                }
            } else if (member->labelCount != 0 && member->label == id) {
                return DDS_TC_ERROR_BAD_MEMBER_ID;
            }
        }
    }
    return DDS_TC_ERROR_NONE;
}

} // namespace

DDS_Long DDS_TypeCode_next_member_id(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TK_NULL;
    DDS_Long next = 0;
    const DDS_TypeCode *current = tc;
    if (!DDS_TypeCode_enterI(tc, DDS_TCKind_isAggregatedI, &kind, &error)) {
        DDS_TypeCode_setErrorI(ex, error);
        return DDS_TC_AUTO_MEMBER_ID_ALT;
    }
    for (int depth = 0; error == DDS_TC_ERROR_NONE; ++depth) {
        if (depth > QEL_CDR_TYPECODE_MAX_DEPTH) {
            error = DDS_TC_ERROR_BAD_TYPECODE;
            break;
        }
        DDS_UnsignedLong count = DDS_TypeCode_member_count(current, &error);
        if (error != DDS_TC_ERROR_NONE) {
            break;
        }
        if (count > 0) {
            next = DDS_TypeCode_member_id(current, count - 1, &error) + 1;
            break;
        }
        if (kind == DDS_TK_UNION) {
            next = 1;
            break;
        }
        /* Ids go on from the nearest base that has members. */
        DDS_TypeCode *base = DDS_TypeCode_get_concrete_base_type_no_alias(current, &error);
        if (error != DDS_TC_ERROR_NONE || base == nullptr) {
            break;
        }
        current = base;
        DDS_TCKind baseKind = DDS_TypeCode_kind(current, &error);
        if (error == DDS_TC_ERROR_NONE && !DDS_TCKind_hasBaseI(baseKind)) {
            error = DDS_TC_ERROR_WRONG_KIND;
        }
    }
    DDS_TypeCode_setErrorI(ex, error);
    return error == DDS_TC_ERROR_NONE ? next : DDS_TC_AUTO_MEMBER_ID_ALT;
}

DDS_Boolean DDS_TypeCode_is_member_id_used(const DDS_TypeCode *tc, DDS_Long id, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    DDS_TCError error = DDS_TC_ERROR_NONE;
    if (!DDS_TypeCode_enterI(tc, DDS_TCKind_isAggregatedI, &kind, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (kind == DDS_TK_UNION) {
        if (id == 0) {
            return DDS_BOOLEAN_TRUE;
        }
    } else {
        DDS_TypeCode *base = DDS_TypeCode_get_concrete_base_type_no_alias(tc, &error);
        /* The stand-in for a base defined later uses no id: its one member only makes it a struct. */
        if (error == DDS_TC_ERROR_NONE && base != nullptr && base != DDS_TypeCode_unresolved_type()) {
            DDS_Boolean used = DDS_TypeCode_is_member_id_used(base, id, &error);
            if (error == DDS_TC_ERROR_NONE && used) {
                return DDS_BOOLEAN_TRUE;
            }
        }
    }
    DDS_UnsignedLong count = error == DDS_TC_ERROR_NONE ? DDS_TypeCode_member_count(tc, &error) : 0;
    for (DDS_UnsignedLong i = 0; error == DDS_TC_ERROR_NONE && i < count; ++i) {
        if (DDS_TypeCode_member_id(tc, i, &error) == id && error == DDS_TC_ERROR_NONE) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    DDS_TypeCode_setErrorI(ex, error);
    return DDS_BOOLEAN_FALSE;
}

namespace {

/* Whether id is a member id of tc's bases, or of tc itself as the set knows it. */
bool idUsedWithSet(const DDS_TypeCode *tc, const DDS_TypeCodeMemberSet *set, DDS_Long id, DDS_TCError *error)
{
    DDS_TypeCode *base = DDS_TypeCode_get_concrete_base_type_no_alias(tc, error);
    if (*error == DDS_TC_ERROR_NONE && base != nullptr && base != DDS_TypeCode_unresolved_type() &&
        DDS_TypeCode_is_member_id_used(base, id, error) && *error == DDS_TC_ERROR_NONE) {
        return true;
    }
    return *error == DDS_TC_ERROR_NONE && DDS_TypeCodeMemberSet_hasId(set, id);
}

/* Both entries log under the name the walk-only entry always had. */
const char *const kAddMember = "DDS_TypeCode_add_member_exI";

DDS_Long addMember(DDS_TypeCode *tc, DDS_TypeCodeMemberSet *set, const char *name, DDS_Long id,
                   const DDS_TypeCode *type, DDS_Octet flags, DDS_Short visibility, DDS_Boolean isPointer,
                   DDS_Short bits, DDS_TCError *ex)
{
    /*
     * Members are always added as copies: the name is duplicated and a type
     * that is not static is cloned, so the TypeCode owns all it points to.
     */
    DDS_TCKind kind = DDS_TK_NULL;
    if (!DDS_TypeCode_enterI(tc, nullptr, &kind, ex)) {
        return -1;
    }
    switch (kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
        if (kind == DDS_TK_STRUCT && visibility != DDS_PUBLIC_MEMBER) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, kAddMember, QEL_LOG_INVALID_s, "ignoring non-public visibility");
        }
        if (!isAuto(id) && (id < 0 || id > DDS_TC_MAX_MEMBER_ID)) {
            DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_MEMBER_ID);
            return -1;
        }
        break;
    case DDS_TK_UNION:
        if (visibility != DDS_PUBLIC_MEMBER) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, kAddMember, QEL_LOG_INVALID_s, "ignoring non-public visibility");
        }
        if (flags != 0) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kAddMember, QEL_LOG_INVALID_s, "required members and keys not allowed");
            DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
            return -1;
        }
        if (bits != -1) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kAddMember, QEL_LOG_INVALID_s, "bitfields not allowed");
            DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
            return -1;
        }
        break;
    case DDS_TK_SPARSE:
        if (bits != -1) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kAddMember, QEL_LOG_INVALID_s, "bitfields not allowed");
            DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
            return -1;
        }
        /* Sparse ids are 1..0xFFEF; a negative one is no id at all. */
        if (id <= 0 || id >= DDS_TC_SPARSE_MEMBER_ID_LIMIT) {
            DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_MEMBER_ID);
            return -1;
        }
        break;
    default:
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_WRONG_KIND);
        return -1;
    }
    if (QELCdrTypeCode_isSerialized(tc)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_READ_ONLY);
        return -1;
    }
    if (name == nullptr || type == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kAddMember, DDS_LOG_BAD_PARAMETER_s, name == nullptr ? "name" : "type");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return -1;
    }
    /*
     * Struct and value members clash by name only: those the set can answer
     * for. So do union members added with a set: their caller gives each its
     * labels after the add, and the stand-in label it passes would otherwise
     * clash with a real label of the same value.
     */
    if (set != nullptr && (kind == DDS_TK_SPARSE || !DDS_TypeCodeMemberSet_sync(set, tc))) {
        set = nullptr;
    }
    if (set != nullptr ? DDS_TypeCodeMemberSet_hasName(set, name) : false) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_DUPLICATE_NAME);
        return -1;
    }
    if (set == nullptr && tc->members != nullptr) {
        DDS_TCError clash = findClash(tc, kind, name, id);
        if (clash != DDS_TC_ERROR_NONE) {
            DDS_TypeCode_setErrorI(ex, clash);
            return -1;
        }
    }
    DDS_TypeCode_Member *member = growMembers(tc, ex);
    if (member == nullptr) {
        return -1;
    }
    if ((member->name = duplicate(name)) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kAddMember, DDS_LOG_OUT_OF_RESOURCES_s, "allocating member name");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_MEMORY);
        return -1;
    }
    member->flags = flags;
    member->visibility = (kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) ? visibility : DDS_PUBLIC_MEMBER;
    member->representationCount = 1;
    DDS_TCError error = DDS_TC_ERROR_NONE;
    if (kind == DDS_TK_UNION) {
        member->id = DDS_TypeCode_next_member_id(tc, &error);
        member->labelCount = 1;
        member->label = id;
    } else {
        member->id = isAuto(id) ? DDS_TypeCode_next_member_id(tc, &error) : id;
        member->labelCount = 0;
    }
    if (error == DDS_TC_ERROR_NONE && !isAuto(id) &&
        (set != nullptr ? idUsedWithSet(tc, set, member->id, &error)
                        : DDS_TypeCode_is_member_id_used(tc, member->id, &error))) {
        error = DDS_TC_ERROR_BAD_MEMBER_ID;
    }
    if (error == DDS_TC_ERROR_NONE) {
        member->isPointer = isPointer;
        member->bits = bits;
        if (DDS_TypeCode_is_static(type)) {
            member->type = const_cast<DDS_TypeCode *>(type);
        } else if ((member->type = DDS_TypeCode_cloneI(type, &error)) == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kAddMember, QEL_LOG_ANY_FAILURE_s, "cloning member type code");
        }
    }
    if (error == DDS_TC_ERROR_NONE && !QELCdrTypeCodeMember_initializeAnnotations(member)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kAddMember, DDS_LOG_INITIALIZE_FAILURE_s, "annotations");
        error = DDS_TC_ERROR_BAD_TYPECODE;
    }
    if (error != DDS_TC_ERROR_NONE) {
        /* The grown slot stays, empty; the member count never counted it. */
        DDS_TypeCodeMember_finalizeI(nullptr, member);
        DDS_TypeCodeMember_initialize(member);
        DDS_TypeCode_setErrorI(ex, error);
        return -1;
    }
    DDS_Long added = (DDS_Long)tc->memberCount;
    tc->memberCount++;
    rebuildIndex(tc);
    if (set != nullptr) {
        DDS_TypeCodeMemberSet_added(set, tc);
    }
    return added;
}

} // namespace

DDS_Long DDS_TypeCode_add_member_exI(DDS_TypeCode *tc, const char *name, DDS_Long id, const DDS_TypeCode *type,
                                     DDS_Octet flags, DDS_Short visibility, DDS_Boolean isPointer, DDS_Short bits,
                                     DDS_Boolean /*copy*/, DDS_TCError *ex)
{
    return addMember(tc, nullptr, name, id, type, flags, visibility, isPointer, bits, ex);
}

DDS_Long DDS_TypeCode_add_member_with_setI(DDS_TypeCode *tc, DDS_TypeCodeMemberSet *set, const char *name, DDS_Long id,
                                           const DDS_TypeCode *type, DDS_Octet flags, DDS_Short visibility,
                                           DDS_Boolean isPointer, DDS_Short bits, DDS_TCError *ex)
{
    return addMember(tc, set, name, id, type, flags, visibility, isPointer, bits, ex);
}

DDS_Long DDS_TypeCode_add_member_ex(DDS_TypeCode *tc, const char *name, DDS_Long id, const DDS_TypeCode *type,
                                    DDS_Octet flags, DDS_Short visibility, DDS_Boolean isPointer, DDS_Short bits,
                                    DDS_TCError *ex)
{
    return DDS_TypeCode_add_member_exI(tc, name, id, type, flags, visibility, isPointer, bits, DDS_BOOLEAN_TRUE, ex);
}

DDS_Long DDS_TypeCode_add_member_to_enum(DDS_TypeCode *tc, const char *name, DDS_Long ordinal, DDS_TCError *ex)
{
    return DDS_TypeCode_add_member_to_enum_with_setI(tc, nullptr, name, ordinal, ex);
}

DDS_Long DDS_TypeCode_add_member_to_enum_with_setI(DDS_TypeCode *tc, DDS_TypeCodeMemberSet *set, const char *name,
                                                   DDS_Long ordinal, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    if (!DDS_TypeCode_enterI(
            tc, [](DDS_TCKind k) { return k == DDS_TK_ENUM; }, &kind, ex)) {
        return -1;
    }
    if (QELCdrTypeCode_isSerialized(tc)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_READ_ONLY);
        return -1;
    }
    if (name == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCode_add_member_to_enum", DDS_LOG_BAD_PARAMETER_s, "name");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return -1;
    }
    if (set != nullptr && !DDS_TypeCodeMemberSet_sync(set, tc)) {
        set = nullptr;
    }
    if (set != nullptr ? DDS_TypeCodeMemberSet_hasName(set, name) : false) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_DUPLICATE_NAME);
        return -1;
    }
    if (set == nullptr && tc->members != nullptr) {
        DDS_TCError clash = findClash(tc, kind, name, ordinal);
        if (clash != DDS_TC_ERROR_NONE) {
            DDS_TypeCode_setErrorI(ex, clash);
            return -1;
        }
    }
    bool first = tc->memberCount == 0;
    DDS_TypeCode_Member *member = growMembers(tc, ex);
    if (member == nullptr) {
        return -1;
    }
    if (first) {
        /* The first enumerator is the enum's default. */
        QELCdrTypeCodeAnnotationValue_finalize(&tc->annotations.defaultValue);
        memset(&tc->annotations.defaultValue, 0, sizeof(tc->annotations.defaultValue));
        tc->annotations.defaultValue.kind = DDS_TK_ENUM;
        tc->annotations.defaultValue.value.longValue = ordinal;
    }
    if ((member->name = duplicate(name)) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCode_add_member_to_enum", DDS_LOG_OUT_OF_RESOURCES_s,
                      "allocating member name");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_MEMORY);
        return -1;
    }
    member->ordinal = ordinal;
    DDS_Long added = (DDS_Long)tc->memberCount;
    tc->memberCount++;
    rebuildIndex(tc);
    if (set != nullptr) {
        DDS_TypeCodeMemberSet_added(set, tc);
    }
    return added;
}

DDS_TCError DDS_TypeCode_copyAnnotationFlags(DDS_TypeCode *destination, const DDS_TypeCode *source)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_ExtensibilityKind extensibility = DDS_TypeCode_extensibility_kind(source, &error);
    uint32_t word = 0;
    if (error != DDS_TC_ERROR_NONE || !QELCdrTypeCode_getKindWithFlags(source, &word, QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "typecode extensibility kind");
        return DDS_TC_ERROR_BAD_TYPECODE;
    }
    if (destination == nullptr) {
        return DDS_TC_ERROR_BAD_ARGUMENT;
    }
    if (QELCdrTypeCode_isSerialized(destination)) {
        return DDS_TC_ERROR_READ_ONLY;
    }
    destination->kind &= ~(QEL_CDR_TYPECODE_FLAG_FINAL | QEL_CDR_TYPECODE_FLAG_MUTABLE);
    if (extensibility == DDS_FINAL_EXTENSIBILITY) {
        destination->kind |= QEL_CDR_TYPECODE_FLAG_FINAL;
    } else if (extensibility == DDS_MUTABLE_EXTENSIBILITY) {
        destination->kind |= QEL_CDR_TYPECODE_FLAG_MUTABLE;
    }
    const uint32_t bindingBits = QEL_CDR_TYPECODE_FLAG_FLAT_DATA | QEL_CDR_TYPECODE_FLAG_SHMEM_REF;
    destination->kind = (destination->kind & ~bindingBits) | (word & bindingBits);
    return DDS_TC_ERROR_NONE;
}

DDS_Boolean DDS_TypeCode_supports_min_max(const DDS_TypeCode *tc)
{
    DDS_TCKind kind = DDS_TK_NULL;
    if (tc == nullptr || !QELCdrTypeCode_getKind(tc, &kind)) {
        return DDS_BOOLEAN_FALSE;
    }
    bool numeric = kind >= DDS_TK_SHORT && kind <= DDS_TK_WCHAR && kind != DDS_TK_BOOLEAN &&
                   !(kind >= DDS_TK_STRUCT && kind <= DDS_TK_ALIAS) && kind != DDS_TK_LONGDOUBLE;
    return numeric ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TypeCode_supports_default(const DDS_TypeCode *tc)
{
    DDS_TCKind kind = DDS_TK_NULL;
    if (tc == nullptr || !QELCdrTypeCode_getKind(tc, &kind)) {
        return DDS_BOOLEAN_FALSE;
    }
    bool supported = DDS_TypeCode_supports_min_max(tc) || kind == DDS_TK_BOOLEAN || kind == DDS_TK_ENUM ||
                     kind == DDS_TK_STRING || kind == DDS_TK_WSTRING;
    return supported ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
