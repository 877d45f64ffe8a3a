#include "dds/typecode/TypeCodeI.h"
#include "dds/typecode/TypeCodeLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

namespace {

bool isUnion(DDS_TCKind k)
{
    return k == DDS_TK_UNION;
}
bool isArray(DDS_TCKind k)
{
    return k == DDS_TK_ARRAY;
}
bool isAlias(DDS_TCKind k)
{
    return k == DDS_TK_ALIAS;
}

/* Follows alias content types to the first TypeCode that is not an alias. */
DDS_TypeCode *followAliases(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    for (int depth = 0; depth < QEL_CDR_TYPECODE_MAX_DEPTH; ++depth) {
        DDS_TCKind kind = DDS_TK_NULL;
        if (tc == nullptr || !QELCdrTypeCode_getKind(tc, &kind)) {
            DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
            return nullptr;
        }
        if (kind != DDS_TK_ALIAS) {
            return const_cast<DDS_TypeCode *>(tc);
        }
        tc = QELCdrTypeCode_getContentType(tc);
    }
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
    return nullptr;
}

} // namespace

DDS_TypeCode *DDS_TypeCode_discriminator_type(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    if (!DDS_TypeCode_enterI(tc, isUnion, &kind, ex)) {
        return nullptr;
    }
    DDS_TypeCode *type = QELCdrTypeCode_getDiscriminatorType(tc);
    if (type == nullptr) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
    }
    return type;
}

DDS_TypeCode **DDS_TypeCode_discriminator_type_ref(DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    return DDS_TypeCode_enterPlainI(tc, isUnion, &kind, ex) ? &tc->contentType : nullptr;
}

DDS_Long DDS_TypeCode_default_index(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    int32_t index = -1;
    if (!DDS_TypeCode_enterI(tc, isUnion, &kind, ex)) {
        return -1;
    }
    if (!QELCdrTypeCode_getDefaultIndex(tc, &index)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return -1;
    }
    return index;
}

DDS_UnsignedLong DDS_TypeCode_length(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    uint32_t length = 0;
    if (!DDS_TypeCode_enterI(tc, DDS_TCKind_isBoundedI, &kind, ex)) {
        return 0;
    }
    if (!QELCdrTypeCode_isSerialized(tc) && (kind == DDS_TK_RAW || kind == DDS_TK_RAW_KEYED)) {
        return tc->length;
    }
    if (!QELCdrTypeCode_getLength(tc, &length)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return 0;
    }
    return length;
}

DDS_UnsignedLong *DDS_TypeCode_length_ref(DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    return DDS_TypeCode_enterPlainI(tc, DDS_TCKind_isBoundedI, &kind, ex) ? &tc->length : nullptr;
}

DDS_UnsignedLong DDS_TypeCode_array_dimension_count(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    uint32_t count = 0;
    if (!DDS_TypeCode_enterI(tc, isArray, &kind, ex)) {
        return 0;
    }
    if (!QELCdrTypeCode_getDimensionCount(tc, &count)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return 0;
    }
    return count;
}

DDS_UnsignedLong DDS_TypeCode_array_dimension(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_UnsignedLong count = DDS_TypeCode_array_dimension_count(tc, &error);
    uint32_t dimension = 0;
    if (error == DDS_TC_ERROR_NONE && i >= count) {
        error = DDS_TC_ERROR_OUT_OF_RANGE;
    }
    if (error == DDS_TC_ERROR_NONE && !QELCdrTypeCode_getDimension(tc, i, &dimension)) {
        error = DDS_TC_ERROR_BAD_TYPECODE;
    }
    DDS_TypeCode_setErrorI(ex, error);
    return error == DDS_TC_ERROR_NONE ? dimension : 0;
}

DDS_UnsignedLong *DDS_TypeCode_array_dimension_ref(DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    if (!DDS_TypeCode_enterPlainI(tc, isArray, &kind, ex)) {
        return nullptr;
    }
    if (i >= tc->dimensionCount) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_RANGE);
        return nullptr;
    }
    if (tc->dimensionCount == 1) {
        return &tc->length;
    }
    if (tc->dimensions == nullptr) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return nullptr;
    }
    return &tc->dimensions[i];
}

DDS_UnsignedLong DDS_TypeCode_element_count(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_UnsignedLong count = DDS_TypeCode_array_dimension_count(tc, &error);
    uint64_t product = 1;
    for (DDS_UnsignedLong i = 0; error == DDS_TC_ERROR_NONE && i < count; ++i) {
        DDS_UnsignedLong dimension = DDS_TypeCode_array_dimension(tc, i, &error);
        /* A product past 32 bits saturates: a wrapped count would make callers allocate too little. */
        product = product * dimension;
        if (product > 0xFFFFFFFFull) {
            product = 0xFFFFFFFFull;
            for (DDS_UnsignedLong k = i + 1; error == DDS_TC_ERROR_NONE && k < count; ++k) {
                if (DDS_TypeCode_array_dimension(tc, k, &error) == 0) {
                    product = 0;
                }
            }
            break;
        }
    }
    DDS_TypeCode_setErrorI(ex, error);
    return error == DDS_TC_ERROR_NONE ? (DDS_UnsignedLong)product : 0;
}

DDS_TypeCode *DDS_TypeCode_content_type(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    if (!DDS_TypeCode_enterI(tc, DDS_TCKind_hasContentI, &kind, ex)) {
        return nullptr;
    }
    DDS_TypeCode *content = QELCdrTypeCode_getContentType(tc);
    if (content == nullptr) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
    }
    return content;
}

DDS_TypeCode **DDS_TypeCode_content_type_ref(DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    return DDS_TypeCode_enterPlainI(tc, DDS_TCKind_hasContentI, &kind, ex) ? &tc->contentType : nullptr;
}

DDS_Boolean DDS_TypeCode_is_alias_pointer(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    QELBool isPointer = QEL_FALSE;
    if (!DDS_TypeCode_enterI(tc, isAlias, &kind, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!QELCdrTypeCode_isAliasPointer(tc, &isPointer)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return DDS_BOOLEAN_FALSE;
    }
    return isPointer ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_TypeCode *DDS_TypeCode_resolve_alias(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (tc == nullptr) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_WRONG_KIND);
        return nullptr;
    }
    if (!DDS_TypeCode_enterI(tc, isAlias, &kind, ex)) {
        return nullptr;
    }
    return followAliases(tc, ex);
}

DDS_TypeCode *DDS_TypeCode_get_content_no_alias(const DDS_TypeCode *tc)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TypeCode *resolved = nullptr;
    if (tc == nullptr) {
        error = DDS_TC_ERROR_BAD_ARGUMENT;
    } else {
        resolved = followAliases(tc, &error);
    }
    if (error != DDS_TC_ERROR_NONE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TYPECODE_LOG_TYPECODE_ERROR_ds, error, "DDS_TypeCode_get_content_no_alias");
        return nullptr;
    }
    return resolved;
}

DDS_TypeCode *DDS_TypeCode_concrete_base_type(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    if (!DDS_TypeCode_enterI(tc, DDS_TCKind_hasBaseI, &kind, ex)) {
        return nullptr;
    }
    DDS_TypeCode *base = QELCdrTypeCode_getConcreteBaseType(tc);
    DDS_TCKind baseKind = DDS_TK_NULL;
    if (base == nullptr || !QELCdrTypeCode_getKind(base, &baseKind)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return nullptr;
    }
    return baseKind == DDS_TK_NULL ? nullptr : base;
}

DDS_TypeCode **DDS_TypeCode_concrete_base_type_ref(DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    return DDS_TypeCode_enterPlainI(tc, DDS_TCKind_hasBaseI, &kind, ex) ? &tc->contentType : nullptr;
}

DDS_TypeCode *DDS_TypeCode_get_concrete_base_type_no_alias(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, &error);
    if (error == DDS_TC_ERROR_NONE && base != nullptr) {
        base = followAliases(base, &error);
    }
    DDS_TypeCode_setErrorI(ex, error);
    return error == DDS_TC_ERROR_NONE ? base : nullptr;
}

DDS_Short DDS_TypeCode_type_modifier(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCKind kind = DDS_TK_NULL;
    int16_t modifier = 0;
    if (!DDS_TypeCode_enterI(tc, DDS_TCKind_hasBaseI, &kind, ex)) {
        return 0;
    }
    if (!QELCdrTypeCode_getTypeModifier(tc, &modifier)) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return 0;
    }
    return modifier;
}
