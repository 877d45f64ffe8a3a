#include <string.h>

#include "osapi/Heap.h"
#include "pres/common/PRESLog.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/common/Sequence.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_COMMON);

namespace {

/* Bytes of a property pool buffer: the entries, then the strings with a terminator per name and value. */
int64_t PRESCommon_propertyBufferBytes(int32_t entryCount, int32_t stringBytes)
{
    return (int64_t)entryCount * (int64_t)sizeof(PRESProperty) + (int64_t)stringBytes + 2 * (int64_t)entryCount;
}

void *PRESCommon_takePoolBuffer(REDAFastBufferPool *pool, int64_t neededBytes)
{
    if (neededBytes > REDAFastBufferPool_getBufferSize(pool)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_AVAILABLE_SPACE_uu, (unsigned)REDAFastBufferPool_getBufferSize(pool),
                (unsigned)neededBytes);
        return nullptr;
    }
    void *buffer = REDAFastBufferPool_getBuffer(pool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    if (buffer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_GET_BUFFER_FOR_s, "sequence");
    }
    return buffer;
}

} // namespace

void PRESSequence_clear(PRESSequence *self)
{
    self->maximum = 0;
    self->length = 0;
    self->buffer = nullptr;
}

void PRESSequence_finalizeArray(PRESSequenceString *self)
{
    if (self->buffer != nullptr) {
        QELOsapiHeap_freeArray(self->buffer);
        self->buffer = nullptr;
    }
    self->length = 0;
    self->flags = 0;
}

QELBool PRESSequence_initializeFromPool(PRESSequence *self, REDAFastBufferPool *pool)
{
    return PRESCommon_initializeSequenceFromPool(REDAFastBufferPool_getBufferSize(pool), self, pool);
}

QELBool PRESCommon_initializeSequenceFromPool(int32_t maximum, PRESSequence *self, REDAFastBufferPool *pool)
{
    void *buffer = PRESCommon_takePoolBuffer(pool, 0);
    if (buffer == nullptr) {
        return QEL_FALSE;
    }
    self->buffer = buffer;
    self->maximum = maximum;
    self->length = 0;
    return QEL_TRUE;
}

QELBool PRESPropertyQosPolicy_initializeFromPool(int32_t entryCount, int32_t stringBytes, PRESPropertyQosPolicy *self,
                                                 REDAFastBufferPool *pool)
{
    if (entryCount < 0 || stringBytes < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    char *buffer = (char *)PRESCommon_takePoolBuffer(pool, PRESCommon_propertyBufferBytes(entryCount, stringBytes));
    if (buffer == nullptr) {
        return QEL_FALSE;
    }
    self->maximum = (uint32_t)entryCount;
    self->length = 0;
    self->entries = (PRESProperty *)buffer;
    self->stringCapacity = stringBytes + 2 * entryCount;
    self->stringUsed = 0;
    self->stringArea = buffer + (size_t)entryCount * sizeof(PRESProperty);
    return QEL_TRUE;
}

QELBool PRESPairSequence_initializeFromPool(int32_t elementCount, int32_t stringCapacity, PRESPairSequence *self,
                                            REDAFastBufferPool *pool)
{
    if (elementCount < 0 || stringCapacity < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    void *buffer =
        PRESCommon_takePoolBuffer(pool, (int64_t)elementCount * (int64_t)sizeof(PRESPair) + (int64_t)stringCapacity);
    if (buffer == nullptr) {
        return QEL_FALSE;
    }
    self->maximum = elementCount;
    self->length = 0;
    self->buffer = (PRESPair *)buffer;
    return QEL_TRUE;
}

REDAFastBufferPool *PRESCommon_createSequenceBufferPool(int32_t entryCount, int32_t stringBytes,
                                                        const REDAFastBufferPoolProperty *property)
{
    const int64_t bytes = PRESCommon_propertyBufferBytes(entryCount, stringBytes);
    if (entryCount < 0 || stringBytes < 0 || bytes > INT32_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_PRECONDITION);
        return nullptr;
    }
    REDAFastBufferPool *pool =
        REDAFastBufferPool_new(bytes == 0 ? 1 : (int32_t)bytes, (int32_t)alignof(PRESProperty), property);
    if (pool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_CREATE_s, "sequence buffer pool");
    }
    return pool;
}

void PRESSequence_returnBufferToPool(PRESSequence *self, REDAFastBufferPool *pool)
{
    self->maximum = 0;
    self->length = 0;
    if (self->buffer != nullptr) {
        REDAFastBufferPool_returnBuffer(pool, self->buffer);
        self->buffer = nullptr;
    }
}

void PRESSequence_finalizeToPool(PRESSequence *self, REDAFastBufferPool *pool)
{
    PRESSequence_returnBufferToPool(self, pool);
}

void PRESPairSequence_finalizeToPool(PRESPairSequence *self, REDAFastBufferPool *pool)
{
    PRESSequence generic = {self->maximum, self->length, self->buffer};
    PRESSequence_returnBufferToPool(&generic, pool);
    self->maximum = 0;
    self->length = 0;
    self->buffer = nullptr;
}
