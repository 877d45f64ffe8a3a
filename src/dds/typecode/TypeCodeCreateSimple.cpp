#include "dds/typecode/TypeCodeCreateI.h"
#include "dds/typecode/TypeCodeI.h"
#include "dds/typecode/TypeCodeLog.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

DDS_Boolean DDS_TypeCodeFactory_initialize_string_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_TCKind kind,
                                                      DDS_UnsignedLong bound, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    /* The record is required as well; a missing one is refused rather than written through. */
    if (!DDS_TypeCodeCreate_checkI(__func__, ex, {self, tc}, {"self", "tc"})) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeCreate_resetI(tc, kind);
    tc->length = bound;
    return DDS_BOOLEAN_TRUE;
}

static DDS_TypeCode *DDS_TypeCodeFactory_createStringI(const char *method, DDS_TypeCodeFactory *self, DDS_TCKind kind,
                                                       DDS_UnsignedLong bound, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (!DDS_TypeCodeCreate_checkI(method, ex, {self}, {"self"})) {
        return nullptr;
    }
    DDS_TypeCode *tc = DDS_TypeCodeCreate_newRecordI(method, kind, ex);
    if (tc == nullptr) {
        return nullptr;
    }
    return DDS_TypeCodeFactory_initialize_string_tcI(self, tc, kind, bound, ex) ? tc
                                                                                : DDS_TypeCodeCreate_discardI(self, tc);
}

DDS_TypeCode *DDS_TypeCodeFactory_create_string_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong bound, DDS_TCError *ex)
{
    return DDS_TypeCodeFactory_createStringI(__func__, self, DDS_TK_STRING, bound, ex);
}

DDS_TypeCode *DDS_TypeCodeFactory_create_wstring_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong bound, DDS_TCError *ex)
{
    return DDS_TypeCodeFactory_createStringI(__func__, self, DDS_TK_WSTRING, bound, ex);
}

DDS_Boolean DDS_TypeCodeFactory_initialize_alias_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                     const DDS_TypeCode *originalType, DDS_Boolean isPointer,
                                                     DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (!DDS_TypeCodeCreate_checkI(__func__, ex, {self, tc, name, originalType},
                                   {"self", "tc", "name", "original_type"})) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeCreate_resetI(tc, DDS_TK_ALIAS);
    tc->isPointer = isPointer ? 1 : 0;
    if (!DDS_TypeCodeCreate_takeTypeI(__func__, self, &tc->contentType, originalType, true, "cloning type code",
                                      "cloning type code", ex) ||
        !DDS_TypeCodeCreate_duplicateI(__func__, &tc->name, name, "allocating alias name", ex) ||
        !DDS_TypeCodeCreate_annotationsI(__func__, tc, ex)) {
        return DDS_TypeCodeCreate_abandonI(self, tc);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_TypeCode *DDS_TypeCodeFactory_create_alias_tc(DDS_TypeCodeFactory *self, const char *name,
                                                  const DDS_TypeCode *originalType, DDS_Boolean isPointer,
                                                  DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (!DDS_TypeCodeCreate_checkI(__func__, ex, {self, name, originalType}, {"self", "name", "original_type"})) {
        return nullptr;
    }
    DDS_TypeCode *tc = DDS_TypeCodeCreate_newRecordI(__func__, DDS_TK_ALIAS, ex);
    if (tc == nullptr) {
        return nullptr;
    }
    return DDS_TypeCodeFactory_initialize_alias_tcI(self, tc, name, originalType, isPointer, ex)
               ? tc
               : DDS_TypeCodeCreate_discardI(self, tc);
}

DDS_Boolean DDS_TypeCodeFactory_initialize_sequence_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                        DDS_UnsignedLong bound, const DDS_TypeCode *elementType,
                                                        DDS_Boolean copy, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (!DDS_TypeCodeCreate_checkI(__func__, ex, {self, elementType, tc}, {"self", "element_type", "tc"})) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeCreate_resetI(tc, DDS_TK_SEQUENCE);
    tc->length = bound;
    if (!DDS_TypeCodeCreate_takeTypeI(__func__, self, &tc->contentType, elementType, copy != 0, "cloning element_type",
                                      "cloning element_type", ex)) {
        return DDS_TypeCodeCreate_abandonI(self, tc);
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_TypeCode *DDS_TypeCodeFactory_create_sequence_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong bound,
                                                     const DDS_TypeCode *elementType, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (!DDS_TypeCodeCreate_checkI(__func__, ex, {self, elementType}, {"self", "element_type"})) {
        return nullptr;
    }
    DDS_TypeCode *tc = DDS_TypeCodeCreate_newRecordI(__func__, DDS_TK_SEQUENCE, ex);
    if (tc == nullptr) {
        return nullptr;
    }
    return DDS_TypeCodeFactory_initialize_sequence_tcI(self, tc, bound, elementType, DDS_BOOLEAN_TRUE, ex)
               ? tc
               : DDS_TypeCodeCreate_discardI(self, tc);
}

static bool DDS_TypeCodeFactory_hasDimensionsI(const char *method, const DDS_UnsignedLongSeq *dimensions,
                                               DDS_TCError *ex)
{
    if (dimensions == nullptr || DDS_UnsignedLongSeq_get_length(const_cast<DDS_UnsignedLongSeq *>(dimensions)) <= 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_BAD_PARAMETER_s, "dimensions");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return false;
    }
    return true;
}

DDS_Boolean DDS_TypeCodeFactory_initialize_array_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                     const DDS_UnsignedLongSeq *dimensions,
                                                     const DDS_TypeCode *elementType, DDS_Boolean copy, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (!DDS_TypeCodeCreate_checkI(__func__, ex, {self, tc, elementType}, {"self", "tc", "element_type"}) ||
        !DDS_TypeCodeFactory_hasDimensionsI(__func__, dimensions, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeCreate_resetI(tc, DDS_TK_ARRAY);
    if (!DDS_TypeCodeCreate_takeTypeI(__func__, self, &tc->contentType, elementType, copy != 0, "cloning element_type",
                                      "cloning element_type", ex)) {
        return DDS_TypeCodeCreate_abandonI(self, tc);
    }
    DDS_UnsignedLongSeq *list = const_cast<DDS_UnsignedLongSeq *>(dimensions);
    DDS_Long count = DDS_UnsignedLongSeq_get_length(list);
    if (count == 1) {
        tc->dimensionCount = 1;
        tc->length = DDS_UnsignedLongSeq_get(list, 0);
        return DDS_BOOLEAN_TRUE;
    }
    if (QELOsapiHeap_allocateArray(&tc->dimensions, count, DDS_UnsignedLong) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "allocating dimensions array");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_MEMORY);
        return DDS_TypeCodeCreate_abandonI(self, tc);
    }
    for (DDS_Long i = 0; i < count; ++i) {
        tc->dimensions[i] = DDS_UnsignedLongSeq_get(list, i);
    }
    tc->dimensionCount = (DDS_UnsignedLong)count;
    return DDS_BOOLEAN_TRUE;
}

DDS_TypeCode *DDS_TypeCodeFactory_create_array_tc(DDS_TypeCodeFactory *self, const DDS_UnsignedLongSeq *dimensions,
                                                  const DDS_TypeCode *elementType, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (!DDS_TypeCodeCreate_checkI(__func__, ex, {self, elementType}, {"self", "element_type"}) ||
        !DDS_TypeCodeFactory_hasDimensionsI(__func__, dimensions, ex)) {
        return nullptr;
    }
    DDS_TypeCode *tc = DDS_TypeCodeCreate_newRecordI(__func__, DDS_TK_ARRAY, ex);
    if (tc == nullptr) {
        return nullptr;
    }
    return DDS_TypeCodeFactory_initialize_array_tcI(self, tc, dimensions, elementType, DDS_BOOLEAN_TRUE, ex)
               ? tc
               : DDS_TypeCodeCreate_discardI(self, tc);
}
