#include "pres/common/FilterStatus.h"

#include <string.h>

#include "osapi/Heap.h"
#include "pres/common/PRESLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_COMMON);

QELBool PRESFilterStatus_initialize(PRESFilterStatus *self, int32_t filterIndexCount)
{
    self->rejected = 0u;
    self->unevaluated = 0xFFFFFFFFu;
    self->extension = nullptr;
    if (filterIndexCount <= 32) {
        return QEL_TRUE;
    }
    /* Pair 0 is bookkeeping; pairs 1 .. N/32 cover the indexes from 32 on. */
    const uint32_t pairCount = (uint32_t)filterIndexCount / 32u + 1u;
    COMMENDFilterStatusEx *pairs = nullptr;
    QELOsapiHeap_reallocateTyped(&pairs, QELOsapiHeap_arraySize(pairCount, sizeof(COMMENDFilterStatusEx)), -1,
                                 QEL_FALSE, QEL_FALSE, "QELOsapiHeap_allocateArray", QEL_OSAPI_HEAP_TAG_ARRAY,
                                 "struct COMMENDFilterStatusEx");
    if (pairs == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_NO_HEAP_ARRAY_dd, (int)pairCount, (int)sizeof(COMMENDFilterStatusEx));
        return QEL_FALSE;
    }
    pairs[0].rejected = pairCount;
    pairs[0].unevaluated = 0u;
    for (uint32_t k = 1; k < pairCount; ++k) {
        pairs[k].rejected = 0u;
        pairs[k].unevaluated = 0xFFFFFFFFu;
    }
    self->extension = pairs;
    return QEL_TRUE;
}

void PRESFilterStatus_finalize(PRESFilterStatus *self)
{
    if (self->extension != nullptr) {
        QELOsapiHeap_freeArray(self->extension);
        self->extension = nullptr;
    }
}
