#include "pres/common/FilterStatus.h"

#include <limits.h>
#include <string.h>

#include "osapi/Heap.h"
#include "pres/common/PRESLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_COMMON);

QELBool PRESFilterStatus_initialize(PRESFilterStatus *self, int32_t filterIndexCount)
{
    self->rejected = 0u;
    self->unevaluated = 0xFFFFFFFFu;
    self->extension = nullptr;
    self->passedReaders = nullptr;
    self->unfilteredReaders = nullptr;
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

QELBool PRESFilterStatus_resize(PRESFilterStatus *self, uint32_t capacity)
{
    if (capacity <= 32u) {
        PRESFilterStatus_finalize(self);
        return QEL_TRUE;
    }
    const uint32_t pairCount = capacity / 32u + 1u;
    const uint32_t previousCount = self->extension != nullptr ? self->extension[0].rejected : 1u;
    const uint32_t highest = self->extension != nullptr ? self->extension[0].unevaluated : 0u;
    COMMENDFilterStatusEx *pairs = self->extension;
    /* A failed resize leaves the old pairs in place (and in pairs): only the result tells the failure. */
    if (QELOsapiHeap_reallocateTyped(&pairs, QELOsapiHeap_arraySize(pairCount, sizeof(COMMENDFilterStatusEx)), -1,
                                     QEL_TRUE, QEL_FALSE, "QELOsapiHeap_reallocateArray", QEL_OSAPI_HEAP_TAG_ARRAY,
                                     "struct COMMENDFilterStatusEx") == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_NO_HEAP_ARRAY_dd, (int)pairCount, (int)sizeof(COMMENDFilterStatusEx));
        return QEL_FALSE;
    }
    pairs[0].rejected = pairCount;
    pairs[0].unevaluated = highest;
    for (uint32_t k = previousCount < 1u ? 1u : previousCount; k < pairCount; ++k) {
        pairs[k].rejected = 0u;
        pairs[k].unevaluated = 0xFFFFFFFFu;
    }
    self->extension = pairs;
    return QEL_TRUE;
}

namespace {

/* The lowest set bit of a non-zero word. */
uint32_t lowestBit(uint32_t word)
{
    uint32_t bit = 0;
    while ((word & (1u << bit)) == 0u) {
        ++bit;
    }
    return bit;
}

} // namespace

uint32_t PRESFilterStatus_takeFreeIndex(PRESFilterStatus *self, uint32_t capacity)
{
    if (self->unevaluated != 0u) {
        const uint32_t bit = lowestBit(self->unevaluated);
        if (bit < capacity) {
            self->unevaluated &= ~(1u << bit);
            return bit;
        }
        return (uint32_t)INT_MAX;
    }
    if (capacity <= 32u || self->extension == nullptr) {
        return (uint32_t)INT_MAX;
    }
    COMMENDFilterStatusEx *pairs = self->extension;
    for (uint32_t k = 1; k < pairs[0].rejected && 32u * k < capacity; ++k) {
        if (pairs[k].unevaluated == 0u) {
            continue;
        }
        const uint32_t bit = lowestBit(pairs[k].unevaluated);
        const uint32_t index = 32u * k + bit;
        if (index >= capacity) {
            break;
        }
        pairs[k].unevaluated &= ~(1u << bit);
        if (pairs[0].unevaluated < k) {
            pairs[0].unevaluated = k;
        }
        return index;
    }
    return (uint32_t)INT_MAX;
}
