#include "cdr/TypeCodeI.h"
#include "osapi/Heap.h"

namespace {

/* Static records (primitives, the null TypeCode) and serialized buffers are not this tree's to free. */
bool releasable(const QELCdrTypeCode *tc)
{
    return tc != nullptr && !QELCdrTypeCode_isSerialized(tc) &&
           !QELCdrTypeCode_isPrimitiveKind(tc->kind & QEL_CDR_TYPECODE_KIND_MASK) &&
           (tc->kind & QEL_CDR_TYPECODE_KIND_MASK) != DDS_TK_NULL && tc->isFactoryOwned;
}

void release(QELCdrTypeCode *tc, int depth)
{
    if (!releasable(tc) || depth > QEL_CDR_TYPECODE_MAX_DEPTH) {
        return;
    }
    if (tc->members != nullptr) {
        for (uint32_t i = 0; i < tc->memberCount; ++i) {
            QELCdrTypeCodeMember *member = &tc->members[i];
            release(member->type, depth + 1);
            member->type = nullptr;
            QELOsapiHeap_freeString(member->name);
            member->name = nullptr;
            if (member->labelCount > 1) {
                QELOsapiHeap_freeArray(member->labels);
            }
            member->labels = nullptr;
            QELCdrTypeCodeAnnotations_finalize(&member->annotations);
            /* Further representations belong to the member as much as its first one. */
            if (member->representations != nullptr) {
                for (uint32_t j = 0; j < member->representationCount; ++j) {
                    release(member->representations[j].type, depth + 1);
                }
                QELOsapiHeap_freeArray(member->representations);
                member->representations = nullptr;
            }
        }
        QELOsapiHeap_freeArray(tc->members);
    }
    tc->members = nullptr;
    tc->memberCount = 0;
    QELOsapiHeap_freeString(tc->name);
    tc->name = nullptr;
    if (tc->dimensionCount > 1) {
        QELOsapiHeap_freeArray(tc->dimensions);
    }
    tc->dimensions = nullptr;
    QELCdrTypeCodeAnnotations_finalize(&tc->annotations);
    release(tc->contentType, depth + 1);
    tc->contentType = nullptr;
    QELOsapiHeap_freeStructure(tc);
}

} // namespace

void QELCdrTypeCode_delete(QELCdrTypeCode *typeCode)
{
    release(typeCode, 0);
}
