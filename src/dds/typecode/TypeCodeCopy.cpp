#include <string.h>

#include "dds/typecode/TypeCodeI.h"
#include "dds/typecode/TypeCodeLog.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

namespace {

/* Serialized or factory-owned: the pointing record owns it. */
bool deletable(const DDS_TypeCode *tc)
{
    return tc != nullptr && (QELCdrTypeCode_isSerialized(tc) || tc->isFactoryOwned);
}

bool checkSelf(DDS_TypeCodeFactory *self, const char *method, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (self == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_BAD_PARAMETER_s, "self");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return false;
    }
    return true;
}

} // namespace

void DDS_TypeCode_deleteI(DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (tc == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_delete_tc", DDS_LOG_BAD_PARAMETER_s, "tc");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return;
    }
    if (QELCdrTypeCode_isSerialized(tc)) {
        QELOsapiHeap_freeArray(tc);
        return;
    }
    if (!tc->isFactoryOwned) {
        return;
    }
    DDS_TypeCode_finalizeI(tc, ex);
    QELOsapiHeap_freeStructure(tc);
}

void DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_TCError *ex)
{
    if (checkSelf(self, __func__, ex)) {
        DDS_TypeCode_deleteI(tc, ex);
    }
}

void DDS_TypeCode_finalizeI(DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (tc == nullptr || QELCdrTypeCode_isSerialized(tc)) {
        return;
    }
    DDS_TCError ignored = DDS_TC_ERROR_NONE;
    if (tc->name != nullptr) {
        QELOsapiHeap_freeString(tc->name);
        tc->name = nullptr;
    }
    if (deletable(tc->contentType)) {
        DDS_TypeCode_deleteI(tc->contentType, &ignored);
    }
    tc->contentType = nullptr;
    if (tc->dimensions != nullptr) {
        QELOsapiHeap_freeArray(tc->dimensions);
        tc->dimensions = nullptr;
    }
    QELCdrTypeCodeAnnotations_finalize(&tc->annotations);
    if (tc->members != nullptr) {
        for (uint32_t i = 0; i < tc->memberCount; ++i) {
            DDS_TypeCode_Member *member = &tc->members[i];
            if (member->name != nullptr) {
                QELOsapiHeap_freeString(member->name);
                member->name = nullptr;
            }
            QELCdrTypeCodeAnnotations_finalize(&member->annotations);
            if (deletable(member->type)) {
                DDS_TypeCode_deleteI(member->type, &ignored);
            }
            member->type = nullptr;
            if (member->labels != nullptr) {
                QELOsapiHeap_freeArray(member->labels);
                member->labels = nullptr;
            }
            if (member->representations != nullptr) {
                for (uint16_t k = 0; k < member->representationCount; ++k) {
                    if (deletable(member->representations[k].type)) {
                        DDS_TypeCode_deleteI(member->representations[k].type, &ignored);
                    }
                    member->representations[k].type = nullptr;
                }
                QELOsapiHeap_freeArray(member->representations);
                member->representations = nullptr;
            }
        }
        QELOsapiHeap_freeArray(tc->members);
        tc->members = nullptr;
    }
    if (tc->kind & QEL_CDR_TYPECODE_FLAG_MEMBER_INDEX) {
        DDS_IndexedTypeCode *indexed = reinterpret_cast<DDS_IndexedTypeCode *>(tc);
        DDS_TypeCodeIndex_delete(indexed->index);
        indexed->index = nullptr;
    }
}

void DDS_TypeCodeFactory_finalize_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_TCError *ex)
{
    if (checkSelf(self, __func__, ex)) {
        DDS_TypeCode_finalizeI(tc, ex);
    }
}

bool DDS_TypeCode_copyI(DDS_TypeCode *result, const DDS_TypeCode *tcIn, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (result == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_copy_tcI", DDS_LOG_BAD_PARAMETER_s, "result");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return false;
    }
    /* Only a plain record has fields to copy; a serialized one is cloned as bytes. */
    if (tcIn == nullptr || QELCdrTypeCode_isSerialized(tcIn)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_copy_tcI", DDS_LOG_BAD_PARAMETER_s, "tc_in");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return false;
    }
    *result = *tcIn;
    /*
     * Nothing the source owns may stay in the result before it is copied: a
     * failure on the way finalizes the result. A copy is never indexed.
     */
    result->kind &= ~QEL_CDR_TYPECODE_FLAG_MEMBER_INDEX;
    result->name = nullptr;
    result->contentType = nullptr;
    result->dimensions = nullptr;
    result->members = nullptr;
    result->isFactoryOwned = 1;
    result->sampleAccessInfo = nullptr;
    result->typePlugin = nullptr;
    result->typeHooks = nullptr;
    QELCdrTypeCodeAnnotations_initialize(&result->annotations);

    DDS_TCError error = DDS_TC_ERROR_NONE;
    bool ok = true;
    DDS_TCKind kind = DDS_TypeCode_kind(tcIn, &error);
    if (error != DDS_TC_ERROR_NONE) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_copy_tcI", QEL_LOG_GET_FAILURE_s, "typecode kind");
        error = DDS_TC_ERROR_BAD_TYPECODE;
        ok = false;
    } else {
        result->kind = (uint32_t)kind;
        error = DDS_TypeCode_copyAnnotationFlags(result, tcIn);
        if (error != DDS_TC_ERROR_NONE) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_copy_tcI", DDS_LOG_COPY_FAILURE_s,
                          "type code annotation flags");
            ok = false;
        }
    }
    if (ok && tcIn->name != nullptr) {
        size_t length = strlen(tcIn->name);
        if (QELOsapiHeap_allocateString(&result->name, length) == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_copy_tcI", DDS_LOG_OUT_OF_RESOURCES_s,
                          "allocating name");
            error = DDS_TC_ERROR_OUT_OF_MEMORY;
            ok = false;
        } else {
            memcpy(result->name, tcIn->name, length + 1);
        }
    }
    if (ok && tcIn->contentType != nullptr) {
        if (DDS_TypeCode_is_shareable(tcIn->contentType)) {
            result->contentType = tcIn->contentType;
        } else if ((result->contentType = DDS_TypeCode_cloneI(tcIn->contentType, &error)) == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_copy_tcI", QEL_LOG_ANY_FAILURE_s,
                          "cloning type code");
            ok = false;
        }
    }
    if (ok && tcIn->dimensions != nullptr) {
        if (QELOsapiHeap_allocateArray(&result->dimensions, tcIn->dimensionCount, DDS_UnsignedLong) == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_copy_tcI", DDS_LOG_OUT_OF_RESOURCES_s,
                          "allocating dimensions");
            error = DDS_TC_ERROR_OUT_OF_MEMORY;
            ok = false;
        } else {
            memcpy(result->dimensions, tcIn->dimensions, sizeof(uint32_t) * tcIn->dimensionCount);
        }
    }
    if (ok && tcIn->members != nullptr) {
        if (QELOsapiHeap_allocateArray(&result->members, tcIn->memberCount, DDS_TypeCode_Member) == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_copy_tcI", DDS_LOG_OUT_OF_RESOURCES_s,
                          "allocating members");
            error = DDS_TC_ERROR_OUT_OF_MEMORY;
            ok = false;
        } else {
            /* All initialized first, so that a failure releases exactly what was copied. */
            for (uint32_t i = 0; i < tcIn->memberCount; ++i) {
                DDS_TypeCodeMember_initialize(&result->members[i]);
            }
            for (uint32_t i = 0; ok && i < tcIn->memberCount; ++i) {
                ok = DDS_TypeCodeMember_copyI(nullptr, &result->members[i], &tcIn->members[i], &error) != 0;
            }
        }
    }
    if (ok && !QELCdrTypeCode_initializeAnnotations(result)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_copy_tcI", DDS_LOG_INITIALIZE_FAILURE_s, "annotations");
        error = DDS_TC_ERROR_BAD_TYPECODE;
        ok = false;
    }
    if (ok && !QELCdrTypeCode_copyAnnotations(result, tcIn)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_TypeCodeFactory_copy_tcI", DDS_LOG_COPY_FAILURE_s,
                      "typecode annotations");
        error = DDS_TC_ERROR_BAD_TYPECODE;
        ok = false;
    }
    if (!ok) {
        DDS_TCError ignored = DDS_TC_ERROR_NONE;
        DDS_TypeCode_finalizeI(result, &ignored);
        DDS_TypeCode_setErrorI(ex, error != DDS_TC_ERROR_NONE ? error : DDS_TC_ERROR_BAD_TYPECODE);
        return false;
    }
    return true;
}

DDS_Boolean DDS_TypeCodeFactory_copy_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *result, const DDS_TypeCode *tcIn,
                                         DDS_TCError *ex)
{
    return (checkSelf(self, __func__, ex) && DDS_TypeCode_copyI(result, tcIn, ex)) ? DDS_BOOLEAN_TRUE
                                                                                   : DDS_BOOLEAN_FALSE;
}

DDS_TypeCode *DDS_TypeCodeFactory_move_tc(DDS_TypeCode *tc)
{
    /*
     * Only a factory-owned plain record can be emptied: a static one is
     * shared, and an indexed one would leave its index behind.
     */
    if (tc == nullptr || QELCdrTypeCode_isSerialized(tc) || !tc->isFactoryOwned ||
        (tc->kind & QEL_CDR_TYPECODE_FLAG_MEMBER_INDEX)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "tc");
        return nullptr;
    }
    DDS_TypeCode *moved = nullptr;
    if (QELOsapiHeap_allocateStructure(&moved, DDS_TypeCode) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "allocate typecode");
        return nullptr;
    }
    *moved = *tc;
    tc->kind = DDS_TK_LONG;
    tc->isPointer = 0;
    tc->defaultIndex = -1;
    tc->name = nullptr;
    tc->contentType = nullptr;
    tc->length = 0;
    tc->dimensionCount = 0;
    tc->dimensions = nullptr;
    tc->memberCount = 0;
    tc->members = nullptr;
    tc->typeModifier = 0;
    tc->isFactoryOwned = 1;
    tc->sampleAccessInfo = nullptr;
    tc->typePlugin = nullptr;
    tc->typeHooks = nullptr;
    /* The annotation values went with the contents. */
    QELCdrTypeCodeAnnotations_initialize(&tc->annotations);
    return moved;
}
