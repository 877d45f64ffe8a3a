#include <gtest/gtest.h>

#include <vector>

#include "PoolProperty.h"
#include "reda/FastBufferPool.h"

/* The sizes of the growth steps seen while getting `gets` buffers without returning any. */
static std::vector<int32_t> growthSteps(REDAFastBufferPool *pool, int gets, std::vector<void *> *buffers)
{
    std::vector<int32_t> steps = {pool->bufferCount};
    for (int i = 0; i < gets; ++i) {
        int32_t before = pool->bufferCount;
        void *buffer = REDAFastBufferPool_getBuffer(pool, -1);
        if (buffer == nullptr) {
            break;
        }
        buffers->push_back(buffer);
        if (pool->bufferCount != before) {
            steps.push_back(pool->bufferCount - before);
        }
    }
    return steps;
}

TEST(FastBufferPoolGrowth, StepsFollowIncrementAndMaximal)
{
    struct Case {
        REDAFastBufferPoolGrowthProperty growth;
        int gets;
        std::vector<int32_t> steps;
        int32_t finalNextGrowth;
    };
    const Case CASES[] = {
        {{1, 100, 10}, 200, {1, 2, 4, 8, 10, 10, 10, 10, 10, 10, 10, 10, 5}, 0},
        {{4, 10, -1}, 20, {4, 6}, 0},
        {{2, -1, -1}, 30, {2, 4, 8, 16}, 32},
        {{3, 3, 0}, 10, {3}, 0},
    };
    for (const Case &c : CASES) {
        REDAFastBufferPoolProperty property = makePoolProperty(c.growth.initial, c.growth.maximal, c.growth.increment);
        REDAFastBufferPool *pool = REDAFastBufferPool_new(16, 8, &property);
        ASSERT_NE(nullptr, pool);
        std::vector<void *> buffers;
        EXPECT_EQ(c.steps, growthSteps(pool, c.gets, &buffers)) << c.growth.initial << "/" << c.growth.maximal;
        EXPECT_EQ(c.finalNextGrowth, pool->nextGrowth);
        for (void *buffer : buffers) {
            REDAFastBufferPool_returnBuffer(pool, buffer);
        }
        REDAFastBufferPool_delete(pool);
    }
}

TEST(FastBufferPoolGrowth, BuffersOfAStepComeInIncreasingAddressOrder)
{
    REDAFastBufferPoolProperty property = makePoolProperty(2, -1, -1);
    REDAFastBufferPool *pool = REDAFastBufferPool_new(24, 8, &property);
    std::vector<char *> buffers;
    for (int i = 0; i < 6; ++i) {
        buffers.push_back((char *)REDAFastBufferPool_getBuffer(pool, -1));
    }
    EXPECT_EQ(buffers[0] + 24, buffers[1]);
    for (int i = 3; i < 6; ++i) {
        EXPECT_EQ(buffers[2] + 24 * (i - 2), buffers[i]);
    }
    for (char *buffer : buffers) {
        EXPECT_EQ(0u, (uintptr_t)buffer % 8);
        REDAFastBufferPool_returnBuffer(pool, buffer);
    }
    REDAFastBufferPool_delete(pool);
}

TEST(FastBufferPoolGrowth, UnboundedFlagIgnoresMaximalAndZeroIncrement)
{
    REDAFastBufferPoolProperty property = makePoolProperty(2, 2, 0);
    property.unboundedGrowth = QEL_TRUE;
    REDAFastBufferPool *pool = REDAFastBufferPool_new(8, 8, &property);
    std::vector<void *> buffers;
    EXPECT_EQ((std::vector<int32_t>{2, 4, 8}), growthSteps(pool, 14, &buffers));
    for (void *buffer : buffers) {
        REDAFastBufferPool_returnBuffer(pool, buffer);
    }
    REDAFastBufferPool_delete(pool);
}

TEST(FastBufferPoolGrowth, ExhaustedPoolServesAgainAfterAReturn)
{
    REDAFastBufferPoolProperty property = makePoolProperty(3, 3, 0);
    REDAFastBufferPool *pool = REDAFastBufferPool_new(8, 8, &property);
    void *buffers[3];
    for (void *&buffer : buffers) {
        buffer = REDAFastBufferPool_getBuffer(pool, -1);
        ASSERT_NE(nullptr, buffer);
    }
    EXPECT_EQ(nullptr, REDAFastBufferPool_getBuffer(pool, -1));
    REDAFastBufferPool_returnBuffer(pool, buffers[1]);
    EXPECT_EQ(buffers[1], REDAFastBufferPool_getBuffer(pool, -1));
    for (void *buffer : buffers) {
        REDAFastBufferPool_returnBuffer(pool, buffer);
    }
    REDAFastBufferPool_delete(pool);
}
