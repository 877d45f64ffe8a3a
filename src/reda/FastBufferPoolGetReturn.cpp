#include "reda/FastBufferPool.h"

#include <string.h>

#include "osapi/Heap.h"
#include "reda/FastBufferPoolLog.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_FAST_BUFFER_POOL);

static QELBool REDAFastBufferPool_take(REDAFastBufferPool *self)
{
    if (self->mutex != nullptr && QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

static QELBool REDAFastBufferPool_give(REDAFastBufferPool *self)
{
    if (self->mutex != nullptr && QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

static void *REDAFastBufferPool_getDynamicBuffer(REDAFastBufferPool *self, int32_t size)
{
    if (size == REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT) {
        size = self->bufferSize;
    }
    if (!REDAFastBufferPool_take(self)) {
        return nullptr;
    }
    void *buffer = nullptr;
    const REDAFastBufferPoolProperty *property = &self->property;
    if (property->growth.maximal < 0 || property->unboundedGrowth || self->bufferCount < property->growth.maximal) {
        if (QELOsapiHeap_allocateBufferAligned(&buffer, size, self->alignment) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "buffer");
        } else if (self->initializeFunction != nullptr &&
                   !self->initializeFunction(buffer, self->initializeParameter)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "newly allocated buffer");
            QELOsapiHeap_freeBufferAligned(buffer);
            buffer = nullptr;
        } else {
            ++self->bufferCount;
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_LOG_ANY_s, "allocated new buffer");
        }
    }
    REDAFastBufferPool_give(self);
    if (buffer != nullptr && property->zeroBufferContent) {
        memset(buffer, 0, (size_t)size);
    }
    return buffer;
}

/* Everything but a buffer of the pool's size from a stack that has one, with no mutex and no zeroing. */
static __attribute__((noinline)) void *REDAFastBufferPool_getBufferSlow(REDAFastBufferPool *self, int32_t size)
{
    if (size != REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT && size < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "(bufferSize != (-1)) && (bufferSize < 0)");
        return nullptr;
    }
    if (size > self->bufferSize && !self->property.dynamicAlloc) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s,
                "(bufferSize > pool->bufferSize) && !pool->property.dynamicAlloc");
        return nullptr;
    }
    if (self->property.dynamicAlloc) {
        return REDAFastBufferPool_getDynamicBuffer(self, size);
    }
    if (!REDAFastBufferPool_take(self)) {
        return nullptr;
    }
    void *buffer = nullptr;
    if (self->freeTop >= 0 || REDAFastBufferPool_growEmptyPoolEA(self)) {
        buffer = self->freeStack[self->freeTop--];
    }
    if (!REDAFastBufferPool_give(self)) {
        return buffer; /* handed out as it is: the pool's state is in doubt */
    }
    if (buffer != nullptr && self->property.zeroBufferContent) {
        memset(buffer, 0, (size_t)self->bufferSize);
    }
    return buffer;
}

static __attribute__((noinline)) void REDAFastBufferPool_returnBufferSlow(REDAFastBufferPool *self, void *buffer)
{
    if (self->property.dynamicAlloc) {
        if (self->finalizeFunction != nullptr) {
            self->finalizeFunction(buffer, self->finalizeParameter);
        }
        QELOsapiHeap_freeBufferAligned(buffer);
        if (REDAFastBufferPool_take(self)) {
            --self->bufferCount;
            REDAFastBufferPool_give(self);
        }
        return;
    }
    if (!REDAFastBufferPool_take(self)) {
        return;
    }
    /* A stack already holding every buffer means a double return: refuse it rather than overrun the stack. */
    if (self->freeTop + 1 >= self->bufferCount) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "all buffers already returned");
    } else {
        self->freeStack[++self->freeTop] = buffer;
    }
    REDAFastBufferPool_give(self);
}

/*
 * A pool owned by one exclusive area hands buffers out and takes them back on every sample: that case is a few
 * instructions with no call frame, and every other one (a mutex, zeroing, growth, heap buffers, a precondition to
 * report) goes the long way.
 */
void *REDAFastBufferPool_getBuffer(REDAFastBufferPool *self, int32_t size)
{
    /* The stack is read only once no mutex guards it: a shared pool's is read under its mutex alone. */
    if (self->mutex == nullptr && size == REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT && !self->property.dynamicAlloc &&
        !self->property.zeroBufferContent && self->freeTop >= 0) {
        return self->freeStack[self->freeTop--];
    }
    return REDAFastBufferPool_getBufferSlow(self, size);
}

void REDAFastBufferPool_returnBuffer(REDAFastBufferPool *self, void *buffer)
{
    if (buffer == nullptr) {
        return;
    }
    if (self->mutex == nullptr && !self->property.dynamicAlloc && self->freeTop + 1 < self->bufferCount) {
        self->freeStack[++self->freeTop] = buffer;
        return;
    }
    REDAFastBufferPool_returnBufferSlow(self, buffer);
}
