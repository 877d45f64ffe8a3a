#include "reda/FastBufferPool.h"

#include "osapi/Heap.h"
#include "reda/FastBufferPoolLog.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_FAST_BUFFER_POOL);

REDAFastBufferPool *REDAFastBufferPool_newWithNotification(
    int32_t bufferSize, int32_t bufferAlignment, REDAFastBufferPoolBufferInitializeFunction initializeFunction,
    void *initializeParameter, REDAFastBufferPoolBufferFinalizeFunction finalizeFunction, void *finalizeParameter,
    const REDAFastBufferPoolProperty *property)
{
    struct Precondition {
        bool failed;
        const char *text;
    };
    const REDAFastBufferPoolProperty *propertyIn = property;
    const Precondition PRECONDITIONS[] = {
        {propertyIn == nullptr, "propertyIn == ((void *)0)"},
        {propertyIn != nullptr && propertyIn->growth.initial < 1, "propertyIn->growth.initial < 1"},
        {propertyIn != nullptr && propertyIn->growth.maximal >= 0 &&
             propertyIn->growth.initial > propertyIn->growth.maximal,
         "(((&propertyIn->growth)->maximal >= 0) && ((propertyIn->growth.initial) > (&propertyIn->growth)->maximal))"},
        {bufferSize < 1, "bufferSize < 1"},
        {!(bufferAlignment > 0 && (bufferAlignment & (-bufferAlignment)) == bufferAlignment),
         "!( ((bufferAlignment) > 0) && (((bufferAlignment) & (-bufferAlignment)) == (bufferAlignment)) )"},
        {propertyIn != nullptr && propertyIn->growth.increment == 0 &&
             propertyIn->growth.maximal != propertyIn->growth.initial,
         "propertyIn->growth.increment == 0 && propertyIn->growth.maximal != propertyIn->growth.initial"},
        {propertyIn != nullptr && initializeFunction != nullptr && propertyIn->zeroBufferContent != 0,
         "bufferInitializeFnc != ((void *)0) && propertyIn->zeroBufferContent != 0"},
    };
    for (const Precondition &check : PRECONDITIONS) {
        if (check.failed) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, check.text);
            return nullptr;
        }
    }
    /* The rounded size must stay a positive 32-bit count. */
    int64_t roundedSize = ((int64_t)bufferSize + bufferAlignment - 1) & ~((int64_t)bufferAlignment - 1);
    if (roundedSize > INT32_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "bufferSize rounded to the alignment exceeds 2147483647");
        return nullptr;
    }

    REDAFastBufferPool *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, REDAFastBufferPool) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "fast buffer pool");
        return nullptr;
    }
    self->property = *property;
    self->bufferSize = (int32_t)roundedSize;
    self->alignment = bufferAlignment;
    self->initializeFunction = initializeFunction;
    self->initializeParameter = initializeParameter;
    self->finalizeFunction = finalizeFunction;
    self->finalizeParameter = finalizeParameter;
    self->bufferCount = 0;
    self->nextGrowth = property->growth.initial;
    self->freeTop = -1;
    if (property->multiThreadedAccess) {
        self->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        if (self->mutex == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "mutex");
            QELOsapiHeap_freeStructure(self);
            return nullptr;
        }
    }
    if (!property->dynamicAlloc && !REDAFastBufferPool_growEmptyPoolEA(self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "fast buffer pool buffers");
        QELOsapiSemaphore_delete(self->mutex);
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

REDAFastBufferPool *REDAFastBufferPool_new(int32_t bufferSize, int32_t bufferAlignment,
                                           const REDAFastBufferPoolProperty *property)
{
    return REDAFastBufferPool_newWithNotification(bufferSize, bufferAlignment, nullptr, nullptr, nullptr, nullptr,
                                                  property);
}

void REDAFastBufferPool_delete(REDAFastBufferPool *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->finalizeFunction != nullptr) {
        for (int32_t i = 0; i <= self->freeTop; ++i) {
            self->finalizeFunction(self->freeStack[i], self->finalizeParameter);
        }
        if (self->freeTop + 1 != self->bufferCount) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "all buffers returned");
        }
    }
    QELOsapiHeap_freeArray(self->freeStack);
    REDAFastBufferPoolStorage *storage = self->storage;
    while (storage != nullptr) {
        REDAFastBufferPoolStorage *next = storage->next;
        QELOsapiHeap_freeBufferAligned(storage->block);
        QELOsapiHeap_freeStructure(storage);
        storage = next;
    }
    QELOsapiSemaphore_delete(self->mutex);
    QELOsapiHeap_freeStructure(self);
}

int32_t REDAFastBufferPool_getBufferSize(const REDAFastBufferPool *self)
{
    return self->bufferSize;
}
