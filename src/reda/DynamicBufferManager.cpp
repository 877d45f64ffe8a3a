#include "reda/DynamicBufferManager.h"

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "reda/REDALog.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_BUFFER_MANAGER);

static void REDADynamicBufferManager_use(REDADynamicBufferManager *self, const REDADynamicBufferManagerBuffer *buffer)
{
    self->manager.size = buffer->size;
    self->manager.bufferStart = buffer->start;
    self->manager.currentPosition = buffer->start;
    self->manager.failureCount = 0;
}

static void REDADynamicBufferManager_freeBuffer(REDADynamicBufferManagerBuffer *buffer)
{
    QELOsapiHeap_freeBufferAligned(buffer->start);
    buffer->start = nullptr;
    buffer->size = 0;
}

QELBool REDADynamicBufferManager_initialize(REDADynamicBufferManager *self,
                                            const REDADynamicBufferManagerProperty *property)
{
    if (property->initialSize < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_EXCEED_HEAP_SIZE_ll, (unsigned long)(uint32_t)property->initialSize,
                2147483647ul);
        return QEL_FALSE;
    }
    self->property = *property;
    if (!REDABufferManager_createBuffer(&self->manager, property->initialSize)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "buffer");
        return QEL_FALSE;
    }
    self->initialBuffer.size = self->manager.size;
    self->initialBuffer.start = self->manager.bufferStart;
    self->extraBuffer.size = 0;
    self->extraBuffer.start = nullptr;
    return QEL_TRUE;
}

QELBool REDADynamicBufferManager_reallocate(REDADynamicBufferManager *self, int32_t size)
{
    if (size < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_EXCEED_HEAP_SIZE_ll, (unsigned long)(uint32_t)size, 2147483647ul);
        return QEL_FALSE;
    }
    REDADynamicBufferManager_freeBuffer(&self->extraBuffer);
    if (!self->property.keepInitial) {
        REDADynamicBufferManager_freeBuffer(&self->initialBuffer);
    }
    if (!REDABufferManager_createBuffer(&self->manager, size)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "buffer");
        /* Never leave the manager pointing at a freed buffer. */
        REDADynamicBufferManager_use(self, &self->initialBuffer);
        return QEL_FALSE;
    }
    self->extraBuffer.size = self->manager.size;
    self->extraBuffer.start = self->manager.bufferStart;
    return QEL_TRUE;
}

QELBool REDADynamicBufferManager_ensureCapacity(REDADynamicBufferManager *self, int32_t size)
{
    if (size > self->initialBuffer.size) {
        if (size > self->extraBuffer.size) {
            if (!REDADynamicBufferManager_reallocate(self, size)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "reallocate");
                return QEL_FALSE;
            }
        } else if (self->manager.bufferStart != self->extraBuffer.start) {
            REDADynamicBufferManager_use(self, &self->extraBuffer);
        }
        return QEL_TRUE;
    }
    if (self->property.keepInitial) {
        REDADynamicBufferManager_freeBuffer(&self->extraBuffer);
        if (self->manager.bufferStart != self->initialBuffer.start) {
            REDADynamicBufferManager_use(self, &self->initialBuffer);
        }
    }
    return QEL_TRUE;
}

void REDADynamicBufferManager_reset(REDADynamicBufferManager *self)
{
    if (!self->property.keepInitial) {
        return;
    }
    REDADynamicBufferManager_freeBuffer(&self->extraBuffer);
    REDADynamicBufferManager_use(self, &self->initialBuffer);
}

void REDADynamicBufferManager_finalize(REDADynamicBufferManager *self)
{
    REDADynamicBufferManager_freeBuffer(&self->extraBuffer);
    REDADynamicBufferManager_freeBuffer(&self->initialBuffer);
    self->manager.size = 0;
    self->manager.bufferStart = nullptr;
    self->manager.currentPosition = nullptr;
    self->manager.failureCount = 0;
    self->property.initialSize = 0;
}
