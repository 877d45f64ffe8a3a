#include <string.h>

#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryLog.h"
#include "writer_history/WriterHistorySessionManagerI.h"

/*
 * What a session sample owns besides its record: payload buffers from the
 * driver's allocator, the cookie, the batch status and the filter status.
 */

static int32_t WriterHistorySessionManager_sampleBufferSize(const WriterHistorySessionManager *self)
{
    return self->property.sampleSize;
}

QELBool WriterHistorySessionManager_initializePoolSample(void *buffer, void *manager)
{
    const WriterHistorySessionManager *self = (const WriterHistorySessionManager *)manager;
    memset(buffer, 0, (size_t)WriterHistorySessionManager_sampleBufferSize(self));
    if (self->filteringEnabled) {
        return PRESFilterStatus_initialize(&((HUVA_WriterHistory_Sample *)buffer)->filterStatus,
                                           self->property.filterCount);
    }
    return QEL_TRUE;
}

void WriterHistorySessionManager_finalizePoolSample(void *buffer, void *manager)
{
    (void)manager;
    PRESFilterStatus_finalize(&((HUVA_WriterHistory_Sample *)buffer)->filterStatus);
}

void WriterHistorySessionManager_clearSample(WriterHistorySessionManager *self, HUVA_WriterHistory_Sample *sample)
{
    const PRESFilterStatus kept = sample->filterStatus;
    memset((void *)sample, 0, (size_t)WriterHistorySessionManager_sampleBufferSize(self));
    sample->filterStatus = kept;
}

void WriterHistorySessionManager_copyFilterStatus(WriterHistorySessionManager *self, HUVA_WriterHistory_Sample *sample,
                                                  const PRESFilterStatus *filterStatus)
{
    (void)self;
    /* The sample keeps its own extension: only the bits are copied, as far as both reach. */
    PRESFilterStatus *target = &sample->filterStatus;
    target->rejected = filterStatus->rejected;
    target->unevaluated = filterStatus->unevaluated;
    if (target->extension != nullptr && filterStatus->extension != nullptr) {
        const uint32_t pairs = target->extension[0].rejected < filterStatus->extension[0].rejected
                                   ? target->extension[0].rejected
                                   : filterStatus->extension[0].rejected;
        for (uint32_t k = 1; k < pairs; ++k) {
            target->extension[k] = filterStatus->extension[k];
        }
    } else if (target->extension != nullptr) {
        /*
         * A status without pairs (a disposal's) has no result for the indexes from 32 on: the record must not keep
         * those of the sample it held before, or a repair would count this one filtered out for those readers.
         */
        for (uint32_t k = 1; k < target->extension[0].rejected; ++k) {
            target->extension[k].rejected = 0u;
            target->extension[k].unevaluated = 0xFFFFFFFFu;
        }
    }
}

QELBool WriterHistorySessionManager_createAllocator(WriterHistorySessionManager *self)
{
    const HUVA_WriterHistory_Callbacks *callbacks = self->property.callbacks;
    if (callbacks == nullptr || callbacks->createBufferPool == nullptr) {
        self->allocatorState = nullptr;
        return QEL_TRUE;
    }
    int32_t alignment = self->property.serializedSampleAlignment;
    if (alignment < 4) {
        alignment = 4;
    }
    int32_t initial = self->property.initialFactor;
    if (initial < 1) {
        initial = 1;
    }
    self->allocatorState =
        callbacks->createBufferPool(callbacks, self->property.serializedSampleMaxSize, alignment, initial);
    return self->allocatorState != nullptr;
}

void WriterHistorySessionManager_deleteAllocator(WriterHistorySessionManager *self)
{
    const HUVA_WriterHistory_Callbacks *callbacks = self->property.callbacks;
    if (self->allocatorState != nullptr && callbacks != nullptr && callbacks->deleteBufferPool != nullptr) {
        callbacks->deleteBufferPool(self->allocatorState);
    }
    self->allocatorState = nullptr;
}

QELBool WriterHistorySessionManager_allocatorGetBuffer(WriterHistorySessionManager *self,
                                                       HUVA_WriterHistory_SerializedData *element, int32_t size,
                                                       int32_t kind, void *userData)
{
    const HUVA_WriterHistory_Callbacks *callbacks = self->property.callbacks;
    element->length = size;
    element->buffer = nullptr;
    if (callbacks == nullptr) {
        return QEL_FALSE;
    }
    if (callbacks->getBuffer != nullptr) {
        return callbacks->getBuffer(self->allocatorState, element, element->encapsulationId, userData) != 0;
    }
    if (callbacks->getBufferWithParams != nullptr) {
        HUVA_WriterHistory_BufferParams params = {element->encapsulationId, kind};
        return callbacks->getBufferWithParams(self->allocatorState, element, userData, &params) != 0;
    }
    return QEL_FALSE;
}

void WriterHistorySessionManager_allocatorReturnBuffer(WriterHistorySessionManager *self,
                                                       HUVA_WriterHistory_SerializedData *element, int32_t kind)
{
    const HUVA_WriterHistory_Callbacks *callbacks = self->property.callbacks;
    if (callbacks == nullptr) {
        return;
    }
    if (callbacks->returnBuffer != nullptr) {
        callbacks->returnBuffer(self->allocatorState, element, element->encapsulationId);
    } else if (callbacks->returnBufferWithParams != nullptr) {
        HUVA_WriterHistory_BufferParams params = {element->encapsulationId, kind};
        callbacks->returnBufferWithParams(self->allocatorState, element, &params);
    }
    element->buffer = nullptr;
}

const char *WriterHistorySessionManager_allocatorName(const WriterHistorySessionManager *self)
{
    const HUVA_WriterHistory_Callbacks *callbacks = self->property.callbacks;
    return (callbacks != nullptr && callbacks->getBuffer == nullptr) ? "allocator.getBufferWithParams"
                                                                     : "allocator.getBuffer";
}

int32_t WriterHistorySessionManager_keyMaxSize(const WriterHistorySessionManager *self, int32_t encapsulation)
{
    if (self->property.serializedKeyMaxSizes == nullptr) {
        return 0;
    }
    return self->property.serializedKeyMaxSizes[encapsulation].size;
}

/* A cookie longer than the pool's buffers gets a buffer of its own: never cut, never written past. */
static bool WriterHistorySessionManager_cookieFitsPool(const WriterHistorySessionManager *self, int32_t length)
{
    return self->cookiePool != nullptr && length <= REDAFastBufferPool_getBufferSize(self->cookiePool);
}

QELBool WriterHistorySessionManager_takeCookie(WriterHistorySessionManager *self, HUVA_WriterHistory_Sample *sample,
                                               int32_t length)
{
    char *buffer = nullptr;
    if (WriterHistorySessionManager_cookieFitsPool(self, length)) {
        buffer = (char *)REDAFastBufferPool_getBuffer(self->cookiePool, -1);
    } else {
        QELOsapiHeap_allocateBufferAligned(&buffer, (uint32_t)length, 1);
    }
    if (buffer == nullptr) {
        return QEL_FALSE;
    }
    sample->cookie.pointer = buffer;
    sample->cookie.length = length;
    return QEL_TRUE;
}

void WriterHistorySessionManager_returnCookie(WriterHistorySessionManager *self, HUVA_WriterHistory_Sample *sample)
{
    if (sample->cookie.pointer == nullptr) {
        return;
    }
    if (WriterHistorySessionManager_cookieFitsPool(self, sample->cookie.length)) {
        REDAFastBufferPool_returnBuffer(self->cookiePool, sample->cookie.pointer);
    } else {
        QELOsapiHeap_freeBufferAligned(sample->cookie.pointer);
    }
    sample->cookie.pointer = nullptr;
    sample->cookie.length = 0;
}

int32_t WriterHistorySessionManager_batchStatusSize()
{
    return (int32_t)sizeof(PRESWriterHistoryDriverBatchStatus);
}

QELBool WriterHistorySessionManager_takeBatchStatus(WriterHistorySessionManager *self,
                                                    HUVA_WriterHistory_Sample *sample, const char **failedPart)
{
    sample->batchStatus = (PRESWriterHistoryDriverBatchStatus *)REDAFastBufferPool_getBuffer(self->batchStatusPool, -1);
    if (sample->batchStatus == nullptr) {
        *failedPart = "batchStatus";
        return QEL_FALSE;
    }
    memset(sample->batchStatus, 0, sizeof(*sample->batchStatus));
    sample->batchStatus->batchEncapsulationKind =
        (uint16_t *)REDAFastBufferPool_getBuffer(self->batchEncapsulationKindPool, -1);
    if (sample->batchStatus->batchEncapsulationKind == nullptr) {
        *failedPart = "batchEncapsulationKind";
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void WriterHistorySessionManager_returnBatchStatus(WriterHistorySessionManager *self, HUVA_WriterHistory_Sample *sample)
{
    if (sample->batchStatus == nullptr) {
        return;
    }
    if (sample->batchStatus->batchEncapsulationKind != nullptr) {
        REDAFastBufferPool_returnBuffer(self->batchEncapsulationKindPool, sample->batchStatus->batchEncapsulationKind);
    }
    REDAFastBufferPool_returnBuffer(self->batchStatusPool, sample->batchStatus);
    sample->batchStatus = nullptr;
}
