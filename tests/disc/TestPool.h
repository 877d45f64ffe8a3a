#ifndef QEL_TESTS_DISC_TESTPOOL_H
#define QEL_TESTS_DISC_TESTPOOL_H

#include <vector>

#include "reda/FastBufferPool.h"

/* A pool of exactly count buffers of one size, deleted with the fixture. */
struct TestPool {
    TestPool(int32_t bufferSize, int32_t count)
    {
        REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        property.growth = {count, count, 0};
        pool = REDAFastBufferPool_new(bufferSize, 8, &property);
    }
    ~TestPool() { REDAFastBufferPool_delete(pool); }
    TestPool(const TestPool &) = delete;
    TestPool &operator=(const TestPool &) = delete;
    REDAFastBufferPool *pool;
};

/* How many buffers a pool can still hand out, up to limit; they all go back. */
inline int availableBuffers(REDAFastBufferPool *pool, int limit)
{
    if (pool == nullptr)
        return 0;
    std::vector<void *> taken;
    for (int i = 0; i < limit; ++i) {
        void *buffer = REDAFastBufferPool_getBuffer(pool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
        if (buffer == nullptr)
            break;
        taken.push_back(buffer);
    }
    for (void *buffer : taken)
        REDAFastBufferPool_returnBuffer(pool, buffer);
    return (int)taken.size();
}

#endif
