#include <string.h>

#include "dds/infrastructure/SequenceDefine.h"
#include "dds/typecode/TypeCodeCreateI.h"
#include "dds/typecode/TypeCodeI.h"
#include "dds/typecode/TypeCodeLog.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

DDS_SEQUENCE_DEFINE_PLAIN(DDS_StructMemberSeq, DDS_StructMember)
DDS_SEQUENCE_DEFINE_PLAIN(DDS_ValueMemberSeq, DDS_ValueMember)
DDS_SEQUENCE_DEFINE_PLAIN(DDS_UnionMemberSeq, DDS_UnionMember)
DDS_SEQUENCE_DEFINE_PLAIN(DDS_EnumMemberSeq, DDS_EnumMember)

bool DDS_TypeCodeCreate_checkI(const char *method, DDS_TCError *ex, std::initializer_list<const void *> values,
                               std::initializer_list<const char *> names)
{
    const char *const *name = names.begin();
    for (const void *value : values) {
        if (value == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_BAD_PARAMETER_s, *name);
            DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
            return false;
        }
        ++name;
    }
    return true;
}

void DDS_TypeCodeCreate_resetI(DDS_TypeCode *tc, DDS_TCKind kind)
{
    tc->kind = (uint32_t)kind;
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
    QELCdrTypeCodeAnnotations_initialize(&tc->annotations);
}

bool DDS_TypeCodeCreate_duplicateI(const char *method, char **slot, const char *text, const char *what, DDS_TCError *ex)
{
    size_t length = strlen(text);
    if (QELOsapiHeap_allocateString(slot, length) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_OUT_OF_RESOURCES_s, what);
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_MEMORY);
        return false;
    }
    memcpy(*slot, text, length + 1);
    return true;
}

bool DDS_TypeCodeCreate_takeTypeI(const char *method, DDS_TypeCodeFactory *self, DDS_TypeCode **slot,
                                  const DDS_TypeCode *argument, bool copy, const char *cloneFailure,
                                  const char *moveFailure, DDS_TCError *ex)
{
    if (DDS_TypeCode_is_static(argument)) {
        *slot = const_cast<DDS_TypeCode *>(argument);
        return true;
    }
    if (copy) {
        DDS_TCError error = DDS_TC_ERROR_NONE;
        *slot = DDS_TypeCodeFactory_clone_tc(self, argument, &error);
        if (*slot == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ANY_FAILURE_s, cloneFailure);
            DDS_TypeCode_setErrorI(ex, error != DDS_TC_ERROR_NONE ? error : DDS_TC_ERROR_OUT_OF_MEMORY);
            return false;
        }
        return true;
    }
    *slot = DDS_TypeCodeFactory_move_tc(const_cast<DDS_TypeCode *>(argument));
    if (*slot == nullptr) {
        /* A failed move is a failure the caller can see, not a silent 0. */
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ANY_FAILURE_s, moveFailure);
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_MEMORY);
        return false;
    }
    return true;
}

bool DDS_TypeCodeCreate_annotationsI(const char *method, DDS_TypeCode *tc, DDS_TCError *ex)
{
    if (!QELCdrTypeCode_initializeAnnotations(tc)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_INITIALIZE_FAILURE_s, "annotations");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        return false;
    }
    return true;
}

bool DDS_TypeCodeCreate_abandonI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc)
{
    DDS_TCError ignored = DDS_TC_ERROR_NONE;
    DDS_TypeCodeFactory_finalize_tcI(self, tc, &ignored);
    return false;
}

DDS_TypeCode *DDS_TypeCodeCreate_newRecordI(const char *method, DDS_TCKind kind, DDS_TCError *ex)
{
    DDS_TypeCode *tc = DDS_TypeCode_create_typecodeI(DDS_BOOLEAN_FALSE, kind);
    if (tc == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_OUT_OF_RESOURCES_s, "allocating type code");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_MEMORY);
    }
    return tc;
}

DDS_TypeCode *DDS_TypeCodeCreate_discardI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc)
{
    DDS_TCError ignored = DDS_TC_ERROR_NONE;
    DDS_TypeCodeFactory_delete_tc(self, tc, &ignored);
    return nullptr;
}
