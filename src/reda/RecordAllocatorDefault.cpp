#include "reda/RecordAllocator.h"

#include "log/CommonMessages.h"
#include "reda/REDALog.h"

static int64_t REDARecordAllocator_roundUp(int64_t offset, int32_t alignment)
{
    if (alignment <= 1) {
        return offset;
    }
    return (offset + alignment - 1) / alignment * alignment;
}

QELBool REDARecordAllocatorDefault_initPool(REDARecordAllocatorState *state,
                                            const REDAFastBufferPoolGrowthProperty *growth, int32_t keySize,
                                            int32_t keyAlignment, int32_t adminSize, int32_t adminAlignment,
                                            int32_t readOnlySize, int32_t readOnlyAlignment, int32_t readWriteSize,
                                            int32_t readWriteAlignment)
{
    const int64_t adminOffset = REDARecordAllocator_roundUp(keySize, adminAlignment);
    const int64_t readOnlyOffset = REDARecordAllocator_roundUp(adminOffset + adminSize, readOnlyAlignment);
    const int64_t readWriteOffset = REDARecordAllocator_roundUp(readOnlyOffset + readOnlySize, readWriteAlignment);
    const int64_t recordSize = readWriteOffset + readWriteSize;
    int32_t alignment = keyAlignment;
    const int32_t OTHERS[] = {adminAlignment, readOnlyAlignment, readWriteAlignment};
    for (int32_t other : OTHERS) {
        if (other > alignment) {
            alignment = other;
        }
    }
    if (recordSize > INT32_MAX) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_TABLE, QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s,
                   "record size exceeds 2147483647");
        return QEL_FALSE;
    }
    REDAFastBufferPoolProperty property = {*growth, QEL_FALSE, QEL_FALSE, QEL_TRUE, QEL_FALSE};
    REDAFastBufferPool *pool = REDAFastBufferPool_new((int32_t)recordSize, alignment, &property);
    if (pool == nullptr) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_TABLE, QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s,
                   "fast buffer pool");
        return QEL_FALSE;
    }
    state->pool = pool;
    state->keyOffset = 0;
    state->adminOffset = (int32_t)adminOffset;
    state->readOnlyOffset = (int32_t)readOnlyOffset;
    state->readWriteOffset = (int32_t)readWriteOffset;
    return QEL_TRUE;
}

QELBool REDARecordAllocatorDefault_finalizePool(void *pool)
{
    REDAFastBufferPool_delete((REDAFastBufferPool *)pool);
    return QEL_TRUE;
}

void *REDARecordAllocatorDefault_getRecord(void *pool, QELBool *failed)
{
    void *record = REDAFastBufferPool_getBuffer((REDAFastBufferPool *)pool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    if (failed != nullptr) {
        *failed = (record == nullptr) ? QEL_TRUE : QEL_FALSE;
    }
    return record;
}

void REDARecordAllocatorDefault_returnRecord(void *pool, void *record)
{
    REDAFastBufferPool_returnBuffer((REDAFastBufferPool *)pool, record);
}

void REDARecordAllocatorDefault_initialize(REDARecordAllocator *allocator)
{
    allocator->initPool = REDARecordAllocatorDefault_initPool;
    allocator->finalizePool = REDARecordAllocatorDefault_finalizePool;
    allocator->getRecord = REDARecordAllocatorDefault_getRecord;
    allocator->returnRecord = REDARecordAllocatorDefault_returnRecord;
}

const REDAFastBufferPoolProperty *REDARecordAllocatorDefault_getPoolProperty(const REDARecordAllocatorState *state)
{
    return &((const REDAFastBufferPool *)state->pool)->property;
}
