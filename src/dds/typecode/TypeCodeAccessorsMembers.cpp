#include "dds/typecode/TypeCodeI.h"

namespace {

bool isStructLike(DDS_TCKind k)
{
    return DDS_TCKind_hasBaseI(k);
}
bool isUnion(DDS_TCKind k)
{
    return k == DDS_TK_UNION;
}
bool isEnum(DDS_TCKind k)
{
    return k == DDS_TK_ENUM;
}
bool isStructLikeOrUnion(DDS_TCKind k)
{
    return DDS_TCKind_isAggregatedI(k);
}

/* The member record of the plain form when member i exists; error 8 for the serialized form. */
DDS_TypeCode_Member *plainMember(DDS_TypeCode *tc, bool (*accepts)(DDS_TCKind), DDS_UnsignedLong i, DDS_TCKind *kind,
                                 DDS_TCError *ex)
{
    if (!DDS_TypeCode_enterPlainI(tc, accepts, kind, ex)) {
        return nullptr;
    }
    /* The refs hand out addresses: a member outside the array is refused, not reached. */
    if (tc->members == nullptr || i >= tc->memberCount) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_RANGE);
        return nullptr;
    }
    return &tc->members[i];
}

/* Representation j of member i, checked: sparse types against the representation count, others use their one. */
bool enterRepresentation(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_UnsignedLong j, DDS_TCKind *kind,
                         uint32_t *readIndex, DDS_TCError *ex)
{
    if (!DDS_TypeCode_enterMemberI(tc, DDS_TCKind_isAggregatedI, i, kind, ex)) {
        return false;
    }
    if (*kind != DDS_TK_SPARSE) {
        *readIndex = 0;
        return true;
    }
    DDS_UnsignedLong count = DDS_TypeCode_effectiveRepresentationCountI(tc, *kind, i, ex);
    if (count == 0) {
        return false;
    }
    if (j >= count) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_RANGE);
        return false;
    }
    *readIndex = j;
    return true;
}

} // namespace

DDS_UnsignedLong DDS_TypeCode_effectiveRepresentationCountI(const DDS_TypeCode *tc, DDS_TCKind kind, DDS_UnsignedLong i,
                                                            DDS_TCError *ex)
{
    if (kind != DDS_TK_SPARSE) {
        return 1;
    }
    uint16_t count = 0;
    if (!QELCdrTypeCode_getMemberRepresentationCount(tc, i, &count)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return 0;
    }
    return count == 0 ? 1 : count;
}

DDS_UnsignedLong DDS_TypeCode_member_count(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    uint32_t count = 0;
    if (!DDS_TypeCode_enterI(tc, DDS_TCKind_hasMembersI, &kind, ex)) {
        return 0;
    }
    if (!QELCdrTypeCode_getMemberCount(tc, &count)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return 0;
    }
    return count;
}

const char *DDS_TypeCode_member_name(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    if (!DDS_TypeCode_enterMemberI(tc, DDS_TCKind_hasMembersI, i, &kind, ex)) {
        return nullptr;
    }
    const char *name = QELCdrTypeCode_getMemberName(tc, i);
    if (name == nullptr) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
    }
    return name;
}

DDS_TypeCode *DDS_TypeCode_member_type(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex)
{
    return DDS_TypeCode_member_representation_type(tc, i, 0, ex);
}

DDS_TypeCode **DDS_TypeCode_member_type_ref(DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    DDS_TypeCode_Member *member = plainMember(tc, DDS_TCKind_isAggregatedI, i, &kind, ex);
    return member != nullptr ? &member->type : nullptr;
}

DDS_Octet DDS_TypeCode_member_flags(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    uint8_t flags = 0;
    if (!DDS_TypeCode_enterMemberI(tc, DDS_TCKind_isAggregatedI, i, &kind, ex)) {
        return 0;
    }
    if (!QELCdrTypeCode_getMemberFlags(tc, i, &flags)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return 0;
    }
    return flags;
}

DDS_Boolean DDS_TypeCode_is_member_key(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_Octet flags = DDS_TypeCode_member_flags(tc, i, &error);
    DDS_TypeCode_setErrorI(ex, error);
    return (error == DDS_TC_ERROR_NONE && (flags & DDS_TYPECODE_KEY_MEMBER)) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TypeCode_is_member_required(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    uint8_t flags = 0;
    if (!DDS_TypeCode_enterMemberI(tc, isStructLikeOrUnion, i, &kind, ex) || kind == DDS_TK_UNION) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!QELCdrTypeCode_getMemberFlags(tc, i, &flags)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return DDS_BOOLEAN_FALSE;
    }
    return QELCdrTypeCodeMember_isRequiredFlag(flags) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Short DDS_TypeCode_member_visibility(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    int16_t visibility = 0;
    if (!DDS_TypeCode_enterMemberI(tc, isStructLike, i, &kind, ex)) {
        return 0;
    }
    if (!QELCdrTypeCode_getMemberVisibility(tc, i, &visibility)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return 0;
    }
    return visibility;
}

DDS_UnsignedLong DDS_TypeCode_member_label_count(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    uint32_t count = 0;
    if (!DDS_TypeCode_enterMemberI(tc, isUnion, i, &kind, ex)) {
        return 0;
    }
    if (!QELCdrTypeCode_getMemberLabelCount(tc, i, &count)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return 0;
    }
    return count;
}

DDS_Long DDS_TypeCode_member_label(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_UnsignedLong j, DDS_TCError *ex)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_UnsignedLong count = DDS_TypeCode_member_label_count(tc, i, &error);
    if (error == DDS_TC_ERROR_NONE && j >= count) {
        error = DDS_TC_ERROR_OUT_OF_RANGE;
    }
    int32_t label = 0;
    if (error == DDS_TC_ERROR_NONE && !QELCdrTypeCode_getMemberLabel(tc, i, j, &label)) {
        error = DDS_TC_ERROR_BAD_TYPECODE;
    }
    DDS_TypeCode_setErrorI(ex, error);
    return error == DDS_TC_ERROR_NONE ? label : 0;
}

DDS_Long *DDS_TypeCode_member_label_ref(DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_UnsignedLong j, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    DDS_TypeCode_Member *member = plainMember(tc, isUnion, i, &kind, ex);
    if (member == nullptr) {
        return nullptr;
    }
    if (j >= member->labelCount) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_RANGE);
        return nullptr;
    }
    if (member->labelCount == 1) {
        return &member->label;
    }
    if (member->labels == nullptr) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return nullptr;
    }
    return &member->labels[j];
}

DDS_Long DDS_TypeCode_member_ordinal(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    int32_t ordinal = 0;
    if (!DDS_TypeCode_enterMemberI(tc, isEnum, i, &kind, ex)) {
        return 0;
    }
    if (!QELCdrTypeCode_getMemberOrdinal(tc, i, &ordinal)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return 0;
    }
    return ordinal;
}

DDS_UnsignedShort DDS_TypeCode_member_representation_count(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    uint16_t count = 0;
    if (!DDS_TypeCode_enterMemberI(tc, DDS_TCKind_isAggregatedI, i, &kind, ex)) {
        return 0;
    }
    if (kind != DDS_TK_SPARSE) {
        return 1;
    }
    if (!QELCdrTypeCode_getMemberRepresentationCount(tc, i, &count)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return 0;
    }
    return count;
}

DDS_Long DDS_TypeCode_member_representation_id(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_UnsignedLong j,
                                               DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    if (!DDS_TypeCode_enterMemberI(tc, DDS_TCKind_isAggregatedI, i, &kind, ex)) {
        return 0;
    }
    DDS_UnsignedLong count = DDS_TypeCode_effectiveRepresentationCountI(tc, kind, i, ex);
    if (count == 0) {
        return 0;
    }
    if (j >= count) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_RANGE);
        return DDS_TC_AUTO_MEMBER_ID;
    }
    int32_t id = 0;
    if (!QELCdrTypeCode_getMemberId(tc, i, j, &id)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return DDS_TC_AUTO_MEMBER_ID;
    }
    return id;
}

DDS_Long DDS_TypeCode_member_id(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex)
{
    return DDS_TypeCode_member_representation_id(tc, i, 0, ex);
}

DDS_TypeCode *DDS_TypeCode_member_representation_type(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_UnsignedLong j,
                                                      DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    uint32_t readIndex = 0;
    if (!enterRepresentation(tc, i, j, &kind, &readIndex, ex)) {
        return nullptr;
    }
    /* Only sparse members have representations of their own; the others are read as members. */
    DDS_TypeCode *type = kind == DDS_TK_SPARSE ? QELCdrTypeCode_getMemberRepresentationType(tc, i, readIndex)
                                               : QELCdrTypeCode_getMemberType(tc, i);
    if (type == nullptr && QELCdrTypeCode_isSerialized(tc)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
    }
    return type;
}

DDS_Boolean DDS_TypeCode_member_representation_is_pointer(const DDS_TypeCode *tc, DDS_UnsignedLong i,
                                                          DDS_UnsignedLong j, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    uint32_t readIndex = 0;
    QELBool isPointer = QEL_FALSE;
    if (!enterRepresentation(tc, i, j, &kind, &readIndex, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    bool read = kind == DDS_TK_SPARSE ? QELCdrTypeCode_isMemberRepresentationPointer(tc, i, readIndex, &isPointer)
                                      : QELCdrTypeCode_isMemberPointer(tc, i, &isPointer);
    if (!read) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return DDS_BOOLEAN_FALSE;
    }
    return isPointer ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Short DDS_TypeCode_member_representation_bits(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_UnsignedLong j,
                                                  DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    uint32_t readIndex = 0;
    int16_t bits = -1;
    if (!enterRepresentation(tc, i, j, &kind, &readIndex, ex)) {
        return -1;
    }
    bool read = kind == DDS_TK_SPARSE ? QELCdrTypeCode_getMemberRepresentationBits(tc, i, readIndex, &bits)
                                      : QELCdrTypeCode_getMemberBits(tc, i, &bits);
    if (!read) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return -1;
    }
    return bits;
}

DDS_Boolean DDS_TypeCode_member_representation_is_bitfield(const DDS_TypeCode *tc, DDS_UnsignedLong i,
                                                           DDS_UnsignedLong j, DDS_TCError *ex)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_Short bits = DDS_TypeCode_member_representation_bits(tc, i, j, &error);
    DDS_TypeCode_setErrorI(ex, error);
    return (error == DDS_TC_ERROR_NONE && bits >= 0) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TypeCode_is_member_pointer(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex)
{
    return DDS_TypeCode_member_representation_is_pointer(tc, i, 0, ex);
}

DDS_Boolean DDS_TypeCode_is_member_bitfield(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex)
{
    return DDS_TypeCode_member_representation_is_bitfield(tc, i, 0, ex);
}

DDS_Short DDS_TypeCode_member_bits(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex)
{
    return DDS_TypeCode_member_representation_bits(tc, i, 0, ex);
}
