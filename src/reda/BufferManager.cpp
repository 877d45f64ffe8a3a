#include "reda/BufferManager.h"

#include <stdint.h>
#include <string.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "reda/REDALog.h"

QELBool REDABufferManager_createBuffer(REDABufferManager *self, int32_t size)
{
    char *buffer = nullptr;
    if (size > 0 && QELOsapiHeap_allocateBufferAligned(&buffer, size, 8) == nullptr) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_BUFFER_MANAGER, QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s,
                   "allocate buffer");
        return QEL_FALSE;
    }
    self->size = (size > 0) ? size : 0;
    self->bufferStart = buffer;
    self->currentPosition = buffer;
    self->failureCount = 0;
    return QEL_TRUE;
}

void *REDABufferManager_getBuffer(REDABufferManager *self, int32_t size, int32_t alignment)
{
    if (size == 0) {
        return self->currentPosition;
    }
    uintptr_t start = (uintptr_t)self->bufferStart;
    uintptr_t position = (uintptr_t)self->currentPosition;
    if (alignment > 1) {
        position = (position + (uintptr_t)alignment - 1) & ~((uintptr_t)alignment - 1);
    }
    /* Offsets, not addresses, so that no pointer past the buffer is ever formed. */
    uint64_t offset = position - start;
    if (size < 0 || self->bufferStart == nullptr || offset + (uint64_t)size > (uint64_t)self->size) {
        ++self->failureCount;
        return nullptr;
    }
    self->currentPosition = self->bufferStart + offset + size;
    return self->bufferStart + offset;
}

void REDABufferManager_reset(REDABufferManager *self)
{
    self->currentPosition = self->bufferStart;
    self->failureCount = 0;
    if (self->bufferStart != nullptr) {
        memset(self->bufferStart, 0, (size_t)self->size);
    }
}
