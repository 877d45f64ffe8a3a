#include <string.h>

#include "dds/typecode/TypeCodeCreateI.h"
#include "dds/typecode/TypeCodeI.h"
#include "dds/typecode/TypeCodeLog.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

namespace {

/* Key wins over optional: a key member is always present. */
DDS_Octet memberFlags(DDS_Boolean isKey, DDS_Boolean isOptional)
{
    return isKey ? DDS_TYPECODE_KEY_MEMBER
                 : (!isOptional ? DDS_TYPECODE_REQUIRED_MEMBER : DDS_TYPECODE_OPTIONAL_MEMBER);
}

bool addMember(const char *method, DDS_TypeCode *tc, const char *name, DDS_Long id, const DDS_TypeCode *type,
               DDS_Boolean isKey, DDS_Boolean isOptional, DDS_Short visibility, DDS_Boolean isPointer, DDS_Short bits,
               DDS_TCError *ex)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    if (DDS_TypeCode_add_member_exI(tc, name, id, type, memberFlags(isKey, isOptional), visibility, isPointer, bits,
                                    DDS_BOOLEAN_TRUE, &error) < 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ADD_FAILURE_s, "member");
        DDS_TypeCode_setErrorI(ex, error != DDS_TC_ERROR_NONE ? error : DDS_TC_ERROR_BAD_ARGUMENT);
        return false;
    }
    return true;
}

/* A member array of count initialized members, counted in the record so that a failure releases it. */
bool memberArray(const char *method, DDS_TypeCode *tc, DDS_UnsignedLong count, DDS_TCError *ex)
{
    if (count == 0) {
        return true;
    }
    if (QELOsapiHeap_allocateArray(&tc->members, count, DDS_TypeCode_Member) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_OUT_OF_RESOURCES_s, "allocating type code members");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_MEMORY);
        return false;
    }
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        DDS_TypeCodeMember_initialize(&tc->members[i]);
    }
    tc->memberCount = count;
    return true;
}

bool memberName(const char *method, DDS_TypeCode_Member *member, const char *name, DDS_TCError *ex)
{
    if (name == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_BAD_PARAMETER_s, "members");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return false;
    }
    return DDS_TypeCodeCreate_duplicateI(method, &member->name, name, "allocating member name", ex);
}

bool unionMember(const char *method, DDS_TypeCodeFactory *self, DDS_TypeCode_Member *member, DDS_Long index,
                 const DDS_UnionMember &source, DDS_TCError *ex)
{
    member->representationCount = 1;
    member->id = index + 1;
    DDS_Long labels = DDS_LongSeq_get_length(const_cast<DDS_LongSeq *>(&source.labels));
    if (labels <= 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_BAD_PARAMETER_s, "members");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return false;
    }
    if (labels == 1) {
        member->label = DDS_LongSeq_get(const_cast<DDS_LongSeq *>(&source.labels), 0);
    } else {
        if (QELOsapiHeap_reallocateTyped(&member->labels, QELOsapiHeap_arraySize((uint64_t)labels, sizeof(int32_t)), -1,
                                         QEL_FALSE, QEL_FALSE, "QELOsapiHeap_allocateArray", QEL_OSAPI_HEAP_TAG_ARRAY,
                                         "QELCdrLong") == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_OUT_OF_RESOURCES_s, "allocating member labels");
            DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_MEMORY);
            return false;
        }
        for (DDS_Long j = 0; j < labels; ++j) {
            member->labels[j] = DDS_LongSeq_get(const_cast<DDS_LongSeq *>(&source.labels), j);
        }
    }
    member->labelCount = (uint32_t)labels;
    if (!memberName(method, member, source.name, ex)) {
        return false;
    }
    member->isPointer = source.is_pointer;
    return DDS_TypeCodeCreate_takeTypeI(method, self, &member->type, source.type, true, "cloning member type code",
                                        "cloning member type code", ex);
}

bool startAggregated(const char *method, DDS_TypeCode *tc, DDS_TCKind kind, DDS_ExtensibilityKind extensibility,
                     const char *name, DDS_TCError *ex)
{
    DDS_TypeCodeCreate_resetI(tc, kind);
    DDS_TypeCode_set_extensibility_kind(tc, extensibility, nullptr);
    return DDS_TypeCodeCreate_duplicateI(method, &tc->name, name, "allocating type code name", ex);
}

} // namespace

DDS_Boolean DDS_TypeCodeFactory_initialize_struct_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                      DDS_ExtensibilityKind extensibility,
                                                      const DDS_StructMemberSeq *members, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (!DDS_TypeCodeCreate_checkI(__func__, ex, {tc, self, name}, {"tc", "self", "name"})) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!startAggregated(__func__, tc, DDS_TK_STRUCT, extensibility, name, ex)) {
        return DDS_TypeCodeCreate_abandonI(self, tc);
    }
    DDS_Long count =
        members != nullptr ? DDS_StructMemberSeq_get_length(const_cast<DDS_StructMemberSeq *>(members)) : 0;
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_StructMember *m = DDS_StructMemberSeq_get_reference(const_cast<DDS_StructMemberSeq *>(members), i);
        if (!addMember(__func__, tc, m->name, m->id, m->type, m->is_key, m->is_optional, DDS_PUBLIC_MEMBER,
                       m->is_pointer, m->bits, ex)) {
            return DDS_TypeCodeCreate_abandonI(self, tc);
        }
    }
    if (!DDS_TypeCodeCreate_annotationsI(__func__, tc, ex)) {
        return DDS_TypeCodeCreate_abandonI(self, tc);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_TypeCode *DDS_TypeCodeFactory_create_struct_tc_ex(DDS_TypeCodeFactory *self, const char *name,
                                                      DDS_ExtensibilityKind extensibility,
                                                      const DDS_StructMemberSeq *members, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (!DDS_TypeCodeCreate_checkI(__func__, ex, {self, name}, {"self", "name"})) {
        return nullptr;
    }
    DDS_TypeCode *tc = DDS_TypeCodeCreate_newRecordI(__func__, DDS_TK_STRUCT, ex);
    if (tc == nullptr) {
        return nullptr;
    }
    return DDS_TypeCodeFactory_initialize_struct_tcI(self, tc, name, extensibility, members, ex)
               ? tc
               : DDS_TypeCodeCreate_discardI(self, tc);
}

DDS_TypeCode *DDS_TypeCodeFactory_create_struct_tc(DDS_TypeCodeFactory *self, const char *name,
                                                   const DDS_StructMemberSeq *members, DDS_TCError *ex)
{
    return DDS_TypeCodeFactory_create_struct_tc_ex(self, name, DDS_EXTENSIBLE_EXTENSIBILITY, members, ex);
}

DDS_Boolean DDS_TypeCodeFactory_initialize_value_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                     DDS_ExtensibilityKind extensibility, DDS_Short typeModifier,
                                                     const DDS_TypeCode *concreteBase,
                                                     const DDS_ValueMemberSeq *members, DDS_Boolean copy,
                                                     DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (!DDS_TypeCodeCreate_checkI(__func__, ex, {tc, self, name}, {"tc", "self", "name"})) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeCreate_resetI(tc, DDS_TK_VALUE);
    DDS_TypeCode_set_extensibility_kind(tc, extensibility, nullptr);
    tc->typeModifier = typeModifier;
    if (!DDS_TypeCodeCreate_takeTypeI(__func__, self, &tc->contentType,
                                      concreteBase != nullptr ? concreteBase : DDS_TypeCode_null(), copy != 0,
                                      "cloning concrete_base type code", "move element_type", ex) ||
        !DDS_TypeCodeCreate_duplicateI(__func__, &tc->name, name, "allocating type code name", ex)) {
        return DDS_TypeCodeCreate_abandonI(self, tc);
    }
    DDS_Long count = members != nullptr ? DDS_ValueMemberSeq_get_length(const_cast<DDS_ValueMemberSeq *>(members)) : 0;
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_ValueMember *m = DDS_ValueMemberSeq_get_reference(const_cast<DDS_ValueMemberSeq *>(members), i);
        if (!addMember(__func__, tc, m->name, m->id, m->type, m->is_key, m->is_optional, m->visibility, m->is_pointer,
                       m->bits, ex)) {
            return DDS_TypeCodeCreate_abandonI(self, tc);
        }
    }
    if (!DDS_TypeCodeCreate_annotationsI(__func__, tc, ex)) {
        return DDS_TypeCodeCreate_abandonI(self, tc);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_TypeCode *DDS_TypeCodeFactory_create_value_tc_ex(DDS_TypeCodeFactory *self, const char *name,
                                                     DDS_ExtensibilityKind extensibility, DDS_Short typeModifier,
                                                     const DDS_TypeCode *concreteBase,
                                                     const DDS_ValueMemberSeq *members, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (!DDS_TypeCodeCreate_checkI(__func__, ex, {self, name}, {"self", "name"})) {
        return nullptr;
    }
    DDS_TypeCode *tc = DDS_TypeCodeCreate_newRecordI(__func__, DDS_TK_VALUE, ex);
    if (tc == nullptr) {
        return nullptr;
    }
    return DDS_TypeCodeFactory_initialize_value_tcI(self, tc, name, extensibility, typeModifier, concreteBase, members,
                                                    DDS_BOOLEAN_TRUE, ex)
               ? tc
               : DDS_TypeCodeCreate_discardI(self, tc);
}

DDS_TypeCode *DDS_TypeCodeFactory_create_sparse_tc(DDS_TypeCodeFactory *self, const char *name, DDS_Short typeModifier,
                                                   const DDS_TypeCode *concreteBase, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (!DDS_TypeCodeCreate_checkI(__func__, ex, {self, name}, {"self", "name"})) {
        return nullptr;
    }
    DDS_TypeCode *tc = DDS_TypeCodeCreate_newRecordI(__func__, DDS_TK_SPARSE, ex);
    if (tc == nullptr) {
        return nullptr;
    }
    tc->typeModifier = typeModifier;
    /* Members come later, one by one; no extensibility and no annotations of its own. */
    if (!DDS_TypeCodeCreate_takeTypeI(__func__, self, &tc->contentType,
                                      concreteBase != nullptr ? concreteBase : DDS_TypeCode_null(), true,
                                      "cloning concrete_base type code", "cloning concrete_base type code", ex) ||
        !DDS_TypeCodeCreate_duplicateI(__func__, &tc->name, name, "allocating type code name", ex)) {
        return DDS_TypeCodeCreate_discardI(self, tc);
    }
    return tc;
}

DDS_Boolean DDS_TypeCodeFactory_initialize_union_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                     DDS_ExtensibilityKind extensibility,
                                                     const DDS_TypeCode *discriminatorType, DDS_Long defaultIndex,
                                                     const DDS_UnionMemberSeq *members, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (!DDS_TypeCodeCreate_checkI(__func__, ex, {self, tc, name, discriminatorType},
                                   {"self", "tc", "name", "discriminator_type"})) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeCreate_resetI(tc, DDS_TK_UNION);
    DDS_TypeCode_set_extensibility_kind(tc, extensibility, nullptr);
    tc->defaultIndex = defaultIndex;
    if (!DDS_TypeCodeCreate_takeTypeI(__func__, self, &tc->contentType, discriminatorType, true,
                                      "cloning discriminator_type type code", "cloning discriminator_type type code",
                                      ex)) {
        return DDS_TypeCodeCreate_abandonI(self, tc);
    }
    DDS_Long count = members != nullptr ? DDS_UnionMemberSeq_get_length(const_cast<DDS_UnionMemberSeq *>(members)) : 0;
    if (!DDS_TypeCodeCreate_duplicateI(__func__, &tc->name, name, "allocating type code name", ex) ||
        !memberArray(__func__, tc, (DDS_UnsignedLong)count, ex)) {
        return DDS_TypeCodeCreate_abandonI(self, tc);
    }
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_UnionMember *m = DDS_UnionMemberSeq_get_reference(const_cast<DDS_UnionMemberSeq *>(members), i);
        if (!unionMember(__func__, self, &tc->members[i], i, *m, ex)) {
            return DDS_TypeCodeCreate_abandonI(self, tc);
        }
    }
    if (!DDS_TypeCodeCreate_annotationsI(__func__, tc, ex)) {
        return DDS_TypeCodeCreate_abandonI(self, tc);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_TypeCode *DDS_TypeCodeFactory_create_union_tc_ex(DDS_TypeCodeFactory *self, const char *name,
                                                     DDS_ExtensibilityKind extensibility,
                                                     const DDS_TypeCode *discriminatorType, DDS_Long defaultIndex,
                                                     const DDS_UnionMemberSeq *members, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (!DDS_TypeCodeCreate_checkI(__func__, ex, {self, name, discriminatorType},
                                   {"self", "name", "discriminator_type"})) {
        return nullptr;
    }
    DDS_TypeCode *tc = DDS_TypeCodeCreate_newRecordI(__func__, DDS_TK_UNION, ex);
    if (tc == nullptr) {
        return nullptr;
    }
    return DDS_TypeCodeFactory_initialize_union_tcI(self, tc, name, extensibility, discriminatorType, defaultIndex,
                                                    members, ex)
               ? tc
               : DDS_TypeCodeCreate_discardI(self, tc);
}

DDS_Boolean DDS_TypeCodeFactory_initialize_enum_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                    DDS_ExtensibilityKind extensibility,
                                                    const DDS_EnumMemberSeq *members, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (!DDS_TypeCodeCreate_checkI(__func__, ex, {self, tc, name}, {"self", "tc", "name"})) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Long count = members != nullptr ? DDS_EnumMemberSeq_get_length(const_cast<DDS_EnumMemberSeq *>(members)) : 0;
    if (!startAggregated(__func__, tc, DDS_TK_ENUM, extensibility, name, ex) ||
        !memberArray(__func__, tc, (DDS_UnsignedLong)count, ex)) {
        return DDS_TypeCodeCreate_abandonI(self, tc);
    }
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_EnumMember *m = DDS_EnumMemberSeq_get_reference(const_cast<DDS_EnumMemberSeq *>(members), i);
        if (!memberName(__func__, &tc->members[i], m->name, ex)) {
            return DDS_TypeCodeCreate_abandonI(self, tc);
        }
        tc->members[i].ordinal = m->ordinal;
    }
    if (!DDS_TypeCodeCreate_annotationsI(__func__, tc, ex)) {
        return DDS_TypeCodeCreate_abandonI(self, tc);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_TypeCode *DDS_TypeCodeFactory_create_enum_tc(DDS_TypeCodeFactory *self, const char *name,
                                                 DDS_ExtensibilityKind extensibility, const DDS_EnumMemberSeq *members,
                                                 DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (!DDS_TypeCodeCreate_checkI(__func__, ex, {self, name}, {"self", "name"})) {
        return nullptr;
    }
    DDS_TypeCode *tc = DDS_TypeCodeCreate_newRecordI(__func__, DDS_TK_ENUM, ex);
    if (tc == nullptr) {
        return nullptr;
    }
    return DDS_TypeCodeFactory_initialize_enum_tcI(self, tc, name, extensibility, members, ex)
               ? tc
               : DDS_TypeCodeCreate_discardI(self, tc);
}
