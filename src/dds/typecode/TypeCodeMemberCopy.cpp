#include <string.h>

#include "dds/typecode/TypeCodeI.h"
#include "dds/typecode/TypeCodeLog.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

namespace {

char *duplicate(const char *text)
{
    char *copy = nullptr;
    size_t length = strlen(text);
    if (QELOsapiHeap_allocateString(&copy, length) != nullptr) {
        memcpy(copy, text, length + 1);
    }
    return copy;
}

/* A shareable type is kept by pointer, any other is cloned. */
bool shareOrClone(DDS_TypeCode **slot, DDS_TCError *ex)
{
    DDS_TypeCode *source = *slot;
    *slot = nullptr;
    if (source == nullptr || DDS_TypeCode_is_shareable(source)) {
        *slot = source;
        return true;
    }
    DDS_TypeCode *clone = DDS_TypeCode_cloneI(source, ex);
    if (clone == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "cloning type code");
        return false;
    }
    *slot = clone;
    return true;
}

} // namespace

DDS_Boolean DDS_TypeCodeMember_copyI(DDS_TypeCodeFactory *factory, DDS_TypeCode_Member *destination,
                                     const DDS_TypeCode_Member *source, DDS_TCError *ex)
{
    DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_NONE);
    if (destination == nullptr || source == nullptr) {
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_ARGUMENT);
        return DDS_BOOLEAN_FALSE;
    }
    *destination = *source;
    /* Nothing of the source's stays shared until copied: a failure then releases only our own. */
    destination->name = nullptr;
    destination->labels = nullptr;
    destination->representations = nullptr;
    destination->type = nullptr;
    QELCdrTypeCodeAnnotations_initialize(&destination->annotations);
    bool ok = true;
    if (source->name != nullptr && (destination->name = duplicate(source->name)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "allocating member name");
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_MEMORY);
        ok = false;
    }
    if (ok) {
        destination->type = source->type;
        ok = shareOrClone(&destination->type, ex);
    }
    if (ok && source->labels != nullptr) {
        if (QELOsapiHeap_reallocateTyped(
                &destination->labels, QELOsapiHeap_arraySize(source->labelCount, sizeof(int32_t)), -1, QEL_FALSE,
                QEL_FALSE, "QELOsapiHeap_allocateArray", QEL_OSAPI_HEAP_TAG_ARRAY, "QELCdrLong") == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "allocating member labels");
            DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_MEMORY);
            ok = false;
        } else {
            memcpy(destination->labels, source->labels, sizeof(int32_t) * source->labelCount);
        }
    }
    if (ok && source->representations != nullptr) {
        if (QELOsapiHeap_allocateArray(&destination->representations, source->representationCount,
                                       DDS_TypeCode_Representation) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "allocating representations");
            DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_MEMORY);
            ok = false;
        } else {
            for (uint16_t k = 0; k < source->representationCount; ++k) {
                destination->representations[k] = source->representations[k];
                destination->representations[k].type = nullptr;
            }
            for (uint16_t k = 0; ok && k < source->representationCount; ++k) {
                destination->representations[k].type = source->representations[k].type;
                ok = shareOrClone(&destination->representations[k].type, ex);
            }
        }
    }
    if (ok && destination->type != nullptr) {
        if (!QELCdrTypeCodeMember_initializeAnnotations(destination)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "member annotations");
            DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
            ok = false;
        } else if (!QELCdrTypeCodeAnnotations_copy(&destination->annotations, &source->annotations)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "member annotations");
            DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
            ok = false;
        }
    } else if (ok && !QELCdrTypeCodeAnnotations_copy(&destination->annotations, &source->annotations)) {
        /* An enumerator's record holds no values, but its mask still comes along. */
        DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_OUT_OF_MEMORY);
        ok = false;
    }
    if (!ok) {
        DDS_TypeCodeMember_finalizeI(factory, destination);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_TypeCodeMember_finalizeI(DDS_TypeCodeFactory * /*factory*/, DDS_TypeCode_Member *member)
{
    if (member == nullptr) {
        return;
    }
    DDS_TCError error = DDS_TC_ERROR_NONE;
    if (member->name != nullptr) {
        QELOsapiHeap_freeString(member->name);
        member->name = nullptr;
    }
    if (member->type != nullptr && !DDS_TypeCode_is_static(member->type)) {
        DDS_TypeCode_deleteI(member->type, &error);
    }
    member->type = nullptr;
    if (member->labels != nullptr) {
        QELOsapiHeap_freeArray(member->labels);
        member->labels = nullptr;
    }
    if (member->representations != nullptr) {
        for (uint16_t k = 0; k < member->representationCount; ++k) {
            DDS_TypeCode *type = member->representations[k].type;
            if (type != nullptr && !DDS_TypeCode_is_static(type)) {
                DDS_TypeCode_deleteI(type, &error);
            }
        }
        QELOsapiHeap_freeArray(member->representations);
        member->representations = nullptr;
    }
    QELCdrTypeCodeAnnotations_finalize(&member->annotations);
}
