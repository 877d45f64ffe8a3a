#include "dds/typecode/TypeCodeI.h"
#include "dds/typecode/TypeCodeLog.h"

bool DDS_TypeCode_enterI(const DDS_TypeCode *tc, bool (*accepts)(DDS_TCKind), DDS_TCKind *kind, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (tc == nullptr) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return false;
    }
    if (!QELCdrTypeCode_getKind(tc, kind)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return false;
    }
    if (accepts != nullptr && !accepts(*kind)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_WRONG_KIND);
        return false;
    }
    return true;
}

bool DDS_TypeCode_enterMemberI(const DDS_TypeCode *tc, bool (*accepts)(DDS_TCKind), DDS_UnsignedLong i,
                               DDS_TCKind *kind, DDS_TCError *ex)
{
    if (!DDS_TypeCode_enterI(tc, accepts, kind, ex)) {
        return false;
    }
    uint32_t count = 0;
    if (!QELCdrTypeCode_getMemberCount(tc, &count)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return false;
    }
    if (i >= count) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_RANGE);
        return false;
    }
    return true;
}

bool DDS_TypeCode_enterPlainI(const DDS_TypeCode *tc, bool (*accepts)(DDS_TCKind), DDS_TCKind *kind, DDS_TCError *ex)
{
    if (!DDS_TypeCode_enterI(tc, accepts, kind, ex)) {
        return false;
    }
    if (QELCdrTypeCode_isSerialized(tc)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_READ_ONLY);
        return false;
    }
    return true;
}

DDS_Boolean DDS_TCKind_is_primitive(DDS_TCKind kind)
{
    switch (kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
    case DDS_TK_STRING:
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
    case DDS_TK_ALIAS:
        return DDS_BOOLEAN_FALSE;
    default:
        return (kind >= DDS_TK_SHORT && kind <= DDS_TK_WCHAR) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
}

DDS_UnsignedShort DDS_TCKind_to_primitive_index(DDS_TCKind kind)
{
    switch (kind) {
    case DDS_TK_CHAR:
        return 0;
    case DDS_TK_WCHAR:
        return 1;
    case DDS_TK_OCTET:
        return 2;
    case DDS_TK_SHORT:
        return 3;
    case DDS_TK_USHORT:
        return 4;
    case DDS_TK_LONG:
        return 5;
    case DDS_TK_ULONG:
        return 6;
    case DDS_TK_LONGLONG:
        return 7;
    case DDS_TK_ULONGLONG:
        return 8;
    case DDS_TK_FLOAT:
        return 9;
    case DDS_TK_DOUBLE:
        return 10;
    case DDS_TK_LONGDOUBLE:
        return 11;
    case DDS_TK_BOOLEAN:
        return 12;
    case DDS_TK_ENUM:
        return 13;
    default:
        return 0xFFFF;
    }
}

DDS_TCKind DDS_TypeCode_kind(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    return DDS_TypeCode_enterI(tc, nullptr, &kind, ex) ? kind : DDS_TK_NULL;
}

DDS_TCKind DDS_TypeCode_get_kind_no_alias(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    if (!DDS_TypeCode_enterI(tc, nullptr, &kind, ex)) {
        return DDS_TK_NULL;
    }
    if (kind != DDS_TK_ALIAS) {
        return kind;
    }
    const DDS_TypeCode *resolved = DDS_TypeCode_get_content_no_alias(tc);
    if (resolved == nullptr || !QELCdrTypeCode_getKind(resolved, &kind)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return DDS_TK_NULL;
    }
    return kind;
}

DDS_ExtensibilityKind DDS_TypeCode_extensibility_kind(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    if (!DDS_TypeCode_enterI(tc, nullptr, &kind, ex)) {
        return DDS_EXTENSIBLE_EXTENSIBILITY;
    }
    int32_t extensibility = DDS_EXTENSIBLE_EXTENSIBILITY;
    if (!QELCdrTypeCode_getExtensibilityKind(tc, &extensibility)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return DDS_EXTENSIBLE_EXTENSIBILITY;
    }
    return extensibility;
}

DDS_UnsignedLong DDS_TypeCode_get_allowed_data_representation(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (tc == nullptr) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return 5;
    }
    const QELCdrTypeCodeAnnotations *record = QELCdrTypeCode_getAnnotations(const_cast<DDS_TypeCode *>(tc));
    return record != nullptr ? record->allowedDataRepresentationMask : 5;
}

namespace {

DDS_Boolean hasWordFlag(const DDS_TypeCode *tc, uint32_t flag, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    uint32_t word = 0;
    if (!DDS_TypeCode_enterI(tc, nullptr, &kind, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!QELCdrTypeCode_getKindWithFlags(tc, &word, QEL_FALSE)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return DDS_BOOLEAN_FALSE;
    }
    return (word & flag) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

} // namespace

DDS_Boolean DDS_TypeCode_is_flat_data_language_binding(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    return hasWordFlag(tc, QEL_CDR_TYPECODE_FLAG_FLAT_DATA, ex);
}

DDS_Boolean DDS_TypeCode_is_shmem_ref_transfer_mode(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    return hasWordFlag(tc, QEL_CDR_TYPECODE_FLAG_SHMEM_REF, ex);
}

DDS_Boolean DDS_TypeCode_equal(const DDS_TypeCode *tc1, const DDS_TypeCode *tc2, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (tc1 == nullptr || tc2 == nullptr) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return DDS_BOOLEAN_FALSE;
    }
    QELBool equal = QEL_FALSE;
    if (!QELCdrTypeCode_equals(tc1, tc2, &equal)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return DDS_BOOLEAN_FALSE;
    }
    return equal ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

const char *DDS_TypeCode_name(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    if (!DDS_TypeCode_enterI(tc, DDS_TCKind_isNamedI, &kind, ex)) {
        return nullptr;
    }
    const char *name = QELCdrTypeCode_getName(tc);
    if (name == nullptr) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
    }
    return name;
}

void DDS_TypeCode_set_extensibility_kind(DDS_TypeCode *tc, DDS_ExtensibilityKind extensibility, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    /* A serialized TypeCode is never changed in place. */
    if (!DDS_TypeCode_enterPlainI(tc, nullptr, &kind, ex)) {
        return;
    }
    tc->kind &= ~(QEL_CDR_TYPECODE_FLAG_FINAL | QEL_CDR_TYPECODE_FLAG_MUTABLE);
    if (extensibility == DDS_FINAL_EXTENSIBILITY) {
        tc->kind |= QEL_CDR_TYPECODE_FLAG_FINAL;
    } else if (extensibility == DDS_MUTABLE_EXTENSIBILITY) {
        tc->kind |= QEL_CDR_TYPECODE_FLAG_MUTABLE;
    }
}

DDS_Boolean DDS_TypeCode_has_key_members(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    if (tc == nullptr) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_TypeCode_enterI(
            tc, [](DDS_TCKind k) { return DDS_TCKind_hasBaseI(k) || k == DDS_TK_ALIAS; }, &kind, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    QELBool hasKey = QEL_FALSE;
    if (!QELCdrTypeCode_hasKeyMembers(tc, &hasKey)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return DDS_BOOLEAN_FALSE;
    }
    return hasKey ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

QELCdrTypeCodeAnnotations *DDS_TypeCode_get_annotations(DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, tc == nullptr ? DDS_TC_ERROR_BAD_ARGUMENT : DDS_TC_ERROR_NONE);
    return QELCdrTypeCode_getAnnotations(tc);
}

QELCdrTypeCodeAnnotations *DDS_TypeCode_annotations(DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    return DDS_TypeCode_enterI(tc, nullptr, &kind, ex) ? QELCdrTypeCode_getAnnotations(tc) : nullptr;
}

QELCdrTypeCodeAnnotations *DDS_TypeCode_get_member_annotations(DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, tc == nullptr ? DDS_TC_ERROR_BAD_ARGUMENT : DDS_TC_ERROR_NONE);
    return QELCdrTypeCode_getMemberAnnotations(tc, i);
}

QELCdrTypeCodeAnnotations *DDS_TypeCode_member_annotations(DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    return DDS_TypeCode_enterMemberI(tc, DDS_TCKind_isAggregatedI, i, &kind, ex)
               ? QELCdrTypeCode_getMemberAnnotations(tc, i)
               : nullptr;
}
