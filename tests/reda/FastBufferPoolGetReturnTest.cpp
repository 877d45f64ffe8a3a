#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "LogCapture.h"
#include "PoolProperty.h"
#include "reda/FastBufferPool.h"

TEST(FastBufferPoolGetReturn, RequestedSizes)
{
    struct Case {
        int32_t size;
        bool dynamicAlloc;
        bool ok;
    };
    static const Case CASES[] = {
        {-1, false, true}, {0, false, true},  {32, false, true}, {33, false, false},
        {-2, false, false}, {33, true, true}, {-2, true, false},
    };
    for (const Case &c : CASES) {
        LogCapture log;
        REDAFastBufferPoolProperty property = makePoolProperty(1, -1, -1);
        property.dynamicAlloc = c.dynamicAlloc ? QEL_TRUE : QEL_FALSE;
        REDAFastBufferPool *pool = REDAFastBufferPool_new(32, 8, &property);
        void *buffer = REDAFastBufferPool_getBuffer(pool, c.size);
        EXPECT_EQ(c.ok, buffer != nullptr) << c.size << " dynamic " << c.dynamicAlloc;
        if (!c.ok) {
            EXPECT_TRUE(log.contains("!precondition: ")) << log.output();
        }
        REDAFastBufferPool_returnBuffer(pool, buffer);
        REDAFastBufferPool_delete(pool);
    }
}

TEST(FastBufferPoolGetReturn, ZeroBufferContentZeroesEveryHandOut)
{
    REDAFastBufferPoolProperty property = makePoolProperty(1, 1, 0);
    property.zeroBufferContent = QEL_TRUE;
    REDAFastBufferPool *pool = REDAFastBufferPool_new(64, 8, &property);
    unsigned char *buffer = (unsigned char *)REDAFastBufferPool_getBuffer(pool, -1);
    memset(buffer, 0xAB, 64);
    REDAFastBufferPool_returnBuffer(pool, buffer);
    unsigned char *again = (unsigned char *)REDAFastBufferPool_getBuffer(pool, -1);
    ASSERT_EQ(buffer, again);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(0, again[i]) << i;
    }
    REDAFastBufferPool_returnBuffer(pool, again);
    REDAFastBufferPool_delete(pool);
}

namespace {
struct Tracker {
    int initialized = 0;
    int failAt = -1;
    std::vector<void *> finalized;
};

QELBool trackInitialize(void *buffer, void *parameter)
{
    Tracker *tracker = (Tracker *)parameter;
    if (tracker->initialized == tracker->failAt) {
        return QEL_FALSE;
    }
    ++tracker->initialized;
    *(int *)buffer = 42;
    return QEL_TRUE;
}

void trackFinalize(void *buffer, void *parameter)
{
    ((Tracker *)parameter)->finalized.push_back(buffer);
}
} // namespace

TEST(FastBufferPoolGetReturn, FailedInitializationUndoesTheStep)
{
    Tracker tracker;
    REDAFastBufferPoolProperty property = makePoolProperty(4, -1, -1);
    tracker.failAt = 2;
    LogCapture log;
    REDAFastBufferPool *pool =
        REDAFastBufferPool_newWithNotification(16, 8, trackInitialize, &tracker, trackFinalize, &tracker, &property);
    EXPECT_EQ(nullptr, pool);
    EXPECT_TRUE(log.contains("!init newly allocated buffer\n"));
    EXPECT_TRUE(log.contains("!create fast buffer pool buffers\n"));
    ASSERT_EQ(2u, tracker.finalized.size());
    EXPECT_GT(tracker.finalized[0], tracker.finalized[1]); /* reverse order */

    /* A later step that fails leaves the pool as it was. */
    Tracker later;
    REDAFastBufferPoolProperty small = makePoolProperty(1, -1, -1);
    pool = REDAFastBufferPool_newWithNotification(16, 8, trackInitialize, &later, trackFinalize, &later, &small);
    ASSERT_NE(nullptr, pool);
    void *first = REDAFastBufferPool_getBuffer(pool, -1);
    EXPECT_EQ(42, *(int *)first);
    later.failAt = 2; /* the step of 2 fails on its second buffer */
    EXPECT_EQ(nullptr, REDAFastBufferPool_getBuffer(pool, -1));
    EXPECT_EQ(1, pool->bufferCount);
    EXPECT_EQ(2, pool->nextGrowth);
    later.failAt = -1;
    later.finalized.clear();
    EXPECT_NE(nullptr, REDAFastBufferPool_getBuffer(pool, -1));
    EXPECT_EQ(3, pool->bufferCount);
    REDAFastBufferPool_delete(pool); /* two buffers still held */
}

TEST(FastBufferPoolGetReturn, DeleteWithHeldBufferWarns)
{
    Tracker tracker;
    REDAFastBufferPoolProperty property = makePoolProperty(2, -1, -1);
    REDAFastBufferPool *pool =
        REDAFastBufferPool_newWithNotification(16, 8, trackInitialize, &tracker, trackFinalize, &tracker, &property);
    void *held = REDAFastBufferPool_getBuffer(pool, -1);
    EXPECT_NE(nullptr, held);
    LogCapture log;
    REDAFastBufferPool_delete(pool);
    EXPECT_TRUE(log.contains("!all buffers returned\n"));
    EXPECT_EQ(1u, tracker.finalized.size());
}

TEST(FastBufferPoolGetReturn, PooledBuffersKeepTheirInitializedState)
{
    Tracker tracker;
    REDAFastBufferPoolProperty property = makePoolProperty(1, -1, -1);
    REDAFastBufferPool *pool =
        REDAFastBufferPool_newWithNotification(16, 8, trackInitialize, &tracker, trackFinalize, &tracker, &property);
    int *buffer = (int *)REDAFastBufferPool_getBuffer(pool, -1);
    *buffer = 7;
    REDAFastBufferPool_returnBuffer(pool, buffer);
    EXPECT_TRUE(tracker.finalized.empty());
    EXPECT_EQ(7, *(int *)REDAFastBufferPool_getBuffer(pool, -1));
    REDAFastBufferPool_returnBuffer(pool, buffer);
    LogCapture log;
    REDAFastBufferPool_delete(pool);
    EXPECT_FALSE(log.contains("all buffers returned"));
}

TEST(FastBufferPoolGetReturn, DynamicAllocRespectsMaximal)
{
    Tracker tracker;
    REDAFastBufferPoolProperty property = makePoolProperty(1, 2, -1);
    property.dynamicAlloc = QEL_TRUE;
    REDAFastBufferPool *pool =
        REDAFastBufferPool_newWithNotification(16, 16, trackInitialize, &tracker, trackFinalize, &tracker, &property);
    void *a = REDAFastBufferPool_getBuffer(pool, -1);
    void *b = REDAFastBufferPool_getBuffer(pool, 100); /* larger than the buffer size */
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0u, (uintptr_t)b % 16);
    EXPECT_EQ(nullptr, REDAFastBufferPool_getBuffer(pool, -1));
    REDAFastBufferPool_returnBuffer(pool, a);
    EXPECT_EQ(1u, tracker.finalized.size());
    EXPECT_EQ(1, pool->bufferCount);
    void *c = REDAFastBufferPool_getBuffer(pool, -1);
    EXPECT_NE(nullptr, c);
    REDAFastBufferPool_returnBuffer(pool, b);
    REDAFastBufferPool_returnBuffer(pool, c);
    EXPECT_EQ(0, pool->bufferCount);
    REDAFastBufferPool_delete(pool);
}

TEST(FastBufferPoolGetReturn, DoubleReturnIsRefused)
{
    REDAFastBufferPoolProperty property = makePoolProperty(1, 1, 0);
    REDAFastBufferPool *pool = REDAFastBufferPool_new(8, 8, &property);
    void *buffer = REDAFastBufferPool_getBuffer(pool, -1);
    REDAFastBufferPool_returnBuffer(pool, buffer);
    LogCapture log;
    REDAFastBufferPool_returnBuffer(pool, buffer);
    EXPECT_TRUE(log.contains("!precondition: all buffers already returned\n"));
    EXPECT_EQ(0, pool->freeTop);
    REDAFastBufferPool_delete(pool);
}
