#ifndef QEL_TESTS_WRITER_HISTORY_TESTSAMPLEALLOCATOR_H
#define QEL_TESTS_WRITER_HISTORY_TESTSAMPLEALLOCATOR_H

#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryPlugin.h"

/* The sample-buffer allocator a driver hands a store: one fast buffer pool of the largest sample. */
inline void *TestSampleAllocator_createPool(const HUVA_WriterHistory_Callbacks *, int32_t size, int32_t alignment,
                                            int32_t initial)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = initial < 1 ? 1 : initial;
    return REDAFastBufferPool_new(size < 4 ? 4 : size, alignment, &property);
}

inline void TestSampleAllocator_deletePool(void *pool)
{
    REDAFastBufferPool_delete((REDAFastBufferPool *)pool);
}

inline int32_t TestSampleAllocator_getBuffer(void *pool, HUVA_WriterHistory_SerializedData *element, int32_t,
                                             const void *)
{
    if (pool == nullptr) {
        return 0;
    }
    element->buffer = (char *)REDAFastBufferPool_getBuffer((REDAFastBufferPool *)pool, -1);
    element->length = REDAFastBufferPool_getBufferSize((REDAFastBufferPool *)pool);
    return 1;
}

inline void TestSampleAllocator_returnBuffer(void *pool, HUVA_WriterHistory_SerializedData *element, int32_t)
{
    REDAFastBufferPool_returnBuffer((REDAFastBufferPool *)pool, element->buffer);
}

inline void TestSampleAllocator_install(HUVA_WriterHistory_Callbacks *callbacks)
{
    callbacks->createBufferPool = TestSampleAllocator_createPool;
    callbacks->deleteBufferPool = TestSampleAllocator_deletePool;
    callbacks->getBuffer = TestSampleAllocator_getBuffer;
    callbacks->returnBuffer = TestSampleAllocator_returnBuffer;
}

#endif
