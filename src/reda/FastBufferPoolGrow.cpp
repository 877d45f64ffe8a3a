#include "reda/FastBufferPool.h"

#include "log/Log.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPoolLog.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_FAST_BUFFER_POOL);

/* The size of the step after one of n buffers. */
static int32_t REDAFastBufferPool_nextGrowthAfter(const REDAFastBufferPool *self, int32_t n)
{
    const REDAFastBufferPoolProperty *property = &self->property;
    int64_t s = 2 * (int64_t)n;
    if (property->growth.increment > 0 && s > property->growth.increment) {
        s = property->growth.increment;
    }
    if (property->growth.increment == 0 && !property->unboundedGrowth) {
        s = 0;
    }
    if (property->growth.maximal >= 0 && !property->unboundedGrowth) {
        if (self->bufferCount >= property->growth.maximal) {
            s = 0;
        } else {
            int64_t remaining = (int64_t)property->growth.maximal - self->bufferCount;
            if (remaining < (3 * s) / 2) {
                s = remaining;
            }
        }
    }
    /* Never let the count of buffers pass what a 32-bit count holds. */
    if (s > (int64_t)INT32_MAX - self->bufferCount) {
        s = (int64_t)INT32_MAX - self->bufferCount;
    }
    return (int32_t)s;
}

QELBool REDAFastBufferPool_growEmptyPoolEA(REDAFastBufferPool *self)
{
    const int32_t n = self->nextGrowth;
    if (n <= 0) {
        return QEL_FALSE;
    }
    const uint64_t blockSize = (uint64_t)n * (uint64_t)self->bufferSize;

    REDAFastBufferPoolStorage *storage = nullptr;
    if (QELOsapiHeap_allocateStructure(&storage, REDAFastBufferPoolStorage) == nullptr) {
        QELLog_debugPrint("%s: !allocate container for buffer for %lu bytes\n", __func__, (unsigned long)blockSize);
        return QEL_FALSE;
    }
    if (blockSize > QEL_OSAPI_HEAP_MAX_SIZE ||
        QELOsapiHeap_allocateBufferAligned(&storage->block, blockSize, self->alignment) == nullptr) {
        QELLog_debugPrint("%s: !allocate buffer of %lu bytes\n", __func__, (unsigned long)blockSize);
        QELOsapiHeap_freeStructure(storage);
        return QEL_FALSE;
    }
    const int32_t newCount = self->bufferCount + n;
    void **stack = nullptr;
    if (QELOsapiHeap_allocateArray(&stack, newCount, void *) == nullptr) {
        QELLog_debugPrint("%s: !allocate stack of %u buffers\n", __func__, (unsigned)newCount);
        QELOsapiHeap_freeBufferAligned(storage->block);
        QELOsapiHeap_freeStructure(storage);
        return QEL_FALSE;
    }
    char *block = (char *)storage->block;
    if (self->initializeFunction != nullptr) {
        for (int32_t i = 0; i < n; ++i) {
            if (self->initializeFunction(block + (size_t)i * (size_t)self->bufferSize, self->initializeParameter)) {
                continue;
            }
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "newly allocated buffer");
            if (self->finalizeFunction != nullptr) {
                for (int32_t j = i - 1; j >= 0; --j) {
                    self->finalizeFunction(block + (size_t)j * (size_t)self->bufferSize, self->finalizeParameter);
                }
            }
            QELOsapiHeap_freeArray(stack);
            QELOsapiHeap_freeBufferAligned(storage->block);
            QELOsapiHeap_freeStructure(storage);
            return QEL_FALSE;
        }
    }

    storage->next = self->storage;
    self->storage = storage;
    self->bufferCount = newCount;
    QELOsapiHeap_freeArray(self->freeStack);
    self->freeStack = stack;
    /* The block's first buffer ends on top, so gets come out in increasing address order. */
    self->freeTop = -1;
    for (int32_t i = n - 1; i >= 0; --i) {
        self->freeStack[++self->freeTop] = block + (size_t)i * (size_t)self->bufferSize;
    }
    self->nextGrowth = REDAFastBufferPool_nextGrowthAfter(self, n);
    return QEL_TRUE;
}
